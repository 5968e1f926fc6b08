// Unpacking of patch archives: overwrite into the destination, refused entry names, damaged archives
// and a disk that fills, each leaving the destination as it was.
#include "shell/PatchArchive.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>

#include "ShellTestFiles.h"
#include "res/ResWriters.h"

namespace {

namespace fs = std::filesystem;
using testres::ArchiveBuilder;

// Every regular file under dir (relative path -> content), staging folders included.
std::map<std::string, std::string> treeOf(const fs::path& dir) {
    // Keys are paths relative to dir, so two trees compare equal whatever temporary folder they
    // stand in. Folders are skipped: an empty one does not show up in the map and has to be
    // checked separately.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        const auto bytes = testres::readFile(e.path());
        out[fs::relative(e.path(), dir).string()] = std::string(bytes.begin(), bytes.end());
    }
    return out;
}

// Looks only at the direct children of dir. The rfind with position 0 matches the prefix at the
// start of a name and nowhere else.
bool hasStaging(const fs::path& dir) {
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind(kUnpackStagingPrefix, 0) == 0) return true;
    return false;
}

class PatchArchiveTest : public ::testing::Test {
protected:
    // The path members below are already initialised when this body runs. What is written here has
    // to match the map before, text for text.
    PatchArchiveTest() {
        fs::create_directories(documents);
        writeFile((documents / "assets/keep.txt").string(), "kept");
        writeFile((documents / "assets/dt5/game.dt5").string(), "old game");
    }
    // The write hook is set through a free function and outlives the fixture. Resetting it here
    // covers a test that leaves early through a failed ASSERT, which would otherwise pass
    // fillingWrite on to the next test.
    ~PatchArchiveTest() override {
        setUnpackWriteForTesting(nullptr);
        fs::remove_all(top);
    }
    // The destination as the constructor left it. Tests of failed unpacks compare the whole tree
    // with it, so a stray extra file fails them as surely as a changed one.
    const std::map<std::string, std::string> before{{"assets/keep.txt", "kept"}, {"assets/dt5/game.dt5", "old game"}};

    static fs::path makeTop() {
        // mkdtemp replaces the XXXXXX in place, so it needs a writable buffer. The path returned
        // is built from that buffer before the string is destroyed.
        std::string pattern = (fs::temp_directory_path() / "patch_archive.XXXXXX").string();
        return ::mkdtemp(pattern.data());
    }
    // Members are initialised in the order of declaration, so top has to stay ahead of the two
    // paths derived from it. The archive lies beside Documents, not in it, and so never appears in
    // treeOf(documents).
    fs::path top = makeTop();
    fs::path documents = top / "Documents";
    fs::path archive = top / "patch.zip";
};

TEST_F(PatchArchiveTest, UnpacksEveryEntryOverTheFilesThere) {
    // One entry for each case: an empty folder, a file to overwrite, a large file in a new
    // subfolder, a name with "./" and a doubled slash, and a file at the top level.
    ASSERT_TRUE(ArchiveBuilder()
                    .folder("assets/image")
                    .add("assets/dt5/game.dt5", "new game")
                    .add("assets/dt5/ui/login.dt5", std::string(300000, 'L'))
                    .add("./assets//stored.bin", "raw", true)
                    .add("config.json", "{}")
                    .write(archive));
    const UnpackResult r = unpackArchive(archive, documents);
    ASSERT_TRUE(r.ok()) << r.detail;
    // The folder entry is not counted as a file. The bytes are those of the unpacked contents: 8
    // for "new game", 300000, 3 for "raw" and 2 for "{}", 300013 in all.
    EXPECT_EQ(r.files, 4u);
    EXPECT_EQ(r.bytes, 8u + 300000u + 3u + 2u);
    // keep.txt is not in the archive and survives, so unpacking merges into the destination. The
    // name "./assets//stored.bin" arrives as assets/stored.bin.
    EXPECT_EQ(treeOf(documents), (std::map<std::string, std::string>{{"assets/keep.txt", "kept"},
                                                                     {"assets/dt5/game.dt5", "new game"},
                                                                     {"assets/dt5/ui/login.dt5", std::string(300000, 'L')},
                                                                     {"assets/stored.bin", "raw"},
                                                                     {"config.json", "{}"}}));
    // treeOf lists files only, so the empty folder needs its own check.
    EXPECT_TRUE(fs::is_directory(documents / "assets/image"));
    EXPECT_FALSE(hasStaging(documents));
}

TEST_F(PatchArchiveTest, EntryNamesThatLeaveTheFolderAreRefused) {
    // Dots are harmless inside a longer component: "..a", "a.." and "a/..." pass, since no
    // component is exactly "..". A trailing slash is accepted too.
    for (const char* safe : {"a", "a/b", "./a", "a//b", "a/", "..a", "a..", "a/...", "assets/x.dt5"})
        EXPECT_TRUE(isSafeEntryName(safe)) << safe;
    // A ".." component is refused wherever it stands, even in "a/../b", which would resolve to a
    // place inside the folder. The empty name, a leading slash and a backslash are refused as
    // well.
    for (const char* unsafe : {"", "/a", "/", "..", "../a", "a/..", "a/../b", "a/b/../../..", "a\\b", "..\\a"})
        EXPECT_FALSE(isSafeEntryName(unsafe)) << unsafe;
    // The length is given explicitly because a plain C string would end at the NUL and be tested
    // as "a", which is a permitted name.
    EXPECT_FALSE(isSafeEntryName(std::string_view("a\0b", 3)));
}

