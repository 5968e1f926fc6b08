// The packet and connection functions in a session with the loopback game server: the scripts connect,
// build packets field by field, read received packets with every reader, queue zipped sub-packets,
// switch the cipher on with a key block the server sent, and see refused ports, drops and malformed data
// as connection states.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include "GameFixture.h"
#include "engine_net/PacketCipher.h"
#include "game/GameServer.h"

namespace {

using testgame::Bytes;
using testgame::GameServer;
using testres::BeWriter;

// The game script: connection states and commands in lists; a command's handler, when set, reads it.
const char kNetGame[] = R"(
    states = {}
    commands = {}
    handlers = {}
    function C_ConnectState(s) states[#states + 1] = s end
    function C_OnNetCommand(c)
      commands[#commands + 1] = c
      if handlers[c] then handlers[c]() end
    end
)";

Bytes text16(const std::string& s) {
    return BeWriter().u16(static_cast<uint16_t>(s.size())).text(s).data();
}

Bytes zlibOf(const Bytes& plain) {
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    Bytes out(size);
    EXPECT_EQ(compress(out.data(), &size, plain.data(), static_cast<uLong>(plain.size())), Z_OK);
    out.resize(size);
    return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A 2 x 2 opaque white PNG.
Bytes tinyPng() {
    testres::PngSpec png;
    png.width = png.height = 2;
    png.pixels.assign(16, 255);
    return testres::makePng(png);
}

class NetworkApiTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        resetPacketCipher();
        start("", kNetGame);
    }
    void TearDown() override {
        GameTest::TearDown();
        resetPacketCipher();
    }

    // Runs frames until pred holds or five seconds pass.
    bool until(const std::function<bool()>& pred) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            frame();
            flushRenderCommands();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    std::string states() { return run("return table.concat(states, ' ')"); }
    std::string commands() { return run("return table.concat(commands, ' ')"); }
    bool stateSeen(const std::string& list) {
        return until([&] { return states() == list; });
    }
    // Connects the game to the server (connection index) and waits for state 1 (states of an earlier
    // session's close may come first).
    void connect(int index = 0) {
        ASSERT_EQ(run("return results(ConnectToHost('127.0.0.1', " + std::to_string(server.port()) +
                      ", 'GAME_DECODER'))"),
                  "1");
        ASSERT_TRUE(server.waitConnected(index + 1));
        ASSERT_TRUE(until([&] { return !states().empty() && states().back() == '1'; })) << states();
    }
    bool commandsSeen(size_t count) {
        return until([&] { return run("return #commands") == std::to_string(count); });
    }

    GameServer server;
};

}  // namespace

TEST_F(NetworkApiTest, PacketsAreBuiltFieldByField) {
    connect();
    run(R"(
        NetPacketprepare(0x0102030405, 9, 'text1', 1, 0, 0, 'text2')
        PacketAddI(1, 1) PacketAddI(-2, 2) PacketAddI(3, 4) PacketAddI(2^40 + 1, 8)
        PacketAddI(7, 3) PacketAddI(7) PacketAddString() PacketChars() PacketAddI('x', 4)
        PacketAddString('hé') PacketChars('xyz') PacketAddString(12)
        SendPacket()
    )");
    const auto bodies = server.waitBodies(0, 1);
    ASSERT_TRUE(bodies);
    const Bytes expected = concat({testgame::packetHead(0x0102030405, 9),
                                   BeWriter().u8(1).u16(0xFFFE).u32(3).u64((uint64_t{1} << 40) + 1).data(),
                                   text16("h\xC3\xA9"), {'x', 'y', 'z'}, text16("12")});
    EXPECT_EQ(bodies->front(), expected);

    // Without the two required numbers no packet is started: the next send repeats the finished one.
    run("NetPacketprepare(7) SendPacket()");
    const auto again = server.waitBodies(0, 2);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->back(), expected);
}

