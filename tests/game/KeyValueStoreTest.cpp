// The key/value store's file: its exact bytes, round trips, merging, the limits of the format, damaged
// files kept aside, and saves that a crash or a failure cannot turn into a loss.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "game/KeyValueStore.h"
#include "log/LogCapture.h"
#include "platform/AtomicFile.h"
#include "res/ResWriters.h"

namespace fs = std::filesystem;

namespace {

// Reads the file in binary, so zero bytes and line endings arrive unchanged for the exact
// comparisons below. A file that cannot be opened gives an empty string, not an error.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Opening truncates, so the old contents are replaced. The stream is a temporary, so it is flushed
// and closed by the end of the statement and the bytes are there for a load on the next line.
void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Directory iteration has no fixed order, hence the sort. Callers compare the whole list, so a
// leftover temporary file shows up as an extra name.
std::vector<std::string> filesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// GoogleTest builds a new fixture for each test, so files and captured log lines do not carry over
// from one test to the next.
class StoreFileTest : public ::testing::Test {
protected:
    // Only names the path. Nothing exists there until a test saves or writes to it.
    std::string file() const { return (dir.path() / "PERSISTENT").string(); }

    testres::TempDir dir;
    LogCapture log;
};

using Entries = std::map<std::string, std::string>;

}  // namespace

TEST_F(StoreFileTest, WritesBigEndianEntriesInByteWiseKeyOrder) {
    struct Case {
        const char* name;
        Entries entries;
        std::string bytes;
    };
    // The layout is a two-byte entry count, then for each entry a two-byte key length, the key, a
    // two-byte value length and the value. One entry "a" = "1" takes 2+2+1+2+1 = 8 bytes. The
    // explicit lengths keep the embedded zeros, and the literals are split where a following "a",
    // "b", "B" or digit would be read as part of the hex escape.
    const Case cases[] = {
        {"one entry", {{"a", "1"}}, std::string("\x00\x01\x00\x01" "a" "\x00\x01" "1", 8)},
        {"keys b and a: a first", {{"b", "2"}, {"a", "1"}},
         std::string("\x00\x02\x00\x01" "a\x00\x01" "1\x00\x01" "b\x00\x01" "2", 14)},
        {"byte order, not letters: B before a", {{"a", ""}, {"B", "x"}},
         std::string("\x00\x02\x00\x01" "B\x00\x01" "x\x00\x01" "a\x00\x00", 13)},
        {"zero bytes are kept", {{"k", std::string("v\0w", 3)}}, std::string("\x00\x01\x00\x01k\x00\x03v\0w", 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyValueStore store;
        for (const auto& [key, value] : c.entries) store.set(key, value);
        // Every case saves to the same path, so from the second one on this also shows that a save
        // replaces the earlier file.
        ASSERT_EQ(store.save(file()), KeyValueStore::SaveResult::Saved);
        EXPECT_EQ(readFile(file()), c.bytes);
    }
}

TEST_F(StoreFileTest, EntriesComeBackAfterARestart) {
    // A value of exactly the maximum length must survive; one byte more is refused in the limits
    // test below.
    const std::string big(KeyValueStore::kMaxTextBytes, 'z');
    {
        KeyValueStore store;
        store.set("name", "hero");
        store.set("empty", "");
        store.set(std::string("nul\0key", 7), std::string("\0\0", 2));
        store.set("big", big);
        // Setting an existing key replaces its value, so only "heroine" is expected back.
        store.set("name", "heroine");
        ASSERT_EQ(store.save(file()), KeyValueStore::SaveResult::Saved);
    }
    KeyValueStore again;
    ASSERT_EQ(again.load(file()), KeyValueStore::LoadResult::Loaded);
    const Entries expected = {{"big", big}, {"empty", ""}, {"name", "heroine"},
                              {std::string("nul\0key", 7), std::string("\0\0", 2)}};
    EXPECT_EQ(again.entries(), expected);
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"PERSISTENT"}) << "no temporary file is left";
}

TEST_F(StoreFileTest, LoadingMergesAndTheFileWins) {
    KeyValueStore saved;
    saved.set("x", "old");
    saved.set("y", "kept");
    ASSERT_EQ(saved.save(file()), KeyValueStore::SaveResult::Saved);

    KeyValueStore store;
    // "x" is in both places, and loading puts the file's "old" over the "new" in memory. "z" is
    // not in the file and stays.
    store.set("x", "new");
    store.set("z", "memory");
    EXPECT_EQ(store.load(file()), KeyValueStore::LoadResult::Loaded);
    EXPECT_EQ(store.entries(), (Entries{{"x", "old"}, {"y", "kept"}, {"z", "memory"}}));

    KeyValueStore none;
    EXPECT_EQ(none.load((dir.path() / "absent").string()), KeyValueStore::LoadResult::Missing);
    EXPECT_EQ(none.size(), 0u);
}

