// fuzz-seeds DIR: writes the seed corpus of every harness into DIR/<harness>/, made with the writers and
// the kinds of fixtures the tests use.
//
// Sections: script sources and chunks; frames and packets; archives and images; .dt0, .dt1, .dt2;
// layouts.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FramedPeer.h"
#include "engine_script/lauxlib.h"
#include "engine_script/lua.h"
#include "res/AnimMapWriters.h"
#include "res/ResWriters.h"
#include "support/gui/layout_samples.h"

namespace {

namespace fs = std::filesystem;
using testres::Bytes;

// The seed directory of one harness. Files are named seed-0, seed-1 and so on in the order of the
// add calls, so a second run into the same directory overwrites those of the first.
class Corpus {
public:
    Corpus(const fs::path& root, const char* harness) : dir_(root / harness) { fs::create_directories(dir_); }
    void add(const Bytes& bytes) {
        std::ofstream out(dir_ / ("seed-" + std::to_string(count_++)), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Copies the characters only, so a text seed ends without a terminating NUL.
    void add(const std::string& text) { add(Bytes(text.begin(), text.end())); }
    int count() const { return count_; }

private:
    fs::path dir_;
    int count_ = 0;
};

// ---- script sources and chunks

const char* const kScriptSnippets[] = {
    "local t = {} for i = 1, 100 do t[i] = i * i end return #t, t[50]",
    "local function f(...) return select('#', ...), ... end return f(1, nil, 3)",
    "local co = coroutine.create(function(a) local b = coroutine.yield(a + 1) return b * 2 end)\n"
    "return coroutine.resume(co, 1), coroutine.resume(co, 5), coroutine.status(co)",
    "local s = string.rep('ab', 10) return s:gsub('a(b)', '%1x'), s:find('b+', 3), ('%5.2f'):format(3.14159)",
    "local mt = {__index = function(t, k) return k .. '!' end, __add = function(a, b) return 42 end}\n"
    "local x = setmetatable({}, mt) return x.y, x + x, rawget(x, 'y')",
    "local ok, e = pcall(error, {code = 1}) return ok, type(e), select(2, pcall(error))",
    "local t = {5, 3, 9, 1} table.sort(t, function(a, b) return a > b end) return table.concat(t, ',')",
    "return math.floor(-3.5), math.max(1, 7, 3), math.fmod(7, 3), 2 ^ 10, 7 % -3, 1 / 0, -(0 / 0) ~= 0 / 0",
    "local f = loadstring('return ...') return f(1, 2), string.dump(function() return 1 end):len()",
    "local a = {n = 0} function a:inc(k) self.n = self.n + (k or 1) return self end return a:inc():inc(5).n",
    "while true do local x = {} end",
    "local s = '' for i = 1, 20 do s = s .. tostring(i) end return #s, tonumber('0x1F'), tonumber('1e3')",
};

// The built-in snippets come first and keep their numbers. The .lua files follow in directory
// order, which the library leaves unspecified, so their seed numbers can differ between machines.
// A directory that cannot be opened throws and ends the program.
std::vector<std::string> scriptSources() {
    std::vector<std::string> sources(std::begin(kScriptSnippets), std::end(kScriptSnippets));
    for (const fs::directory_entry& entry : fs::directory_iterator(SCRIPT_PROGRAM_DIR)) {
        if (entry.path().extension() != ".lua") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        sources.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return sources;
}

// lua_dump hands over a chunk in pieces, so each is appended to what is already there. Returning 0
// lets the dump go on; any other value would stop it.
int appendTo(lua_State*, const void* bytes, size_t size, void* out) {
    auto* b = static_cast<const uint8_t*>(bytes);
    static_cast<Bytes*>(out)->insert(static_cast<Bytes*>(out)->end(), b, b + size);
    return 0;
}

// Each source becomes a source seed even if it does not compile; those that do also give a chunk
// seed. Nothing is run here, so the endless loop among the snippets cannot hang the writer.
void writeScriptSeeds(const fs::path& root) {
    Corpus sources(root, "script_source"), chunks(root, "script_chunk");
    lua_State* L = luaL_newstate();
    for (const std::string& source : scriptSources()) {
        sources.add(source);
        if (luaL_loadbuffer(L, source.data(), source.size(), "=seed") != 0) {
            // Takes off the error message, so that the stack of the one shared state stays level
            // from source to source.
            lua_pop(L, 1);
            continue;
        }
        Bytes chunk;
        lua_dump(L, appendTo, &chunk);
        // lua_dump leaves the function on the stack, so it has to be popped here.
        lua_pop(L, 1);
        chunks.add(chunk);
    }
    lua_close(L);
}

// ---- frames and packets

// Steps of the packet harness, then frames: a step byte reads by its value modulo 7 (see the harness).
Bytes packetSeed(const Bytes& steps, const std::vector<Bytes>& bodies) {
    // The step count must fit this one byte: with more than 255 steps the harness would take the
    // surplus as the start of the stream. Steps {0x08} and one body give 0x01, 0x08 and then the
    // frame.
    Bytes out{static_cast<uint8_t>(steps.size())};
    out.insert(out.end(), steps.begin(), steps.end());
    for (const Bytes& body : bodies) {
        const Bytes f = support_net::frame(body);
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

void writePacketSeeds(const fs::path& root) {
    Corpus corpus(root, "net_packets");
    // After the first byte come the values 1, 2, 4 and 8 in big-endian fields of 1, 2, 4 and 8
    // bytes, 16 bytes in all.
    const Bytes ints{0x42, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x04, 0, 0, 0, 0, 0, 0, 0, 8};
    // The two-byte counts 5 and 3 stand before the five letters and the three raw bytes; two
    // letters and a zero byte close the body.
    const Bytes text{0x43, 0x00, 0x05, 'h', 'e', 'l', 'l', 'o', 0x00, 0x03, 0x11, 0x22, 0x33, 'x', 'y', 0};
    // Widths 1, 2, 4, 8 (step 0 with width << 3), a string, a stream, chars.
    corpus.add(packetSeed({0x08, 0x10, 0x20, 0x40}, {ints}));
    corpus.add(packetSeed({0x00, 0x01, 0x04, 0x1a}, {text, ints}));
    corpus.add(packetSeed({0x02, 0x01, 0x05, 0x06, 0x03}, {text}));
    // Without steps the harness only resets the cipher and unpacks nothing, so this seed exercises
    // framing alone, with bodies of 1, 300 and 3 bytes. The length 300 does not fit in one byte.
    corpus.add(packetSeed({}, {Bytes{0x01}, Bytes(300, 0x5a), Bytes{0x7f, 0x80, 0x00}}));
    // Cipher modes 1 and 2 with a key in the first steps.
    corpus.add(packetSeed({0x01, 0x33, 0x04, 0x09, 0x10, 0x21}, {ints, text}));
    // From these steps the harness takes mode 0x02 % 3 = 2, key value 0x44 and width 0x08 % 9 = 8,
    // and all six bytes as the key.
    corpus.add(packetSeed({0x02, 0x44, 0x08, 0x31, 0x08, 0x01}, {text}));
    // A malformed frame after a good one, and a cut one.
    Bytes bad = packetSeed({0x08}, {ints});
    // Added behind the finished seed because packetSeed would wrap these bytes in a frame of their
    // own.
    bad.insert(bad.end(), {0xAE, 0x00, 0x00, 0x00, 0x00, 0xAF});
    corpus.add(bad);
    Bytes cut = packetSeed({0x08}, {ints, text});
    // The three bytes come off the second frame, so the first is still received whole.
    cut.resize(cut.size() - 3);
    corpus.add(cut);
}

// ---- archives and images

Bytes png(uint32_t width, uint32_t height, testres::PngColor color, int depth, bool interlaced = false) {
    testres::PngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.color = color;
    spec.bitDepth = depth;
    spec.interlaced = interlaced;
    const int channels = color == testres::PngColor::Rgba        ? 4
                         : color == testres::PngColor::Rgb       ? 3
                         : color == testres::PngColor::GreyAlpha ? 2
                                                                 : 1;
    // Only 16-bit samples take two bytes. Depths below 8 get one unpacked byte a sample.
    const int bytesPerSample = depth == 16 ? 2 : 1;
    // The largest value of a byte in pixels. Depth 4 gives 15, so the pattern runs 0, 5, 10, 15, 4
    // and no sample exceeds its depth; for 16 bits each half is a byte of its own.
    const int maximum = depth >= 8 ? 255 : (1 << depth) - 1;
    for (uint32_t i = 0; i < width * height * channels * bytesPerSample; ++i)
        spec.pixels.push_back(static_cast<uint8_t>((i * 37) % (maximum + 1)));
    // The palette gets maximum + 1 entries, so each index written above has a colour. The two trns
    // values cover entries 0 and 1; PNG treats the entries after them as opaque.
    if (color == testres::PngColor::Palette) {
        for (int i = 0; i <= maximum; ++i)
            spec.palette.insert(spec.palette.end(), {uint8_t(i * 7), uint8_t(i), 9});
        spec.trns = {0, 128};
    }
    return testres::makePng(spec);
}

// The order matters: the archive and .dt0 writers pick images by index. Entries 0 to 6 are PNG, 7
// and 8 JPEG, 9 to 11 PVR, so new images belong at the end.
std::vector<Bytes> imageSeeds() {
    using testres::PngColor;
    std::vector<Bytes> images = {png(4, 4, PngColor::Rgba, 8),     png(5, 3, PngColor::Rgb, 8),
                                 png(3, 3, PngColor::Grey, 1),     png(6, 2, PngColor::GreyAlpha, 8),
                                 png(4, 4, PngColor::Palette, 4),  png(4, 4, PngColor::Rgba, 16),
                                 png(9, 9, PngColor::Rgb, 8, true)};
    Bytes rgb, grey;
    for (int i = 0; i < 8 * 8; ++i) {
        rgb.insert(rgb.end(), {uint8_t(i * 4), uint8_t(255 - i), 90});
        grey.push_back(uint8_t(i * 3));
    }
    images.push_back(testres::makeJpeg(8, 8, 3, rgb));
    images.push_back(testres::makeJpeg(8, 8, 1, grey, 50));
    // Legacy PVR: RGBA 8888 with two levels, PVRTC 4 and 2 bits a pixel.
    images.push_back(testres::makeLegacyPvr(18, 8, 8, Bytes(8 * 8 * 4 + 4 * 4 * 4, 0x44), 1));
    images.push_back(testres::makeLegacyPvr(25, 8, 8, Bytes(32, 0x5c), 1));
    // One level of 16 x 8 pixels at 2 bits each is 256 bits, exactly the 32 bytes given.
    images.push_back(testres::makeLegacyPvr(24, 16, 8, Bytes(32, 0xa3)));
    return images;
}

void writeArchiveSeeds(const fs::path& root, const fs::path& scratch) {
    Corpus corpus(root, "asset_archive");
    const std::vector<Bytes> images = imageSeeds();
    testres::ArchiveBuilder small;
    // Id 2 names anim/b.dt1, which is not among the entries added, so the map also holds a name
    // that leads nowhere.
    small.add("assets/resource_map", testres::makeResourceMap({{1, "img/a.dt0"}, {2, "anim/b.dt1"}}))
        .add("img/a.dt0", testres::makeDt0(1, {{0, 0, 0, 2, 2}}, images[0]))
        .add("stored.txt", std::string("stored entry"), true)
        .folder("empty");
    testres::ArchiveBuilder one;
    one.add("a", std::string(1000, 'x'));
    for (const testres::ArchiveBuilder* builder : {&small, &one}) {
        const fs::path file = scratch / "seed.zip";
        // The builder writes to a path, so the bytes take a detour through a scratch file. If the
        // write fails, that seed is left out and the run goes on.
        if (builder->write(file)) corpus.add(testres::readFile(file));
        fs::remove(file);
    }
}

void writeImageSeeds(const fs::path& root) {
    Corpus corpus(root, "image_decode");
    for (const Bytes& image : imageSeeds()) corpus.add(image);
}

// ---- .dt0, .dt1, .dt2

testres::ImageRecord piece(int64_t image, int16_t x, int16_t y, int16_t scale = 100, int16_t frame = -1) {
    testres::ImageRecord r;
    r.imageId = image;
    r.offsetX = x;
    r.offsetY = y;
    r.scaleX = r.scaleY = scale;
    // The cast keeps the low 8 bits: scale 100 gives 10 and 200 gives 20, but 32767 gives 3276,
    // which is stored as 204.
    r.scale = static_cast<uint8_t>(scale / 10);
    // Pieces of image 100, the fixture's framed image, pass frame 0 or 1; the others keep the
    // default of -1.
    r.frameIndex = frame;
    r.angle = 30;
    return r;
}

void writeDt0Seeds(const fs::path& root) {
    Corpus corpus(root, "dt0");
    const std::vector<Bytes> images = imageSeeds();
    corpus.add(testres::makeDt0(1, {}, images[0]));
    corpus.add(testres::makeDt0(2, {{0, 0, 0, 2, 2}, {0, 2, 0, 2, 4}}, images[1]));
    // Images 7 and 9 are the colour JPEG and the RGBA PVR, so together with the PNGs above, each
    // of the three formats is wrapped in a .dt0.
    corpus.add(testres::makeDt0(3, {{0, 1, 1, 6, 6}}, images[7]));
    corpus.add(testres::makeDt0(4, {{0, 0, 0, 8, 8}}, images[9]));
    corpus.add(testres::makeDt0(5, {{0, 0, 0, 4, 4}}, images[0], 9));
}

void writeDt1Seeds(const fs::path& root) {
    Corpus corpus(root, "dt1");
    // Ids run from 300 to 307 with the version. Version 6 is left out here and used by the legacy
    // seed below. The image pieces use ids 1, 2 and 100, which the resource fixture provides.
    for (uint8_t version : {0, 1, 2, 3, 4, 5, 7}) {
        testres::Dt1Anim anim;
        anim.id = 300 + version;
        anim.version = version;
        testres::Dt1Frame first;
        first.scaleX = first.scaleY = 100;
        first.excerpts = {testres::imagePiece(piece(1, -4, -2)),
                          testres::imagePiece(piece(100, 10, 6, 200, 1)), testres::animPiece({3, 4, 302})};
        first.width = 20;
        first.height = 12;
        first.rects = {{1, 2, 3, 4}};
        // A copy, so the second frame keeps the scale, size and rectangle of the first and differs
        // in angle and pieces only.
        testres::Dt1Frame second = first;
        second.angle = 90;
        second.excerpts = {testres::imagePiece(piece(2, 0, 0, 50))};
        anim.frames = {first, second};
        corpus.add(testres::makeDt1(anim));
    }
    // The largest scales and offsets at both ends of the 16-bit range.
    testres::Dt1Anim hostile;
    hostile.id = 320;
    // Animation, frame and pieces all carry scale 32767; the product of the three, about 3.5e13,
    // no longer fits in 32 bits.
    hostile.scaleX = hostile.scaleY = 32767;
    testres::Dt1Frame wide;
    wide.scaleX = wide.scaleY = 32767;
    wide.excerpts = {testres::imagePiece(piece(1, -32768, -32768, 32767)),
                     testres::imagePiece(piece(2, 32767, 32767, 32767))};
    wide.width = wide.height = 32767;
    hostile.frames = {wide};
    corpus.add(testres::makeDt1(hostile));
    // Written without the marker. The harness reads each input in both layouts, so this seed and
    // the marked ones each go through both readers.
    testres::Dt1Anim legacy;
    legacy.marker = false;
    legacy.id = 310;
    legacy.version = 6;
    testres::Dt1Frame f;
    f.excerpts = {testres::imagePiece(piece(3, 1, 1))};
    f.width = f.height = 8;
    legacy.frames = {f};
    corpus.add(testres::makeDt1(legacy));
}

void writeDt2Seeds(const fs::path& root) {
    Corpus corpus(root, "dt2");
    // The two maps differ only in having an id and in the record version, 0 or 6; the content
    // below is the same for both.
    for (bool legacy : {false, true}) {
        testres::Dt2Map m;
        m.withId = !legacy;
        m.id = 0x1122334455667788LL;
        m.recordVersion = legacy ? 6 : 0;
        m.rows = 2;
        m.cols = 3;
        // Each layer needs rows * cols = 6 cells, so a change to the map size must be carried into
        // these resizes and the loop below.
        for (int layer = 0; layer < 3; ++layer) m.layers[layer].resize(6);
        // Cells run row by row in steps of 16: cell 4 is column 1, row 1, and gets image 1 at (16,
        // 16). Ids cycle through 1 to 4, the plain images of the fixture.
        for (int i = 0; i < 6; ++i)
            m.layers[0][i] = piece(1 + i % 4, int16_t(16 * (i % 3)), int16_t(16 * (i / 3)), 10);
        m.layers[1][1] = piece(100, 1, 1, 10, 0);
        m.animTiles.resize(6);
        // Also sized to six cells, with only cell 3, the first of the second row, filled; the rest
        // keep their defaults.
        m.animTiles[3] = testres::Dt2AnimTile{piece(100, 5, 5, 10, 0), 40};
        m.parallaxA = 50;
        m.parallaxB = -7;
        m.blockRows = m.blockCols = 2;
        // Holds blockRows * blockCols = 4 values; this grid has its own size, apart from the 2 x 3
        // tiles.
        m.blockGrid = {0, 1, 2, 1};
        m.lists[0] = {piece(2, 10, 10, 10)};
        m.lists[1] = {piece(3, 20, 20, 10), piece(4, 30, 30, 10)};
        m.lists[2] = {piece(1, 5, 5, 10)};
        // Three shapes of item: one with an image piece, one left at its defaults and one with
        // only the last member filled.
        m.elements = {testres::Dt2Item{1, piece(1, 7, 8, 10), {}}, testres::Dt2Item{0, {}, {}},
                      testres::Dt2Item{3, {}, {60, 70, 300}}};
        m.handles = {testres::Dt2Item{1, piece(2, 9, 9, 10), {}}};
        corpus.add(testres::makeDt2(m));
    }
}

// ---- layouts

void writeLayoutSeeds(const fs::path& root) {
    Corpus corpus(root, "layout");
    for (const std::string& layout : gui::test::layoutSamples()) corpus.add(layout);
    corpus.add(gui::test::generatedLayout(60));
}

}  // namespace

// Takes exactly one argument, and one starting with a dash is never used as a directory. Help goes
// to stdout with status 0, wrong usage to stderr with status 2. Testing argc first keeps argv[1]
// from being read when it is absent.
int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(
            argc == 2 && std::string(argv[1]) == "--help" ? stdout : stderr,
            "usage: fuzz-seeds DIR\nWrites the seed corpus of every fuzz harness into DIR/<harness>/.\n");
        return argc == 2 && std::string(argv[1]) == "--help" ? 0 : 2;
    }
    const fs::path root = argv[1];
    fs::create_directories(root);
    writeScriptSeeds(root);
    writePacketSeeds(root);
    // The output directory doubles as scratch space, so seed.zip exists there for a moment beside
    // the harness directories.
    writeArchiveSeeds(root, root);
    writeImageSeeds(root);
    writeDt0Seeds(root);
    writeDt1Seeds(root);
    writeDt2Seeds(root);
    writeLayoutSeeds(root);
    std::printf("fuzz-seeds: seeds written to %s\n", root.c_str());
    return 0;
}
