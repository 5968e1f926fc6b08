/*
 * Runs a client's frames on a surface and paces them against a steady clock, stopping at the first
 * frame that fails.
 */
#include "platform/FrameDriver.h"

#include <chrono>
#include <thread>

#include "platform/GlSurface.h"

bool FrameDriver::runFrame() {
    if (!surface_.pollEvents(input_)) return false;
    if (!surface_.makeCurrent()) return false;
    client_.update(input_);
    client_.render();
    surface_.present();
    return true;
}

int FrameDriver::run(int maxFrames) {
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::microseconds(1000000 / 60);
    auto next = Clock::now();
    int frames = 0;
    while (maxFrames == 0 || frames < maxFrames) {
        if (!runFrame()) break;
        ++frames;
        next += period;
        auto now = Clock::now();
        if (next > now) {
            std::this_thread::sleep_until(next);
        } else {
            // A late frame restarts the schedule from now, so the loop does not rush through
            // frames to catch up.
            next = now;
        }
    }
    return frames;
}
