/*
 * Turns text into Base64 of its DES ciphertext and back. base64StringFromText pads, encrypts and
 * encodes; textFromBase64String decodes, decrypts, strips the padding and accepts the result only
 * as UTF-8, giving nothing when a step fails. Both directions need the same key, which is set up
 * afresh in each call, so no state is shared between calls.
 */
#include "sdk/core/Des_Base64.h"

#include <nettle/des.h>

#include <cstring>

#include "sdk/core/Utf8.h"

namespace sdk {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void setKey(des_ctx& ctx, const std::string& key) {
    // The key is fitted to DES_KEY_SIZE, 8 bytes: "abc" is followed by five zero bytes, and a key
    // of ten bytes loses its last two.
    uint8_t bytes[DES_KEY_SIZE] = {};
    std::memcpy(bytes, key.data(), key.size() < DES_KEY_SIZE ? key.size() : DES_KEY_SIZE);
    // Weak keys are accepted, as every reader of the stored records must accept them.
    (void)des_set_key(&ctx, bytes);
}

int base64Digit(uint8_t c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Padding signs are skipped like white space, wherever they stand; the decoder finds the end from
// the number of digits left over.
bool isSkipped(uint8_t c) {
    return c == '=' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::optional<Bytes> Des_Base64::DESEncrypt(const Bytes& data, const std::string& key) {
    des_ctx ctx;
    setKey(ctx, key);
    // The padding is 1 to 8 bytes, each holding its count: 5 bytes of data gain three bytes of 3,
    // and 8 bytes gain a whole block of 8s. Since it is never absent, decryption can always tell
    // it from data.
    const size_t pad = DES_BLOCK_SIZE - data.size() % DES_BLOCK_SIZE;
    Bytes plain(data);
    plain.insert(plain.end(), pad, static_cast<uint8_t>(pad));
    Bytes out(plain.size());
    des_encrypt(&ctx, plain.size(), out.data(), plain.data());
    return out;
}

std::optional<Bytes> Des_Base64::DESDecrypt(const Bytes& data, const std::string& key) {
    // des_decrypt takes whole blocks only, and out.back() below needs at least one byte.
    if (data.empty() || data.size() % DES_BLOCK_SIZE != 0) return std::nullopt;
    des_ctx ctx;
    setKey(ctx, key);
    Bytes out(data.size());
    des_decrypt(&ctx, data.size(), out.data(), data.data());
    const uint8_t pad = out.back();
    // Checking the range first keeps the loop's start and the erase inside the buffer.
    if (pad == 0 || pad > DES_BLOCK_SIZE) return std::nullopt;
    for (size_t i = out.size() - pad; i < out.size(); ++i) {
        if (out[i] != pad) return std::nullopt;
    }
    out.erase(out.end() - pad, out.end());
    return out;
}

std::string Des_Base64::base64EncodedStringFrom(const Bytes& data) {
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    for (size_t i = 0; i < data.size(); i += 3) {
        const size_t n = data.size() - i < 3 ? data.size() - i : 3;
        // Three bytes form 24 bits, read as four digits of 6 bits. The single byte 0x41 gives 16
        // and 16, hence "QQ==".
        uint32_t group = uint32_t(data[i]) << 16;
        if (n > 1) group |= uint32_t(data[i + 1]) << 8;
        if (n > 2) group |= data[i + 2];
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += n > 1 ? kAlphabet[(group >> 6) & 63] : '=';
        out += n > 2 ? kAlphabet[group & 63] : '=';
    }
    return out;
}

std::optional<Bytes> Des_Base64::dataWithBase64EncodedString(const std::string& text) {
    Bytes out;
    uint32_t group = 0;
    int count = 0;
    for (unsigned char c : text) {
        if (c >= 0x80) return std::nullopt;
        if (isSkipped(c)) continue;
        const int digit = base64Digit(c);
        if (digit < 0) return std::nullopt;
        group = (group << 6) | static_cast<uint32_t>(digit);
        if (++count == 4) {
            out.push_back(static_cast<uint8_t>(group >> 16));
            out.push_back(static_cast<uint8_t>(group >> 8));
            out.push_back(static_cast<uint8_t>(group));
            group = 0;
            count = 0;
        }
    }
    // A lone digit holds 6 bits, too few for a byte. Two digits hold 12 bits, whose low 4 are
    // dropped: "QQ" gives 1040 >> 4 = 65. Three hold 18 and yield two bytes.
    if (count == 1) return std::nullopt;
    if (count == 2) out.push_back(static_cast<uint8_t>(group >> 4));
    if (count == 3) {
        out.push_back(static_cast<uint8_t>(group >> 10));
        out.push_back(static_cast<uint8_t>(group >> 2));
    }
    return out;
}

std::string Des_Base64::base64StringFromText(const std::optional<std::string>& text, const std::string& key) {
    if (!text || text->empty()) return "";
    auto cipher = DESEncrypt(Bytes(text->begin(), text->end()), key);
    if (!cipher) return "";
    return base64EncodedStringFrom(*cipher);
}

std::optional<std::string> Des_Base64::textFromBase64String(const std::optional<std::string>& base64,
                                                            const std::string& key) {
    // Absent or empty input is empty text, not a failure, mirroring base64StringFromText.
    if (!base64 || base64->empty()) return std::string();
    auto data = dataWithBase64EncodedString(*base64);
    if (!data) return std::nullopt;
    auto plain = DESDecrypt(*data, key);
    if (!plain || !isUtf8(plain->data(), plain->size())) return std::nullopt;
    return std::string(plain->begin(), plain->end());
}

}  // namespace sdk
