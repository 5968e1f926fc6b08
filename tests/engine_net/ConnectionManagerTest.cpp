/*
 * Drives a ConnectionManager against a peer on the loopback address and checks both ends: the
 * bytes that reach the peer, and the commands, states and notices that reach a recording game
 * object. Packets and connection results queue up between frames, and nothing reaches the game
 * until the test calls update(), so a test can wait for a queue to fill and then look at one frame
 * alone. The unpack functions read the packet whose command is running, which is why the tests
 * call them from the game's command hook. Cipher, priorities, session time-out and host resolver
 * are set by free functions, outside the manager, so the fixture puts them back around each test.
 */
#include <gtest/gtest.h>

#include <functional>

#include "FramedPeer.h"
#include "NetTestSupport.h"
#include "engine_net/ConnectionManager.h"
#include "engine_net/NetLayer.h"
#include "engine_net/NetUtil.h"
#include "engine_net/PacketCipher.h"
#include "engine_util/QD_AllocManager.h"

namespace {

using namespace nettest;
using support_net::concat;
using support_net::frame;
using support_net::FramedPeer;
using States = std::vector<int>;

// Stands in for both sides that the manager reports to and keeps what it is told in order of
// arrival, so tests can compare whole sequences.
class FakeGame : public PacketExec, public NetScriptNotifier {
public:
    void OnCommand(int command) override {
        commands.push_back(command);
        if (onCommand) onCommand(command);
    }
    void notifyConnectState(int state) override { states.push_back(state); }
    void notifyScriptString(const char* tag, const char* text) override {
        notices.push_back(std::string(tag) + "|" + text);
    }
    std::vector<int> commands;
    std::vector<int> states;
    std::vector<std::string> notices;
    // Runs inside the dispatch, after the command is recorded. It is the place to call the unpack
    // functions, clear the queue or read the manager's counters for the current packet.
    std::function<void(int)> onCommand;
};

class Manager : public ::testing::Test {
protected:
    void SetUp() override {
        resetPacketCipher();
        PacketPriorityTable table{};
        // A lower value is dispatched earlier: 0x0B (1) goes before 0x0A and 0x0C (5), which share
        // a level so that ties can be tested. 0x01 (-3) beats them all, and a command not named
        // here keeps 0.
        table[0x0A] = 5;
        table[0x0B] = 1;
        table[0x0C] = 5;
        table[0x01] = -3;
        setPacketPriorities(table);
        cm = std::make_unique<ConnectionManager>();
        cm->setGame(&game);
        cm->setNotifier(&game);
        ASSERT_EQ(cm->createPacketStream(), 1);
    }
    void TearDown() override {
        // The manager goes first, while the game it reports to and the peer it talks to still
        // exist, and before the settings it works with are put back.
        cm.reset();
        resetPacketCipher();
        setPacketPriorities(PacketPriorityTable{});
        setSessionTimeoutMs(int64_t{1800000} * 1000);
        setHostResolver(nullptr);
    }

    // Connects to the peer and runs frames until state 1 is reported.
    void connect(const char* decoder = "GAME_DECODER", int index = 0) {
        ASSERT_EQ(cm->connectToHost("127.0.0.1", peer.port(), decoder), 1);
        ASSERT_TRUE(peer.waitAccepted(index + 1));
        // States of an earlier connection's close come first.
        ASSERT_TRUE(eventually([&] {
            cm->update();
            return !game.states.empty() && game.states.back() == kStateConnected;
        }));
    }
    // Does not call update(), so the packets stay queued and the test's next update() is the first
    // to dispatch them.
    void waitReceived(std::size_t n) {
        ASSERT_TRUE(eventually([&] { return cm->receivedCount() >= n; })) << cm->receivedCount();
    }
    // Runs frames until count states are reported or the timeout passes.
    void runFramesForStates(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        // The result of the wait is dropped on purpose: after a time-out the caller's comparison
        // of the states fails and shows which ones did come.
        eventually(
            [&] {
                cm->update();
                return game.states.size() >= count;
            },
            timeout);
    }

