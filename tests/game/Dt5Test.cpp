// The .dt5 codec against an independent writer, damaged files, the module path rule and the packer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "game/Dt5Codec.h"
#include "game/ScriptFiles.h"
#include "log/LogCapture.h"

using testgame::Bytes;
using testgame::dt5File;
using testgame::dt5Of;
using testgame::lzoPack;

namespace {

// Built from the iterator pair, so zero bytes inside the text are copied too.
Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Passes a fixed file name, which the header test later looks for in the log.
std::optional<std::vector<uint8_t>> decode(const Bytes& file) {
    return dt5::decode(file.data(), file.size(), "test.dt5");
}

std::string repeated(const std::string& unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
}

// The standard fixes the output sequence of mt19937, so a given seed yields the same bytes on each
// run and a failure can be repeated. The low eight bits of each draw are kept.
std::string noise(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string out(size, '\0');
    for (char& c : out) c = static_cast<char>(random());
    return out;
}

}  // namespace

// The files come from dt5Of and not from dt5::encode, so a mistake that encode and decode share
// would still show here.
TEST(Dt5Codec, DecodesWhatAnIndependentWriterPacks) {
    const struct {
        const char* name;
        std::string chunk;
    } cases[] = {
        {"one byte", "x"},
        {"source text", "local t = {}\nfor i = 1, 10 do t[i] = i * i end\nreturn t\n"},
        {"bytes of every value", [] {
             // Built by appending, because a string made from a literal would stop at the zero
             // byte, which is the first value here.
             std::string s;
             for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
             return s;
         }()},
        {"very compressible", repeated("C_MainLoop = nil ", 20000)},
        {"incompressible", noise(70000, 7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = decode(dt5Of(c.chunk));
        ASSERT_TRUE(decoded.has_value());
        // Compares by length as well as content, so zero bytes and a missing tail both count.
        EXPECT_EQ(std::string(decoded->begin(), decoded->end()), c.chunk);
    }
}

// Checks the header that encode writes as well as the round trip, since a decoder that ignored the
// sizes would pass the latter alone.
TEST(Dt5Codec, EncodeRoundTripsAndWritesTheTrueSizes) {
    const std::string chunk = repeated("function f() return 1 end\n", 500) + noise(3000, 3);
    const auto file = dt5::encode(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size());
    ASSERT_TRUE(file.has_value());
    // The second size is the chunk's; the first is that of the chunk packed once.
    const uint32_t second = (*file)[4] << 24 | (*file)[5] << 16 | (*file)[6] << 8 | (*file)[7];
    const uint32_t first = (*file)[0] << 24 | (*file)[1] << 16 | (*file)[2] << 8 | (*file)[3];
    // The text unit has 26 characters, so the chunk is 500 * 26 + 3000 = 16000 bytes, or 0x3E80.
    // Stored with the high byte first, bytes 4 to 7 are 00 00 3E 80.
    EXPECT_EQ(second, chunk.size());
    // Holds while the codec's first pass packs to the same length as lzoPack. Another compressor
    // or level on one side would fail here even if files still decoded.
    EXPECT_EQ(first, lzoPack(bytesOf(chunk)).size());
    const auto decoded = dt5::decode(file->data(), file->size(), "x");
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), chunk);
}

// The packed data stays the same in each case and only the two header sizes change. The plain text
// is 8 * 300 = 2400 bytes, so the second size is tried as 2399, 2401, 0 and the largest 32-bit
// value.
TEST(Dt5Codec, RefusesHeadersThatDisagreeWithTheData) {
    const Bytes plain = bytesOf(repeated("abcdefgh", 300));
    const Bytes once = lzoPack(plain);
    const Bytes twice = lzoPack(once);
    const uint32_t a = static_cast<uint32_t>(once.size());
    const uint32_t b = static_cast<uint32_t>(plain.size());
    const struct {
        const char* name;
        uint32_t first, second;
    } cases[] = {
        {"first stage one byte short", a - 1, b},
        {"first stage one byte long", a + 1, b},
        {"second stage one byte short", a, b - 1},
        {"second stage one byte long", a, b + 1},
        {"second stage empty", a, 0},
        {"first size beyond any expansion", 0xFFFFFFFFu, b},
        {"second size beyond any expansion", a, 0xFFFFFFFFu},
    };
    // The control: with the true sizes the same data decodes, so the refusals below are due to the
    // header.
    ASSERT_TRUE(decode(dt5File(a, b, twice)).has_value());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so that a line logged by an earlier case cannot satisfy the
        // check.
        LogCapture log;
        EXPECT_FALSE(decode(dt5File(c.first, c.second, twice)).has_value());
        EXPECT_TRUE(log.contains("test.dt5")) << "one log line names the file";
    }
}

