/*
 * Writes sine tones to sound files, routes OpenAL Soft into a wave file and measures what was
 * recorded there. A test calls useWaveOutput before audio starts, plays something, then loads the
 * file with readRecording and takes one channel, or the mean, as a plain signal for the measuring
 * functions. Those work on sample indices: span turns seconds into a clamped range, while
 * loudStretch finds the range from the signal itself. The log collector stands apart and keeps its
 * lines in file-level state behind a mutex.
 */
#include "audio/AudioFiles.h"

#include <sndfile.h>

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/SystemLog.h"

namespace {

// Joins container and encoding into one libsndfile format. The 0 is for a value outside the enum;
// sf_open refuses it, so writeToneFile then returns false.
int majorFormat(ToneFormat format) {
    switch (format) {
        case ToneFormat::Wav: return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        case ToneFormat::Ogg: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        case ToneFormat::Mp3: return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    }
    return 0;
}

// Gives the half-open index range for a stretch in seconds: at 44100 Hz, 0.1 s becomes index 4410.
// Negative times become 0 and times past the end become the signal's size.
std::pair<size_t, size_t> span(const std::vector<float>& signal, int rate, double from, double to) {
    const auto clampIndex = [&](double seconds) {
        const double index = std::max(0.0, seconds * rate);
        // The cap comes before the cast because converting a double too large for size_t is
        // undefined.
        return std::min(signal.size(), static_cast<size_t>(std::min(index, 1e15)));
    };
    return {clampIndex(from), clampIndex(to)};
}

// The sink is a free function with no object behind it, so the lines live here and all
// SystemLogLines objects share them. Use one object at a time: creating a second clears the first
// one's lines, and destroying either removes the sink for both.
std::mutex g_linesMutex;
std::vector<std::string> g_lines;

void keepLine(const std::string& line) {
    std::lock_guard<std::mutex> lock(g_linesMutex);
    g_lines.push_back(line);
}

}  // namespace

SystemLogLines::SystemLogLines() {
    clear();
    setSystemLogSink(keepLine);
}

SystemLogLines::~SystemLogLines() {
    // The sink goes before the lines are cleared, so that later log output does not pile up for
    // the next object.
    setSystemLogSink(nullptr);
    clear();
}

bool SystemLogLines::contains(const std::string& fragment) const {
    std::lock_guard<std::mutex> lock(g_linesMutex);
    for (const std::string& line : g_lines) {
        if (line.find(fragment) != std::string::npos) return true;
    }
    return false;
}

void SystemLogLines::clear() {
    std::lock_guard<std::mutex> lock(g_linesMutex);
    g_lines.clear();
}

const std::string& useWaveOutput() {
    // The one static instance is built on the first call and destroyed at normal process exit,
    // which ties the folder's life to the process.
    struct Output {
        std::string dir, file;
        Output() {
            std::string pattern = (std::filesystem::temp_directory_path() / "wave_output.XXXXXX").string();
            // mkdtemp replaces the X's in place, so it needs the string's own writable buffer; dir
            // stays empty if it fails.
            if (mkdtemp(pattern.data())) dir = pattern;
            file = dir + "/output.wav";
            const std::string conf = dir + "/alsoft.conf";
            // The stream is a temporary, so the settings are flushed and closed by the end of this
            // statement, before the environment points to them.
            std::ofstream(conf) << "[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\n"
                                   "frequency = 44100\nhrtf = false\n[wave]\nfile = "
                                << file << "\n";
            setenv("ALSOFT_CONF", conf.c_str(), 1);
            setenv("ALSOFT_DRIVERS", "wave", 1);
        }
        ~Output() {
            // The error_code overload keeps a failed removal from throwing out of a destructor.
            std::error_code ec;
            if (!dir.empty()) std::filesystem::remove_all(dir, ec);
        }
    };
    static Output output;
    return output.file;
}

bool writeToneFile(const std::string& path, ToneFormat format, const Tone& tone) {
    SF_INFO info{};
    info.samplerate = tone.rate;
    info.channels = tone.channels;
    info.format = majorFormat(format);
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return false;
    // The fraction of a frame is cut off; the default 0.2 s at 44100 Hz gives 8820 frames.
    const auto frames = static_cast<size_t>(tone.seconds * tone.rate);
    std::vector<float> samples(frames * static_cast<size_t>(tone.channels));
    for (size_t i = 0; i < frames; ++i) {
        const auto value =
            static_cast<float>(tone.amplitude * std::sin(2.0 * M_PI * tone.hz * static_cast<double>(i) / tone.rate));
        for (int c = 0; c < tone.channels; ++c) samples[i * static_cast<size_t>(tone.channels) + static_cast<size_t>(c)] = value;
    }
    const sf_count_t written = sf_writef_float(file, samples.data(), static_cast<sf_count_t>(frames));
    // sf_close stands first so that the file is closed even after a short write; both must succeed
    // for true.
    return sf_close(file) == 0 && written == static_cast<sf_count_t>(frames);
}

