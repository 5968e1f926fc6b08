// The audio engine over OpenAL, with files decoded whole by libsndfile.
//
// Sections: decoding; the effect buffers; the music stream; the effect voices; the engine.

// alcSetThreadContext: the music feeder's calls go to its engine's context whatever is current.
#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <sndfile.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "engine_util/PlatformServices.h"
#include "platform/AudioEngine.h"
#include "platform/SystemLog.h"

namespace {

// Decoding

// Ten minutes of 48 kHz: a bound on what one file may decode to.
constexpr sf_count_t kMaxFrames = 48000LL * 60 * 10;
// Higher rates are refused by openSound, which also bounds a music buffer: 384000 / 8 = 48000
// frames.
constexpr int kMaxSampleRate = 384000;

// One whole decoded sound. The samples are interleaved, so their count is frames times channels.
struct Pcm {
    ALenum format = AL_FORMAT_MONO16;
    int rate = 0;
    std::vector<int16_t> samples;
};

// Opens a sound file that the engine can play (mono or stereo, a sane rate); null with a log line.
SNDFILE* openSound(const std::string& path, SF_INFO& info) {
    // libsndfile requires a cleared format field when it opens a file for reading. The caller owns
    // the returned handle and must close it with sf_close.
    info = SF_INFO{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        systemLog("audio: cannot open %s: %s", path.c_str(), sf_strerror(nullptr));
        return nullptr;
    }
    if ((info.channels != 1 && info.channels != 2) || info.samplerate <= 0 || info.samplerate > kMaxSampleRate) {
        systemLog("audio: %s has %d channels at %d Hz; only mono and stereo play", path.c_str(), info.channels,
                  info.samplerate);
        sf_close(file);
        return nullptr;
    }
    return file;
}

ALenum formatOf(const SF_INFO& info) {
    return info.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
}

std::optional<Pcm> decodeFile(const std::string& path) {
    SF_INFO info;
    SNDFILE* file = openSound(path, info);
    if (!file) return std::nullopt;
    Pcm pcm;
    pcm.format = formatOf(info);
    pcm.rate = info.samplerate;
    // Read in blocks: the frame count a header states is not trusted to size the buffer.
    constexpr sf_count_t kBlock = 16384;
    sf_count_t frames = 0;
    for (;;) {
        // Room for one full block is made past what has been read, and the excess is trimmed after
        // the loop. A stereo file of 20000 frames reads 16384, then 3616, then 0, and ends with
        // 40000 samples.
        pcm.samples.resize(static_cast<size_t>((frames + kBlock) * info.channels));
        const sf_count_t got = sf_readf_short(file, pcm.samples.data() + frames * info.channels, kBlock);
        if (got <= 0) break;
        frames += got;
        if (frames > kMaxFrames) {
            frames = 0;
            systemLog("audio: %s is longer than the engine plays as an effect", path.c_str());
            break;
        }
    }
    pcm.samples.resize(static_cast<size_t>(frames * info.channels));
    std::optional<Pcm> result;
    if (sf_error(file) != SF_ERR_NO_ERROR) {
        systemLog("audio: cannot decode %s: %s", path.c_str(), sf_strerror(file));
    } else if (frames == 0) {
        systemLog("audio: %s holds no sound", path.c_str());
    } else {
        result = std::move(pcm);
    }
    sf_close(file);
    return result;
}

// alGetError returns the pending error and clears it, so an error left unread by an earlier call
// would be reported here under the wrong name.
bool alFailed(const char* what) {
    const ALenum error = alGetError();
    if (error == AL_NO_ERROR) return false;
    systemLog("audio: OpenAL error 0x%04X in %s", static_cast<unsigned>(error), what);
    return true;
}

ALint sourceState(ALuint source) {
    // A failed query leaves this value untouched, so such a source counts as stopped.
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

// A paused source counts as sounding, so its voice is not taken for an ended one and keeps its
// buffer until it is resumed or detached.
bool sounding(ALuint source) {
    const ALint state = sourceState(source);
    return state == AL_PLAYING || state == AL_PAUSED;
}

float clamp01(float value) {
    // NaN is handled apart because its comparisons are all false and std::clamp would hand it back
    // unchanged.
    return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
}

// The effect buffers: one per file name while loaded, emptied buffer names kept for reuse, and
// buffers released while a voice still plays them, emptied once it stops.
class EffectBuffers {
public:
    // OpenAL refuses to delete a buffer that is still attached to a source, so the voices must be
    // gone before this runs.
    ~EffectBuffers() {
        for (const auto& [name, buffer] : loaded_) deleteBuffer(buffer);
        for (ALuint buffer : retiring_) deleteBuffer(buffer);
        for (ALuint buffer : freed_) deleteBuffer(buffer);
    }

    int count() const { return static_cast<int>(loaded_.size()); }

    // The buffer of the file, loaded first when it is not; 0 when it cannot be loaded.
    ALuint get(const std::string& path) {
        // The key is the resolved path. Only successful loads are entered, so a file that failed
        // is tried again at the next call.
        if (auto it = loaded_.find(path); it != loaded_.end()) return it->second;
        std::optional<Pcm> pcm = decodeFile(path);
        if (!pcm) return 0;
        ALuint buffer = 0;
        if (!freed_.empty()) {
            buffer = freed_.back();
            freed_.pop_back();
        } else {
            alGenBuffers(1, &buffer);
            if (alFailed("alGenBuffers")) return 0;
        }
        alBufferData(buffer, pcm->format, pcm->samples.data(),
                     static_cast<ALsizei>(pcm->samples.size() * sizeof(int16_t)), pcm->rate);
        if (alFailed("alBufferData")) {
            // The name itself is still valid after a failed upload, so it goes back for the next
            // load.
            freed_.push_back(buffer);
            return 0;
        }
        loaded_.emplace(path, buffer);
        return buffer;
    }

    // Releases every loaded buffer; inUse says whether a voice still sounds from one.
    template <class InUse>
    void releaseAll(InUse inUse) {
        // The names are copied first because the loop erases from the map it would otherwise be
        // walking.
        std::vector<std::string> names;
        names.reserve(loaded_.size());
        for (const auto& entry : loaded_) names.push_back(entry.first);
        for (const std::string& name : names) {
            const ALuint buffer = loaded_[name];
            loaded_.erase(name);
            if (inUse(buffer)) {
                // OpenAL does not allow new data for a buffer attached to a source, so emptying
                // waits for a sweep after the voice has let go. The path is already forgotten, and
                // playing it again meanwhile loads a second buffer.
                retiring_.push_back(buffer);
            } else {
                empty(buffer);
            }
        }
    }

    // Empties the released buffers that no voice sounds from any more.
    template <class InUse>
    void sweep(InUse inUse) {
        auto keep = std::remove_if(retiring_.begin(), retiring_.end(), [&](ALuint buffer) {
            if (inUse(buffer)) return false;
            empty(buffer);
            return true;
        });
        retiring_.erase(keep, retiring_.end());
    }

private:
    void empty(ALuint buffer) {
        // Replacing the data with none frees the samples and keeps the name for the next load.
        alBufferData(buffer, AL_FORMAT_MONO16, nullptr, 0, 44100);
        if (alFailed("alBufferData (release)")) {
            // A name whose data could not be replaced is not offered for reuse.
            deleteBuffer(buffer);
        } else {
            freed_.push_back(buffer);
        }
    }
    static void deleteBuffer(ALuint buffer) {
        alDeleteBuffers(1, &buffer);
        // Discards any error of the deletion so that the next alFailed does not report it for an
        // unrelated call.
        alGetError();
    }

    std::map<std::string, ALuint> loaded_;
    std::vector<ALuint> freed_;
    std::vector<ALuint> retiring_;
};

// Background music, streamed: a few short buffers queued on the music source and refilled from the file
// by a feeder thread as they are played, so a long track neither stalls the game while it decodes nor
// sits in memory whole. The feeder and the game thread share the stream's state under its mutex.
class MusicStream {
public:
    // The engine's context must be current on the calling thread, since the source and the buffers
    // are created in it.
    explicit MusicStream(ALCcontext* context) : context_(context) {
        alGenSources(1, &source_);
        alFailed("alGenSources (music)");
        alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
        alGenBuffers(kBuffers, buffers_.data());
        alFailed("alGenBuffers (music)");
    }

    ~MusicStream() {
        // Joins the feeder and detaches the queue first; attached buffers could not be deleted,
        // and the feeder uses these members.
        stop();
        alDeleteSources(1, &source_);
        alDeleteBuffers(kBuffers, buffers_.data());
        alGetError();
    }

    bool play(const std::string& path, bool loop) {
        // With the old feeder joined and the queue detached, all the buffers are free to fill, and
        // feeder_ can take a new thread; assigning to a joinable std::thread would terminate the
        // process.
        stop();
        SF_INFO info;
        SNDFILE* file = openSound(path, info);
        if (!file) return false;
        std::lock_guard<std::mutex> lock(mutex_);
        file_ = file;
        info_ = info;
        path_ = path;
        loop_ = loop;
        paused_ = false;
        ended_ = false;
        int queued = 0;
        // The queue is primed on the calling thread so that sound starts at once. A track shorter
        // than the whole queue fills only some of the buffers, and that is enough to play.
        for (ALuint buffer : buffers_) {
            if (!fill(buffer)) break;
            alSourceQueueBuffers(source_, 1, &buffer);
            ++queued;
        }
        if (queued == 0) {
            systemLog("audio: %s holds no sound", path.c_str());
            closeFile();
            return false;
        }
        alSourcef(source_, AL_GAIN, volume_);
        alSourcePlay(source_);
        if (alFailed("alSourcePlay (music)")) {
            alSourceStop(source_);
            // Detaching the queue leaves the buffers unattached, so a later play can fill them
            // again.
            alSourcei(source_, AL_BUFFER, 0);
            closeFile();
            return false;
        }
        active_ = true;
        // The feeder starts while this thread still holds the mutex, so it waits there until play
        // has returned.
        if (!ended_) feeder_ = std::thread([this] { feed(); });
        return true;
    }

    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Set under the mutex so that it cannot fall between the feeder's test of quit_ and
            // its wait, where the wake-up would be missed.
            quit_ = true;
        }
        wake_.notify_all();
        // Joined without holding the mutex: the feeder must take it again to leave its wait, so
        // holding it here would deadlock.
        if (feeder_.joinable()) feeder_.join();
        std::lock_guard<std::mutex> lock(mutex_);
        // Reset only after the join; otherwise the old feeder could miss the request, and left set
        // it would end the next feeder at once.
        quit_ = false;
        active_ = false;
        alSourceStop(source_);
        // Assigning buffer 0 drops the whole queue, which OpenAL permits only once the source is
        // no longer playing or paused.
        alSourcei(source_, AL_BUFFER, 0);
        closeFile();
    }

