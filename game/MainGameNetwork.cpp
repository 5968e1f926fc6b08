// The game object's packet and connection operations: they hand the scripts' calls to the connection
// manager, keep the cipher key block, and turn image bytes and zlib blocks of a received packet into an
// image handle and a further packet.
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "engine_net/PacketCipher.h"
#include "engine_res/GameImage.h"
#include "engine_res/ResourceManager.h"
#include "engine_util/QD_AllocManager.h"
#include "game/MainGameV2.h"

namespace {

// The largest packet an inflated block may become: far above any frame, small enough that a block
// announcing more cannot make the game set aside gigabytes.
constexpr int kMaxInflatedPacket = 4 * 1024 * 1024;

// Zeroed scratch bytes, given back when the holder goes.
class ScratchBytes {
public:
    explicit ScratchBytes(size_t size) : bytes_(static_cast<uint8_t*>(QD_AllocManager::getInstance().alloc(size))) {
        if (bytes_) std::memset(bytes_, 0, size);
    }
    ~ScratchBytes() {
        if (bytes_) QD_AllocManager::getInstance().free(&bytes_);
    }
    ScratchBytes(const ScratchBytes&) = delete;
    ScratchBytes& operator=(const ScratchBytes&) = delete;
    uint8_t* get() const { return bytes_; }

private:
    uint8_t* bytes_;
};

int32_t byteLength(const std::string& text) {
    return static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
}

}  // namespace

int MainGameV2::ConnectToHost(const std::string& host, int port, const std::optional<std::string>& decoder) {
    if (!connection_) return 0;
    connection_->closeSession();
    return connection_->connectToHost(host.c_str(), port, decoder ? decoder->c_str() : nullptr);
}

void MainGameV2::CloseSession() {
    if (connection_) connection_->closeSession();
}

std::optional<std::string> MainGameV2::C_GetHostIPInUrl(const std::string& host) {
    char address[255] = {};
    if (!connection_ || !connection_->getHostIP(host.c_str(), address, sizeof address)) return std::nullopt;
    return std::string(address);
}

void MainGameV2::NetPacketprepare(int64_t command, int subcommand, int proxyA, int proxyB) {
    if (connection_) connection_->preparePacket(command, subcommand, proxyA, proxyB);
}

void MainGameV2::PacketAddI(int64_t value, int width) {
    if (connection_) connection_->packetAddInt(value, width);
}

void MainGameV2::PacketAddString(const std::string& text) {
    if (connection_) connection_->packetAddString(text.data(), byteLength(text));
}

void MainGameV2::PacketChars(const std::string& text) {
    if (connection_) connection_->packetAddChars(text.data(), byteLength(text));
}

void MainGameV2::SendPacket() {
    if (connection_) connection_->sendPacket();
}

void MainGameV2::CClearPacketBuffer() {
    if (connection_) connection_->clearPackets();
}

int64_t MainGameV2::UnpackInt(int width) {
    return connection_ ? connection_->unpackInt(width) : 0;
}

std::string MainGameV2::UnpackString() {
    std::string text;
    if (connection_) connection_->unpackString(text);
    return text;
}

std::string MainGameV2::UnpackChars(int count) {
    std::string text;
    if (connection_) connection_->unpackChars(text, count & 0xFF);
    return text;
}

void MainGameV2::UnpackStreams(int flag) {
    if (!connection_) return;
    std::array<uint8_t, 256> block{};
    int length = 0;
    connection_->unpackStream(block.data(), static_cast<int>(block.size()), length);
    if (flag != 1) return;
    packetKey_ = block;
    packetKeyLength_ = static_cast<size_t>(std::clamp(length, 0, static_cast<int>(block.size())));
}

int64_t MainGameV2::UnpackImage(int count) {
    // The count comes from the packet: only bytes that are really there size the buffer.
    if (!connection_ || count < 0 || count > connection_->unpackRemaining()) return 0;
    ScratchBytes bytes(static_cast<size_t>(count));
    if (!bytes.get()) return 0;
    connection_->unpackBytes(bytes.get(), count);
    ResourceManager* manager = ResourceManager::getInstance();
    return CreateCResObject(manager->createImageFromData(manager->newResourceId(), bytes.get(), count));
}

void MainGameV2::UnpackZipData(int length, int size) {
    if (!connection_ || length <= 0 || length > connection_->unpackRemaining()) return;
    ScratchBytes packed(static_cast<size_t>(length));
    if (!packed.get()) return;
    connection_->unpackBytes(packed.get(), length);
    if (size < 1 || size > kMaxInflatedPacket) return;
    ScratchBytes plain(static_cast<size_t>(size));
    if (!plain.get()) return;
    uLongf produced = static_cast<uLongf>(size);
    if (uncompress(plain.get(), &produced, packed.get(), static_cast<uLong>(length)) != Z_OK) return;
    if (produced != static_cast<uLongf>(size)) return;
    connection_->pushPacket(plain.get(), static_cast<uint32_t>(size));
}

void MainGameV2::PacketCode(const PacketCodeArgs& args) {
    setPacketCode(args, packetKey_.data(), packetKeyLength_);
}
