// The scripts' sound, store, digest and system functions on the game object, as tables of script
// snippets: what each answers and what it asks of the audio engine (a recording one), the store's
// file, and the shell's native views.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "GameFixture.h"
#include "RecordingAudioEngine.h"
#include "engine_util/PlatformServices.h"
#include "game/HostServices.h"
#include "log/LogCapture.h"

namespace fs = std::filesystem;

namespace {

// Runs short Lua snippets on a started game and compares both the returned text and the side
// effects. The recording audio engine and the recording host append to one list of calls, so a
// Snippet can state exactly which calls are expected and in what order. SetUp installs both before
// a test calls start, because the game asks for its audio engine while starting. The store,
// digest, log and folder tests look at files, log lines or returned text instead.
struct Snippet {
    const char* code;
    const char* result;
    std::vector<std::string> calls;
};

// Writes each request to the shell into the list it is given. The list is borrowed, so it must
// outlive the host; the fixture owns it and removes the host in TearDown.
class RecordingHost : public GameHostServices {
public:
    explicit RecordingHost(std::vector<std::string>* calls) : calls_(calls) {}
    void showAsyncView(int id, const std::optional<std::string>& text,
                       const std::optional<std::string>& parameter) override {
        // An absent value is written as "none", so the expected calls can tell a missing argument
        // from a given one.
        calls_->push_back("show " + std::to_string(id) + " " + text.value_or("none") + " " +
                          parameter.value_or("none"));
    }
    void closeAsyncView(int id) override { calls_->push_back("close " + std::to_string(id)); }
    void quitApplication() override { calls_->push_back("quit"); }

private:
    std::vector<std::string>* calls_;
};

void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the next step reads it. An existing file is replaced.
    std::ofstream(path, std::ios::binary) << bytes;
}

// A missing file reads as an empty string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class AudioStoreApiTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // The factory reads noEngine each time it is called, so a test can change the flag between
        // two calls of OpenAudio.
        installAudioEngineFactory([this]() -> std::unique_ptr<AudioEngine> {
            if (noEngine) return nullptr;
            auto made = std::make_unique<RecordingAudioEngine>(&calls);
            // Only a borrowed pointer to the engine made last; ownership goes to the caller with
            // the return value.
            engine = made.get();
            return made;
        });
        installGameHostServices(std::make_unique<RecordingHost>(&calls));
    }

    void TearDown() override {
        GameTest::TearDown();
        // The factory holds this fixture and the host holds its call list, so neither may stay
        // installed after the test.
        installAudioEngineFactory(nullptr);
        installGameHostServices(nullptr);
    }

    void check(const Snippet& s) {
        // Calls from the start or from earlier snippets must not count. The comparison below is
        // exact, so an extra call or a changed order fails as well.
        calls.clear();
        EXPECT_EQ(run(s.code), s.result) << s.code;
        EXPECT_EQ(calls, s.calls) << s.code;
    }

public:
    // Public because cGameLogWrites, a free function, cannot reach the protected run.
    std::string runCode(const std::string& code) { return run(code); }

protected:
    // Effects are stopped by a number made from their path, so expected calls need the hash of the
    // path that was really played.
    std::string hash(const std::string& path) { return std::to_string(effectHash(path)); }
    std::string documents() { return env.documents().string(); }

    std::vector<std::string> calls;
    RecordingAudioEngine* engine = nullptr;
    bool noEngine = false;
    LogCapture log;
};

}  // namespace

TEST_F(AudioStoreApiTest, TheGameOpensAudioAtStartAndClosesItAtTheEnd) {
    start("", "");
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(game().audio().engine(), engine);
    EXPECT_EQ(run("return OpenAudio()"), "0") << "an open engine stays";
    run("CloseAudio()");
    // Starting the game and the second OpenAudio added nothing to the list, so the one entry comes
    // from CloseAudio.
    EXPECT_EQ(calls, std::vector<std::string>{"end"});
    EXPECT_EQ(run("return OpenAudio()"), "0");
    calls.clear();
    MainGameV2::destroyInstance();
    // The engine opened again after the close is ended once more when the game is destroyed.
    EXPECT_EQ(calls, std::vector<std::string>{"end"});
}

