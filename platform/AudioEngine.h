// The audio engine: one background music track and any number of sound effects, on one shared
// instance. Effects are loaded into sound buffers kept by file name and reused by later plays; at most
// 11 stay loaded (playEffect's buffer policy). A playing effect is known by its effect id, the effect
// hash of the path it was played with, so it can be stopped by path alone.
//
// Paths: an absolute path is used as it stands, any other is looked up in the bundle's resource
// directory. Files are wav, ogg (Vorbis) or mp3, mono or stereo; pan acts on mono files only.
// Volumes and gains are 0.0 to 1.0; the effects volume scales every effect's own gain.
//
// Game thread only (the mixing runs on the audio library's own thread, and the music track is read from
// its file while it plays by a feeder thread of the engine).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// The effect hash: h = h * 16777619 XOR upper-case(byte) over the path's bytes, from h = 0, in unsigned
// 32-bit arithmetic; only ASCII a-z are upper-cased.
uint32_t effectHash(std::string_view path);

class AudioEngine {
public:
    // What playEffect answers when the file cannot be loaded or played.
    static constexpr uint32_t kFailedEffect = 0;
    // With more loaded buffers than this, the next playEffect(path, loop) releases all of them.
    static constexpr int kMaxKeptBuffers = 10;

    virtual ~AudioEngine();

    // Background music: one track, streamed from its file; a new one replaces the one playing. False
    // when the file cannot be opened or holds no sound (nothing plays then).
    virtual bool playBackgroundMusic(const std::string& path, bool loop) = 0;
    virtual void stopBackgroundMusic() = 0;
    virtual void pauseBackgroundMusic() = 0;
    virtual void resumeBackgroundMusic() = 0;
    // Playing now: false when stopped, paused or finished.
    virtual bool isBackgroundMusicPlaying() = 0;
    virtual float backgroundMusicVolume() const = 0;
    virtual void setBackgroundMusicVolume(float volume) = 0;

    virtual float effectsVolume() const = 0;
    virtual void setEffectsVolume(float volume) = 0;

    // The buffer policy, then playEffect(path, loop, 1.0, 0.0, 1.0): with more than kMaxKeptBuffers
    // buffers loaded, every effect is stopped and every buffer released first.
    uint32_t playEffect(const std::string& path, bool loop);
    // Plays the file's buffer (loaded first when it is not) on a free source. Pitch is a rate factor
    // above 0, pan runs from -1.0 (left) to 1.0 (right). Answers the effect id, or kFailedEffect.
    virtual uint32_t playEffect(const std::string& path, bool loop, float pitch, float pan, float gain) = 0;
    // Stops every effect playing under the id.
    virtual void stopEffect(uint32_t id) = 0;
    virtual void pauseAllEffects() = 0;
    virtual void resumeAllEffects() = 0;
    virtual void stopAllEffects() = 0;

    // The number of loaded effect buffers.
    virtual int bufferCount() const = 0;
    // Releases every loaded buffer. A buffer that an effect still plays is released when that effect
    // ends, so nothing is cut off and no sound plays from a freed buffer.
    virtual void releaseAllBuffers() = 0;
    // releaseAllBuffers, then the log line "unloadAllEffect allEffect".
    void unloadAllEffect();
};

// How the OpenAL engine is made. The device is the audio library's default unless named.
struct OpenAlAudioOptions {
    std::string device;
    // Where relative paths are looked up; empty: the engine's resource directory.
    std::string resourceDirectory;
};
// The engine over OpenAL with files decoded by libsndfile; null (with a log line) when no audio device
// can be opened.
std::unique_ptr<AudioEngine> createOpenAlAudioEngine(const OpenAlAudioOptions& options = {});

// The shared instance, made on first use by the installed factory (by default the OpenAL engine with
// default options); null when it cannot be made, and then tried again on the next call.
AudioEngine* sharedAudioEngine();
// Ends the shared instance, releasing everything it holds; the next sharedAudioEngine makes a new one.
void endSharedAudioEngine();
// Replaces the factory (tests install fakes); null restores the default. Ends a shared instance made
// by the previous factory.
using AudioEngineFactory = std::function<std::unique_ptr<AudioEngine>()>;
void installAudioEngineFactory(AudioEngineFactory factory);