    FakeGame game;
    FramedPeer peer;
    std::unique_ptr<ConnectionManager> cm;
};

TEST_F(Manager, DispatchesByPriorityInOrderOfArrival) {
    connect();
    ASSERT_TRUE(peer.send(0, concat({frame({0x0A, 1}), frame({0x0B, 2}), frame({0x0C, 3})})));
    waitReceived(3);
    const Bytes plain{0x0C, 0x09};
    // pushPacket puts its packet before those of equal priority, while packets from the peer line
    // up behind them. The second byte of each packet tells the two 0x0C packets apart.
    cm->pushPacket(plain.data(), 2);  // ahead of the two waiting at priority 5
    std::vector<int> seconds;
    // The command byte is already consumed when the hook runs, so the first one-byte read gives
    // the second byte of the packet.
    game.onCommand = [&](int) { seconds.push_back(static_cast<int>(cm->unpackInt(1))); };
    cm->update();
    // 0x0B leads with priority 1. At priority 5 the pushed 0x0C (9) comes first, then 0x0A (1) and
    // 0x0C (3) as they arrived.
    EXPECT_EQ(game.commands, (std::vector<int>{0x0B, 0x0C, 0x0A, 0x0C}));
    EXPECT_EQ(seconds, (std::vector<int>{2, 9, 1, 3}));
}

TEST_F(Manager, ByteBudgetSpreadsPacketsOverFrames) {
    connect();
    // Ten bodies of 100 bytes and equal priority: each frame takes three until one is left, so the
    // split depends on bytes and not on a time limit.
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(peer.send(0, frame(Bytes(100, 0x0A))));
    waitReceived(10);
    std::vector<std::size_t> perFrame;
    while (cm->receivedCount() > 0) {
        const std::size_t before = game.commands.size();
        cm->update();
        perFrame.push_back(game.commands.size() - before);
    }
    EXPECT_EQ(perFrame, (std::vector<std::size_t>{3, 3, 3, 1}));

    // Both packets have the same command and so the same priority, which keeps the large one in
    // front. It is dispatched although it exceeds what a frame took above, since otherwise it
    // would block the queue for good; the one-byte packet waits for the next frame.
    ASSERT_TRUE(peer.send(0, concat({frame(Bytes(1000, 0x0B)), frame({0x0B})})));
    waitReceived(2);
    game.commands.clear();
    cm->update();
    EXPECT_EQ(game.commands.size(), 1u) << "a large body goes alone and whole";
}

TEST_F(Manager, OneStatePerFrame) {
    connect();
    cm->closeSession();
    // Closing queues state 2 twice. Each update() hands over one of them, and the third finds
    // nothing left to report.
    EXPECT_EQ(cm->stateCount(), 2u);
    cm->update();
    EXPECT_EQ(game.states, (States{1, 2}));
    cm->update();
    EXPECT_EQ(game.states, (States{1, 2, 2}));
    cm->update();
    EXPECT_EQ(game.states.size(), 3u);
}

TEST_F(Manager, PacketsBuiltBeforeTheConnectionGoOutFirst) {
    // There is no connection yet, so the finished packet has to be held until one exists.
    cm->preparePacket(0x0102, 3, 0, 0);
    cm->packetAddInt(0x7F, 1);
    cm->sendPacket();
    // The length 10 covers the eight-byte first argument, the command byte 3 and the added 0x7F.
    // The start byte, the four length bytes and the end byte are not counted, which makes 16 bytes
    // on the wire.
    const Bytes expected{0xAE, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 1, 2, 3, 0x7F, 0xAF};
    ASSERT_EQ(cm->connectToHost("127.0.0.1", peer.port(), "GAME_DECODER"), 1);
    ASSERT_TRUE(peer.waitAccepted(1));
    ASSERT_TRUE(eventually([&] { return cm->stateCount() >= 1; }));
    // The connection is up but no frame has run. The pause gives bytes sent too early time to
    // arrive, so that the empty check means something.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(peer.received(0).empty());
    cm->update();  // sends, then reports the state
    EXPECT_EQ(game.states, (States{1}));
    ASSERT_TRUE(peer.waitReceived(0, expected.size()));
    EXPECT_EQ(peer.received(0), expected);
}

TEST_F(Manager, FieldsAndRepeatedSendInCipherModeTwoAtEveryWidth) {
    const uint8_t key[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                           14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25};
    connect();
    // Thirty bytes: -1 in eight, the low byte 0x02 of command 0x102, 0x1234 in two, -2 in four,
    // the eight-byte integer, "ab" behind a two-byte length, and "xyz" with no length.
    const Bytes body{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x12, 0x34, 0xFF, 0xFF, 0xFF, 0xFE,
                     1,    2,    3,    4,    5,    6,    7,    8,    0,    2,    'a',  'b',  'x',  'y',  'z'};
    // Six bytes surround the body: the start byte, four length bytes and the end byte.
    const std::size_t frameSize = body.size() + 6;
    std::size_t seen = 0;
    for (int width : {1, 2, 4, 8}) {
        SCOPED_TRACE(width);
        // The parameters change with every width, so they are set before the packet is built and
        // stay in force until the reply has been read.
        setPacketCode(PacketCodeArgs{2, 0x3C + width, width, 0x5EED, 9}, key, sizeof key);
        cm->preparePacket(-1, 0x102, 0, 0);
        cm->packetAddInt(0x1234, 2);
        cm->packetAddInt(-2, 4);
        cm->packetAddInt(0x0102030405060708LL, 8);
        cm->packetAddInt(1, 3);  // no such width: nothing
        cm->packetAddString("ab", 2);
        cm->packetAddChars("xyz", 3);
        // Sending twice without a new preparePacket must repeat the finished packet. Ciphering it
        // a second time would change the bytes, and the comparison below would fail.
        cm->sendPacket();
        cm->sendPacket();
        ASSERT_TRUE(peer.waitReceived(0, seen + 2 * frameSize));
        const Bytes all = peer.received(0);
        // The peer keeps all bytes of the connection, so the part that belongs to this width
        // starts where the last pass ended.
        const Bytes wire(all.begin() + seen, all.end());
        seen = all.size();
        ASSERT_EQ(wire.size(), 2 * frameSize);
        EXPECT_EQ(Bytes(wire.begin(), wire.begin() + frameSize), Bytes(wire.begin() + frameSize, wire.end()))
            << "the same bytes, ciphered once";
        Bytes got(wire.begin() + 5, wire.begin() + 5 + body.size());
        // Without this check a cipher that did nothing would pass, since the next comparison would
        // hold as well.
        EXPECT_NE(got, body);
        // The same call ciphers and deciphers: run again with the same parameters, it gives the
        // body back. The five head bytes are skipped because only the body is ciphered.
        packetCipher(got.data(), got.size());
        EXPECT_EQ(got, body);

        // The server's ciphered body reaches the script deciphered, by its deciphered priority.
        Bytes reply{0x0B, 0x00, 0x03, 'h', 'i', '!', 0x77};
        packetCipher(reply.data(), reply.size());
        ASSERT_TRUE(peer.send(0, frame(reply)));
        waitReceived(1);
        std::string text;
        int last = 0;
        game.commands.clear();
        // Set anew in each pass because it captures this pass's text and last by reference.
        game.onCommand = [&](int) {
            cm->unpackString(text);
            last = static_cast<int>(cm->unpackInt(1));
        };
        cm->update();
        EXPECT_EQ(game.commands, (std::vector<int>{0x0B}));
        EXPECT_EQ(text, "hi!");
        EXPECT_EQ(last, 0x77);
    }
}

TEST_F(Manager, ModeOneMasksOnlyThePriorityLookup) {
    // Mode 1 needs no key bytes; only the key value 0x5A matters here.
    setPacketCode(PacketCodeArgs{1, 0x5A, {}, {}, {}}, nullptr, 0);
    connect();
    // 0x5B ^ 0x5A = 0x01, the most urgent command in the table.
    ASSERT_TRUE(peer.send(0, concat({frame({0x0B}), frame({0x5B, 0x01})})));
    waitReceived(2);
    cm->update();
    // The lookups are 0x01 with priority -3 and 0x0B ^ 0x5A = 0x51 with priority 0, so the second
    // packet overtakes the first. The game still gets the command bytes as they were sent.
    EXPECT_EQ(game.commands, (std::vector<int>{0x5B, 0x0B}));
}

TEST_F(Manager, ProxyPrefixOnTheFirstPacketAfterEachConnect) {
    struct Case {
        const char* decoder;
        Bytes prefix;
    };
    // The arguments 0x111 and 0x222 show what each prefix takes from them. The QD form sends their
    // low bytes, 0x11 and 0x22. The TX form sends 0x01, then 0x222 in four bytes, then eight
    // zeros, 13 bytes in all, and does not use 0x111.
    const Case cases[] = {
        {"DECODER_QD_PROXY", {0x11, 0x22}},
        {"DECODER_TX_PROXY", {0x01, 0x00, 0x00, 0x02, 0x22, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"GAME_DECODER", {}},
    };
    const Bytes packet{0xAE, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 5, 6, 0xAF};
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.decoder);
        // The second round reconnects with the same decoder to show that the prefix is due again
        // on each connection. The index runs on over all six connections, because the peer numbers
        // them in the order accepted.
        for (int round = 0; round < 2; ++round, ++index) {
            game.states.clear();
            connect(c.decoder, index);
            // Two packets per connection: only the first may carry the prefix.
            for (int i = 0; i < 2; ++i) {
                cm->preparePacket(5, 6, 0x111, 0x222);
                cm->sendPacket();
            }
            const Bytes expected = concat({c.prefix, packet, packet});
            ASSERT_TRUE(peer.waitReceived(index, expected.size()));
            // The expected bytes are there by now; the pause lets surplus ones, such as a second
            // prefix, arrive before the exact comparison.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EXPECT_EQ(peer.received(index), expected);
        }
    }
    EXPECT_EQ(peer.openCount(), 1) << "each connect closed the one before";
}