TEST_F(AudioStoreApiTest, SoundsPreferTheDocumentsFolderAsMp3AndElseTheNameAsGiven) {
    start("", "");
    // The place looked at first: the documents folder, then assets, then the name with its last
    // three characters replaced by mp3. For sfx/hit.wav that is assets/sfx/hit.mp3.
    const std::string patched = documents() + "/assets/sfx/hit.mp3";
    check({"return PlaySound2D('sfx/hit.wav', false, 2)", "0",
           {"stop effect " + hash("sfx/hit.wav"), "effect sfx/hit.wav once 1 0 1"}});
    writeFile(patched, "patched");
    // The same script call now plays the file in the documents folder, and the hash follows the
    // path found, not the name given.
    check({"return PlaySound2D('sfx/hit.wav', false, 2)", "0",
           {"stop effect " + hash(patched), "effect " + patched + " once 1 0 1"}});
    // Stopping has to look up the path in the same way as playing, or the hash would not match the
    // running effect.
    check({"StopSound2D('sfx/hit.wav', 2)", "nil", {"stop effect " + hash(patched)}});
    // Only the last three characters change, whatever the extension.
    writeFile(documents() + "/assets/bgm/town.mp3", "x");
    // Without a kind the sound is music. The answer is -1 even though the music was started, so -1
    // alone does not mean failure.
    check({"return PlaySound2D('bgm/town.ogg')", "-1", {"music " + documents() + "/assets/bgm/town.mp3 loop"}});
    check({"return PlaySound2D('bgm/town.aac')", "-1", {"music " + documents() + "/assets/bgm/town.mp3 loop"}});
    // Video names keep their extension.
    check({"PlayVideo('movie/intro.mp4')", "nil", {"music movie/intro.mp4 once"}});
    EXPECT_TRUE(log.contains("PlayVideo >>>> movie/intro.mp4"));
    // A video is also looked for in the documents folder, but under its own name with mp4.
    writeFile(documents() + "/assets/movie/intro.mp4", "x");
    check({"PlayVideo('movie/intro.mp4')", "nil", {"music " + documents() + "/assets/movie/intro.mp4 once"}});
}

TEST_F(AudioStoreApiTest, SoundFunctionsFollowTheirKindsAndDefaults) {
    start("", "");
    const std::string hit = hash("hit.wav");
    // Kind 1 is music and kind 2 is an effect. Playing defaults to looping music, and an unknown
    // kind plays nothing yet answers 0. StopSound2D without a known kind does nothing, whereas the
    // functions for all sounds treat a missing or unusable kind as both.
    const Snippet snippets[] = {
        {"return PlaySound2D('m.ogg')", "-1", {"music m.ogg loop"}},
        {"return PlaySound2D('m.ogg', false)", "-1", {"music m.ogg once"}},
        {"return PlaySound2D('m.ogg', 0, 2)", "-1", {"music m.ogg loop"}},  // the kind is read only after a boolean
        {"return PlaySound2D('hit.wav', true, 2)", "0", {"stop effect " + hit, "effect hit.wav loop 1 0 1"}},
        {"return PlaySound2D('hit.wav', true, 3)", "0", {}},
        {"return PlaySound2D()", "-1", {}},
        {"return PlaySound2D(nil, true, 2)", "-1", {}},
        {"StopSound2D('hit.wav')", "nil", {}},
        {"StopSound2D('hit.wav', 1)", "nil", {"stop music"}},
        {"StopSound2D('hit.wav', 2)", "nil", {"stop effect " + hit}},
        {"StopSound2D('hit.wav', 5)", "nil", {}},
        {"StopSound2D()", "nil", {}},
        {"StopAllSounds(1)", "nil", {"stop music"}},
        {"StopAllSounds(2)", "nil", {"stop effects"}},
        {"StopAllSounds()", "nil", {"stop music", "stop effects"}},
        {"PauseAllSounds(1)", "nil", {"pause music"}},
        {"PauseAllSounds(2)", "nil", {"pause effects"}},
        {"PauseAllSounds(0)", "nil", {"pause music", "pause effects"}},
        {"ResumeAllSounds(1)", "nil", {"resume music"}},
        {"ResumeAllSounds(2)", "nil", {"resume effects"}},
        {"ResumeAllSounds('x')", "nil", {"resume music", "resume effects"}},
        {"return tostring(IsBackGoundMusicPlaying())", "false", {}},
        {"PlayVideo()", "nil", {}},
    };
    for (const Snippet& s : snippets) check(s);
    // Set directly on the recording engine, which is still the one made at the start, to show that
    // the script's answer comes from the engine.
    engine->musicPlaying = true;
    check({"return tostring(IsBackGoundMusicPlaying())", "true", {}});
}

