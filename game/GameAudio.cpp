/*
 * Maps the scripts' sound requests onto one shared audio engine, which is held as a raw pointer
 * and not owned. open must succeed first; close ends the engine and clears the pointer, after
 * which the guards stop every operation. Names are turned into paths by the same rule for starting
 * and stopping, because an effect is identified by the hash of its path. Destroying the object
 * does not end the engine; that takes a call to close.
 */
#include "game/GameAudio.h"

#include <unistd.h>

#include <algorithm>

#include "engine_util/PlatformServices.h"
#include "platform/AudioEngine.h"

GameAudio::~GameAudio() = default;

int GameAudio::open() {
    if (engine_) return 0;
    engine_ = sharedAudioEngine();
    return engine_ ? 0 : -1;
}

void GameAudio::close() {
    if (!engine_) return;
    endSharedAudioEngine();
    engine_ = nullptr;
}

std::string GameAudio::soundPath(const std::string& documents, const std::string& name, bool forceMp3) {
    std::string candidate = documents + "/assets/" + name;
    // Overwrites the last three characters whatever they are, so the name needs a three-letter
    // extension: "hit.wav" becomes "hit.mp3". The fixed "/assets/" part alone is longer than three
    // characters, so the subtraction cannot wrap.
    if (forceMp3) candidate.replace(candidate.size() - 3, 3, "mp3");
    // The fallback is the untouched name, with its own extension and not the forced one.
    return ::access(candidate.c_str(), F_OK) == 0 ? candidate : name;
}

std::string GameAudio::resolve(const std::string& name, bool forceMp3) const {
    return soundPath(getDocumentPathCString(), name, forceMp3);
}

int GameAudio::playSound(const std::string& name, bool loop, int kind) {
    if (!engine_) return -1;
    const std::string path = resolve(name, true);
    if (kind == kEffects) {
        // The hash must come from the same resolved path that playEffect gets, or stopSound would
        // not find the effect.
        engine_->stopEffect(effectHash(path));
        engine_->playEffect(path, loop);
        return 0;
    }
    if (kind == kMusic) {
        engine_->playBackgroundMusic(path, loop);
        return -1;
    }
    return 0;
}

void GameAudio::stopSound(const std::string& name, int kind) {
    if (!engine_) return;
    const std::string path = resolve(name, true);
    if (kind == kMusic) {
        // The music is stopped whatever the name says.
        engine_->stopBackgroundMusic();
    } else if (kind == kEffects) {
        engine_->stopEffect(effectHash(path));
    }
}

int GameAudio::setVolume(int64_t value, int kind) {
    if (!engine_) return 0;
    // The lower bound is applied before the division and the upper one after it: -3 gives 0.0, 4
    // gives 0.4 and 25 gives 1.0.
    const float volume = std::min(static_cast<float>(std::max<int64_t>(value, 0)) / 10.0f, 1.0f);
    float readBack;
    if (kind == kMusic) {
        engine_->setBackgroundMusicVolume(volume);
        readBack = engine_->backgroundMusicVolume();
    } else if (kind == kEffects) {
        engine_->setEffectsVolume(volume);
        readBack = engine_->effectsVolume();
    } else {
        engine_->setBackgroundMusicVolume(volume);
        engine_->setEffectsVolume(volume);
        readBack = engine_->effectsVolume();
    }
    return static_cast<int>(readBack * 10.0f);
}

void GameAudio::stopAll(int kind) {
    if (!engine_) return;
    // Each half is skipped only for the other kind's value: 1 stops the music alone, 2 the effects
    // alone, and 0 both. pauseAll and resumeAll choose in the same way.
    if (kind != kEffects) engine_->stopBackgroundMusic();
    if (kind != kMusic) engine_->stopAllEffects();
}

void GameAudio::pauseAll(int kind) {
    if (!engine_) return;
    if (kind != kEffects) engine_->pauseBackgroundMusic();
    if (kind != kMusic) engine_->pauseAllEffects();
}

void GameAudio::resumeAll(int kind) {
    if (!engine_) return;
    if (kind != kEffects) engine_->resumeBackgroundMusic();
    if (kind != kMusic) engine_->resumeAllEffects();
}

bool GameAudio::isMusicPlaying() const {
    return engine_ && engine_->isBackgroundMusicPlaying();
}

void GameAudio::playVideo(const std::string& name) {
    if (!engine_) {
        platformLog("PlayVideo %s: the audio engine is missing\n", name.c_str());
        return;
    }
    platformLog("PlayVideo >>>> %s", name.c_str());
    engine_->playBackgroundMusic(resolve(name, false), false);
}
