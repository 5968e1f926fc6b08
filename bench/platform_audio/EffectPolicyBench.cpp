// The worst case of an effect play: with eleven buffers loaded, a twelfth distinct effect stops every
// effect, releases the eleven buffers and decodes its own file; next to the play of an effect that is
// already loaded. Effects are half-second mono files of 44.1 kHz (wav, or mp3 that must be decoded).
// The audio library plays into its silent back end. Prints the ratio.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <string>

#include "audio/AudioFiles.h"
#include "engine_res/RatioReporter.h"
#include "platform/AudioEngine.h"
#include "res/ResWriters.h"

namespace {

constexpr int kDistinct = 12;

struct Files {
    testres::TempDir dir;
    Files() {
        for (int i = 0; i < kDistinct; ++i) {
            const Tone tone{.hz = 300.0 + 50 * i, .seconds = 0.5};
            writeToneFile(name(i, "wav"), ToneFormat::Wav, tone);
            writeToneFile(name(i, "mp3"), ToneFormat::Mp3, tone);
        }
    }
    std::string name(int i, const char* extension) const {
        return (dir.path() / ("effect" + std::to_string(i) + "." + extension)).string();
    }
};

Files& files() {
    static Files f;
    return f;
}

const char* extensionOf(const benchmark::State& state) {
    return state.range(0) == 0 ? "wav" : "mp3";
}

// A muted engine, or none (the benchmark then skips).
std::unique_ptr<AudioEngine> openEngine(benchmark::State& state) {
    std::unique_ptr<AudioEngine> audio = createOpenAlAudioEngine();
    if (!audio) {
        state.SkipWithError("no audio device");
        return nullptr;
    }
    audio->setEffectsVolume(0.0f);
    return audio;
}

void BM_PlayLoadedEffect(benchmark::State& state) {
    const char* extension = extensionOf(state);
    std::unique_ptr<AudioEngine> audio = openEngine(state);
    if (!audio) return;
    audio->playEffect(files().name(0, extension), false);
    for (auto _ : state) {
        benchmark::DoNotOptimize(audio->playEffect(files().name(0, extension), false));
    }
}

void BM_PlayTwelfthDistinctEffect(benchmark::State& state) {
    const char* extension = extensionOf(state);
    std::unique_ptr<AudioEngine> audio = openEngine(state);
    if (!audio) return;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kDistinct - 1; ++i) audio->playEffect(files().name(i, extension), true);
        if (audio->bufferCount() != kDistinct - 1) state.SkipWithError("the eleven effects did not load");
        state.ResumeTiming();
        benchmark::DoNotOptimize(audio->playEffect(files().name(kDistinct - 1, extension), false));
        state.PauseTiming();
        audio->stopAllEffects();
        audio->releaseAllBuffers();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_PlayLoadedEffect)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayTwelfthDistinctEffect)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Silent output, chosen before the audio library starts.
    setenv("ALSOFT_DRIVERS", "null", 1);
    files();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_PlayTwelfthDistinctEffect/0", "BM_PlayLoadedEffect/0", "twelfth wav effect / loaded effect");
    reporter.printRatio("BM_PlayTwelfthDistinctEffect/1", "BM_PlayLoadedEffect/1", "twelfth mp3 effect / loaded effect");
    benchmark::Shutdown();
    return 0;
}
