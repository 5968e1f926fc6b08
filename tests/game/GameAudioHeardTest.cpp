// The scripts' sound functions on the real audio engine, heard through the audio library's wave-file
// output: bundled and patched files, the music's volume, the buffer policy and files that cannot play.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <filesystem>
#include <thread>

#include "GameFixture.h"
#include "audio/AudioFiles.h"
#include "platform/AudioEngine.h"

namespace fs = std::filesystem;

namespace {

// Initialised before any test runs, hence before the first audio engine opens. The fixture sets
// its silent output without overwriting, so a choice made here stands.
[[maybe_unused]] const std::string& g_waveFile = useWaveOutput();

// Sleeps in real time, because the sounds are recorded while the engine plays them.
void wait(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

class GameAudioHeardTest : public GameTest {
protected:
    // The base class ends the game, which closes the engine, before the recording is deleted.
    void TearDown() override {
        GameTest::TearDown();
        std::remove(g_waveFile.c_str());
    }

    // A failed assertion leaves only this helper; the test that called it goes on.
    void tone(const fs::path& path, const Tone& tone, ToneFormat format = ToneFormat::Wav) {
        fs::create_directories(path.parent_path());
        ASSERT_TRUE(writeToneFile(path.string(), format, tone)) << path;
    }

    // Ends the game, which closes the audio engine, and reads what it played (the mean of both sides)
    // from its first sound on.
    std::vector<float> heard() {
        // After this the game is gone and run() returns "", so script checks must come before
        // heard(). Times in the returned signal count from the first sound, not from the start of
        // the game.
        MainGameV2::destroyInstance();
        Recording out = readRecording(g_waveFile);
        out.startAtFirstSound();
        rate = out.rate;
        return out.channel(-1);
    }
    // Valid only after heard(), which sets the rate; until then the rate is 0.
    double seconds(const std::vector<float>& signal) const { return static_cast<double>(signal.size()) / rate; }

    bool logged(const std::string& fragment) const { return log.contains(fragment); }

    int rate = 0;
    SystemLogLines log;
};

}  // namespace

// The same script name is played twice. Once assets/sfx/hit.mp3 exists in the documents, it takes
// the place of the bundled sfx/hit.wav, even though that one has already been played.
TEST_F(GameAudioHeardTest, EffectsComeFromTheBundleOrAsMp3FromTheDocuments) {
    tone(env.resources() / "sfx/hit.wav", {.hz = 440, .seconds = 0.2});
    start("", "");
    EXPECT_EQ(run("return PlaySound2D('sfx/hit.wav', false, 2)"), "0");
    wait(0.3);
    tone(env.documents() / "assets/sfx/hit.mp3", {.hz = 1000, .seconds = 0.2}, ToneFormat::Mp3);
    EXPECT_EQ(run("return PlaySound2D('sfx/hit.wav', false, 2)"), "0");
    wait(0.3);
    const std::vector<float> out = heard();
    const double end = seconds(out);
    EXPECT_GT(toneStrength(out, rate, 440, 0.05, 0.15), 0.1);
    EXPECT_LT(toneStrength(out, rate, 1000, 0.05, 0.15), 0.01);
    // Measured back from the end, so the time spent writing the MP3 does not matter. The second
    // tone starts about 0.3 s before the end and lasts 0.2 s, so this window lies inside it.
    EXPECT_GT(toneStrength(out, rate, 1000, end - 0.25, end - 0.15), 0.1);
    EXPECT_LT(toneStrength(out, rate, 440, end - 0.25, end - 0.15), 0.01);
}

TEST_F(GameAudioHeardTest, MusicLoopsAtItsVolumeUntilStopped) {
    tone(env.resources() / "bgm/town.ogg", {.hz = 523, .seconds = 0.1}, ToneFormat::Ogg);
    start("", "");
    EXPECT_EQ(run("return PlaySound2D('bgm/town.ogg')"), "-1");
    EXPECT_EQ(run("return tostring(IsBackGoundMusicPlaying())"), "true");
    wait(0.3);
    EXPECT_EQ(run("return SetVolume(5, 1)"), "5");
    wait(0.4);
    run("StopAllSounds(1)");
    EXPECT_EQ(run("return tostring(IsBackGoundMusicPlaying())"), "false");
    // Leaves a silent tail for the last check, which measures the final 0.12 s.
    wait(0.2);
    const std::vector<float> out = heard();
    const double end = seconds(out);
    EXPECT_NEAR(toneFrequency(out, rate), 523, 16);
    // The volume changes at about 0.3 s and the music stops at about 0.7 s; both windows keep
    // clear of these moments to allow for inexact sleeps.
    const double full = rms(out, rate, 0.05, 0.25), half = rms(out, rate, 0.4, 0.6);
    EXPECT_GT(full, 0.1) << "the 0.1 s track still sounds after 0.25 s: it loops";
    EXPECT_NEAR(half / full, 0.5, 0.06);
    EXPECT_LT(rms(out, rate, end - 0.12, end), 0.005);
}

// Eleven distinct effects stay loaded; the twelfth stops the looping first one and releases them all.
TEST_F(GameAudioHeardTest, TheTwelfthDistinctEffectStopsEverythingAndReleasesTheBuffers) {
    tone(env.resources() / "sfx/loop.wav", {.hz = 440, .seconds = 0.2});
    for (int i = 1; i <= 11; ++i) {
        // Very quiet and at another pitch, so that these effects do not disturb the measurement of
        // the 440 Hz loop.
        tone(env.resources() / ("sfx/" + std::to_string(i) + ".wav"), {.hz = 2000, .seconds = 0.01, .amplitude = 0.01});
    }
    start("", "");
    // The pointer is used only before heard(), which destroys the game and its engine.
    AudioEngine* engine = game().audio().engine();
    ASSERT_NE(engine, nullptr);
    run("PlaySound2D('sfx/loop.wav', true, 2) for i = 1, 10 do PlaySound2D('sfx/' .. i .. '.wav', false, 2) end");
    // The loop and ten short effects make eleven; the next distinct one leaves only its own
    // buffer.
    EXPECT_EQ(engine->bufferCount(), 11);
    wait(0.3);
    run("PlaySound2D('sfx/11.wav', false, 2)");
    EXPECT_EQ(engine->bufferCount(), 1);
    wait(0.3);
    const std::vector<float> out = heard();
    const double end = seconds(out);
    EXPECT_GT(toneStrength(out, rate, 440, 0.1, 0.25), 0.1);
    EXPECT_LT(toneStrength(out, rate, 440, end - 0.2, end - 0.05), 0.01);
    EXPECT_FALSE(logged("OpenAL error"));
}

TEST_F(GameAudioHeardTest, MissingAndDamagedSoundsFailQuietlyAndTheNextOnePlays) {
    fs::create_directories(env.resources() / "sfx");
    std::ofstream(env.resources() / "sfx/bad.wav", std::ios::binary) << "RIFF\x10\0\0\0WAVEfmt nonsense";
    tone(env.resources() / "sfx/good.wav", {.hz = 440, .seconds = 0.2});
    start("", "");
    // A sound that cannot play returns the same value as one that does, 0 for an effect and -1 for
    // music, so the failure shows only in the log, the playing state and the buffer count.
    EXPECT_EQ(run("return PlaySound2D('sfx/missing.wav', false, 2)"), "0");
    EXPECT_EQ(run("return PlaySound2D('sfx/bad.wav', false, 2)"), "0");
    EXPECT_EQ(run("return PlaySound2D('sfx/bad.wav')"), "-1");
    EXPECT_EQ(run("return tostring(IsBackGoundMusicPlaying())"), "false");
    EXPECT_TRUE(logged("sfx/missing.wav"));
    EXPECT_TRUE(logged("sfx/bad.wav"));
    // Failed files hold no buffer, so they do not count towards the limit on loaded effects.
    EXPECT_EQ(game().audio().engine()->bufferCount(), 0);
    EXPECT_EQ(run("return PlaySound2D('sfx/good.wav', false, 2)"), "0");
    wait(0.3);
    const std::vector<float> out = heard();
    EXPECT_NEAR(toneFrequency(out, rate), 440, 13);
}
