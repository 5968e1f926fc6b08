// The OpenAL audio engine, heard through the audio library's wave-file output: tones of every file
// format, pitch, pan, gain and loops, stops by id and of everything, pause and resume, the music track,
// the effect-buffer policy, and files that cannot be played.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "TestFiles.h"
#include "audio/AudioFiles.h"
#include "platform/AudioEngine.h"

namespace {

// Set up together with the other static objects, so that the wave-file output is chosen before a
// test opens an engine.
[[maybe_unused]] const std::string& g_waveFile = useWaveOutput();

// Sleeps for at least this long; a busy machine may take longer, so checks at fixed times keep
// some distance from the moments when something changes.
void wait(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Seconds since a start; a loaded machine oversleeps, so bounds that depend on when a stop arrived use it.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A test writes its tones, opens the engine, plays and waits in real time, then closes the engine
// and measures the recording. Times in a recording count from its first sound, so they follow the
// waits made since the first play.
class AudioEngineTest : public ::testing::Test {
protected:
    // The engine writes to the wave file while it is open, so it is closed before the file is
    // removed.
    void TearDown() override {
        engine.reset();
        std::remove(g_waveFile.c_str());
    }

    // A tone file in the test's folder, by name relative to it.
    std::string tone(const std::string& name, const Tone& tone, ToneFormat format = ToneFormat::Wav) {
        EXPECT_TRUE(writeToneFile(dir.file(name), format, tone)) << name;
        return name;
    }

    // Opens the engine; the recording starts here.
    AudioEngine& open() {
        // Names without a folder are found in the test's own directory. Call record() before
        // opening again: the assignment builds the new engine first and only then destroys the old
        // one, so two would be open at once.
        engine = createOpenAlAudioEngine({"", dir.path()});
        EXPECT_TRUE(engine);
        return *engine;
    }

    // Closes the engine and reads what it wrote, from its first sound on.
    Recording record() {
        // Closing the engine ends the recording, so this has to come before the file is read.
        engine.reset();
        Recording recording = readRecording(g_waveFile);
        EXPECT_EQ(recording.channels, 2);
        // Cuts off the silence between opening the engine and the first play, whose length changes
        // from run to run.
        recording.startAtFirstSound();
        return recording;
    }

    bool logged(const std::string& fragment) const { return log.contains(fragment); }

    SystemLogLines log;
    TempDir dir;
    // Declared last and therefore destroyed first, while the folder and the log still exist.
    std::unique_ptr<AudioEngine> engine;
};

}  // namespace

TEST(EffectHash, FollowsTheMultiplyThenXorRuleOnUpperCaseBytes) {
    // The hash starts at 0, so the empty name gives 0 and a single byte gives its own upper-case
    // value: 0 * 16777619 XOR 65 is 65.
    EXPECT_EQ(effectHash(""), 0u);
    // After "AB" the hash is 0x41006611. Times 16777619 mod 2^32 that is 1688251587, and XOR 'C'
    // (67) gives 1688251520.
    EXPECT_EQ(effectHash("abc"), 1688251520u);
    EXPECT_EQ(effectHash("ABC"), 1688251520u);
    EXPECT_EQ(effectHash("a"), 65u);
    // One step past the first byte: 65 * 16777619 mod 2^32, then XOR 'B'.
    EXPECT_EQ(effectHash("ab"), (65u * 16777619u) ^ 66u);
    EXPECT_EQ(effectHash("sfx/hit.wav"), effectHash("SFX/HIT.WAV"));
    // Bytes outside a-z are taken as they are.
    EXPECT_NE(effectHash("\xe9"), effectHash("\xc9"));
    // The byte must be taken as unsigned; with its sign extended, the result would be 0xffffffe9.
    EXPECT_EQ(effectHash("\xe9"), 0xe9u);
}

TEST_F(AudioEngineTest, TheOutputHoldsTheToneThatWasPlayed) {
    struct Case {
        const char* name;
        ToneFormat format;
        double hz;
        bool music;
        int channels;
    };
    // Each file has a pitch of its own, so a recording left over from the case before would fail
    // the frequency check. One- and two-channel files both occur.
    const Case cases[] = {
        {"a.wav", ToneFormat::Wav, 440, false, 1},
        {"b.ogg", ToneFormat::Ogg, 523, false, 1},
        {"c.mp3", ToneFormat::Mp3, 660, false, 2},
        {"d.wav", ToneFormat::Wav, 880, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tone(c.name, {.hz = c.hz, .seconds = 0.25, .channels = c.channels}, c.format);
        AudioEngine& audio = open();
        if (c.music) {
            EXPECT_TRUE(audio.playBackgroundMusic(c.name, false));
        } else {
            // The id of an effect is the hash of the name it was played by, so callers can stop it
            // without keeping the answer.
            EXPECT_EQ(audio.playEffect(c.name, false), effectHash(c.name));
        }
        // The tone lasts 0.25 s; the extra 0.1 s lets its end reach the output before the engine
        // is closed.
        wait(0.35);
        const Recording out = record();
        EXPECT_NEAR(toneFrequency(out.channel(0), out.rate), c.hz, c.hz * 0.03);
        EXPECT_NEAR(soundingSeconds(out.channel(0), out.rate), 0.25, 0.06);
    }
    // Checked once after the loop, since the log collects the lines of all four engines.
    EXPECT_FALSE(logged("OpenAL error"));
}

TEST_F(AudioEngineTest, PitchPanAndGainShapeTheEffect) {
    tone("a.wav", {.hz = 440, .seconds = 0.3});
    struct Shaped {
        double hz, left, right;
    };
    // Uses a new engine and recording for each setting, so that no sound from an earlier one mixes
    // in.
    auto play = [&](float pitch, float pan, float gain) {
        AudioEngine& audio = open();
        EXPECT_NE(audio.playEffect("a.wav", false, pitch, pan, gain), AudioEngine::kFailedEffect);
        wait(0.35);
        const Recording out = record();
        const std::vector<float> left = out.channel(0), right = out.channel(1);
        // Levels over the stretch where the mix sounds, the same for both sides.
        const std::vector<float> mix = out.channel(-1);
        const double level = soundLevel(mix), mixRms = rms(mix, out.rate);
        // rms() covers the whole recording with its silence, level only the part that sounds.
        // Their ratio brings both sides to the sounding part: if half of the recording is silent,
        // it is about 1.41. A silent mix gives 0 instead of a division by zero.
        const double scale = mixRms > 0 ? level / mixRms : 0;
        return Shaped{toneFrequency(mix, out.rate), rms(left, out.rate) * scale, rms(right, out.rate) * scale};
    };
    const Shaped plain = play(1.0f, 0.0f, 1.0f);
    EXPECT_NEAR(plain.hz, 440, 13);
    EXPECT_NEAR(plain.left / plain.right, 1.0, 0.1);

    // Pitch 2 plays the samples twice as fast, so 440 Hz is heard as 880 Hz.
    EXPECT_NEAR(play(2.0f, 0.0f, 1.0f).hz, 880, 26);
    const Shaped left = play(1.0f, -1.0f, 1.0f);
    EXPECT_GT(left.left, 4 * left.right);
    const Shaped right = play(1.0f, 1.0f, 1.0f);
    EXPECT_GT(right.right, 4 * right.left);
    const Shaped quiet = play(1.0f, 0.0f, 0.25f);
    // Gain scales the amplitude directly: 0.25 gives a quarter of the plain level.
    EXPECT_NEAR(quiet.left / plain.left, 0.25, 0.04);
}

TEST_F(AudioEngineTest, EffectsVolumeScalesEveryEffect) {
    tone("a.wav", {.hz = 440, .seconds = 0.3});
    // With setBefore false the volume is changed while the effect already sounds, and the change
    // must reach that effect too.
    auto level = [&](float volume, bool setBefore) {
        AudioEngine& audio = open();
        if (setBefore) audio.setEffectsVolume(volume);
        audio.playEffect("a.wav", false);
        if (!setBefore) audio.setEffectsVolume(volume);
        EXPECT_FLOAT_EQ(audio.effectsVolume(), volume);
        wait(0.35);
        const Recording out = record();
        return soundLevel(out.channel(0));
    };
    const double full = level(1.0f, true);
    EXPECT_NEAR(level(0.5f, true) / full, 0.5, 0.05);
    // The bound is wider than for a volume set beforehand, because the tone may sound at full
    // level for a moment before the change takes hold.
    EXPECT_NEAR(level(0.5f, false) / full, 0.5, 0.08);
}

TEST_F(AudioEngineTest, ALoopingEffectSoundsUntilStopped) {
    tone("short.wav", {.hz = 440, .seconds = 0.1});
    for (const bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "looping" : "once");
        AudioEngine& audio = open();
        const auto start = std::chrono::steady_clock::now();
        audio.playEffect("short.wav", loop);
        wait(0.4);
        audio.stopAllEffects();
        // Taken after the stop has returned, so an overslept wait raises the upper bound along
        // with the length of the sound.
        const double stoppedAfter = secondsSince(start);
        wait(0.1);
        const Recording out = record();
        const double sounding = soundingSeconds(out.channel(0), out.rate);
        if (loop) {
            // The file lasts only 0.1 s, so more than 0.3 s of sound needs several rounds.
            EXPECT_GT(sounding, 0.3);
            EXPECT_LT(sounding, stoppedAfter + 0.08);
        } else {
            EXPECT_NEAR(sounding, 0.1, 0.03);
        }
    }
}

TEST_F(AudioEngineTest, EffectsStopByTheirPathsIdAndAllTogether) {
    tone("low.wav", {.hz = 440, .seconds = 0.2});
    tone("high.wav", {.hz = 1000, .seconds = 0.2});
    AudioEngine& audio = open();
    audio.playEffect("low.wav", true);
    audio.playEffect("high.wav", true);
    // The plan in seconds: both tones from 0 to 0.2, the high one alone to 0.5, silence to 0.7.
    // The windows measured below lie inside these stretches.
    wait(0.2);
    // The id is made from the upper-case name, although the file was played in lower case; both
    // give the same hash.
    audio.stopEffect(effectHash("LOW.WAV"));
    wait(0.3);
    audio.stopAllEffects();
    wait(0.2);
    const Recording out = record();
    const std::vector<float> mix = out.channel(0);
    // Both, then the high one alone, then nothing.
    EXPECT_GT(toneStrength(mix, out.rate, 440, 0.05, 0.15), 0.1);
    EXPECT_GT(toneStrength(mix, out.rate, 1000, 0.05, 0.15), 0.1);
    EXPECT_LT(toneStrength(mix, out.rate, 440, 0.3, 0.45), 0.01);
    EXPECT_GT(toneStrength(mix, out.rate, 1000, 0.3, 0.45), 0.1);
    const double end = static_cast<double>(out.frameCount()) / out.rate;
    EXPECT_LT(rms(mix, out.rate, end - 0.1, end), 0.005);
}

TEST_F(AudioEngineTest, PauseAndResumeHoldAndContinueTheSound) {
    tone("a.wav", {.hz = 440, .seconds = 0.2});
    for (const bool music : {false, true}) {
        SCOPED_TRACE(music ? "music" : "effects");
        AudioEngine& audio = open();
        if (music) {
            audio.playBackgroundMusic("a.wav", true);
        } else {
            audio.playEffect("a.wav", true);
        }
        wait(0.15);
        music ? audio.pauseBackgroundMusic() : audio.pauseAllEffects();
        // False in both rounds: the music is paused in one, and in the other only an effect was
        // played, which does not count as music.
        EXPECT_FALSE(audio.isBackgroundMusicPlaying());
        wait(0.3);
        music ? audio.resumeBackgroundMusic() : audio.resumeAllEffects();
        EXPECT_EQ(audio.isBackgroundMusicPlaying(), music);
        wait(0.2);
        const Recording out = record();
        const std::vector<float> mix = out.channel(0);
        EXPECT_GT(rms(mix, out.rate, 0.03, 0.12), 0.1);
        // The sound was paused at about 0.15 s and resumed at about 0.45 s, so this window lies
        // within the silence.
        EXPECT_LT(rms(mix, out.rate, 0.22, 0.4), 0.005);
        // Measured back from the end, because late wake-ups in the waits before would shift a
        // window counted from the start.
        const double end = static_cast<double>(out.frameCount()) / out.rate;
        EXPECT_GT(rms(mix, out.rate, end - 0.12, end - 0.02), 0.1);
    }
}

TEST_F(AudioEngineTest, TheMusicTrackPlaysStopsEndsAndIsReplaced) {
    tone("first.wav", {.hz = 440, .seconds = 0.15});
    tone("second.wav", {.hz = 1000, .seconds = 0.15});
    AudioEngine& audio = open();
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());
    EXPECT_TRUE(audio.playBackgroundMusic("first.wav", false));
    EXPECT_TRUE(audio.isBackgroundMusicPlaying());
    wait(0.25);
    EXPECT_FALSE(audio.isBackgroundMusicPlaying()) << "a track without loop ends";

