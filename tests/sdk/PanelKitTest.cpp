// The panel kit: radio groups and their registry, the digit pad's keys, the picture code, the panel
// rectangles by device, the model classes, the keyboard lift's offset, the typing filter and the
// inset text field.
#include <gtest/gtest.h>

#include <set>

#include "PanelRig.h"
#include "platform/DeviceProfile.h"
#include "platform/ScrollView.h"
#include "sdk/panels/InputRules.h"
#include "sdk/panels/QDMultiVersionTool.h"
#include "sdk/panels/QDNumberPadKeyboard.h"
#include "sdk/panels/QDRadioButton.h"
#include "sdk/panels/QDUITextField.h"
#include "sdk/panels/QDValidateCodeUIView.h"
#include "sdk/panels/SdkResources.h"

namespace {

using namespace sdk;

// Writes down not only the call but also which buttons of the group are selected at that very
// moment, which makes the order of telling and deselecting visible.
class RecordingObserver : public QDRadioButtonDelegate {
public:
    explicit RecordingObserver(std::string name, std::vector<std::string>& trace)
        : name_(std::move(name)), trace_(trace) {}
    void radioButtonSelectedAtIndex(uint64_t index, const std::string& group) override {
        // The indexes are joined without a separator in registry order, so "selected:1020" means
        // the buttons 10 and 20, not one button 1020.
        std::string selected;
        for (QDRadioButton* b : QDRadioButton::registeredButtons()) {
            if (b->groupId() == group && b->isSelected()) selected += std::to_string(b->index());
        }
        trace_.push_back(name_ + " " + group + " " + std::to_string(index) + " selected:" + selected);
    }

private:
    std::string name_;
    // Held by reference, so that several observers write into one common trace. The vector must
    // outlive them.
    std::vector<std::string>& trace_;
};

TEST(PanelKitRadio, TheNewestObserverHearsOfAChoiceBeforeTheOthersOfTheGroupAreDeselected) {
    std::vector<std::string> trace;
    QDRadioButtonStyle style;
    // One style object serves all the buttons. Each takes its settings when it is created, so
    // changing isChecked afterwards leaves "ten" selected.
    style.isChecked = true;
    auto ten = QDRadioButton::create("cardPriceGroup", 10, style);
    style.isChecked = false;
    auto twenty = QDRadioButton::create("cardPriceGroup", 20, style);
    auto other = QDRadioButton::create("typeGroup", 1, style);
    other->setSelected();
    auto first = std::make_shared<RecordingObserver>("first", trace);
    auto second = std::make_shared<RecordingObserver>("second", trace);
    QDRadioButton::addObserverForGroupId("cardPriceGroup", first);
    QDRadioButton::addObserverForGroupId("cardPriceGroup", second);  // last wins
    QDRadioButton::addObserverForGroupId("", first);                 // ignored

    // At the first tap 10 is still selected when the observer is told, which gives "1020". By the
    // second tap it has been deselected, which gives "20". An observer should therefore rely on
    // the index it is handed and not on the registry.
    twenty->tap();
    twenty->tap();  // the chosen one again: told again
    EXPECT_EQ(trace, (std::vector<std::string>{"second cardPriceGroup 20 selected:1020",
                                               "second cardPriceGroup 20 selected:20"}));
    EXPECT_FALSE(ten->isSelected());
    EXPECT_EQ(ten->button().backgroundColor(), (Color{1, 1, 1, 1}));
    EXPECT_TRUE(other->isSelected());  // another group

    // An observer that is gone is not told, and a button that is gone leaves the registry.
    second.reset();
    ten->tap();
    EXPECT_EQ(trace.size(), 2u);
    // The registry is shared by all buttons of the process, so the test compares with the count
    // just before instead of expecting a fixed number.
    const size_t before = QDRadioButton::registeredButtons().size();
    twenty.reset();
    EXPECT_EQ(QDRadioButton::registeredButtons().size(), before - 1);
}

TEST(PanelKitRadio, SizeIsTruncatedAndAZeroSizeIs20By20) {
    QDRadioButtonStyle style;
    auto plain = QDRadioButton::create("g", 0, style);
    EXPECT_EQ(plain->frame(), (Rect{0, 0, 20, 20}));
    // The fractions are cut off and not rounded: 60.9 becomes 60 and 30.2 becomes 30. The button
    // above leaves both at their defaults and comes out 20 by 20.
    style.width = 60.9f;
    style.height = 30.2f;
    // With this set, the border is blue from creation, and the background is blue once the button
    // has been chosen.
    style.isChangeBackGroundColor = true;
    auto sized = QDRadioButton::create("g", 1, style);
    EXPECT_EQ(sized->frame(), (Rect{0, 0, 60, 30}));
    EXPECT_EQ(sized->button().borderColor(), sdkBlue());
    sized->tap();
    EXPECT_EQ(sized->button().backgroundColor(), sdkBlue());
}

// Puts all three callbacks into one list, so that a single comparison checks both which callback
// each key makes and their order.
class PadRecorder : public QDNumberPadKeyboardDelegate {
public:
    void numberKeyboardInput(int digit) override { keys.push_back(std::to_string(digit)); }
    void numberKeyboardBackspace() override { keys.push_back("backspace"); }
    void finishInput() override { keys.push_back("finish"); }
    std::vector<std::string> keys;
};

TEST(PanelKitPad, KeysReportTheirDigitsAndTheLastRowFinishesTypesZeroAndDeletes) {
    SdkResources resources(support_sdk::sdkResourceRoot());
    PanelMetrics phone;
    auto pad = QDNumberPadKeyboard::create(phone, resources);
    EXPECT_EQ(pad->frame(), (Rect{0, 0, 568, 162}));
    auto recorder = std::make_shared<PadRecorder>();
    pad->setDelegate(recorder);
    // Tags run row by row: 1 to 9 are the digits, 10 finishes, 11 types zero and 12 deletes. Zero
    // therefore has tag 11, and a tag must not be read as a digit beyond 9.
    for (int tag = 1; tag <= 12; ++tag) pad->key(tag)->sendActions();
    EXPECT_EQ(recorder->keys, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "finish",
                                                        "0", "backspace"}));
    // The pad has three columns and four rows. Key 5 is the second in the second row, so it starts
    // one key width across and one key height down.
    EXPECT_EQ(pad->key(5)->frame(), (Rect{568.0f / 3, 162.0f / 4, 568.0f / 3, 162.0f / 4}));
    EXPECT_EQ(pad->key(10)->backgroundColor(), Color::rgb(186, 189, 194));
    // A tag past the last key gives null, which callers have to check before using the result.
    EXPECT_EQ(pad->key(13), nullptr);

    PanelMetrics oldTablet;
    oldTablet.isTablet = true;
    oldTablet.systemVersion = 7.1;
    // The pad must come out 1024 wide, the longer side, although the bounds give 768 as the width.
    oldTablet.screenWidth = 768;  // portrait bounds below 8.0
    oldTablet.screenHeight = 1024;
    EXPECT_EQ(QDNumberPadKeyboard::create(oldTablet, resources)->frame(), (Rect{0, 0, 1024, 352}));
}

