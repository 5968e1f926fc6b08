// The version file of the update server: its pieces, the two versions and the patch entries.
#include "shell/VersionFile.h"

#include <gtest/gtest.h>

namespace {

// Holds the three compared fields of a PatchEntry; the defaulted == lets EXPECT_EQ check whole
// lists, order and length included.
struct Patch {
    std::string url, fileName;
    std::optional<std::int64_t> bytes;
    bool operator==(const Patch&) const = default;
};

std::vector<Patch> patchesOf(const VersionFile& f) {
    std::vector<Patch> out;
    for (const PatchEntry& p : f.patches) out.push_back({p.url, p.fileName, p.bytes});
    return out;
}

// The piece after the last semicolon never becomes a patch.
// "v=1.0.5;c=12;p/a.zip#1024;p/b.zip#2048" splits into four pieces and the fourth is dropped; a
// final semicolon adds an empty fifth, which is dropped in its place.
TEST(VersionFileTest, ReadsVersionsAndPatchesInOrder) {
    const struct {
        const char* name;
        const char* text;
        const char* version;
        const char* code;
        std::vector<Patch> patches;
    } cases[] = {
        {"two patches, final ;", "v=1.0.5;c=12;p/a.zip#1024;p/b.zip#2048;", "1.0.5", "12",
         {{"p/a.zip", "a.zip", 1024}, {"p/b.zip", "b.zip", 2048}}},
        {"without the final ; the last entry is ignored", "v=1.0.5;c=12;p/a.zip#1024;p/b.zip#2048", "1.0.5", "12",
         {{"p/a.zip", "a.zip", 1024}}},
        {"three pieces list nothing", "v=1.0.5;c=12;p/a.zip#1024", "1.0.5", "12", {}},
        {"versions only", "v=2.0;c=3;", "2.0", "3", {}},
        {"white space and line ends are trimmed",
         "\r\n  ver=1.2.10 ;\r\ncode=40;\r\n  http://cdn.test/ravlin/patch/ios/a.zip #77 ;\r\n\r\n", "1.2.10", "40",
         {{"http://cdn.test/ravlin/patch/ios/a.zip", "a.zip", 77}}},
        {"the value ends at the next =", "v=1.0=x;c=5=y;", "1.0", "5", {}},
        {"a patch without a size", "v=1;c=1;p/a.zip;p/b.zip#x;", "1", "1",
         {{"p/a.zip", "a.zip", std::nullopt}, {"p/b.zip", "b.zip", std::nullopt}}},
        {"the size is the number after the first #", "v=1;c=1;p/a.zip#12#34;", "1", "1",
         {{"p/a.zip", "a.zip", 12}}},
        {"a URL ending in / names its last folder", "v=1;c=1;http://h/p/q/#5;", "1", "1",
         {{"http://h/p/q/", "q", 5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = VersionFile::parse(c.text);
        // Stops the test here on a refused text, because the next lines dereference the optional.
        ASSERT_TRUE(file.has_value());
        EXPECT_EQ(file->version, c.version);
        EXPECT_EQ(file->code, c.code);
        EXPECT_EQ(patchesOf(*file), c.patches);
    }
}

TEST(VersionFileTest, TextsWithoutTwoVersionPiecesAreRefused) {
    // Each text lacks an = in its first or second piece. "v=1.0.5;" does have two pieces, but the
    // second is empty.
    for (const char* text : {"", "   \n", "v=1.0.5", "v=1.0.5;", "v1.0.5;c=12;p/a.zip#1;", "v=1.0.5;c12;x;y;",
                             "<html>Not Found</html>"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(VersionFile::parse(text).has_value());
    }
}

TEST(VersionFileTest, PiecesAreSplitAtEverySemicolonAfterTrimming) {
    // The trim runs once over the whole text, so the blank and line end after the last semicolon
    // vanish, yet that semicolon still opens an empty piece.
    EXPECT_EQ(versionFilePieces(" a;b;;c; \n"), (std::vector<std::string>{"a", "b", "", "c", ""}));
    EXPECT_EQ(versionFilePieces(""), (std::vector<std::string>{""}));
}

TEST(VersionFileTest, LeadingIntegersReadLikeDecimalTexts) {
    // Text without leading digits gives 0, just as "0" would, and a number too large for 64 bits
    // stops at INT64_MAX instead of wrapping.
    const struct {
        const char* text;
        std::int64_t value;
    } cases[] = {{"12", 12},   {" 12abc", 12}, {"-3", -3}, {"+4", 4}, {"abc", 0},
                 {"", 0},      {"007", 7},     {"99999999999999999999", INT64_MAX}};
    for (const auto& c : cases) EXPECT_EQ(leadingInteger(c.text), c.value) << c.text;
}

}  // namespace
