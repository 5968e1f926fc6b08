// Bounded random inputs for the frame recogniser, the session's decode path and the unpack functions:
// nothing may crash or read outside the bytes given (the sanitizer builds check the latter).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "FramedPeer.h"
#include "NetTestSupport.h"
#include "engine_net/ConnectionManager.h"
#include "engine_net/NetLayer.h"
#include "engine_net/PacketCipher.h"

namespace {

using namespace nettest;

// Takes the place of the fallback that recognizeFrame can call: user must point to an int, which
// goes up by one per call. Returning 0 keeps it distinct from the result 1 that the test below
// takes to mean a recognised frame.
int countFallback(const uint8_t*, uint32_t, uint32_t*, uint32_t*, uint32_t*, void* user) {
    ++*static_cast<int*>(user);
    return 0;
}

// Builds bytes that are close to a frame: start byte, four length bytes with the highest first, a
// body of 0 to 79 bytes and, half the time, the end byte. The length is drawn apart from the body,
// so the two seldom agree. Kind 0 draws it from the full 32 bits, which reaches the huge values;
// the other kinds stay below 64, where a match can happen.
Bytes randomFrameish(std::mt19937& rng) {
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes b;
    const int kind = rng() % 4;
    const uint32_t len = kind == 0 ? rng() : rng() % 64;
    b = {0xAE, uint8_t(len >> 24), uint8_t(len >> 16), uint8_t(len >> 8), uint8_t(len)};
    const std::size_t body = rng() % 80;
    for (std::size_t i = 0; i < body; ++i) b.push_back(static_cast<uint8_t>(byte(rng)));
    if (rng() % 2) b.push_back(0xAF);
    if (kind == 3 && !b.empty()) b[rng() % b.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
    // Cuts the result to anything from nothing to its full size, so inputs also stop inside the
    // length, inside the body or before the first byte.
    b.resize(rng() % (b.size() + 1));
    return b;
}

TEST(Fuzz, FrameRecogniserKeepsWithinTheBuffer) {
    // A fixed seed repeats the same inputs on each run of a build, so a failure can be reproduced.
    std::mt19937 rng(12345);
    for (int i = 0; i < 200000; ++i) {
        const Bytes b = randomFrameish(rng);
        // A copy of exactly the size, so that a read past the end is caught.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[b.size() ? b.size() : 1]);
        std::copy(b.begin(), b.end(), exact.get());
        int fallbacks = 0;
        uint32_t header = 0, body = 0, consumed = 0;
        const int r = recognizeFrame(countFallback, b.empty() ? nullptr : exact.get(),
                                     static_cast<uint32_t>(b.size()), &header, &body, &consumed, &fallbacks);
        ASSERT_LE(fallbacks, 1);
        if (r == 1) {
            ASSERT_EQ(fallbacks, 0);
            ASSERT_EQ(header, 5u);
            ASSERT_GE(body, 1u);
            ASSERT_LE(body, 30720u);
            // The six extra bytes are the start byte, the four length bytes and the end byte: a
            // body of 10 gives consumed 16, with the end byte at index 15.
            ASSERT_EQ(consumed, body + 6);
            ASSERT_LE(consumed, b.size());
            ASSERT_EQ(b[consumed - 1], 0xAF);
        }
    }
}

TEST(Fuzz, SessionsSurviveRandomBytes) {
    RecordingHandler handler;
    ASSERT_EQ(initNet(&handler, 1, 0), 1);
    support_net::FramedPeer peer;
    std::mt19937 rng(99);
    const int connections = 40;
    for (int c = 0; c < connections; ++c) {
        ASSERT_EQ(connectRemote("127.0.0.1", peer.port()), 1);
        ASSERT_TRUE(peer.waitAccepted(c + 1));
        Bytes stream;
        for (int k = 0; k < 20; ++k) {
            // About two parts in three are well-formed frames of 1 to 300 equal bytes, so good
            // frames stand before and after the damaged ones in one stream.
            Bytes part = (rng() % 3) ? support_net::frame(Bytes(1 + rng() % 300, uint8_t(rng())))
                                     : randomFrameish(rng);
            stream.insert(stream.end(), part.begin(), part.end());
        }
        // Sent in random pieces.
        for (std::size_t pos = 0; pos < stream.size();) {
            const std::size_t n = std::min<std::size_t>(1 + rng() % 97, stream.size() - pos);
            // A failed send is no error here: bad bytes make the client close its session while
            // the rest of the stream is still being sent.
            if (!peer.send(c, Bytes(stream.begin() + pos, stream.begin() + pos + n))) break;
            pos += n;
        }
        peer.close(c);
    }
    // Every connection ends with a close report, whatever its bytes did.
    EXPECT_TRUE(handler.waitFor([&](const std::vector<NetEvent>& ev) {
        // Counts distinct session ids, not events, because one session may report its close twice.
        std::set<uint32_t> closed;
        for (const auto& e : ev)
            if (e.kind == "close") closed.insert(e.sessionId);
        return closed.size() >= static_cast<std::size_t>(connections);
    }));
    for (const auto& e : handler.events())
        if (e.kind == "packet") {
            EXPECT_GE(e.body.size(), 1u);
            EXPECT_LE(e.body.size(), 30720u);
        }
    handler.clearSessions();
    shutdownNet();
}

class NullGame : public PacketExec {
public:
    // Runs the test's step while the manager is handling a packet, so the unpack calls read from
    // that packet's body. The check matters because calling an empty std::function throws.
    void OnCommand(int) override {
        if (step) step();
    }
    std::function<void()> step;
};

TEST(Fuzz, UnpackFunctionsOnRandomBodies) {
    resetPacketCipher();
    ConnectionManager cm;
    NullGame game;
    cm.setGame(&game);
    std::mt19937 rng(4242);
    // The step draws from the same generator as the loop below, so the order of draws, and with it
    // the whole run, depends on each call made here.
    game.step = [&] {
        for (int op = 0; op < 12; ++op) {
            switch (rng() % 6) {
                case 0:
                    cm.unpackInt(static_cast<int>(rng() % 10));
                    break;
                case 1: {
                    std::string s;
                    cm.unpackString(s);
                    break;
                }
                case 2: {
                    std::string s;
                    cm.unpackChars(s, static_cast<int>(rng() % 256));
                    break;
                }
                case 3: {
                    uint8_t buf[64];
                    // From -10 up to the buffer's size.
                    const int n = static_cast<int>(rng() % (sizeof buf + 11)) - 10;
                    // A negative size may yield nothing, hence the bound of 0 for it: n = -10
                    // allows at most 0 bytes, n = 64 at most 64.
                    EXPECT_LE(cm.unpackBytes(buf, n), std::max(n, 0));
                    break;
                }
                case 4: {
                    uint8_t buf[256];
                    int len = 0;
                    const int got = cm.unpackStream(buf, sizeof buf, len);
                    // Inside the lambda a failed ASSERT returns from this step only; the test goes
                    // on and is still marked as failed.
                    ASSERT_LE(got, 256);
                    break;
                }
                case 5: {
                    // A body that inflates into another packet, as the zip unpacker does.
                    const Bytes again{uint8_t(rng()), uint8_t(rng())};
                    // Pushes from inside update, so the queue grows while it is being worked on. A
                    // step does this 12 * 1/6 * 1/8 = 1/4 times on average, less than once, which
                    // lets the final loop run the queue empty.
                    if (rng() % 8 == 0) cm.pushPacket(again.data(), 2);
                    break;
                }
            }
        }
    };
    for (int i = 0; i < 20000; ++i) {
        Bytes body(1 + rng() % 64);
        for (auto& b : body) b = static_cast<uint8_t>(rng());
        if (rng() % 4 == 0 && body.size() > 2) body[1] = 0x80;  // negative lengths
        cm.pushPacket(body.data(), static_cast<uint32_t>(body.size()));
        cm.update();
    }
    while (cm.receivedCount()) cm.update();
}

}  // namespace
