/*
 * Runs the game object from start-up to shutdown and drives each frame. getInstance builds the
 * single object in two steps, constructor then init, which wires connection, scripts and GUI
 * together. From then on render carries a frame through posted tasks, network, one loader event,
 * script main loop, background drawing, GUI and top drawing. Platform and GUI events are turned
 * into script callbacks, with coordinates moved to the canvas where needed. Everything a script
 * can hold sits in the handle table, and the canvas rectangle set by InitClientMapData is shared
 * by clipping, input and GUI layout.
 */
#include "game/MainGameV2.h"

// Sections: start-up and shutdown; the frame; platform input; GUI events; handles and the canvas;
// diagnostics. The drawing, resource, network, window and widget operations are in MainGameDrawing.cpp,
// MainGameResources.cpp, MainGameNetwork.cpp and MainGameWidgets.cpp.

#include <cstdlib>
#include <cstring>

#include "engine_net/PacketCipher.h"
#include "engine_res/AnimExcerpt.h"
#include "engine_res/GameImage.h"
#include "engine_res/ImageExcerpt.h"
#include "engine_res/Map.h"
#include "engine_res/AnimObject.h"
#include "engine_res/ResSettings.h"
#include "engine_res/ResourceManager.h"
#include "engine_util/CanvasScale.h"
#include "engine_util/Clock.h"
#include "engine_util/FloatToInt.h"
#include "engine_util/GameInput.h"
#include "engine_util/PlatformServices.h"
#include "engine_util/TextureData.h"
#include "engine_video/opengl/EGLWindow.h"
#include "engine_video/opengl/Graphic.h"
#include "engine_video/opengl/gles_graphics.h"
#include "game/CanvasFit.h"
#include "game/DrawCommands.h"
#include "game/Dt5Codec.h"
#include "game/ExcerptRecord.h"
#include "game/StringObject.h"
#include "game/TaskQueue.h"
#include "gui/gui.h"
#include "gui/guitext.h"
#include "gui/uigraphics.h"
#include "gui/uiimagecache.h"
#include "gui/uiimagefont.h"
#include "gui/uiimageloader.h"
#include "gui/uilayoutloader.h"
#include "gui/uiinput.h"
#include "gui/widgets/container.h"

namespace {

// Owned here: getInstance creates the object and destroyInstance deletes it.
MainGameV2* g_instance = nullptr;

// "微软雅黑" in GBK; the UI font takes the name and draws with the system font.
constexpr char kUiFontName[] = "\xCE\xA2\xC8\xED\xD1\xC5\xBA\xDA";

// strtol reads leading digits only, so the id "12" gives 12, while an empty or non-numeric id
// gives 0. The widget must not be null.
int32_t windowIdOf(const gui::Widget* widget) {
    return static_cast<int32_t>(std::strtol(widget->getId().c_str(), nullptr, 10));
}

}  // namespace

// Start-up and shutdown

MainGameV2* MainGameV2::getInstance(EGLWindow* window) {
    // Before the object exists, a call without a window returns null; afterwards the window
    // argument is ignored. The pointer is stored before init runs, so code reached from init, such
    // as the scripts' first run, can already find the instance instead of creating a second one.
    if (!g_instance && window) {
        g_instance = new MainGameV2(window);
        g_instance->init();
    }
    return g_instance;
}

void MainGameV2::destroyInstance() {
    // The global is emptied before the delete, so code running during destruction that asks for
    // the instance without a window gets null and not a half-destroyed object. With no instance
    // this does nothing.
    MainGameV2* instance = g_instance;
    g_instance = nullptr;
    delete instance;
}

// The window must not be null, which getInstance ensures. Only members and window hooks are set up
// here; whatever needs the finished object, such as the scripts, waits for init.
MainGameV2::MainGameV2(EGLWindow* window) : window_(window), frameRate_(getTickCount()) {
    graphic_ = window->getGraphic();
    window->setEventHandler(this);
    window->setRenderHandler(this);
    // Until a map fits the canvas, it is the whole window (at scale 1), so that the scripts' own drawing
    // is not clipped away.
    canvas_.width = window->getWidth();
    canvas_.height = window->getHeight();
    // currentMap_ does not own its map, the handle table does. The hook clears the pointer when
    // that very map is destroyed, so it cannot be left pointing at freed memory.
    handles_.setDestroyHook([this](Excerpt* object) {
        if (object && object == static_cast<Excerpt*>(currentMap_)) currentMap_ = nullptr;
    });
    // The registry receives the address of a member, so the destructor has to withdraw it again.
    setExcerptHandleRegistry(&handles_);
}

