/*
 * XORs packet bodies with a keystream generated from a scrambled key. One record behind a mutex
 * holds the parameters, the key copy and the generator state. setPacketCode copies the key,
 * scrambles it in mode 2, schedules the state from it and publishes an immutable snapshot. The
 * packet functions fetch that snapshot under the lock and then work without it. Installing
 * defaults does not change the parameters, so setCipherDefaults has to run before initPacketCipher
 * to have an effect there.
 */
#include "engine_net/PacketCipher.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

struct CipherGlobals {
    std::mutex mutex;
    CipherParameters params;
    CipherDefaults defaults;
    std::array<uint8_t, kCipherKeyCapacity> keyStore{};
    CipherState state;
    std::shared_ptr<const CipherSnapshot> snapshot = std::make_shared<CipherSnapshot>();
};

CipherGlobals& globals() {
    static CipherGlobals g;
    return g;
}

// Caller holds the mutex.
void publishLocked(CipherGlobals& g) {
    // A new object replaces the old one instead of being edited, because readers may still hold
    // the previous snapshot outside the lock.
    auto snap = std::make_shared<CipherSnapshot>();
    snap->mode = g.params.mode;
    snap->mask = g.params.mask;
    snap->width = g.params.width;
    snap->state = g.state;
    g.snapshot = std::move(snap);
}

// Bits 0..k set, in 32 bits.
uint32_t maskBits(uint32_t k) {
    // The branch avoids a shift by 32 or more, which is undefined; k reaches 63 when the modulus
    // is 64. For k = 3 the result is 0xF.
    return k >= 31 ? 0xFFFFFFFFu : ((1u << (k + 1)) - 1u);
}

uint64_t unitMask(int width) {
    return width >= 8 ? ~uint64_t{0} : ((uint64_t{1} << (8 * width)) - 1u);
}

uint64_t readUnit(const uint8_t* p, int width) {
    uint64_t v = 0;
    for (int i = 0; i < width; ++i) v = (v << 8) | p[i];
    return v;
}

void writeUnit(uint8_t* p, int width, uint64_t v) {
    for (int i = width - 1; i >= 0; --i) {
        p[i] = static_cast<uint8_t>(v);
        v >>= 8;
    }
}

// One scrambler sequence: step counter, running value, key value and chain.
struct Scrambler {
    uint32_t n = 0;
    uint32_t c = 0;
    uint32_t a = 0;
    uint32_t modulus = 32;
    uint64_t chain = 0;

    void step(uint8_t* unit, int width) {
        // n, c and a carry over from unit to unit, so the order of visits shapes the result. From
        // n = c = a = 0 with modulus 32, g, c, h and k all become 1 and m is 0; since h equals g,
        // t becomes 3 and a turns into 2 | 8 = 0xA.
        const uint32_t g = (n + 1) % modulus;
        c = c + (a & maskBits(g)) + 1u;
        const uint32_t h = c % modulus;
        const uint32_t k = ((a & maskBits(h)) + c) % modulus;
        uint32_t m = a & maskBits(k);
        if (width >= 4) m &= 0x7FFFFFFFu;
        // Moves t off g, as equal positions would flip one bit of a instead of two. With modulus
        // 64, positions 32 apart still fold onto one bit.
        const uint32_t t = (h == g) ? (n + 3) % modulus : h;
        a ^= (1u << (g % 32)) | (1u << (t % 32));
        const uint64_t u = readUnit(unit, width);
        writeUnit(unit, width, (u ^ chain ^ m) & unitMask(width));
        chain = u;
        ++n;
    }
};

uint64_t chainStart(std::size_t length, int32_t keyValue, uint32_t seed, int width) {
    if (width >= 8) {
        // The seed is sign-extended before the complement while the key value is zero-extended:
        // seed 0x80000000 gives 0x000000007FFFFFFF.
        const uint64_t notSeed = ~static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(seed)));
        return static_cast<uint64_t>(length) ^ static_cast<uint64_t>(static_cast<uint32_t>(keyValue)) ^
               notSeed;
    }
    const uint32_t v = static_cast<uint32_t>(length) ^ static_cast<uint32_t>(keyValue) ^ ~seed;
    return v & unitMask(width);
}

