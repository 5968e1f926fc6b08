// Frames and packet unpacking: the input's first byte n is followed by n bytes of unpack steps and then
// the received stream. Every whole frame the recogniser finds in the stream is deciphered (the cipher
// mode and key also come from the steps), queued, and dispatched; each dispatched packet is read with
// the steps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine_net/ConnectionManager.h"
#include "engine_net/GameFrame.h"
#include "engine_net/PacketCipher.h"

namespace {

struct Reader : PacketExec, NetScriptNotifier {
    void OnCommand(int) override {
        for (uint8_t step : steps) read(step);
    }
    void notifyConnectState(int) override {}
    void notifyScriptString(const char*, const char*) override {}

    void read(uint8_t step) {
        uint8_t buffer[256];
        int length = 0;
        std::string text;
        switch (step % 7) {
            case 0:
                manager->unpackInt(step >> 3);
                break;
            case 1:
                manager->unpackString(text);
                break;
            case 2:
                manager->unpackChars(text, step >> 3);
                break;
            case 3:
                manager->unpackBytes(buffer, std::min<int>(step >> 3, sizeof buffer));
                break;
            case 4:
                manager->unpackStream(buffer, sizeof buffer, length);
                if (length > static_cast<int>(sizeof buffer)) std::abort();
                break;
            case 5:
                manager->unpackStream(nullptr, 0, length);
                break;
            default:
                manager->unpackStream(buffer, step >> 3, length);
                if (length > (step >> 3)) std::abort();
                break;
        }
    }

    ConnectionManager* manager = nullptr;
    std::vector<uint8_t> steps;
};

int stopAtBadFrame(const uint8_t*, uint32_t, uint32_t*, uint32_t*, uint32_t*, void* user) {
    *static_cast<bool*>(user) = true;
    return 0;
}

// The cipher of the run: mode 0, 1 or 2 and a key of up to 16 bytes, from the first steps.
void setCipher(const std::vector<uint8_t>& steps) {
    resetPacketCipher();
    if (steps.empty()) return;
    PacketCodeArgs args;
    args.mode = steps[0] % 3;
    args.keyValue = steps.size() > 1 ? steps[1] : 0;
    args.width = steps.size() > 2 ? steps[2] % 9 : 4;
    const size_t keyLength = std::min<size_t>(steps.size(), 16);
    setPacketCode(args, steps.data(), keyLength);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ConnectionManager* manager = new ConnectionManager;
    static Reader reader;
    if (size == 0) return 0;
    const size_t stepCount = std::min<size_t>(data[0], size - 1);
    reader.manager = manager;
    reader.steps.assign(data + 1, data + 1 + stepCount);
    manager->setGame(&reader);
    manager->setNotifier(&reader);
    setCipher(reader.steps);

    const uint8_t* stream = data + 1 + stepCount;
    uint32_t left = static_cast<uint32_t>(size - 1 - stepCount);
    bool bad = false;
    while (left > 0 && !bad) {
        // A copy of exactly the bytes left, so that a read past them is caught.
        std::vector<uint8_t> rest(stream, stream + left);
        uint32_t head = 0, body = 0, consumed = 0;
        if (recognizeFrame(stopAtBadFrame, rest.data(), left, &head, &body, &consumed, &bad) != 1) break;
        if (consumed > left || head + body > consumed) std::abort();
        std::vector<uint8_t> packet(stream + head, stream + head + body);
        decipherReceived(packet.data(), packet.size());
        manager->pushPacket(packet.data(), static_cast<uint32_t>(packet.size()));
        stream += consumed;
        left -= consumed;
    }
    while (manager->receivedCount() > 0) manager->update();
    manager->clearPackets();
    return 0;
}
