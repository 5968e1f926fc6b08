/*
 * Resolves host names one at a time on a worker thread, which takes requests from a queue guarded
 * by mutex_. Each answer is posted to a run loop together with a shared alive flag. The destructor
 * clears that flag, so answers still waiting on the loop are dropped.
 */
#include "platform/HostLookup.h"

#include <netdb.h>
#include <sys/socket.h>

#include "platform/RunLoop.h"

std::vector<std::string> systemResolveHost(const std::string& host) {
    std::vector<std::string> out;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Naming one socket type keeps getaddrinfo from listing the same address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (host.empty() || ::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0) return out;
    for (const addrinfo* ai = list; ai; ai = ai->ai_next) {
        char text[NI_MAXHOST] = {};
        if (::getnameinfo(ai->ai_addr, ai->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0) {
            out.emplace_back(text);
        }
    }
    ::freeaddrinfo(list);
    return out;
}

HostLookup::HostLookup(RunLoop& loop, HostResolverFunction resolver)
    : loop_(&loop), alive_(std::make_shared<bool>(true)), resolver_(std::move(resolver)) {
    worker_ = std::thread([this] { work(); });
}

HostLookup::HostLookup(HostResolverFunction resolver)
    : loop_(nullptr), alive_(std::make_shared<bool>(true)), resolver_(std::move(resolver)) {
    worker_ = std::thread([this] { work(); });
}

HostLookup::~HostLookup() {
    *alive_ = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        requests_.clear();
    }
    wake_.notify_all();
    worker_.join();
}

HostLookup& HostLookup::shared() {
    // Never deleted, so no static destructor has to join the worker at exit.
    static auto* lookup = new HostLookup();
    return *lookup;
}

void HostLookup::setResolver(HostResolverFunction resolver) {
    std::lock_guard<std::mutex> lock(mutex_);
    // An empty function brings back the system resolver. A lookup already started keeps the copy
    // it took.
    resolver_ = resolver ? std::move(resolver) : HostResolverFunction(systemResolveHost);
}

void HostLookup::lookup(const std::string& host, Completion completion) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back({host, std::move(completion)});
    }
    wake_.notify_all();
}

void HostLookup::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || !requests_.empty(); });
        if (stopping_) return;
        Request request = std::move(requests_.front());
        requests_.pop_front();
        // Copied under the lock, because setResolver() may replace the member while the resolver
        // runs unlocked.
        HostResolverFunction resolver = resolver_;
        lock.unlock();
        std::vector<std::string> addresses = resolver ? resolver(request.host) : std::vector<std::string>{};
        RunLoop& loop = loop_ ? *loop_ : RunLoop::main();
        // The lambda holds the flag by shared pointer, as the HostLookup may be gone when the loop
        // runs it.
        loop.post([alive = alive_, completion = std::move(request.completion), addresses = std::move(addresses)] {
            if (*alive && completion) completion(!addresses.empty(), addresses);
        });
        lock.lock();
    }
}