// The index must be below channels, as it is not checked; any negative index gives the mean.
std::vector<float> Recording::channel(int index) const {
    std::vector<float> out(frameCount());
    for (size_t i = 0; i < out.size(); ++i) {
        const float* frame = &frames[i * static_cast<size_t>(channels)];
        if (index >= 0) {
            out[i] = frame[index];
        } else {
            float sum = 0;
            for (int c = 0; c < channels; ++c) sum += frame[c];
            out[i] = sum / static_cast<float>(channels);
        }
    }
    return out;
}

void Recording::startAtFirstSound(float threshold) {
    size_t first = 0;
    while (first < frames.size() && std::fabs(frames[first]) <= threshold) ++first;
    // The search counts single samples, so the division rounds down to a frame start and keeps the
    // channels aligned. In stereo, a first loud sample at 7 is in frame 3, and 6 samples are
    // dropped. A recording with no loud sample ends up empty.
    const size_t frame = channels ? first / static_cast<size_t>(channels) : 0;
    frames.erase(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(frame * static_cast<size_t>(channels)));
}

Recording readRecording(const std::string& path) {
    Recording recording;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return recording;
    recording.frames.resize(static_cast<size_t>(info.frames * info.channels));
    const sf_count_t got = sf_readf_float(file, recording.frames.data(), info.frames);
    // Shrinks the buffer from the length the header promised to what was really read; an error
    // counts as nothing read.
    recording.frames.resize(static_cast<size_t>(std::max<sf_count_t>(got, 0) * info.channels));
    recording.rate = info.samplerate;
    recording.channels = info.channels;
    sf_close(file);
    return recording;
}

double rms(const std::vector<float>& signal, int rate, double fromSeconds, double toSeconds) {
    const auto [from, to] = span(signal, rate, fromSeconds, toSeconds);
    if (to <= from) return 0.0;
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += static_cast<double>(signal[i]) * signal[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

// The first and last sample louder than a tenth of the peak; first >= last when there is none.
std::pair<size_t, size_t> loudStretch(const std::vector<float>& signal) {
    float peak = 0;
    for (float v : signal) peak = std::max(peak, std::fabs(v));
    size_t first = signal.size(), last = 0;
    if (peak == 0) return {first, last};
    const float loud = peak / 10;
    for (size_t i = 0; i < signal.size(); ++i) {
        if (std::fabs(signal[i]) > loud) {
            first = std::min(first, i);
            last = i;
        }
    }
    return {first, last};
}

double soundLevel(const std::vector<float>& signal) {
    const auto [first, last] = loudStretch(signal);
    // A single loud sample gives first == last and counts as no sound, as it does in
    // toneFrequency.
    if (last <= first) return 0.0;
    double sum = 0;
    for (size_t i = first; i <= last; ++i) sum += static_cast<double>(signal[i]) * signal[i];
    return std::sqrt(sum / static_cast<double>(last - first + 1));
}

double toneFrequency(const std::vector<float>& signal, int rate) {
    const auto [first, last] = loudStretch(signal);
    if (last <= first) return 0.0;
    int crossings = 0;
    for (size_t i = first + 1; i <= last; ++i) {
        // Zero counts as positive, so a wave passing exactly through 0 is one crossing, not two.
        if ((signal[i - 1] < 0) != (signal[i] < 0)) ++crossings;
    }
    // A sine crosses zero twice per period: about 176 crossings in 0.2 s give 88 periods, so 440
    // Hz.
    return crossings / 2.0 / (static_cast<double>(last - first) / rate);
}

// Correlates the stretch with a cosine and a sine of hz, so the tone's phase does not matter. Each
// product averages half the amplitude, which the factor 2 restores. Over short stretches, nearby
// frequencies leak into the result.
double toneStrength(const std::vector<float>& signal, int rate, double hz, double fromSeconds, double toSeconds) {
    const auto [from, to] = span(signal, rate, fromSeconds, toSeconds);
    if (to <= from) return 0.0;
    double re = 0, im = 0;
    for (size_t i = from; i < to; ++i) {
        const double phase = 2.0 * M_PI * hz * static_cast<double>(i) / rate;
        re += signal[i] * std::cos(phase);
        im += signal[i] * std::sin(phase);
    }
    return 2.0 * std::sqrt(re * re + im * im) / static_cast<double>(to - from);
}

double soundingSeconds(const std::vector<float>& signal, int rate, double threshold) {
    const size_t step = static_cast<size_t>(rate) / 100;
    // Rates below 100 would give a step of 0 and a loop that never advances.
    if (step == 0) return 0.0;
    int loudSteps = 0;
    for (size_t at = 0; at + step <= signal.size(); at += step) {
        double sum = 0;
        for (size_t i = at; i < at + step; ++i) sum += static_cast<double>(signal[i]) * signal[i];
        // Compares the step's root mean square, not its peak: a sine of amplitude 0.5 measures
        // about 0.35. A last step shorter than 10 ms is left out.
        if (std::sqrt(sum / static_cast<double>(step)) > threshold) ++loudSteps;
    }
    return loudSteps / 100.0;
}
