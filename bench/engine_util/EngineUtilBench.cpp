// Stream reads and writes, and the engine's MD5 beside Nettle's on the same inputs.
#include <benchmark/benchmark.h>
#include <nettle/md5.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine_res/RatioReporter.h"
#include "engine_util/ByteBufferInputStream.h"
#include "engine_util/ByteBufferOutStream.h"
#include "engine_util/CByteArrayInputStream.h"
#include "engine_util/CyclePool.h"
#include "engine_util/FileUtil.h"
#include "engine_util/MD5.h"
#include "engine_util/PlatformServices.h"
#include "engine_util/QD_AllocManager.h"

namespace {

// A fixed pattern, so each run processes the same input. Byte 2 is 269 - 256 = 13; since 131 is
// odd, all 256 values occur before the pattern repeats.
std::vector<uint8_t> sampleBytes(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 131 + 7);
    return v;
}

// A packet of mixed fields: byte, short, int, long and a 16-byte text, repeated.
void writeMixed(ByteBufferOutStream& out, int records) {
    for (int i = 0; i < records; ++i) {
        out.writeByte(i);
        out.writeShort(i * 3);
        out.writeInt(i * 100003);
        // Widened before the shift, because shifting a 32-bit int by 33 is undefined. From record
        // 1 on the value needs more than 32 bits: 1 becomes 8589934592.
        out.writeLong(static_cast<int64_t>(i) << 33);
        out.writeUTF("sixteen-byte-txt", 16);
    }
}

// Returns a copy, so the packet stays valid after the stream that built it is gone.
std::vector<uint8_t> mixedPacket(int records) {
    ByteBufferOutStream out;
    writeMixed(out, records);
    return std::vector<uint8_t>(out.data(), out.data() + out.size());
}

constexpr int kRecords = 1000;
// 33 bytes per record, where the text takes 2 bytes besides its 16 characters. A packet of 1000
// records is 33000 bytes. Keep this in step with writeMixed: the write benchmark computes its
// throughput from it, while the readers use the real packet size.
constexpr int kRecordBytes = 1 + 2 + 4 + 8 + 2 + 16;

void BM_PacketWriteMixed(benchmark::State& state) {
    ByteBufferOutStream out;
    for (auto _ : state) {
        // One stream serves all iterations and is emptied first, so each iteration writes one
        // packet rather than adding to the last.
        out.reset();
        writeMixed(out, kRecords);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * kRecords * kRecordBytes);
}
BENCHMARK(BM_PacketWriteMixed);

void BM_PacketReadMixed(benchmark::State& state) {
    std::vector<uint8_t> packet = mixedPacket(kRecords);
    // Declared outside the loop so that its storage can be reused from record to record.
    std::string text;
    for (auto _ : state) {
        // A new stream per iteration starts again at the beginning of the same packet.
        ByteBufferInputStream in(packet.data(), static_cast<uint32_t>(packet.size()));
        int64_t sum = 0;
        for (int i = 0; i < kRecords; ++i) {
            sum += in.readByte() + in.readShort() + in.readInt() + in.readLong();
            text.clear();
            in.readUTF(text);
        }
        // The sum exists only so that the compiler cannot drop the reads as unused.
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(packet.size()));
}
BENCHMARK(BM_PacketReadMixed);