// With more than ten buffers loaded an effect play first stops and releases everything.
TEST_F(AudioStoreApiTest, EffectsPlayThroughTheBufferPolicy) {
    start("", "");
    // Ten loaded buffers are still within the limit; eleven are over it. The release comes before
    // the new effect is played, so it does not take that effect's buffer away.
    engine->buffers = 10;
    check({"return PlaySound2D('a.wav', false, 2)", "0", {"stop effect " + hash("a.wav"), "effect a.wav once 1 0 1"}});
    engine->buffers = 11;
    check({"return PlaySound2D('a.wav', false, 2)", "0",
           {"stop effect " + hash("a.wav"), "stop effects", "release buffers", "effect a.wav once 1 0 1"}});
}

TEST_F(AudioStoreApiTest, VolumesUseATenStepScale) {
    start("", "");
    // The value is cut to a whole number, limited to 0 to 10 and divided by ten for the engine:
    // 9.9 becomes 9 and then 0.9, and 20 becomes 10 and then 1. The script gets the whole number
    // back. Any kind other than 1 or 2 sets both volumes, and a value that is not a number changes
    // nothing.
    const Snippet snippets[] = {
        {"return SetVolume(5, 1)", "5", {"music volume 0.5"}},
        {"return SetVolume(7, 2)", "7", {"effects volume 0.7"}},
        {"return SetVolume(20)", "10", {"music volume 1", "effects volume 1"}},
        {"return SetVolume(3, 9)", "3", {"music volume 0.3", "effects volume 0.3"}},
        {"return SetVolume(9.9, 1)", "9", {"music volume 0.9"}},
        {"return SetVolume(-4, 1)", "0", {"music volume 0"}},  // negative is silence, not full volume
        {"return SetVolume()", "nil", {}},
        {"return SetVolume('loud')", "nil", {}},
    };
    for (const Snippet& s : snippets) check(s);
    // Each step must come back unchanged, with no loss from the division by ten.
    for (int value = 0; value <= 10; ++value) {
        EXPECT_EQ(run("return SetVolume(" + std::to_string(value) + ", 2)"), std::to_string(value)) << value;
    }
}

TEST_F(AudioStoreApiTest, WithoutAnEngineSoundFunctionsDoNothing) {
    // Has to be set before start, which already asks the factory for an engine.
    noEngine = true;
    start("", "");
    EXPECT_EQ(game().audio().engine(), nullptr);
    const Snippet snippets[] = {
        {"return OpenAudio()", "-1", {}},
        {"return PlaySound2D('a.wav', false, 2)", "-1", {}},
        {"return SetVolume(5)", "0", {}},
        {"return tostring(IsBackGoundMusicPlaying())", "false", {}},
        {"StopAllSounds() PauseAllSounds() ResumeAllSounds() StopSound2D('a', 1) CloseAudio()", "nil", {}},
        {"PlayVideo('intro.mp4')", "nil", {}},
    };
    for (const Snippet& s : snippets) check(s);
    EXPECT_TRUE(log.contains("the audio engine is missing"));
    // A failed open is not final: once the factory gives an engine, the next OpenAudio succeeds.
    noEngine = false;
    check({"return OpenAudio()", "0", {}});
    EXPECT_NE(game().audio().engine(), nullptr);
}