    EXPECT_TRUE(audio.playBackgroundMusic("first.wav", true));
    // Follows at once on the first track, without a stop between them: the new track has to
    // replace the looping one.
    EXPECT_TRUE(audio.playBackgroundMusic("second.wav", true));
    wait(0.25);
    EXPECT_TRUE(audio.isBackgroundMusicPlaying());
    audio.stopBackgroundMusic();
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());
    audio.resumeBackgroundMusic();
    EXPECT_FALSE(audio.isBackgroundMusicPlaying()) << "resume starts only a paused track";
    const Recording out = record();
    const std::vector<float> mix = out.channel(0);
    // The first play and its wait fill 0.25 s, then the second track sounds until about 0.5 s. In
    // this window only 1000 Hz may be heard; a 440 Hz tone would be the replaced loop still
    // running.
    EXPECT_GT(toneStrength(mix, out.rate, 1000, 0.3, 0.45), 0.1);
    EXPECT_LT(toneStrength(mix, out.rate, 440, 0.3, 0.45), 0.01);
}

// Tracks longer than what the engine keeps queued are read from their files while they play.
TEST_F(AudioEngineTest, LongMusicStreamsWithoutGapsAndLoops) {
    tone("long.mp3", {.hz = 440, .seconds = 1.2, .channels = 2}, ToneFormat::Mp3);
    tone("loop.ogg", {.hz = 660, .seconds = 0.3}, ToneFormat::Ogg);
    struct Case {
        const char* name;
        bool loop;
        double listen, sounding, hz;
    };
    // The first file ends by itself after 1.2 s and is listened to for 1.5 s. The second lasts 0.3
    // s, so a full second of sound takes it round more than three times.
    const Case cases[] = {{"long.mp3", false, 1.5, 1.2, 440}, {"loop.ogg", true, 1.0, 1.0, 660}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioEngine& audio = open();
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(audio.playBackgroundMusic(c.name, c.loop));
        // Only checks made before the track's end count: an oversleeping loop may pass it.
        int checks = 0, playingChecks = 0;
        for (double t = 0; t < c.sounding - 0.1; t += 0.05) {
            const bool playing = audio.isBackgroundMusicPlaying();
            // The time is read after the question was asked, so a check counts only if the answer
            // surely came before the track's end.
            if (secondsSince(start) < c.sounding - 0.05) {
                ++checks;
                playingChecks += playing ? 1 : 0;
            }
            wait(0.05);
        }
        // Without a single counted check the comparison below would be 0 with 0 and prove nothing.
        EXPECT_GT(checks, 0);
        EXPECT_EQ(playingChecks, checks);
        wait(0.1 - 0.05);
        double sounding = c.sounding;
        if (c.loop) {
            audio.stopBackgroundMusic();
            // A loop sounds until it is stopped, so the expected length is the measured time and
            // not the planned second.
            sounding = secondsSince(start);
        } else {
            wait(c.listen - c.sounding);
            EXPECT_FALSE(audio.isBackgroundMusicPlaying()) << "the track ended";
        }
        wait(0.1);
        const Recording out = record();
        const std::vector<float> mix = out.channel(-1);
        EXPECT_NEAR(soundingSeconds(mix, out.rate), sounding, 0.08);
        EXPECT_NEAR(toneFrequency(mix, out.rate), c.hz, c.hz * 0.03);
    }
    EXPECT_FALSE(logged("OpenAL error"));
}

