// The one game object of the process. Made by the game view for its engine window, it runs the whole
// engine start-up (network, scripts, background loader, GUI); afterwards the window calls render once
// per frame and onEvent with the frame's platform input. It implements the script API, turns GUI events
// into script callbacks and owns the script object handles.
// Game thread only, except onLoaderEvent (the loader thread) and the task queue (any thread).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine_net/ConnectionManager.h"
#include "engine_res/GameLoader.h"
#include "engine_video/opengl/EventHandler.h"
#include "engine_video/opengl/RenderHandler.h"
#include "game/FrameStatistics.h"
#include "game/GameAudio.h"
#include "game/HandleTable.h"
#include "game/KeyValueStore.h"
#include "game/ScriptAPI.h"
#include "game/ScriptHost.h"
#include "game/WidgetSearch.h"
#include "gui/listeners.h"

class EGLWindow;
class GameInput;
class Graphic;
class UiImageCache;
class UiLayoutLoader;
class Map;
namespace gui {
class BasicContainer;
class Container;
class Gui;
class UiGraphics;
class UiImagefont;
class Image;
class UiImageLoader;
class UiInput;
class Widget;
}  // namespace gui

// Where the game's drawing surface lies in the window, in canvas units.
struct CanvasState {
    int x = 0, y = 0, width = 0, height = 0;
    float factor = 1.0f;  // the third value of C_InitClientCanvas
    float scale = 1.0f;   // window pixels per canvas unit
};

