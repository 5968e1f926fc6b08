// The operations through which the script functions reach the game; the game object implements them.
// Each operation bears the name of the script function that calls it; the groups of script functions
// add theirs here as they are built. Positions are canvas units; the canvas offset is added by the
// operation. Handles are the numbers of the game's handle table; an operation given a handle of another
// kind does nothing (getters answer zeros). Game thread only.
//
// Sections: drawing; excerpt frames and text metrics; excerpts and handles; resources, loader and map
// blocks; packets and the connection; diagnostics; windows; widgets; audio and video; the store.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

class ResObject;
struct PacketCodeArgs;
namespace gui {
class ActionListener;
class KeyListener;
class MouseEventListener;
class MouseListener;
class Widget;
class WidgetListener;
}  // namespace gui

// The eight values of an excerpt's record (all 0 for a handle that is not an image or animation).
using ExcerptRecord = std::array<int32_t, 8>;

// Up to eight numbers that describe a handle's object.
struct HandleValues {
    std::array<int32_t, 8> values{};
    int count = 0;
    const int32_t* begin() const { return values.data(); }
    const int32_t* end() const { return values.data() + count; }
};

// One draw of an image or animation excerpt.
struct ExcerptDraw {
    float x = 0, y = 0;
    int subImage = -1;  // image excerpts: the sub-image drawn (-1: the current one)
    int flip = 0;       // image excerpts: 'h', 'v', '~', anything else none
    int blend = 0;      // 0: the excerpt's own blend kind
    float scaleX = 1, scaleY = 1;
    int angle = 0;      // added to the excerpt's own rotation
    std::optional<std::array<float, 4>> factors;  // replace the excerpt's four factors
};

// A region of an image excerpt's sub-image, in its pixels.
struct SourceRegion {
    float x = 0, y = 0, width = 0, height = 0;
};

// A map drawn with its view: the map's (viewX, viewY) lands at (x, y).
struct MapDraw {
    int mode = 0;
    int x = 0, y = 0;
    int viewX = 0, viewY = 0;
};

// A text or text object drawn at (x, y - size); anchor 0 left, 1 right, 2 centre.
struct TextDraw {
    float x = 0, y = 0;
    uint32_t color = 0;
    int anchor = 0;
    int size = 12;
    int style = 0;
};

// A text drawn over a shadow copy moved by (dx, dy).
struct ShadowTextDraw {
    float x = 0, y = 0;
    uint32_t color = 0;
    int anchor = 0;
    int size = 12;
    float value = 0;  // text objects only: the shadow's first value
    float dx = 0, dy = 0;
    uint32_t shadowColor = 0;
};

// An animation's current frame: width, height, bounds left and top, frame index.
struct FrameSize {
    int32_t width = 0, height = 0, left = 0, top = 0, index = 0;
};

struct IntPair {
    int32_t first = 0, second = 0;
};

// Line height times the lines, and width, of a measured text.
struct TextSize {
    int32_t height = 0, width = 0;
};

// A handle that ReadResExFromZip made, with its resource kind (1 image, 3 animation, 4 map).
struct LoadedHandle {
    int64_t handle = 0;
    int kind = 0;
};

// A walk over a map's block grid from (fromX, fromY) toward (toX, toY) in steps.
struct BlockWalk {
    int32_t fromX = 0, fromY = 0, toX = 0, toY = 0;
    int32_t step = 0;
    bool yFirst = false;
};
// Where the walk ended, and 1 when the walk along y first got there.
struct BlockPosition {
    int32_t x = 0, y = 0;
    int order = 0;
};

// The listeners the widget functions add to widgets and remove from them.
struct ScriptListeners {
    gui::ActionListener* action = nullptr;
    gui::MouseListener* mouse = nullptr;
    gui::KeyListener* key = nullptr;
    gui::WidgetListener* widget = nullptr;
    gui::MouseEventListener* mouseEvent = nullptr;
};

// An image layer's place and look.
struct ImageLayer {
    int x = 0, y = 0;
    int flip = 0;
    uint32_t color = 0;  // 0xAARRGGBB
};

// How an icon shows: its rotation and scale, and for an animation how it plays.
struct IconValues {
    int loops = -1;  // below 1: without end
    bool drawAbove = false;
    bool unclipped = true;
    bool useRect = false;
    int rectX = 0, rectY = 0, rectWidth = 0, rectHeight = 0;
    int stopFrame = -1;  // after the last loop: -1 hidden, -2 the last frame, n frame n
    int angle = 0;       // 0 leaves the rotation
    float scale = -1;    // -1 leaves the scale
    int alignment = 2;
};

