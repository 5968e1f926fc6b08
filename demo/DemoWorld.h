// The demo game's field, shared by the asset writer (which makes the map of it) and the demo server
// (which places the coins and the player by it): 40 x 20 tiles of 32 pixels.
//
//   ~ water   # stone wall   T tree      (these block the way)
//   . grass   , flowers      = sand path @ where players start   $ a coin   f a flag
#pragma once

#include <array>
#include <string_view>
#include <utility>
#include <vector>

namespace demo {

inline constexpr int kTileSize = 32;
inline constexpr int kFieldColumns = 40;
inline constexpr int kFieldRows = 20;

// clang-format off
inline constexpr std::array<std::string_view, kFieldRows> kField = {
    "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
    "~~~TT....,,......~~~~~.....TTT.....,..~~",
    "~~T.......$.......~~~.....T...T..$....~~",
    "~T....,.f.....==...~~..........,.....TT~",
    "~T..........===.....~~~....###.......T.~",
    "~...@..=====.........~~....#$#.....,...~",
    "~....===......,......=====.#.#.........~",
    "~...==....TT.........=====.............~",
    "~..==....TTTT....$...~~...........TT...~",
    "~..=......TT.........~~..$.....,..TTT..~",
    "~..=..,..................f........TT...~",
    "~..====..........,..~~~.....=======....~",
    "~.....====.........~~~.....==.....==...~",
    "~..$.....=====....~~~.....==...$...==..~",
    "~T..........====..~~......=.........==.~",
    "~TT.,..........=====....===....,....$=.~",
    "~TTT.............~~=======.............~",
    "~~TT......,.....~~~~..........TT....~~~~",
    "~~~~....~~~~~~~~~~~~~~~.....TTTT..~~~~~~",
    "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
};
// clang-format on

inline bool blocksTheWay(char tile) {
    return tile == '~' || tile == '#' || tile == 'T';
}

// The pixel centres of the tiles marked with mark, row by row.
inline std::vector<std::pair<int, int>> fieldCentres(char mark) {
    std::vector<std::pair<int, int>> out;
    for (int row = 0; row < kFieldRows; ++row) {
        for (int col = 0; col < kFieldColumns; ++col) {
            if (kField[row][col] == mark)
                out.emplace_back(col * kTileSize + kTileSize / 2, row * kTileSize + kTileSize / 2);
        }
    }
    return out;
}

}  // namespace demo
