// What the scripts' sound functions do with the audio engine: the sound path rule that prefers patched
// files of the Documents directory, the kinds (1 background music, 2 effects, other values both where a
// function acts on everything), and volumes on the scripts' 0 to 10 scale. Every operation does nothing
// while no engine is open. Game thread only.
#pragma once

#include <cstdint>
#include <string>

class AudioEngine;

class GameAudio {
public:
    static constexpr int kMusic = 1;
    static constexpr int kEffects = 2;

    ~GameAudio();

    // 0 when an engine is open or could be obtained (the shared instance), -1 when none was.
    int open();
    // Ends the shared instance when one is open.
    void close();
    AudioEngine* engine() const { return engine_; }

    // Kind 2: the effect of the path is stopped and played again, 0. Kind 1: the music track, -1.
    // Other kinds: nothing, 0. Without an engine: -1.
    int playSound(const std::string& name, bool loop, int kind);
    // Kind 1: stops the music; kind 2: the effect of the name's path; other kinds nothing.
    void stopSound(const std::string& name, int kind);
    // The volume of the kind (both for other kinds) set to value / 10 at most 1.0, a negative value
    // counting as 0; answers the volume read back on the same scale (the effects' for both), 0 without
    // an engine.
    int setVolume(int64_t value, int kind);
    void stopAll(int kind);
    void pauseAll(int kind);
    void resumeAll(int kind);
    bool isMusicPlaying() const;
    // The file as music without looping, found by the path rule without forcing mp3.
    void playVideo(const std::string& name);

    // Documents + "/assets/" + name, the last three characters made "mp3" when forceMp3, when that file
    // exists; otherwise the name as given (found by the engine in the bundle).
    static std::string soundPath(const std::string& documents, const std::string& name, bool forceMp3);

private:
    std::string resolve(const std::string& name, bool forceMp3) const;

    AudioEngine* engine_ = nullptr;
};
