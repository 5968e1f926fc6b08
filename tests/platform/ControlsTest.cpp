// Controls of the view layer headless: text fields with their filter, composed text, secure entry
// and input views; buttons and their states; tap recognisers; scroll views, tables and text views;
// the view transition. Input goes in through the window as the back ends send it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/TextRenderer.h"
#include "platform/Button.h"
#include "platform/ManualLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/Pasteboard.h"
#include "platform/ScrollView.h"
#include "platform/TextField.h"
#include "platform/ViewTransition.h"

namespace {

// A delegate that records what it is asked and refuses replacements holding a "#" or making the
// text longer than limit UTF-16 units.
class FilterDelegate : public TextFieldDelegate {
public:
    // The question is recorded before it is judged, so refused changes show up in asked too. The
    // limit applies to the length after the change: four units in the field, none replaced and
    // "xyz" typed make 7, which is over 6 and refused.
    bool shouldChangeCharacters(TextField& field, TextRange range, const std::string& replacement) override {
        asked.push_back(std::to_string(range.location) + "+" + std::to_string(range.length) + " '" +
                        replacement + "'");
        const size_t current = field.text().size() ? utf16(field.text()) : 0;
        if (current - range.length + utf16(replacement) > limit) return false;
        return replacement.find('#') == std::string::npos;
    }
    // Resigning here ends editing from within the callback, so "end" follows "return" in the
    // trace.
    bool textFieldShouldReturn(TextField& field) override {
        trace.push_back("return");
        field.resignFirstResponder();
        return true;
    }
    bool textFieldShouldBeginEditing(TextField&) override { return allowEditing; }
    void textFieldDidBeginEditing(TextField&) override { trace.push_back("begin"); }
    void textFieldDidEndEditing(TextField&) override { trace.push_back("end"); }

    // Counts UTF-16 units in valid UTF-8 by looking at lead bytes only. Continuation bytes
    // (10xxxxxx) add nothing, a lead byte from 0xF0 up adds 2 for a surrogate pair, and other
    // bytes add 1: "中" is three bytes but one unit, an emoji four bytes and two units.
    static size_t utf16(const std::string& s) {
        size_t n = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            const auto c = static_cast<unsigned char>(s[i]);
            if ((c & 0xC0) != 0x80) n += c >= 0xF0 ? 2 : 1;
        }
        return n;
    }

    size_t limit = 6;
    bool allowEditing = true;
    std::vector<std::string> asked;
    std::vector<std::string> trace;
};

// Sends touches and text through a 480 x 320 window, which finds the view concerned, and moves
// time by hand with runTo. SetUp makes the window key before a test adds its views.
class ControlsTest : public ManualMainLoopTest {
protected:
    void SetUp() override { window->makeKeyAndVisible(); }
    // Press and release at the same point under one touch id, with no move between, so no
    // recogniser or scroll view can take it for a drag.
    void tap(Point p) {
        window->sendTouches(Window::TouchPhase::kBegan, {{1, p}});
        window->sendTouches(Window::TouchPhase::kEnded, {{1, p}});
    }
    std::shared_ptr<TextField> field(Rect frame, const std::shared_ptr<FilterDelegate>& d) {
        auto f = std::make_shared<TextField>(frame);
        f->setDelegate(d);
        window->addSubview(f);
        return f;
    }

    std::shared_ptr<Window> window = std::make_shared<Window>(Rect{0, 0, 480, 320});
};