class MainGameV2 : public PacketExec,
                   public ScriptAPI,
                   public gui::MouseListener,
                   public gui::ActionListener,
                   public gui::KeyListener,
                   public gui::WidgetListener,
                   public RenderHandler,
                   public EventHandler,
                   public LoaderEventHandler,
                   public gui::MouseEventListener {
public:
    // The instance; with no instance yet and a window, it is made for that window first.
    static MainGameV2* getInstance(EGLWindow* window);
    // Ends the instance (shutdown and tests); the next getInstance with a window makes a new one.
    static void destroyInstance();

    ~MainGameV2() override;
    MainGameV2(const MainGameV2&) = delete;
    MainGameV2& operator=(const MainGameV2&) = delete;

    // PacketExec: C_OnNetCommand.
    void OnCommand(int command) override;
    // RenderHandler: one frame.
    void render() override;
    // EventHandler: at most one event of each queue, in the order text, key, pointer.
    void onEvent(GameInput* input) override;
    // LoaderEventHandler (loader thread): queues a copy; the frame hands one per frame to the scripts.
    void onLoaderEvent(const LoaderEvent& event) override;

    // Touches on the top container: press, release and drag become C_WidgetTouchEvent for the window
    // under them (and C_TouchEvent when nothing in the chain takes actions); a slide becomes type 12.
    void mousePressed(gui::MouseEvent& event) override;
    void mouseReleased(gui::MouseEvent& event) override;
    void mouseDragged(gui::MouseEvent& event) override;
    void mousePressReleased(gui::MouseEvent& press, gui::MouseEvent& release) override;
    void action(const gui::ActionEvent& event) override;
    void keyPressed(gui::KeyEvent& event) override { event.consume(); }
    void keyReleased(gui::KeyEvent& event) override { event.consume(); }
    void widgetMoved(const gui::WidgetEvent& event) override;
    void widgetHidden(const gui::WidgetEvent& event) override;
    void widgetShown(const gui::WidgetEvent& event) override;
    void animationEvent(const gui::WidgetEvent& event, int kind) override;
    void textChanged(const gui::WidgetEvent& event) override;
    void scrollLimit(const gui::WidgetEvent& event, int kind) override;
    void mouseEvent(gui::MouseEvent& event, gui::Widget* widget) override;

    // ScriptAPI.
    void DrawRect(float x, float y, float width, float height) override;
    void FillRect(float x, float y, float width, float height) override;
    void DrawLine(float x1, float y1, float x2, float y2) override;
    void SetColor(uint32_t argb) override;
    void ClipRegion(float x, float y, float width, float height, int mode) override;
    void SetClipRegion(float x, float y, float width, float height) override;
    void SaveCanvas() override;
    void RestoreCanvas() override;
    void DrawMap(int64_t handle, const MapDraw& draw) override;
    void DrawResExcerpt(int64_t handle, const ExcerptDraw& draw) override;
    void DrawImageExcerpt(int64_t handle, const ExcerptDraw& draw) override;
    void DrawSubImageExcerpt(int64_t handle, const SourceRegion& region, const ExcerptDraw& draw) override;
    void DrawStringObject(int64_t handle, const TextDraw& draw) override;
    void DrawShaderStringObject(int64_t handle, const ShadowTextDraw& draw) override;
    void DrawString(const std::string& text, const TextDraw& draw) override;
    void DrawShaderString(const std::string& text, const ShadowTextDraw& draw) override;
    FrameSize GetCurrentFrameSize(int64_t handle) override;
    void SetCurrentFrameIndex(int64_t handle, int index) override;
    int32_t GetAnimFrameSize(int64_t handle) override;
    IntPair ExcerptAutoRun(int64_t handle) override;
    IntPair GetSubImageExSize(int64_t handle, int subImage) override;
    void ResetAnimFrame(int64_t handle) override;
    void setAnimFixedFrame(int64_t handle, int value) override;
    void setAnimRunRate(int64_t handle, float rate, int count) override;
    void SetImageScale(int64_t handle, float scale) override;
    void SetImageAngle(int64_t handle, int angle) override;
    void SetAnimScale(int64_t handle, float scale) override;
    void SetAnimAngle(int64_t handle, int angle) override;
    TextSize GetFontInfo(const std::string& text, int size) override;
    int32_t GetStringWidth(const std::string& text, int size) override;
    ExcerptRecord GetExcerptInfo(int64_t handle) override;
    int64_t CreateCResObject(ResObject* resource) override;
    int64_t CreateCStringObject(const std::string& text) override;
    void ReleaseCObject(int64_t handle) override { handles_.release(handle); }
    void GameGC() override;
    void InitClientMapData(int64_t handle) override;
    void SetUiSizeFactor(float factor) override;
    void SetResTextureLevel(uint32_t level) override;
    HandleValues loaderEventValues(int64_t handle) override;
    LoadedHandle ReadResExFromZip(const std::string& resourceDir, const std::string& path,
                                  std::optional<bool> oldFormat) override;
    void LoaderPrepare() override;
    void LoaderAddRequest(const std::string& text) override;
    void LoaderSendRequest(int64_t id, bool keepResults) override;
    bool IsBlock(int64_t map, int x, int y) override;
    BlockPosition CheckBlockPosition(int64_t map, const BlockWalk& walk) override;
    int ConnectToHost(const std::string& host, int port, const std::optional<std::string>& decoder) override;
    void CloseSession() override;
    std::optional<std::string> C_GetHostIPInUrl(const std::string& host) override;
    void NetPacketprepare(int64_t command, int subcommand, int proxyA, int proxyB) override;
    void PacketAddI(int64_t value, int width) override;
    void PacketAddString(const std::string& text) override;
    void PacketChars(const std::string& text) override;
    void SendPacket() override;
    void CClearPacketBuffer() override;
    int64_t UnpackInt(int width) override;
    std::string UnpackString() override;
    std::string UnpackChars(int count) override;
    void UnpackStreams(int flag) override;
    int64_t UnpackImage(int count) override;
    void UnpackZipData(int length, int size) override;
    void PacketCode(const PacketCodeArgs& args) override;
    void ClientCheckMemoryOn() override;
    void ClientCheckMemoryOff() override { checkingMemory_ = false; }
    void ClientLogToFileOn(const std::optional<std::string>& name) override;
    void ClientLogToFileOff() override { statisticsLog_.close(); }
    void setRoleProperty(int64_t a, int32_t b) override { roleProperty_ = {a, b}; }
    int32_t _LoadUI(const std::string& layout, int32_t id, int x, int y) override;
    void LoadSubUI(const std::string& layout, const std::string& containerId, int x, int y) override;
    void _ReleaseUI(int32_t id) override;
    void ReleaseAllUI() override;
    int32_t WGetCurrentWinId() override;
    bool WFindExistWinId(int32_t id) override;
    gui::Widget* FindWidget(const std::string& id) override;
    ScriptListeners widgetListeners() override;
    int32_t currentFrameRate() override { return frameRate_.current(); }
    void WSetDrawImage(const std::string& id, const std::string& name, const ImageLayer& layer) override;
    void WRelaceWidgetImageAt(const std::string& id, const std::string& name, int index, int angle,
                              float scale) override;
    int32_t WSetIcon(const std::string& id, const std::optional<std::string>& name,
                     const IconValues& values) override;
    int32_t WSetIconByResobject(const std::string& id, int64_t handle, const IconValues& values) override;
    void WAddElementsWithImage(const std::string& id, const std::string& text,
                               const std::optional<std::string>& name) override;
    std::optional<std::string> WCloneWidget(const std::string& parentId, const std::string& sourceId,
                                            const std::optional<std::string>& prefix, int first,
                                            int second) override;
    std::optional<std::string> WCloneWidgetEx(const std::string& parentId, const std::string& sourceId, int x,
                                              int y, const std::optional<std::string>& prefix) override;
    void WRemoveWidget(const std::string& id, bool deleteIt) override;
    void WClearWidget(const std::string& id) override;
    void WAddWidgetToContainer(const std::string& containerId, const std::string& widgetId, bool owned, int x,
                               int y) override;
    void WSetRowsAndColumns(const std::string& id, int rows, int columns, int kind) override;
    int32_t OpenAudio() override { return audio_.open(); }
    void CloseAudio() override { audio_.close(); }
    int32_t PlaySound2D(const std::string& name, bool loop, int32_t kind) override;
    void StopSound2D(const std::string& name, int32_t kind) override { audio_.stopSound(name, kind); }
    int32_t SetVolume(int64_t value, int32_t kind) override { return audio_.setVolume(value, kind); }
    void StopAllSounds(int32_t kind) override { audio_.stopAll(kind); }
    void PauseAllSounds(int32_t kind) override { audio_.pauseAll(kind); }
    void ResumeAllSounds(int32_t kind) override { audio_.resumeAll(kind); }
    bool IsBackGoundMusicPlaying() override { return audio_.isMusicPlaying(); }
    void PlayVideo(const std::string& name) override { audio_.playVideo(name); }
    void LoadPersistendData() override;
    void PersistendData() override;
    void WriteExtraData(const std::string& key, const std::string& value) override { store_.set(key, value); }
    std::optional<std::string> GetExtraData(const std::string& key) override;
    std::optional<std::string> CGetFileMD5CodeDigest(const std::string& name, int32_t mode) override;
    void SwitchGlobalTextureLinerFilter(bool on) override;

    // A map read by the engine becomes a handle (its own address); the table owns it.
    int64_t registerMap(std::unique_ptr<Map> map);
    // The widget is deleted after the frame's GUI draw.
    void deleteWidgetLater(gui::Widget* widget);

    EGLWindow* window() const { return window_; }
    Graphic* graphic() const { return graphic_; }
    ConnectionManager* connection() const { return connection_.get(); }
    GameLoader* loader() const { return loader_.get(); }
    gui::Gui* gui() const { return gui_.get(); }
    gui::UiInput* guiInput() const { return guiInput_.get(); }
    UiImageCache* imageCache() const { return imageCache_; }
    UiLayoutLoader* layoutLoader() const { return layoutLoader_; }
    gui::Container* topContainer() const { return topContainer_.get(); }
    ScriptHost& scripts() { return scripts_; }
    GameAudio& audio() { return audio_; }
    KeyValueStore& store() { return store_; }
    // The store's file: the Documents directory's "PERSISTENT".
    static std::string persistentPath();
    HandleTable& handles() { return handles_; }
    const CanvasState& canvas() const { return canvas_; }
    const FrameRate& frameRate() const { return frameRate_; }
    Map* currentMap() const { return currentMap_; }
    float uiSizeFactor() const { return uiSizeFactor_; }
    float textureMBPeak() const { return textureMBPeak_; }
    bool checkingMemory() const { return checkingMemory_; }
    const StatisticsLog& statisticsLog() const { return statisticsLog_; }
    // Ids of the script's windows; the back is the most recently used.
    std::vector<int32_t>& windowIds() { return windowIds_; }
    std::map<int32_t, std::string>& layoutNames() { return layoutNames_; }
    // The block that UnpackStreams keeps for PacketCode.
    std::array<uint8_t, 256>& packetKey() { return packetKey_; }
    size_t& packetKeyLength() { return packetKeyLength_; }
    // The loader request the scripts are preparing.
    const GroupRequest& pendingRequest() const { return pendingRequest_; }
    std::pair<int64_t, int32_t> roleProperty() const { return roleProperty_; }

private:
    explicit MainGameV2(EGLWindow* window);
    void init();
    void buildGui();
    void readStartTables();

    void updateFrame();
    void drawFrame();
    void updateStatistics();
    void drawStatistics();
    void dispatchLoaderEvent();
    void deleteQueuedWidgets();

    // The window under the top container's point, or null.
    gui::Widget* windowAt(float x, float y) const;
    void touchWindow(gui::Widget* window);
    void handleTopTouch(gui::MouseEvent& event, int type);
    void widgetAnimEvent(const gui::WidgetEvent& event, int kind, std::initializer_list<int> extra);
    gui::Widget* findWindow(int32_t id) const;
    // The window of the id taken out of the GUI, to be deleted after the draw; false when there is none.
    bool releaseWindow(int32_t id);
    // The parent of the id as a container and the copy of the source for it, with the parent's view and
    // draw factors; both null when either widget is missing or the parent holds no children.
    struct WidgetCopy {
        gui::BasicContainer* parent = nullptr;
        std::unique_ptr<gui::Widget> copy;
    };
    WidgetCopy copyFor(const std::string& parentId, const std::string& sourceId,
                       const std::optional<std::string>& prefix);
    // Sets the icon image and, for an animation image, how it plays; 1.
    int32_t showIcon(gui::Widget& widget, std::unique_ptr<gui::Image> image, const IconValues& values);

    EGLWindow* window_;
    Graphic* graphic_ = nullptr;
    std::unique_ptr<ConnectionManager> connection_;
    HandleTable handles_;
    std::unique_ptr<gui::Gui> gui_;
    std::unique_ptr<gui::UiInput> guiInput_;
    std::unique_ptr<gui::UiGraphics> guiGraphics_;
    std::unique_ptr<gui::UiImageLoader> imageLoader_;
    std::unique_ptr<gui::UiImagefont> uiFont_;
    UiImageCache* imageCache_ = nullptr;
    UiLayoutLoader* layoutLoader_ = nullptr;
    std::unique_ptr<gui::Container> topContainer_;
    std::vector<int32_t> windowIds_;
    std::vector<int32_t> windowScratch_;
    WidgetIdCache widgetIds_;
    std::deque<gui::Widget*> widgetDeleteQueue_;
    Map* currentMap_ = nullptr;
    int mapPixelWidth_ = 0, mapPixelHeight_ = 0;
    CanvasState canvas_;
    std::mutex loaderEventMutex_;
    std::deque<LoaderEvent> loaderEvents_;
    std::unique_ptr<GameLoader> loader_;
    std::map<int32_t, std::string> layoutNames_;
    bool checkingMemory_ = false;
    uint32_t checkMemoryStart_ = 0;
    StatisticsLog statisticsLog_;
    std::array<uint8_t, 256> packetKey_{};
    size_t packetKeyLength_ = 0;
    GroupRequest pendingRequest_;
    std::pair<int64_t, int32_t> roleProperty_{0, 0};

    GameAudio audio_;
    KeyValueStore store_;
    ScriptHost scripts_;
    FrameRate frameRate_;
    float textureMBPeak_ = 0;
    float uiSizeFactor_ = 1.0f;
    uint32_t lastEmptyWindowWarning_ = 0;
};