// The order matters: the connection exists before the scripts load, the GUI is built before
// InitGame is called, and the connection's pool sizes can be read only from loaded scripts. Tasks
// posted while loading are run just before InitGame.
void MainGameV2::init() {
    OpenAudio();
    connection_ = std::make_unique<ConnectionManager>();
    connection_->setGame(this);
    connection_->setNotifier(&scripts_);
    initPacketCipher();
    // Length 0 means that no key has arrived yet. UnpackStreams fills both fields when its flag is
    // 1, and PacketCode passes them on.
    packetKey_.fill(0);
    packetKeyLength_ = 0;
    // The scripts are packed with LZO, so it starts before them.
    dt5::initLzo();
    scripts_.loadScript(this);
    // Without asynchronous loading there is no loader_, and LoaderSendRequest then returns without
    // doing anything.
    if (scripts_.asyncLoad()) loader_ = std::make_unique<GameLoader>(this);
    // The text widgets' keyboard hook is installed here once the toolkit offers one.
    buildGui();
    const std::array<uint32_t, 4> pool = scripts_.readConnectMemoryPool();
    connection_->init(static_cast<int>(pool[0]), static_cast<int>(pool[1]), static_cast<int>(pool[2]),
                      static_cast<int>(pool[3]));
    connection_->createPacketStream();
    runPostedTasks();
    scripts_.call(ScriptCallback::InitGame);
    readStartTables();
}

void MainGameV2::buildGui() {
    // The GUI gets raw pointers to its input, graphics and top container, while this object keeps
    // the ownership. The destructor therefore detaches each of them before freeing it.
    gui_ = std::make_unique<gui::Gui>();
    guiInput_ = std::make_unique<gui::UiInput>();
    gui_->setInput(guiInput_.get());
    guiGraphics_ = std::make_unique<gui::UiGraphics>(graphic_);
    gui_->setGraphics(guiGraphics_.get());
    if (graphic_) graphic_->setUiGraphics(guiGraphics_.get());

    imageLoader_ = std::make_unique<gui::UiImageLoader>();
    gui::Image::setImageLoader(imageLoader_.get());

    uiFont_ = std::make_unique<gui::UiImagefont>(kUiFontName);
    uiFont_->setSize(14);
    uiFont_->setRowHeight(16);
    gui::Widget::setGlobalFont(uiFont_.get());

    imageCache_ = UiImageCache::getInstance();
    imageCache_->retain();
    layoutLoader_ = UiLayoutLoader::getInstance();
    UiLayoutLoader::setImageCache(imageCache_);

    topContainer_ = std::make_unique<gui::Container>();
    gui_->setTop(topContainer_.get());
    // The top container starts at window size, matching the canvas set in the constructor, until
    // InitClientMapData fits both to a map.
    topContainer_->setSize(window_->getWidth(), window_->getHeight());
    topContainer_->setVisible(true);
    // Background commands are drawn before the GUI, so the container covering the whole canvas
    // must let them show through.
    topContainer_->setOpaque(false);
    topContainer_->addKeyListener(this);
    topContainer_->addMouseListener(this);
}

void MainGameV2::readStartTables() {
    // Each table is optional: where the scripts supply none, the setter is not called and the
    // existing values stay.
    if (std::optional<PacketPriorityTable> priorities = scripts_.readPacketPriority()) {
        setPacketPriorities(*priorities);
    }
    const TextTableUpdate<uint32_t> palette = scripts_.readClientColors();
    if (palette.apply) gui::GuiText::setTable(palette.values, palette.first, palette.last);
    const TextTableUpdate<std::optional<std::string>> texts = scripts_.readClientImages();
    if (texts.apply) gui::GuiText::setTable(texts.values, texts.first, texts.last);
}