    void pause() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!playingLocked()) return;
        // The flag matters beyond the source's own state: if the source had just run dry, it keeps
        // the feeder from starting it again until resume does.
        paused_ = true;
        alSourcePause(source_);
    }

    void resume() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!active_ || !paused_) return;
        paused_ = false;
        // alSourcePlay on a source that is already playing would start it over, hence the test.
        if (sourceState(source_) != AL_PLAYING) alSourcePlay(source_);
    }

    bool playing() {
        std::lock_guard<std::mutex> lock(mutex_);
        return playingLocked();
    }

    float volume() const { return volume_; }
    void setVolume(float volume) {
        std::lock_guard<std::mutex> lock(mutex_);
        // The value is kept as well as applied, and play sets it again on the source, so a volume
        // chosen while nothing plays holds for the next track.
        volume_ = clamp01(volume);
        alSourcef(source_, AL_GAIN, volume_);
    }

private:
    static constexpr int kBuffers = 4;
    // Each buffer holds an eighth of a second, so four of them give the feeder about half a second
    // before the source runs dry.
    static constexpr int kBuffersPerSecond = 8;

    // Playing, or between two buffers with more of the track to come.
    bool playingLocked() const {
        if (!active_ || paused_) return false;
        return sourceState(source_) == AL_PLAYING || !ended_;
    }

    // The next stretch of the track into the buffer, from the start again when it loops; false at the
    // end of a track that does not loop, or when the file stops giving sound.
    bool fill(ALuint buffer) {
        // At 44100 Hz this is 5512 frames, which in stereo is 11024 samples or 22048 bytes. The
        // minimum of 1 covers rates below 8 Hz, where the division gives 0.
        const sf_count_t want = std::max(1, info_.samplerate / kBuffersPerSecond);
        chunk_.resize(static_cast<size_t>(want * info_.channels));
        sf_count_t got = 0;
        bool rewound = false;
        while (got < want) {
            const sf_count_t n = sf_readf_short(file_, chunk_.data() + got * info_.channels, want - got);
            if (n > 0) {
                got += n;
                // Clearing the flag lets a loop shorter than the buffer repeat within it: a track
                // of 2000 frames fills 5512 as 2000, 2000 and 1512, so there is no gap at the
                // seam.
                rewound = false;
                continue;
            }
            if (sf_error(file_) != SF_ERR_NO_ERROR) {
                systemLog("audio: cannot decode %s: %s", path_.c_str(), sf_strerror(file_));
                break;
            }
            // A rewound file that gives nothing would loop for ever.
            if (!loop_ || rewound || sf_seek(file_, 0, SEEK_SET) < 0) break;
            rewound = true;
        }
        // A partly filled buffer is still played, so the tail of a track that does not loop is not
        // cut off; the end is reported by the next call, which gets nothing.
        if (got == 0) return false;
        alBufferData(buffer, formatOf(info_), chunk_.data(), static_cast<ALsizei>(got * info_.channels * 2),
                     info_.samplerate);
        return !alFailed("alBufferData (music)");
    }

    // The feeder's loop. Every 20 ms or so it takes back the buffers already played, refills them
    // and queues them again. It holds the mutex except while waiting, so the game thread's calls
    // fall between passes.
    void feed() {
        alcSetThreadContext(context_);
        std::unique_lock<std::mutex> lock(mutex_);
        while (!quit_ && !ended_) {
            wake_.wait_for(lock, std::chrono::milliseconds(20));
            if (quit_) break;
            ALint processed = 0;
            alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
            for (; processed > 0 && !ended_; --processed) {
                ALuint buffer = 0;
                // OpenAL returns the oldest played buffer first, and the refilled one goes to the
                // back, so the track stays in order.
                alSourceUnqueueBuffers(source_, 1, &buffer);
                if (fill(buffer)) {
                    alSourceQueueBuffers(source_, 1, &buffer);
                } else {
                    // The feeder leaves once the file is used up; buffers still queued play on
                    // without it, and playing() stays true until the source stops.
                    ended_ = true;
                }
            }
            // The source ran dry before its buffers came back: it goes on with the new ones.
            if (!paused_ && !ended_ && sourceState(source_) == AL_STOPPED) alSourcePlay(source_);
        }
        lock.unlock();
        // The thread gives up the context before it ends, and stop joins it, so the engine can
        // destroy the context afterwards.
        alcSetThreadContext(nullptr);
    }

    void closeFile() {
        if (file_) sf_close(file_);
        file_ = nullptr;
    }

    // Borrowed from the engine, which destroys this stream before the context.
    ALCcontext* context_;
    ALuint source_ = 0;
    std::array<ALuint, kBuffers> buffers_{};
    std::thread feeder_;
    std::mutex mutex_;
    std::condition_variable wake_;
    // Under mutex_:
    SNDFILE* file_ = nullptr;
    SF_INFO info_{};
    std::string path_;
    std::vector<int16_t> chunk_;
    bool loop_ = false;
    // True from a successful play until the next stop; a track that reaches its end does not clear
    // it, so playingLocked also looks at the source.
    bool active_ = false;
    bool paused_ = false;
    // The file has no more to give, although queued buffers may still be sounding.
    bool ended_ = false;
    bool quit_ = false;
    float volume_ = 1.0f;
};

