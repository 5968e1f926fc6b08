/*
 * Checks that the engine's byte streams agree with each other: what the file and packet writers
 * produce must come back unchanged from the file, byte-array and packet readers. The round trips
 * send one Sample through writeSample and read it back in the same order, which matters because
 * the bytes carry no tags saying which value comes next. The other tests pin the edges: short
 * data, null or closed streams, text lengths, buffer growth and failed writes. Texts returned as
 * char* come from the shared QD_AllocManager, so they are freed there, and some tests also check
 * that no block stays live.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "engine_util/ByteBufferInputStream.h"
#include "engine_util/ByteBufferOutStream.h"
#include "engine_util/CByteArrayInputStream.h"
#include "engine_util/CFileInputStream.h"
#include "engine_util/CFileOutputStream.h"
#include "engine_util/QD_AllocManager.h"

namespace {

// Takes ints so that one list can mix numbers and characters without narrowing errors; only the
// low 8 bits of each are kept.
std::vector<uint8_t> bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> v;
    for (int b : list) v.push_back(static_cast<uint8_t>(b));
    return v;
}

// Writes data to a file and opens a CFileInputStream on it.
struct FileSource {
    // Declared before the stream, so it is destroyed after it and the directory is removed only
    // once the stream object is gone.
    TempDir dir;
    CFileInputStream in;
    explicit FileSource(const std::vector<uint8_t>& data) {
        std::string path = dir.file("data.bin");
        FILE* f = std::fopen(path.c_str(), "wb");
        // An empty vector may hand out a null pointer, so fwrite is skipped; the file is still
        // created, with no bytes in it.
        if (!data.empty()) std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
        // An ASSERT macro returns from the function and cannot be used in a constructor, so a
        // failed open is recorded and the test goes on.
        EXPECT_TRUE(in.open(path.c_str()));
    }
};

// Every value type written big-endian by `write` and read back by `read`.
struct Sample {
    // The numbers are negative so that a reader which loses the sign or swaps bytes gives a
    // different value: -7 is stored as F9 and -12345 as CF C7.
    int8_t b = -7;
    int16_t s = -12345;
    int32_t i = -0x12345678;
    int64_t l = -0x123456789ABCDEFLL;
    // Five characters but six bytes, because the accented letter takes two in UTF-8. Lengths in
    // these tests count bytes, so writeUTF returns 6 + 2 = 8 here.
    std::string text = "h\xc3\xa9llo";
};

// Works for both writers because they share method names and return the number of bytes written.
// The text call returns two more than the text, for the 16-bit length in front of it.
template <class Out>
void writeSample(Out& out, const Sample& s) {
    EXPECT_EQ(out.writeByte(s.b), 1);
    EXPECT_EQ(out.writeShort(s.s), 2);
    EXPECT_EQ(out.writeInt(s.i), 4);
    EXPECT_EQ(out.writeLong(s.l), 8);
    EXPECT_EQ(out.writeUTF(s.text.data(), static_cast<int32_t>(s.text.size())),
              static_cast<int>(s.text.size()) + 2);
    EXPECT_EQ(out.write(0x1AB), 1);  // the low 8 bits
}

// Stops before the text, since readUTF differs between readers: the file and byte-array streams
// return an allocated char*, while the packet stream appends to a std::string.
template <class In>
void expectSampleHead(In& in, const Sample& s) {
    EXPECT_EQ(in.readByte(), s.b);
    EXPECT_EQ(in.readShort(), s.s);
    EXPECT_EQ(in.readInt(), s.i);
    EXPECT_EQ(in.readLong(), s.l);
}

using ReadUTF = CleanStateTest;
using WriteUTF = CleanStateTest;

}  // namespace

TEST(StreamRoundTrip, FileOutputToFileAndByteArrayInput) {
    TempDir dir;
    std::string path = dir.file("out.bin");
    Sample s;
    CFileOutputStream out;
    ASSERT_TRUE(out.open(path.c_str()));
    writeSample(out, s);
    EXPECT_EQ(out.close(), 0);

    CFileInputStream in;
    ASSERT_TRUE(in.open(path.c_str()));
    // The sum follows the write order: 15 bytes of numbers, a 2-byte length, 6 bytes of text and
    // the final single byte, 24 in all.
    EXPECT_EQ(in.available(), 1 + 2 + 4 + 8 + 2 + static_cast<int>(s.text.size()) + 1);
    expectSampleHead(in, s);
    char* text = in.readUTF();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), s.text);
    QD_AllocManager::getInstance().free(&text);
    EXPECT_EQ(in.read(), 0xAB);
    EXPECT_EQ(in.read(), -1);

    // The same file is loaded with plain stdio, so the byte-array reader is checked against the
    // bytes on disk and not against what CFileInputStream returned. 64 bytes leave room for the 24
    // written.
    std::vector<uint8_t> raw(64);
    FILE* f = std::fopen(path.c_str(), "rb");
    size_t n = std::fread(raw.data(), 1, raw.size(), f);
    std::fclose(f);
    CByteArrayInputStream mem(raw.data(), static_cast<int32_t>(n));
    expectSampleHead(mem, s);
    text = mem.readUTF();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), s.text);
    QD_AllocManager::getInstance().free(&text);
    EXPECT_EQ(mem.read(), 0xAB);
    EXPECT_EQ(mem.available(), 0);
}

TEST(StreamRoundTrip, PacketOutputToPacketInput) {
    Sample s;
    ByteBufferOutStream out;
    writeSample(out, s);
    EXPECT_FALSE(out.failed());
    // The first three values in big-endian two's complement: F9 is -7, CF C7 is -12345 and ED CB
    // A9 88 is -0x12345678. A round trip alone would still pass if writer and reader shared the
    // same wrong byte order.
    const uint8_t expectedHead[] = {0xF9, 0xCF, 0xC7, 0xED, 0xCB, 0xA9, 0x88};
    ASSERT_GE(out.size(), sizeof(expectedHead));
    EXPECT_EQ(0, std::memcmp(out.data(), expectedHead, sizeof(expectedHead)));

    ByteBufferInputStream in(out.data(), out.size());
    expectSampleHead(in, s);
    // The string starts non-empty to show that the packet readUTF appends and does not replace.
    std::string text = "prefix:";
    EXPECT_TRUE(in.readUTF(text));
    EXPECT_EQ(text, "prefix:" + s.text);
    EXPECT_EQ(in.read(), 0xAB);
    EXPECT_EQ(in.read(), -1);
}

TEST(StreamRoundTrip, LittleEndianShort) {
    auto data = bytes({0xFF, 0xFE});
    CByteArrayInputStream mem(data.data(), 2);
    // The first byte is the low one, so FF FE gives 0xFEFF, which is -257 as a signed 16-bit
    // value; big-endian order would give -2.
    EXPECT_EQ(mem.readShortLE(), -257);
    FileSource file(data);
    EXPECT_EQ(file.in.readShortLE(), -257);
}

// End-of-data results, per class: B = byte array, P = packet body, F = file.
struct EndCase {
    const char* name;
    std::vector<uint8_t> data;
    // Takes the base class, so one lambda exercises both stream classes through the same
    // interface.
    std::function<int64_t(CInputStream&)> readB;  // also run on F
    int64_t expectB;
    int64_t expectF;
    // Tells whether the failed read used up the data. After a 4-byte read of {1, 2, 3} the byte
    // array is at its end and gives -1, while the file has not moved and gives 1.
    int expectNextReadB;  // read() afterwards
    int expectNextReadF;
    bool logged = false;  // a value read past the end leaves a log line (B and F)
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in messages instead
// of the raw bytes of the struct.
void PrintTo(const EndCase& c, std::ostream* out) {
    *out << c.name;
}

class EndOfData : public CleanStateTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndOfData, ByteArrayAndFile) {
    const EndCase& c = GetParam();
    CByteArrayInputStream mem(c.data.data(), static_cast<int32_t>(c.data.size()));
    EXPECT_EQ(c.readB(mem), c.expectB) << "byte array";
    EXPECT_EQ(mem.read(), c.expectNextReadB) << "byte array, next read";
    EXPECT_EQ(log_.contains("past the end"), c.logged) << "byte array";
    // Without this, the line logged by the byte array would satisfy the check made for the file.
    log_.clear();
    FileSource file(c.data);
    EXPECT_EQ(c.readB(file.in), c.expectF) << "file";
    EXPECT_EQ(file.in.read(), c.expectNextReadF) << "file, next read";
    EXPECT_EQ(log_.contains("past the end"), c.logged) << "file";
}

// In these rows the two streams part ways on short data: the byte array hands over what it has, so
// a block read of 8 from 3 bytes returns 3, while the file returns -1 and stays where it was. The
// name function must give each case a unique name of letters, digits or underscores, as GoogleTest
// requires.
INSTANTIATE_TEST_SUITE_P(
    Streams, EndOfData,
    ::testing::Values(EndCase{"IntOfThree", bytes({1, 2, 3}), [](CInputStream& s) { return s.readInt(); }, 0,
                              -1, -1, 1, true},
                      EndCase{"ShortOfOne", bytes({0x41}), [](CInputStream& s) { return s.readShort(); }, 0,
                              -1, -1, 0x41, true},
                      EndCase{"ShortLEOfOne", bytes({0x41}), [](CInputStream& s) { return s.readShortLE(); },
                              -1, -1, -1, 0x41, true},
                      // A short byte-array long counts each missing byte as 0xFF.
                      EndCase{"LongOfThree", bytes({0, 0, 1}), [](CInputStream& s) { return s.readLong(); },
                              0x000001FFFFFFFFFFLL, -1, -1, 0, true},
                      EndCase{"ByteAtEnd", bytes({}), [](CInputStream& s) { return s.readByte(); }, -1, -1,
                              -1, -1},
                      EndCase{"BlockPartial", bytes({1, 2, 3}),
                              [](CInputStream& s) {
                                  char buf[8];
                                  return s.read(buf, 8);
                              },
                              3, -1, -1, 1},
                      EndCase{"BlockZero", bytes({1}),
                              [](CInputStream& s) {
                                  char buf[1];
                                  return s.read(buf, 0);
                              },
                              0, -1, 1, 1},
                      EndCase{"BlockNegative", bytes({1}),
                              [](CInputStream& s) {
                                  char buf[1];
                                  return s.read(buf, -1);
                              },
                              -1, -1, 1, 1},
                      EndCase{"BlockNullBuffer", bytes({1}),
                              [](CInputStream& s) { return s.read(nullptr, 1); }, -1, -1, 1, 1}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST(EndOfDataPacket, ReadsPastTheEnd) {
    auto data = bytes({1, 2, 3});
    ByteBufferInputStream p(data.data(), 3);
    // Three bytes are too few for an int: the result is 0, and the next read shows that the three
    // bytes are gone as well.
    EXPECT_EQ(p.readInt(), 0);
    EXPECT_EQ(p.read(), -1);
    EXPECT_EQ(p.readShort(), 0);
    EXPECT_EQ(p.readByte(), -1);
    char buf[4];
    EXPECT_EQ(p.read(buf, 4), -1);

    ByteBufferInputStream q(data.data(), 3);
    // The five missing bytes count as 0xFF below the three real ones. With no data at all, as in
    // the null stream below, all eight are 0xFF and the result is -1.
    EXPECT_EQ(q.readLong(), 0x010203FFFFFFFFFFLL);
    // A null pointer makes the stream empty whatever length is passed with it.
    ByteBufferInputStream none(nullptr, 10);
    EXPECT_EQ(none.available(), 0);
    EXPECT_EQ(none.readLong(), -1);
    q.close();
    EXPECT_EQ(q.available(), 0);
    EXPECT_EQ(q.position(), 0u);
}

// Uses the parameterized fixture only for its clean state and log capture. A TEST_F has no
// parameter, so GetParam() must not be called here.
TEST_F(EndOfData, EmptyAndClosedStreams) {
    CByteArrayInputStream none(nullptr, 5);
    EXPECT_EQ(none.available(), 0);
    EXPECT_EQ(none.read(), -1);
    EXPECT_EQ(none.readLong(), -1);
    CFileInputStream file;
    EXPECT_FALSE(file.open(nullptr));
    EXPECT_FALSE(file.open("/nonexistent/file"));
    EXPECT_EQ(file.read(), -1);
    EXPECT_EQ(file.readInt(), -1);
    EXPECT_EQ(file.readUTF(), nullptr);
}

TEST_F(ReadUTF, ByteArrayTextsAndEmptyText) {
    auto data = bytes({0, 3, 'a', 'b', 'c', 0, 0});
    CByteArrayInputStream in(data.data(), static_cast<int32_t>(data.size()));
    QD_AllocManager& scratch = QD_AllocManager::getInstance();
    char* abc = in.readUTF();
    ASSERT_NE(abc, nullptr);
    EXPECT_STREQ(abc, "abc");
    EXPECT_TRUE(scratch.isArenaBlock(abc));
    char* empty = in.readUTF();
    // An empty text is a real block holding just the terminator, so callers can tell it from the
    // null of a failed read, and it has to be freed too.
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    EXPECT_EQ(in.available(), 0);
    EXPECT_EQ(scratch.free(&empty), 1);
    EXPECT_EQ(scratch.free(&abc), 1);
    EXPECT_EQ(scratch.liveBlocks(), 0u);
}

// A declared length past the end of the data: an error result and a log line, nothing allocated.
TEST_F(ReadUTF, DeclaredLengthPastTheEnd) {
    auto data =
        bytes({0x01, 0xF4, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'});  // 500 declared, 10 there
    QD_AllocManager& scratch = QD_AllocManager::getInstance();

    CByteArrayInputStream mem(data.data(), static_cast<int32_t>(data.size()));
    EXPECT_EQ(mem.readUTF(), nullptr);
    FileSource file(data);
    EXPECT_EQ(file.in.readUTF(), nullptr);
    // The two length bytes were consumed before the failure, so 10 of the 12 bytes remain.
    EXPECT_EQ(file.in.available(), 10);  // the text is left unread
    EXPECT_EQ(scratch.liveBlocks(), 0u);

    ByteBufferInputStream packet(data.data(), static_cast<uint32_t>(data.size()));
    std::string text = "kept";
    EXPECT_FALSE(packet.readUTF(text));
    EXPECT_EQ(text, "kept");

    auto lone = bytes({0x05});  // not even a whole length
    CByteArrayInputStream shortMem(lone.data(), 1);
    EXPECT_EQ(shortMem.readUTF(), nullptr);
    ByteBufferInputStream shortPacket(lone.data(), 1);
    EXPECT_FALSE(shortPacket.readUTF(text));
    EXPECT_TRUE(log_.contains("readUTF"));
}

// Pieces of 1024 bytes, each cut at its first NUL, while the stream advances over the whole text.
TEST_F(ReadUTF, PacketTextInPiecesCutAtNul) {
    std::vector<uint8_t> data = {0x0B, 0xB8};  // 3000
    // 3000 bytes make pieces of 1024, 1024 and 952. The 0x7E placed after them shows whether the
    // stream stopped exactly at the end of the text.
    for (int i = 0; i < 3000; ++i) data.push_back(static_cast<uint8_t>('a' + i % 26));
    data.push_back(0x7E);
    ByteBufferInputStream whole(data.data(), static_cast<uint32_t>(data.size()));
    std::string text;
    ASSERT_TRUE(whole.readUTF(text));
    EXPECT_EQ(text.size(), 3000u);
    EXPECT_EQ(text, std::string(data.begin() + 2, data.end() - 1));
    EXPECT_EQ(whole.read(), 0x7E);

    data[2 + 1024 + 10] = 0;  // inside the second piece
    ByteBufferInputStream cut(data.data(), static_cast<uint32_t>(data.size()));
    text.clear();
    ASSERT_TRUE(cut.readUTF(text));
    // Only the second piece is shortened, to the 10 bytes before its NUL, so the text has 1986
    // bytes. The next read still finds 0x7E, because the stream moves by the declared length and
    // not by what was kept.
    EXPECT_EQ(text.size(), 1024u + 10 + 952);
    EXPECT_EQ(cut.read(), 0x7E);
}

TEST(ByteBufferOutStream, GrowsInStepsAndResetKeepsCapacity) {
    ByteBufferOutStream out;
    EXPECT_EQ(out.capacity(), 1024u);
    std::vector<uint8_t> block(1500, 0x5A);
    EXPECT_EQ(out.write(block.data(), 1500), 1500);
    // Capacity is a multiple of 1024: 1500 bytes need two steps, and the 6500 bytes after the
    // second write need seven.
    EXPECT_EQ(out.capacity(), 2048u);
    EXPECT_EQ(out.size(), 1500u);
    std::vector<uint8_t> big(5000, 1);
    EXPECT_EQ(out.write(big.data(), 5000), 5000);
    EXPECT_EQ(out.capacity(), 7168u);  // 1500 + 5000 fits in 7 steps
    EXPECT_EQ(out.data()[1499], 0x5A);
    out.reset();
    EXPECT_EQ(out.size(), 0u);
    EXPECT_EQ(out.capacity(), 7168u);
    // The first byte was 0x5A before the reset, so the kept buffer does not still show old content
    // there.
    EXPECT_EQ(out.data()[0], 0);
    EXPECT_EQ(out.write(nullptr, 0), 0);
}

TEST(ByteBufferOutStream, WritesAfterCloseFail) {
    ByteBufferOutStream out;
    out.writeInt(7);
    out.close();
    EXPECT_EQ(out.data(), nullptr);
    EXPECT_EQ(out.write(1), -1);
    EXPECT_EQ(out.writeInt(1), -1);
    EXPECT_TRUE(out.failed());
    EXPECT_EQ(out.size(), 0u);
}

// A text longer than a 16-bit length can state is refused: nothing is written and the stream is
// marked failed, so the packet or file is never reported good.
TEST_F(WriteUTF, OverlongTextIsRefused) {
    std::string text(70000, 'x');
    ByteBufferOutStream packet;
    packet.writeShort(9);
    EXPECT_EQ(packet.writeUTF(text.data(), 70000), -1);
    // Only the two bytes of the earlier short remain; not even the length of the refused text was
    // written.
    EXPECT_EQ(packet.size(), 2u);
    EXPECT_TRUE(packet.failed());
    EXPECT_EQ(packet.writeUTF(text.data(), -1), -1);

    ByteBufferOutStream edge;
    // 65535 is the largest length that 16 bits can hold, stored as FF FF, and the return value
    // adds the two length bytes. A second stream is needed because the first is already marked
    // failed.
    EXPECT_EQ(edge.writeUTF(text.data(), 65535), 65537);
    EXPECT_FALSE(edge.failed());
    EXPECT_EQ(edge.data()[0], 0xFF);
    EXPECT_EQ(edge.data()[1], 0xFF);

    TempDir dir;
    std::string path = dir.file("utf.bin");
    CFileOutputStream file;
    ASSERT_TRUE(file.open(path.c_str()));
    EXPECT_EQ(file.writeUTF(text.data(), 70000), -1);
    // No byte reached the file, yet close still reports the earlier refusal, so a caller that
    // checks only close learns of it.
    EXPECT_EQ(file.close(), -1);
    CFileInputStream in;
    ASSERT_TRUE(in.open(path.c_str()));
    EXPECT_EQ(in.available(), 0);
    EXPECT_TRUE(log_.contains("writeUTF"));
}

// A device that takes no bytes: the failure comes back from the writes or from close.
TEST(CFileOutputStream, FailedWriteIsReported) {
    CFileOutputStream out;
    if (!out.open("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // 64 KiB, large enough for the error to come back from the write itself, unlike the 4-byte
    // write below, which fits the buffer and fails only at close.
    std::vector<uint8_t> block(1 << 16, 3);
    EXPECT_EQ(out.write(block.data(), 0, static_cast<int32_t>(block.size())), -1);
    EXPECT_TRUE(out.failed());
    EXPECT_EQ(out.close(), -1);

    CFileOutputStream small;
    ASSERT_TRUE(small.open("/dev/full"));
    EXPECT_EQ(small.writeInt(5), 4);  // buffered
    EXPECT_EQ(small.close(), -1);     // the flush fails
}

TEST(CFileOutputStream, OffsetBlockWriteAndReopen) {
    TempDir dir;
    std::string path = dir.file("o.bin");
    CFileOutputStream out;
    EXPECT_FALSE(out.open(nullptr));
    EXPECT_EQ(out.write(1), -1);  // no file
    ASSERT_TRUE(out.open(path.c_str()));
    EXPECT_FALSE(out.failed());  // a new file starts clean
    const char text[] = "0123456789";
    // Offset 3 and length 4 select "3456".
    EXPECT_EQ(out.write(text, 3, 4), 4);
    EXPECT_EQ(out.write(text, 0, 0), 0);
    EXPECT_EQ(out.close(), 0);
    CFileInputStream in;
    ASSERT_TRUE(in.open(path.c_str()));
    // One byte longer than the data and zeroed, so the four bytes read end in a terminator for the
    // string comparison. The failed read of 5 must not move the stream, or the read of 4 after it
    // would fail too.
    char buf[5] = {};
    EXPECT_EQ(in.read(buf, 5), -1);  // all or nothing
    EXPECT_EQ(in.read(buf, 4), 4);
    EXPECT_STREQ(buf, "3456");
}