TEST_F(AudioEngineTest, VolumesAreKeptWithinZeroToOne) {
    tone("a.wav", {.hz = 440, .seconds = 0.2});
    AudioEngine& audio = open();
    EXPECT_FLOAT_EQ(audio.backgroundMusicVolume(), 1.0f);
    EXPECT_FLOAT_EQ(audio.effectsVolume(), 1.0f);
    // Each pair is a value given and the value kept: 2 is cut to 1 and -1 raised to 0.
    const std::pair<float, float> cases[] = {{0.5f, 0.5f}, {2.0f, 1.0f}, {-1.0f, 0.0f}, {0.0f, 0.0f}};
    for (const auto& [given, kept] : cases) {
        audio.setBackgroundMusicVolume(given);
        audio.setEffectsVolume(given);
        EXPECT_FLOAT_EQ(audio.backgroundMusicVolume(), kept) << given;
        EXPECT_FLOAT_EQ(audio.effectsVolume(), kept) << given;
    }
    audio.setBackgroundMusicVolume(0.5f);
    audio.playBackgroundMusic("a.wav", false);
    wait(0.3);
    const Recording half = record();
    // A new engine starts at volume 1 again, so this recording is the full level that the half one
    // is compared with.
    AudioEngine& again = open();
    again.playBackgroundMusic("a.wav", false);
    wait(0.3);
    const Recording full = record();
    EXPECT_NEAR(soundLevel(half.channel(0)) / soundLevel(full.channel(0)), 0.5, 0.05);
}

