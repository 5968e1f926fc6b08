// The compositor on real OpenGL ES 1.1: colours with alpha and scale, images, texts, framebuffer
// textures the right way up, the engine's GL state kept, and textures dropped when unused.
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include "platform/Compositor.h"
#include "platform/Image.h"
#include "platform/View.h"
#include "video/GlFixture.h"

namespace {

// Draws small view trees, or a hand-built draw list, through one compositor and checks the pixels
// read back, the commands of the last frame, the cached texture count or the GL state left behind.
// SetUp leaves an opaque black surface, so expected colours are blends over black. Views are hung
// under root before compositing. Their rectangles are in points while samples are in pixels, so
// with draw's scale of 2 a view at 40 points starts at pixel 80.
class CompositorTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        // glClear obeys the scissor box, so a scissor still enabled would clear only part of the
        // surface and leave old pixels where black is expected.
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // 128 x 128 points at 2 pixels a point fill the 256 x 256 surface.
    PixelFrame draw(View& root) {
        compositor.composite(root, 2, kWidth, kHeight);
        return readFrame();
    }
    std::shared_ptr<View> solid(Rect r, Color c) {
        auto v = std::make_shared<View>(r);
        v->setBackgroundColor(c);
        return v;
    }

    Compositor compositor;
    std::shared_ptr<View> root = std::make_shared<View>(Rect{0, 0, 128, 128});
};

// In pixels red covers 0 to 128, blue 32 to 160 and inner 112 to 128, as a child's offset adds to
// its parent's. Alpha passes down too: inner is opaque green in a half-transparent view, so it
// turns the purple (128, 0, 127) beneath it into (64, 128, 64).
TEST_F(CompositorTest, ViewsBlendByAlphaAtTheirOffsetsAndHiddenOnesAreLeftOut) {
    auto red = solid({0, 0, 64, 64}, {1, 0, 0, 1});
    auto blue = solid({16, 16, 64, 64}, {0, 0, 1, 1});
    blue->setAlpha(0.5f);
    auto inner = solid({40, 40, 8, 8}, {0, 1, 0, 1});  // inside blue, at 56..64 points
    auto hidden = solid({0, 100, 20, 20}, {1, 1, 1, 1});
    hidden->setHidden(true);
    root->addSubview(red);
    root->addSubview(blue);
    blue->addSubview(inner);
    root->addSubview(hidden);
    const PixelFrame f = draw(*root);
    EXPECT_TRUE(near(f.at(10, 10), {255, 0, 0, 255}, 1)) << f.at(10, 10);
    EXPECT_TRUE(near(f.at(100, 100), {128, 0, 127, 255}, 2)) << f.at(100, 100);
    EXPECT_TRUE(near(f.at(150, 150), {0, 0, 127, 255}, 2)) << f.at(150, 150);
    EXPECT_TRUE(near(f.at(120, 120), {64, 128, 64, 255}, 2)) << f.at(120, 120);  // green at half alpha
    EXPECT_TRUE(near(f.at(10, 220), {0, 0, 0, 255}, 0)) << f.at(10, 220);
    // The three commands are red, blue and inner: root has no background colour, and a hidden view
    // adds no command at all.
    EXPECT_EQ(compositor.lastFrame().commands().size(), 3u);
}

TEST_F(CompositorTest, ImagesStretchOverTheirViewAndTextsDrawInsideTheirBox) {
    // Top-left red, top-right green, bottom-left blue, bottom-right half-transparent white.
    std::vector<uint8_t> px = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 128, 128, 128, 128};
    // The pixels are premultiplied: half-transparent white is 128 in all four channels and must
    // show as 128 over black. Multiplying by alpha once more would give 64.
    auto image = Image::fromPixels(2, 2, px);
    ASSERT_TRUE(image);
    auto picture = std::make_shared<ImageView>(Rect{0, 0, 64, 64}, image);
    auto label = std::make_shared<Label>(Rect{0, 80, 128, 40});
    label->setText("更新完成 OK");
    label->setTextColor({1, 1, 1, 1});
    label->setFontSize(16);
    label->setAlignment(TextAlignment::kCenter);
    root->addSubview(picture);
    root->addSubview(label);
    const PixelFrame f = draw(*root);
    EXPECT_TRUE(near(f.at(5, 5), {255, 0, 0, 255}, 2)) << f.at(5, 5);
    EXPECT_TRUE(near(f.at(122, 5), {0, 255, 0, 255}, 2)) << f.at(122, 5);
    EXPECT_TRUE(near(f.at(5, 122), {0, 0, 255, 255}, 2)) << f.at(5, 122);
    EXPECT_TRUE(near(f.at(122, 122), {128, 128, 128, 255}, 2)) << f.at(122, 122);

    // The picture ends at pixel row 128, so the count starts there. The label's box covers rows
    // 160 to 240 and the full width, which is why only y is tested.
    int lit = 0, litOutside = 0;
    for (int y = 128; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const bool bright = f.at(x, y).r > 128;
            const bool inBox = y >= 160 && y < 240;
            lit += bright && inBox;
            litOutside += bright && !inBox;
        }
    }
    EXPECT_GT(lit, 50);
    EXPECT_EQ(litOutside, 0);
    EXPECT_EQ(compositor.cachedTextures(), 2u);
}

