// Radio buttons and the process-wide registry of their groups.
#include "gui/widgets/radiobutton.h"

#include <map>

#include "gui/font.h"
#include "gui/graphics.h"
#include "shading.h"

namespace gui {

namespace {

struct Entry {
    unsigned maxSelection;
    RadioButton* button;
};

// Keyed by group name; equal keys keep their insertion order.
using GroupMap = std::multimap<std::string, Entry>;

struct Registry {
    GroupMap members;
    // The selected buttons of each named group. RadioButton::setSelected rebuilds this map to
    // enforce the maximum.
    GroupMap selected;
};

Registry& registry() {
    static auto* instance = new Registry;  // buttons may outlive static destruction
    return *instance;
}

// Removes at most one entry and does nothing when the button is not listed, so callers need not
// check first.
void eraseFirst(GroupMap& map, const std::string& group, const RadioButton* button) {
    auto [it, end] = map.equal_range(group);
    for (; it != end; ++it) {
        if (it->second.button == button) {
            map.erase(it);
            return;
        }
    }
}

std::vector<RadioButton*> buttonsOf(const GroupMap& map, const std::string& group) {
    std::vector<RadioButton*> out;
    auto [it, end] = map.equal_range(group);
    for (; it != end; ++it) out.push_back(it->second.button);
    return out;
}

}  // namespace

RadioButton::RadioButton() {
    setSelected(false);
    setWidgetType("RadioButton");
    setFocusable(true);
    addMouseListener(this);
    addKeyListener(this);
    addWidgetListener(this);
}

RadioButton::RadioButton(const std::string& caption, const std::string& group, bool selected)
    : RadioButton() {
    setCaption(caption);
    setGroup(group);
    // Comes after setGroup, so that the selection is entered in the registry under the group's
    // rules.
    setSelected(selected);
    adjustSize();
}

RadioButton::~RadioButton() {
    // Takes the button out of both maps; without this the registry would keep a pointer to a
    // destroyed button.
    setGroup("");
}

void RadioButton::setCaption(const std::string& caption) {
    layoutCaption(caption, getWidth(), getHeight(), true);
}

void RadioButton::adjustAlignment() {
    centreCaption(false);
}

void RadioButton::adjustSize() {
    if (!images_.empty() && images_[0].image != nullptr) {
        setSize(images_[0].image->width(), images_[0].image->height());
        return;
    }
    const int t = captionText_.getHeight();
    // Leaves one and a half text heights for the box: a caption 60 wide and 20 high gives 90 by
    // 20.
    setSize(t + t / 2 + captionText_.getWidth(), t);
}

// Registry

void RadioButton::setSelected(bool selected) {
    // Ends the call when nothing changes; setGroup has to work around this.
    if (selected == selected_) return;
    Registry& r = registry();
    if (!selected) {
        if (!group_.name.empty()) eraseFirst(r.selected, group_.name, this);
        selected_ = false;
        return;
    }
    // A button without a group is selected by itself and never enters the registry.
    if (group_.name.empty()) {
        selected_ = true;
        return;
    }
    // Rebuilt from the newest selection back: members of this group beyond the maximum less one (this
    // button takes the last place) are deselected, as are entries whose button is no longer selected.
    GroupMap walked;
    // The walk needs its own map: deselecting a button below erases from r.selected, which would
    // otherwise invalidate the iterator in use.
    walked.swap(r.selected);
    unsigned kept = 0;
    for (auto it = walked.rbegin(); it != walked.rend(); ++it) {
        const Entry& e = it->second;
        if (it->first != group_.name) {
            // Entries of other groups are carried over, as the swap emptied the whole map and not
            // just this group.
            if (e.button->selected_) r.selected.insert({it->first, e});
            continue;
        }
        // With a maximum of 1 the limit is 0, so every other member is deselected. With a maximum
        // of 2 and A, then B selected, choosing C keeps B and deselects A.
        if (!e.button->selected_ || kept >= group_.maxSelection - 1) {
            e.button->setSelected(false);
            continue;
        }
        r.selected.insert({it->first, e});
        ++kept;
    }
    r.selected.insert({group_.name, {group_.maxSelection, this}});
    selected_ = true;
}

void RadioButton::setGroup(const std::string& name) {
    Registry& r = registry();
    // The old entries go first, so that a button is listed under one group at a time, also when it
    // joins the same group again.
    if (!group_.name.empty()) {
        eraseFirst(r.members, group_.name, this);
        eraseFirst(r.selected, group_.name, this);
    }
    if (name.empty()) return;
    group_.name = name;
    r.members.insert({name, {group_.maxSelection, this}});
    // A selected button takes its selection into the new group, under that group's rules.
    if (selected_) {
        // Cleared first because setSelected(true) returns at once on a button that is already
        // selected.
        selected_ = false;
        setSelected(true);
    }
}

void RadioButton::setGroupMaxSelection(unsigned maximum) {
    group_.maxSelection = maximum <= 1 ? 1 : maximum;
    const std::string name = group_.name;
    // Copied because setGroup erases and inserts entries of the live map during the loop.
    const GroupMap members = registry().members;
    for (const auto& [key, e] : members) {
        if (key != name) continue;
        e.button->group_.maxSelection = group_.maxSelection;
        e.button->setGroup(name);
        // Afterwards no member is selected, whatever the new maximum allows. Without a group name
        // no entry matches, and only this button's own maximum changes.
        e.button->setSelected(false);
    }
}

void RadioButton::setGroupInfo(const GroupInfo& info) {
    group_.maxSelection = info.maxSelection;
    setGroup(info.name);
}

RadioButton* RadioButton::getSelectedOfGroup(const std::string& name) {
    // When several buttons of the group are selected, this returns one of them; selectedOf gives
    // them all.
    auto it = registry().selected.find(name);
    return it != registry().selected.end() ? it->second.button : nullptr;
}

std::vector<RadioButton*> RadioButton::membersOf(const std::string& name) {
    return buttonsOf(registry().members, name);
}

std::vector<RadioButton*> RadioButton::selectedOf(const std::string& name) {
    return buttonsOf(registry().selected, name);
}

// Drawing

void RadioButton::drawBox(Graphics* graphics) {
    const int H = getHeight();
    // Makes h even for either parity: height 20 gives 16 and 21 gives 18. The middle row m is then
    // half of it, 8 or 9.
    const int h = H % 2 == 0 ? H - 4 : H - 3;
    const int m = (h + 1) / 2;
    const ViewFactors* f = getDrawFactors();
    if (!selected_) {
        if (drawImageLayers_ && !images_.empty()) {
            drawLayer(graphics, 0);
        } else {
            const Color& face = getBaseColor();
            graphics->setColor(getBackgroundColor());
            // Fills a diamond row by row: the upper half widens from a single point at row 1 to
            // columns 1 to 2m - 1 at row m, and the next loop mirrors it from row h - 1 up to m +
            // 1.
            for (int i = 1; i <= m; ++i) graphics->drawLine(m - i + 1, i, m + i - 1, i, f);
            for (int i = 1; i <= m - 1; ++i) graphics->drawLine(m - i + 1, h - i, m + i - 1, h - i, f);
            // The two upper edges and the two lower ones get opposite shades of the base colour,
            // which gives the box its depth.
            graphics->setColor(shaded(face, -0x30));
            graphics->drawLine(m, 0, 0, m, f);
            graphics->drawLine(m + 1, 1, h - 1, m - 1, f);
            graphics->setColor(shaded(face, 0x30));
            graphics->drawLine(1, m + 1, m, h, f);
            graphics->drawLine(m + 1, h - 1, h, m, f);
        }
    }
    graphics->setColor(getForegroundColor());
    // From here on only the mark of a selected button is drawn; the box above is left out for it.
    if (!selected_) return;
    if (drawImageLayers_ && images_.size() >= 2) {
        drawLayer(graphics, 1);
    } else if (h > 6) {
        // A smaller diamond, 4 rows in from top and bottom. With h 16 and m 8 the loops cover rows
        // 4 to 8 and 12 to 8 and meet in the middle; with h 8 only a point is left.
        for (int i = 0; i <= m - 4; ++i) graphics->drawLine(m - i, 4 + i, m + i, 4 + i, f);
        for (int i = 0; i <= m - 4; ++i) graphics->drawLine(m - i, h - 4 - i, m + i, h - 4 - i, f);
    }
}

void RadioButton::draw(Graphics* graphics) {
    drawBox(graphics);
    graphics->setFont(getFont());
    graphics->setColor(selected_ ? getSelectionColor() : getForegroundColor());
    const ViewFactors* f = getDrawFactors();
    if (isFocused())
        graphics->drawRectangle(
            Rectangle(2, 2, static_cast<float>(getWidth() - 4), static_cast<float>(getHeight() - 4)), f,
            static_cast<int>(cornerRadius_));
    drawIcon(graphics, 0);
    const Align& a = getAlign();
    if (images_.size() < 3) {
        captionText_.draw(graphics, a.kind, f, a.x, a.y);
    } else {
        // From three images on, a layer replaces the caption: layer 3 for a selected button if
        // there is one, otherwise layer 2.
        drawLayerPlain(graphics, selected_ && images_.size() >= 4 ? 3 : 2, a.x, a.y);
    }
}

// Input

void RadioButton::keyPressed(KeyEvent& event) {
    if (!isActivationKey(event)) return;
    event.consume();
    // The key only ever selects. On a selected button this changes nothing, yet the action event
    // is still sent.
    setSelected(true);
    distributeActionEvent();
}

void RadioButton::mousePressed(MouseEvent& event) {
    handlePress(event);
    if (event.getButton() == MouseEvent::LEFT) event.consume();
    distributeTouchEvent(event, TOUCH_PRESS, isPointerInside());
}

void RadioButton::mouseReleased(MouseEvent& event) {
    handleRelease(event);
    if (event.getButton() == MouseEvent::LEFT) {
        event.consume();
        // Selection comes before the action event, so listeners already see the new state. The
        // event goes out even when isClickable() is false.
        if (isClickable()) setSelected(true);
        distributeActionEvent();
        // A listener may have deleted the button, so nothing of it may be used before this test.
        if (!widgetExists(this)) return;
    }
    distributeTouchEvent(event, TOUCH_RELEASE, isPointerInside());
}

}  // namespace gui
