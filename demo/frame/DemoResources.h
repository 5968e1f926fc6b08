// The resource part of the demo frame: a two-frame animation and a small tile map, built in memory
// in the engine's animation and map formats and drawn through the excerpts.
#pragma once

#include <memory>

class AnimExcerpt;
class AnimObject;
class Graphic;
class Map;

class DemoResources {
public:
    DemoResources();
    ~DemoResources();
    DemoResources(const DemoResources&) = delete;
    DemoResources& operator=(const DemoResources&) = delete;

    // False when the images, the animation or the map could not be made.
    bool ready() const { return ready_; }
    // Steps the running animation and queues the map and both animation frames.
    void draw(Graphic& graphic, float x, float y);

private:
    std::unique_ptr<AnimObject> anim_;
    std::unique_ptr<AnimExcerpt> running_;
    std::unique_ptr<AnimExcerpt> second_;
    std::unique_ptr<Map> map_;
    bool ready_ = false;
};
