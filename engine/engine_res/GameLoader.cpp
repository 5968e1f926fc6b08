/*
 * Runs queued group requests one after another on a single thread and reports each step to the
 * handler. addRequest and the destructor share the queue with that thread under mutex_, while
 * loading and events happen outside the lock. The handler is called without a null test, so it
 * must be valid and outlive the loader.
 */
#include "engine_res/GameLoader.h"

#include <chrono>
#include <cstring>
#include <string>

#include "engine_res/LoaderFlag.h"
#include "engine_res/ResourceManager.h"
#include "engine_util/EngineLog.h"
#include "engine_util/PlatformServices.h"

GroupRequest::~GroupRequest() = default;
LoaderEvent::~LoaderEvent() = default;
LoaderEventHandler::~LoaderEventHandler() = default;

GameLoader::GameLoader(LoaderEventHandler* handler) : handler_(handler) {
    const int error = pthread_create(&thread_, nullptr, &GameLoader::threadEntry, this);
    if (error != 0) {
        std::string text = std::string("Create loader Thread error:") + std::strerror(error);
        logError(text.c_str(), "misc/logserver/init.log", 1);
        return;
    }
    started_ = true;
    platformLog("Create loader Thread success!!!!");
}

GameLoader::~GameLoader() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The stop is set and the queue emptied under one lock, so the thread cannot take another
        // group afterwards.
        running_.store(false);
        queue_.clear();
    }
    wake_.notify_all();
    if (stopHook_) stopHook_();
    // Without a created thread there is no handle to join.
    if (started_) pthread_join(thread_, nullptr);
}

void GameLoader::addRequest(const GroupRequest& request) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(request);
    }
    wake_.notify_one();
}

size_t GameLoader::queuedCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
}

void* GameLoader::threadEntry(void* self) {
    static_cast<GameLoader*>(self)->run();
    return nullptr;
}

void GameLoader::run() {
    markLoaderThread();
    while (running_.load()) {
        GroupRequest request;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (queue_.empty()) {
                // Idle: look again every 50 ms, or as soon as a request or the stop comes.
                wake_.wait_for(lock, std::chrono::milliseconds(50),
                               [this] { return !queue_.empty() || !running_.load(); });
                // Going back to the loop test lets a stop be seen before a request is taken.
                continue;
            }
            // The group is taken out so that addRequest never waits for its load.
            request = std::move(queue_.front());
            queue_.pop_front();
        }
        loadGroup(request);
    }
    platformLog("GameLoader thread exit ..... ");
}

void GameLoader::loadGroup(const GroupRequest& request) {
    handler_->onLoaderEvent(LoaderEvent(kLoaderGroupStarted, request.requestId));
    LoaderEvent done(kLoaderGroupDone, request.requestId);
    // While this is set, GameImage::makeTexture refuses on other threads too, so images without a
    // texture are not drawn until the group ends.
    setLoaderLoading(true);
    ResourceManager* manager = ResourceManager::getInstance();
    const int count = int(request.fileNames.size());
    for (int i = 0; i < count; ++i) {
        const int64_t id =
            manager->loadIdByName(getResourcesPathCString(), request.fileNames[size_t(i)].c_str());
        // The id is added whatever the load gave, so ids keeps the positions of fileNames.
        if (request.reportFlag != 0) done.ids.push_back(id);
        LoaderEvent progress(kLoaderFileLoaded, request.requestId);
        // Progress is sent for failed files as well: three files give 1, 2 and 3 of 3.
        progress.index = i + 1;
        progress.count = count;
        handler_->onLoaderEvent(progress);
    }
    // Cleared before the done event, so that textures can be made on the game thread once the
    // handler hears of it.
    setLoaderLoading(false);
    handler_->onLoaderEvent(done);
}