TEST_F(NetworkApiTest, ReceivedPacketsAreReadWithEveryReader) {
    connect();
    const Bytes png = tinyPng();
    run(R"(
        handlers[0x11] = function()
          first = results(UnpackInt(1), UnpackInt(2), UnpackInt(4), UnpackInt(8), UnpackString(), UnpackChars(3))
          UnpackStreams(0)
          second = results(UnpackInt(4), UnpackChars(5), UnpackInt(3), UnpackInt(1))
          image = UnpackImage(UnpackInt(2))
          rest = results(UnpackString()) .. '|' .. select('#', UnpackString()) .. '|' .. select('#', UnpackInt())
        end
        handlers[0x12] = function() long = {UnpackChars(300), UnpackChars(6), UnpackChars(10)} end
        handlers[0x13] = function()
          refused = results(UnpackImage(UnpackInt(2)), UnpackImage(-1), UnpackInt(4))
        end
    )");
    ASSERT_TRUE(server.sendAll(0, {
        concat({BeWriter().u8(0x11).u8(0xFE).u16(0x8001).u32(0xFFFFFFFF).u64(uint64_t{1} << 40).data(),
                text16("hello"), {'a', 'b', 'c'}, text16("skip"), BeWriter().u32(9).data(),
                {'h', 'i', 0, 'z', 'z'}, {0x42}, BeWriter().u16(static_cast<uint16_t>(png.size())).data(), png}),
        concat({{0x12}, Bytes(50, 'x')}),
        concat({{0x13}, BeWriter().u16(100).u32(4321).data()}),
    }));
    ASSERT_TRUE(commandsSeen(3)) << commands();
    EXPECT_EQ(run("return first"), "-2 -32767 -1 1099511627776 hello abc");
    EXPECT_EQ(run("return second"), "9 hi 0 66") << "width 3 reads nothing";
    EXPECT_EQ(run("return results(GetExcerptInfo(image))"), "0 0 2 2 0 0") << "the image bytes became an image";
    EXPECT_EQ(run("return rest"), "|1|0") << "UnpackString always answers a text";
    EXPECT_EQ(run("return #long[1] .. ' ' .. #long[2] .. ' ' .. #long[3]"), "44 6 0") << "300 & 0xFF is 44";
    EXPECT_EQ(run("return refused"), "0 0 4321") << "a count beyond the packet reads nothing";

    // Outside C_OnNetCommand there is no packet.
    EXPECT_EQ(run("return results(UnpackInt(4), UnpackString(), UnpackChars(4), UnpackImage(4))"), "0   0");
}

TEST_F(NetworkApiTest, ZippedBlocksBecomePacketsOfTheirOwn) {
    connect();
    const Bytes inner = concat({BeWriter().u8(0x21).u32(77).data(), text16("inner")});
    const Bytes zipped = zlibOf(inner);
    const uint16_t size = static_cast<uint16_t>(inner.size());
    run(R"(
        handlers[0x20] = function() UnpackZipData(UnpackInt(2), UnpackInt(2)) after = UnpackInt(1) end
        handlers[0x21] = function() unzipped = results(UnpackInt(4), UnpackString()) end
        handlers[0x25] = function()
          local length = UnpackInt(2)
          UnpackInt(2)
          UnpackZipData(length, 5 * 1024 * 1024)
          after = UnpackInt(1)
        end
    )");
    auto zipPacket = [&](uint8_t command, uint16_t length, uint16_t declared) {
        return concat({{command}, BeWriter().u16(length).u16(declared).data(), zipped, {0x5A}});
    };
    // The exact size: queued ahead of the packets of equal priority that wait.
    ASSERT_TRUE(server.sendAll(0, {zipPacket(0x20, static_cast<uint16_t>(zipped.size()), size), {0x30}, {0x31}}));
    ASSERT_TRUE(commandsSeen(4)) << commands();
    EXPECT_EQ(commands(), "32 33 48 49");
    EXPECT_EQ(run("return unzipped"), "77 inner");
    EXPECT_EQ(run("return after"), "90") << "the block was read from the packet";

    const struct {
        const char* what;
        Bytes packet;
    } dropped[] = {
        {"one byte more declared", zipPacket(0x20, static_cast<uint16_t>(zipped.size()), size + 1)},
        {"one byte less declared", zipPacket(0x20, static_cast<uint16_t>(zipped.size()), size - 1)},
        {"no size", zipPacket(0x20, static_cast<uint16_t>(zipped.size()), 0)},
        {"more than the game inflates", zipPacket(0x25, static_cast<uint16_t>(zipped.size()), size)},
    };
    for (const auto& d : dropped) {
        run("commands = {} after = nil");
        ASSERT_TRUE(server.send(0, d.packet));
        ASSERT_TRUE(commandsSeen(1)) << d.what;
        for (int i = 0; i < 3; ++i) frame();
        EXPECT_EQ(run("return #commands"), "1") << d.what << ": nothing queued";
        EXPECT_EQ(run("return after"), "90") << d.what << ": the block is still read";
    }

    // A length beyond the packet reads nothing, so the fields after it stay in place.
    run("commands = {} after = nil");
    ASSERT_TRUE(server.send(0, concat({{0x20}, BeWriter().u16(60000).u16(size).data(), {0x5A}})));
    ASSERT_TRUE(commandsSeen(1));
    EXPECT_EQ(run("return after"), "90") << commands();
    flushRenderCommands();
}