TEST_F(ControlsTest, TypingGoesThroughTheFilterWithUtf16RangesAndARefusedChangeKeepsTheText) {
    auto d = std::make_shared<FilterDelegate>();
    auto f = field({10, 10, 200, 30}, d);
    tap({20, 20});
    ASSERT_TRUE(f->isFirstResponder());
    struct Step {
        const char* what;
        std::function<void()> act;
        std::string text;
    };
    // The steps build on each other: each one starts from the text the one before left behind, so
    // they can't be reordered or dropped singly. A refused step repeats the text of the step
    // before it.
    const Step steps[] = {
        {"typed", [&] { window->sendText("ab"); }, "ab"},
        {"refused whole", [&] { window->sendText("c#d"); }, "ab"},
        {"a character beyond U+FFFF counts two", [&] { window->sendText("\xF0\x9F\x98\x80"); },
         "ab\xF0\x9F\x98\x80"},
        {"too long for the limit", [&] { window->sendText("xyz"); }, "ab\xF0\x9F\x98\x80"},
        {"backspace removes the whole character", [&] { window->sendBackspace(); }, "ab"},
        {"chinese", [&] { window->sendText("中文"); }, "ab中文"},
        {"composition is shown, not yet offered", [&] { window->sendMarkedText("zh"); }, "ab中文"},
        {"committed composition is offered", [&] { window->sendUnmarkText(); }, "ab中文zh"},
        {"backspace", [&] { window->sendBackspace(); }, "ab中文z"},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(f->text(), s.text) << s.what;
    }
    // Nine steps give eight questions, because marked text is not offered until it is committed.
    // Ranges are in UTF-16 units: the emoji typed at 2 is removed by one backspace as "2+2". The
    // commit of "zh" at 4 brings the text to exactly 6 units, which the limit still allows.
    EXPECT_EQ(d->asked,
              (std::vector<std::string>{"0+0 'ab'", "2+0 'c#d'", "2+0 '\xF0\x9F\x98\x80'", "4+0 'xyz'",
                                        "2+2 ''", "2+0 '中文'", "4+0 'zh'", "5+1 ''"}));
    // The program's own text is not filtered; a paste is, whole.
    f->setText("#set");
    EXPECT_EQ(f->text(), "#set");
    generalPasteboard().setString("p#");
    EXPECT_FALSE(f->paste());
    generalPasteboard().setString("pq");
    // "#set" and "pq" make 6 units, just within the limit. The "#" already in the field doesn't
    // matter, as the delegate looks only at the replacement.
    EXPECT_TRUE(f->paste());
    EXPECT_EQ(f->text(), "#setpq");
}

TEST_F(ControlsTest, ReturnAsksTheDelegateAndSecureEntryShowsOneDotPerCharacter) {
    auto d = std::make_shared<FilterDelegate>();
    auto f = field({10, 10, 200, 30}, d);
    f->setSecureTextEntry(true);
    f->setText("a中\xF0\x9F\x98\x80");
    // Three dots for three characters, although the text holds four UTF-16 units and eight bytes.
    EXPECT_EQ(f->displayedText(), "\u25CF\u25CF\u25CF");
    ASSERT_TRUE(f->becomeFirstResponder());
    // A newline is not inserted; it becomes the question whether the field should return.
    window->sendText("\n");
    EXPECT_EQ(f->text(), "a中\xF0\x9F\x98\x80");
    EXPECT_FALSE(f->isFirstResponder());
    EXPECT_EQ(d->trace, (std::vector<std::string>{"begin", "return", "end"}));
    d->allowEditing = false;
    tap({20, 20});
    EXPECT_FALSE(f->isFirstResponder());
    f->setEnabled(false);
    d->allowEditing = true;
    // The delegate would allow editing again, so the refusal comes from the field being disabled.
    EXPECT_FALSE(f->becomeFirstResponder());
}

TEST_F(ControlsTest, AnInputViewStandsInForTheKeyboardWhileItsFieldIsEdited) {
    std::vector<std::string> heard;
    NotificationCenter& centre = NotificationCenter::defaultCenter();
    for (const char* name : {"KeyboardDidShow", "KeyboardWillHide"}) {
        // The address of heard identifies the observer, so a single removeObserver call below
        // takes back both registrations.
        centre.addObserver(&heard, name, nullptr, [&heard](const Notification& n) {
            heard.push_back(
                n.name + " " +
                std::to_string(static_cast<int>(n.userInfo.at("frameHeight").asReal().value_or(-1))));
        });
    }
    auto d = std::make_shared<FilterDelegate>();
    auto withPad = field({10, 10, 200, 30}, d);
    auto pad = std::make_shared<View>(Rect{0, 0, 10, 162});
    withPad->setInputView(pad);
    auto plain = field({10, 60, 200, 30}, d);
    auto holder = std::make_shared<View>(Rect{0, 100, 480, 100});
    window->addSubview(holder);
    auto inner = std::make_shared<TextField>(Rect{0, 0, 100, 30});
    inner->setInputView(std::make_shared<View>(Rect{0, 0, 10, 100}));
    holder->addSubview(inner);

    tap({20, 20});
    EXPECT_EQ(pad->superview(), window.get());
    // The pad keeps only its height of 162. It is stretched to the window's width and set at the
    // bottom, at 320 - 162 = 158.
    EXPECT_EQ(pad->frame(), (Rect{0, 158, 480, 162}));
    EXPECT_EQ(window->keyboardHeight(), 162);
    tap({20, 70});  // the plain field takes over: the pad goes and the desktop has no keyboard height
    EXPECT_EQ(pad->superview(), nullptr);
    EXPECT_TRUE(plain->isFirstResponder());
    ASSERT_TRUE(inner->becomeFirstResponder());
    holder->removeFromSuperview();  // editing ends with the field's leaving
    EXPECT_EQ(window->firstResponder(), nullptr);
    EXPECT_EQ(inner->inputView()->superview(), nullptr);
    EXPECT_EQ(window->keyboardHeight(), 0);
    // The default centre outlives this test, and the callbacks hold a reference to the local
    // heard, so they must be removed before it goes out of scope.
    centre.removeObserver(&heard);
    EXPECT_EQ(heard, (std::vector<std::string>{"KeyboardDidShow 162", "KeyboardWillHide 162",
                                               "KeyboardDidShow 0", "KeyboardWillHide 0",
                                               "KeyboardDidShow 100", "KeyboardWillHide 100"}));
    // Two pairs for three edited fields, since inner was given no delegate.
    EXPECT_EQ(d->trace, (std::vector<std::string>{"begin", "end", "begin", "end"}));
}