TEST(PanelKitPictureCode, CodesAreFourCharactersOfTheAlphabetWithoutLookAlikes) {
    SdkResources resources(support_sdk::sdkResourceRoot());
    // A fixed seed and a plain arithmetic generator give the same codes on every run, so the
    // checks below cannot fail by chance. The unsigned state wraps on overflow, which is well
    // defined.
    uint32_t state = 12345;
    auto code = QDValidateCodeUIView::create(false, resources, [&state] {
        state = state * 1103515245u + 12345u;
        return state;
    });
    EXPECT_EQ(code->frame(), (Rect{0, 0, 70, 20}));
    std::set<char> seen;
    // That is 40,000 characters, plenty for each of the 56 to turn up. Upper case, lower case and
    // digits make 62, and leaving out the six look-alikes gives 56.
    for (int i = 0; i < 10000; ++i) {
        const std::string c = code->getRandomCode();
        ASSERT_EQ(c.size(), 4u);
        seen.insert(c.begin(), c.end());
    }
    EXPECT_EQ(seen.size(), 56u);
    for (char banned : std::string("IOlo01")) EXPECT_EQ(seen.count(banned), 0u) << banned;
    const std::string before = code->code();
    code->changeValidateCode();
    EXPECT_NE(code->code(), before);
    EXPECT_EQ(code->vCodeLabel().textColor(), Color::rgb(255, 102, 0));

    // Each character is the alphabet's at the random number modulo 56.
    std::vector<uint32_t> numbers{0, 55, 56, 57 + 56 * 1000};
    size_t next = 0;
    // The code is drawn during creation, so the numbers are used up from the first one on. The
    // true here selects the 100 by 30 size, where false above gave 70 by 20.
    auto fixed =
        QDValidateCodeUIView::create(true, resources, [&] { return numbers[next++ % numbers.size()]; });
    EXPECT_EQ(fixed->code(), "A9AB");
    EXPECT_EQ(fixed->frame(), (Rect{0, 0, 100, 30}));
}