// Byte routine for short keys and tails.
void scrambleKeyBytes(uint8_t* bytes, std::size_t len, uint32_t a, uint32_t seed) {
    if (len == 0) return;
    Scrambler s;
    s.a = a;
    s.modulus = 32;
    // Up to four bytes go last to first, and the seed plays no part. Longer input goes in words
    // from the end, then the leftover head bytes: for 7 bytes, the word at offset 3, then bytes 2,
    // 1 and 0.
    if (len < 5) {
        s.chain = 0;
        for (std::size_t i = len; i-- > 0;) s.step(bytes + i, 1);
        return;
    }
    s.chain = chainStart(len, static_cast<int32_t>(a), seed, 4);
    const std::size_t words = len / 4;
    for (std::size_t w = 0; w < words; ++w) s.step(bytes + len - 4 * (w + 1), 4);
    for (std::size_t i = len % 4; i-- > 0;) s.step(bytes + i, 1);
}

// The byte limit is inclusive, so a key above it holds at least three whole units; modulus is the
// unit's size in bits.
struct WidthRule {
    int width;
    std::size_t byteRoutineUpTo;
    uint32_t modulus;
};

WidthRule widthRule(int width) {
    switch (width) {
        case 1:
            return {1, 2, 8};
        case 2:
            return {2, 5, 16};
        case 8:
            return {8, 23, 64};
        default:
            return {4, 11, 32};
    }
}

}  // namespace

int cipherWidthFor(int64_t number) {
    // Compared before narrowing, so 0x100000001 gives 4 rather than 1.
    if (number == 1 || number == 2 || number == 8) return static_cast<int>(number);
    return 4;
}

void scrambleKeyWith(uint8_t* bytes, std::size_t length, int32_t keyValue, int width, uint32_t seed) {
    if (!bytes || length == 0) return;
    const WidthRule rule = widthRule(width);
    if (length <= rule.byteRoutineUpTo) {
        scrambleKeyBytes(bytes, length, static_cast<uint32_t>(keyValue), seed);
        return;
    }
    Scrambler s;
    s.a = static_cast<uint32_t>(keyValue);
    s.modulus = rule.modulus;
    s.chain = chainStart(length, keyValue, seed, rule.width);
    const std::size_t units = length / rule.width;
    // Even units go first, then odd ones, with the chain running on: five units are taken as 0, 2,
    // 4, 1, 3.
    for (std::size_t parity = 0; parity < 2; ++parity)
        for (std::size_t u = parity; u < units; u += 2) s.step(bytes + u * rule.width, rule.width);
    const std::size_t done = units * rule.width;
    // The tail starts a fresh Scrambler, but with the key value as the steps above left it.
    scrambleKeyBytes(bytes + done, length - done, s.a, seed);
}

void scrambleKey(uint8_t* bytes, std::size_t length, int32_t keyValue, int width) {
    // cipherParameters takes the mutex, so code that already holds it must use scrambleKeyWith.
    const CipherParameters p = cipherParameters();
    scrambleKeyWith(bytes, length, keyValue, width ? width : p.width, p.seed);
}

void buildCipherState(CipherState& state, const uint8_t* key, std::size_t length) {
    if (!key || length < 1) return;
    state.i = 0;
    state.j = 0;
    for (int x = 0; x < 256; ++x) state.s[x] = static_cast<uint8_t>(x);
    uint32_t v = 0;
    std::size_t p = 0;
    std::size_t w = 0;
    for (int x = 0; x < 256; ++x) {
        const uint32_t sx = state.s[x];
        // v keeps all 32 bits between rounds; only its low byte picks the swap partner. p walks
        // the key and w counts finished passes: a 3-byte key adds key[0] to each key byte in
        // rounds 0 to 2, then key[1] in rounds 3 to 5.
        v = sx ^ (sx + 2u * v) ^ (static_cast<uint32_t>(key[w % length]) + key[p]);
        std::swap(state.s[x], state.s[v & 0xFFu]);
        if (++p == length) {
            p = 0;
            ++w;
        }
    }
}

namespace {

struct Generator {
    uint32_t i;
    uint32_t j;
    std::array<uint8_t, 256> s;

    explicit Generator(const CipherState& st) : i(st.i & 0xFF), j(st.j & 0xFF), s(st.s) {}

    uint8_t next() {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        return s[(s[i] + s[j]) & 0xFF];
    }
};

}  // namespace

void applyKeystream(const CipherState& state, int width, uint8_t* buffer, std::size_t length) {
    if (!buffer || length == 0) return;
    Generator gen(state);
    std::size_t pos = 0;
    switch (width) {
        case 1:
            for (; pos < length; ++pos) {
                buffer[pos] ^= gen.next();
                gen.next();
                gen.next();
                gen.next();
            }
            break;
        case 2:
            // Two outputs of each four are dropped. For 5 bytes, outputs 0, 1, 4 and 5 cover the
            // pairs and output 8 covers the last byte.
            for (; pos + 2 <= length; pos += 2) {
                buffer[pos] ^= gen.next();
                buffer[pos + 1] ^= gen.next();
                gen.next();
                gen.next();
            }
            break;
        default: {
            // Widths 4 and 8 use every output byte: plain keystream over the buffer.
            const std::size_t unit = width == 8 ? 8 : 4;
            for (; pos + unit <= length; pos += unit) {
                uint8_t ks[8];
                for (std::size_t k = 0; k < unit; ++k) ks[k] = gen.next();
                for (std::size_t k = 0; k < unit; ++k) buffer[pos + k] ^= ks[k];
            }
            break;
        }
    }
    for (; pos < length; ++pos) buffer[pos] ^= gen.next();
}