// Tear-down runs roughly against the order of use. The connection goes first because it holds
// pointers to this object and to scripts_. GUI parts are detached before they are freed, and the
// handle table is emptied while its registry entry and destroy hook still work.
MainGameV2::~MainGameV2() {
    CloseAudio();
    connection_.reset();
    if (graphic_) graphic_->setUiGraphics(nullptr);
    if (gui_) {
        gui_->setInput(nullptr);
        gui_->setGraphics(nullptr);
    }
    guiInput_.reset();
    guiGraphics_.reset();
    // The loader is registered globally, so it is withdrawn only if it is still the one owned
    // here; another loader set meanwhile stays in place.
    if (gui::Image::getImageLoader() == imageLoader_.get()) gui::Image::setImageLoader(nullptr);
    imageLoader_.reset();
    if (layoutLoader_) {
        UiLayoutLoader::setImageCache(nullptr);
        UiLayoutLoader::destroy();
    }
    layoutLoader_ = nullptr;
    if (imageCache_) UiImageCache::destroy();
    imageCache_ = nullptr;
    if (gui_) gui_->setTop(nullptr);
    topContainer_.reset();
    gui_.reset();
    gui::Widget::setGlobalFont(nullptr);
    uiFont_.reset();
    handles_.clear();
    setExcerptHandleRegistry(nullptr);
    currentMap_ = nullptr;
    deleteQueuedWidgets();
    scripts_.closeScript();
    loader_.reset();
    statisticsLog_.close();
    // The window outlives this step and may have been given other handlers, so only those that
    // still point here are removed.
    if (window_ && window_->getEventHandler() == this) window_->setEventHandler(nullptr);
    if (window_ && window_->getRenderHandler() == this) window_->setRenderHandler(nullptr);
}

// The frame

void MainGameV2::render() {
    if (graphic_) {
        // The clip is set before updateFrame because background commands already draw there. It
        // uses the canvas as it stands when the frame begins.
        graphic_->setClip(static_cast<float>(canvas_.x), static_cast<float>(canvas_.y),
                          static_cast<float>(canvas_.width), static_cast<float>(canvas_.height));
    }
    handles_.destroyReleased();
    updateFrame();
    drawFrame();
    updateStatistics();
    if (graphic_ && isDebugClient()) drawStatistics();
}

// Packets and loader results reach the scripts before MainLoop, so the main loop sees their
// effects in the same frame. GUI logic comes last and works on the widgets as the scripts left
// them.
void MainGameV2::updateFrame() {
    runPostedTasks();
    if (connection_) connection_->update();
    dispatchLoaderEvent();
    scripts_.call(ScriptCallback::MainLoop, WGetCurrentWinId(), frameRate_.current());
    runDrawCommands(scripts_, *this, DrawLayer::Background);
    if (gui_) gui_->logic();
}

void MainGameV2::drawFrame() {
    if (gui_) {
        gui_->draw();
        // Queued widgets are deleted only after logic and draw are through, when the GUI is no
        // longer walking over them. The top layer follows, so that it lies above the GUI.
        deleteQueuedWidgets();
    }
    runDrawCommands(scripts_, *this, DrawLayer::Top);
}

void MainGameV2::deleteQueuedWidgets() {
    // Each entry leaves the queue before its delete, so a destructor that queues another widget is
    // handled by the same loop.
    while (!widgetDeleteQueue_.empty()) {
        gui::Widget* widget = widgetDeleteQueue_.front();
        widgetDeleteQueue_.pop_front();
        delete widget;
    }
}

void MainGameV2::deleteWidgetLater(gui::Widget* widget) {
    // The queue takes over ownership. A widget may be queued only once, since every entry is
    // deleted.
    if (widget) widgetDeleteQueue_.push_back(widget);
}

void MainGameV2::updateStatistics() {
    frameRate_.frame(getTickCount());
}