TEST(PanelKitRects, LoginRectanglesInsetTheLandscapeScreenByDevice) {
    struct Case {
        const char* name;
        DeviceIdiom idiom;
        float width, height;
        std::string version, machine;
        Rect login;
    };
    // The expected values are fixed shares of the landscape screen, with equal margins on opposite
    // sides. On the tablet x is 0.2 x 1024 = 204.8 and the width 0.6 x 1024 = 614.4. Phones use
    // 0.083 and 0.834 across; down, class 4 uses 0.158 and 0.684, and the others 0.092 and 0.816.
    // For example, 0.092 x 320 = 29.44.
    const Case cases[] = {
        {"tablet", DeviceIdiom::kPad, 1024, 768, "9.0", "iPad4,1", {204.8f, 215.04f, 614.4f, 337.92f}},
        {"phone of class 4",
         DeviceIdiom::kPhone,
         480,
         320,
         "9.0",
         "iPhone4,1",
         {39.84f, 50.56f, 400.32f, 218.88f}},
        {"other phone",
         DeviceIdiom::kPhone,
         568,
         320,
         "9.0",
         "iPhone6,2",
         {47.144f, 29.44f, 473.712f, 261.12f}},
        {"phone of an unknown model",
         DeviceIdiom::kPhone,
         667,
         375,
         "9.0",
         "x86_64",
         {55.361f, 34.5f, 556.278f, 306.0f}},
        {"portrait bounds below 8.0",
         DeviceIdiom::kPhone,
         320,
         480,
         "7.1",
         "iPhone4,1",
         {39.84f, 50.56f, 400.32f, 218.88f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceProfile p;
        p.idiom = c.idiom;
        p.screenWidth = c.width;
        p.screenHeight = c.height;
        p.systemVersion = c.version;
        p.machine = c.machine;
        // The metrics put portrait bounds right before any rectangle is worked out: the last case,
        // 320 by 480, must give the same login rectangle as the 480 by 320 phone of the same
        // model.
        const PanelMetrics m = PanelMetrics::forProfile(p);
        const Rect r = QDMultiVersionTool::getLoginRect(m);
        EXPECT_NEAR(r.x, c.login.x, 0.01);
        EXPECT_NEAR(r.y, c.login.y, 0.01);
        EXPECT_NEAR(r.width, c.login.width, 0.01);
        EXPECT_NEAR(r.height, c.login.height, 0.01);
        const Rect pay = QDMultiVersionTool::getPayRect(m);
        EXPECT_EQ(pay.x, 0);
        // Taking the larger side gives the landscape width in the portrait case too, where c.width
        // is only 320.
        EXPECT_EQ(pay.width, std::max(c.width, c.height));
        EXPECT_EQ(m.device.rectSizeHeightPercent, c.idiom == DeviceIdiom::kPad ? 0.3f : 0.15f);
    }
}

TEST(PanelKitDevice, HardwareModelsMapToTheirClassAndAllOthersToNone) {
    // The whole identifier decides, not its family: "iPhone5,4" has a class while "iPhone5,5" has
    // none. The class is not simply the leading number either, since "iPhone3,1" belongs to class
    // 4. An empty result is the normal answer for tablets, simulators and newer phones.
    const std::pair<const char*, const char*> cases[] = {
        {"iPhone3,1", "4"}, {"iPhone3,3", "4"}, {"iPhone4,1", "4"}, {"iPhone5,1", "5"},
        {"iPhone5,4", "5"}, {"iPhone6,1", "6"}, {"iPhone6,2", "6"}, {"iPhone7,1", "7"},
        {"iPhone7,2", "7"}, {"iPhone8,1", "8"}, {"iPhone8,2", "8"}, {"iPhone5,5", ""},
        {"iPhone9,1", ""},  {"iPad4,1", ""},    {"x86_64", ""},     {"", ""},
    };
    for (const auto& [model, type] : cases) EXPECT_EQ(QDDevice::getDeviceType(model), type) << model;
}

TEST(PanelKitKeyboardLift, AFieldBelowTheKeyboardTopIsLiftedByTheDifferencePlusTheStatusBar) {
    struct Case {
        const char* name;
        Rect field;
        float screenHeight, percent, keyboardTop, statusBar;
        std::optional<float> offset;
    };
    // The field's bottom plus the screen height times the percentage is compared with the
    // keyboard's top. In the first row 140 + 320 x 0.15 = 188, which is 30 below 158; a status bar
    // of 20 makes that 50. The tablet gives 260 + 230.4 - 416 = 74.4. Both rows with a field at 70
    // reach exactly 158 and are not lifted, even with a status bar, so the bar adds to a lift but
    // never causes one.
    const Case cases[] = {
        {"phone field under the keyboard", {0, 100, 200, 40}, 320, 0.15f, 158, 0, 30},
        {"with a status bar", {0, 100, 200, 40}, 320, 0.15f, 158, 20, 50},
        {"just above", {0, 70, 200, 40}, 320, 0.15f, 158, 0, std::nullopt},
        {"exactly at the top", {0, 70, 200, 40}, 320, 0.15f, 158, 20, std::nullopt},
        {"tablet", {0, 200, 400, 60}, 768, 0.3f, 416, 0, 74.4f},
        {"no keyboard height on a desktop", {0, 100, 200, 40}, 320, 0.15f, 320, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got =
            KeyboardLift::offsetFor(c.field, c.screenHeight, c.percent, c.keyboardTop, c.statusBar);
        // Stops the test when only one side has a value, so the expected offset below is read only
        // if it exists.
        ASSERT_EQ(got.has_value(), c.offset.has_value()) << c.name;
        if (got) {
            EXPECT_NEAR(*got, *c.offset, 1e-3) << c.name;
        }
    }
}

TEST(PanelKitKeyboardLift, ThePanelScrollsWhileADigitPadCoversItsFieldAndBackWhenItGoes) {
    support_sdk::PanelRig rig;
    auto panelView = std::make_shared<View>(Rect{47, 29, 474, 261});
    View& panel = *panelView;
    rig.window->addSubview(panelView);
    auto scroll = std::make_shared<ScrollView>(Rect{0, 0, 474, 261});
    panel.addSubview(scroll);
    auto field = std::make_shared<TextField>(Rect{20, 150, 200, 40});
    // A field with its own input view gets that instead of the system keyboard. At 162 high on a
    // 320 screen, its top is at 320 - 162 = 158.
    field->setInputView(std::make_shared<View>(Rect{0, 0, 568, 162}));
    scroll->contentView().addSubview(field);
    int taps = 0;
    // The lift asks for the field through a callback when it needs it, and reports taps on the
    // panel through the other. Both capture locals by reference, so the lift is declared after
    // them and goes first.
    KeyboardLift lift(
        panel, *scroll, rig.context->metrics, [&] { return field.get(); }, [&] { ++taps; });
    ASSERT_TRUE(field->becomeFirstResponder());
    // Bottom 190 + 320 x 0.15 = 238 against the pad's top at 158.
    EXPECT_EQ(scroll->contentOffset().y, 80);
    // The tap recogniser is on the panel only while the keyboard is up. Once the field resigns it
    // must be gone again, or it would go on taking part in ordinary touches on the panel.
    EXPECT_EQ(panel.gestureRecognizers().size(), 1u);
    // In the panel this is (13, 11), and in the content scrolled by 80 it is (13, 91). That misses
    // the field, which starts at (20, 150), so the tap lands beside it.
    rig.window->sendTouches(Window::TouchPhase::kBegan, {{1, {60, 40}}});
    rig.window->sendTouches(Window::TouchPhase::kEnded, {{1, {60, 40}}});
    EXPECT_EQ(taps, 1);
    field->resignFirstResponder();
    EXPECT_EQ(scroll->contentOffset().y, 0);
    EXPECT_TRUE(panel.gestureRecognizers().empty());
    // The window shares ownership of the panel view, so without this the view would stay on it
    // after the locals of this test are gone.
    panel.removeFromSuperview();
}

TEST(PanelKitInput, AChangeStandsWhenItsResultIsShortEnoughAndEveryCharacterIsAllowed) {
    struct Case {
        const char* name;
        std::string current;
        TextRange range;
        std::string replacement;
        std::string_view allowed;
        bool accepted;
    };
    // A range is a start and a length, and the length checked is that of the text after the
    // change: 11 + 1 = 12 passes, 12 + 1 = 13 does not, and 12 - 2 + 2 = 12 does. One character
    // that is not allowed refuses the whole paste. Lengths count UTF-16 units, so the emoji makes
    // 3 + 2 = 5, over the limit of 4, while the Chinese character counts one.
    const Case cases[] = {
        {"typed letter", "abc", {3, 0}, "d", kLettersAndDigits, true},
        {"twelfth character", "abcdefghijk", {11, 0}, "l", kLettersAndDigits, true},
        {"thirteenth character", "abcdefghijkl", {12, 0}, "m", kLettersAndDigits, false},
        {"space", "abc", {3, 0}, " ", kLettersAndDigits, false},
        {"underscore where letters and digits only", "abc", {3, 0}, "_", kLettersAndDigits, false},
        {"underscore allowed", "abc", {3, 0}, "_", kLettersDigitsAndUnderscore, true},
        {"paste with one bad character", "", {0, 0}, "abc-def", kLettersAndDigits, false},
        {"non-ASCII letter", "abc", {3, 0}, "é", kLettersAndDigits, false},
        {"deletion", "abcdefghijkl", {11, 1}, "", kLettersAndDigits, true},
        {"replacing within the limit", "abcdefghijkl", {0, 2}, "xy", kLettersAndDigits, true},
        {"any character, by length only", "ab", {2, 0}, "中?", {}, true},
        {"a character beyond U+FFFF counts two", "abc", {3, 0}, "\xF0\x9F\x98\x80", {}, false},
    };
    for (const Case& c : cases) {
        // An empty set means that any character is allowed. Those rows get the short limit of 4,
        // so that their few characters are enough to reach or pass it.
        const size_t limit = c.allowed.empty() ? 4 : 12;
        EXPECT_EQ(acceptsChange(c.current, c.range, c.replacement, limit, c.allowed), c.accepted) << c.name;
    }
}

TEST(PanelKitInput, AccountAndPasswordChecksReportTheFirstFailure) {
    struct Case {
        std::string account, password;
        std::optional<std::string> failure;
    };
    // Accounts of 4 and 12 characters pass while 3 and 13 fail; passwords of 6 pass while 5 and 13
    // fail. Text of nothing but blanks fails with the length message even when it is long enough.
    // When both fields are wrong, as in "abc" with "x", the account's message is the one returned.
    const Case cases[] = {
        {"abc", "secret1", kAccountLengthMessage},  {"abcd", "secret1", std::nullopt},
        {"abcdefghijkl", "abcdef", std::nullopt},   {"abcdefghijklm", "secret1", kAccountLengthMessage},
        {"abcd", "secre", kPasswordLengthMessage},  {"abcd", "abcdefghijklm", kPasswordLengthMessage},
        {"    ", "secret1", kAccountLengthMessage}, {"abcd", "\t\t\t\t\t\t", kPasswordLengthMessage},
        {"abc", "x", kAccountLengthMessage},        {"中文账号", "secret1", std::nullopt},
        {" abcd ", "secret1", std::nullopt},  // lengths count the text as it stands
    };
    for (const Case& c : cases) {
        EXPECT_EQ(checkAccountAndPassword(c.account, c.password), c.failure)
            << c.account << " / " << c.password;
    }
}

TEST(PanelKitTextField, SideViewsAndTextMoveInwardsByDevice) {
    for (bool tablet : {false, true}) {
        QDUITextField field({0, 0, 300, 40}, tablet);
        field.setLeftView(std::make_shared<View>(Rect{0, 0, 18, 18}));
        field.setRightView(std::make_shared<View>(Rect{0, 0, 20, 12}));
        field.setLeftViewMode(TextField::ViewMode::kAlways);
        field.setRightViewMode(TextField::ViewMode::kAlways);
        const float side = tablet ? 15 : 10, text = tablet ? 10 : 5;
        // Side views are centred vertically: (40 - 18) / 2 = 11 on the left and (40 - 12) / 2 = 14
        // on the right. The right one starts at 300 - 20 = 280 less the side inset.
        EXPECT_EQ(field.leftViewRect(field.bounds()), (Rect{side, 11, 18, 18}));
        EXPECT_EQ(field.rightViewRect(field.bounds()), (Rect{280 - side, 14, 20, 12}));
        const Rect t = field.textRect(field.bounds());
        EXPECT_EQ(t.x, side + 18 + text);
        // The width is the gap between the two side views, 280 - 10 - 28 = 242 on a phone. The
        // text inset is not part of it: it moves the rectangle to x = 33 without making it
        // narrower.
        EXPECT_EQ(t.width, 280 - side - (side + 18));
        // Editing uses the same rectangle as display, so the text does not jump when the field
        // gains focus.
        EXPECT_EQ(field.editingRect(field.bounds()), t);
    }
}

}  // namespace
