#pragma once
// Background loading of named resource groups on one thread, with start, progress and done events.

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class GroupRequest {
public:
    virtual ~GroupRequest();
    // When not 0, the done event lists the id of every file of the group.
    int32_t reportFlag = 0;
    int64_t requestId = -1;
    // Loaded in this order.
    std::vector<std::string> fileNames;
};

enum LoaderEventKind : int32_t {
    kLoaderGroupStarted = 1,
    kLoaderGroupDone = 2,
    kLoaderFileLoaded = 3,
};

class LoaderEvent {
public:
    LoaderEvent() = default;
    LoaderEvent(int32_t kind, int64_t requestId) : kind(kind), requestId(requestId) {}
    virtual ~LoaderEvent();
    virtual int32_t getKind() const { return kind; }
    virtual int64_t getRequestId() const { return requestId; }

    int32_t kind = 0;
    int64_t requestId = 0;
    // Progress: the 1-based position of the file just loaded and the number of files in the group.
    int32_t index = 0;
    int32_t count = 0;
    std::string name;
    // Done with the report flag: the id of each file in request order (0 when it could not be loaded).
    std::vector<int64_t> ids;
};

class LoaderEventHandler {
public:
    virtual ~LoaderEventHandler();
    // Called on the loader thread with no loader lock held; the event goes when the call returns.
    virtual void onLoaderEvent(const LoaderEvent& event) = 0;
};

class GameLoader {
public:
    // Starts the loader thread. When it cannot be made the failure is logged and nothing is loaded.
    explicit GameLoader(LoaderEventHandler* handler);
    // Stops between groups (a group being loaded is finished first) and waits for the thread.
    virtual ~GameLoader();
    GameLoader(const GameLoader&) = delete;
    GameLoader& operator=(const GameLoader&) = delete;

    // Queues a copy of the request. Never waits for a group being loaded.
    void addRequest(const GroupRequest& request);
    bool threadStarted() const { return started_; }
    // Requests queued and not yet taken by the thread.
    size_t queuedCount();
    // Run by the destructor once the stop is requested and the queue dropped, before it waits for the
    // thread; lets a caller order its own steps after the stop.
    void setStopHook(std::function<void()> hook) { stopHook_ = std::move(hook); }

private:
    static void* threadEntry(void* self);
    void run();
    void loadGroup(const GroupRequest& request);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<GroupRequest> queue_;
    pthread_t thread_{};
    bool started_ = false;
    std::atomic<bool> running_{true};
    LoaderEventHandler* handler_;
    std::function<void()> stopHook_;
};