// Needs graphic_, which render checks before calling. The texture peak is updated here and not in
// updateStatistics, so it moves only while the statistics are shown.
void MainGameV2::drawStatistics() {
    const float textureMB = getTextureMemoryMB();
    if (textureMB > textureMBPeak_) textureMBPeak_ = textureMB;
    StatisticsFigures figures;
    figures.fpsCurrent = frameRate_.current();
    figures.fpsMinimum = frameRate_.minimum();
    figures.fpsAverage = frameRate_.average();
    figures.drawCalls = getDrawCallCount();
    figures.drawCallsMax = getMaxDrawCalls();
    figures.drawCallsAverage = getAverageDrawCalls();
    figures.resources = ResourceManager::getInstance()->loadedCount();
    figures.packets = connection_ ? static_cast<int>(connection_->receivedCount()) : 0;
    figures.textureMB = textureMB;
    figures.textureMBPeak = textureMBPeak_;
    char text[256];
    formatStatistics(figures, text, sizeof text);
    // Centred on the scaled canvas width, 20 above its lower edge. A canvas at 0,0 of 800 by 600
    // with size factor 1 puts the text at x 400, y 580.
    const float x = static_cast<float>(truncateToInt(canvas_.x + canvas_.width * uiSizeFactor_ * 0.5f));
    const float y = canvas_.y + canvas_.height * uiSizeFactor_ - 20;
    graphic_->drawSizedString(text, 2, 0xFFFF0000u, 14, 0, nullptr, x, y);
    statisticsLog_.writeRow(getTickCount(), checkingMemory_, frameRate_.current(), frameRate_.minimum(),
                            frameRate_.average(), textureMB, textureMBPeak_);
}

// May be called from the loader thread, so it only queues the event under the lock;
// dispatchLoaderEvent hands it to the scripts from the frame.
void MainGameV2::onLoaderEvent(const LoaderEvent& event) {
    std::lock_guard<std::mutex> lock(loaderEventMutex_);
    loaderEvents_.push_back(event);
}

// Takes one event per call, in order of arrival. With three events waiting, the third reaches the
// script in the third frame, which spreads the scripts' work on loaded resources.
void MainGameV2::dispatchLoaderEvent() {
    std::unique_lock<std::mutex> lock(loaderEventMutex_);
    if (loaderEvents_.empty()) return;
    LoaderEvent event = std::move(loaderEvents_.front());
    loaderEvents_.pop_front();
    // The script runs without the lock, so the loader thread never waits for it.
    lock.unlock();
    scripts_.callLoaderEvent(event);
}

void MainGameV2::OnCommand(int command) {
    scripts_.call(ScriptCallback::OnNetCommand, command);
}

// Platform input

void MainGameV2::onEvent(GameInput* input) {
    if (!guiInput_ || !input) return;
    // One event of each sort is taken per call, and kind 0 stands for none. Text goes to the GUI
    // alone, while keys and pointer events go to the GUI first and then to the scripts.
    const GameInput::GameEvent& text = input->popTextEvent();
    const GameInput::GameEvent& key = input->popKeyEvent();
    const GameInput::GameEvent& pointer = input->popPointerEvent();
    if (text.kind != 0) guiInput_->pushGameEvent(text);
    if (key.kind != 0) {
        guiInput_->pushGameEvent(key);
        scripts_.call(ScriptCallback::KeyEvent, key.kind, key.code);
    }
    if (pointer.kind != 0) {
        // The event is copied because its position is changed. Subtracting the canvas origin makes
        // it relative to the canvas: with canvas_.x at 80, a touch at 200 becomes 120.
        GameInput::GameEvent event = pointer;
        event.x = static_cast<int16_t>(event.x - canvas_.x);
        event.y = static_cast<int16_t>(event.y - canvas_.y);
        guiInput_->pushGameEvent(event);
        scripts_.call(ScriptCallback::TouchEvent, event.kind, event.x, event.y, event.pointerId);
    }
}

// GUI events

gui::Widget* MainGameV2::windowAt(float x, float y) const {
    if (!topContainer_) return nullptr;
    return topContainer_->getWidgetAt(static_cast<int>(x), static_cast<int>(y));
}