TEST_F(ControlsTest, AButtonShowsItsStateAndActsOnAReleaseInside) {
    auto b = std::make_shared<Button>(Rect{100, 100, 80, 40});
    window->addSubview(b);
    b->setTitle("登 录", ControlState::kNormal);
    b->setTitleColor({1, 1, 1, 1}, ControlState::kNormal);
    b->setTitleColor({1, 1, 1, 0.2f}, ControlState::kHighlighted);
    b->setTitle("已选", ControlState::kSelected);
    int pressed = 0;
    b->addAction([&] { ++pressed; });

    window->sendTouches(Window::TouchPhase::kBegan, {{1, {110, 110}}});
    EXPECT_EQ(b->state(), ControlState::kHighlighted);
    EXPECT_EQ(b->titleLabel().textColor().a, 0.2f);
    EXPECT_EQ(b->currentTitle(), "登 录");  // no highlighted title: the normal one
    // Dragging outside takes the highlight away while the touch is still down, and the release
    // there must not press the button.
    window->sendTouches(Window::TouchPhase::kMoved, {{1, {300, 300}}});
    EXPECT_EQ(b->state(), ControlState::kNormal);
    window->sendTouches(Window::TouchPhase::kEnded, {{1, {300, 300}}});
    EXPECT_EQ(pressed, 0);
    tap({120, 120});
    EXPECT_EQ(pressed, 1);
    b->setSelected(true);
    EXPECT_EQ(b->currentTitle(), "已选");
    b->setEnabled(false);
    EXPECT_EQ(b->state(), ControlState::kDisabled);
    // The button is still selected, but disabled wins. With no title set for that state it falls
    // back to the normal one, not the selected one.
    EXPECT_EQ(b->currentTitle(), "登 录");
    tap({120, 120});
    EXPECT_EQ(pressed, 1);

    // An action may remove its own button.
    auto gone = std::make_shared<Button>(Rect{0, 0, 50, 50});
    window->addSubview(gone);
    // The first action takes the button out of the window and drops the test's own reference, yet
    // the second must still run. Firing therefore has to keep the button and its actions alive
    // until the last one has returned.
    gone->addAction([&] {
        gone->removeFromSuperview();
        gone.reset();
    });
    gone->addAction([&] { ++pressed; });
    tap({10, 10});
    EXPECT_EQ(pressed, 2);
    EXPECT_EQ(gone, nullptr);
}