TEST_F(NetworkApiTest, AKeyBlockFromTheServerSwitchesTheCipherOn) {
    connect();
    const Bytes key = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3};
    run(R"(
        handlers[0x42] = function() UnpackStreams(0) skipped = UnpackInt(4) end
        handlers[0x40] = function() UnpackStreams(1) PacketCode(2, 0x1234) end
        handlers[0x41] = function() ciphered = UnpackInt(4) end
    )");
    // UnpackStreams(0) only skips its block.
    ASSERT_TRUE(server.send(0, concat({{0x42}, text16("not a key"), BeWriter().u32(5).data()})));
    ASSERT_TRUE(commandsSeen(1));
    EXPECT_EQ(run("return skipped"), "5");
    EXPECT_EQ(game().packetKeyLength(), 0u);

    ASSERT_TRUE(server.send(0, concat({{0x40}, BeWriter().u16(16).data(), key})));
    ASSERT_TRUE(commandsSeen(2));
    const CipherParameters params = cipherParameters();
    EXPECT_EQ(params.mode, 2);
    EXPECT_EQ(params.keyLength, 16u);
    // The state the key block gives, worked out apart from the game.
    Bytes scrambled = key;
    scrambleKeyWith(scrambled.data(), scrambled.size(), 0x1234, 4, params.seed);
    CipherState expected;
    buildCipherState(expected, scrambled.data(), scrambled.size());
    EXPECT_EQ(cipherSnapshot()->state.s, expected.s);

    // Both directions are ciphered from now on.
    run("NetPacketprepare(5, 1) PacketAddI(99, 4) SendPacket()");
    auto bodies = server.waitBodies(0, 1);
    ASSERT_TRUE(bodies);
    Bytes sent = bodies->back();
    applyKeystream(expected, 4, sent.data(), sent.size());
    EXPECT_EQ(sent, concat({testgame::packetHead(5, 1), BeWriter().u32(99).data()}));

    Bytes reply = concat({{0x41}, BeWriter().u32(123).data()});
    applyKeystream(expected, 4, reply.data(), reply.size());
    ASSERT_TRUE(server.send(0, reply));
    ASSERT_TRUE(commandsSeen(3)) << commands();
    EXPECT_EQ(run("return ciphered"), "123");
    EXPECT_EQ(commands(), "66 64 65");

    // PacketCode(0, ...) turns it off again.
    run("PacketCode(0, 0) NetPacketprepare(6, 0) SendPacket()");
    bodies = server.waitBodies(0, 2);
    ASSERT_TRUE(bodies);
    EXPECT_EQ(bodies->back(), testgame::packetHead(6, 0));
}

TEST_F(NetworkApiTest, ConnectionOutcomesReachTheScriptsAsStates) {
    const int refused = support_net::refusedPort();
    EXPECT_EQ(run("return results(ConnectToHost('127.0.0.1', " + std::to_string(refused) + ", 'GAME_DECODER'))"),
              "1");
    // The connect starts, then fails: an error, then the close.
    EXPECT_TRUE(stateSeen("3 2")) << "a refused port: " << states();
    EXPECT_EQ(run("return select('#', ConnectToHost('127.0.0.1'))"), "0");
    EXPECT_EQ(run("return select('#', ConnectToHost(nil, 80))"), "0");

    run("states = {}");
    connect();
    server.drop(0);
    // The read fails first (an error), then the session closes.
    EXPECT_TRUE(stateSeen("1 3 2")) << "a server drop: " << states();

    run("states = {}");
    connect(1);
    run("CloseSession()");
    EXPECT_TRUE(stateSeen("1 2")) << states();
    EXPECT_TRUE(server.waitClosedByClient(1));

    // Without a decoder name the session is closed as soon as it is made.
    run("states = {}");
    run("ConnectToHost('127.0.0.1', " + std::to_string(server.port()) + ", 5)");
    ASSERT_TRUE(server.waitConnected(3));
    EXPECT_TRUE(until([&] { return !states().empty(); }));
    EXPECT_EQ(states().find('1'), std::string::npos) << states();
    EXPECT_TRUE(server.waitClosedByClient(2));
}

