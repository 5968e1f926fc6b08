// The demo game's packets between its scripts and the demo server. A packet the client sends is the
// engine's head (8-byte command, 1-byte subcommand 0) and then its fields; one the server sends starts
// with its 1-byte command. Numbers are big-endian, texts a 16-bit length and UTF-8 bytes.
//
//   client -> server                          server -> client
//   1 login: name                             1 welcome: player id (u32), x, y (u16), name, text
//   2 move: x, y (u16)                        2 moved: x, y (u16)
//   3 pick: coin index (u8)                   3 picked: coin index (u8), score (u32)
//   6 chat: text                              5 coins: count (u8), then x, y (u16) of each
//                                             6 chat: speaker, text
#pragma once

#include <cstdint>

namespace demo {

inline constexpr uint8_t kLogin = 1;
inline constexpr uint8_t kMove = 2;
inline constexpr uint8_t kPick = 3;
inline constexpr uint8_t kCoins = 5;
inline constexpr uint8_t kChat = 6;

}  // namespace demo
