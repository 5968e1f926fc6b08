// Script functions of widget geometry, visibility, colours, listeners, captions, text, selection and
// animation. Each finds its widget by id (see WidgetBinding.h) and applies one toolkit operation.
//
// Sections: geometry, visibility and focus; colours; listeners, ids and actions; captions and text;
// selection and radio groups; animation; the table.
#include <string>

#include "game/script_api/WidgetBinding.h"
#include "gui/widgets/checkbox.h"
#include "gui/widgets/container.h"
#include "gui/widgets/radiobutton.h"
#include "gui/widgets/textbox.h"
#include "gui/widgets/textfield.h"

using namespace widgetbinding;
using gui::Widget;

namespace {

// Geometry, visibility and focus

int WGetParent(lua_State* L) {
    std::string id;
    // When the reads fail, the function returns 0 results and the script receives no value; past
    // this check it receives exactly one, even for an unknown widget.
    if (!ScriptArgs(L).req(id)) return 0;
    Widget* w = widgetOf(id);
    Widget* parent = w ? w->getParent() : nullptr;
    // An unknown widget and a widget without a parent both become nullopt here, so the script
    // cannot tell the two cases apart.
    pushText(L, parent ? std::optional<std::string>(parent->getId()) : std::nullopt);
    return 1;
}

// Width and height are both required: if the height is missing, the width is not applied either.
// WSetWidth and WSetHeight in the table change one side alone.
int WSetSize(lua_State* L) {
    std::string id;
    int32_t width, height;
    if (!ScriptArgs(L).req(id).req(width).req(height)) return 0;
    if (Widget* w = widgetOf(id)) w->setSize(width, height);
    return 0;
}

int WSetPosition(lua_State* L) {
    std::string id;
    int32_t x, y;
    if (!ScriptArgs(L).req(id).req(x).req(y)) return 0;
    // The coordinates are handed on as given. Values from WGetDimension with relative false are
    // not converted back here, so they do not fit a widget nested below the top container.
    if (Widget* w = widgetOf(id)) w->setPosition(x, y);
    return 0;
}

int WSetDimension(lua_State* L) {
    std::string id;
    int32_t x, y, width, height;
    if (!ScriptArgs(L).req(id).req(x).req(y).req(width).req(height)) return 0;
    if (Widget* w = widgetOf(id)) {
        // The rectangle is made of floats, which hold every whole number exactly only up to
        // 16777216; 16777217 would arrive as 16777216.
        w->setDimension(gui::Rectangle(static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                                       static_cast<float>(height)));
    }
    return 0;
}

// x, y, width and height; with relative false the position is in the top container's coordinates.
int WGetDimension(lua_State* L) {
    std::string id;
    bool relative;
    if (!ScriptArgs(L).req(id).opt(relative, true)) return 0;
    // These zeros are the answer for an unknown widget: four numbers still go back, so the script
    // cannot tell it from a widget of zero size at 0, 0.
    int x = 0, y = 0, width = 0, height = 0;
    if (Widget* w = widgetOf(id)) {
        const gui::Rectangle& r = w->getDimension();
        // The casts cut the fraction off towards zero: 10.9 becomes 10 and -0.5 becomes 0.
        x = static_cast<int>(r.x);
        y = static_cast<int>(r.y);
        width = static_cast<int>(r.width);
        height = static_cast<int>(r.height);
        if (!relative) {
            // The climb ends at the ancestor that has no parent. A widget without a parent is its
            // own top, and its own position is then subtracted below.
            const Widget* top = w;
            while (top->getParent()) top = top->getParent();
            // This call overwrites the x and y read from the rectangle, while width and height
            // stay. With an absolute position of 130, 90 and a top container at 100, 50, the
            // script gets 30, 40.
            w->getAbsolutePosition(x, y);
            x -= top->getX();
            y -= top->getY();
        }
    }
    // Lua hands results over in the order they were pushed, so this list fixes the order the
    // script sees.
    for (int value : {x, y, width, height}) lua_pushnumber(L, value);
    return 4;
}

int WMoveToTop(lua_State* L) {
    std::string id;
    if (!ScriptArgs(L).req(id)) return 0;
    Widget* w = widgetOf(id);
    // The request goes to the parent, with the widget as its argument, so a widget that has no
    // parent is left as it is.
    if (w && w->getParent()) w->getParent()->moveToTop(w);
    return 0;
}

int WMoveToBottom(lua_State* L) {
    std::string id;
    if (!ScriptArgs(L).req(id)) return 0;
    Widget* w = widgetOf(id);
    // Like WMoveToTop, this works through the parent and does nothing for a widget at the root of
    // its tree.
    if (w && w->getParent()) w->getParent()->moveToBottom(w);
    return 0;
}

// Shows the widget now and hides it once the milliseconds have passed (parents that are containers only).
int WSetWidgetDisappear(lua_State* L) {
    std::string id;
    int32_t milliseconds;
    if (!ScriptArgs(L).req(id).opt(milliseconds, 0)) return 0;
    Widget* w = widgetOf(id);
    // A dynamic_cast of null gives null, so this one test covers an unknown widget, a widget
    // without a parent and a parent of another type. In all three cases nothing is shown or
    // hidden.
    if (auto* parent = w ? dynamic_cast<gui::Container*>(w->getParent()) : nullptr) {
        parent->showForDuration(w, static_cast<uint32_t>(milliseconds));
    }
    return 0;
}

int WSetViewFactor(lua_State* L) {
    std::string id;
    int32_t kind;
    float sx, sy, cx, cy;
    // The four floats can only be left out from the end, since reading stops at the first missing
    // one. With kind 1 and then only 2, sx is 2 while sy stays 1 and cx and cy stay 0.
    if (!ScriptArgs(L).req(id).req(kind).opt(sx, 1.0f).opt(sy, 1.0f).opt(cx, 0.0f).opt(cy, 0.0f)) return 0;
    if (Widget* w = widgetOf(id)) w->setViewFactor(kind, sx, sy, cx, cy);
    return 0;
}

int WSetTouchScale(lua_State* L) {
    std::string id;
    bool on;
    float sx, sy;
    if (!ScriptArgs(L).req(id).req(on).opt(sx, 0.8f).opt(sy, 0.8f)) return 0;
    // The script gives the switch before the scales, but the toolkit takes it last and as a
    // number: an id and true alone become setTouchScale(0.8, 0.8, 1). Switching off still passes
    // the scales along.
    if (Widget* w = widgetOf(id)) w->setTouchScale(sx, sy, on ? 1u : 0u);
    return 0;
}

// Colours

template <void (Widget::*Setter)(const gui::Color&)>
int setColor(lua_State* L) {
    // The setter is a template argument, so each colour row of the table gets a function of its
    // own with the plain signature Lua needs, and no lookup happens at run time.
    std::string id;
    // The colour is read as unsigned because a value with its top bit set, such as 0xFF000000
    // (4278190080), does not fit in an int32_t.
    uint32_t argb;
    if (!ScriptArgs(L).req(id).req(argb)) return 0;
    if (Widget* w = widgetOf(id)) (w->*Setter)(colorOf(argb));
    return 0;
}

template <const gui::Color& (Widget::*Getter)() const>
int getColor(lua_State* L) {
    std::string id;
    if (!ScriptArgs(L).req(id)) return 0;
    Widget* w = widgetOf(id);
    // An unknown widget gives 0, which the script cannot tell from a colour whose number is 0.
    lua_pushnumber(L, w ? colorNumber((w->*Getter)()) : 0);
    return 1;
}

// Listeners, ids and actions

// Adds or removes the game object in one of its listener roles.
template <auto Operation, auto Role>
int withListener(lua_State* L) {
    // Operation is a pointer to a Widget method and Role a pointer to a field of ScriptListeners.
    // A table row that pairs a method with a role of an unsuitable type does not compile.
    std::string id;
    if (!ScriptArgs(L).req(id)) return 0;
    // The add and remove rows of one kind must name the same Role, because removal has to hand
    // over the same listener that was added.
    if (Widget* w = widgetOf(id)) (w->*Operation)(scriptApi().widgetListeners().*Role);
    return 0;
}

int WSetWidgetActionTimeInterval(lua_State* L) {
    std::string id;
    int32_t milliseconds;
    if (!ScriptArgs(L).req(id).opt(milliseconds, 0)) return 0;
    if (Widget* w = widgetOf(id)) w->setActionTimeInterval(static_cast<unsigned>(milliseconds));
    return 0;
}

// Captions and text

int WSetCaption(lua_State* L) {
    std::string id, text;
    bool adjust;
    int32_t y;
    // To give y, the script must also give adjust, even if it is false, since a missing value ends
    // the reading.
    if (!ScriptArgs(L).req(id).req(text).opt(adjust, false).opt(y, 0)) return 0;
    Widget* w = widgetOf(id);
    if (!w) return 0;
    w->setCaption(text);
    // A y of 0 counts as not given, so this function makes no call to set it. WSetCaptionWithY
    // does pass 0 on.
    if (y != 0) w->setCaptionWithY(y);
    // Sizing comes last so that it works with the new caption and y rather than the old ones.
    if (adjust) w->adjustSize();
    return 0;
}

// The third argument only opens the way to the fourth.
int WSetCaptionWithY(lua_State* L) {
    std::string id, text;
    bool ignored;
    int32_t y;
    if (!ScriptArgs(L).req(id).req(text).opt(ignored, false).opt(y, 0)) return 0;
    if (Widget* w = widgetOf(id)) {
        w->setCaption(text);
        // Unlike in WSetCaption, the call is made for every y, so leaving it out passes 0 to the
        // widget.
        w->setCaptionWithY(y);
    }
    return 0;
}

// Caption wrapping (flag and width), then the caption.
int WSetCaptionEx(lua_State* L) {
    std::string id, text;
    bool wrap;
    int32_t width;
    if (!ScriptArgs(L).req(id).req(text).opt(wrap, true).opt(width, 0)) return 0;
    if (Widget* w = widgetOf(id)) {
        // The wrapping goes first so that the new caption is set with the flag and width already
        // in place.
        w->setCaptionWrap(wrap, width);
        w->setCaption(text);
    }
    return 0;
}

// Labels, buttons and check boxes only, told by their type name.
int WSetAlignment(lua_State* L) {
    std::string id;
    int32_t kind, x, y;
    // The script gives the alignment kind before x and y, while setAlignment takes it last; keep
    // this swap in mind when changing either list.
    if (!ScriptArgs(L).req(id).req(kind).opt(x, 0).opt(y, 0)) return 0;
    Widget* w = widgetOf(id);
    if (!w) return 0;
    const std::string& type = w->getWidgetType();
    // The names are compared exactly, so a widget that reports another type name is passed over,
    // even if its class derives from one of these three.
    if (type == "Label" || type == "Button" || type == "CheckBox") w->setAlignment(x, y, kind);
    return 0;
}

// Mode 2: adjusting horizontal alignment; 3: adjusting vertical alignment only; else neither.
int WSetTextBoxALignMent(lua_State* L) {
    std::string id;
    int32_t mode;
    if (!ScriptArgs(L).req(id).opt(mode, 0)) return 0;
    auto* box = widgetOf<gui::TextBox>(id);
    if (!box) return 0;
    // Mode 2 makes no call for the vertical flag. The other modes set both flags: mode 0 gives
    // false and false, mode 3 gives false and true.
    if (mode == 2) {
        box->setAdjustAlignment(true);
    } else {
        box->setAdjustAlignment(false);
        box->setAdjustVerAlignment(mode == 3);
    }
    return 0;
}

int WGetWidgetText(lua_State* L) {
    std::string id;
    if (!ScriptArgs(L).req(id)) return 0;
    Widget* w = widgetOf(id);
    // The optional stays without a value for an unknown widget or one that is neither a field nor
    // a box. An empty field differs from that: it yields a present but empty string.
    std::optional<std::string> text;
    if (auto* field = dynamic_cast<gui::TextField*>(w)) {
        text = field->getText();
    } else if (auto* box = dynamic_cast<gui::TextBox*>(w)) {
        text = box->getText();
    }
    pushText(L, text);
    return 1;
}

// Without a text the field is emptied and password mode goes off.
int WSetTextFieldText(lua_State* L) {
    std::string id, text;
    bool password;
    // Password mode can only be reached past the text, so an empty password field needs an empty
    // string and then true.
    if (!ScriptArgs(L).req(id).opt(text, "").opt(password, false)) return 0;
    if (auto* field = widgetOf<gui::TextField>(id)) {
        // The mode is set before the text, so the new text is already stored under the mode it
        // belongs to.
        field->setPassword(password);
        field->setText(text);
    }
    return 0;
}

int WSetMultiTextBox(lua_State* L) {
    std::string id, text;
    bool wrap;
    int32_t width;
    // The text is required here, unlike in WSetTextFieldText, so a call without it leaves the box
    // unchanged instead of emptying it.
    if (!ScriptArgs(L).req(id).req(text).opt(wrap, true).opt(width, 0)) return 0;
    if (auto* box = widgetOf<gui::TextBox>(id)) {
        // As in WSetCaptionEx, the wrapping is in place before the text arrives.
        box->setCaptionWrap(wrap, width);
        box->setText(text);
    }
    return 0;
}

int WSetEditEnable(lua_State* L) {
    std::string id;
    bool editable;
    // The default is false, so a call with the id alone turns editing off.
    if (!ScriptArgs(L).req(id).opt(editable, false)) return 0;
    Widget* w = widgetOf(id);
    if (auto* box = dynamic_cast<gui::TextBox*>(w)) {
        box->setEditable(editable);
    } else if (auto* field = dynamic_cast<gui::TextField*>(w)) {
        field->setEditable(editable);
    }
    return 0;
}

// The two numbers the text widget hands to the keyboard hook.
int WSetTextRestrict(lua_State* L) {
    std::string id;
    int32_t first, second;
    // With only one number given, the second is passed as -1.
    if (!ScriptArgs(L).req(id).opt(first, -1).opt(second, -1)) return 0;
    Widget* w = widgetOf(id);
    if (auto* box = dynamic_cast<gui::TextBox*>(w)) {
        box->setTextRestrict(first, second);
    } else if (auto* field = dynamic_cast<gui::TextField*>(w)) {
        field->setTextRestrict(first, second);
    }
    return 0;
}

// Selection and radio groups

int WSetWidgetSelected(lua_State* L) {
    std::string id;
    bool selected;
    // The default is true, so the id alone selects the widget; deselecting needs an explicit
    // false.
    if (!ScriptArgs(L).req(id).opt(selected, true)) return 0;
    Widget* w = widgetOf(id);
    if (auto* check = dynamic_cast<gui::CheckBox*>(w)) {
        check->setSelected(selected);
    } else if (auto* radio = dynamic_cast<gui::RadioButton*>(w)) {
        radio->setSelected(selected);
    }
    return 0;
}

int WIsWidgetSelected(lua_State* L) {
    std::string id;
    if (!ScriptArgs(L).req(id)) return 0;
    Widget* w = widgetOf(id);
    // False is also the answer for an unknown widget and for one that is neither a check box nor a
    // radio button.
    bool selected = false;
    if (auto* check = dynamic_cast<gui::CheckBox*>(w)) {
        selected = check->isSelected();
    } else if (auto* radio = dynamic_cast<gui::RadioButton*>(w)) {
        selected = radio->isSelected();
    }
    lua_pushboolean(L, selected);
    return 1;
}

int WSetRadioGroupMaxSelection(lua_State* L) {
    std::string id;
    int32_t count;
    if (!ScriptArgs(L).req(id).req(count)) return 0;
    // The id names one radio button, through which the limit of its group is set; it is not the
    // group name that WGetSelectedOfRadioGroup takes.
    auto* radio = widgetOf<gui::RadioButton>(id);
    // The test must come before the cast, which would turn -1 into 4294967295. A count of 0 is
    // ignored too, and the group keeps its limit.
    if (radio && count > 0) radio->setGroupMaxSelection(static_cast<unsigned>(count));
    return 0;
}

// No widget search: the first selected button of the group, wherever it is.
int WGetSelectedOfRadioGroup(lua_State* L) {
    std::string group;
    if (!ScriptArgs(L).req(group)) return 0;
    gui::RadioButton* selected = gui::RadioButton::getSelectedOfGroup(group);
    // One id goes back at most, even when WSetRadioGroupMaxSelection has allowed the group several
    // selected buttons.
    pushText(L, selected ? std::optional<std::string>(selected->getId()) : std::nullopt);
    return 1;
}

// Animation

int WSetAnimation(lua_State* L) {
    std::string id;
    int32_t kind;
    float a, b, c, d, e;
    // None of the five floats has a default: a call that leaves one out starts nothing.
    if (!ScriptArgs(L).req(id).req(kind).req(a).req(b).req(c).req(d).req(e)) return 0;
    // The frame rate is not a script argument; it is fetched from the game object at the moment of
    // the call.
    if (Widget* w = widgetOf(id)) w->setAnimation(kind, scriptApi().currentFrameRate(), a, b, c, d, e);
    return 0;
}

// True once the animation has finished, or when there is none (or no widget).
int WShowAnimation(lua_State* L) {
    std::string id;
    if (!ScriptArgs(L).req(id)) return 0;
    Widget* w = widgetOf(id);
    // True for an unknown widget lets a script that polls until the animation ends stop waiting if
    // the widget has gone.
    lua_pushboolean(L, w ? w->showAnimation() : true);
    return 1;
}

}  // namespace

