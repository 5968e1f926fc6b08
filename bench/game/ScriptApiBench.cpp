// The script API's hot paths in the real game on the headless GL surface:
// - the draw-command runner over 5,000 mixed entries (mostly excerpt and image entries), in ns per entry
//   (target: under 500), against a bare walk of the same table;
// - 1,000 received packets of 10 fields each read by C_OnNetCommand, in us per packet, with the p99 of
//   the frames that deliver them (the connection delivers about 256 bytes' worth of packets per frame),
//   against frames without packets.
// Prints the ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine_res/RatioReporter.h"
#include "engine_script/lauxlib.h"
#include "engine_script/lua.h"
#include "engine_video/opengl/EGLWindow.h"
#include "engine_video/opengl/SystemText.h"
#include "engine_video/opengl/gles_graphics.h"
#include "game/DrawCommands.h"
#include "game/MainGameV2.h"
#include "game/ScriptFiles.h"
#include "BenchSurface.h"
#include "res/AnimMapWriters.h"
#include "res/ResWriters.h"

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 320;
constexpr int kEntries = 5000;
constexpr int kPackets = 1000;
double g_framesPerBurst = 0;

testres::Bytes imageFile() {
    testres::PngSpec png;
    png.width = 16;
    png.height = 8;
    png.pixels.assign(size_t{16} * 8 * 4, 200);
    return testres::makeDt0(10, {{0, 0, 0, 8, 8}, {0, 8, 0, 8, 8}}, testres::makePng(png));
}

testres::Bytes animationFile() {
    testres::Dt1Anim anim;
    anim.id = 20;
    testres::Dt1Frame f;
    f.scaleX = f.scaleY = 100;
    testres::ImageRecord piece;
    piece.imageId = 10;
    f.excerpts = {testres::imagePiece(piece)};
    f.width = f.height = 8;
    anim.frames = {f, f};
    return testres::makeDt1(anim);
}