TEST_F(ControlsTest, TheNearestEnabledTapRecogniserTakesATapThatDidNotMoveFar) {
    auto panel = std::make_shared<View>(Rect{0, 0, 300, 300});
    auto area = std::make_shared<View>(Rect{0, 0, 100, 50});
    auto picture = std::make_shared<View>(Rect{10, 10, 20, 20});
    window->addSubview(panel);
    panel->addSubview(area);
    area->addSubview(picture);
    std::vector<std::string> fired;
    auto onPanel = std::make_shared<TapGestureRecognizer>([&] { fired.push_back("panel"); });
    auto onArea = std::make_shared<TapGestureRecognizer>([&] { fired.push_back("area"); });
    panel->addGestureRecognizer(onPanel);
    area->addGestureRecognizer(onArea);

    auto button = std::make_shared<Button>(Rect{50, 10, 30, 30});
    int pressed = 0;
    button->addAction([&] { ++pressed; });
    area->addSubview(button);
    auto field = std::make_shared<TextField>(Rect{150, 150, 100, 30});
    panel->addSubview(field);

    // Only the nearest recogniser fires: the picture has none, so its area answers and the panel,
    // though also an ancestor, stays quiet.
    tap({15, 15});  // on the picture: its area's recogniser
    tap({200, 200});
    tap({60, 20});    // a button answers its own taps
    tap({160, 160});  // and so does a field, which starts editing
    EXPECT_EQ(pressed, 1);
    EXPECT_TRUE(field->isFirstResponder());
    // A recogniser attached during the press does not take it.
    auto late = std::make_shared<TapGestureRecognizer>([&] { fired.push_back("late"); });
    // This point lies outside the panel, so the press lands on the window itself, which has no
    // recogniser until the touch is already down.
    window->sendTouches(Window::TouchPhase::kBegan, {{1, {400, 310}}});
    window->addGestureRecognizer(late);
    window->sendTouches(Window::TouchPhase::kEnded, {{1, {400, 310}}});
    window->removeGestureRecognizer(late.get());
    window->sendTouches(Window::TouchPhase::kBegan, {{1, {15, 15}}});
    window->sendTouches(Window::TouchPhase::kEnded, {{1, {15, 40}}});  // moved 25 points: no tap
    // A disabled recogniser is passed over rather than swallowing the tap, so the panel answers
    // and gives the second "panel" in fired.
    onArea->setEnabled(false);
    tap({15, 15});
    area->removeGestureRecognizer(onArea.get());
    panel->removeGestureRecognizer(onPanel.get());
    tap({15, 15});
    EXPECT_EQ(fired, (std::vector<std::string>{"area", "panel", "panel"}));
}

TEST_F(ControlsTest, ScrollViewsMoveTheirContentAnimatedOrByADragWithinTheirContent) {
    auto scroll = std::make_shared<ScrollView>(Rect{0, 0, 100, 100});
    window->addSubview(scroll);
    auto child = std::make_shared<View>(Rect{0, 150, 100, 20});
    scroll->contentView().addSubview(child);
    scroll->setContentOffset({0, 40}, true);
    // The offset takes its final value at once; only the presentation frame travels, from 0 to
    // -40, and has arrived by 0.3 seconds.
    EXPECT_EQ(scroll->contentOffset().y, 40);
    runTo(0.15);
    const float halfway = scroll->contentView().presentationFrame().y;
    EXPECT_LT(halfway, 0);
    EXPECT_GT(halfway, -40);
    runTo(0.3);
    EXPECT_EQ(scroll->contentView().presentationFrame().y, -40);
    // The child sits at 150 in the content, which has moved up by 40.
    EXPECT_EQ(child->convertToWindow({0, 0}).y, 110);

    scroll->setContentSize(100, 250);
    scroll->setContentOffset({0, 0}, false);
    window->sendTouches(Window::TouchPhase::kBegan, {{1, {50, 90}}});
    window->sendTouches(Window::TouchPhase::kMoved, {{1, {50, 85}}});  // within the slop: no scroll
    EXPECT_EQ(scroll->contentOffset().y, 0);
    // Once past the slop the whole distance from the press counts, 90 - 10 = 80, including the
    // first 5 points that did not scroll.
    window->sendTouches(Window::TouchPhase::kMoved, {{1, {50, 10}}});
    EXPECT_EQ(scroll->contentOffset().y, 80);
    // The finger has moved 290 points, but the offset stops at content height less view height,
    // 250 - 100 = 150.
    window->sendTouches(Window::TouchPhase::kMoved, {{1, {50, -200}}});
    EXPECT_EQ(scroll->contentOffset().y, 150);  // the content's end
    window->sendTouches(Window::TouchPhase::kEnded, {{1, {50, -200}}});
}

