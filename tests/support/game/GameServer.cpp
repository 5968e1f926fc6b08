/*
 * Turns the raw bytes of a peer connection into frame bodies and back. A frame is the byte 0xAE, a
 * big-endian 32-bit body length, the body and the byte 0xAF.
 */
#include "game/GameServer.h"

#include <thread>

namespace testgame {

Bytes packetHead(uint64_t command, uint8_t subcommand) {
    return testres::BeWriter().u64(command).u8(subcommand).data();
}

std::vector<Bytes> frameBodies(const Bytes& received) {
    std::vector<Bytes> bodies;
    size_t at = 0;
    // A frame is at least five bytes of head; at moves only past frames found whole, so the
    // subtraction can't wrap.
    while (received.size() - at >= 5 && received[at] == 0xAE) {
        const uint32_t length = uint32_t(received[at + 1]) << 24 | uint32_t(received[at + 2]) << 16 |
                                uint32_t(received[at + 3]) << 8 | uint32_t(received[at + 4]);
        // The length is widened before 1 is added, so 0xFFFFFFFF can't wrap to 0. A 2-byte body
        // needs 8 bytes in total.
        if (received.size() - at - 5 < size_t{length} + 1 || received[at + 5 + length] != 0xAF) break;
        bodies.emplace_back(received.begin() + static_cast<long>(at + 5),
                            received.begin() + static_cast<long>(at + 5 + length));
        at += 5 + size_t{length} + 1;
    }
    return bodies;
}

std::optional<std::vector<Bytes>> GameServer::waitBodies(int index, size_t count, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (true) {
        std::vector<Bytes> got = bodies(index);
        if (got.size() >= count) return got;
        // Checked after the bodies, so even a zero time-out gets one look.
        if (std::chrono::steady_clock::now() > end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool GameServer::sendAll(int index, const std::vector<Bytes>& bodies) {
    Bytes all;
    for (const Bytes& body : bodies) {
        const Bytes framed = support_net::frame(body);
        all.insert(all.end(), framed.begin(), framed.end());
    }
    return peer_.send(index, all);
}

}  // namespace testgame