TEST_F(PatchArchiveTest, AnUnsafeEntryRefusesTheWholeArchive) {
    for (const char* evil : {"../evil.txt", "assets/../../evil.txt", "/tmp/evil.txt", "..\\evil.txt"}) {
        SCOPED_TRACE(evil);
        // The bad entry stands between two good ones. An unpacker that moved files as it met them
        // would already have replaced game.dt5, and the tree comparison would show it.
        ASSERT_TRUE(ArchiveBuilder()
                        .add("assets/dt5/game.dt5", "new game")
                        .add(evil, "evil")
                        .add("assets/late.txt", "late")
                        .write(archive));
        const UnpackResult r = unpackArchive(archive, documents);
        EXPECT_EQ(r.end, UnpackEnd::kUnsafeEntry);
        EXPECT_NE(r.detail.find(evil), std::string::npos) << r.detail;
        EXPECT_EQ(treeOf(documents), before);
        // Seen from Documents, both "../evil.txt" and "assets/../../evil.txt" would land here in
        // top; the next check covers the absolute name.
        EXPECT_FALSE(fs::exists(top / "evil.txt"));
        EXPECT_FALSE(fs::exists("/tmp/evil.txt"));
    }
}

TEST_F(PatchArchiveTest, DamagedOrMissingArchivesChangeNothing) {
    // game.dt5 is added with the flag set because flipStoredByte works on it later; b.txt holds
    // 5000 bytes for the case with the wrong size. An ASSERT inside a lambda leaves only the
    // lambda, not the test.
    const auto good = [&] {
        ASSERT_TRUE(ArchiveBuilder()
                        .add("assets/dt5/game.dt5", "new game", true)
                        .add("assets/b.txt", std::string(5000, 'b'))
                        .write(archive));
    };
    const struct {
        const char* name;
        std::function<void()> make;
        UnpackEnd end;
    } cases[] = {
        {"missing", [&] { fs::remove(archive); }, UnpackEnd::kMissing},
        {"a folder in its place", [&] { fs::remove(archive), fs::create_directory(archive); }, UnpackEnd::kMissing},
        {"not a zip", [&] { writeFile(archive.string(), "<html>502 Bad Gateway</html>"); }, UnpackEnd::kNotAnArchive},
        {"a flipped byte fails the CRC",
         [&] {
             good();
             ASSERT_TRUE(testres::flipStoredByte(archive, "assets/dt5/game.dt5"));
         },
         UnpackEnd::kDamaged},
        {"a declared size longer than the data",
         [&] {
             good();
             // The entry holds 5000 bytes but now claims 6000, so its data ends 1000 bytes short
             // of the claim.
             ASSERT_TRUE(testres::declareUncompressedSize(archive, "assets/b.txt", 6000));
         },
         UnpackEnd::kDamaged},
        {"cut in the middle",
         [&] {
             good();
             auto bytes = testres::readFile(archive);
             // A zip keeps its central directory at the end of the file. Half the file has lost
             // it, so the result is kNotAnArchive and not kDamaged.
             bytes.resize(bytes.size() / 2);
             ASSERT_TRUE(testres::writeFile(archive, bytes));
         },
         UnpackEnd::kNotAnArchive},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One case leaves a folder at the archive's path, where the next case has to write a file;
        // remove_all clears either kind and accepts a missing path.
        fs::remove_all(archive);
        c.make();
        const UnpackResult r = unpackArchive(archive, documents);
        EXPECT_EQ(r.end, c.end) << unpackEndText(r.end) << ": " << r.detail;
        EXPECT_EQ(treeOf(documents), before);
        EXPECT_FALSE(hasStaging(documents));
    }
}

// Writes until kRoom bytes have gone, then fails as a full disk does.
std::size_t written = 0;
// Room for the first two entries of the test below but not for the third: 8 + 60000 fits, another
// 60000 would make 120008.
constexpr std::size_t kRoom = 100000;
// Has the parameters of ::write so that it can take its place. The count runs across all files,
// and a write that would pass the limit is refused whole, with errno set for the caller's message.
ssize_t fillingWrite(int fd, const void* data, size_t size) {
    if (written + size > kRoom) {
        errno = ENOSPC;
        return -1;
    }
    written += size;
    return ::write(fd, data, size);
}

