/*
 * Holds the one shared engine with its factory, and the engine parts that do not depend on the
 * audio library. The engine is built on demand; after a failed attempt the pointer stays null, so
 * the next call tries again.
 */
#include "platform/AudioEngine.h"

#include "platform/SystemLog.h"

namespace {

struct Shared {
    AudioEngineFactory factory;
    std::unique_ptr<AudioEngine> engine;
};

Shared& shared() {
    static Shared s;
    return s;
}

}  // namespace

uint32_t effectHash(std::string_view path) {
    uint32_t h = 0;
    for (const char ch : path) {
        auto c = static_cast<uint8_t>(ch);
        if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
        // Both "ab" and "AB" give 65 after the first byte, then (65 * 16777619) ^ 66 = 0x41006611.
        h = (h * 16777619u) ^ c;
    }
    return h;
}

AudioEngine::~AudioEngine() = default;

uint32_t AudioEngine::playEffect(const std::string& path, bool loop) {
    // Ten buffers are kept; the eleventh triggers the release on the following call.
    if (bufferCount() > kMaxKeptBuffers) {
        stopAllEffects();
        releaseAllBuffers();
    }
    return playEffect(path, loop, 1.0f, 0.0f, 1.0f);
}

void AudioEngine::unloadAllEffect() {
    releaseAllBuffers();
    systemLog("unloadAllEffect allEffect");
}

AudioEngine* sharedAudioEngine() {
    Shared& s = shared();
    if (!s.engine) s.engine = s.factory ? s.factory() : createOpenAlAudioEngine();
    return s.engine.get();
}

void endSharedAudioEngine() {
    shared().engine.reset();
}

void installAudioEngineFactory(AudioEngineFactory factory) {
    Shared& s = shared();
    s.engine.reset();
    s.factory = std::move(factory);
}