TEST_F(Manager, PrefixStaysDueWhenAPacketWasStartedBeforeTheConnect) {
    // The form of the head is settled when a packet is started, not when it is sent, so this one
    // stays plain. It must not use up the prefix, which goes to the next packet, with 0x0A and
    // 0x0B.
    cm->preparePacket(5, 6, 0, 0);  // started plain, while no proxy was named
    ASSERT_EQ(cm->connectToHost("127.0.0.1", peer.port(), "DECODER_QD_PROXY"), 1);
    cm->sendPacket();
    cm->preparePacket(5, 6, 0x0A, 0x0B);
    cm->sendPacket();
    ASSERT_TRUE(eventually([&] { return cm->stateCount() >= 1; }));
    cm->update();
    const Bytes plain{0xAE, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 5, 6, 0xAF};
    const Bytes expected = concat({plain, {0x0A, 0x0B}, plain});
    ASSERT_TRUE(peer.waitReceived(0, expected.size()));
    EXPECT_EQ(peer.received(0), expected);
}

TEST_F(Manager, UnpackFunctions) {
    struct Case {
        const char* name;
        Bytes body;  // after the command byte
        std::function<void(ConnectionManager&)> check;
    };
    const std::vector<Case> cases = {
        {"ints of each width",
         {0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0, 0, 0, 0, 1, 0, 0x80},
         [](ConnectionManager& m) {
             // The reads move through the body in turn: FF, FF FE, FF FF FF FE, then eight bytes
             // ending in 01 00, which is 256, then 80. Values are big-endian and sign-extended,
             // and a width of 3 leaves the position where it is.
             EXPECT_EQ(m.unpackInt(1), -1);
             EXPECT_EQ(m.unpackInt(2), -2);
             EXPECT_EQ(m.unpackInt(4), -2);
             EXPECT_EQ(m.unpackInt(3), 0) << "reads nothing";
             EXPECT_EQ(m.unpackInt(8), 256);
             EXPECT_EQ(m.unpackInt(1), -128);
             EXPECT_EQ(m.unpackInt(4), 0) << "past the end";
         }},
        {"string without emoji and cut at NUL",
         {0, 6, 0x61, 0xF0, 0x9F, 0x98, 0x80, 0x62, 0, 3, 0x61, 0, 0x62, 0, 5, 'a', 0xF0, 0x9F},
         [](ConnectionManager& m) {
             std::string a, b, c;
             // The first field loses F0 9F 98 80 and keeps "ab". The second ends at its NUL, yet
             // all three of its bytes are consumed, so the third length is found. The third claims
             // five bytes but has three, and the cut-off F0 9F is dropped.
             m.unpackString(a);
             m.unpackString(b);
             m.unpackString(c);
             EXPECT_EQ(a, "ab");
             EXPECT_EQ(b, "a");
             EXPECT_EQ(c, "a") << "a length beyond the body gives the bytes that are there";
         }},
        {"other four-byte sequences stay",
         {0, 8, 0xF0, 0x90, 0x80, 0x80, 0xF0, 0xF0, 0x9F, 0x98},
         [](ConnectionManager& m) {
             std::string s;
             m.unpackString(s);
             // F0 90 80 80 and the lone F0 stay; the final F0 9F 98 is dropped although its fourth
             // byte is missing. The explicit length 5 builds the expected string by count.
             EXPECT_EQ(s, std::string("\xF0\x90\x80\x80\xF0", 5));
         }},
        {"negative string length notifies and reads on",
         {0x80, 0x00, 0x07},
         [](ConnectionManager& m) {
             std::string s;
             m.unpackString(s);
             // 80 00 is read as a signed 16-bit length and is negative. Only the two length bytes
             // are consumed, so the 7 is next; the notice it causes is checked after the loop.
             EXPECT_TRUE(s.empty());
             EXPECT_EQ(m.unpackInt(1), 7);
         }},
        {"chars up to NUL",
         {'x', 'y', 0, 'z', 'w'},
         [](ConnectionManager& m) {
             std::string s;
             // All four bytes are consumed although the text ends at the NUL, so the next read
             // gives 'w' and not 'z'.
             m.unpackChars(s, 4);
             EXPECT_EQ(s, "xy");
             EXPECT_EQ(m.unpackInt(1), 'w');
         }},
        {"stream longer than the buffer keeps its place", concat({{0x01, 0x2C}, Bytes(300, 0x33), {0x44}}),
         [](ConnectionManager& m) {
             uint8_t buf[256] = {};
             int len = -1;
             // The length 01 2C is 300. The buffer takes 256 bytes and the other 44 are skipped,
             // so the next read finds 0x44.
             EXPECT_EQ(m.unpackStream(buf, sizeof buf, len), 256);
             EXPECT_EQ(len, 256);
             EXPECT_EQ(buf[255], 0x33);
             EXPECT_EQ(m.unpackInt(1), 0x44);
         }},
        {"stream without room stores nothing and skips the field",
         {0x00, 0x03, 0x11, 0x22, 0x33, 0x00, 0x02, 0x55, 0x66, 0x77},
         [](ConnectionManager& m) {
             uint8_t buf[4] = {};
             int len = -1;
             // A size of 0 and a null buffer are treated alike: the result and the length are 0,
             // but the length bytes and the data are still passed over, five bytes here and four
             // in the next call.
             EXPECT_EQ(m.unpackStream(buf, 0, len), 0);
             EXPECT_EQ(len, 0);
             EXPECT_EQ(m.unpackStream(nullptr, 256, len), 0);
             EXPECT_EQ(len, 0);
             EXPECT_EQ(buf[0], 0) << "nothing is written without room";
             EXPECT_EQ(m.unpackInt(1), 0x77);
         }},
        {"bytes",
         {1, 2, 3},
         [](ConnectionManager& m) {
             uint8_t buf[8] = {};
             // This read has no length field in the packet. It returns how many bytes were there,
             // three of the eight asked for, and then 0.
             EXPECT_EQ(m.unpackBytes(buf, 8), 3);
             EXPECT_EQ(buf[2], 3);
             EXPECT_EQ(m.unpackBytes(buf, 8), 0);
         }},
    };
    lastCommand = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes packet = concat({{0x42}, c.body});
        // A pushed packet is dispatched without any connection, so these cases need no peer.
        cm->pushPacket(packet.data(), static_cast<uint32_t>(packet.size()));
        game.onCommand = [&](int) { c.check(*cm); };
        game.commands.clear();
        cm->update();
        EXPECT_EQ(game.commands, (std::vector<int>{0x42}));
    }
    // 66 is the command byte 0x42. Only the negative length gives a notice; lengths that are
    // merely too large do not.
    EXPECT_EQ(game.notices, (std::vector<std::string>{"1|UnpackString error! protocol = 66\n"}));
    // Outside a dispatch there is no packet to read.
    std::string s;
    cm->unpackString(s);
    EXPECT_EQ(cm->unpackInt(4), 0);
    EXPECT_TRUE(s.empty());
}