TEST_F(ControlsTest, ATableSelectsTheTappedRowButLeavesControlsInARowTheirTouches) {
    auto table = std::make_shared<TableView>(Rect{10, 10, 200, 90});
    window->addSubview(table);
    std::vector<std::string> rows{"a", "b", "c", "d", "e"};
    std::vector<std::string> trace;
    table->setRowHeight(30);
    table->setNumberOfRows([&] { return rows.size(); });
    table->setConfigureCell([&](TableViewCell& cell, size_t row) {
        cell.textLabel().setText(rows[row]);
        auto remove = std::make_shared<Button>(Rect{170, 0, 30, 30});
        // The row is captured by value because the action runs long after this callback has
        // returned.
        remove->addAction([&trace, row] { trace.push_back("delete " + std::to_string(row)); });
        cell.addSubview(remove);
    });
    table->setDidSelectRow([&](size_t row) { trace.push_back("select " + rows[row]); });
    table->reloadData();
    ASSERT_EQ(table->numberOfRows(), 5u);
    EXPECT_EQ(table->contentHeight(), 150);

    // The table starts at y 10 and rows are 30 high: 50 is 40 points into the content, in row 1.
    // The button spans x 180 to 210 in the window, so 190 hits it.
    tap({20, 50});   // row 1
    tap({190, 20});  // the delete button of row 0
    // Dragging up by 60 reaches the furthest offset, 150 - 90. After it a tap at y 20 is 10 + 60 =
    // 70 points into the content, which is row 2.
    window->sendTouches(Window::TouchPhase::kBegan, {{1, {20, 95}}});
    window->sendTouches(Window::TouchPhase::kMoved, {{1, {20, 35}}});
    window->sendTouches(Window::TouchPhase::kEnded, {{1, {20, 35}}});  // a drag selects nothing
    EXPECT_EQ(table->contentOffset().y, 60);
    tap({20, 20});  // now row 2 is at the top
    EXPECT_EQ(trace, (std::vector<std::string>{"select b", "delete 0", "select c"}));
    EXPECT_EQ(table->cellForRow(4)->textLabel().text(), "e");
}

TEST_F(ControlsTest, ATextViewStacksItsParagraphsAndScrollsWhenTheyAreTaller) {
    auto text = std::make_shared<TextView>(Rect{0, 0, 200, 40});
    window->addSubview(text);
    std::string body;
    for (int i = 0; i < 30; ++i) body += "第" + std::to_string(i) + "条 the terms of the agreement\n";
    text->setText(body);
    text->setFontSize(10);
    // Heights and paragraph views are read below, so the layout has to be brought up to date
    // first.
    text->layoutIfNeeded();
    EXPECT_GT(text->contentHeight(), 200);
    // Thirty lines, and an empty last paragraph after the final newline.
    EXPECT_EQ(text->contentView().subviews().size(), 31u);
    EXPECT_EQ(text->maximumOffset().y, text->contentHeight() - 40);
    // A touch on a paragraph goes to the text view itself, so that it can scroll.
    EXPECT_EQ(text->hitTest({50, 20}), text.get());
}

TEST_F(ControlsTest, AShrinkingLabelDrawsItsTextSmallerUntilItFits) {
    Label label({0, 0, 40, 20});
    label.setText("澄川网络游戏许可及服务协议");
    label.setFontSize(20);
    EXPECT_EQ(label.effectiveFontSize(), 20);  // without shrinking
    label.setAdjustsFontSizeToFitWidth(true);
    EXPECT_LT(label.effectiveFontSize(), 20);
    EXPECT_LE(label.textWidth(), 40);
    EXPECT_GT(measureText(label.text(), label.effectiveFontSize() + 1).width, 40);  // the largest that fits
    label.setMinimumScaleFactor(0.5f);
    // The scale factor sets a floor of 20 x 0.5 = 10, which holds even though the text is then
    // wider than the label.
    EXPECT_EQ(label.effectiveFontSize(), 10);
    label.setText("OK");
    // The size is worked out afresh from the current text: a short one returns to the full 20.
    EXPECT_EQ(label.effectiveFontSize(), 20);
}

TEST_F(ControlsTest, ATransitionPutsTheNewViewInTheOldOnesPlaceAndCompletesLater) {
    auto container = std::make_shared<View>(Rect{0, 0, 100, 100});
    auto below = std::make_shared<View>(), old = std::make_shared<View>(), above = std::make_shared<View>();
    for (const auto& v : {below, old, above}) container->addSubview(v);
    auto next = std::make_shared<View>();
    std::vector<double> completed;
    // The views change places before this call returns, but even with a duration of 0 the
    // completion waits for the loop. An unfinished transition would be recorded as -1.
    transitionFromView(old, next, 0,
                       [&](bool finished) { completed.push_back(finished ? nowSeconds() : -1); });
    EXPECT_EQ(container->subviews(), (std::vector<std::shared_ptr<View>>{below, next, above}));
    EXPECT_EQ(old->superview(), nullptr);
    EXPECT_TRUE(completed.empty());  // in a later turn
    runTo(0);
    EXPECT_EQ(completed, (std::vector<double>{0}));
    transitionFromView(old, above, 0.5,
                       [&](bool) { completed.push_back(nowSeconds()); });  // old has no superview
    EXPECT_EQ(container->subviews().size(), 3u);
    runTo(1);
    // Nothing was swapped the second time, yet the completion still came, after the full 0.5
    // seconds. A caller waiting for it is never left hanging in this case.
    EXPECT_EQ(completed, (std::vector<double>{0, 0.5}));
}

}  // namespace