// The game's scripts: handles read once the file-layout switch holds, a 5,000-entry background array (40 % image entries, 40 % excerpt
// entries, the rest shapes and colours), and a packet reader of ten fields.
const char kGame[] = R"(
    commands = {}
    C_DrawCmdArrays = commands
    function C_InitGame()
      img = ReadResExFromZip('res', 'img.dt0')
      anim = ReadResExFromZip('res', 'walk.dt1')
      SetCurrentFrameIndex(anim, 0)
      for i = 0, 4999 do
        local k = i % 10
        local x, y = (i * 7) % 400, (i * 3) % 300
        if k < 4 then
          commands[#commands + 1] = 2
          commands[#commands + 1] = {img, x, y, i % 2, 0, 0, 1.5, 1.5, 0, 1, 1, 0, 0}
        elseif k < 6 then
          commands[#commands + 1] = 1
          commands[#commands + 1] = {img, x, y}
        elseif k < 8 then
          commands[#commands + 1] = 1
          commands[#commands + 1] = {anim, x, y, 1, 1, 0, 0, 1, 1, 0, 0}
        elseif k == 8 then
          commands[#commands + 1] = 7
          commands[#commands + 1] = 0xFF00FF00
        else
          commands[#commands + 1] = 5
          commands[#commands + 1] = {x, y, 4, 4}
        end
      end
    end
    received = 0
    function C_OnNetCommand(c)
      local sum = 0
      for i = 1, 8 do sum = sum + UnpackInt(4) end
      local a, b = UnpackString(), UnpackString()
      received = received + 1
    end
)";

testgame::ScriptArchive benchArchive() {
    testgame::ScriptArchive archive;
    archive.file("assets/resource_map", testres::makeResourceMap({{10, "img.dt0"}, {20, "walk.dt1"}}))
        .file("img.dt0", imageFile())
        .file("walk.dt1", animationFile())
        .module("config", "LOADIN_OLD_VERSION = false")
        .module("game", kGame);
    return archive;
}

struct Fixture : BenchGame {
    Fixture() : BenchGame(kWidth, kHeight, benchArchive(), [] { installSystemText(); }) {}
};

Fixture& fixture() {
    static Fixture* f = new Fixture();
    return *f;
}

// The walk alone: every key and value of the table and of each entry read, nothing drawn.
int bareWalk(lua_State* L) {
    int values = 0;
    lua_getglobal(L, "C_DrawCmdArrays");
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        if (lua_istable(L, -1)) {
            lua_pushnil(L);
            while (lua_next(L, -2) != 0) {
                values += lua_type(L, -1) == LUA_TNUMBER;
                lua_pop(L, 1);
            }
        }
        ++values;
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return values;
}

void BM_BareTableWalk(benchmark::State& state) {
    Fixture& f = fixture();
    lua_State* L = f.game->scripts().state();
    for (auto _ : state) benchmark::DoNotOptimize(bareWalk(L));
    state.counters["ns/entry"] =
        benchmark::Counter(double(kEntries), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_DrawCommandRunner(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        runDrawCommands(f.game->scripts(), *f.game, DrawLayer::Background);
        state.PauseTiming();
        flushRenderCommands();
        state.ResumeTiming();
    }
    state.counters["ns/entry"] =
        benchmark::Counter(double(kEntries), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A packet of ten fields: eight 4-byte integers and two texts.
std::vector<uint8_t> packetBody(int i) {
    testres::BeWriter w;
    w.u8(static_cast<uint8_t>(1 + i % 200));
    for (int k = 0; k < 8; ++k) w.u32(static_cast<uint32_t>(i * 8 + k));
    w.u16(4).text("abcd").u16(4).text("efgh");
    return w.data();
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// One game frame without the renderer's flush, timed in microseconds.
double timedFrame(MainGameV2& game) {
    const auto start = std::chrono::steady_clock::now();
    game.render();
    const auto end = std::chrono::steady_clock::now();
    flushRenderCommands();
    return std::chrono::duration<double, std::micro>(end - start).count();
}

// The packet frames draw nothing: the bound draw-command table is emptied.
void clearDrawCommands(MainGameV2& game) {
    lua_State* L = game.scripts().state();
    luaL_dostring(L, "for k in pairs(commands) do commands[k] = nil end");
}

void BM_FrameWithoutPackets(benchmark::State& state) {
    Fixture& f = fixture();
    clearDrawCommands(*f.game);
    std::vector<double> frames;
    for (auto _ : state) {
        state.PauseTiming();
        const double us = timedFrame(*f.game);
        state.SetIterationTime(us / 1e6);
        frames.push_back(us);
        state.ResumeTiming();
    }
    state.counters["p99_frame_us"] = percentile(frames, 0.99);
}

void BM_PacketDispatch(benchmark::State& state) {
    Fixture& f = fixture();
    clearDrawCommands(*f.game);
    ConnectionManager* connection = f.game->connection();
    std::vector<std::vector<uint8_t>> bodies;
    for (int i = 0; i < kPackets; ++i) bodies.push_back(packetBody(i));
    std::vector<double> frames;
    double total = 0;
    int64_t delivered = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto& body : bodies) connection->pushPacket(body.data(), static_cast<uint32_t>(body.size()));
        double burst = 0;
        while (connection->receivedCount() > 0) {
            const double us = timedFrame(*f.game);
            burst += us;
            frames.push_back(us);
        }
        total += burst;
        delivered += kPackets;
        state.SetIterationTime(burst / 1e6);
        state.ResumeTiming();
    }
    state.counters["us/packet"] = delivered ? total / double(delivered) : 0;
    state.counters["p99_frame_us"] = percentile(frames, 0.99);
    g_framesPerBurst = double(frames.size()) / double(state.iterations());
    state.counters["frames/burst"] = g_framesPerBurst;
}

BENCHMARK(BM_BareTableWalk)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_DrawCommandRunner)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_FrameWithoutPackets)->Unit(benchmark::kMicrosecond)->UseManualTime()->MinTime(1.0);
BENCHMARK(BM_PacketDispatch)->Unit(benchmark::kMicrosecond)->UseManualTime()->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_DrawCommandRunner/min_time:1.000", "BM_BareTableWalk/min_time:1.000",
                        "draw-command runner / bare table walk");
    const char* burst = "BM_PacketDispatch/min_time:1.000/manual_time";
    const char* empty = "BM_FrameWithoutPackets/min_time:1.000/manual_time";
    reporter.printRatio(burst, empty, "1,000-packet burst / frame without packets");
    if (reporter.times[burst] > 0 && reporter.times[empty] > 0) {
        // The burst's frames less as many empty frames: what the packets themselves cost.
        const double frames = g_framesPerBurst;
        std::printf("packets alone: %.2f us per packet over %.0f frames\n",
                    (reporter.times[burst] - frames * reporter.times[empty]) / kPackets, frames);
    }
    MainGameV2::destroyInstance();
    benchmark::Shutdown();
    return 0;
}