// Eleven buffers stay loaded; the next play of any effect stops every effect, releases all of them
// and loads only its own.
TEST_F(AudioEngineTest, TheTwelfthDistinctEffectReleasesAllBuffersAndStopsTheEffects) {
    tone("loop.wav", {.hz = 440, .seconds = 0.2});
    // Very short, very quiet and at 2000 Hz, so these effects fill buffers without disturbing the
    // 440 Hz measurements of the loop.
    for (int i = 1; i <= 11; ++i) tone("e" + std::to_string(i) + ".wav", {.hz = 2000, .seconds = 0.01, .amplitude = 0.01});
    AudioEngine& audio = open();
    audio.playEffect("loop.wav", true);
    for (int i = 1; i <= 8; ++i) audio.playEffect("e" + std::to_string(i) + ".wav", false);
    // The loop and eight short effects make nine.
    EXPECT_EQ(audio.bufferCount(), 9);
    wait(0.2);
    // A loaded one again with ten or fewer loaded: nothing is released or stopped.
    audio.playEffect("e3.wav", false);
    EXPECT_EQ(audio.bufferCount(), 9);
    audio.playEffect("e9.wav", false);
    EXPECT_EQ(audio.bufferCount(), 10);
    audio.playEffect("e10.wav", false);
    EXPECT_EQ(audio.bufferCount(), 11);
    wait(0.3);
    // Eleven are loaded at this point, so this play first releases them all, which also ends the
    // loop; only e11.wav is loaded afterwards.
    EXPECT_NE(audio.playEffect("e11.wav", false), AudioEngine::kFailedEffect);
    EXPECT_EQ(audio.bufferCount(), 1);
    wait(0.3);
    // The loop is played afresh from a new buffer.
    EXPECT_EQ(audio.playEffect("loop.wav", false), effectHash("loop.wav"));
    EXPECT_EQ(audio.bufferCount(), 2);
    wait(0.3);
    const Recording out = record();
    const std::vector<float> mix = out.channel(0);
    // The loop runs from 0 to about 0.5 s, when e11.wav stops it. Then 0.3 s pass without 440 Hz,
    // and from about 0.8 s the newly loaded file sounds for 0.2 s. The three windows lie in these
    // three stretches.
    EXPECT_GT(toneStrength(mix, out.rate, 440, 0.3, 0.45), 0.1) << "the loop went on past the replay";
    EXPECT_LT(toneStrength(mix, out.rate, 440, 0.65, 0.75), 0.01) << "the twelfth effect stopped the loop";
    EXPECT_GT(toneStrength(mix, out.rate, 440, 0.85, 0.95), 0.1) << "the reloaded effect sounds";
    EXPECT_FALSE(logged("OpenAL error"));
}

