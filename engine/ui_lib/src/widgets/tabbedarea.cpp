// Tabbed area and its tabs: tab pairs, selection, removal, layout, drawing and input.
//
// Sections: tab; construction and destruction; adding; selecting; removing; layout and parts;
// drawing; input and events.
#include "gui/widgets/tabbedarea.h"

#include <algorithm>

#include "gui/exception.h"
#include "gui/focushandler.h"
#include "gui/font.h"
#include "gui/graphics.h"
#include "gui/image.h"
#include "gui/widgets/container.h"
#include "shading.h"

namespace gui {

namespace {
// Switches between content widgets by means of a row of tabs. The tabs live in one inner container
// and the selected tab's content in another; tabs_ links the two as pairs, and a selection refills
// the content container from it. Ownership is kept in two lists: tabsToDelete_ for tabs made here
// from a caption, ownedChildren_ for content handed over as owned. Death listeners and each tab's
// back pointer keep the lists free of dead widgets, so they have to be attached and detached along
// with the pairs.
constexpr const char* kFile = "engine/ui_lib/src/widgets/tabbedarea";
}  // namespace

// Tab

Tab::Tab() {
    // This background doubles as the caption colour of unselected tabs in draw(), so it is a
    // dimmed foreground: a channel of 255 becomes 175, and one below 80 becomes 0.
    Color background = shaded(getForegroundColor(), -0x50);
    background.a = 255;
    setBackgroundColor(background);
    addMouseListener(this);
    setWidgetType("Tab");
}

// Lets the area drop a tab that is deleted while attached. The area clears this pointer before it
// deletes a tab or dies itself, so no call goes back to it then.
Tab::~Tab() {
    if (tabbedArea_ != nullptr) tabbedArea_->tabDying(this);
}

void Tab::setCaption(const std::string& caption) {
    caption_ = caption;
    Font* font = getFont();
    captionText_.setSize(font->getWidth(caption), font->getHeight());
    captionText_.setText(caption, font);
    // Only a free tab fits itself to its text; an attached one keeps its size, so a new caption
    // does not shift the row.
    if (tabbedArea_ == nullptr) adjustSize();
}

void Tab::setCaptionWrap(bool wrap, int width) {
    Widget::setCaptionWrap(wrap, width);
    captionText_.setWrap(wrap, width);
}

void Tab::adjustSize() {
    // Leaves 4 pixels on each side of the text: 40 by 16 becomes 48 by 24.
    setSize(captionText_.getWidth() + 8, captionText_.getHeight() + 8);
    // A changed width moves the tabs that follow, so the row is laid out again.
    if (tabbedArea_ != nullptr) tabbedArea_->adjustTabPositions();
}

void Tab::draw(Graphics* graphics) {
    const ViewFactors* f = getDrawFactors();
    const int w = getWidth();
    const int h = getHeight();
    const bool selected = tabbedArea_ != nullptr && tabbedArea_->isTabSelected(this);
    const bool layers = isDrawImageLayers() && !images_.empty();
    if (layers) {
        drawLayer(graphics, 0);
    } else {
        drawClassicFace(graphics, selected);
    }
    // Layer 0 is the face, layer 1 an image that takes the place of the caption text. It is
    // centred and then shifted by its own x and y: a tab 80 wide and an image 60 wide start at 10
    // + x.
    if (layers && images_.size() >= 2 && images_[1].image != nullptr) {
        const WidgetImage& caption = images_[1];
        graphics->drawFlippedImage(caption.image, caption.flip, f, caption.x + (w - caption.image->width()) / 2,
                                   caption.y + (h - caption.image->height()) / 2);
        return;
    }
    Font* font = getFont();
    // Unselected tabs write their caption in the background colour to look dimmed; a tab without
    // an area counts as active.
    graphics->setColor(tabbedArea_ == nullptr || selected ? getForegroundColor() : getBackgroundColor());
    graphics->setFont(font);
    captionText_.draw(graphics, 0, f, (w - font->getWidth(caption_)) / 2, (h - font->getHeight()) / 2);
}

void Tab::drawClassicFace(Graphics* graphics, bool selected) {
    const ViewFactors* f = getDrawFactors();
    const Color base = getBaseColor();
    const int w = getWidth();
    const int h = getHeight();
    const int r = static_cast<int>(getCornerRadius());
    const Color shadow = shaded(base, -0x30);
    Color fill = base;
    // Hovering gives the same raised look as selection: light top and left, dark right, and the
    // plain base fill. Other tabs are dark all round and filled a little darker. No bottom line is
    // drawn, so a tab stays open towards the content.
    if (selected || hasMouse_) {
        graphics->setColor(shaded(base, 0x30));
        graphics->drawLine(r, 0, w - r, 0, f);
        graphics->drawLine(0, r, 0, h - r, f);
        graphics->setColor(shadow);
        graphics->drawLine(w - 1, r + 1, w - 1, h + 1 - r, f);
    } else {
        graphics->setColor(shadow);
        graphics->drawLine(r, 0, w - r, 0, f);
        graphics->drawLine(0, r, 0, h - r, f);
        graphics->drawLine(w - 1, r + 1, w - 1, h + 1 - r, f);
        fill = shaded(base, -0x15);
    }
    // Keeps the fill off the top, left and right lines but lets it run to the bottom edge.
    if (graphics->pushClipArea(Rectangle(1, 1, static_cast<float>(w - 2), static_cast<float>(h - 1)))) {
        const ClipRectangle& clip = graphics->getCurrentClipArea();
        graphics->setColor(fill);
        graphics->fillRectangle(Rectangle(0, 0, clip.width, clip.height), f, r);
        // The first fill rounds all four corners; this second one, r pixels high and square, fills
        // the bottom two again so that only the top looks rounded.
        graphics->fillRectangle(Rectangle(0, clip.height - static_cast<float>(r), clip.width, static_cast<float>(r)),
                                f, 0);
    }
    graphics->popClipArea();
}

// Construction and destruction

TabbedArea::TabbedArea()
    : tabContainer_(std::make_unique<Container>()), widgetContainer_(std::make_unique<Container>()) {
    setFocusable(true);
    addKeyListener(this);
    addMouseListener(this);
    setWidgetType("TabBedArea");
    tabContainer_->setWidgetType("TabBed_Tab");
    tabContainer_->setOpaque(false);
    widgetContainer_->setWidgetType("TabBed_Widget");
    // The containers are members held by unique_ptr, so they are added without handing over
    // ownership, and the destructor must remove them before it resets them.
    add(widgetContainer_.get());
    add(tabContainer_.get());
}

TabbedArea::~TabbedArea() {
    // Nothing that survives may call back, and nothing dying now may be looked up.
    for (Widget* child : tabContainer_->getChildren()) {
        if (auto* tab = dynamic_cast<Tab*>(child)) {
            tab->removeActionListener(this);
            // With the pointer cleared, the tab's destructor will not call tabDying on an area
            // that is being torn down.
            tab->setTabbedArea(nullptr);
        }
    }
    // Content can outlive this area, so it must not keep it as a death listener.
    for (const TabPair& pair : tabs_) pair.second->removeDeathListener(this);
    for (Widget* widget : ownedChildren_) widget->removeDeathListener(this);
    tabs_.clear();
    noteTreeChange();
    selectedTab_ = nullptr;
    // Taken out of the child list first, so the base class holds no pointer to a freed container.
    remove(widgetContainer_.get());
    remove(tabContainer_.get());
    widgetContainer_.reset();
    tabContainer_.reset();
    std::vector<Tab*> made;
    // The member list is empty before the first delete, so nothing reached from a tab's destructor
    // can find a half-deleted list. Only tabs created here are on it; tabs passed in by the caller
    // are left alive.
    made.swap(tabsToDelete_);
    for (Tab* tab : made) delete tab;
    // Deletes the owned content last, when neither pairs nor containers refer to it.
    clear(true);
}

// Adding

void TabbedArea::addTab(const std::string& caption, Widget* widget, bool owned) {
    auto* tab = new Tab();
    tab->setCaption(caption);
    // A new tab takes over the colours of the selected one, so colours set earlier on the tabs
    // carry on. The first tab keeps its defaults.
    if (selectedTab_ != nullptr) {
        tab->setForegroundColor(selectedTab_->getForegroundColor());
        tab->setBackgroundColor(selectedTab_->getBackgroundColor());
    }
    // Records that this area has to delete the tab. It is listed before being added, so a null
    // widget, which makes addTab return early, does not leak it.
    tabsToDelete_.push_back(tab);
    addTab(tab, widget, owned);
}

void TabbedArea::addTab(const std::string& caption, Widget* widget, int width, int height, bool owned) {
    auto* tab = new Tab();
    tab->setCaption(caption);
    if (selectedTab_ != nullptr) {
        tab->setForegroundColor(selectedTab_->getForegroundColor());
        tab->setBackgroundColor(selectedTab_->getBackgroundColor());
    }
    // The size counts for the first tab; later ones are given the first tab's size when they are
    // added.
    tab->setSize(width, height);
    tabsToDelete_.push_back(tab);
    addTab(tab, widget, owned);
}

// Links a tab with a content widget; a null for either does nothing. The same tab may be added
// again with another widget: it then gets a further pair but no second place in the row.
void TabbedArea::addTab(Tab* tab, Widget* widget, bool owned) {
    if (tab == nullptr || widget == nullptr) return;
    tab->setTabbedArea(this);
    tab->addActionListener(this);
    widget->addDeathListener(this);
    // The check keeps the owned list free of duplicates, since a widget listed twice would be
    // deleted twice.
    if (owned && !isOwned(widget)) ownedChildren_.push_back(widget);
    const auto& tabs = tabContainer_->getChildren();
    if (std::find(tabs.begin(), tabs.end(), tab) == tabs.end()) {
        if (!tabs.empty()) {
            // All tabs share the size of the first, which keeps the row even.
            const Widget* first = tabs.front();
            tab->setSize(first->getWidth(), first->getHeight());
        }
        tabContainer_->add(tab);
        tab->setCornerRadius(getCornerRadius());
        tab->setFrameSize(0);
        // Taken from the selected tab so that a frame colour set earlier also reaches new tabs;
        // the first tab starts with the base colour.
        tab->setFrameColor(selectedTab_ != nullptr ? selectedTab_->getFrameColor() : getBaseColor());
    }
    tabs_.emplace_back(tab, widget);
    noteTreeChange();
    // The first tab added becomes the selection, so an area with tabs does not start out blank.
    // The pair must already be in tabs_, because that is where setSelectedTab looks.
    if (selectedTab_ == nullptr) setSelectedTab(tab);
    adjustSize();
    // Needs the maximum height that adjustSize has just worked out.
    adjustTabPositions();
    distributeLayers();
}

bool TabbedArea::isOwned(const Widget* widget) const {
    return std::find(ownedChildren_.begin(), ownedChildren_.end(), widget) != ownedChildren_.end();
}

// Together with isOwned this answers whether the area still has a reason to listen for the
// widget's death.
bool TabbedArea::hasPair(const Widget* widget) const {
    return std::any_of(tabs_.begin(), tabs_.end(), [widget](const TabPair& p) { return p.second == widget; });
}

// Selecting

unsigned TabbedArea::getNumberOfTabs() const {
    // Counts tabs, not pairs: a tab with two content widgets counts once. Indexes throughout mean
    // positions in this container.
    return static_cast<unsigned>(tabContainer_->getChildren().size());
}

Tab* TabbedArea::getTab(unsigned index) const {
    const auto& tabs = tabContainer_->getChildren();
    if (index >= tabs.size()) return nullptr;
    // Also null when the child at that place is not a Tab.
    return dynamic_cast<Tab*>(*std::next(tabs.begin(), index));
}

void TabbedArea::checkIndex(unsigned index) const {
    // A negative number passed as an index wraps to a huge unsigned value and is caught here as
    // well.
    if (index >= getNumberOfTabs()) throw Exception("No such tab index.", "?", kFile, __LINE__);
}

// Shows the content of the given tab. The old content is only detached, not deleted, since its
// pairs still refer to it.
void TabbedArea::setSelectedTab(Tab* tab) {
    widgetContainer_->clear(false);
    for (const TabPair& pair : tabs_) {
        // The loop does not stop at the first match, because one tab can have several widgets.
        // selectedTab_ changes only if the tab has at least one pair.
        if (pair.first != tab) continue;
        selectedTab_ = tab;
        widgetContainer_->add(pair.second);
    }
    // The selected tab wears a different image from the rest, so layers are handed out again after
    // the switch.
    distributeLayers();
}

void TabbedArea::setSelectedTab(unsigned index) {
    checkIndex(index);
    setSelectedTab(getTab(index));
}

bool TabbedArea::isTabSelected(unsigned index) {
    checkIndex(index);
    return isTabSelected(getTab(index));
}

int TabbedArea::getSelectedTabIndex() const {
    const auto& tabs = tabContainer_->getChildren();
    auto it = std::find(tabs.begin(), tabs.end(), selectedTab_);
    // -1 stands for no selection; keyPressed counts on that value.
    return selectedTab_ == nullptr || it == tabs.end() ? -1 : static_cast<int>(std::distance(tabs.begin(), it));
}

// Removing

void TabbedArea::removeTabWithIndex(unsigned index) {
    checkIndex(index);
    removeTab(getTab(index));
}

void TabbedArea::removeTab(Tab* tab) {
    removeTabInternal(tab, false);
}

void TabbedArea::forgetIfUnused(Widget* widget) {
    // The listener stays while another tab shows the same widget or the area owns it, so death()
    // can still clean up.
    if (!hasPair(widget) && !isOwned(widget)) widget->removeDeathListener(this);
}

// Widgets are collected first and the pairs erased before forgetIfUnused runs; with the old pairs
// still present, hasPair would find them and the listener would stay.
void TabbedArea::dropPairsOf(const Tab* tab) {
    std::vector<Widget*> dropped;
    auto it = std::remove_if(tabs_.begin(), tabs_.end(), [&](const TabPair& p) {
        if (p.first != tab) return false;
        dropped.push_back(p.second);
        return true;
    });
    tabs_.erase(it, tabs_.end());
    noteTreeChange();
    const auto& shown = widgetContainer_->getChildren();
    for (Widget* widget : dropped) {
        // Content of an unselected tab is not in the container, so only what is shown gets removed
        // from it.
        if (std::find(shown.begin(), shown.end(), widget) != shown.end()) widgetContainer_->remove(widget);
        forgetIfUnused(widget);
    }
}

// A dying tab is taken out but not deleted again.
void TabbedArea::removeTabInternal(Tab* tab, bool dying) {
    const auto& tabs = tabContainer_->getChildren();
    auto position = std::find(tabs.begin(), tabs.end(), tab);
    // A tab that is not in the row, or null, is ignored, so a second removal does no harm.
    if (tab == nullptr || position == tabs.end()) return;
    // Noted up front, since the tab may be deleted below and the row changes with the removal.
    const bool wasSelected = tab == selectedTab_;
    const int index = static_cast<int>(std::distance(tabs.begin(), position));
    const int count = static_cast<int>(tabs.size());
    int next = -1;
    // Later tabs move one place left, so the same index names the right-hand neighbour: removing
    // index 1 of 3 selects the former index 2. Removing the last selects the one before it, and
    // the only tab leaves -1.
    if (wasSelected) next = index == count - 1 ? (count >= 2 ? index - 1 : -1) : index;

    tabContainer_->remove(tab);
    dropPairsOf(tab);
    tab->removeActionListener(this);
    // Cleared before the delete below; otherwise the tab's destructor would report back here and
    // start a second removal.
    tab->setTabbedArea(nullptr);
    if (auto made = std::find(tabsToDelete_.begin(), tabsToDelete_.end(), tab); made != tabsToDelete_.end()) {
        tabsToDelete_.erase(made);
        // A dying tab is already inside its destructor and only leaves the list. Tabs supplied by
        // the caller are not on it and stay alive.
        if (!dying) delete tab;
    }
    // Removing another tab keeps the selection and what it shows.
    if (wasSelected) {
        // Reset before the new selection, because the old pointer may already refer to a deleted
        // tab.
        selectedTab_ = nullptr;
        if (next >= 0) {
            setSelectedTab(static_cast<unsigned>(next));
        } else {
            widgetContainer_->clear(false);
        }
    }
    adjustSize();
    adjustTabPositions();
}

// Layout and parts

void TabbedArea::adjustSize() {
    // Starts from zero each time, so the row also shrinks when the tallest tab goes.
    maxTabHeight_ = 0;
    for (const Widget* tab : tabContainer_->getChildren()) maxTabHeight_ = std::max(maxTabHeight_, tab->getHeight());
    tabContainer_->setSize(getWidth(), maxTabHeight_);
    widgetContainer_->setPosition(0, widgetPosition_);
    // The content gets what the row leaves over: a height of 200 and tabs of 20 and 24 give 200 -
    // 24 = 176.
    widgetContainer_->setSize(getWidth(), getHeight() - maxTabHeight_);
}

void TabbedArea::adjustTabPositions() {
    // A height of 0 means that no layout has been made yet, or that there were no tabs at the
    // time.
    if (maxTabHeight_ == 0) adjustSize();
    const auto& tabs = tabContainer_->getChildren();
    const int frame = tabs.empty() ? 0 : static_cast<int>(tabs.front()->getFrameSize());
    int x = frame;
    for (Widget* tab : tabs) {
        // Aligns the lower edges: with a maximum of 24 and no frame, a tab 20 high sits at y 4.
        // Starting at 5, tabs 50 and 60 wide land at x 5 and 55.
        tab->setPosition(tabBeginPosition_ + x, maxTabHeight_ + frame - tab->getHeight());
        x += frame + tab->getWidth();
    }
}

void TabbedArea::setTabBeginPosition(int x) {
    tabBeginPosition_ = x;
    adjustTabPositions();
}

void TabbedArea::setWidgetPosition(int y) {
    widgetPosition_ = y;
    adjustSize();
}

void TabbedArea::setDimension(const Rectangle& dimension) {
    BasicContainer::setDimension(dimension);
    // Both inner containers take their width from this widget, so they follow each change of size.
    adjustSize();
}

void TabbedArea::setCornerRadius(unsigned radius) {
    BasicContainer::setCornerRadius(radius);
    tabContainer_->setCornerRadius(radius);
    widgetContainer_->setCornerRadius(radius);
    for (Widget* tab : tabContainer_->getChildren()) tab->setCornerRadius(radius);
}

// Common dispatch of the part setters: 2 is the content container, 1 each tab, and any other
// number the tabbed area itself.
template <typename Apply>
void TabbedArea::applyToPart(int part, Apply apply) {
    if (part == 2) {
        apply(*widgetContainer_);
    } else if (part == 1) {
        for (Widget* tab : tabContainer_->getChildren()) apply(*tab);
    } else {
        apply(*this);
    }
}

void TabbedArea::setPartBaseColor(const Color& color, int part) {
    applyToPart(part, [&](Widget& w) { w.setBaseColor(color); });
}
void TabbedArea::setPartForegroundColor(const Color& color, int part) {
    applyToPart(part, [&](Widget& w) { w.setForegroundColor(color); });
}
void TabbedArea::setPartBackgroundColor(const Color& color, int part) {
    applyToPart(part, [&](Widget& w) { w.setBackgroundColor(color); });
}
void TabbedArea::setPartFrameColor(const Color& color, int part) {
    applyToPart(part, [&](Widget& w) { w.setFrameColor(color); });
}

void TabbedArea::setPartNineGrid(const Rectangle& grid, int part) {
    applyToPart(part, [&](Widget& w) { w.setNineGrid(grid); });
}

// Layers

bool TabbedArea::addImageByName(bool show, const std::string& name, int flip, const Color& color, int x, int y,
                                float scaleX, float scaleY, float angle) {
    const bool added = BasicContainer::addImageByName(show, name, flip, color, x, y, scaleX, scaleY, angle);
    // The inner widgets carry their own references to the layers, so a new layer shows only after
    // being passed on.
    if (added) distributeLayers();
    return added;
}

bool TabbedArea::addImage(bool show, Image* image, bool owned, int flip, const Color& color, int x,
                          float scaleX, float scaleY, float angle, int y) {
    const bool added = BasicContainer::addImage(show, image, owned, flip, color, x, scaleX, scaleY, angle, y);
    if (added) distributeLayers();
    return added;
}

bool TabbedArea::addImage(bool show, const WidgetImage& layer, bool owned) {
    const bool added = BasicContainer::addImage(show, layer, owned);
    if (added) distributeLayers();
    return added;
}

// Hands this area's layers to the parts that draw them: 0 to the content container, 1 to the
// selected tab, 2 to the other tabs. Ownership is not passed along.
void TabbedArea::distributeLayers() {
    const auto& tabs = tabContainer_->getChildren();
    // Old layers are cleared before the early returns, so switching image layers off also strips
    // the parts.
    widgetContainer_->clearImages(true);
    for (Widget* tab : tabs) tab->clearImages(true);
    if (!isDrawImageLayers() || images_.empty()) return;
    widgetContainer_->addImage(true, images_[0], false);
    if (images_.size() < 2) return;
    if (images_.size() > 2) {
        // With exactly two layers the unselected tabs get none and fall back to the classic face.
        for (Widget* tab : tabs) tab->addImage(true, images_[2], false);
    }
    if (selectedTab_ != nullptr) {
        // Removes layer 2 again, so the selected tab's image ends up at index 0, which Tab::draw
        // takes as the face.
        selectedTab_->clearImages(true);
        selectedTab_->addImage(true, images_[1], false);
    }
}

// Drawing

void TabbedArea::draw(Graphics* graphics) {
    if (!isDrawImageLayers() || images_.empty()) drawClassic(graphics);
    drawIcon(graphics, 0);
    drawChildren(graphics);
}

void TabbedArea::drawClassic(Graphics* graphics) {
    const ViewFactors* f = getDrawFactors();
    const Color base = getBaseColor();
    const int h = tabContainer_->getHeight();
    const float width = dimension_.width;
    graphics->setColor(base);
    // A square strip just below the tab row, as high as the corner radius, fills in behind the
    // rounded corners there.
    graphics->fillRectangle(Rectangle(0, static_cast<float>(h), width, static_cast<float>(getCornerRadius())), f, 0);
    if (opaque_)
        graphics->fillRectangle(Rectangle(0, 0, width, dimension_.height), f, static_cast<int>(getCornerRadius()));
    if (maxTabHeight_ >= 1) {
        graphics->setColor(shaded(base, 0x30));
        graphics->drawLine(0, h, getWidth(), h, f);
        if (selectedTab_ != nullptr) {
            // Draws over the light line beneath the selected tab in the base colour, so that tab
            // and its content look like one surface.
            graphics->setColor(base);
            graphics->drawLine(selectedTab_->getX(), h, selectedTab_->getX() + selectedTab_->getWidth(), h, f);
        }
    }
}

void TabbedArea::logic() {
    const WidgetLiveCheck exists;
    // A widget's logic may add or remove tabs, which would invalidate iterators into tabs_, so the
    // loop runs over a copy. As the copy can hold widgets deleted meanwhile, each is checked
    // before use. Content of unselected tabs gets its step too.
    const std::vector<TabPair> pairs = tabs_;
    for (const TabPair& pair : pairs) {
        if (exists(pair.second)) pair.second->logic();
    }
}

void TabbedArea::setChildrenVisible(bool visible) {
    // Affects the content of all tabs, selected or not; the tabs themselves keep their visibility.
    for (const TabPair& pair : tabs_) pair.second->setVisible(visible);
}

Widget* TabbedArea::findWidgetById(const std::string& id, bool directChildrenOnly) {
    // Widgets without an id would otherwise match an empty search.
    if (id.empty()) return nullptr;
    for (const TabPair& pair : tabs_) {
        if (pair.second->getId() == id) return pair.second;
        // Searches the content of unselected tabs as well, in pair order. Each container is
        // searched completely before the next pair, so with duplicate ids the first one found this
        // way wins.
        if (BasicContainer* container = pair.second->asBasicContainer()) {
            if (Widget* found = container->findWidgetById(id, directChildrenOnly)) return found;
        }
    }
    return nullptr;
}

Widget* TabbedArea::getWidgetAt(int x, int y) {
    // Converts y into the content container's coordinates: 50 with a widget position of 24 becomes
    // 26. Tabs are not reported here; mousePressed looks them up itself.
    return widgetContainer_->getWidgetAt(x, y - widgetPosition_);
}

// Input and events

void TabbedArea::action(const ActionEvent& event) {
    auto* tab = dynamic_cast<Tab*>(event.getSource());
    if (tab == nullptr) throw Exception("Received an action from a widget that's not a tab!", "?", kFile, __LINE__);
    // The selection changes before listeners are told, so they can ask for the new index.
    setSelectedTab(tab);
    distributeActionEvent();
}

void TabbedArea::death(const Event& event) {
    // Tabs leave from their own destructor; here the source is a dying content widget or a child.
    Widget* source = event.getSource();
    if (hasPair(source) || isOwned(source)) {
        // One widget may be paired with several tabs, so all its pairs go. The tabs stay in the
        // row.
        std::erase_if(tabs_, [source](const TabPair& p) { return p.second == source; });
        ownedChildren_.remove(source);
        return;
    }
    BasicContainer::death(event);
}

void TabbedArea::keyPressed(KeyEvent& event) {
    if (event.isConsumed() || !isFocused()) return;
    const int key = event.getKey().getValue();
    if (key != Key::LEFT && key != Key::RIGHT) return;
    const int index = getSelectedTabIndex();
    // No wrap-around: at either end the selection stays, yet the action event is sent and the key
    // consumed. With no selection the index is -1, so RIGHT selects the first tab and LEFT does
    // nothing.
    if (key == Key::LEFT && index > 0) {
        setSelectedTab(static_cast<unsigned>(index - 1));
    } else if (key == Key::RIGHT && index + 1 < static_cast<int>(getNumberOfTabs())) {
        setSelectedTab(static_cast<unsigned>(index + 1));
    }
    distributeActionEvent();
    event.consume();
}

void TabbedArea::mousePressed(MouseEvent& event) {
    if (event.isConsumed()) return;
    // Each press starts a new press state; without it one drag or outside release would silence the
    // tabbed area's action events for good.
    handlePress(event);
    if (event.getButton() == MouseEvent::LEFT) {
        // The event is relative to this widget while the lookup expects coordinates inside the tab
        // container, hence the subtraction.
        Widget* hit = tabContainer_->getWidgetAt(static_cast<int>(event.getX()) - tabContainer_->getX(),
                                                 static_cast<int>(event.getY()) - tabContainer_->getY());
        auto* tab = dynamic_cast<Tab*>(hit);
        // Pressing the tab that is already selected sends no action event from here.
        if (tab != nullptr && tab != selectedTab_) {
            setSelectedTab(tab);
            distributeActionEvent();
            // A listener may have deleted the tabbed area in response to the new selection.
            if (!widgetExists(this)) return;
        }
    }
    Widget* source = event.getSource();
    // Takes the focus, which keyPressed requires, but leaves it alone if the pressed widget can
    // hold it. The source is checked for existence because listeners may have removed it above.
    if (source != nullptr && widgetExists(source) && !source->isFocusable() && _getFocusHandler() != nullptr)
        requestFocus();
    distributeTouchEvent(event, TOUCH_PRESS, isPointerInside());
}

void TabbedArea::mouseReleased(MouseEvent& event) {
    handleRelease(event);
    distributeTouchEvent(event, TOUCH_RELEASE, isPointerInside());
    event.consume();
}

void TabbedArea::mouseDragged(MouseEvent& event) {
    isClick(event);
    distributeTouchEvent(event, TOUCH_DRAG, isPointerInside());
    event.consume();
}

void TabbedArea::mouseEntered(MouseEvent& event) {
    setPressMayClick(true);
}

void TabbedArea::mouseExited(MouseEvent& event) {
    setPressMayClick(false);
}

void TabbedArea::mousePressReleased(MouseEvent& press, MouseEvent& release) {
    distributeSlideEvent(press, release, isPointerInside());
}

}  // namespace gui
