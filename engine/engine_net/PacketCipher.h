#pragma once

// Packet cipher: a keystream generator (256-entry permutation, two indices) keyed by a scrambled key
// block. Every body is processed from the same scheduled state, so ciphering and deciphering are one
// operation. Parameters are process-wide: the game thread changes them, the network thread reads a
// consistent snapshot for the priority lookup.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

inline constexpr std::size_t kCipherKeyCapacity = 256;

// Generator state: indices i, j and the permutation S (values 0..255).
struct CipherState {
    uint32_t i = 0;
    uint32_t j = 0;
    std::array<uint8_t, 256> s{};
};

// What one body needs from the cipher, published as a whole.
struct CipherSnapshot {
    int32_t mode = 0;
    uint32_t mask = 0;  // mode-1 mask; its low 8 bits mask the first received byte
    int width = 4;      // unit width: 1, 2, 4 or 8
    CipherState state;  // all zero until a key is scheduled: zero keystream
};

// Values the shell installs from its settings before the game starts.
struct CipherDefaults {
    uint32_t seed = 0;
    uint32_t count = 0;
};

// Arguments of the script's PacketCode(mode, keyValue [, width, seed, count]); an empty optional is an
// argument that is absent or not a number.
struct PacketCodeArgs {
    std::optional<int64_t> mode;
    std::optional<int64_t> keyValue;
    std::optional<int64_t> width;
    std::optional<int64_t> seed;
    std::optional<int64_t> count;
};

// Everything the game thread keeps besides the snapshot (for tests and diagnostics).
struct CipherParameters {
    int32_t mode = 0;
    uint32_t mask = 0;
    int32_t keyValue = 0;
    int width = 4;
    uint32_t seed = 0;
    uint32_t count = 0;
    std::size_t keyLength = 0;
};

// Width rule of PacketCode's third number: 1, 2 and 8 select themselves, everything else 4.
int cipherWidthFor(int64_t number);

void setCipherDefaults(const CipherDefaults& defaults);
// Width 4 with the installed default seed and count; the mode stays as it is.
void initPacketCipher();
void setCipherParameters(int64_t widthNumber, uint32_t seed, uint32_t count, int32_t keyValue);
// The body of PacketCode: key is the block kept from the server; at most 256 bytes of it are used.
void setPacketCode(const PacketCodeArgs& args, const uint8_t* key, std::size_t keyLength);
// Resets every parameter and the state to the start-up values (mode 0, zero state).
void resetPacketCipher();

CipherParameters cipherParameters();
std::shared_ptr<const CipherSnapshot> cipherSnapshot();

// Scrambles key bytes in place with the routine of the given width (the current one when 0).
void scrambleKey(uint8_t* bytes, std::size_t length, int32_t keyValue, int width = 0);
// The same with explicit seed, for callers that hold their own parameters.
void scrambleKeyWith(uint8_t* bytes, std::size_t length, int32_t keyValue, int width, uint32_t seed);
// The key schedule; a key length of 0 leaves the state unchanged.
void buildCipherState(CipherState& state, const uint8_t* key, std::size_t length);

// XORs the buffer with the keystream of the given width from a copy of the state.
void applyKeystream(const CipherState& state, int width, uint8_t* buffer, std::size_t length);
// applyKeystream with the current snapshot.
void packetCipher(uint8_t* buffer, std::size_t length);
// In mode 2 packetCipher, otherwise nothing.
void decipherReceived(uint8_t* buffer, std::size_t length);
// The first keystream byte of a state: what the first body byte is XORed with, for every width.
uint8_t firstKeystreamByte(const CipherState& state);
