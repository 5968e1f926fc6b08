// The demo game's sounds, synthesised: 16-bit mono wave files at 22050 Hz.
#pragma once

#include <cstdint>
#include <vector>

namespace demoart {

using Bytes = std::vector<uint8_t>;

Bytes stepSound();  // a soft footstep
Bytes coinSound();  // a rising two-note chime
Bytes chatSound();  // a short blip
Bytes musicLoop();  // eight seconds that loop without a seam

}  // namespace demoart
