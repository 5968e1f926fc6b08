// Host-name resolution on a worker thread, with the answer handed back on a run loop, so that a
// slow resolver never holds the main thread.
//
// Thread rules: lookup() and the destructor on the loop's owner thread; the resolver runs on the
// worker; completions run on the loop's owner thread. Destroying the object waits for the lookup in
// progress and drops the completions not yet delivered.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class RunLoop;

// The numeric texts of a host's stream addresses in the resolver's order; empty when it has none.
using HostResolverFunction = std::function<std::vector<std::string>(const std::string& host)>;

// getaddrinfo over any family for stream sockets, each address as numeric text.
std::vector<std::string> systemResolveHost(const std::string& host);

class HostLookup {
public:
    using Completion = std::function<void(bool resolved, const std::vector<std::string>& addresses)>;

    explicit HostLookup(RunLoop& loop, HostResolverFunction resolver = systemResolveHost);
    // Completions go to whichever loop is the main run loop when they are ready.
    explicit HostLookup(HostResolverFunction resolver = systemResolveHost);
    ~HostLookup();
    HostLookup(const HostLookup&) = delete;
    HostLookup& operator=(const HostLookup&) = delete;

    // The process's lookup, answering on the main run loop. Tests may replace its resolver.
    static HostLookup& shared();
    void setResolver(HostResolverFunction resolver);

    // Resolves host on the worker; completion later runs on the loop with resolved true and at
    // least one address, or false and none. Lookups run one at a time in request order.
    void lookup(const std::string& host, Completion completion);

private:
    struct Request {
        std::string host;
        Completion completion;
    };
    void work();

    RunLoop* loop_;  // null: the main run loop
    std::shared_ptr<bool> alive_;  // cleared on destruction; completions check it on the loop
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Request> requests_;
    HostResolverFunction resolver_;
    bool stopping_ = false;
    std::thread worker_;
};
