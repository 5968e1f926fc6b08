// The widget functions of geometry, visibility, colours, listeners, captions, text, selection and
// animation, run as script snippets in the real game against widgets of window 5: each group's main
// paths, an id that names no widget, a widget of another kind and arguments that are missing or of
// another kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "WidgetFixture.h"
#include "engine_util/GameInput.h"
#include "gui/animation.h"

namespace {

// Gives the text a script's answer has for a widget pointer, which the widget functions hand over
// as a number. Lua's usual number format is "%.14g", so the same format is used here. An address
// of 15 digits loses its last digit and gains an exponent, for instance 140737488355328 becomes
// 1.4073748835533e+14. Comparisons hold only because both sides are rounded alike, so a change of
// format must be made on both.
std::string address(const void* widget) {
    char text[32];
    std::snprintf(text, sizeof text, "%.14g", static_cast<double>(reinterpret_cast<uintptr_t>(widget)));
    return text;
}

// The item keeps its own pointer type instead of being cast first. When the game is looked up in a
// list of listener pointers, the comparison converts it to the listener base, adjusting the
// address if that base is not at the start of the object.
template <class List, class T>
bool listed(const List& list, T* item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

// The cases share one label and run in order, so many expected values are what an earlier case
// left behind. Adding, removing or moving a case can change the answers after it.
TEST_F(WidgetTest, GeometryIsSetAndReadByIdAndGettersAnswerZeroForUnknownIds) {
    // Numbers lose their fraction (40.9 gives 40) and numeric strings count as numbers ('12' gives
    // 12). A setter with a number missing or unreadable changes nothing at all: WSetSize with only
    // 99 leaves the width at 30, and the 'x' in WSetDimension keeps all four old values. An
    // unknown id reads as 0, while a getter called without an id returns no value, which
    // select('#') shows as 0. For inner, false adds the panel's corner, 100 + 10 and 50 + 20, but
    // the number 0 is not a boolean and gives the position within the parent.
    check({
        {"WSetWidth('label', 40.9) return results(WGetWidth('label'))", "40"},
        {"WSetHeight('label', '12') return results(WGetHeight('label'))", "12"},
        {"WSetSize('label', 30, 15) return results(WGetWidth('label'), WGetHeight('label'))", "30 15"},
        {"WSetSize('label', 99) return results(WGetWidth('label'))", "30"},
        {"WSetX('label', 7) WSetY('label', 8) return results(WGetX('label'), WGetY('label'))", "7 8"},
        {"WSetPosition('label', 3, 4) return results(WGetX('label'), WGetY('label'))", "3 4"},
        {"WSetPosition('label', 50) return results(WGetX('label'))", "3"},
        {"WSetDimension('label', 10, 20, 60, 20) return results(WGetDimension('label'))", "10 20 60 20"},
        {"WSetDimension('label', 1, 2, 3, 'x') return results(WGetDimension('label'))", "10 20 60 20"},
        // In the top container's coordinates: the panel at (100, 50) and inner at (10, 20) in it.
        {"return results(WGetDimension('inner', false))", "110 70 30 10"},
        {"return results(WGetDimension('inner', 0))", "10 20 30 10"},
        {"return results(WGetDimension('nope'))", "0 0 0 0"},
        {"return select('#', WGetDimension())", "0"},
        {"return results(WGetWidth('nope'), WGetHeight('nope'), WGetX('nope'), WGetY('nope'))", "0 0 0 0"},
        {"return select('#', WGetWidth())", "0"},
        {"WSetWidth('nope', 5) WSetWidth('label') return results(WGetWidth('label'))", "60"},
        {"return results(WGetParent('inner'), WGetParent('panel'), WGetParent('nope'))", "panel 5 nil"},
        {"return results(WGetParent('5'))", ""},
    });
    // The row height getter answers with the widget's user value and is not limited to list boxes,
    // so a plain label is enough to test it.
    label->setUserValue(17);
    check({{"return results(WGetListBoxNrowHeight('label'), WGetListBoxNrowHeight('nope'))", "17 0"}});
}

// A value that is not a boolean does not mean "leave it as it is" here: after true, the number 1
// hides the label and 'yes' makes the field unfocusable.
TEST_F(WidgetTest, VisibilityOpacityFocusAndEnablingTakeOnlyBooleans) {
    // Hiding the panel makes inner read as not visible without touching inner's own flag, so
    // showing the panel again is enough to bring it back. The field is made focusable before the
    // focus request, and the case that takes this away comes last for the same reason.
    check({
        {"WSetVisible('label')", "false", [&] { return text(label->isVisible()); }},
        {"WSetVisible('label', true)", "true", [&] { return text(label->isVisible()); }},
        {"WSetVisible('label', 1)", "false", [&] { return text(label->isVisible()); }},
        {"WSetVisible('panel', false) return results(WIsVisible('inner'), WIsVisible('nope'))", "false false"},
        {"WSetVisible('panel', true) return results(WIsVisible('inner'))", "true"},
        {"WSetOpaque('label')", "true", [&] { return text(label->isOpaque()); }},
        {"WSetOpaque('label', false)", "false", [&] { return text(label->isOpaque()); }},
        {"WSetWidgetFocusable('field', true)", "true", [&] { return text(field->isFocusable()); }},
        {"WSetWidgetEnable('button')", "false", [&] { return text(button->isEnabled()); }},
        {"WSetWidgetEnable('button', true)", "true", [&] { return text(button->isEnabled()); }},
        {"WRequestFocus('field')", "true", [&] { return text(field->isFocused()); }},
        {"WSetWidgetFocusable('field', 'yes')", "false", [&] { return text(field->isFocusable()); }},
    });
}

// The top of the order is the end of the parent's child list and the bottom is its front. For a
// window such as '5' the list is the top container's.
TEST_F(WidgetTest, ChildOrderTimedHidingAndFactorsGoToTheWidgetOrItsParent) {
    // WSetWidgetDisappear makes a hidden widget visible and enters it with its duration in the
    // parent's list of timed widgets. Each of these cases therefore hides its widget first: inner,
    // in a plain container, comes back, while content stays hidden.
    check({
        {"WMoveToTop('label')", "true", [&] { return text(window->getChildren().back() == label); }},
        {"WMoveToBottom('grid')", "true", [&] { return text(window->getChildren().front() == grid); }},
        {"WMoveToTop('5')", "true", [&] { return text(g_->topContainer()->getChildren().back() == window); }},
        {"WSetVisible('inner', false) WSetWidgetDisappear('inner', 500)", "1 500 true", [&] {
             const auto& timed = panel->getTimedWidgets();
             return text(int(timed.size())) + " " + text(int(timed.front().duration)) + " " +
                    text(inner->isVisible());
         }},
        // The content's parent is a scroll area, which hides nothing on a timer.
        {"WSetVisible('content', false) WSetWidgetDisappear('content', 10)", "false",
         [&] { return text(content->isVisible()); }},
        {"WSetViewFactor('label', 3, 2, 0.5, 5, 6)", "2 0.5 5 6", [&] {
             // The probe reads the four values after the first number: 2 and 0.5 are the scales, 5
             // and 6 the centre. The 3 is not checked here.
             const gui::ViewFactors* f = label->getViewFactors();
             return text(f->scaleX) + " " + text(f->scaleY) + " " + text(f->centreX) + " " + text(f->centreY);
         }},
        {"WSetViewFactor('label', 3)", "1 1 0 0", [&] {
             // Values left out go back to scale 1 and centre 0; the 2, 0.5, 5 and 6 of the case
             // before are not kept.
             const gui::ViewFactors* f = label->getViewFactors();
             return text(f->scaleX) + " " + text(f->scaleY) + " " + text(f->centreX) + " " + text(f->centreY);
         }},
        {"WSetViewFactor('label')", "1", [&] { return text(label->getViewFactors()->scaleX); }},
        {"WSetTouchScale('button', true)", "true 0.8 0.8", [&] {
             // With no scales given, both become 0.8.
             return text(button->isTouchScaling()) + " " + text(button->getTouchScaleX()) + " " +
                    text(button->getTouchScaleY());
         }},
        {"WSetTouchScale('button', true, 0.5)", "0.5 0.8",
         [&] { return text(button->getTouchScaleX()) + " " + text(button->getTouchScaleY()); }},
        {"WSetTouchScale('button', false, 0.6, 0.7)", "false 0.6 0.7", [&] {
             // The scales are stored even when the switch is false, so 0.6 and 0.7 replace the
             // earlier 0.5 and 0.8 although scaling is off.
             return text(button->isTouchScaling()) + " " + text(button->getTouchScaleX()) + " " +
                    text(button->getTouchScaleY());
         }},
        // The switch must be a boolean: the number 1 leaves everything as it was.
        {"WSetTouchScale('button', 1, 0.1, 0.1)", "false 0.6",
         [&] { return text(button->isTouchScaling()) + " " + text(button->getTouchScaleX()); }},
    });
}

TEST_F(WidgetTest, ColoursAreAARRGGBBNumbersWithAlphaFromTheTopByte) {
    // The numbers come back in decimal: 0xFFFF0000 is 4294901760 and 0x80123456 is 2148676694.
    // Values outside 32 bits are clamped and do not wrap, so -5 gives 0 and 2^33 gives 4294967295,
    // which is 0xFFFFFFFF. A call without a colour keeps the old one, which is why the base colour
    // is read twice with the same result.
    check({
        {"WSetForegroundColor('label', 0xFF0000) return results(WGetForegroundColor('label'))", "16711680"},
        {"WSetForegroundColor('label', 0xFFFF0000) return results(WGetForegroundColor('label'))", "4294901760"},
        {"WSetBaseColor('label', 0x80123456) return results(WGetBaseColor('label'))", "2148676694"},
        {"WSetBackgroundColor('label', -5) return results(WGetBackgroundColor('label'))", "0"},
        {"WSetBackgroundColor('label', 2^33) return results(WGetBackgroundColor('label'))", "4294967295"},
        {"WSetBaseColor('label') return results(WGetBaseColor('label'))", "2148676694"},
        {"return results(WGetForegroundColor('nope'), WGetBaseColor('nope'), WGetBackgroundColor('nope'))",
         "0 0 0"},
    });
    // 0xRRGGBB has alpha 0.
    EXPECT_EQ(label->getBaseColor(), gui::Color(0x12, 0x34, 0x56, 0x80));
    run("WSetForegroundColor('label', 0x00FF00)");
    // The arguments of gui::Color are red, green, blue and then alpha, whereas the script's number
    // has alpha first.
    EXPECT_EQ(label->getForegroundColor(), gui::Color(0, 255, 0, 0));
}

// Each role has its own list in the widget, and the listener that the script functions add or
// remove is the game itself. Every probe looks for g_ in the list of its role.
TEST_F(WidgetTest, ListenerFunctionsAddAndRemoveTheGameInEachRole) {
    gui::Widget* b = button;
    // Each removal depends on the addition before it. The action listener has an extra step in
    // between: adding to an unknown id and removing without an id must leave the button's list
    // alone, so the game is still in it.
    check({
        {"WAddMouseListener('button')", "true", [&] { return text(listed(b->_getMouseListeners(), g_)); }},
        {"WRemoveMouseListener('button')", "false", [&] { return text(listed(b->_getMouseListeners(), g_)); }},
        {"WAddKeyListener('button')", "true", [&] { return text(listed(b->_getKeyListeners(), g_)); }},
        {"WRemoveKeyListener('button')", "false", [&] { return text(listed(b->_getKeyListeners(), g_)); }},
        {"_WAddWidgetListener('button')", "true", [&] { return text(listed(b->getWidgetListeners(), g_)); }},
        {"WRemoveWidgetListener('button')", "false", [&] { return text(listed(b->getWidgetListeners(), g_)); }},
        {"WAddMouseEventListener('button')", "true", [&] { return text(listed(b->getMouseEventListeners(), g_)); }},
        {"WRemoveMouseEventListener('button')", "false",
         [&] { return text(listed(b->getMouseEventListeners(), g_)); }},
        {"WAddActionListener('button')", "true", [&] { return text(listed(b->getActionListeners(), g_)); }},
        {"WAddActionListener('nope') WRemoveActionListener()", "true",
         [&] { return text(listed(b->getActionListeners(), g_)); }},
        {"WRemoveActionListener('button')", "false", [&] { return text(listed(b->getActionListeners(), g_)); }},
    });
}

TEST_F(WidgetTest, ActionIdsIdsAndDistributedActionsReachTheActionCallback) {
    // The fixture's C_WidgetActionEvent passes its arguments to onAction once that is defined.
    // Joining all of them into one note checks their number and order as well: window id, widget
    // address, action id.
    run("function onAction(...) note(table.concat({...}, ' ')) end");
    // The button's action id is set to 'ok' first, since the distributed event carries it. After
    // the listener is removed the trace still has one entry, so distributing again called nothing.
    // Setting an id without a new value keeps the old id, for actions and widgets alike.
    check({
        {"WSetActionEventId('button', 'ok') return results(WGetActionEventId('button'))", "ok"},
        {"WSetActionEventId('button') return results(WGetActionEventId('button'), WGetActionEventId('nope'))",
         "ok nil"},
        {"WAddActionListener('button') WDistributeActionEvent('button') return trace[#trace]",
         "5 " + address(button) + " ok"},
        {"WRemoveActionListener('button') WDistributeActionEvent('button') return #trace", "1"},
        {"WSetId('label', 'renamed') return results(FindWidget('label'), FindWidget('renamed') ~= 0)", "0 true"},
        {"WSetId('renamed') return results(FindWidget('renamed') ~= 0)", "true"},
    });
}

// Runs the whole path of a touch: the input queue, the game's event handler, the button under the
// point and the script callback.
TEST_F(WidgetTest, TouchesFromThePlatformQueueBecomeActionsSpacedByTheActionInterval) {
    // From here on time moves only where the test adds to FakeClock::now, so the spacing of the
    // taps does not depend on how fast the test runs.
    setTickSource(FakeClock::read);
    FakeClock::now = 10000;
    run("function onAction(w, a, id) note(id) end "
        "WAddActionListener('button') WSetActionEventId('button', 'tap') WSetWidgetActionTimeInterval('button', 250)");
    GameInput input;
    auto tap = [&] {
        // Press and release are each queued, handed to the game and followed by a frame of their
        // own, so the press has been handled before the release arrives.
        for (int kind : {GameInput::kPointerPressed, GameInput::kPointerReleased}) {
            // The point (20, 55) lies in the button, which covers x from 10 to 70 and y from 50 to
            // 70 of a window placed at 0,0.
            input.pushPointerEvent(20, 55, kind, 1);
            g_->onEvent(&input);
            frame();
        }
    };
    tap();
    EXPECT_EQ(trace(), "tap");
    // The clock is now at 10100, 100 ms after the action and inside the interval of 250.
    FakeClock::now += 100;
    tap();
    EXPECT_EQ(trace(), "tap") << "a second tap within 250 ms is not an action";
    // The clock is now at 10400: 400 ms after the last action and 300 ms after the ignored tap.
    // Both are over 250, so the third tap counts whichever of the two the interval is measured
    // from.
    FakeClock::now += 300;
    tap();
    EXPECT_EQ(trace(), "tap,tap");
}

TEST_F(WidgetTest, CaptionsTakeTextsOrNumbersWithTheirOptionalAdjustmentAndOffset) {
    // What the label's caption offset becomes for a caption and a y offset, as the label itself computes it.
    auto offsetFor = [](const std::string& caption, int y) {
        // The reference has the label's size of 60 x 20 because the expected offset is meant for a
        // label of that size. A case that resizes the label must restore this size before offsets
        // are compared again.
        gui::Label reference;
        reference.setSize(60, 20);
        reference.setCaption(caption);
        reference.setCaptionWithY(y);
        return text(reference.getAlign().y);
    };
    // The width depends on the font, so it is measured on a second label and not written as a
    // number.
    auto wideWidth = [] {
        gui::Label reference;
        reference.setCaption("a much wider caption");
        reference.adjustSize();
        return text(reference.getWidth());
    };
    // The probes run after their snippets, but offsetFor and wideWidth are evaluated while the
    // list of cases is built, before the first snippet runs. They therefore must not depend on the
    // state of the label under test.
    auto alignY = [&] { return text(label->getAlign().y); };
    // The functions differ when the third argument is not a boolean. WSetCaption keeps the last
    // offset, WSetCaptionWithY uses offset 0, and WSetCaptionEx goes back to wrapping with width
    // 0, ignoring the 40 that follows. The caption 'a much wider caption' with true resizes the
    // label, hence the WSetSize in the next case.
    check({
        {"WSetCaption('label', 'hi') return results(WGetCaption('label'))", "hi"},
        {"WSetCaption('label', 12) return results(WGetCaption('label'), WGetCaption('nope'))", "12 nil"},
        {"WSetCaption('label') return results(WGetCaption('label'))", "12"},
        {"WSetCaption('label', 'x', false, 9)", offsetFor("x", 9), alignY},
        // A third argument that is not a boolean ends the reading: no offset, so the last one stays.
        {"WSetCaption('label', 'y', 1, 30)", offsetFor("x", 9), alignY},
        {"WSetCaption('label', 'y', true, 30)", offsetFor("y", 30), alignY},
        {"WSetCaption('label', 'a much wider caption', true)", wideWidth(), [&] { return text(label->getWidth()); }},
        {"WSetSize('label', 60, 20) WSetCaptionWithY('label', 'x', true, 9)", offsetFor("x", 9), alignY},
        {"WSetCaptionWithY('label', 'x', 1, 9)", offsetFor("x", 0), alignY},
        {"WSetCaptionEx('label', 'w', true, 40) return results(WGetCaption('label'))", "w"},
        {"WSetCaptionEx('label', 'w', false, 40)", "false 40",
         [&] { return text(label->isCaptionWrap()) + " " + text(label->getCaptionWrapWidth()); }},
        {"WSetCaptionEx('label', 'w')", "true 0",
         [&] { return text(label->isCaptionWrap()) + " " + text(label->getCaptionWrapWidth()); }},
        {"WSetCaptionEx('label', 'w', 0, 40)", "true 0",
         [&] { return text(label->isCaptionWrap()) + " " + text(label->getCaptionWrapWidth()); }},
    });
}

TEST_F(WidgetTest, AlignmentGoesToLabelsButtonsAndCheckBoxesOnly) {
    // Returns a probe, so the same reader serves two uses: passed on, it runs after the snippet;
    // called at once, as for radioA and box, it records the alignment before any case has run.
    // Equal values then prove that the call did not reach that widget.
    auto align = [](gui::Widget* w) {
        return [w] { return text(w->getAlign().kind) + " " + text(w->getAlign().x); };
    };
    // Kind 1 gives an x of 60, the label's full width, and kind 2 gives 30, half the button's
    // width of 60. Kind 0 with 5 and 6 takes the 5 as its x.
    check({
        {"WSetAlignment('label', 1)", "1 60", align(label)},
        {"WSetAlignment('button', 2)", "2 30", align(button)},
        {"WSetAlignment('check', 0, 5, 6)", "0 5", align(checkBox)},
        {"WSetAlignment('radioA', 1)", align(radioA)(), align(radioA)},
        {"WSetAlignment('box', 1)", align(box)(), align(box)},
        {"WSetAlignment('label')", "1 60", align(label)},
        {"WAdjustAlignment('label')", "true", [&] { return text(label->getAdjustAlignment()); }},
        {"WAdjustAlignment('label', false)", "false", [&] { return text(label->getAdjustAlignment()); }},
    });
    auto adjust = [&] { return text(box->getAdjustAlignment()) + " " + text(box->getAdjustVerAlignment()); };
    // The number picks the flags of a text box: 3 sets only the vertical one, 2 sets both, and no
    // number clears both. The text field is not a text box, so its flag stays false.
    check({
        {"WSetTextBoxALignMent('box', 3)", "false true", adjust},
        {"WSetTextBoxALignMent('box', 2)", "true true", adjust},
        {"WSetTextBoxALignMent('box')", "false false", adjust},
        {"WSetTextBoxALignMent('field', 2)", "false", [&] { return text(field->getAdjustAlignment()); }},
    });
}

// Reading text from a widget of the wrong kind gives nil, or 0 for a line count, and writing to
// one changes nothing, as the untouched "one" of the box and "x" of the field show.
TEST_F(WidgetTest, TextFunctionsReachTextFieldsAndTextBoxesOfTheirKind) {
    // A case with an empty snippet runs nothing and only probes a second property left by the case
    // before, so such pairs must stay together. Leaving out the text empties a text field and
    // turns its password mode off, but keeps a text box's text. The doubled backslash in
    // 'one\\ntwo' reaches Lua as an escape, which makes the line break behind the count of 2.
    // WSetEditEnable without a value disables editing, and a restriction left out becomes -1.
    check({
        {"return results(WTextFieldText('field'), WTextFieldText('box'), WTextFieldText('nope'))", "typed nil nil"},
        {"return results(WGetWidgetText('field'), WGetWidgetText('box'), WGetWidgetText('label'))", "typed one nil"},
        {"WSetTextFieldText('field', 'secret', true) return results(WTextFieldText('field'))", "secret"},
        {"", "true", [&] { return text(field->isPassword()); }},
        {"WSetTextFieldText('field')", "| false", [&] { return field->getText() + "| " + text(field->isPassword()); }},
        {"WSetTextFieldText('field', 'x', 1)", "x false", [&] { return field->getText() + " " + text(field->isPassword()); }},
        {"WSetTextFieldText('box', 'no')", "one", [&] { return box->getText(); }},
        {"WSetMultiTextBox('box', 'a b', false, 50) return results(WGetWidgetText('box'))", "a b"},
        {"", "false 50", [&] { return text(box->isWrap()) + " " + text(box->getWrapWidth()); }},
        {"WSetMultiTextBox('box', 'c')", "true 0", [&] { return text(box->isWrap()) + " " + text(box->getWrapWidth()); }},
        {"WSetMultiTextBox('field', 'no')", "x", [&] { return field->getText(); }},
        {"WSetMultiTextBox('box') return results(WGetWidgetText('box'))", "c"},
        {"WSetMultiTextBox('box', 'one\\ntwo') return results(WGetTextBoxLineNum('box'), WGetTextBoxLineNum('field'))",
         "2 0"},
        {"WSetEditEnable('box')", "false true", [&] { return text(box->isEditable()) + " " + text(field->isEditable()); }},
        {"WSetEditEnable('field', false) WSetEditEnable('box', true)", "true false",
         [&] { return text(box->isEditable()) + " " + text(field->isEditable()); }},
        {"WSetTextRestrict('field', 3, 4)", "3 4",
         [&] { return text(field->getRestrictionA()) + " " + text(field->getRestrictionB()); }},
        {"WSetTextRestrict('field', 5)", "5 -1",
         [&] { return text(field->getRestrictionA()) + " " + text(field->getRestrictionB()); }},
        {"WSetTextRestrict('box', 7, 8) WSetTextRestrict('label', 1, 1)", "7 8",
         [&] { return text(box->getRestrictionA()) + " " + text(box->getRestrictionB()); }},
        {"WSetTextRestrict('field')", "-1 -1",
         [&] { return text(field->getRestrictionA()) + " " + text(field->getRestrictionB()); }},
    });
}

TEST_F(WidgetTest, SelectionReachesCheckBoxesAndRadioButtonsAndGroupsAreReadWithoutASearch) {
    // Only false clears a selection: a missing value and the number 0 both select. Group "g" first
    // allows one selection, so choosing radioB clears radioA. With a maximum of 2 set through
    // radioA, both stay selected, so the limit belongs to the group and not to the button. A
    // maximum of 0 is ignored. radioB is still selected when it moves to group 'h', which makes it
    // that group's answer at once, and a call without a group leaves it there.
    check({
        {"WSetWidgetSelected('check') return results(WIsWidgetSelected('check'))", "true"},
        {"WSetWidgetSelected('check', false) return results(WIsWidgetSelected('check'))", "false"},
        {"WSetWidgetSelected('check', 0) return results(WIsWidgetSelected('check'))", "true"},
        {"return results(WIsWidgetSelected('label'), WIsWidgetSelected('nope'), WGetSelectedOfRadioGroup('g'))",
         "false false nil"},
        {"WSetWidgetSelected('radioA') return results(WGetSelectedOfRadioGroup('g'))", "radioA"},
        {"WSetWidgetSelected('radioB') return results(WGetSelectedOfRadioGroup('g'), WIsWidgetSelected('radioA'))",
         "radioB false"},
        {"WSetRadioGroupMaxSelection('radioA', 2)", "2", [&] { return text(int(radioA->getGroupInfo().maxSelection)); }},
        {"WSetRadioGroupMaxSelection('radioA', 0) WSetRadioGroupMaxSelection('check', 3)", "2",
         [&] { return text(int(radioA->getGroupInfo().maxSelection)); }},
        {"WSetWidgetSelected('radioA') WSetWidgetSelected('radioB') "
         "return results(WIsWidgetSelected('radioA'), WIsWidgetSelected('radioB'))",
         "true true"},
        {"WSetRadioGroup('radioB', 'h') WSetRadioGroup('label', 'h') return results(WGetSelectedOfRadioGroup('h'))",
         "radioB"},
        {"WSetRadioGroup('radioB')", "h", [&] { return radioB->getGroup(); }},
        {"return select('#', WGetSelectedOfRadioGroup())", "0"},
    });
    // The radio map is process-wide: a button outside any window is found too.
    gui::RadioButton loose("loose", "far", true);
    // The group getter answers with the widget's id and not its caption, so the button needs one
    // that differs from "loose".
    loose.setId("looseOne");
    EXPECT_EQ(run("return results(WGetSelectedOfRadioGroup('far'))"), "looseOne");
}

TEST_F(WidgetTest, AnimationsRunAtTheFrameRateAndEndWithTheWidgetEvent) {
    run("anims = {} function onAnim(w, id, kind) anims[#anims + 1] = id .. ':' .. kind end "
        "_WAddWidgetListener('label')");
    // Before the first second the frame rate is 0, which a tween takes as 30: 0.1 s is three steps, four
    // positions.
    EXPECT_EQ(run("WSetAnimation('label', 1.9, 10, 20, 40, 20, 0.1)"), "nil");
    // The fraction of 1.9 is dropped when the kind is read. This is an ASSERT because the lines
    // below read the move positions, which mean something only for a move.
    ASSERT_EQ(label->getAnimation()->getKind(), gui::Animation::MOVE);
    EXPECT_EQ(label->getAnimation()->getMoveFrames().size(), 4u);
    // The first four calls each use up one of the four positions and answer false. The fifth finds
    // none left and answers true, meaning finished.
    EXPECT_EQ(run("local steps = {} for i = 1, 5 do steps[i] = tostring(WShowAnimation('label')) end "
                  "return table.concat(steps, ' ')"),
              "false false false false true");
    EXPECT_EQ(label->getX(), 40);
    // The first position is where the label is, so that step does not move it.
    EXPECT_EQ(run("return table.concat(anims, ' ')"), "label:4 label:4 label:4 label:1");
    // An unknown widget counts as finished, so a script that waits for true does not wait forever.
    // Without a duration the animation is created but has no positions.
    check({
        {"return results(WShowAnimation('nope'), select('#', WShowAnimation()))", "true 0"},
        {"WSetAnimation('inner', 1, 0, 0, 5, 5)", "0", [&] { return text(int(inner->getAnimation()->getMoveFrames().size())); }},
    });
}

// The order of the set-up decides every answer here: children added later are searched first, so
// each put below either hides an earlier widget of the same id or is hidden itself.
TEST_F(WidgetTest, TheSearchTakesNewerChildrenFirstAndAParentBeforeItsChildrenAndKeepsNoStaleAnswer) {
    // Window 6 comes after window 5 and has a label of the same id.
    auto* newer = put(g_->topContainer(), new gui::Container(), "6", 0, 0, 256, 256);
    gui::Label* shadow = put(newer, new gui::Label("shadow"), "label", 0, 0, 10, 10);
    // In window 5 a later child wins over a deeper one of an earlier child, and a container over its child.
    put(grid, new gui::Label("late"), "inner", 0, 0, 10, 10);
    // The container and its child share the id "same"; the search must answer with the container.
    auto* same = put(window, new gui::Container(), "same", 0, 0, 10, 10);
    put(same, new gui::Label("child"), "same", 0, 0, 5, 5);
    tabs->getTab(0)->setId("tabHead");
    put(tabB, new gui::Label("page"), "page", 0, 0, 5, 5);
    auto found = [&](const char* id) { return run(std::string("return results(FindWidget('") + id + "'))"); };
    // Moving window 6 to the bottom puts window 5 first in the search, so its label is found.
    // Renaming that label then lets the search reach the shadow in window 6. Both ids were looked
    // up before, so an answer remembered from then would show up as a failure.
    check({
        {"return results(FindWidget('label'))", address(shadow)},
        {"WSetCaption('label', 'to the newer')", "to the newer hello",
         [&] { return shadow->getCaption() + " " + label->getCaption(); }},
        {"", "late", [&] { return run("return WGetCaption('inner')"); }},
        {"", address(same), [&] { return found("same"); }},
        // A tabbed area's content is searched, its tab row is not.
        {"", "0 true", [&] { return found("tabHead") + " " + text(found("page") != "0"); }},
        {"", "0 0", [&] { return found("") + " " + found("nowhere"); }},
        // Every change of the tree is seen at once, whatever was found before.
        {"WMoveToBottom('6')", address(label), [&] { return found("label"); }},
        {"WSetId('label', 'gone')", address(shadow), [&] { return found("label"); }},
    });
    // This must be the very id that was searched for without success in the cases above, otherwise
    // the check says nothing about remembered misses.
    put(panel, new gui::Label("new"), "nowhere", 0, 0, 5, 5);
    EXPECT_NE(found("nowhere"), "0") << "a miss is not kept once a widget of that id is added";
    tabs->addTab("C", new gui::Label("third"), true);
    // The id is set directly on the widget after the tab was added, so the search has to notice a
    // change that no script function made.
    tabs->getTabs().back().second->setId("third");
    EXPECT_NE(found("third"), "0");
    // The label of window 5 has been called 'gone' since the cases above, so the shadow in window
    // 6 is the last widget with the id 'label'. Removing its window leaves nothing to find.
    g_->topContainer()->remove(newer, true);
    EXPECT_EQ(found("label"), "0");
}
