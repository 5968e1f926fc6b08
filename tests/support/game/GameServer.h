// A game server on 127.0.0.1 for the script API's tests: it accepts the client through the framed peer,
// cuts what the client sent into frame bodies, and sends bodies framed. Bodies are built with the
// resource writers' big-endian writer. Ciphered bodies are the test's business: the server sends and
// records bytes as they are.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FramedPeer.h"
#include "res/ResWriters.h"

namespace testgame {

using testres::Bytes;

// The head the client writes before a packet's fields: the 8-byte command and the subcommand byte.
Bytes packetHead(uint64_t command, uint8_t subcommand);

// Frame bodies in bytes received; a frame cut short or malformed ends the list.
std::vector<Bytes> frameBodies(const Bytes& received);

class GameServer {
public:
    GameServer() = default;
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    int port() const { return peer_.port(); }
    bool waitConnected(int count = 1, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        return peer_.waitAccepted(count, timeout);
    }
    // The bodies connection index sent so far.
    std::vector<Bytes> bodies(int index) { return frameBodies(peer_.received(index)); }
    // Waits until connection index has sent count bodies; the bodies, or nothing on time-out.
    std::optional<std::vector<Bytes>> waitBodies(int index, size_t count,
                                                  std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // One body framed, or several in one write.
    bool send(int index, const Bytes& body) { return peer_.send(index, support_net::frame(body)); }
    bool sendAll(int index, const std::vector<Bytes>& bodies);
    // Bytes as they are (malformed frames).
    bool sendRaw(int index, const Bytes& bytes) { return peer_.send(index, bytes); }
    // Closes connection index from the server's side.
    void drop(int index) { peer_.close(index); }
    bool waitClosedByClient(int index) { return peer_.waitClosedByClient(index); }

private:
    support_net::FramedPeer peer_;
};

}  // namespace testgame