TEST_F(Manager, LengthsBeyondThePacketSetAsideOnlyItsBytes) {
    struct Case {
        const char* name;
        Bytes body;  // after the command byte
        std::function<std::string(ConnectionManager&)> read;
        std::string expected;
    };
    const auto chars = [](int n) {
        return [n](ConnectionManager& m) {
            std::string s;
            m.unpackChars(s, n);
            return s;
        };
    };
    const std::vector<Case> cases = {
        {"chars, length of the largest int", {'h', 'i'}, chars(0x7FFFFFFF), "hi"},
        {"chars, length read from the packet",
         {0x7F, 0xFF, 0xFF, 0xF0, 'o', 'k', 0, 'x'},
         [](ConnectionManager& m) {
             std::string s;
             // The four bytes give 0x7FFFFFF0, a length chosen by the packet itself. The text
             // still ends at the NUL after "ok".
             m.unpackChars(s, static_cast<int>(m.unpackInt(4)));
             return s;
         },
         "ok"},
        {"chars, a megabyte", {'a', 'b', 'c'}, chars(1 << 20), "abc"},
        {"chars at the end of the packet", {}, chars(1 << 20), ""},
        {"string, largest 16-bit length",
         {0x7F, 0xFF, 'z'},
         [](ConnectionManager& m) {
             std::string s;
             m.unpackString(s);
             return s;
         },
         "z"},
    };
    QD_AllocManager& alloc = QD_AllocManager::getInstance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes packet = concat({{0x42}, c.body});
        cm->pushPacket(packet.data(), static_cast<uint32_t>(packet.size()));
        // The counters are read after the push, so only the dispatch and the read inside it are
        // measured.
        const std::size_t peakBefore = alloc.peakBytes();
        const std::size_t inUseBefore = alloc.bytesInUse();
        const uint64_t heapBefore = QD_AllocManager::heapAllocCount.load();
        // A start value that no case expects, so the case whose result is empty cannot pass
        // without its read having run.
        std::string got = "unread";
        game.onCommand = [&](int) { got = c.read(*cm); };
        cm->update();
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(QD_AllocManager::heapAllocCount.load(), heapBefore) << "no heap block for the length";
        // The peak never falls back to current use, so an earlier, higher peak is allowed;
        // otherwise it may rise at most 4096 bytes above what was in use before.
        EXPECT_LE(alloc.peakBytes(), std::max(peakBefore, inUseBefore + 4096)) << "scratch use stays small";
    }
}

