// An audio engine that writes down what it is asked, for the tests of the game's sound functions.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/AudioEngine.h"

// Appends a line of text for each command to a list the test owns, so that a test can compare the
// whole sequence of calls in order. Queries write nothing: they answer from the public fields,
// which the test sets beforehand and which the volume setters also change. No sound is played.
class RecordingAudioEngine : public AudioEngine {
public:
    explicit RecordingAudioEngine(std::vector<std::string>* calls) : calls_(calls) {}
    // Writes a last line, so the list must outlive the engine.
    ~RecordingAudioEngine() override { add("end"); }

    // Leaves musicPlaying as it is; a test that needs true sets it.
    bool playBackgroundMusic(const std::string& path, bool loop) override {
        add("music " + path + (loop ? " loop" : " once"));
        return true;
    }
    void stopBackgroundMusic() override { add("stop music"); }
    void pauseBackgroundMusic() override { add("pause music"); }
    void resumeBackgroundMusic() override { add("resume music"); }
    bool isBackgroundMusicPlaying() override { return musicPlaying; }
    float backgroundMusicVolume() const override { return musicVolume; }
    void setBackgroundMusicVolume(float volume) override {
        musicVolume = volume;
        add("music volume " + number(volume));
    }
    float effectsVolume() const override { return effectVolume; }
    void setEffectsVolume(float volume) override {
        effectVolume = volume;
        add("effects volume " + number(volume));
    }
    using AudioEngine::playEffect;
    uint32_t playEffect(const std::string& path, bool loop, float pitch, float pan, float gain) override {
        add("effect " + path + (loop ? " loop " : " once ") + number(pitch) + " " + number(pan) + " " + number(gain));
        // The id comes from the path alone, so loop, pitch, pan and gain do not affect it.
        return effectHash(path);
    }
    void stopEffect(uint32_t id) override { add("stop effect " + std::to_string(id)); }
    void pauseAllEffects() override { add("pause effects"); }
    void resumeAllEffects() override { add("resume effects"); }
    void stopAllEffects() override { add("stop effects"); }
    int bufferCount() const override { return buffers; }
    void releaseAllBuffers() override { add("release buffers"); }

    bool musicPlaying = false;
    float musicVolume = 1.0f;
    float effectVolume = 1.0f;
    int buffers = 0;

private:
    static std::string number(float value) {
        char text[32];
        // %g drops trailing zeros: 1.0f is written as 1 and 0.5f as 0.5.
        std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
        return text;
    }
    void add(const std::string& call) { calls_->push_back(call); }

    // Not owned.
    std::vector<std::string>* calls_;
};