TEST_F(NetworkApiTest, HostAddressesAndClearedQueues) {
    EXPECT_EQ(run("return results(C_GetHostIPInUrl('127.0.0.1'))"), "127.0.0.1");
    EXPECT_EQ(run("return results(C_GetHostIPInUrl('localhost'))"), "127.0.0.1");
    EXPECT_EQ(run("return select('#', C_GetHostIPInUrl(''))"), "0");
    EXPECT_EQ(run("return select('#', C_GetHostIPInUrl())"), "0");

    // A packet built before the connection waits; clearing the queues drops it.
    run("NetPacketprepare(1, 0) SendPacket() CClearPacketBuffer()");
    connect();
    run("NetPacketprepare(2, 0) SendPacket()");
    const auto bodies = server.waitBodies(0, 1);
    ASSERT_TRUE(bodies);
    EXPECT_EQ(bodies->size(), 1u);
    EXPECT_EQ(bodies->front(), testgame::packetHead(2, 0));

    // Received packets cleared before the frame never reach the scripts.
    ASSERT_TRUE(server.sendAll(0, {{0x01}, {0x02}, {0x03}}));
    for (int i = 0; i < 2500 && game().connection()->receivedCount() < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(game().connection()->receivedCount(), 3u);
    run("CClearPacketBuffer()");
    frame();
    EXPECT_EQ(commands(), "");
    flushRenderCommands();
}

TEST_F(NetworkApiTest, RandomPacketsAreReadSafely) {
    connect();
    // The scripts read whatever comes with every reader, sized by the packet's own numbers.
    run(R"(
        function C_OnNetCommand(c)
          commands[#commands + 1] = c
          UnpackInt(4) UnpackString() UnpackChars(UnpackInt(1)) UnpackStreams(UnpackInt(1) % 2)
          local h = UnpackImage(UnpackInt(2))
          if h ~= 0 then ReleaseCObject(h) end
          UnpackZipData(UnpackInt(2), UnpackInt(4))
          UnpackInt(8) UnpackString()
        end
    )");
    std::mt19937 random(19);
    std::vector<Bytes> bodies;
    for (int i = 0; i < 300; ++i) {
        Bytes body(1 + random() % 160);
        for (uint8_t& b : body) b = static_cast<uint8_t>(random());
        if (i % 10 == 0 && body.size() > 12) {
            // Now and then a real zlib block of random bytes with a random declared size.
            const Bytes packed = zlibOf(Bytes(body.begin() + 1, body.end()));
            // Fields: int, empty text, no chars, stream flag 0 with an empty block, no image, the block.
            body = concat({{body[0]},
                           BeWriter().u32(0).u16(0).u8(0).u8(0).u16(0).u16(0).u16(uint16_t(packed.size())).data(),
                           BeWriter().u32(random() % 200).data(), packed});
        }
        bodies.push_back(body);
    }
    for (size_t at = 0; at < bodies.size(); at += 50) {
        ASSERT_TRUE(server.sendAll(0, std::vector<Bytes>(bodies.begin() + long(at), bodies.begin() + long(at + 50))));
    }
    ASSERT_TRUE(until([&] { return std::stoul(run("return #commands")) >= bodies.size(); })) << run("return #commands");
    EXPECT_EQ(states(), "1") << "well-formed frames keep the session";
}

TEST_F(NetworkApiTest, MalformedFramesEndTheSession) {
    // Each is at least the 7 bytes of the smallest frame, so that the client judges it at once.
    const Bytes malformed[] = {
        concat({support_net::frameHead(0), {1, 0xAF}}),
        concat({support_net::frameHead(30721), {1, 0xAF}}),
        concat({support_net::frameHead(3), {1, 2, 3, 0x00}}),  // no end byte
        {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0xAF},            // no start byte
    };
    int index = 0;
    for (const Bytes& bad : malformed) {
        SCOPED_TRACE(index);
        run("states = {}");
        connect(index);
        run("states = {}");
        ASSERT_TRUE(server.sendRaw(index, bad));
        EXPECT_TRUE(until([&] { return !states().empty() && states().back() == '2'; })) << states();
        EXPECT_EQ(states().find('1'), std::string::npos) << states();
        EXPECT_TRUE(server.waitClosedByClient(index));
        ++index;
    }
}