void MainGameV2::touchWindow(gui::Widget* window) {
    // Moves the window to the end of the list without leaving a duplicate: touching 1 in 1, 2, 3
    // gives 2, 3, 1. An id not yet listed is simply added.
    const int32_t id = windowIdOf(window);
    std::erase(windowIds_, id);
    windowIds_.push_back(id);
}

// Shared by press, release and drag. The window under the point becomes the latest touched and the
// script gets a WidgetTouchEvent; a plain TouchEvent follows only if no action listener will
// handle the touch. The event is consumed even when no window was hit.
void MainGameV2::handleTopTouch(gui::MouseEvent& event, int type) {
    if (topContainer_) {
        float x = event.getX();
        float y = event.getY();
        // Applies the container's zoom about its centre. With scale 2 and centre 100, x 150
        // becomes 300 - 100 = 200, and x 100 stays where it is. WidgetTouchEvent still reports the
        // untransformed position, TouchEvent the transformed one.
        if (const gui::ViewFactors* f = topContainer_->getViewFactors(); f && !(f->scaleX == 1 && f->scaleY == 1)) {
            x = x * f->scaleX + f->centreX * (1 - f->scaleX);
            y = y * f->scaleY + f->centreY * (1 - f->scaleY);
        }
        if (gui::Widget* window = windowAt(x, y)) {
            const int32_t id = windowIdOf(window);
            touchWindow(window);
            scripts_.call(ScriptCallback::WidgetTouchEvent, id, type, static_cast<int>(event.getX()),
                          static_cast<int>(event.getY()), 0);
            // The script call above may have deleted the source, so widgetExists is asked before
            // the pointer is used. A missing source counts as having no listener.
            gui::Widget* source = event.getSource();
            if (!source || !gui::Widget::widgetExists(source) || !source->hasActionListenerInChain()) {
                scripts_.call(ScriptCallback::TouchEvent, type, static_cast<int>(x), static_cast<int>(y),
                              event.getClickCount());
            }
        }
    }
    event.consume();
}

void MainGameV2::mousePressed(gui::MouseEvent& event) {
    handleTopTouch(event, gui::MouseEvent::TOUCH_LEFT_PRESS);
}

void MainGameV2::mouseReleased(gui::MouseEvent& event) {
    handleTopTouch(event, gui::MouseEvent::TOUCH_LEFT_RELEASE);
}

void MainGameV2::mouseDragged(gui::MouseEvent& event) {
    handleTopTouch(event, gui::MouseEvent::TOUCH_DRAG);
}

// Recognises a slide from a press and its release. The window under the release point is marked as
// touched in either case, but the script hears of a slide only when one axis moved more than 10: a
// distance of 10 is ignored, 11 or -11 is reported.
void MainGameV2::mousePressReleased(gui::MouseEvent& press, gui::MouseEvent& release) {
    if (topContainer_) {
        if (gui::Widget* window = windowAt(release.getX(), release.getY())) {
            const int32_t id = windowIdOf(window);
            touchWindow(window);
            const int dx = static_cast<int>(release.getX() - press.getX());
            const int dy = static_cast<int>(release.getY() - press.getY());
            if (std::abs(dx) > 10 || std::abs(dy) > 10) {
                scripts_.call(ScriptCallback::WidgetTouchEvent, id, gui::MouseEvent::TOUCH_SLIDE, dx, dy,
                              release.getTimeStamp() - press.getTimeStamp());
            }
        }
    }
    press.consume();
    release.consume();
}

void MainGameV2::action(const gui::ActionEvent& event) {
    if (!topContainer_) return;
    scripts_.call(ScriptCallback::WidgetActionEvent, WGetCurrentWinId(), scriptAddressOf(event.getSource()),
                  event.getId());
}

void MainGameV2::mouseEvent(gui::MouseEvent& event, gui::Widget* widget) {
    // Widgets without an id are skipped, as the script could not tell which one was meant.
    if (!topContainer_ || !widget || widget->getId().empty()) return;
    const std::string id = widget->getId();
    scripts_.call(ScriptCallback::WidgetMouseEvent, WGetCurrentWinId(), id, event.getType(),
                  static_cast<int>(event.getX()), static_cast<int>(event.getY()), event.getTimeStamp());
}

