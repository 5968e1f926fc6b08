// The file lookup: loose files before the archive, archive reads that fail whole, and names that would
// leave the Documents directory.
#include <gmock/gmock.h>

#include <cstring>

#include "ResTestSupport.h"
#include "engine_res/AssetArchive.h"

using testres::ArchiveBuilder;

TEST_F(ResTest, LooseFilesComeBeforeTheArchive) {
    writeArchive(ArchiveBuilder()
                     .add("assets/patched.txt", "from archive")
                     .add("assets/only.txt", "archive only")
                     .add("assets/empty.txt", "archive of empty")
                     .add("assets/cwd.txt", "archive of cwd")
                     .add("assets/cwd-empty.txt", "archive of cwd-empty"));
    testres::writeFile(docDir / "assets/patched.txt", {'d', 'o', 'c'});
    testres::writeFile(docDir / "assets/empty.txt", {});
    testres::writeFile(workDir / "assets/cwd.txt", {'c', 'w', 'd'});
    testres::writeFile(docDir / "assets/cwd.txt", {'d', 'o', 'c'});
    testres::writeFile(workDir / "assets/cwd-empty.txt", {});
    testres::writeFile(docDir / "assets/cwd-empty.txt", {'d', 'o', 'c'});
    ResourceManager manager;
    EXPECT_EQ(readThrough(manager, "assets/patched.txt"), "doc");
    EXPECT_EQ(readThrough(manager, "assets/only.txt"), "archive only");
    // An empty loose file is passed over.
    EXPECT_EQ(readThrough(manager, "assets/empty.txt"), "archive of empty");
    // The working directory comes first of all.
    EXPECT_EQ(readThrough(manager, "assets/cwd.txt"), "cwd");
    // Only the first loose file found counts: when it is empty, the archive answers.
    EXPECT_EQ(readThrough(manager, "assets/cwd-empty.txt"), "archive of cwd-empty");
    EXPECT_EQ(readThrough(manager, "assets/missing.txt"), "<null>");
    // Names are exact bytes.
    EXPECT_EQ(readThrough(manager, "assets/ONLY.txt"), "<null>");
}