TEST_F(AudioStoreApiTest, TheStoreKeepsTextsAndSavesThemToPersistent) {
    start("", "");
    const fs::path file = env.documents() / "PERSISTENT";
    // These run in order on one store, so later rows depend on earlier ones. A count of 0 from
    // select means that no value came back at all, which differs from a returned nil. A write
    // without a value leaves the old one, and the number 1 is kept as the text "1".
    const Snippet snippets[] = {
        {"return select('#', GetExtraData('a'))", "0", {}},
        {"PersistendData()", "nil", {}},
        {"WriteExtraData('a', 1) return GetExtraData('a')", "1", {}},
        {"WriteExtraData('a') return GetExtraData('a')", "1", {}},
        {"WriteExtraData() return GetExtraData()", "nil", {}},
        {"return GetExtraData(nil)", "nil", {}},
    };
    for (const Snippet& s : snippets) check(s);
    // Saving happened only in the second row, while the store was still empty; the later write of
    // 'a' stayed in memory.
    EXPECT_FALSE(fs::exists(file)) << "an empty store writes nothing";
    run("PersistendData()");
    // The file is a two-byte count with the high byte first, then for each entry the key and the
    // value, each after a two-byte length: 2 + 3 + 3 = 8 bytes. The size is passed because the
    // bytes contain zeros, and the literal is split because "a" and "1" would otherwise be read as
    // part of the hex escape before them.
    EXPECT_EQ(readFile(file), std::string("\x00\x01\x00\x01" "a\x00\x01" "1", 8));

    run("WriteExtraData('x', 'old') WriteExtraData('zero', 'a\\0b') PersistendData()");
    // Loading merges into memory: keys in the file overwrite, and keys found only in memory stay.
    run("WriteExtraData('x', 'new') WriteExtraData('only', 'memory') LoadPersistendData()");
    EXPECT_EQ(run("return GetExtraData('x')"), "old") << "the file wins";
    EXPECT_EQ(run("return GetExtraData('only')"), "memory");
    // The text is 'a', a zero byte and 'b'. Length 3 after loading shows that a zero byte does not
    // end a stored text.
    EXPECT_EQ(run("return #GetExtraData('zero')"), "3");

    // Kept across a restart of the game.
    MainGameV2::destroyInstance();
    start("", "");
    EXPECT_EQ(run("return select('#', GetExtraData('x'))"), "0") << "nothing loads by itself";
    run("LoadPersistendData()");
    // Joins "old" from x and "1" from a, so both entries came back from the file.
    EXPECT_EQ(run("return GetExtraData('x') .. GetExtraData('a')"), "old1");
}

TEST_F(AudioStoreApiTest, ADamagedStoreFileIsKeptAsideAndTheStoreStartsEmpty) {
    // The count says two entries, but after the first only one byte is left, not even a full
    // length.
    writeFile(env.documents() / "PERSISTENT", std::string("\x00\x02\x00\x01" "a\x00\x01" "1\x00", 9));
    start("", "");
    run("LoadPersistendData()");
    // The first entry was complete, yet it is dropped as well: a damaged file is taken as a whole
    // or not at all.
    EXPECT_EQ(run("return select('#', GetExtraData('a'))"), "0");
    EXPECT_TRUE(log.contains("is damaged"));
    EXPECT_TRUE(fs::exists(env.documents() / "PERSISTENT.damaged"));
    run("WriteExtraData('b', '2') PersistendData()");
    // The next save writes a new PERSISTENT of 8 bytes and leaves the 9 bytes set aside as they
    // were.
    EXPECT_EQ(readFile(env.documents() / "PERSISTENT.damaged").size(), 9u);
    EXPECT_EQ(readFile(env.documents() / "PERSISTENT").size(), 8u);
}