// Sends one script callback for several widget events, told apart by kind. The extra list must
// hold none, one or four values, because the last case reads four.
void MainGameV2::widgetAnimEvent(const gui::WidgetEvent& event, int kind, std::initializer_list<int> extra) {
    if (!topContainer_) return;
    const gui::Widget* source = event.getSource();
    const std::string id = source ? source->getId() : std::string();
    const int32_t window = WGetCurrentWinId();
    const int* v = extra.begin();
    switch (extra.size()) {
        case 0:
            scripts_.call(ScriptCallback::WidgetAnimEvent, window, id, kind);
            break;
        case 1:
            scripts_.call(ScriptCallback::WidgetAnimEvent, window, id, kind, v[0]);
            break;
        default:
            scripts_.call(ScriptCallback::WidgetAnimEvent, window, id, kind, v[0], v[1], v[2], v[3]);
            break;
    }
}

void MainGameV2::animationEvent(const gui::WidgetEvent& event, int kind) {
    widgetAnimEvent(event, kind, {});
}

void MainGameV2::textChanged(const gui::WidgetEvent& event) {
    // Kinds 3 to 7 are fixed by the handlers from here on, while animationEvent passes its
    // caller's kind through; all of them share one callback, so a new kind must not reuse a
    // number.
    widgetAnimEvent(event, 3, {});
}

void MainGameV2::widgetMoved(const gui::WidgetEvent& event) {
    gui::Widget* widget = event.getSource();
    if (!topContainer_ || !widget) return;
    int ax = 0, ay = 0, tx = 0, ty = 0;
    widget->getAbsolutePosition(ax, ay);
    topContainer_->getAbsolutePosition(tx, ty);
    // Sends the position within the parent, then the position within the top container. With the
    // container at absolute x 10 and the widget at 60, the latter is 50.
    widgetAnimEvent(event, 4, {widget->getX(), widget->getY(), ax - tx, ay - ty});
}

void MainGameV2::widgetHidden(const gui::WidgetEvent& event) {
    widgetAnimEvent(event, 5, {});
}

void MainGameV2::widgetShown(const gui::WidgetEvent& event) {
    widgetAnimEvent(event, 6, {});
}

void MainGameV2::scrollLimit(const gui::WidgetEvent& event, int kind) {
    widgetAnimEvent(event, 7, {kind});
}

// Handles and the canvas

ExcerptRecord MainGameV2::GetExcerptInfo(int64_t handle) {
    return excerptRecord(handles_.find(handle));
}

int64_t MainGameV2::CreateCResObject(ResObject* resource) {
    // Each call makes a new excerpt with its own handle, even for a resource that already has one.
    // Null or any other resource type gives 0, the value callers treat as no handle.
    if (auto* image = dynamic_cast<GameImage*>(resource)) {
        auto excerpt = std::make_unique<ImageExcerpt>();
        excerpt->bindResource(image);
        return handles_.add(std::move(excerpt));
    }
    if (auto* anim = dynamic_cast<AnimObject*>(resource)) {
        auto excerpt = std::make_unique<AnimExcerpt>();
        excerpt->bindResource(anim);
        return handles_.add(std::move(excerpt));
    }
    return 0;
}

int64_t MainGameV2::CreateCStringObject(const std::string& text) {
    // Before the GUI is built (the first run of the scripts) the object takes the UI font's settings alone.
    auto object = std::make_unique<StringObject>(uiFont_.get());
    object->append(text);
    return handles_.add(std::move(object));
}

int64_t MainGameV2::registerMap(std::unique_ptr<Map> map) {
    if (!map) return 0;
    Map* raw = map.get();
    // The handle is worked out from the map's address, so it must be taken before ownership moves
    // into the table.
    const int64_t handle = HandleTable::handleOf(raw);
    handles_.put(handle, std::unique_ptr<Excerpt>(map.release()));
    return handle;
}