// One OpenAL source that plays effects.
struct Voice {
    ALuint source = 0;
    // 0 marks the voice as free. The other fields keep their old values then, so code that looks
    // for an effect must test this first.
    ALuint buffer = 0;
    uint32_t id = AudioEngine::kFailedEffect;
    float gain = 1.0f;
    // Number of the play that took this voice; the smallest one is the oldest.
    uint64_t started = 0;
};

constexpr size_t kMaxVoices = 32;

class OpenAlAudioEngine final : public AudioEngine {
public:
    // Takes ownership of the device and the context. The music stream is built in the body, not
    // the initialiser list, because its constructor needs the context to be current.
    OpenAlAudioEngine(ALCdevice* device, ALCcontext* context, std::string resources)
        : device_(device), context_(context), resources_(std::move(resources)) {
        current();
        alDistanceModel(AL_NONE);
        music_.emplace(context_);
    }

    ~OpenAlAudioEngine() override {
        current();
        // The order matters: sources let go of their buffers before these are deleted, and both go
        // while the context still exists.
        for (Voice& voice : voices_) {
            alSourceStop(voice.source);
            alSourcei(voice.source, AL_BUFFER, 0);
            alDeleteSources(1, &voice.source);
        }
        voices_.clear();
        music_.reset();
        buffers_.reset();
        alGetError();
        // OpenAL does not destroy a context that is current, so it is released first.
        if (alcGetCurrentContext() == context_) alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
        alcCloseDevice(device_);
    }