TEST_F(Manager, RemainingBytesFollowTheReadsOfTheCurrentPacket) {
    EXPECT_EQ(cm->unpackRemaining(), 0) << "no packet outside a dispatch";
    const Bytes packet{0x42, 1, 2, 3, 4, 5, 6};
    cm->pushPacket(packet.data(), static_cast<uint32_t>(packet.size()));
    std::vector<int> remaining;
    game.onCommand = [&](int) {
        remaining.push_back(cm->unpackRemaining());
        cm->unpackInt(4);
        remaining.push_back(cm->unpackRemaining());
        // Only two bytes are left for an eight-byte read. They are used up, so the remainder
        // becomes 0 and not 2.
        cm->unpackInt(8);  // more than is left
        remaining.push_back(cm->unpackRemaining());
    };
    cm->update();
    EXPECT_EQ(remaining, (std::vector<int>{6, 2, 0}));
    EXPECT_EQ(cm->unpackRemaining(), 0);
}

TEST_F(Manager, ClearPacketsInsideACommandEndsTheStep) {
    for (uint8_t b : {0x0B, 0x0A, 0x0C}) {
        const Bytes p{b};
        cm->pushPacket(p.data(), 1);
    }
    // The queue is emptied while update() is still working through it. 0x0B runs first by
    // priority, and the two waiting packets must neither run nor stay counted.
    game.onCommand = [&](int) { cm->clearPackets(); };
    cm->update();
    EXPECT_EQ(game.commands, (std::vector<int>{0x0B}));
    EXPECT_EQ(cm->receivedCount(), 0u);
}