// The number the scripts get for a widget: its address.
inline double scriptAddressOf(const void* pointer) {
    return static_cast<double>(reinterpret_cast<uintptr_t>(pointer));
}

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
    // A map handle: its visible elements are collected for the view, then the map is drawn.
    virtual void DrawMap(int64_t handle, const MapDraw& draw) = 0;
    // An image or animation excerpt; the scales multiply its own.
    virtual void DrawResExcerpt(int64_t handle, const ExcerptDraw& draw) = 0;
    // An image excerpt's sub-image and flip for this draw only.
    virtual void DrawImageExcerpt(int64_t handle, const ExcerptDraw& draw) = 0;
    // Only the region of the sub-image.
    virtual void DrawSubImageExcerpt(int64_t handle, const SourceRegion& region, const ExcerptDraw& draw) = 0;
    // A text object in the colour; a size or style other than 0 resizes it first.
    virtual void DrawStringObject(int64_t handle, const TextDraw& draw) = 0;
    // A text object resized to the size, over its shadow.
    virtual void DrawShaderStringObject(int64_t handle, const ShadowTextDraw& draw) = 0;
    virtual void DrawString(const std::string& text, const TextDraw& draw) = 0;
    virtual void DrawShaderString(const std::string& text, const ShadowTextDraw& draw) = 0;

    // Excerpt frames and text metrics.
    virtual FrameSize GetCurrentFrameSize(int64_t handle) = 0;
    // The index is clamped to the animation's frames; the frame timer restarts.
    virtual void SetCurrentFrameIndex(int64_t handle, int index) = 0;
    virtual int32_t GetAnimFrameSize(int64_t handle) = 0;
    // Advances the animation by the elapsed time: the update's result and the frame index now current.
    virtual IntPair ExcerptAutoRun(int64_t handle) = 0;
    // Width and height of an image excerpt's sub-image.
    virtual IntPair GetSubImageExSize(int64_t handle, int subImage) = 0;
    // Frame 0, run counter cleared, run rate 1 with repeat count 1.
    virtual void ResetAnimFrame(int64_t handle) = 0;
    virtual void setAnimFixedFrame(int64_t handle, int value) = 0;
    // Count 0: the rate applies to every animation; else the animation's own rate and repeat count.
    virtual void setAnimRunRate(int64_t handle, float rate, int count) = 0;
    // Both scale factors become scale / 10.
    virtual void SetImageScale(int64_t handle, float scale) = 0;
    virtual void SetImageAngle(int64_t handle, int angle) = 0;
    virtual void SetAnimScale(int64_t handle, float scale) = 0;
    virtual void SetAnimAngle(int64_t handle, int angle) = 0;
    // Measured in the drawing facade's font; a size below 1 is the facade's current size.
    virtual TextSize GetFontInfo(const std::string& text, int size) = 0;
    // A size of 0 is the facade's current size.
    virtual int32_t GetStringWidth(const std::string& text, int size) = 0;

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

    // Resources, the loader and map blocks.
    // One resource of the asset archive as a handle; a map becomes the current map. oldFormat, when
    // given, selects the old file layout for this load only. No handle (0) when nothing loaded.
    virtual LoadedHandle ReadResExFromZip(const std::string& resourceDir, const std::string& path,
                                          std::optional<bool> oldFormat) = 0;
    // Empties the request being prepared.
    virtual void LoaderPrepare() = 0;
    // Lines naming .dt0, .dt1 or .dt2 files are added as they are; other lines name archive folders,
    // whose files are added.
    virtual void LoaderAddRequest(const std::string& text) = 0;
    // Hands a copy of the prepared request to the loader, which keeps it unchanged.
    virtual void LoaderSendRequest(int64_t id, bool keepResults) = 0;
    virtual bool IsBlock(int64_t map, int x, int y) = 0;
    // The farthest free point on the way; the start for a handle that is not a map.
    virtual BlockPosition CheckBlockPosition(int64_t map, const BlockWalk& walk) = 0;

    // Packets and the connection.
    // Closes the current session, then connects; the connection manager's result.
    virtual int ConnectToHost(const std::string& host, int port, const std::optional<std::string>& decoder) = 0;
    virtual void CloseSession() = 0;
    // The host's first IPv4 address in dotted form.
    virtual std::optional<std::string> C_GetHostIPInUrl(const std::string& host) = 0;
    virtual void NetPacketprepare(int64_t command, int subcommand, int proxyA, int proxyB) = 0;
    virtual void PacketAddI(int64_t value, int width) = 0;
    virtual void PacketAddString(const std::string& text) = 0;
    virtual void PacketChars(const std::string& text) = 0;
    virtual void SendPacket() = 0;
    virtual void CClearPacketBuffer() = 0;
    // Readers of the packet being delivered through C_OnNetCommand; empty values outside it.
    virtual int64_t UnpackInt(int width) = 0;
    virtual std::string UnpackString() = 0;
    virtual std::string UnpackChars(int count) = 0;
    // Flag 1 keeps the block as the cipher key block; another flag skips it.
    virtual void UnpackStreams(int flag) = 0;
    // An image handle of count image bytes; 0 when they are not there.
    virtual int64_t UnpackImage(int count) = 0;
    // length zlib bytes that inflate to exactly size bytes are queued as a received packet.
    virtual void UnpackZipData(int length, int size) = 0;
    // Sets the packet cipher up with the key block.
    virtual void PacketCode(const PacketCodeArgs& args) = 0;

    // Diagnostics.
    virtual void ClientCheckMemoryOn() = 0;
    virtual void ClientCheckMemoryOff() = 0;
    // Opens the statistics log "pm-log-<name>.txt" in the Documents directory; no name uses the tick count.
    virtual void ClientLogToFileOn(const std::optional<std::string>& name) = 0;
    virtual void ClientLogToFileOff() = 0;
    // Kept, with no further effect.
    virtual void setRoleProperty(int64_t a, int32_t b) = 0;

    // Windows: containers under the GUI's top container whose id is their window id in decimal. Before
    // the GUI is built there is none: loads answer 0 and nothing is found.
    // Releases the window of the id, makes a new one, lists the id last and builds the layout into it,
    // shifted by (x, y): the id when the layout built something, else 0.
    virtual int32_t _LoadUI(const std::string& layout, int32_t id, int x, int y) = 0;
    // Builds the layout into the container of the id (not a scroll area); windows are not touched.
    virtual void LoadSubUI(const std::string& layout, const std::string& containerId, int x, int y) = 0;
    // The window leaves the GUI at once and its id the list; it is deleted after the frame's GUI draw.
    virtual void _ReleaseUI(int32_t id) = 0;
    virtual void ReleaseAllUI() = 0;
    // The id of the newest visible window, or 0. A listed window that has gone leaves the list; a hidden
    // one moves to its front.
    virtual int32_t WGetCurrentWinId() = 0;
    // Whether the id is listed, whatever became of its window.
    virtual bool WFindExistWinId(int32_t id) = 0;

    // Widgets. Every widget function finds its widget by id below the top container: children from the
    // last added back to the first, each before its own children, the first match.
    virtual gui::Widget* FindWidget(const std::string& id) = 0;
    // The game object in each listener role the scripts can give a widget.
    virtual ScriptListeners widgetListeners() = 0;
    // The frame rate measured each second, for widget animations and scroll paths.
    virtual int32_t currentFrameRate() = 0;
    // Appends an image layer of the UI image cache's image of the name (none when it has none).
    virtual void WSetDrawImage(const std::string& id, const std::string& name, const ImageLayer& layer) = 0;
    // The layer at the index shows the cache's image of the name; nothing when there is no such image or
    // layer.
    virtual void WRelaceWidgetImageAt(const std::string& id, const std::string& name, int index, int angle,
                                      float scale) = 0;
    // Sets the icon from the cache's image of the name (no name removes it); 1 when an icon was set.
    virtual int32_t WSetIcon(const std::string& id, const std::optional<std::string>& name,
                             const IconValues& values) = 0;
    // Sets the icon from a new excerpt over the resource of an image or animation handle; handle 0
    // removes it. 1 when an icon was set.
    virtual int32_t WSetIconByResobject(const std::string& id, int64_t handle, const IconValues& values) = 0;
    // A list-box row with the cache's shared image of the name, held by the row while it shows it.
    virtual void WAddElementsWithImage(const std::string& id, const std::string& text,
                                       const std::optional<std::string>& name) = 0;
    // A deep copy of the source added to the parent (the copy's id), or none.
    virtual std::optional<std::string> WCloneWidget(const std::string& parentId, const std::string& sourceId,
                                                    const std::optional<std::string>& prefix, int first,
                                                    int second) = 0;
    virtual std::optional<std::string> WCloneWidgetEx(const std::string& parentId, const std::string& sourceId,
                                                      int x, int y, const std::optional<std::string>& prefix) = 0;
    // Takes the widget out of its parent. It is deleted after the frame's GUI draw with deleteIt, and
    // when its parent owned it, since nothing could reach it again.
    virtual void WRemoveWidget(const std::string& id, bool deleteIt) = 0;
    // Takes every child out of the container; the owned ones, which nothing could reach again, are
    // deleted after the frame's GUI draw.
    virtual void WClearWidget(const std::string& id) = 0;
    // Moves the widget into the container; a container inside the widget is refused.
    virtual void WAddWidgetToContainer(const std::string& containerId, const std::string& widgetId, bool owned,
                                       int x, int y) = 0;
    // Lays an adjust container out anew; rows or columns below 1 hide it with a warning to the scripts.
    virtual void WSetRowsAndColumns(const std::string& id, int rows, int columns, int kind) = 0;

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
