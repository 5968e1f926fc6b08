// The operations through which the script functions reach the game; the game object implements them.
// Each operation bears the name of the script function that calls it; the groups of script functions
// add theirs here as they are built. Positions are canvas units; the canvas offset is added by the
// operation. Handles are the numbers of the game's handle table. Game thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

class ResObject;

// The eight values of an excerpt's record (all 0 for a handle that is not an image or animation).
using ExcerptRecord = std::array<int32_t, 8>;

// Up to eight numbers that describe a handle's object.
struct HandleValues {
    std::array<int32_t, 8> values{};
    int count = 0;
    const int32_t* begin() const { return values.data(); }
    const int32_t* end() const { return values.data() + count; }
};

class ScriptAPI {
public:
    virtual ~ScriptAPI() = default;

    // Drawing in the current colour.
    virtual void DrawRect(float x, float y, float width, float height) = 0;
    virtual void FillRect(float x, float y, float width, float height) = 0;
    virtual void DrawLine(float x1, float y1, float x2, float y2) = 0;
    virtual void SetColor(uint32_t argb) = 0;
    // Mode other than 1: the saved clip first becomes current again and is saved again. Then the clip is
    // intersected with the rectangle.
    virtual void ClipRegion(float x, float y, float width, float height, int mode) = 0;
    // Replaces the clip; the rectangle is taken from the window's origin, without the canvas offset.
    virtual void SetClipRegion(float x, float y, float width, float height) = 0;
    virtual void SaveCanvas() = 0;
    virtual void RestoreCanvas() = 0;

    // Excerpts and handles.
    virtual ExcerptRecord GetExcerptInfo(int64_t handle) = 0;
    // A new handle for a loaded image (an image excerpt) or animation (an animation excerpt); 0 otherwise.
    virtual int64_t CreateCResObject(ResObject* resource) = 0;
    // A new text object laid out with the UI font, without wrapping.
    virtual int64_t CreateCStringObject(const std::string& text) = 0;
    // The object stays until the start of the next frame.
    virtual void ReleaseCObject(int64_t handle) = 0;
    // Clears the UI image cache, collects unused resources, resets the statistics' peaks.
    virtual void GameGC() = 0;
    // Makes a map handle current and fits the canvas to it.
    virtual void InitClientMapData(int64_t handle) = 0;
    // A factor that is not above 0 is ignored.
    virtual void SetUiSizeFactor(float factor) = 0;
    virtual void SetResTextureLevel(uint32_t level) = 0;
    // What C_OnLoaderEvent lists after a handle: the image's record values 1-4 and 7, the animation's 1-6
    // and 8, or the map's pixel size, tile size, block columns and rows.
    virtual HandleValues loaderEventValues(int64_t handle) = 0;

    // Diagnostics.
    virtual void ClientCheckMemoryOn() = 0;
    virtual void ClientCheckMemoryOff() = 0;
    // Opens the statistics log "pm-log-<name>.txt" in the Documents directory; no name uses the tick count.
    virtual void ClientLogToFileOn(const std::optional<std::string>& name) = 0;
    virtual void ClientLogToFileOff() = 0;

    // Windows: the id of the newest visible window, or 0.
    virtual int32_t WGetCurrentWinId() = 0;

    // Audio and video; kinds: 1 background music, 2 effects. Nothing happens while no engine is open.
    // 0 when an engine is open or was obtained, -1 when none could be.
    virtual int32_t OpenAudio() = 0;
    virtual void CloseAudio() = 0;
    // Kind 2: 0; kind 1: -1; other kinds play nothing and answer 0; -1 without an engine.
    virtual int32_t PlaySound2D(const std::string& name, bool loop, int32_t kind) = 0;
    virtual void StopSound2D(const std::string& name, int32_t kind) = 0;
    // Volumes on a 0 to 10 scale; answers the volume read back.
    virtual int32_t SetVolume(int64_t value, int32_t kind) = 0;
    virtual void StopAllSounds(int32_t kind) = 0;
    virtual void PauseAllSounds(int32_t kind) = 0;
    virtual void ResumeAllSounds(int32_t kind) = 0;
    virtual bool IsBackGoundMusicPlaying() = 0;
    virtual void PlayVideo(const std::string& name) = 0;

    // The key/value store: merged from and saved to the file "PERSISTENT" of the Documents directory.
    virtual void LoadPersistendData() = 0;
    virtual void PersistendData() = 0;
    virtual void WriteExtraData(const std::string& key, const std::string& value) = 0;
    virtual std::optional<std::string> GetExtraData(const std::string& key) = 0;
    // Mode 1: the MD5 of the name itself; modes 0 and 2: of the archive file of that name (none when it
    // is missing or empty); other modes: none.
    virtual std::optional<std::string> CGetFileMD5CodeDigest(const std::string& name, int32_t mode) = 0;
    virtual void SwitchGlobalTextureLinerFilter(bool on) = 0;
};
