/*
 * Synthesises the demo's short effects and its eight-second music loop as complete WAV files in
 * memory. Each public function sizes a float buffer with silence, which fixes the sound's length,
 * adds tones or decaying noise to it, and passes it to wave, which writes the header and the
 * 16-bit samples. Tones add up, so levels must keep overlapping notes within -1..1, beyond which
 * wave clips them.
 */
#include "Sounds.h"

#include <algorithm>
#include <cmath>

#include "Canvas.h"

namespace demoart {

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979;

void put(Bytes& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));  // little-endian
}

Bytes wave(const std::vector<float>& samples) {
    Bytes out;
    const auto data = static_cast<uint32_t>(samples.size() * 2);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first 8 bytes: 44 header bytes minus 8, plus the samples.
    put(out, 36 + data, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(out, 16, 4);
    put(out, 1, 2);  // PCM
    put(out, 1, 2);  // mono
    put(out, kRate, 4);
    put(out, kRate * 2, 4);
    put(out, 2, 2);
    put(out, 16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put(out, data, 4);
    // Clamped first, because converting a float outside the range of int16_t is undefined.
    for (float s : samples)
        put(out, static_cast<uint16_t>(static_cast<int16_t>(std::clamp(s, -1.0f, 1.0f) * 32000)), 2);
    return out;
}

std::vector<float> silence(double seconds) {
    return std::vector<float>(static_cast<size_t>(seconds * kRate), 0.0f);
}

// A tone with a quick attack and an exponential decay, added into samples from start.
void addTone(std::vector<float>& samples, double start, double seconds, double hz, double level,
             double decay) {
    const auto from = static_cast<size_t>(start * kRate);
    const auto n = static_cast<size_t>(seconds * kRate);
    for (size_t i = 0; i < n && from + i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        // Rises over 5 ms, decays, and fades out over the last 10 ms, so a tone starts and ends at
        // zero without a click.
        const double envelope =
            std::min(1.0, t * 200) * std::exp(-t * decay) * std::min(1.0, (seconds - t) * 100);
        const double s = std::sin(2 * kPi * hz * t) + 0.3 * std::sin(4 * kPi * hz * t);
        samples[from + i] += static_cast<float>(level * envelope * s);
    }
}

}  // namespace

Bytes stepSound() {
    std::vector<float> s = silence(0.07);
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        s[i] = static_cast<float>((noise(static_cast<int>(i), 0, 77) - 0.5) * 0.5 * std::exp(-t * 60));
    }
    return wave(s);
}

Bytes coinSound() {
    std::vector<float> s = silence(0.35);
    addTone(s, 0.0, 0.12, 988, 0.35, 12);
    // Overlaps the first tone by 0.04 s and ends at 0.35 s, together with the buffer.
    addTone(s, 0.08, 0.27, 1319, 0.35, 9);
    return wave(s);
}

Bytes chatSound() {
    std::vector<float> s = silence(0.1);
    addTone(s, 0.0, 0.1, 660, 0.3, 25);
    return wave(s);
}

Bytes musicLoop() {
    constexpr double kBeat = 0.25;  // 32 beats over eight seconds
    std::vector<float> s = silence(8.0);
    // A pentatonic line over four bass notes.
    const double scale[] = {392.0, 440.0, 523.25, 587.33, 659.25, 783.99};
    const int melody[] = {0, 2, 3, 4, 3, 2, 1, 2, 4, 5, 4, 3, 2, 3, 1, 0,
                          2, 3, 4, 5, 4, 2, 3, 1, 0, 1, 2, 4, 3, 2, 1, 0};
    // Each note sounds for 0.2375 s of its beat; the last ends at 7.9875 s, so the loop restarts
    // from silence.
    for (int i = 0; i < 32; ++i) addTone(s, i * kBeat, kBeat * 0.95, scale[melody[i]], 0.12, 6);
    const double bass[] = {98.0, 110.0, 130.81, 87.31};
    for (int bar = 0; bar < 4; ++bar) addTone(s, bar * 2.0, 1.98, bass[bar], 0.18, 1.2);
    return wave(s);
}

}  // namespace demoart