// Buffers released while their effects still sound go on sounding until those effects end; the
// files are then loaded afresh and play the right sound.
TEST_F(AudioEngineTest, UnloadingAllEffectsLetsTheSoundingOnesFinish) {
    tone("low.wav", {.hz = 440, .seconds = 0.2});
    tone("high.wav", {.hz = 1000, .seconds = 0.2});
    AudioEngine& audio = open();
    audio.playEffect("low.wav", true);
    audio.playEffect("high.wav", false);
    wait(0.05);
    audio.unloadAllEffect();
    EXPECT_TRUE(logged("unloadAllEffect allEffect"));
    // The count covers the effects kept loaded for the next play, so it is 0 although both tones
    // still sound.
    EXPECT_EQ(audio.bufferCount(), 0);
    wait(0.3);
    // Unloading does not take the id from a sounding effect: the loop can still be stopped by its
    // name's hash.
    audio.stopEffect(effectHash("low.wav"));
    // The freed buffers are used again for other files.
    EXPECT_NE(audio.playEffect("high.wav", true), AudioEngine::kFailedEffect);
    EXPECT_EQ(audio.bufferCount(), 1);
    wait(0.25);
    const Recording out = record();
    const std::vector<float> mix = out.channel(0);
    EXPECT_GT(toneStrength(mix, out.rate, 440, 0.2, 0.33), 0.1) << "the unloaded loop went on";
    // The high tone was unloaded after 0.05 s but lasts 0.2 s, so hearing it from 0.1 to 0.18 s
    // shows that it played on.
    EXPECT_GT(toneStrength(mix, out.rate, 1000, 0.1, 0.18), 0.1) << "the unloaded effect finished";
    EXPECT_LT(toneStrength(mix, out.rate, 440, 0.45, 0.55), 0.01);
    EXPECT_GT(toneStrength(mix, out.rate, 1000, 0.45, 0.55), 0.1);
    EXPECT_FALSE(logged("OpenAL error"));
}