// The table

extern const luaL_Reg kWidgetFunctions[] = {
    // Geometry, visibility and focus.
    {"WGetParent", scriptFunction<WGetParent>},
    {"WSetWidth", scriptFunction<set<Widget, int32_t, &Widget::setWidth>>},
    {"WGetWidth", scriptFunction<getInt<Widget, &Widget::getWidth>>},
    {"WSetHeight", scriptFunction<set<Widget, int32_t, &Widget::setHeight>>},
    {"WGetHeight", scriptFunction<getInt<Widget, &Widget::getHeight>>},
    {"WSetSize", scriptFunction<WSetSize>},
    {"WGetX", scriptFunction<getInt<Widget, &Widget::getX>>},
    {"WGetY", scriptFunction<getInt<Widget, &Widget::getY>>},
    {"WSetX", scriptFunction<set<Widget, int32_t, &Widget::setX>>},
    {"WSetY", scriptFunction<set<Widget, int32_t, &Widget::setY>>},
    {"WSetPosition", scriptFunction<WSetPosition>},
    {"WSetDimension", scriptFunction<WSetDimension>},
    {"WGetDimension", scriptFunction<WGetDimension>},
    {"WGetListBoxNrowHeight", scriptFunction<getInt<Widget, &Widget::getUserValue>>},
    {"WSetVisible", scriptFunction<setFlag<Widget, &Widget::setVisible, false>>},
    {"WIsVisible", scriptFunction<getFlag<Widget, &Widget::isVisible>>},
    {"WSetOpaque", scriptFunction<setFlag<Widget, &Widget::setOpaque, true>>},
    {"WSetWidgetFocusable", scriptFunction<setFlag<Widget, &Widget::setFocusable, false>>},
    {"WSetWidgetEnable", scriptFunction<setFlag<Widget, &Widget::setEnabled, false>>},
    {"WRequestFocus", scriptFunction<act<Widget, &Widget::requestFocus>>},
    {"WMoveToTop", scriptFunction<WMoveToTop>},
    {"WMoveToBottom", scriptFunction<WMoveToBottom>},
    {"WSetWidgetDisappear", scriptFunction<WSetWidgetDisappear>},
    {"WSetViewFactor", scriptFunction<WSetViewFactor>},
    {"WSetTouchScale", scriptFunction<WSetTouchScale>},
    // Colours.
    {"WSetForegroundColor", scriptFunction<setColor<&Widget::setForegroundColor>>},
    {"WSetBaseColor", scriptFunction<setColor<&Widget::setBaseColor>>},
    {"WSetBackgroundColor", scriptFunction<setColor<&Widget::setBackgroundColor>>},
    {"WGetForegroundColor", scriptFunction<getColor<&Widget::getForegroundColor>>},
    {"WGetBaseColor", scriptFunction<getColor<&Widget::getBaseColor>>},
    {"WGetBackgroundColor", scriptFunction<getColor<&Widget::getBackgroundColor>>},
    // Listeners, ids and actions.
    {"WAddActionListener", scriptFunction<withListener<&Widget::addActionListener, &ScriptListeners::action>>},
    {"WRemoveActionListener",
     scriptFunction<withListener<&Widget::removeActionListener, &ScriptListeners::action>>},
    {"WAddMouseEventListener",
     scriptFunction<withListener<&Widget::addMouseEventListener, &ScriptListeners::mouseEvent>>},
    {"WRemoveMouseEventListener",
     scriptFunction<withListener<&Widget::removeMouseEventListener, &ScriptListeners::mouseEvent>>},
    {"WAddMouseListener", scriptFunction<withListener<&Widget::addMouseListener, &ScriptListeners::mouse>>},
    {"WRemoveMouseListener", scriptFunction<withListener<&Widget::removeMouseListener, &ScriptListeners::mouse>>},
    {"WAddKeyListener", scriptFunction<withListener<&Widget::addKeyListener, &ScriptListeners::key>>},
    {"WRemoveKeyListener", scriptFunction<withListener<&Widget::removeKeyListener, &ScriptListeners::key>>},
    {"_WAddWidgetListener", scriptFunction<withListener<&Widget::addWidgetListener, &ScriptListeners::widget>>},
    {"WRemoveWidgetListener",
     scriptFunction<withListener<&Widget::removeWidgetListener, &ScriptListeners::widget>>},
    {"WSetActionEventId", scriptFunction<set<Widget, std::string, &Widget::setActionEventId>>},
    {"WGetActionEventId", scriptFunction<getText<Widget, &Widget::getActionEventId>>},
    {"WSetId", scriptFunction<set<Widget, std::string, &Widget::setId>>},
    {"WDistributeActionEvent", scriptFunction<act<Widget, &Widget::distributeActionEvent>>},
    {"WSetWidgetActionTimeInterval", scriptFunction<WSetWidgetActionTimeInterval>},
    // Captions and text.
    {"WSetCaption", scriptFunction<WSetCaption>},
    {"WSetCaptionWithY", scriptFunction<WSetCaptionWithY>},
    {"WSetCaptionEx", scriptFunction<WSetCaptionEx>},
    {"WGetCaption", scriptFunction<getText<Widget, &Widget::getCaption>>},
    {"WSetAlignment", scriptFunction<WSetAlignment>},
    {"WAdjustAlignment", scriptFunction<setFlag<Widget, &Widget::setAdjustAlignment, true>>},
    {"WSetTextBoxALignMent", scriptFunction<WSetTextBoxALignMent>},
    {"WTextFieldText", scriptFunction<getText<gui::TextField, &gui::TextField::getText>>},
    {"WGetWidgetText", scriptFunction<WGetWidgetText>},
    {"WSetTextFieldText", scriptFunction<WSetTextFieldText>},
    {"WSetMultiTextBox", scriptFunction<WSetMultiTextBox>},
    {"WGetTextBoxLineNum", scriptFunction<getInt<gui::TextBox, &gui::TextBox::getNumberOfRows>>},
    {"WSetEditEnable", scriptFunction<WSetEditEnable>},
    {"WSetTextRestrict", scriptFunction<WSetTextRestrict>},
    // Selection and radio groups.
    {"WSetWidgetSelected", scriptFunction<WSetWidgetSelected>},
    {"WIsWidgetSelected", scriptFunction<WIsWidgetSelected>},
    {"WSetRadioGroup", scriptFunction<set<gui::RadioButton, std::string, &gui::RadioButton::setGroup>>},
    {"WSetRadioGroupMaxSelection", scriptFunction<WSetRadioGroupMaxSelection>},
    {"WGetSelectedOfRadioGroup", scriptFunction<WGetSelectedOfRadioGroup>},
    // Animation.
    {"WSetAnimation", scriptFunction<WSetAnimation>},
    {"WShowAnimation", scriptFunction<WShowAnimation>},
    {nullptr, nullptr},
};
