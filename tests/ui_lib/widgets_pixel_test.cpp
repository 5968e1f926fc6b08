// A window drawn for real on a headless OpenGL ES 1.1 surface and read back: a tiled nine-grid background
// from a real image file, a button with an icon, a checked check box and a line of colour text in two
// colours with an inline image, all through the GUI root, the drawing backend and the system font; the
// same window loaded from layout XML.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine_video/opengl/EGLWindow.h"
#include "engine_video/opengl/Graphic.h"
#include "engine_video/opengl/SystemText.h"
#include "engine_video/opengl/gles_graphics.h"
#include "gui/gui.h"
#include "gui/guitext.h"
#include "gui/uigraphics.h"
#include "gui/uiimagecache.h"
#include "gui/uiimagefont.h"
#include "gui/uilayoutloader.h"
#include "gui/widgets/button.h"
#include "gui/widgets/checkbox.h"
#include "gui/widgets/container.h"
#include "gui/widgets/label.h"
#include "support/gui/pixel_ink.h"
#include "support/gui/ui_assets.h"
#include "video/GlFixture.h"

namespace gui {
namespace {

constexpr Rgba kRed{200, 0, 0, 255}, kBlue{0, 0, 200, 255}, kYellow{255, 255, 0, 255},
    kWhite{255, 255, 255, 255};

// 32 x 32: an 8-pixel red border around a blue centre whose first column is yellow, so that a tiled
// centre shows a yellow stripe every 16 pixels.
testres::Bytes panelPng() {
    testres::PngSpec spec;
    spec.width = spec.height = 32;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const bool border = x < 8 || y < 8 || x >= 24 || y >= 24;
            const Rgba c = border ? kRed : x == 8 ? kYellow : kBlue;
            spec.pixels.insert(spec.pixels.end(), {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b), 255});
        }
    }
    return testres::makePng(spec);
}

using test::Box;
using test::inkIn;

class WidgetPixelTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        assets.add("assets/image/ui_image/panel.dt0", testres::makeDt0(61, {}, panelPng()), 61);
        assets.add("assets/image/ui_image/icon.dt0", test::UiAssets::solidDt0(62, 12, 12, 0xFFFFFFFFu), 62);
        ASSERT_TRUE(assets.write());
        installSystemText();
        initTextAtlas();
        setTextureLinearFilter(false);
        font.setSize(14);
        font.setRowHeight(16);
        Widget::setGlobalFont(&font);
        GuiText::resetTables();
        GuiText::setTable(std::vector<uint32_t>{0, 0xFFFF0000u, 0xFF00FF00u}, 1, 2);
        std::vector<std::optional<std::string>> names(6);
        names[5] = "icon.png";
        GuiText::setTable(names, 5, 5);
        graphic.setClip(0, 0, kWidth, kHeight);
        beginFrame();
    }
    void TearDown() override {
        if (!IsSkipped()) {
            Widget::setGlobalFont(nullptr);
            GuiText::resetTables();
            releaseTextAtlas();
            setWindowTextServices(nullptr);
        }
        GlTest::TearDown();
    }

    test::UiAssets assets;
    UiImagefont font;
    Graphic graphic{nullptr};
    UiGraphics ui{&graphic};
};