    // Background music

    bool playBackgroundMusic(const std::string& path, bool loop) override {
        current();
        return music_->play(resolve(path), loop);
    }

    void stopBackgroundMusic() override {
        current();
        music_->stop();
    }

    void pauseBackgroundMusic() override {
        current();
        music_->pause();
    }

    void resumeBackgroundMusic() override {
        current();
        music_->resume();
    }

    bool isBackgroundMusicPlaying() override {
        current();
        return music_->playing();
    }

    float backgroundMusicVolume() const override { return music_->volume(); }

    void setBackgroundMusicVolume(float volume) override {
        current();
        music_->setVolume(volume);
    }

    // Effects

    float effectsVolume() const override { return effectsVolume_; }

    void setEffectsVolume(float volume) override {
        current();
        effectsVolume_ = clamp01(volume);
        // Each voice keeps its own gain, so the product can be worked out afresh: an effect of
        // gain 0.5 at volume 0.8 sounds at 0.4, and returns to 0.5 when the volume goes back to 1.
        for (const Voice& voice : voices_) alSourcef(voice.source, AL_GAIN, voice.gain * effectsVolume_);
    }

    using AudioEngine::playEffect;
    uint32_t playEffect(const std::string& path, bool loop, float pitch, float pan, float gain) override {
        current();
        // Voices whose effects have ended are freed first, so that freeVoice finds them before it
        // has to cut off a sounding one.
        settleVoices();
        const ALuint buffer = buffers_->get(resolve(path));
        if (!buffer) return kFailedEffect;
        // Taking over a voice may sweep, but a sweep empties only released buffers, so the loaded
        // one fetched above stays valid.
        Voice* voice = freeVoice();
        if (!voice) return kFailedEffect;
        voice->buffer = buffer;
        // The id comes from the path alone, so plays of the same path share it and stopEffect
        // stops them together.
        voice->id = effectHash(path);
        voice->gain = clamp01(gain);
        voice->started = ++playCount_;
        // Written as a negated comparison so that NaN also falls back to normal pitch, along with
        // zero, negative and infinite values.
        if (!(pitch > 0.0f) || !std::isfinite(pitch)) pitch = 1.0f;
        pan = std::isnan(pan) ? 0.0f : std::clamp(pan, -1.0f, 1.0f);
        const ALuint source = voice->source;
        alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
        alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
        alSourcef(source, AL_PITCH, pitch);
        alSourcef(source, AL_GAIN, voice->gain * effectsVolume_);
        // Places the source on a unit half circle in front of the listener: pan 0.6 gives x 0.6
        // and z -0.8. With the distance model off, only the direction matters. OpenAL does not
        // spatialise stereo buffers, so pan acts on mono files.
        alSource3f(source, AL_POSITION, pan, 0.0f, -std::sqrt(1.0f - pan * pan));
        alSourcePlay(source);
        if (alFailed("alSourcePlay")) {
            alSourceStop(source);
            alSourcei(source, AL_BUFFER, 0);
            // Marks the voice free again; the buffer stays loaded for the next try.
            voice->buffer = 0;
            return kFailedEffect;
        }
        return voice->id;
    }