TEST_F(AudioStoreApiTest, DigestsOfTextsAndArchiveFilesFollowRfc1321) {
    archive.file("data/abc.txt", {'a', 'b', 'c'}).file("data/empty.txt", {});
    start("", "");
    // Kind 1 digests the text itself; 0, 2 or no kind reads the named archive file, so
    // data/abc.txt gives the same digest as the text 'abc'. An empty or missing file gives no
    // value at all, though an empty text has a digest. The 80-character text is longer than MD5's
    // 64-byte block and so covers more than one block.
    const Snippet snippets[] = {
        {"return CGetFileMD5CodeDigest('', 1)", "d41d8cd98f00b204e9800998ecf8427e", {}},
        {"return CGetFileMD5CodeDigest('a', 1)", "0cc175b9c0f1b6a831c399e269772661", {}},
        {"return CGetFileMD5CodeDigest('abc', 1)", "900150983cd24fb0d6963f7d28e17f72", {}},
        {"return CGetFileMD5CodeDigest('message digest', 1)", "f96b697d7cb7938d525a2f31aaf161d0", {}},
        {"return CGetFileMD5CodeDigest('abcdefghijklmnopqrstuvwxyz', 1)", "c3fcd3d76192e4007dfb496cca67e13b", {}},
        {"return CGetFileMD5CodeDigest('ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789', 1)",
         "d174ab98d277d9f5a5611c2c9f419d9f", {}},
        {"return CGetFileMD5CodeDigest(string.rep('1234567890', 8), 1)", "57edf4a22be3c955ac49da2e2107b67a", {}},
        {"return CGetFileMD5CodeDigest('data/abc.txt')", "900150983cd24fb0d6963f7d28e17f72", {}},
        {"return CGetFileMD5CodeDigest('data/abc.txt', 2)", "900150983cd24fb0d6963f7d28e17f72", {}},
        {"return select('#', CGetFileMD5CodeDigest('data/abc.txt', 3))", "0", {}},
        {"return select('#', CGetFileMD5CodeDigest('data/empty.txt', 0))", "0", {}},
        {"return select('#', CGetFileMD5CodeDigest('data/missing.txt', 0))", "0", {}},
        {"return select('#', CGetFileMD5CodeDigest())", "0", {}},
    };
    for (const Snippet& s : snippets) check(s);
}

TEST_F(AudioStoreApiTest, TheTextureFilterSwitchTakesOnlyBooleans) {
    start("", "");
    // The filter setting outlives the game, so the test remembers it, switches to the opposite so
    // that the change can be seen, and puts it back at the end.
    const bool before = getTextureLinearFilter();
    run("SwitchGlobalTextureLinerFilter(not " + std::string(before ? "true" : "false") + ")");
    EXPECT_EQ(getTextureLinearFilter(), !before);
    EXPECT_TRUE(log.contains(std::string("texture liner filter: ") + (before ? "off" : "on")));
    // A number, a string and a missing argument are all ignored, even those that Lua counts as
    // true.
    run("SwitchGlobalTextureLinerFilter(1) SwitchGlobalTextureLinerFilter('true') SwitchGlobalTextureLinerFilter()");
    EXPECT_EQ(getTextureLinearFilter(), !before);
    setTextureLinearFilter(before);
}