TEST_F(WidgetPixelTest, WindowWithNineGridButtonCheckBoxAndColourText) {
    Container top;
    top.setDimension(Rectangle(0, 0, kWidth, kHeight));
    top.setBaseColor(Color(0, 0, 0, 255));
    Container window;
    window.setDimension(Rectangle(16, 16, 200, 160));
    ASSERT_TRUE(window.addImageByName(true, "assets/image/ui_image/panel.dt0", 0, Color(), 0, 0, 1, 1, 0));
    window.setNineGrid(Rectangle(8, 8, 16, 16));
    top.add(&window);

    Button button;
    button.setDimension(Rectangle(16, 16, 80, 32));
    button.setBaseColor(Color(90, 90, 90, 255));
    button.setIconImage(UiImageCache::getInstance()->getImage("icon.png").release(), true, 0, -1);
    window.add(&button);

    CheckBox box("on", true);
    box.setDimension(Rectangle(16, 64, 100, 20));
    window.add(&box);

    Label line("^1AB^2CD#5");
    line.setPosition(16, 100);
    window.add(&line);

    Gui gui;
    gui.setTop(&top);
    gui.setGraphics(&ui);
    gui.draw();
    endFrame();
    const PixelFrame& f = frame();

    // The nine-grid: border corners at both far ends, the centre tiled (a stripe every 16 pixels, never
    // stretched) over the whole 200 x 160 window.
    EXPECT_EQ(f.at(18, 18), kRed);
    EXPECT_EQ(f.at(213, 173), kRed) << "the right and bottom borders end at the window's far edges";
    EXPECT_EQ(f.at(213, 100), kRed);
    EXPECT_EQ(f.at(146, 156), kBlue);
    for (int stripe : {136, 152, 168, 184, 200}) EXPECT_EQ(f.at(stripe, 156), kYellow) << stripe;
    EXPECT_EQ(f.at(201, 156), kBlue);
    EXPECT_EQ(f.at(10, 10), (Rgba{0, 0, 0, 255})) << "outside the window";

    // The button's face and its white icon in the middle (screen 32, 32, 80 x 32).
    EXPECT_TRUE(near(f.at(40, 40), Rgba{90, 90, 90, 255}, 2)) << f.at(40, 40);
    EXPECT_EQ(f.at(72, 48), kWhite) << "the icon, centred";
    EXPECT_EQ(inkIn(f, {32, 32, 80, 32}, kWhite, 0), 12 * 12);

    // The check box at (32, 80): the white box with a dark check mark.
    EXPECT_TRUE(near(f.at(47, 95), kWhite, 2)) << f.at(47, 95);
    // Lines fall on pixel edges and come out half-covered: the stem is a grey band over two columns.
    int stem = 0;
    for (int y = 85; y < 95; ++y) stem += f.at(35, y).r < 100 && f.at(35, y).r == f.at(35, y).b ? 1 : 0;
    EXPECT_EQ(stem, 10) << "the check mark's stem";
    EXPECT_GT(inkIn(f, {39, 84, 10, 10}, Rgba{0, 0, 0, 255}, 40), 5) << "its stroke";

    // The colour text at (32, 116): red, then green, then the inline image.
    const int ab = font.getWidth("AB");
    const int cd = font.getWidth("CD");
    ASSERT_GT(ab, 10);
    EXPECT_GT(inkIn(f, {32, 116, ab, 17}, Rgba{255, 0, 0, 255}, 60), 10) << "red text";
    EXPECT_EQ(inkIn(f, {32, 116, ab, 17}, Rgba{0, 255, 0, 255}, 60), 0);
    EXPECT_GT(inkIn(f, {32 + ab, 116, cd, 17}, Rgba{0, 255, 0, 255}, 60), 10) << "green text";
    EXPECT_EQ(inkIn(f, {32 + ab, 116, cd, 17}, Rgba{255, 0, 0, 255}, 60), 0);
    EXPECT_EQ(inkIn(f, {32 + ab + cd, 116, 12, 12}, kWhite, 0), 12 * 12) << "the inline image after the text";

    beginFrame();  // TearDown ends a frame
    window.clear(false);
    top.clear(false);
}