TEST_F(StoreFileTest, AnEmptyStoreLeavesTheFileUntouched) {
    writeFile(file(), "whatever was there");
    KeyValueStore store;
    EXPECT_EQ(store.save(file()), KeyValueStore::SaveResult::NothingToSave);
    EXPECT_EQ(readFile(file()), "whatever was there");
    // With no entries, save also creates no file where there was none.
    EXPECT_EQ(store.save((dir.path() / "never").string()), KeyValueStore::SaveResult::NothingToSave);
    EXPECT_FALSE(fs::exists(dir.path() / "never"));
}

TEST_F(StoreFileTest, AStoreBeyondTheFormatsLimitsKeepsTheOldFile) {
    KeyValueStore small;
    small.set("a", "1");
    ASSERT_EQ(small.save(file()), KeyValueStore::SaveResult::Saved);
    const std::string before = readFile(file());

    KeyValueStore longText;
    longText.set("a", std::string(KeyValueStore::kMaxTextBytes + 1, 'v'));
    KeyValueStore longKey;
    longKey.set(std::string(KeyValueStore::kMaxTextBytes + 1, 'k'), "v");
    KeyValueStore many;
    // The bound is inclusive, so this makes kMaxEntries + 1 distinct keys, one too many.
    for (size_t i = 0; i <= KeyValueStore::kMaxEntries; ++i) many.set(std::to_string(i), "");
    for (const KeyValueStore* store : {&longText, &longKey, &many}) {
        EXPECT_EQ(store->save(file()), KeyValueStore::SaveResult::TooLarge);
        EXPECT_EQ(readFile(file()), before);
    }
    EXPECT_TRUE(log.contains("do not fit"));

    // The most the format holds still fits.
    KeyValueStore most;
    for (size_t i = 0; i < KeyValueStore::kMaxEntries; ++i) most.set(std::to_string(i), "");
    EXPECT_EQ(most.save(file()), KeyValueStore::SaveResult::Saved);
    KeyValueStore back;
    EXPECT_EQ(back.load(file()), KeyValueStore::LoadResult::Loaded);
    EXPECT_EQ(back.size(), KeyValueStore::kMaxEntries);
}

// Every cut of a good file, a count with its top bit set, and bytes past the last entry: nothing is
// merged, the file is moved aside whole with a log line, and a later save writes a new file.
TEST_F(StoreFileTest, ADamagedFileIsRefusedAndKeptAside) {
    std::string good;
    ASSERT_TRUE(KeyValueStore::encode({{"alpha", "one"}, {"beta", "two"}}, good));
    std::vector<std::pair<std::string, std::string>> damaged;
    // The encoded file has 25 bytes: 2 for the count, 12 for alpha and 11 for beta. The cuts run
    // from 0 to 24 bytes, so a wholly empty file counts as damaged too, unlike a file that holds a
    // zero count.
    for (size_t cut = 0; cut < good.size(); ++cut) damaged.emplace_back("cut at " + std::to_string(cut), good.substr(0, cut));
    damaged.emplace_back("count 0x8000", std::string("\x80\x00", 2) + good.substr(2));
    damaged.emplace_back("count 0xFFFF", std::string("\xFF\xFF", 2));
    damaged.emplace_back("trailing bytes", good + "x");
    // With a count of 1, reading ends after alpha and beta's 11 bytes are left over, which is
    // refused just like the trailing "x".
    damaged.emplace_back("count too small", std::string("\x00\x01", 2) + good.substr(2));

    for (const auto& [name, bytes] : damaged) {
        SCOPED_TRACE(name);
        writeFile(file(), bytes);
        log.clear();
        KeyValueStore store;
        // An entry already in memory shows that a refused load neither adds to the store nor
        // clears it.
        store.set("mine", "stays");
        EXPECT_EQ(store.load(file()), KeyValueStore::LoadResult::Damaged);
        EXPECT_EQ(store.entries(), (Entries{{"mine", "stays"}}));
        EXPECT_FALSE(fs::exists(file()));
        EXPECT_EQ(readFile(file() + ".damaged"), bytes);
        EXPECT_TRUE(log.contains("PERSISTENT.damaged"));
        // Frees the name for the next case. Otherwise that file would be kept under a numbered
        // name and the check above would read the bytes of this one.
        fs::remove(file() + ".damaged");
    }

    // A second damaged file does not replace the first one kept aside.
    writeFile(file(), "\x01");
    KeyValueStore().load(file());
    writeFile(file(), "\x02");
    KeyValueStore store;
    store.load(file());
    EXPECT_EQ(readFile(file() + ".damaged"), "\x01");
    EXPECT_EQ(readFile(file() + ".damaged-2"), "\x02");
    store.set("fresh", "start");
    EXPECT_EQ(store.save(file()), KeyValueStore::SaveResult::Saved);
    KeyValueStore back;
    EXPECT_EQ(back.load(file()), KeyValueStore::LoadResult::Loaded);
    EXPECT_EQ(back.entries(), (Entries{{"fresh", "start"}}));
}

