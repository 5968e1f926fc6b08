// Laid-out text blocks: lines at line breaks, wrapping to a preferred width, and drawing through the GUI
// graphics (plain and aligned in a box) and the engine's facade.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine_video/opengl/Graphic.h"
#include "gui/guitext.h"
#include "gui/stringexcerpt.h"
#include "support/gui/fixed_font.h"
#include "support/gui/recording_graphics.h"
#include "support/gui/text_calls.h"

namespace gui {
namespace {

using test::FixedFont;
using test::RecordingGraphics;
using ::testing::ElementsAre;

// Every character 10 wide, 16 high.
class StringExcerptTest : public ::testing::Test {
protected:
    // The tables are static and outlive a test, so they are reset before each one to keep an
    // earlier test from affecting the next.
    void SetUp() override { GuiText::resetTables(); }
    FixedFont font;
    StringExcerpt block;
};

TEST_F(StringExcerptTest, LinesAtLineBreaks) {
    // The colour code ^3 takes no room and is missing from the line's text. It survives as the
    // value 3 of the second line's first segment, so the width counts four characters: 4 * 10 =
    // 40.
    block.setText("ab\n^3cdef", &font);
    EXPECT_THAT(block.lines(), ElementsAre("ab", "cdef"));
    EXPECT_EQ(block.lastLineIndex(), 1);
    EXPECT_EQ(block.lineAt(1), "cdef");
    EXPECT_EQ(block.lineAt(2), "") << "past the lines";
    EXPECT_EQ(block.getWidth(), 40) << "the wider line";
    EXPECT_EQ(block.getHeight(), 32) << "the sum of the line heights";
    EXPECT_EQ(block.textLines()[1].segments()[0].first, 3);

    block.setText("x\n", &font);
    EXPECT_THAT(block.lines(), ElementsAre("x", "")) << "a final break gives an empty last line";
    EXPECT_EQ(block.getHeight(), 32);
}

TEST_F(StringExcerptTest, EmptyTextKeepsTheSizeSet) {
    // The height set here does not survive: even an empty text has one line, so 9 becomes 16. Only
    // the width is kept.
    block.setSize(70, 9);
    block.setText("", &font);
    EXPECT_EQ(block.getWidth(), 70) << "a width of 0 leaves the old one";
    EXPECT_EQ(block.getHeight(), 16);
}

TEST_F(StringExcerptTest, WrapsOnlyWhenThePreferredWidthIsExceeded) {
    const std::string text(32, 'w');  // 320 wide
    block.setWrap(true, 500);
    block.setText(text, &font);
    EXPECT_EQ(block.lines().size(), 1u) << "fits the preferred width";
    EXPECT_EQ(block.getWidth(), 320);
    EXPECT_EQ(block.getPreferredWidth(), 500);

    // A wrapped line stays narrower than the limit rather than filling it: 20 characters would be
    // exactly 200 wide, so the line breaks after 19 and leaves 13. Wrapping also uses up the
    // preferred width, which reads 0 afterwards.
    block.setWrap(true, 200);
    block.setText(text, &font);
    EXPECT_THAT(block.lines(), ElementsAre(std::string(19, 'w'), std::string(13, 'w')));
    EXPECT_EQ(block.getWidth(), 200) << "the block takes the preferred width";
    EXPECT_EQ(block.getPreferredWidth(), 0);
    EXPECT_EQ(block.getHeight(), 32);

    // Each piece between breaks wraps on its own.
    block.setWrap(true, 0);
    // Without a preferred width the block's own width is the limit. At 50 that allows four
    // characters, as five would be exactly 50.
    block.setSize(50, 0);
    block.setText("aaaaaaa\nbb", &font);
    EXPECT_THAT(block.lines(), ElementsAre("aaaa", "aaa", "bb"));
}

TEST_F(StringExcerptTest, AppendTextAccumulates) {
    // The second argument limits how many characters are taken, so the break and the "c" behind it
    // are left out. The null font in the next call keeps the earlier one, as the width of 4 * 10
    // shows.
    block.appendText("ab\nc", 2, &font, false, 0);
    block.appendText("cd", 2, nullptr, false, 0);
    EXPECT_EQ(block.getText(), "abcd");
    EXPECT_EQ(block.getWidth(), 40);
}

TEST_F(StringExcerptTest, FontSizeChangesLayOutAgain) {
    block.setText("ab", &font);
    block.setFontSize(14);
    EXPECT_EQ(font.getSize(), 14) << "already that size";
    block.setFontSize(20);
    EXPECT_EQ(font.getSize(), 20) << "the shared font takes it";
}

TEST_F(StringExcerptTest, DrawPlacesLinesOneBelowTheOther) {
    RecordingGraphics g;
    g.setFont(&font);
    g.pushClipArea(Rectangle(0, 0, 400, 400));
    g.setColor(Color(1, 1, 1, 255));
    block.setText("a\nbbb\ncc", &font);
    g.reset();
    const ViewFactors scaled{2, 2, 5, 5};
    // The view factors are stored with the block but do not change the positions recorded here,
    // which stay 16 apart.
    block.draw(&g, 0, &scaled, 3, 4);
    EXPECT_THAT(g.texts("text"), ElementsAre("text a at 3,4", "text bbb at 3,20", "text cc at 3,36"));
    EXPECT_EQ(block.getViewFactors(), scaled) << "the factors given are kept";

    g.reset();
    block.drawAligned(&g, 0, 2, nullptr, 100, 20);
    // The block is 48 high in a box of 20: it starts 14 above the box; each line is centred.
    EXPECT_THAT(g.texts("text"), ElementsAre("text a at 45,-14", "text bbb at 35,2", "text cc at 40,18"));
    g.reset();
    // With 3 the lines start one pixel inside the left edge, while the block is still centred
    // vertically: (100 - 48) / 2 = 26.
    block.drawAligned(&g, 0, 3, nullptr, 100, 100);
    EXPECT_THAT(g.texts("text"), ElementsAre("text a at 1,26", "text bbb at 1,42", "text cc at 1,58"));
}

TEST_F(StringExcerptTest, DrawOnTheFacadeColouredAndShadowed) {
    test::TextCalls text;
    // The backend is shared by the whole program and points at a local, so it has to be reset
    // before the test ends.
    setGraphicTextBackend(&text);
    Graphic graphic(nullptr);
    block.setText("ab\ncd", &font);
    // Fractions are dropped, not rounded: 10.7 is drawn at 10.
    block.drawColored(graphic, 0, 0xFF00FF00u, 10.7f, 20.2f);
    EXPECT_THAT(text.calls, ElementsAre("text ab 10,20 a0 s14 FF00FF00", "text cd 10,36 a0 s14 FF00FF00"));
    text.calls.clear();
    // Gives the font a shader beforehand, so that the final count of 1 proves replacement rather
    // than addition.
    font.addShader(0xFF123456u, 0, 9, 9);
    block.drawShadowed(graphic, 1, 0xFFFFFFFFu, 0xFF000000u, 0, 0, 0.5f, 2, 1);
    EXPECT_THAT(text.calls, ElementsAre("shadow ab 0,0 a1 FF000000 2,1", "shadow cd 0,16 a1 FF000000 2,1"))
        << "the shader list is replaced by the one shadow";
    EXPECT_EQ(font.getShaders().size(), 1u);
    setGraphicTextBackend(nullptr);
}

}  // namespace
}  // namespace gui