// Reads the same packet as BM_PacketReadMixed, but here the text comes back as a scratch block
// instead of filling a string, so the time includes taking and returning that block.
void BM_AssetReadMixed(benchmark::State& state) {
    std::vector<uint8_t> packet = mixedPacket(kRecords);
    QD_AllocManager& scratch = QD_AllocManager::getInstance();
    for (auto _ : state) {
        CByteArrayInputStream in(packet.data(), static_cast<int32_t>(packet.size()));
        int64_t sum = 0;
        for (int i = 0; i < kRecords; ++i) {
            sum += in.readByte() + in.readShort() + in.readInt() + in.readLong();
            char* t = in.readUTF();
            // Given back for each record, before the next text is read; otherwise a thousand
            // blocks would pile up per iteration.
            scratch.free(&t);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(packet.size()));
}
BENCHMARK(BM_AssetReadMixed);

void BM_AssetBlockRead(benchmark::State& state) {
    std::vector<uint8_t> data = sampleBytes(static_cast<size_t>(state.range(0)));
    std::vector<uint8_t> into(data.size());
    for (auto _ : state) {
        CByteArrayInputStream in(data.data(), static_cast<int32_t>(data.size()));
        // The target is as large as the source, so one call asks for the whole block.
        benchmark::DoNotOptimize(in.read(into.data(), static_cast<int32_t>(into.size())));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AssetBlockRead)->Arg(4096)->Arg(1 << 20);

void BM_PacketBlockWrite(benchmark::State& state) {
    std::vector<uint8_t> data = sampleBytes(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // Unlike in BM_PacketWriteMixed the stream is new each time, so its construction, growth
        // and destruction are timed too.
        ByteBufferOutStream out;
        benchmark::DoNotOptimize(out.write(data.data(), static_cast<int32_t>(data.size())));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PacketBlockWrite)->Arg(4096)->Arg(30720);

void BM_Md5Engine(benchmark::State& state) {
    std::vector<uint8_t> data = sampleBytes(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // A digest object handles one message, so each iteration pays for set-up, hashing and
        // finishing. At 64 bytes these fixed costs weigh far more than at 1 MiB.
        MD5 md5;
        md5.update(data.data(), data.size());
        uint8_t digest[16];
        md5.finish(digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
// The same sizes as the Nettle benchmark below; main pairs the two by name, so change both lists
// together.
BENCHMARK(BM_Md5Engine)->Arg(64)->Arg(4096)->Arg(1 << 20);

void BM_Md5Nettle(benchmark::State& state) {
    std::vector<uint8_t> data = sampleBytes(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        md5_ctx ctx;
        // Initialised inside the loop so that the timed steps match those of the engine's version.
        md5_init(&ctx);
        md5_update(&ctx, data.size(), data.data());
        uint8_t digest[MD5_DIGEST_SIZE];
        md5_digest(&ctx, MD5_DIGEST_SIZE, digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Md5Nettle)->Arg(64)->Arg(4096)->Arg(1 << 20);

// The hex text the scripts' digest function returns, for one 4 KiB file.
void BM_Md5HexEngine(benchmark::State& state) {
    std::vector<uint8_t> data = sampleBytes(4096);
    // Hashes the same bytes as BM_Md5Engine/4096, which stops at the raw digest, so the two times
    // can be set side by side.
    for (auto _ : state) benchmark::DoNotOptimize(md5HexBytes(data.data(), data.size()));
    state.SetBytesProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_Md5HexEngine);

// Scratch blocks taken and given back in stack order, as the asset and packet readers use them.
void BM_ScratchAllocFree(benchmark::State& state) {
    QD_AllocManager& scratch = QD_AllocManager::getInstance();
    for (auto _ : state) {
        void* a = scratch.alloc(64);
        void* b = scratch.alloc(1024);
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        // The block taken last goes back first; keep this order, since it is the pattern being
        // measured.
        scratch.free(&b);
        scratch.free(&a);
    }
    // Two blocks are taken and returned per iteration.
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_ScratchAllocFree)->Threads(1)->Threads(4);

// Packet buffers circulating through a network thread's pool once it has warmed up.
void BM_CyclePoolTakeGiveBack(benchmark::State& state) {
    // Static because each benchmark thread runs this function itself and all of them have to use
    // the same pool.
    static CyclePool* pool = nullptr;
    if (state.thread_index() == 0) {
        // The pool's statistics lines go to the temporary directory, not the working directory.
        setLogDirectory((std::string(getTemporaryPathCString()) + "/engine_util_bench_log").c_str());
        pool = new CyclePool(50, 30720);
    }
    // The library holds all threads at the start of this loop until each has arrived, and again at
    // its end. So the pool made by thread 0 is there for the others, and none still uses it when
    // thread 0 deletes it.
    for (auto _ : state) {
        // A thread holds one buffer at a time, so at most two are out at once in the two-thread
        // run.
        CyclePool::Buffer* b = pool->take();
        benchmark::DoNotOptimize(b->data);
        pool->giveBack(b);
    }
    if (state.thread_index() == 0) {
        delete pool;
        // The function runs again for other iteration and thread counts, so no stale pointer is
        // left behind.
        pool = nullptr;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CyclePoolTakeGiveBack)->Threads(1)->Threads(2);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The argument appears in the name as a plain number, so 1 << 20 is looked up as 1048576. A
    // ratio above 1 means the engine's version is slower.
    reporter.printRatio("BM_Md5Engine/4096", "BM_Md5Nettle/4096", "engine MD5 / Nettle MD5 of 4 KiB");
    reporter.printRatio("BM_Md5Engine/1048576", "BM_Md5Nettle/1048576", "engine MD5 / Nettle MD5 of 1 MiB");
    benchmark::Shutdown();
    return 0;
}