TEST_F(Manager, ConnectionFailuresGiveTheirStates) {
    // A null host or port 0 is refused at once with 0 and queues no state; the list of the next
    // case, compared without clearing, would show one.
    ASSERT_EQ(cm->connectToHost(nullptr, 1, "GAME_DECODER"), 0);
    ASSERT_EQ(cm->connectToHost("127.0.0.1", 0, "GAME_DECODER"), 0);

    ASSERT_EQ(cm->connectToHost("127.0.0.1", support_net::refusedPort(), "GAME_DECODER"), 1);
    runFramesForStates(2);
    EXPECT_EQ(game.states, (States{3, 2})) << "refused";

    {
        support_net::StalledListener stalled;
        // The short time-out must be in force before the request is made. The long one comes back
        // at the end of the block so that the later connections do not expire.
        setSessionTimeoutMs(300);
        game.states.clear();
        ASSERT_EQ(cm->connectToHost("127.0.0.1", stalled.port(), "GAME_DECODER"), 1);
        runFramesForStates(2, std::chrono::seconds(10));
        EXPECT_EQ(game.states, (States{3, 2})) << "connect timed out";
        setSessionTimeoutMs(int64_t{1800000} * 1000);
    }

    game.states.clear();
    // 70000 does not fit a 16-bit port, yet the request is accepted and the failure arrives later
    // as the single state 0.
    ASSERT_EQ(cm->connectToHost("127.0.0.1", 70000, "GAME_DECODER"), 1);
    runFramesForStates(1);
    EXPECT_EQ(game.states, (States{0})) << "bad port";

    game.states.clear();
    connect("GAME_DECODER", 0);
    peer.close(0);
    runFramesForStates(3);
    EXPECT_EQ(game.states, (States{1, 3, 2})) << "server dropped";

    game.states.clear();
    // A null decoder name fails only after the connection is made: the peer accepts it as number
    // 1, sees it closed again, and the game gets 2 twice and never 1.
    ASSERT_EQ(cm->connectToHost("127.0.0.1", peer.port(), nullptr), 1);
    runFramesForStates(2);
    EXPECT_EQ(game.states, (States{2, 2})) << "no decoder name";
    EXPECT_TRUE(peer.waitClosedByClient(1));
}