TEST_F(AudioEngineTest, FilesThatCannotBePlayedFailCleanly) {
    tone("good.wav", {.hz = 440, .seconds = 0.1});
    tone("three.wav", {.hz = 440, .seconds = 0.1, .channels = 3});
    // Starts with the mark of an Ogg file but has no valid stream behind it, so it can fail only
    // when it is decoded.
    writeTextFile(dir.file("noise.ogg"), "OggS but not really a stream of sound");
    const std::string whole = readTextFile(dir.file("good.wav"));
    // A plain WAV header takes 44 bytes, so 30 bytes end within the header, before any sample.
    writeTextFile(dir.file("cut.wav"), whole.substr(0, 30));
    writeTextFile(dir.file("empty.mp3"), "");
    // A folder with the name of a sound file: the path exists but cannot be read as a file.
    std::filesystem::create_directories(dir.file("folder.wav"));
    const char* bad[] = {"missing.wav", "noise.ogg", "cut.wav", "empty.mp3", "folder.wav", "three.wav", ""};

    AudioEngine& audio = open();
    for (const char* name : bad) {
        SCOPED_TRACE(name);
        EXPECT_EQ(audio.playEffect(name, false), AudioEngine::kFailedEffect);
        EXPECT_FALSE(audio.playBackgroundMusic(name, true));
        EXPECT_FALSE(audio.isBackgroundMusicPlaying());
    }
    // None of the failed files may take up a place among the loaded effects.
    EXPECT_EQ(audio.bufferCount(), 0);
    EXPECT_TRUE(logged("missing.wav"));
    EXPECT_TRUE(logged("3 channels"));
    // The engine goes on: a good file still plays, also by its absolute path.
    EXPECT_EQ(audio.playEffect(dir.file("good.wav"), false), effectHash(dir.file("good.wav")));
    EXPECT_EQ(audio.bufferCount(), 1);
    EXPECT_FALSE(logged("OpenAL error"));
}

