// Script object handles: the numbers the scripts hold for engine drawables (image and animation
// excerpts, text objects, maps and the handle pieces of maps). A handle is the object's address. A
// released handle leaves the table at once, but its object lives until destroyReleased, at the start of
// the next frame, so that draw commands queued in the frame still find valid memory. Game thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "engine_res/ExcerptHandles.h"
#include "engine_res/Excerpt.h"

class HandleTable : public ExcerptHandleRegistry {
public:
    HandleTable() = default;
    // Destroys every live and released object.
    ~HandleTable() override;
    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;

    static int64_t handleOf(const Excerpt* object) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(object)); }

    // Registers the object under its own address and answers that handle (0 for null).
    int64_t add(std::unique_ptr<Excerpt> object);
    // Registers the object under a handle; an object already there is released.
    void put(int64_t handle, std::unique_ptr<Excerpt> object);
    Excerpt* find(int64_t handle) const;
    template <class T>
    T* get(int64_t handle) const {
        return dynamic_cast<T*>(find(handle));
    }
    // Moves a live handle to the released ones; anything else is ignored.
    void release(int64_t handle);
    // Destroys the objects released so far. Objects released while they are destroyed (a map releases
    // its pieces) wait for the next call.
    void destroyReleased();
    // Destroys everything, live and released.
    void clear();

    size_t liveCount() const { return live_.size(); }
    size_t releasedCount() const { return released_.size(); }

    // Called with each object just before it is destroyed.
    void setDestroyHook(std::function<void(Excerpt*)> hook) { destroyHook_ = std::move(hook); }

    // ExcerptHandleRegistry: the map reader's pieces.
    void registerHandle(int64_t value, std::unique_ptr<ResExcerpt> excerpt) override;
    void releaseHandle(int64_t value) override { release(value); }

private:
    using Objects = std::map<int64_t, std::unique_ptr<Excerpt>>;
    void retire(std::unique_ptr<Excerpt> object);
    void destroy(Objects& objects);

    Objects live_;
    Objects released_;
    std::function<void(Excerpt*)> destroyHook_;
};