    void stopEffect(uint32_t id) override {
        current();
        for (Voice& voice : voices_) {
            if (voice.buffer && voice.id == id) detach(voice);
        }
        sweep();
    }

    void pauseAllEffects() override {
        current();
        for (const Voice& voice : voices_) {
            if (voice.buffer && sourceState(voice.source) == AL_PLAYING) alSourcePause(voice.source);
        }
    }

    void resumeAllEffects() override {
        current();
        for (const Voice& voice : voices_) {
            // Only paused sources are restarted: an ended effect keeps its buffer until voices are
            // next settled, and alSourcePlay would sound it again.
            if (voice.buffer && sourceState(voice.source) == AL_PAUSED) alSourcePlay(voice.source);
        }
    }

    void stopAllEffects() override {
        current();
        for (Voice& voice : voices_) {
            if (voice.buffer) detach(voice);
        }
        sweep();
    }

    int bufferCount() const override { return buffers_->count(); }

    void releaseAllBuffers() override {
        current();
        // Settling first lets the buffers of ended effects be emptied at once instead of waiting
        // for a later sweep. Those still sounding leave the count now and are emptied after their
        // voices detach.
        settleVoices();
        buffers_->releaseAll([this](ALuint buffer) { return inUse(buffer); });
    }

private:
    void current() {
        // The current context belongs to the whole process and other code may have changed it, so
        // the public methods that make OpenAL calls begin here.
        if (alcGetCurrentContext() != context_) alcMakeContextCurrent(context_);
    }