// The window of the test above, described in a layout file of the archive (the colours the widgets have
// by default given, since a layout's colours default to black).
constexpr const char* kWindowLayout = R"(<?xml version="1.0" encoding="UTF-8"?>
<layout>
 <widget type="Container" caption=""><actionid>window</actionid><visible>true</visible><opaque>true</opaque>
  <dimension><x>16</x><y>16</y><w>200</w><h>160</h><f>0</f><r>0</r></dimension>
  <drawImage on="true"><l>8</l><t>8</t><cw>16</cw><ch>16</ch></drawImage>
  <Images><i name="panel.png"/></Images>
  <widgets>
   <widget type="Button" caption=""><visible>true</visible>
    <dimension><x>16</x><y>16</y><w>80</w><h>32</h><f>0</f><r>0</r></dimension>
    <colors><c rgb="000000" a="255"/><c rgb="FFFFFF" a="255"/><c rgb="5A5A5A" a="255"/><c rgb="808090" a="255"/><c rgb="C3D9FF" a="255"/></colors>
    <Images><i name="icon.png"/></Images></widget>
   <widget type="CheckBox" caption="on"><visible>true</visible><selected>true</selected>
    <dimension><x>16</x><y>64</y><w>100</w><h>20</h><f>0</f><r>0</r></dimension>
    <colors><c rgb="000000" a="255"/><c rgb="FFFFFF" a="255"/><c rgb="808090" a="255"/><c rgb="808090" a="255"/><c rgb="C3D9FF" a="255"/></colors></widget>
   <widget type="Label" caption="^1AB^2CD"><visible>true</visible>
    <dimension><x>16</x><y>100</y><w>150</w><h>20</h><f>0</f><r>0</r></dimension></widget>
  </widgets>
 </widget>
</layout>
)";

TEST_F(WidgetPixelTest, AWindowLoadedFromLayoutXmlDraws) {
    UiLayoutLoader::setImageCache(UiImageCache::getInstance());
    Container top;
    top.setDimension(Rectangle(0, 0, kWidth, kHeight));
    top.setBaseColor(Color(0, 0, 0, 255));
    const std::string xml = kWindowLayout;
    ASSERT_EQ(UiLayoutLoader::getInstance()->loadLayoutBytes(&top, "window.xml",
                                                             reinterpret_cast<const uint8_t*>(xml.data()),
                                                             xml.size(), 0, 0),
              1);
    Gui gui;
    gui.setTop(&top);
    gui.setGraphics(&ui);
    gui.draw();
    endFrame();
    const PixelFrame& f = frame();

    // The tiled nine-grid background over the whole window.
    EXPECT_EQ(f.at(18, 18), kRed);
    EXPECT_EQ(f.at(213, 173), kRed);
    EXPECT_EQ(f.at(146, 156), kBlue);
    for (int stripe : {136, 152, 168, 184, 200}) EXPECT_EQ(f.at(stripe, 156), kYellow) << stripe;
    EXPECT_EQ(f.at(10, 10), (Rgba{0, 0, 0, 255})) << "outside the window";

    // The button's image layer: the 12 x 12 white image at its top-left corner, over nothing else.
    EXPECT_EQ(inkIn(f, {32, 32, 80, 32}, kWhite, 0), 12 * 12);
    EXPECT_EQ(f.at(37, 37), kWhite);

    // The check box's white box and its check mark.
    EXPECT_TRUE(near(f.at(47, 95), kWhite, 2)) << f.at(47, 95);
    EXPECT_GT(inkIn(f, {39, 84, 10, 10}, Rgba{0, 0, 0, 255}, 40), 5);

    // The label's colour text: red, then green.
    const int ab = font.getWidth("AB");
    ASSERT_GT(ab, 10);
    EXPECT_GT(inkIn(f, {32, 116, ab, 17}, Rgba{255, 0, 0, 255}, 60), 10) << "red text";
    EXPECT_GT(inkIn(f, {32 + ab, 116, font.getWidth("CD"), 17}, Rgba{0, 255, 0, 255}, 60), 10) << "green text";

    beginFrame();  // TearDown ends a frame
    gui.setTop(nullptr);
    top.clear(true);
    UiLayoutLoader::destroy();
    UiLayoutLoader::setImageCache(nullptr);
}

}  // namespace
}  // namespace gui