TEST_F(StoreFileTest, AnEmptyCountLoadsNothingAndIsNoDamage) {
    // A complete count of zero is a valid file, so it stays in place and is not moved aside.
    writeFile(file(), std::string("\x00\x00", 2));
    KeyValueStore store;
    EXPECT_EQ(store.load(file()), KeyValueStore::LoadResult::Loaded);
    EXPECT_EQ(store.size(), 0u);
    EXPECT_TRUE(fs::exists(file()));
}

TEST_F(StoreFileTest, AFailedSaveKeepsWhatWasThere) {
    // A folder where the file should be: the rename over it fails.
    fs::create_directories(file());
    KeyValueStore store;
    store.set("a", "1");
    EXPECT_EQ(store.save(file()), KeyValueStore::SaveResult::Failed);
    EXPECT_TRUE(fs::is_directory(file()));
    EXPECT_TRUE(log.contains("not saved"));
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"PERSISTENT"}) << "the temporary file is removed";
    // A missing parent folder is reported as a failure as well; save does not create it.
    EXPECT_EQ(store.save((dir.path() / "no-such-folder" / "PERSISTENT").string()), KeyValueStore::SaveResult::Failed);
    // Nor is the folder taken for a damaged file.
    EXPECT_EQ(store.load(file()), KeyValueStore::LoadResult::Missing);
    EXPECT_TRUE(fs::is_directory(file()));
    EXPECT_EQ(store.entries(), (Entries{{"a", "1"}}));
}

namespace {

// The hook is a plain function that cannot capture anything, so the pipe's write end reaches it
// through this global. It is set only in the child.
int g_reportFd = -1;

// In the child: says that the new bytes are on disk, then waits to be killed before the rename.
void stopBeforeRename(const char*) {
    const char ready = 'r';
    // If the byte cannot be sent, the child ends at once, and the parent's read sees the end of
    // the pipe instead of waiting.
    if (::write(g_reportFd, &ready, 1) != 1) _exit(3);
    // pause returns after a handled signal, so the loop keeps the child from going on to the
    // rename.
    for (;;) ::pause();
}

}  // namespace

// A process killed after writing its new file and before the rename loses nothing that was saved
// before; its temporary file is cleared away by the next load.
TEST_F(StoreFileTest, AProcessKilledBeforeTheRenameLosesNothingSavedBefore) {
    KeyValueStore before;
    before.set("level", "7");
    before.set("gold", "1200");
    ASSERT_EQ(before.save(file()), KeyValueStore::SaveResult::Saved);
    const std::string saved = readFile(file());

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        g_reportFd = fds[1];
        // Installed after the fork, so the hook exists only in the child and the parent's saves
        // are unaffected.
        setAtomicWriteHookForTesting(stopBeforeRename);
        KeyValueStore next;
        next.set("level", "8");
        next.set("gold", std::string(50000, 'g'));
        next.save(file());
        // Reached only if save returns, meaning the hook did not hold it. _exit skips the exit
        // handlers and buffered output copied from the parent.
        _exit(2);
    }
    ::close(fds[1]);
    // The parent has closed its own write end, so a child that dies early makes the read return 0
    // and fail the test rather than block forever.
    char ready = 0;
    ASSERT_EQ(::read(fds[0], &ready, 1), 1) << "the child reached the rename";
    ::close(fds[0]);
    // SIGKILL cannot be caught, so the child gets no chance to clean up, as in a real crash.
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    // Waiting makes sure the child is gone before the folder is examined.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));

    EXPECT_EQ(readFile(file()), saved);
    EXPECT_EQ(filesIn(dir.path()).size(), 2u) << "the new bytes wait in a temporary file";
    KeyValueStore after;
    // The load takes its entries from the old file, not the waiting temporary one, so level is 7
    // and not 8.
    EXPECT_EQ(after.load(file()), KeyValueStore::LoadResult::Loaded);
    EXPECT_EQ(after.entries(), (Entries{{"gold", "1200"}, {"level", "7"}}));
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"PERSISTENT"});
}