    std::string resolve(const std::string& path) const {
        // Absolute paths pass unchanged; with resources in /res, "sfx/a.wav" becomes
        // "/res/sfx/a.wav".
        if (path.empty() || path.front() == '/' || resources_.empty()) return path;
        return resources_ + "/" + path;
    }

    bool inUse(ALuint buffer) const {
        return std::any_of(voices_.begin(), voices_.end(), [buffer](const Voice& v) { return v.buffer == buffer; });
    }

    static void detach(Voice& voice) {
        // The source must be stopped before its buffer can be changed. Callers sweep afterwards,
        // since this may have been the last voice on a released buffer.
        alSourceStop(voice.source);
        alSourcei(voice.source, AL_BUFFER, 0);
        voice.buffer = 0;
    }

    void sweep() {
        buffers_->sweep([this](ALuint buffer) { return inUse(buffer); });
    }

    // Voices whose effect has ended let go of their buffers.
    void settleVoices() {
        for (Voice& voice : voices_) {
            if (voice.buffer && !sounding(voice.source)) detach(voice);
        }
        sweep();
    }

    // A voice with nothing to play, a new one while there are fewer than the maximum, or else the one
    // that started first.
    Voice* freeVoice() {
        for (Voice& voice : voices_) {
            if (!voice.buffer) return &voice;
        }
        // If no further source can be made, control falls through to taking over the oldest voice,
        // so a device with fewer sources still plays effects.
        if (voices_.size() < kMaxVoices) {
            Voice voice;
            alGenSources(1, &voice.source);
            if (!alFailed("alGenSources")) {
                alSourcei(voice.source, AL_SOURCE_RELATIVE, AL_TRUE);
                voices_.push_back(voice);
                // Growing the vector may move its elements, so a returned pointer is good only
                // until the next call.
                return &voices_.back();
            }
        }
        if (voices_.empty()) return nullptr;
        Voice* oldest = &*std::min_element(voices_.begin(), voices_.end(),
                                           [](const Voice& a, const Voice& b) { return a.started < b.started; });
        // A looping or paused effect can be cut off here too, since only the starting order
        // counts.
        detach(*oldest);
        sweep();
        return oldest;
    }

    ALCdevice* device_;
    ALCcontext* context_;
    std::string resources_;
    // Held as optional, like the music stream, so that the destructor can end it before the
    // context is destroyed.
    std::optional<EffectBuffers> buffers_{std::in_place};
    std::vector<Voice> voices_;
    std::optional<MusicStream> music_;
    float effectsVolume_ = 1.0f;
    uint64_t playCount_ = 0;
};

}  // namespace

std::unique_ptr<AudioEngine> createOpenAlAudioEngine(const OpenAlAudioOptions& options) {
    // A null name asks OpenAL for its default device.
    ALCdevice* device = alcOpenDevice(options.device.empty() ? nullptr : options.device.c_str());
    if (!device) {
        systemLog("audio: no audio device%s%s", options.device.empty() ? "" : " ", options.device.c_str());
        return nullptr;
    }
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (!context) {
        systemLog("audio: cannot create an audio context");
        // Until the engine is constructed the device has no other owner, so it is closed here.
        alcCloseDevice(device);
        return nullptr;
    }
    // Made current before construction, and the engine closes both device and context in its
    // destructor.
    alcMakeContextCurrent(context);
    std::string resources = options.resourceDirectory;
    if (resources.empty()) resources = getResourcesPathCString();
    return std::make_unique<OpenAlAudioEngine>(device, context, std::move(resources));
}
