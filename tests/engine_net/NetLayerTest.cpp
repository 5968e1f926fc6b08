/*
 * Exercises the network layer over real loopback sockets, with a scripted peer on one side and a
 * recording handler on the other. connectRemote only starts a connection; what follows arrives as
 * events on the handler, so the tests act, wait for a number of events and then compare their
 * order and content. They cover framing in both directions, failed connections, closing from
 * either end, size limits, session ids and the listening side. The layer is global to the process,
 * so each test has to stop it before the next one starts it.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "FramedPeer.h"
#include "NetTestSupport.h"
#include "engine_net/NetLayer.h"
#include "engine_net/NetUtil.h"

namespace {

using namespace nettest;
using support_net::concat;
using support_net::frame;
using support_net::FramedPeer;
using support_net::frameHead;

using Kinds = std::vector<std::string>;

class NetLayer : public ::testing::Test {
protected:
    // The handler is handed over by pointer, so as a fixture member it outlives the layer, which
    // TearDown stops first.
    void SetUp() override { ASSERT_EQ(initNet(&handler, 1, 0), 1); }
    void TearDown() override {
        // The handler's session is let go before the layer is shut down.
        handler.clearSessions();
        shutdownNet();
        // The time-out and the resolver are set again after each test; otherwise one test's 300 ms
        // limit or fake resolver could reach the next.
        setSessionTimeoutMs(int64_t{1800000} * 1000);
        setHostResolver(nullptr);
    }

    // Connects to the peer and waits for the session.
    Session connectToPeer(const std::string& host = "127.0.0.1") {
        // Waits for both ends, since the handler's event and the peer's accept can come in either
        // order. The counts are totals of 1, so this is meant for the first connection of a test.
        // It uses EXPECT because ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(connectRemote(host, peer.port()), 1);
        EXPECT_TRUE(handler.waitKinds(1));
        EXPECT_TRUE(peer.waitAccepted(1));
        return handler.lastSession();
    }

    RecordingHandler handler;
    FramedPeer peer;
};

TEST(NetLayerStart, ConnectBeforeStartAndStartTwice) {
    RecordingHandler h;
    EXPECT_EQ(connectRemote("127.0.0.1", 1), 0);
    ASSERT_EQ(initNet(&h, 1, 0), 1);
    // The second start is refused with 0 and the running layer stays as it was; the one shutdown
    // below is enough to stop it.
    EXPECT_EQ(initNet(&h, 1, 0), 0);
    EXPECT_NE(readEngineLog("net/init.log").find("Init Net:Net Using."), std::string::npos);
    shutdownNet();
    EXPECT_EQ(connectRemote("127.0.0.1", 1), 0);
    // Starting and stopping at once, over and over, leaves nothing behind.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(initNet(&h, 2, 0), 1);
        shutdownNet();
    }
}

TEST_F(NetLayer, ConnectsByHostNameAndCarriesFramesBothWays) {
    Session s = connectToPeer("localhost");
    ASSERT_TRUE(s);
    EXPECT_EQ(std::string(s->getName()), "localhost:" + std::to_string(peer.port()));
    EXPECT_EQ(s->isConnected(), 1);

    // Two frames in one write, then one frame a byte at a time.
    ASSERT_TRUE(peer.send(0, concat({frame({0x01, 0xAA}), frame({0x02})})));
    const Bytes third = frame({0x03, 4, 5, 6});
    // Writing byte by byte with a short pause makes it likely that the client reads the frame in
    // many pieces, splitting its length and body.
    for (uint8_t b : third) {
        ASSERT_TRUE(peer.send(0, {b}));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One accepted event plus three packets.
    ASSERT_TRUE(handler.waitKinds(4));
    const auto ev = handler.events();
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(ev[1].body, (Bytes{0x01, 0xAA}));
    EXPECT_EQ(ev[2].body, (Bytes{0x02}));
    EXPECT_EQ(ev[3].body, (Bytes{0x03, 4, 5, 6}));

    const Bytes out = frame({9, 9, 9});
    // send passes the bytes on as they are: the caller does the framing, and the peer must receive
    // exactly what was handed in.
    s->send(out.data(), static_cast<uint32_t>(out.size()));
    ASSERT_TRUE(peer.waitReceived(0, out.size()));
    EXPECT_EQ(peer.received(0), out);
}

TEST_F(NetLayer, LongStreamArrivesWholeAndInOrder) {
    Session s = connectToPeer();
    // Far more than the receive buffer in one write, with frames of changing sizes, so that frames
    // straddle every read and every buffer wrap.
    Bytes stream;
    std::vector<Bytes> bodies;
    for (int i = 0; i < 3000; ++i) {
        // Sizes run from 1 to 2000 without a regular rhythm: i = 1 gives 1 + 7919 % 2000 = 1920.
        // The fill holds the low byte of i and the first byte the next higher one, so frame 300
        // starts with 1 and goes on with 44, and a lost or swapped frame shows.
        Bytes body(1 + (i * 7919) % 2000, static_cast<uint8_t>(i));
        body[0] = static_cast<uint8_t>(i >> 8);
        bodies.push_back(body);
        const Bytes f = frame(body);
        stream.insert(stream.end(), f.begin(), f.end());
    }
    // Guards the test's own premise: if the receive buffer were enlarged, the stream might no
    // longer wrap around it.
    ASSERT_GT(stream.size(), 2u * kReceiveBufferSize);
    ASSERT_TRUE(peer.send(0, stream));
    ASSERT_TRUE(handler.waitKinds(1 + bodies.size(), std::chrono::seconds(20)));
    const auto ev = handler.events();
    ASSERT_EQ(ev.size(), 1 + bodies.size());
    for (std::size_t i = 0; i < bodies.size(); ++i) ASSERT_EQ(ev[1 + i].body, bodies[i]) << i;
    EXPECT_EQ(s->isConnected(), 1);
    EXPECT_EQ(readEngineLog("net/decoder.log").find("too large data"), std::string::npos);
}

TEST_F(NetLayer, MalformedFramesCloseTheSessionAtOnce) {
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"wrong start byte", {0x00, 0, 0, 0, 1, 7, 0xAF}},
        {"wrong end byte", {0xAE, 0, 0, 0, 1, 7, 0x00}},
        {"length 0", concat({frameHead(0), {0xAF, 0}})},
        {"length above 30720", concat({frameHead(30721), {0, 0}})},
        {"length 0xFFFFFFFF", concat({frameHead(0xFFFFFFFF), {0, 0}})},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The handler keeps its events across the cases, so each case counts from here. It adds
        // four: accepted, the good packet and two closes.
        const std::size_t before = handler.events().size();
        ASSERT_EQ(connectRemote("127.0.0.1", peer.port()), 1);
        ASSERT_TRUE(peer.waitAccepted(index + 1));
        ASSERT_TRUE(handler.waitKinds(before + 1));
        // A good frame first, then the bad bytes in the same write.
        ASSERT_TRUE(peer.send(index, concat({frame({0x42}), c.bytes})));
        ASSERT_TRUE(handler.waitKinds(before + 4));
        const auto ev = handler.events();
        EXPECT_EQ(ev[before].kind, "accepted");
        EXPECT_EQ(ev[before + 1].kind, "packet");
        EXPECT_EQ(ev[before + 1].body, Bytes{0x42});
        EXPECT_EQ(ev[before + 2].kind, "close");
        EXPECT_EQ(ev[before + 3].kind, "close");
        EXPECT_TRUE(peer.waitClosedByClient(index)) << "the socket is closed, not left waiting";
        // This is the session of the current case, because the handler replaces it with each
        // accepted one.
        EXPECT_EQ(handler.lastSession()->isConnected(), 0);
        ++index;
    }
    // Each socket is closed only when its session is freed, after which nothing is reported for it.
    for (const auto& e : handler.events()) EXPECT_NE(e.kind, "exception");
}

TEST_F(NetLayer, ServerDropGivesExceptionThenClose) {
    Session s = connectToPeer();
    peer.close(0);
    ASSERT_TRUE(handler.waitKinds(3));
    // A connection dropped by the other side reports an exception and one close, unlike a close by
    // the game or a bad frame, which report close twice and no exception.
    EXPECT_EQ(handler.kinds(), (Kinds{"accepted", "exception", "close"}));
    EXPECT_EQ(s->isConnected(), 0);
    EXPECT_NE(readEngineLog("net/sstat.log").find("Session reading error:127.0.0.1:"), std::string::npos);
}

TEST_F(NetLayer, RefusedPortGivesExceptionThenClose) {
    // The call still returns 1: a refusal is found later and told through the handler, without an
    // accepted event before it.
    ASSERT_EQ(connectRemote("127.0.0.1", support_net::refusedPort()), 1);
    ASSERT_TRUE(handler.waitKinds(2));
    // Once the session is freed nothing more can be reported for it.
    ASSERT_TRUE(eventually([] { return netSessionCount() == 0; }));
    EXPECT_EQ(handler.kinds(), (Kinds{"exception", "close"}));
}

TEST_F(NetLayer, FailedLookupGivesExceptionThenClose) {
    // The resolver answers with text, and a "0*" in front of the host marks a failed lookup. Here
    // each name fails, so the test does not depend on a real name server.
    setHostResolver([](const std::string& host) { return "0*" + host; });
    ASSERT_EQ(connectRemote("no-such-host.invalid", 4000), 1);
    ASSERT_TRUE(handler.waitKinds(2));
    ASSERT_TRUE(eventually([] { return netSessionCount() == 0; }));
    EXPECT_EQ(handler.kinds(), (Kinds{"exception", "close"}));
    EXPECT_NE(readEngineLog("net/sstat.log").find("Session other error:no-such-host.invalid:4000"),
              std::string::npos);
}

TEST_F(NetLayer, LongHostNamesAreCarriedWhole) {
    // Only the complete name resolves. Had it been cut short on the way, the lookup would fail and
    // no session would be accepted.
    setHostResolver([](const std::string& host) {
        return host == "a-rather-long-host-name.game.test" ? std::string("127.0.0.1") : "0*" + host;
    });
    Session s = connectToPeer("a-rather-long-host-name.game.test");
    ASSERT_TRUE(s);
    EXPECT_EQ(std::string(s->getName()), "a-rather-long-host-name.game.test:" + std::to_string(peer.port()));
    EXPECT_EQ(handler.kinds(), (Kinds{"accepted"}));
}

TEST_F(NetLayer, PortOutOfRangeIsAConnectError) {
    // 70000 does not fit a 16-bit port; cut to 16 bits it would become 70000 - 65536 = 4464 and
    // reach for a wrong port. Instead the one event is connectError, and no exception or close
    // follows.
    ASSERT_EQ(connectRemote("127.0.0.1", 70000), 1);
    ASSERT_TRUE(handler.waitKinds(1));
    EXPECT_EQ(handler.kinds(), (Kinds{"connectError"}));
    EXPECT_EQ(handler.lastReason(), "socket connect error");
    EXPECT_NE(readEngineLog("net/sstat.log").find("CreateRemoteSession,error:127.0.0.1:70000"),
              std::string::npos);
}

TEST_F(NetLayer, ConnectTimeOutGivesExceptionThenClose) {
    support_net::StalledListener stalled;
    // Shortens the limit before connecting, so the attempt to a listener that never completes it
    // ends soon. The 10 second wait leaves ample room over the 300 ms.
    setSessionTimeoutMs(300);
    ASSERT_EQ(connectRemote("127.0.0.1", stalled.port()), 1);
    ASSERT_TRUE(handler.waitKinds(2, std::chrono::seconds(10)));
    EXPECT_EQ(handler.kinds(), (Kinds{"exception", "close"}));
    const std::string log = readEngineLog("net/sstat.log");
    EXPECT_NE(log.find("error:127.0.0.1:" + std::to_string(stalled.port())), std::string::npos) << log;
}

TEST_F(NetLayer, GameCloseReportsClosedTwiceAndClosesTheSocket) {
    Session s = connectToPeer();
    s->close();
    EXPECT_EQ(s->isConnected(), 0);
    // No wait stands before this check: both close reports are made inside close itself.
    EXPECT_EQ(handler.kinds(), (Kinds{"accepted", "close", "close"})) << "reported before close returns";
    // The socket is closed only when the session is freed: nothing more is reported for it after that.
    EXPECT_TRUE(peer.waitClosedByClient(0));
    // The test still holds s, so the count does not include references kept by the game. The
    // object stays usable, and the calls below rely on that.
    EXPECT_EQ(netSessionCount(), 0u);
    // A send and a close after the close do nothing.
    const Bytes late = frame({1});
    s->send(late.data(), static_cast<uint32_t>(late.size()));
    s->close();
    EXPECT_TRUE(peer.received(0).empty());
    EXPECT_EQ(handler.kinds().size(), 3u);
}

TEST_F(NetLayer, GameCloseDuringTrafficBothWays) {
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const std::size_t before = handler.events().size();
        ASSERT_EQ(connectRemote("127.0.0.1", peer.port()), 1);
        ASSERT_TRUE(peer.waitAccepted(round + 1));
        ASSERT_TRUE(handler.waitKinds(before + 1));
        Session s = handler.lastSession();
        std::atomic<bool> stop{false};
        // The thread writes until it is told to stop or the closed socket makes send fail. It uses
        // locals of this round by reference, so it must be joined before the round ends. Only
        // EXPECT may stand between here and the join: a failed ASSERT would return with the thread
        // still running and end the process.
        std::thread server([&] {
            const Bytes burst = concat({frame(Bytes(300, 1)), frame(Bytes(5, 2)), frame(Bytes(1000, 3))});
            while (!stop.load() && peer.send(round, burst)) {
            }
        });
        const Bytes out = frame(Bytes(200, 9));
        for (int i = 0; i < 200; ++i) s->send(out.data(), static_cast<uint32_t>(out.size()));
        // Gives both directions time to be busy, so that close falls in the middle of reads and
        // writes.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        s->close();
        EXPECT_TRUE(peer.waitClosedByClient(round));
        stop = true;
        server.join();
        // The client closed the socket, so the session is freed: nothing more comes for it.
        const auto ev = handler.events();
        std::size_t closes = 0, afterClose = 0;
        for (std::size_t i = before; i < ev.size(); ++i) {
            // Events of earlier rounds lie before the start index; the id check also leaves out
            // anything that belongs to another session.
            if (ev[i].sessionId != s->getId()) continue;
            if (ev[i].kind == "close")
                ++closes;
            else if (closes > 0)
                ++afterClose;
        }
        EXPECT_EQ(closes, 2u);
        EXPECT_EQ(afterClose, 0u);
    }
}

TEST_F(NetLayer, SendLimitIs30720Bytes) {
    Session s = connectToPeer();
    // Exactly the limit, sent without a frame because the limit applies to the raw bytes of one
    // send.
    Bytes big(30720, 0x5A);
    s->send(big.data(), static_cast<uint32_t>(big.size()));
    Bytes tooBig(30721, 0x33);
    // One byte over: the whole buffer is dropped, not cut, and the session stays open for the
    // marker. The peer should therefore see 30720 + 3 = 30723 bytes.
    s->send(tooBig.data(), static_cast<uint32_t>(tooBig.size()));
    const Bytes marker{1, 2, 3};
    s->send(marker.data(), 3);
    ASSERT_TRUE(peer.waitReceived(0, 30723));
    // Had the larger one gone out, its bytes would stand where the marker is.
    const Bytes got = peer.received(0);
    ASSERT_GE(got.size(), 30723u);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 30720), big);
    EXPECT_EQ(Bytes(got.begin() + 30720, got.begin() + 30723), marker);
    EXPECT_NE(readEngineLog("net/sstat.log").find("too large packet:thread receivedPacket"),
              std::string::npos);
}

TEST_F(NetLayer, SessionIdsCountUpAcrossSessions) {
    const uint32_t first = SocketSession::lastId() + 1;
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(connectRemote("127.0.0.1", peer.port()), 1);
        // Waiting for each acceptance before the next connect ties lastSession to this connection
        // and fixes the order in which ids are given out.
        ASSERT_TRUE(handler.waitKinds(i + 1));
        EXPECT_EQ(handler.lastSession()->getId(), first + i);
    }
}

TEST(NetLayerListener, AcceptedSocketsBecomeSessions) {
    RecordingHandler h;
    // A port on which nothing listens also serves to find one that the layer can listen on.
    const int port = support_net::refusedPort();
    ASSERT_EQ(initNet(&h, 2, port, "127.0.0.1"), 1);
    EXPECT_EQ(netListenPort(), port);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(static_cast<uint16_t>(port));
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin), 0);
    ASSERT_TRUE(h.waitKinds(1));
    sockaddr_in local{};
    socklen_t len = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len);
    // An accepted session is named after the remote end, which is this client socket's own
    // address; the system chose its port, so it is read back from the socket.
    EXPECT_EQ(std::string(h.lastSession()->getName()), "127.0.0.1:" + std::to_string(ntohs(local.sin_port)));
    const Bytes f = frame({7, 7});
    ASSERT_EQ(::write(fd, f.data(), f.size()), static_cast<ssize_t>(f.size()));
    ASSERT_TRUE(h.waitKinds(2));
    EXPECT_EQ(h.events()[1].body, (Bytes{7, 7}));
    ::close(fd);
    // Closing the client socket adds the last two of four events: the exception and one close, as
    // when a server drops a connection.
    ASSERT_TRUE(h.waitKinds(4));
    EXPECT_EQ(h.kinds(), (Kinds{"accepted", "packet", "exception", "close"}));
    h.clearSessions();
    shutdownNet();
}

}  // namespace