TEST_F(CompositorTest, AFramebufferTextureDrawsWithItsBottomRowAtTheBottom) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Only one level is uploaded, and GL's default minification filter wants mipmaps, so without
    // this the texture would be incomplete. Nearest also keeps the two rows from mixing.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    const uint8_t rows[] = {0, 255, 0, 255, 0, 255, 0, 255,   // GL's first row: the picture's bottom
                            255, 0, 0, 255, 255, 0, 0, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, rows);
    DrawList list;
    // Goes past the view tree with a texture the test owns and deletes itself. GL puts the first
    // uploaded row at the bottom, so green belongs at y 245 and red at y 10; drawn like an image,
    // first row on top, they would be swapped.
    list.texture({0, 0, 128, 128}, texture, 1, true);
    compositor.execute(list, 2, kWidth, kHeight);
    const PixelFrame f = readFrame();
    glDeleteTextures(1, &texture);
    EXPECT_TRUE(near(f.at(128, 10), {255, 0, 0, 255}, 1)) << f.at(128, 10);
    EXPECT_TRUE(near(f.at(128, 245), {0, 255, 0, 255}, 1)) << f.at(128, 245);
}

TEST_F(CompositorTest, TheGlStateOfTheEngineIsPutBack) {
    // The viewport, blend factors and matrices differ from GL's defaults, so a compositor that
    // merely reset them to the defaults would fail as well.
    glViewport(1, 2, 30, 40);
    glEnable(GL_SCISSOR_TEST);
    glEnableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(0, 480, 320, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(3, 4, 0);
    GLfloat projection[16], modelview[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);

    root->addSubview(solid({0, 0, 10, 10}, {1, 1, 1, 1}));
    compositor.composite(*root, 2, kWidth, kHeight);

    GLint viewport[4], src = 0, dst = 0;
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    EXPECT_EQ(viewport[0], 1);
    EXPECT_EQ(viewport[3], 40);
    EXPECT_EQ(src, GL_SRC_ALPHA);
    EXPECT_EQ(dst, GL_ONE);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_TRUE(glIsEnabled(GL_COLOR_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    GLfloat after[16];
    glGetFloatv(GL_PROJECTION_MATRIX, after);
    // Vectors compare element by element, where bare arrays would compare addresses.
    EXPECT_EQ(std::vector<GLfloat>(after, after + 16), std::vector<GLfloat>(projection, projection + 16));
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    EXPECT_EQ(std::vector<GLfloat>(after, after + 16), std::vector<GLfloat>(modelview, modelview + 16));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glViewport(0, 0, kWidth, kHeight);
}

TEST_F(CompositorTest, TexturesOfFreedImagesAndUnusedTextsAreDropped) {
    // The view holds the only lasting reference to this image, so clearing it there frees the
    // image.
    auto picture = std::make_shared<ImageView>(Rect{0, 0, 8, 8}, Image::fromPixels(1, 1, {9, 9, 9, 255}));
    auto label = std::make_shared<Label>(Rect{0, 20, 100, 20});
    label->setText("x");
    label->setTextColor({1, 1, 1, 1});
    root->addSubview(picture);
    root->addSubview(label);
    compositor.composite(*root, 1, kWidth, kHeight);
    EXPECT_EQ(compositor.cachedTextures(), 2u);
    picture->setImage(nullptr);  // the image is freed
    compositor.composite(*root, 1, kWidth, kHeight);
    EXPECT_EQ(compositor.cachedTextures(), 1u);
    label->setHidden(true);
    // A text's texture outlives a spell of disuse: after 120 frames without the label it is still
    // cached, and the 121st drops it. The loop count is that exact boundary, unlike the freed
    // image, whose texture went in the next frame.
    for (int i = 0; i < 120; ++i) compositor.composite(*root, 1, kWidth, kHeight);
    EXPECT_EQ(compositor.cachedTextures(), 1u);
    compositor.composite(*root, 1, kWidth, kHeight);
    EXPECT_EQ(compositor.cachedTextures(), 0u);
}

TEST_F(CompositorTest, RoundedCornersBordersAndClippingShowOnlyWhereTheyShould) {
    // In pixels the card covers 16 to 144 across and 16 to 112 down, with corners of radius 24.
    // The first corner's centre is (40, 40), about 32 pixels from the sample at (17, 17), which is
    // therefore cut away. The 4 pixel border lies inside the frame, so row 17 and column 17 are
    // blue elsewhere.
    auto card = solid({8, 8, 64, 48}, {1, 1, 1, 1});
    card->setCornerRadius(12);
    card->setBorderWidth(2);
    card->setBorderColor({0, 0, 1, 1});
    auto clipper = std::make_shared<View>(Rect{80, 0, 40, 40});
    clipper->setClipsToBounds(true);
    // Starts at 80 - 20 = 60 points, so unclipped it would cover pixels 120 to 320. The clip
    // leaves 160 to 240, which keeps x 170 green but 150 and 245 black.
    auto wide = solid({-20, 10, 100, 10}, {0, 1, 0, 1});  // pokes out of its clipping parent
    auto outsideClip = std::make_shared<View>(Rect{0, 60, 128, 60});
    auto free = solid({0, 0, 10, 10}, {1, 0, 0, 1});  // after the clip: drawn anywhere again
    root->addSubview(card);
    root->addSubview(clipper);
    clipper->addSubview(wide);
    root->addSubview(outsideClip);
    outsideClip->addSubview(free);
    const PixelFrame f = draw(*root);
    EXPECT_TRUE(near(f.at(17, 17), {0, 0, 0, 255}, 1)) << "the corner is cut: " << f.at(17, 17);
    EXPECT_TRUE(near(f.at(80, 60), {255, 255, 255, 255}, 1)) << f.at(80, 60);
    EXPECT_TRUE(near(f.at(80, 17), {0, 0, 255, 255}, 1)) << "the border along the top: " << f.at(80, 17);
    EXPECT_TRUE(near(f.at(17, 60), {0, 0, 255, 255}, 1)) << "and along the left: " << f.at(17, 60);
    EXPECT_TRUE(near(f.at(170, 30), {0, 255, 0, 255}, 1)) << f.at(170, 30);
    EXPECT_TRUE(near(f.at(150, 30), {0, 0, 0, 255}, 1)) << "cut at the clip's left: " << f.at(150, 30);
    EXPECT_TRUE(near(f.at(245, 30), {0, 0, 0, 255}, 1)) << "and at its right: " << f.at(245, 30);
    EXPECT_TRUE(near(f.at(10, 130), {255, 0, 0, 255}, 1)) << f.at(10, 130);
}

TEST_F(CompositorTest, ColourRangesOfALabelDrawEachPartInItsColour) {
    auto label = std::make_shared<Label>(Rect{0, 0, 128, 40});
    label->setText("总价：￥12.00");
    label->setFontSize(16);
    label->setTextColor({1, 1, 1, 1});
    // The range starts after the first three characters, and its length may run past the end of
    // the text.
    label->setColorRanges({{3, 100, {1, 0.4f, 0, 1}}});  // to the end, however long
    root->addSubview(label);
    const PixelFrame f = draw(*root);
    const auto& commands = compositor.lastFrame().commands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].text, "总价：");
    EXPECT_EQ(commands[1].text, "￥12.00");
    EXPECT_EQ(commands[1].rect.x, commands[0].rect.x + commands[0].rect.width);
    int white = 0, orange = 0, orangeLeft = 0;
    const int split = static_cast<int>(commands[1].rect.x * 2);
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Rgba c = f.at(x, y);
            if (c.r > 200 && c.g > 200 && c.b > 200) ++white;
            if (c.r > 200 && c.g > 60 && c.g < 140 && c.b < 40) {
                ++orange;
                orangeLeft += x < split;
            }
        }
    }
    EXPECT_GT(white, 30);
    EXPECT_GT(orange, 30);
    EXPECT_EQ(orangeLeft, 0);
}