TEST_F(AudioStoreApiTest, SystemFunctionsReachTheShellAndTheEngine) {
    start("", "");
    // A nil text also drops the parameter after it, so 'b' is not passed on. Numbers are accepted
    // as texts. When closing, ids up to 1023 pass through, while larger, negative or unusable ones
    // become 0.
    const Snippet snippets[] = {
        {"C_ShowAsyncView(7, 'a', 'b')", "nil", {"show 7 a b"}},
        {"C_ShowAsyncView(7, 'a')", "nil", {"show 7 a none"}},
        {"C_ShowAsyncView(7)", "nil", {"show 7 none none"}},
        {"C_ShowAsyncView(7, nil, 'b')", "nil", {"show 7 none none"}},
        {"C_ShowAsyncView(513, 1, 2)", "nil", {"show 513 1 2"}},
        {"C_ShowAsyncView()", "nil", {}},
        {"C_ShowAsyncView('x')", "nil", {}},
        {"C_CloseAsyncView(5)", "nil", {"close 5"}},
        {"C_CloseAsyncView(1023)", "nil", {"close 1023"}},
        {"C_CloseAsyncView(1024)", "nil", {"close 0"}},
        {"C_CloseAsyncView(2048)", "nil", {"close 0"}},
        {"C_CloseAsyncView(-1)", "nil", {"close 0"}},
        {"C_CloseAsyncView('x')", "nil", {"close 0"}},
        {"C_CloseAsyncView()", "nil", {"close 0"}},
        {"QuitGame()", "nil", {"quit"}},
        {"SetClientVersionName('1.2.3')", "nil", {}},
        {"SetClientVersionName()", "nil", {}},
    };
    for (const Snippet& s : snippets) check(s);

    // Larger than 2147483647, the highest signed 32-bit value, so a tick count squeezed into a
    // signed int would come out negative.
    FakeClock::now = 4000000000u;
    setTickSource(FakeClock::read);
    EXPECT_EQ(run("return string.format('%d', C_GetTickCount())"), "4000000000");

    // Starts from false so that a wrongly accepted 1 would show. Later the string 'false' is tried
    // while the switch is on, for the same reason.
    setDebugClient(false);
    run("setDebugClient(1)");
    EXPECT_FALSE(isDebugClient());
    run("setDebugClient(true)");
    EXPECT_TRUE(isDebugClient());
    run("setDebugClient('false')");
    EXPECT_TRUE(isDebugClient());
    run("setDebugClient(false)");
    EXPECT_FALSE(isDebugClient());
}

TEST_F(AudioStoreApiTest, GetAssetConfigNamesTheFoldersOfTheGame) {
    start("", "");
    const std::string docs = documents();
    // The fourth answer is the documents path without its first 8 characters; the path must be
    // longer than that for substr to leave something to compare.
    ASSERT_GT(docs.size(), 8u);
    EXPECT_EQ(run("local r, a, d, s = GetAssetConfig() return table.concat({r, a, d, s}, '|')"),
              env.resources().string() + "|assets|" + docs + "|" + docs.substr(8));
    setDocumentPathOverride("/short");
    // "/short" has only 6 characters, so the shortened path is empty instead of an error.
    EXPECT_EQ(run("local _, _, d, s = GetAssetConfig() return d .. '|' .. s"), "/short|");
    // Points the override back at the test's own documents folder.
    setDocumentPathOverride(env.documents().c_str());
}

// Writes with both log functions under the switch's value; true when C_GameLog's text was logged and
// GameLog's was not, false for the other way round.
static std::optional<bool> cGameLogWrites(AudioStoreApiTest& test, LogCapture& log) {
    // Earlier log lines would otherwise count as written by this run. The %d and %s must appear as
    // they are, which shows that the text is not used as a format.
    log.clear();
    test.runCode("C_GameLog('from C_GameLog %d') GameLog('from GameLog %s') GameLog()");
    const bool c = log.contains("from C_GameLog %d"), plain = log.contains("from GameLog %s");
    // Both or neither being logged fits no setting of the switch; the empty answer equals neither
    // true nor false, so the calling test fails.
    if (c == plain) return std::nullopt;
    return c;
}

TEST_F(AudioStoreApiTest, WithTheGameLogSwitchOnlyCGameLogWrites) {
    start("USE_C_GAMELOG = true", "local started = true");
    EXPECT_EQ(cGameLogWrites(*this, log), std::optional<bool>(true));
}

TEST_F(AudioStoreApiTest, WithoutTheGameLogSwitchOnlyGameLogWrites) {
    // Only the boolean true turns the switch on; the number 1 counts as off, although Lua itself
    // treats it as true.
    start("USE_C_GAMELOG = 1", "local started = true");
    EXPECT_EQ(cGameLogWrites(*this, log), std::optional<bool>(false));
}