TEST_F(ResTest, ArchiveDataEndsWithOneNul) {
    writeArchive(ArchiveBuilder().add("ten.bin", std::string("0123456789")).add("empty.bin", std::string()));
    ResourceManager manager;
    uint32_t size = 99;
    uint8_t* data = manager.readFileFromZip(resDir.c_str(), "ten.bin", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(std::memcmp(data, "0123456789", 10), 0);
    EXPECT_EQ(data[10], 0);
    QD_AllocManager::getInstance().free(&data);
    // Without a size out-parameter nothing is read.
    EXPECT_EQ(manager.readFileFromZip(resDir.c_str(), "ten.bin", nullptr), nullptr);
    EXPECT_EQ(manager.readFileFromZip(nullptr, "ten.bin", &size), nullptr);
    EXPECT_EQ(size, 0u);
}

TEST_F(ResTest, FirstEntryOfADuplicatedNameWins) {
    writeArchive(ArchiveBuilder().add("dup.txt", "first").add("dup.txt", "second"));
    ResourceManager manager;
    EXPECT_EQ(readThrough(manager, "dup.txt"), "first");
}

// Damaged entries give nothing, never zeroed or partial bytes.
struct DamageCase {
    const char* label;
    bool stored;
    int damage;  // 0 flip a data byte, 1 declare a larger size, 2 declare a size past the entry limit
};

class ArchiveDamageTest : public ResTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(ArchiveDamageTest, DamagedEntryReadsAsMissing) {
    const DamageCase& c = GetParam();
    // Letters from a small generator: deflate cannot shrink them much, so offset 100 is inside the data.
    std::string payload(3000, 'x');
    uint32_t seed = 12345;
    for (char& ch : payload) {
        seed = seed * 1103515245u + 12345u;
        ch = char('a' + (seed >> 16) % 26);
    }
    writeArchive(ArchiveBuilder().add("bad.bin", payload, c.stored).add("good.bin", payload, c.stored));
    if (c.damage == 0) {
        ASSERT_TRUE(testres::flipStoredByte(archivePath(), "bad.bin", 100));
    } else {
        uint32_t declared = c.damage == 1 ? uint32_t(payload.size() + 500) : 0xF0000000u;
        ASSERT_TRUE(testres::declareUncompressedSize(archivePath(), "bad.bin", declared));
    }
    ResourceManager manager;
    EXPECT_EQ(readThrough(manager, "bad.bin"), "<null>") << c.label;
    // The archive stays usable.
    EXPECT_EQ(readThrough(manager, "good.bin"), payload) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Damage, ArchiveDamageTest,
                         ::testing::Values(DamageCase{"stored, CRC mismatch", true, 0},
                                           DamageCase{"deflated, corrupt stream", false, 0},
                                           DamageCase{"stored, short read", true, 1},
                                           DamageCase{"deflated, short read", false, 1},
                                           DamageCase{"declared size past the limit", false, 2}));

TEST_F(ResTest, DamagedImageEntryGivesNoResource) {
    writeArchive(ArchiveBuilder().add("img.dt0", imageDt0(0), true));
    ASSERT_TRUE(testres::flipStoredByte(archivePath(), "img.dt0", 2));
    ResourceManager manager;
    EXPECT_FALSE(manager.readResExFromZip(resDir.c_str(), "img.dt0"));
}

TEST_F(ResTest, NamesThatLeaveTheDocumentsDirectoryAreNotReadFromDisk) {
    // Secrets next to the Documents and working directories, reachable through each of these names
    // once the lookup stops refusing them ("x/" exists in both, so "x/../.." resolves).
    testres::writeFile(tmp.path() / "secret.txt", {'s'});
    testres::writeFile(tmp.path() / "secret.txt.dt0", imageDt0(77));
    fs::create_directories(docDir / "x");
    fs::create_directories(workDir / "x");
    testres::writeFile(docDir / "ok.txt", {'o', 'k'});
    writeArchive(ArchiveBuilder().add("../secret.txt", "archive entry"));
    ResourceManager manager;
    std::string absolute = (tmp.path() / "secret.txt").string();
    for (const std::string& name :
         {std::string("../secret.txt"), std::string("x/../../secret.txt"), std::string("./../secret.txt"),
          absolute, std::string("/") + "etc/passwd"}) {
        std::string got = readThrough(manager, name.c_str());
        EXPECT_NE(got, "s") << name;
        std::string md5;
        manager.readFileToString(name.c_str(), md5);
        EXPECT_NE(md5, "03c7c0ace395d80182db07ae2c30f034") << name;  // MD5 of "s"
        EXPECT_FALSE(manager.readResEx((name + ".dt0").c_str())) << name;
    }
    // The archive is a closed namespace: an entry named with ".." is still found there.
    EXPECT_EQ(readThrough(manager, "../secret.txt"), "archive entry");
    EXPECT_EQ(readThrough(manager, "ok.txt"), "ok");
}

TEST(SafeRelativePath, Table) {
    struct Case {
        const char* path;
        bool safe;
    } cases[] = {{"assets/a.dt0", true}, {"a..b/c", true}, {"..", false},  {"a/..", false}, {"a/../b", false},
                 {"/abs", false},        {"", false},      {"./a", false}, {"a//b", true},  {"...", true}};
    for (const Case& c : cases) EXPECT_EQ(isSafeRelativePath(c.path), c.safe) << c.path;
    EXPECT_FALSE(isSafeRelativePath(nullptr));
}

TEST_F(ResTest, MissingArchiveIsTriedAgainOnTheNextCall) {
    ResourceManager manager;
    EXPECT_EQ(readThrough(manager, "late.txt"), "<null>");
    writeArchive(ArchiveBuilder().add("late.txt", "here now"));
    EXPECT_EQ(readThrough(manager, "late.txt"), "here now");
}

TEST_F(ResTest, ReadFileToStringGivesTheDigest) {
    writeArchive(ArchiveBuilder().add("abc.txt", "abc").add("empty.txt", std::string()));
    ResourceManager manager;
    std::string text = "old";
    EXPECT_EQ(manager.readFileToString("abc.txt", text), 1);
    EXPECT_EQ(text, "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(manager.readFileToString("empty.txt", text), 0);
    EXPECT_EQ(text, "");
    EXPECT_EQ(manager.readFileToString("none.txt", text), 0);
}

TEST_F(ResTest, ListZipDirectory) {
    writeArchive(ArchiveBuilder()
                     .folder("ui/")
                     .add("ui/a.dt0", "1")
                     .add("ui/sub/b.dt0", "2")
                     .add("other/c.dt0", "3")
                     .add("menu_ui/d.dt0", "4")
                     .add("x/ui/a.dt0", "5")
                     .add("ui/a.dt0", "dup"));
    ResourceManager manager;
    std::vector<std::string> list = {"stale"};
    manager.listZipDirectory(list, archivePath().c_str(), "ui/");
    // Substring match, no folder entries, no name that an earlier entry already ends with.
    EXPECT_THAT(list, ::testing::ElementsAre("ui/a.dt0", "ui/sub/b.dt0", "menu_ui/d.dt0", "x/ui/a.dt0"));
    manager.listZipDirectory(list, (resDir / "none.zip").c_str(), "ui/");
    EXPECT_TRUE(list.empty());
}