HandleValues MainGameV2::loaderEventValues(int64_t handle) {
    // Gives six values for a map, five for an image and seven for an animation, so HandleValues
    // must have room for seven. An unknown handle or other object adds none. The order is what the
    // script receives.
    HandleValues out;
    Excerpt* object = handles_.find(handle);
    auto take = [&](std::initializer_list<int32_t> values) {
        for (int32_t v : values) out.values[out.count++] = v;
    };
    if (auto* map = dynamic_cast<Map*>(object)) {
        take({map->width(), map->height(), map->getTileWidth(), map->getTileHeight(), map->getBlockCols(),
              map->getBlockRows()});
    } else if (dynamic_cast<ImageExcerpt*>(object)) {
        const ExcerptRecord r = excerptRecord(object);
        take({r[0], r[1], r[2], r[3], r[6]});
    } else if (dynamic_cast<AnimExcerpt*>(object)) {
        const ExcerptRecord r = excerptRecord(object);
        take({r[0], r[1], r[2], r[3], r[4], r[5], r[7]});
    }
    return out;
}

void MainGameV2::GameGC() {
    if (imageCache_) imageCache_->clear();
    ResourceManager::getInstance()->gc();
    // The peak and the frame rate extremes start afresh, so later statistics describe the time
    // after the collection.
    textureMBPeak_ = 0;
    frameRate_.resetExtremes();
}

// Fits the canvas to a map and tells the scripts. If the handle is no map or no fit is found, the
// map size becomes 0, the canvas and currentMap_ stay as they were, and no callback is sent.
void MainGameV2::InitClientMapData(int64_t handle) {
    resetDrawCallStats();
    Map* map = handles_.get<Map>(handle);
    const std::optional<CanvasFit> fit =
        map ? fitCanvas(window_->getWidth(), window_->getHeight(), map->width(), map->height(), uiSizeFactor_)
            : std::nullopt;
    if (!fit) {
        mapPixelWidth_ = mapPixelHeight_ = 0;
        return;
    }
    currentMap_ = map;
    mapPixelWidth_ = map->width();
    mapPixelHeight_ = map->height();
    canvas_.scale = fit->scale;
    setCanvasScale(fit->scale);
    canvas_.x = fit->x;
    canvas_.y = fit->y;
    canvas_.width = fit->width;
    canvas_.height = fit->height;
    if (topContainer_) {
        // The old size is read before resizing because it identifies the full-canvas windows. If
        // the container goes from 1280x720 to 960x640, a child of 1280x720 follows, while one of
        // 400x300 keeps its size.
        const int oldWidth = topContainer_->getWidth();
        const int oldHeight = topContainer_->getHeight();
        topContainer_->setSize(canvas_.width, canvas_.height);
        for (gui::Widget* child : topContainer_->getChildren()) {
            if (child->getWidth() == oldWidth && child->getHeight() == oldHeight) {
                child->setSize(canvas_.width, canvas_.height);
            }
        }
    }
    // Called last, so the script finds canvas and containers already in their new size.
    scripts_.call(ScriptCallback::InitClientCanvas, canvas_.width, canvas_.height, canvas_.factor);
}

// The canvas itself is not refitted here; the new factor enters the fit at the next
// InitClientMapData.
void MainGameV2::SetUiSizeFactor(float factor) {
    // A factor of 0 or below (or NaN) would divide the canvas by nothing.
    if (factor > 0) uiSizeFactor_ = factor;
}

void MainGameV2::SetResTextureLevel(uint32_t level) {
    // The cap keeps the level within a signed int: 0xFFFFFFFF becomes 0x7FFFFFFF instead of
    // turning negative.
    setTextureQualityLevel(static_cast<int>(std::min<uint32_t>(level, 0x7FFFFFFF)));
}

// Diagnostics

void MainGameV2::ClientCheckMemoryOn() {
    // The flag is written with every statistics row, and a repeated call restarts the time.
    checkingMemory_ = true;
    checkMemoryStart_ = getTickCount();
}

void MainGameV2::ClientLogToFileOn(const std::optional<std::string>& name) {
    // Opening the log writes no figures by itself: drawStatistics adds the rows, so they appear
    // only in a debug client that has graphics.
    statisticsLog_.open(getDocumentPathCString(), name.value_or(""), getTickCount());
}