TEST_F(PatchArchiveTest, ADiskThatFillsLeavesTheFilesThereAsTheyWere) {
    ASSERT_TRUE(ArchiveBuilder()
                    .add("assets/dt5/game.dt5", "new game")
                    .add("assets/a.bin", std::string(60000, 'a'))
                    .add("assets/b.bin", std::string(60000, 'b'))
                    .write(archive));
    // The counter is a global and keeps its value between uses, so it starts from zero here.
    written = 0;
    setUnpackWriteForTesting(&fillingWrite);
    const UnpackResult r = unpackArchive(archive, documents);
    EXPECT_EQ(r.end, UnpackEnd::kWriteFailed);
    EXPECT_NE(r.detail.find("No space left"), std::string::npos) << r.detail;
    // game.dt5 fitted into the room and was still not replaced: files reach their final places
    // only after the whole archive has been written.
    EXPECT_EQ(treeOf(documents), before);
    EXPECT_FALSE(hasStaging(documents));

    // With the real write back, the same archive unpacks into the same folder, so the failed
    // attempt left nothing behind that blocks a later one.
    setUnpackWriteForTesting(nullptr);
    EXPECT_TRUE(unpackArchive(archive, documents).ok());
    EXPECT_EQ(treeOf(documents).at("assets/b.bin"), std::string(60000, 'b'));
}

TEST_F(PatchArchiveTest, LeftoversOfAnInterruptedUnpackAreRemoved) {
    // Imitates a staging folder left by a run that never finished. The next successful unpack has
    // to remove it although it did not create it.
    writeFile((documents / (std::string(kUnpackStagingPrefix) + "abc123/assets/half.dt5")).string(), "half");
    ASSERT_TRUE(ArchiveBuilder().add("assets/new.txt", "new").write(archive));
    ASSERT_TRUE(unpackArchive(archive, documents).ok());
    EXPECT_FALSE(hasStaging(documents));
    EXPECT_EQ(treeOf(documents).count("assets/new.txt"), 1u);
}

TEST_F(PatchArchiveTest, AFileWhereTheArchiveHasAFolderFailsTheMove) {
    // A plain file takes the name the archive needs for a folder. The clash does not exist inside
    // the staging folder and appears only when files are moved, hence kMoveFailed and not
    // kWriteFailed.
    writeFile((documents / "assets/image").string(), "a file, not a folder");
    ASSERT_TRUE(ArchiveBuilder().add("assets/image/bg.png", "png").write(archive));
    const UnpackResult r = unpackArchive(archive, documents);
    EXPECT_EQ(r.end, UnpackEnd::kMoveFailed) << r.detail;
    EXPECT_EQ(treeOf(documents).at("assets/image"), "a file, not a folder");
    EXPECT_FALSE(hasStaging(documents));
}

}  // namespace

namespace {

TEST_F(PatchArchiveTest, ASetReachesTheFolderWholeOrNotAtAll) {
    const fs::path first = top / "1.zip", second = top / "2.zip";
    ASSERT_TRUE(ArchiveBuilder().add("assets/dt5/game.dt5", "game 2").add("assets/a.txt", "a").write(first));
    ASSERT_TRUE(ArchiveBuilder().add("assets/dt5/game.dt5", "game 3", true).add("assets/b.txt", "b").write(second));
    {
        // The block ends this object's life before the folder is checked for leftovers.
        PatchStaging staging(documents);
        ASSERT_TRUE(staging.stage(first).ok());
        ASSERT_TRUE(testres::flipStoredByte(second, "assets/dt5/game.dt5"));
        EXPECT_EQ(staging.stage(second).end, UnpackEnd::kDamaged);
        // commit() repeats the failure of the earlier stage() call, so a caller that overlooked it
        // still cannot install the first archive alone.
        EXPECT_EQ(staging.commit().end, UnpackEnd::kDamaged) << "a failed set commits nothing";
    }
    EXPECT_EQ(treeOf(documents), before);
    EXPECT_FALSE(hasStaging(documents));

    ASSERT_TRUE(ArchiveBuilder().add("assets/dt5/game.dt5", "game 3").add("assets/b.txt", "b").write(second));
    PatchStaging staging(documents);
    ASSERT_TRUE(staging.stage(first).ok());
    ASSERT_TRUE(staging.stage(second).ok());
    std::map<std::string, std::string> outside = treeOf(documents);
    // Staged files lie inside Documents, so treeOf lists them too. Their keys begin with the
    // staging folder's name and are dropped before the comparison.
    std::erase_if(outside, [](const auto& kv) { return kv.first.rfind(kUnpackStagingPrefix, 0) == 0; });
    EXPECT_EQ(outside, before) << "nothing moves before the commit";
    const UnpackResult moved = staging.commit();
    ASSERT_TRUE(moved.ok()) << moved.detail;
    // The two archives have four entries, but game.dt5 is in both and counts once. Its content
    // below is "game 3": the archive staged later wins.
    EXPECT_EQ(moved.files, 3u);
    EXPECT_EQ(treeOf(documents), (std::map<std::string, std::string>{{"assets/keep.txt", "kept"},
                                                                     {"assets/dt5/game.dt5", "game 3"},
                                                                     {"assets/a.txt", "a"},
                                                                     {"assets/b.txt", "b"}}));
}

}  // namespace