TEST_F(CompositorTest, AColourRangeWithItsOwnSizeDrawsAtThatSizeAndShrinksWithTheLabel) {
    auto label = std::make_shared<Label>(Rect{0, 0, 256, 40});
    label->setText("支付金额：￥50元");
    label->setFontSize(16);
    // The fourth value is the range's own font size, 24 against the label's 16, a ratio of 1.5.
    // Shrinking must keep that ratio: a first part at 8 would need a second at 12.
    label->setColorRanges({{5, 100, {1, 0.4f, 0, 1}, 24}});
    root->addSubview(label);
    draw(*root);
    {
        const auto& commands = compositor.lastFrame().commands();
        ASSERT_EQ(commands.size(), 2u);
        EXPECT_EQ(commands[0].fontSize, 16);
        EXPECT_EQ(commands[1].fontSize, 24);
        EXPECT_EQ(commands[1].rect.x, commands[0].rect.x + commands[0].rect.width);
    }
    // Too wide for a narrow label that shrinks: both parts shrink in proportion.
    label->setFrame({0, 0, 60, 40});
    label->setAdjustsFontSizeToFitWidth(true);
    draw(*root);
    const auto& commands = compositor.lastFrame().commands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_LT(commands[0].fontSize, 16);
    EXPECT_FLOAT_EQ(commands[1].fontSize, commands[0].fontSize * 1.5f);
}

}  // namespace