uint8_t firstKeystreamByte(const CipherState& state) {
    Generator gen(state);
    return gen.next();
}

void setCipherDefaults(const CipherDefaults& defaults) {
    auto& g = globals();
    std::lock_guard lock(g.mutex);
    g.defaults = defaults;
}

void initPacketCipher() {
    auto& g = globals();
    std::lock_guard lock(g.mutex);
    g.params.width = 4;
    g.params.seed = g.defaults.seed;
    g.params.count = g.defaults.count;
    publishLocked(g);
}

// The scheduled state is not rebuilt: the new width applies from the next snapshot taken, while
// seed and key value wait for the next key scramble.
void setCipherParameters(int64_t widthNumber, uint32_t seed, uint32_t count, int32_t keyValue) {
    auto& g = globals();
    std::lock_guard lock(g.mutex);
    g.params.width = cipherWidthFor(widthNumber);
    g.params.seed = seed;
    g.params.count = count;
    g.params.keyValue = keyValue;
    publishLocked(g);
}

void setPacketCode(const PacketCodeArgs& args, const uint8_t* key, std::size_t keyLength) {
    auto& g = globals();
    std::lock_guard lock(g.mutex);
    // The key block is copied afresh each call, so a repeated call does not scramble twice.
    keyLength = std::min(keyLength, kCipherKeyCapacity);
    if (!key) keyLength = 0;
    g.params.keyLength = keyLength;
    std::memset(g.keyStore.data(), 0, keyLength);
    if (keyLength) std::memcpy(g.keyStore.data(), key, keyLength);

    auto low32 = [](int64_t v) { return static_cast<uint32_t>(static_cast<uint64_t>(v)); };
    // Without both values the parameters stay, yet the copied key is still scheduled below if the
    // stored mode is 2.
    if (args.mode && args.keyValue) {
        if (args.width) {
            // With a width but no seed or no count, these four stay as they were; mode and mask
            // still change.
            if (args.seed && args.count) {
                g.params.width = cipherWidthFor(*args.width);
                g.params.seed = low32(*args.seed);
                g.params.count = low32(*args.count);
                g.params.keyValue = static_cast<int32_t>(low32(*args.keyValue));
            }
        } else {
            g.params.width = 4;
            g.params.seed = g.defaults.seed;
            g.params.count = g.defaults.count;
            g.params.keyValue = static_cast<int32_t>(low32(*args.keyValue));
        }
        g.params.mode = static_cast<int32_t>(low32(*args.mode));
        g.params.mask = low32(*args.keyValue);
    }
    if (g.params.mode == 2 && keyLength > 0) {
        // Runs after the parameters are updated, since the scramble reads them. scrambleKey would
        // try to lock the held mutex again.
        scrambleKeyWith(g.keyStore.data(), keyLength, g.params.keyValue, g.params.width, g.params.seed);
        buildCipherState(g.state, g.keyStore.data(), keyLength);
    }
    publishLocked(g);
}

void resetPacketCipher() {
    auto& g = globals();
    std::lock_guard lock(g.mutex);
    g.params = CipherParameters{};
    g.params.seed = g.defaults.seed;
    g.params.count = g.defaults.count;
    g.keyStore.fill(0);
    g.state = CipherState{};
    publishLocked(g);
}

CipherParameters cipherParameters() {
    auto& g = globals();
    std::lock_guard lock(g.mutex);
    return g.params;
}

std::shared_ptr<const CipherSnapshot> cipherSnapshot() {
    auto& g = globals();
    std::lock_guard lock(g.mutex);
    // The lock covers copying the pointer; the copy keeps its snapshot alive after a later
    // publish.
    return g.snapshot;
}

void packetCipher(uint8_t* buffer, std::size_t length) {
    const auto snap = cipherSnapshot();
    applyKeystream(snap->state, snap->width, buffer, length);
}

void decipherReceived(uint8_t* buffer, std::size_t length) {
    const auto snap = cipherSnapshot();
    if (snap->mode == 2) applyKeystream(snap->state, snap->width, buffer, length);
}