TEST_F(Manager, SecondConnectLeavesOneConnection) {
    connect();
    connect("GAME_DECODER", 1);
    EXPECT_TRUE(peer.waitClosedByClient(0));
    EXPECT_EQ(peer.openCount(), 1);
    // The four states are already in, so this runs one more frame, in which a stray fifth state
    // would show up.
    runFramesForStates(4);
    EXPECT_EQ(game.states, (States{1, 2, 2, 1}));
    // Only the new connection feeds the queue.
    ASSERT_TRUE(peer.send(1, frame({0x0A})));
    waitReceived(1);
    cm->update();
    EXPECT_EQ(game.commands, (std::vector<int>{0x0A}));
}

TEST_F(Manager, ConnectWhileAnotherIsStillConnectingIgnoresTheOldOne) {
    support_net::StalledListener stalled;
    setSessionTimeoutMs(200);
    ASSERT_EQ(cm->connectToHost("127.0.0.1", stalled.port(), "GAME_DECODER"), 1);
    // Only the stalled request gets the short time-out.
    const std::string waiting = "CreateRemoteSession,wating...:127.0.0.1:" + std::to_string(stalled.port());
    ASSERT_TRUE(
        eventually([&] { return readEngineLog("net/sstat.log").find(waiting) != std::string::npos; }));
    setSessionTimeoutMs(int64_t{1800000} * 1000);
    connect();
    // The first request times out meanwhile and its session is freed; none of its states reach the
    // script.
    ASSERT_TRUE(eventually([] { return netSessionCount() == 1; }, std::chrono::seconds(10)));
    // One state comes out per frame, so several frames are needed to show that nothing from the
    // old request is still queued.
    for (int i = 0; i < 5; ++i) cm->update();
    EXPECT_EQ(game.states, (States{1}));
    EXPECT_EQ(cm->currentSession()->isConnected(), 1);
}