TEST(SharedAudioEngine, IsMadeOnFirstUseTriedAgainAfterAFailureAndEnded) {
    int made = 0;
    bool fail = true;
    // An engine without sound that counts its own destruction. The count lives outside the object,
    // so it can be read after the object is gone.
    struct Silent : AudioEngine {
        explicit Silent(int* ended) : ended_(ended) {}
        ~Silent() override { ++*ended_; }
        bool playBackgroundMusic(const std::string&, bool) override { return false; }
        void stopBackgroundMusic() override {}
        void pauseBackgroundMusic() override {}
        void resumeBackgroundMusic() override {}
        bool isBackgroundMusicPlaying() override { return false; }
        float backgroundMusicVolume() const override { return 0; }
        void setBackgroundMusicVolume(float) override {}
        float effectsVolume() const override { return 0; }
        void setEffectsVolume(float) override {}
        uint32_t playEffect(const std::string&, bool, float, float, float) override { return 0; }
        void stopEffect(uint32_t) override {}
        void pauseAllEffects() override {}
        void resumeAllEffects() override {}
        void stopAllEffects() override {}
        int bufferCount() const override { return 0; }
        void releaseAllBuffers() override {}
        int* ended_;
    };
    int ended = 0;
    // The factory refers to local variables of this test, so it has to be replaced before the test
    // returns; installing nullptr further down does that.
    installAudioEngineFactory([&]() -> std::unique_ptr<AudioEngine> {
        ++made;
        if (fail) return nullptr;
        return std::make_unique<Silent>(&ended);
    });
    EXPECT_EQ(sharedAudioEngine(), nullptr);
    fail = false;
    AudioEngine* first = sharedAudioEngine();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(sharedAudioEngine(), first);
    // The failed first try and the successful second one; the third request got the existing
    // engine and called no factory.
    EXPECT_EQ(made, 2);
    endSharedAudioEngine();
    EXPECT_EQ(ended, 1);
    EXPECT_NE(sharedAudioEngine(), nullptr);
    // After the shared engine was ended, the next request makes a new one instead of handing out
    // the old pointer.
    EXPECT_EQ(made, 3);
    installAudioEngineFactory(nullptr);
    EXPECT_EQ(ended, 2) << "a new factory ends the instance of the old one";

    // The default factory opens the real engine.
    AudioEngine* real = sharedAudioEngine();
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(real->bufferCount(), 0);
    endSharedAudioEngine();
    // This test has no fixture to tidy up after it, so it removes the real engine's recording
    // itself, once that engine has been closed.
    std::remove(g_waveFile.c_str());
}