TEST(Dt5Codec, EveryTruncationIsRefusedWithALogLine) {
    const Bytes file = dt5Of(repeated("return 42 -- ", 40) + noise(200, 9));
    // Starts with the empty file and stops one byte short of the whole one, the first length that
    // is valid.
    for (size_t size = 0; size < file.size(); ++size) {
        LogCapture log;
        EXPECT_FALSE(dt5::decode(file.data(), size, "cut.dt5").has_value()) << "cut at " << size;
        // Exactly one line: a decoder that logs at both the inner and the outer stage would fail
        // here.
        EXPECT_EQ(log.lines().size(), 1u) << "cut at " << size;
    }
}

TEST(Dt5Codec, DamagedBytesNeverYieldAWrongSize) {
    // Bounded fuzz: random byte changes and cuts of a valid file; whatever decodes has the declared size.
    const std::string chunk = repeated("local x = 1\n", 50) + noise(400, 11);
    const Bytes valid = dt5Of(chunk);
    std::mt19937 random(1234);
    int decoded = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes file = valid;
        // One to four changes. Two may hit the same byte, or write the value already there, so a
        // round can leave the file intact and decode rightly.
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i) file[random() % file.size()] = static_cast<uint8_t>(random());
        // About one round in four also cuts the file; the remainder is below the size, so at least
        // one byte goes and the file may become empty.
        if (random() % 4 == 0) file.resize(random() % file.size());
        LogCapture log;
        const auto out = dt5::decode(file.data(), file.size(), "fuzz");
        if (!out) continue;
        ++decoded;
        // Read from the damaged file, not from the valid one, because a change may have hit the
        // size field itself. Reading bytes 4 to 7 relies on decode having refused files too short
        // for the header.
        const uint32_t second = file[4] << 24 | file[5] << 16 | file[6] << 8 | file[7];
        EXPECT_EQ(out->size(), second);
    }
    // Fails if no round was refused, which would mean that damage goes unnoticed.
    EXPECT_LT(decoded, 3000);
}

// Dots are replaced one for one and never merged: the two dots of "..up" follow the directory's
// own slash, which gives three in a row.
TEST(Dt5Codec, ModulePathTurnsEveryDotIntoADirectory) {
    const struct {
        const char* module;
        const char* path;
    } cases[] = {
        {"game", "assets/dt5/game.dt5"},
        {"ui.login", "assets/dt5/ui/login.dt5"},
        {"a.b.c", "assets/dt5/a/b/c.dt5"},
        {"..up", "assets/dt5///up.dt5"},
    };
    for (const auto& c : cases) EXPECT_EQ(dt5::modulePath(c.module), c.path) << c.module;
}

TEST(ScriptPacker, PacksAFileAndATreeTheGameCanRead) {
    testres::TempDir dir;
    const auto sources = dir.path() / "src";
    std::filesystem::create_directories(sources / "ui");
    testres::writeFile(sources / "game.lua", bytesOf("print('game')\n"));
    testres::writeFile(sources / "ui" / "login.lua", bytesOf(repeated("login ", 100)));
    // The packer is run as a separate program, so its exit status is part of what is tested.
    const std::string tool = SCRIPT_PACK_PATH;

    const auto single = dir.path() / "one.dt5";
    ASSERT_EQ(std::system((tool + " " + (sources / "game.lua").string() + " " + single.string()).c_str()), 0);
    auto decoded = decode(testres::readFile(single));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), "print('game')\n");

    // The test does not create this directory; the tool has to make it and its "ui" subdirectory.
    const auto out = dir.path() / "out";
    ASSERT_EQ(std::system((tool + " --tree " + sources.string() + " " + out.string() + " > /dev/null").c_str()), 0);
    decoded = decode(testres::readFile(out / "ui" / "login.dt5"));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), repeated("login ", 100));
    EXPECT_TRUE(std::filesystem::exists(out / "game.dt5"));

    // A source no module name can reach is refused, and the run says so.
    testres::writeFile(sources / "x.y.lua", bytesOf("return 1"));
    // By the path rule, module "x.y" is looked up as x/y.dt5, so a packed x.y.dt5 would never be
    // asked for.
    EXPECT_NE(std::system((tool + " --tree " + sources.string() + " " + out.string() + " > /dev/null 2>&1").c_str()),
              0);
    EXPECT_NE(std::system((tool + " missing.lua " + single.string() + " 2> /dev/null").c_str()), 0);
}