TEST_F(Manager, BackToBackConnectsKeepOnlyTheLatest) {
    // A second peer makes it plain which request a connection belongs to; both are number 0 on
    // their own peer.
    FramedPeer other;
    // The first request's lookup is slow, so its session connects after the second request was made.
    setHostResolver([](const std::string& host) {
        if (host == "slow.test") std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return std::string("127.0.0.1");
    });
    ASSERT_EQ(cm->connectToHost("slow.test", other.port(), "GAME_DECODER"), 1);
    ASSERT_EQ(cm->connectToHost("127.0.0.1", peer.port(), "GAME_DECODER"), 1);
    // Both connections must really be made, or the close checked below would prove nothing.
    ASSERT_TRUE(other.waitAccepted(1));
    ASSERT_TRUE(peer.waitAccepted(1));
    // The earlier request connects too, and is closed without a word to the script.
    EXPECT_TRUE(other.waitClosedByClient(0));
    runFramesForStates(1);
    for (int i = 0; i < 5; ++i) cm->update();
    EXPECT_EQ(game.states, (States{1}));
    EXPECT_EQ(peer.openCount(), 1);
    EXPECT_EQ(cm->currentSession()->isConnected(), 1);
    ASSERT_TRUE(peer.send(0, frame({0x0C})));
    waitReceived(1);
    cm->update();
    EXPECT_EQ(game.commands, (std::vector<int>{0x0C}));
}

TEST_F(Manager, HostLookup) {
    char out[255] = {};
    ASSERT_EQ(cm->getHostIP("localhost", out, sizeof out), 1);
    EXPECT_STREQ(out, "127.0.0.1");
    // Names under .invalid are reserved and never resolve, so the failure does not depend on the
    // network.
    EXPECT_EQ(cm->getHostIP("no-such-host.invalid", out, sizeof out), 0);
}

}  // namespace
