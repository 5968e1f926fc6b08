// Sound files written for tests, and what a recording of the audio output holds: its level, its tone's
// frequency and the strength of one frequency over a stretch of time.
#pragma once

#include <string>
#include <vector>

// Collects the lines of the platform's system log (where the audio engine writes) while it lives.
class SystemLogLines {
public:
    SystemLogLines();
    ~SystemLogLines();
    SystemLogLines(const SystemLogLines&) = delete;
    SystemLogLines& operator=(const SystemLogLines&) = delete;
    bool contains(const std::string& fragment) const;
    void clear();
};

enum class ToneFormat { Wav, Ogg, Mp3 };

struct Tone {
    double hz = 440.0;
    double seconds = 0.2;
    double amplitude = 0.5;
    int channels = 1;
    int rate = 44100;
};

// A sine tone in the format (the same tone on every channel). False when it cannot be written.
bool writeToneFile(const std::string& path, ToneFormat format, const Tone& tone);

// Sends the audio library's output of this process to a wave file, in 16-bit stereo at 44.1 kHz, and
// answers that file's path. The library reads its settings once per process, so the first call must
// come before any audio device is opened (a static initialiser of the test file). The file's folder is
// removed when the process ends.
const std::string& useWaveOutput();

// The output of the audio library's wave-file back end, as floats.
struct Recording {
    int rate = 0;
    int channels = 0;
    std::vector<float> frames;  // interleaved

    size_t frameCount() const { return channels ? frames.size() / static_cast<size_t>(channels) : 0; }
    // One channel, or the mean of all with -1.
    std::vector<float> channel(int index) const;
    // Drops the frames before the first sample louder than the threshold, so that times count from the
    // first sound however long the device took to start playing.
    void startAtFirstSound(float threshold = 0.02f);
};
// Empty (rate 0) when the file cannot be read.
Recording readRecording(const std::string& path);

// Root mean square of samples [from, to) of a channel signal, in seconds.
double rms(const std::vector<float>& signal, int rate, double fromSeconds = 0.0, double toSeconds = 1e9);
// Root mean square over the stretch from the first to the last sample louder than a tenth of the peak,
// so that silence before and after a sound does not count.
double soundLevel(const std::vector<float>& signal);
// The frequency of the strongest tone: zero crossings over the samples louder than a tenth of the peak.
double toneFrequency(const std::vector<float>& signal, int rate);
// The amplitude of the hz component over [from, to) seconds (Goertzel), about the sine's amplitude.
double toneStrength(const std::vector<float>& signal, int rate, double hz, double fromSeconds, double toSeconds);
// Seconds during which the signal is louder than the threshold, in 10 ms steps.
double soundingSeconds(const std::vector<float>& signal, int rate, double threshold = 0.02);
