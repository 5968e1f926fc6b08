#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "engine_util/CyclePool.h"
#include "engine_util/FileUtil.h"

namespace {

// Lines of every file under dir whose name starts with prefix.
std::vector<std::string> linesOf(const std::string& dir, const std::string& prefix) {
    std::vector<std::string> lines;
    if (!std::filesystem::exists(dir)) return lines;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (e.path().filename().string().rfind(prefix, 0) != 0) continue;
        std::ifstream in(e.path());
        for (std::string l; std::getline(in, l);) lines.push_back(l);
    }
    return lines;
}

class CyclePoolTest : public CleanStateTest {
protected:
    void SetUp() override { setLogDirectory(dir_.path().c_str()); }
    void TearDown() override { setLogDirectory(nullptr); }
    std::vector<std::string> statLines() { return linesOf(dir_.file("misc"), "mempool.log."); }
    TempDir dir_;
};

}  // namespace

TEST_F(CyclePoolTest, PrefillsTwiceTheCountAndMovesTheGiveBackList) {
    uint32_t records = CyclePool::recordCount.load();
    CyclePool pool(50, 30720);
    EXPECT_EQ(CyclePool::recordCount.load(), records + 100);
    ASSERT_EQ(statLines().size(), 1u);

    std::vector<CyclePool::Buffer*> taken;
    std::set<uint8_t*> distinct;
    for (int i = 0; i < 100; ++i) {
        CyclePool::Buffer* b = pool.take();
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->size, 30720u);
        std::memset(b->data, i, b->size);  // the buffers do not overlap
        distinct.insert(b->data);
        taken.push_back(b);
    }
    EXPECT_EQ(distinct.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(taken[i]->data[30719], static_cast<uint8_t>(i));
    EXPECT_EQ(CyclePool::recordCount.load(), records + 100);  // none made yet
    EXPECT_EQ(statLines().size(), 1u);

    CyclePool::Buffer* extra = pool.take();  // the 101st makes a buffer and writes a line
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(CyclePool::recordCount.load(), records + 101);
    std::vector<std::string> lines = statLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("|INFO|"), std::string::npos);
    std::string expectTail = "|" + std::to_string(records + 101) + "|";
    EXPECT_NE(lines[1].find(expectTail), std::string::npos) << lines[1];

    // Given back, the buffers circulate without new ones being made.
    for (auto* b : taken) pool.giveBack(b);
    pool.giveBack(extra);
    pool.giveBack(nullptr);
    for (int i = 0; i < 101; ++i) pool.giveBack(pool.take());
    EXPECT_EQ(CyclePool::recordCount.load(), records + 101);
}

TEST_F(CyclePoolTest, TakesTheGiveBackListInOrderWhenTheFreeListIsDry) {
    CyclePool pool(2, 64);
    CyclePool::Buffer* a = pool.take();
    CyclePool::Buffer* b = pool.take();
    CyclePool::Buffer* c = pool.take();  // free list dry: the two pre-filled give-back records move over
    CyclePool::Buffer* d = pool.take();
    pool.giveBack(b);
    pool.giveBack(a);
    EXPECT_EQ(pool.take(), b);
    EXPECT_EQ(pool.take(), a);
    for (auto* x : {a, b, c, d}) pool.giveBack(x);
}

// One thread takes and fills buffers, another gives them back, as the game and network threads do.
TEST_F(CyclePoolTest, TakeAndGiveBackOnTwoThreads) {
    CyclePool pool(8, 256);
    uint32_t records = CyclePool::recordCount.load();
    std::vector<CyclePool::Buffer*> channel;
    std::mutex channelMutex;
    std::atomic<bool> done{false};
    std::atomic<int> givenBack{0};
    constexpr int kRounds = 20000;

    std::thread network([&] {
        while (true) {
            CyclePool::Buffer* b = nullptr;
            {
                std::lock_guard<std::mutex> lock(channelMutex);
                if (!channel.empty()) {
                    b = channel.back();
                    channel.pop_back();
                }
            }
            if (b) {
                EXPECT_EQ(b->data[0], b->data[b->size - 1]);
                pool.giveBack(b);
                ++givenBack;
            } else if (done.load()) {
                break;
            } else {
                std::this_thread::yield();
            }
        }
    });
    // At most kInFlight buffers wait in the channel, as a socket's send queue would hold.
    constexpr size_t kInFlight = 32;
    std::thread sender([&] {
        for (int i = 0; i < kRounds; ++i) {
            CyclePool::Buffer* b = pool.take();
            ASSERT_NE(b, nullptr);
            std::memset(b->data, i & 0xFF, b->size);
            for (bool queued = false; !queued; std::this_thread::yield()) {
                std::lock_guard<std::mutex> lock(channelMutex);
                if (channel.size() < kInFlight) {
                    channel.push_back(b);
                    queued = true;
                }
            }
        }
        done = true;
    });
    sender.join();
    network.join();
    EXPECT_EQ(givenBack.load(), kRounds);
    // Buffers circulated: a new one is made only while every record is out (in the channel, or
    // held by one of the two threads), so at most kInFlight + 2 exist.
    EXPECT_LE(CyclePool::recordCount.load() - records + 16, kInFlight + 2);
}

// Threads taking from one pool never hold the same buffer at once: each taker stamps its id across the
// whole buffer, lets the others run, and finds its stamp intact before giving the buffer back.
TEST_F(CyclePoolTest, SeveralThreadsShareOnePool) {
    CyclePool pool(4, 128);
    std::atomic<int> overwritten{0};
    std::atomic<int> missing{0};
    auto intact = [](const CyclePool::Buffer* b, uint8_t stamp) {
        for (uint32_t i = 0; i < b->size; ++i) {
            if (b->data[i] != stamp) return false;
        }
        return true;
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const auto stampA = static_cast<uint8_t>(2 * t + 1), stampB = static_cast<uint8_t>(2 * t + 2);
            for (int i = 0; i < 5000; ++i) {
                CyclePool::Buffer* a = pool.take();
                CyclePool::Buffer* b = pool.take();
                if (!a || !b || a == b) {
                    ++missing;
                    pool.giveBack(a);
                    if (b != a) pool.giveBack(b);
                    continue;
                }
                std::memset(a->data, stampA, a->size);
                std::memset(b->data, stampB, b->size);
                std::this_thread::yield();
                if (!intact(a, stampA) || !intact(b, stampB)) ++overwritten;
                pool.giveBack(b);
                pool.giveBack(a);
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(missing.load(), 0);
    EXPECT_EQ(overwritten.load(), 0);
}
