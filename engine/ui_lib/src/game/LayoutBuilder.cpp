// The layout widget builder: a description becomes a widget of the class its type names, with the fields
// that type uses, its nested children, its id and its image layers.
//
// Sections: shared steps; simple types; scroll area; tabbed area; createWidget.
#include "LayoutBuilder.h"

#include <cstdint>
#include <cstdio>

#include "gui/uiimagecache.h"
#include "gui/uiimagefont.h"
#include "gui/widgets/button.h"
#include "gui/widgets/checkbox.h"
#include "gui/widgets/container.h"
#include "gui/widgets/dropdown.h"
#include "gui/widgets/label.h"
#include "gui/widgets/radiobutton.h"
#include "gui/widgets/scrollarea.h"
#include "gui/widgets/tabbedarea.h"
#include "gui/widgets/textbox.h"
#include "gui/widgets/textfield.h"

namespace gui::layout {

namespace {

// "微软雅黑" in the GBK code page; the font keeps the name and draws with the system font.
constexpr const char* kLayoutFontName = "\xCE\xA2\xC8\xED\xD1\xC5\xBA\xDA";

// ---- shared steps

void applyColors(Widget& w, const ColorGroup& c) {
    w.setForegroundColor(c[0]);
    w.setBackgroundColor(c[1]);
    w.setBaseColor(c[2]);
    w.setFrameColor(c[3]);
    w.setSelectionColor(c[4]);
}

// Button, label, check box and radio button.
void applyAlignment(const WidgetDescription& d, Widget& w) {
    w.setAdjustAlignment(d.adjustAlignment);
    if (!d.adjustAlignment) w.setAlignment(d.horizontalAlignment, d.verticalAlignment, 0);
}

// An unnamed widget's id: "0x" and its address in decimal.
std::string addressId(const Widget& w) {
    char id[32];
    // A widget at address 4096 gets "0x4096". The id can change from run to run, so nothing should
    // store it or look it up by a fixed name.
    std::snprintf(id, sizeof(id), "0x%ld", static_cast<long>(reinterpret_cast<intptr_t>(&w)));
    return id;
}

// The layers whose names the image cache knows, each a new image owned by the widget.
void addImages(const LoadContext& context, const WidgetDescription& d, Widget& w) {
    if (context.imageCache == nullptr) return;
    for (const ImageEntry& entry : d.images) {
        std::unique_ptr<Image> image = context.imageCache->getImage(entry.name);
        if (!image) continue;
        Widget::WidgetImage layer = entry.layer;
        layer.image = image.get();
        // Ownership passes only when the widget accepts the layer; if it refuses, image still owns
        // the object and deletes it at the end of the pass.
        if (w.addImage(true, layer, true)) image.release();
    }
}

bool takesFocus(const std::string& type) {
    return type == "TextField" || type == "ListBox" || type == "TextBox";
}

// ---- simple types

// The widget of the type with its type's own steps; null for a type this does not make. nineGridDone
// is set for the types that place their nine-grids themselves.
std::unique_ptr<Widget> makeSimple(WidgetDescription& d, bool& nineGridDone) {
    // The font is set before caption or text in each branch, so a setter that measures its text
    // already finds the layout font. Dimension, colours and id follow later in
    // createWidgetFromDescription().
    const std::string& type = d.type;
    nineGridDone = false;
    if (type == "Container") {
        auto w = std::make_unique<Container>();
        applyLayoutFont(d, *w);
        return w;
    }
    if (type == "Button" || type == "Label") {
        std::unique_ptr<Widget> w;
        if (type == "Button") {
            w = std::make_unique<Button>();
        } else {
            w = std::make_unique<Label>();
        }
        applyLayoutFont(d, *w);
        w->setCaption(d.caption);
        applyAlignment(d, *w);
        return w;
    }
    if (type == "CheckBox") {
        auto w = std::make_unique<CheckBox>();
        applyLayoutFont(d, *w);
        w->setCaption(d.caption);
        w->setSelected(d.selected);
        applyAlignment(d, *w);
        return w;
    }
    if (type == "RadioButton") {
        auto w = std::make_unique<RadioButton>();
        applyLayoutFont(d, *w);
        w->setCaption(d.caption);
        // The group is set before the selected state, so the button already belongs to it when it
        // becomes selected.
        w->setGroup(d.group);
        w->setSelected(d.selected);
        applyAlignment(d, *w);
        w->setGroupMaxSelection(static_cast<unsigned>(d.groupMaxSelection));
        return w;
    }
    if (type == "DropDown") {
        // release() empties d.listModel, so a description can give its model to only one widget.
        auto w = std::make_unique<DropDown>(d.listModel.release(), nullptr, nullptr, true);
        applyLayoutFont(d, *w);
        w->setAdjustAlignment(d.adjustAlignment);
        w->setSelected(d.listSelectedRow);
        // Title and client nine-grids go to parts 0 and 1. The flag below then keeps
        // createWidgetFromDescription() from applying the general nine-grid as well.
        if (d.titleNineGridOn) w->setNineGridRect(d.titleNineGrid, 0);
        if (d.clientNineGridOn) w->setNineGridRect(d.clientNineGrid, 1);
        nineGridDone = true;
        return w;
    }
    if (type == "ListBox") {
        auto w = std::make_unique<ListBox>(d.listModel.release(), true);
        applyLayoutFont(d, *w);
        w->setAdjustAlignment(d.adjustAlignment);
        w->setSelected(d.listSelectedRow);
        w->setRowHeight(d.rowHeight);
        w->setSpacing(d.rowSpacing);
        if (d.titleNineGridOn) w->setNineGridRect(d.titleNineGrid, 0);
        if (d.clientNineGridOn) w->setNineGridRect(d.clientNineGrid, 1);
        w->setAutoNewLine(true);
        nineGridDone = true;
        return w;
    }
    if (type == "TextBox") {
        auto w = std::make_unique<TextBox>();
        applyLayoutFont(d, *w);
        w->setText(d.text);
        w->setAdjustAlignment(d.adjustAlignment);
        w->setEditable(d.focusable);
        // The layout dimension is not set yet, because setDimension() runs later, so the width
        // comes from the description; 120.7 is cut to 120.
        w->setWrapWidth(static_cast<int>(d.dimension.width));
        return w;
    }
    if (type == "TextField") {
        auto w = std::make_unique<TextField>();
        applyLayoutFont(d, *w);
        w->setText(d.text);
        w->setAdjustAlignment(d.adjustAlignment);
        w->setEditable(d.focusable);
        return w;
    }
    if (type == "AdjustContainer") {
        auto w = std::make_unique<AdjustContainer>();
        applyLayoutFont(d, *w);
        w->setAdjustAlignment(d.adjustAlignment);
        return w;
    }
    // Unknown types end here, as would ScrollArea and TabBedArea, which createWidget() hands to
    // their own builders first.
    return nullptr;
}

// ---- scroll area

std::unique_ptr<Widget> buildScrollArea(LoadContext& context, WidgetDescription& d, WidgetDescription& content) {
    // Content that was built ahead is moved out of the context, so it is used once and cannot end
    // up in a later scroll area as well. Only without it is the content description turned into a
    // widget.
    std::unique_ptr<Widget> inner = std::move(context.pendingContent);
    if (!inner) inner = createWidgetFromDescription(context, content);
    auto w = std::make_unique<ScrollArea>(inner.release(), true);
    w->setWidgetType(d.type);
    w->setDimension(d.dimension);
    applyColors(*w, d.colors);
    w->setVisible(d.visible);
    w->setFrameSize(static_cast<unsigned>(d.frameSize));
    w->setCornerRadius(static_cast<unsigned>(d.cornerRadius));
    w->setId(d.actionId);
    w->setActionEventId(d.actionId);
    w->setOpaque(d.opaque);
    w->setScrollbarWidth(d.scrollbarWidth);
    w->setVerticalScrollPolicy(d.verticalPolicy);
    w->setHorizontalScrollPolicy(d.horizontalPolicy);
    addImages(context, d, *w);
    if (d.titleNineGridOn) w->setNineGridRect(d.titleNineGrid, 0);
    if (d.clientNineGridOn) w->setNineGridRect(d.clientNineGrid, 1);
    return w;
}

// ---- tabbed area

void applyPartColors(TabbedArea& area, const ColorGroup& c, int part) {
    // The callers use three parts: 0 takes the general colours, 1 the tab colours and 2 the second
    // group. The fifth entry of a group, the selection colour, is not used for parts.
    area.setPartForegroundColor(c[0], part);
    area.setPartBackgroundColor(c[1], part);
    area.setPartBaseColor(c[2], part);
    area.setPartFrameColor(c[3], part);
}

std::unique_ptr<Widget> buildTabbedArea(LoadContext& context, WidgetDescription& d) {
    auto area = std::make_unique<TabbedArea>();
    area->setWidgetType(d.type);
    area->setDimension(d.dimension);
    area->setVisible(d.visible);
    area->setFrameSize(static_cast<unsigned>(d.frameSize));
    area->setId(d.actionId);
    area->setActionEventId(d.actionId);
    for (size_t i = 0; i < d.tabTitles.size(); ++i) {
        const TabTitle& title = d.tabTitles[i];
        // Entries are matched by title index, and one whose widget was already handed over is null
        // and skipped. With two widgets for title 0, the first creates the tab with its caption
        // and width, and the second finds that tab and joins it. A title with no widget makes no
        // tab.
        for (TabWidget& tw : d.tabWidgets) {
            if (tw.index != static_cast<int>(i) || !tw.widget) continue;
            if (Tab* tab = area->getTab(static_cast<unsigned>(i))) {
                area->addTab(tab, tw.widget.release(), true);
            } else {
                area->addTab(title.caption, tw.widget.release(), title.width, d.tabHeight, true);
            }
        }
        area->setOpaque(d.opaque);
        area->setTabBeginPosition(d.tabBeginPosition);
        area->setWidgetPosition(d.widgetPosition);
        // tabColors needs an entry for each title, since it is read with the title's index.
        applyPartColors(*area, d.tabColors[i], 1);
    }
    // Comes after the loop because the selected index refers to tabs that the loop creates.
    area->setSelectedTab(static_cast<unsigned>(d.selectedTab));
    area->setCornerRadius(static_cast<unsigned>(d.cornerRadius));
    applyPartColors(*area, d.colors, 0);
    applyPartColors(*area, d.secondColors, 2);
    addImages(context, d, *area);
    if (d.titleNineGridOn) area->setPartNineGrid(d.titleNineGrid, 1);
    if (d.clientNineGridOn) area->setPartNineGrid(d.clientNineGrid, 2);
    return area;
}

// Children of a container type; entries of a type that made no widget are skipped.
void addChildren(WidgetDescription& d, Container& container) {
    for (std::unique_ptr<Widget>& child : d.children) {
        // release() leaves null entries behind in d.children, so the children now belong to the
        // container and are not deleted with the description.
        if (child) container.add(child.release(), true);
    }
}

void addLaidOutChildren(WidgetDescription& d, AdjustContainer& container) {
    for (std::unique_ptr<Widget>& child : d.children) {
        if (child) container.add(child.release(), true, AdjustContainer::ALIGN_START, AdjustContainer::ALIGN_START);
    }
    container.setMargins(d.margins);
    // Below 1 the container refuses the count, and the load fails.
    container.setNumberOfColumns(static_cast<unsigned>(std::max(d.columns, 0)));
}

}  // namespace

void applyLayoutFont(const WidgetDescription& d, Widget& widget) {
    if (!d.fontGiven) return;
    auto font = std::make_unique<UiImagefont>(kLayoutFontName);
    // Only the low byte of the size counts: 300 becomes 44.
    font->setSize(d.fontSize & 0xFF);
    font->setRowHeight(d.fontRowHeight);
    font->setShaders(d.fontEffects);
    // Each widget gets a font of its own and takes it over here. Until this line the unique_ptr
    // owns it, so an exception in a setter does not leak it.
    widget.setFont(font.release(), true);
}

std::unique_ptr<Widget> createWidgetFromDescription(LoadContext& context, WidgetDescription& d) {
    bool nineGridDone = false;
    // The type's own steps come first, then the ones shared by all simple types. A type that
    // makeSimple() does not know gives null.
    std::unique_ptr<Widget> w = makeSimple(d, nineGridDone);
    if (!w) return nullptr;
    if (!nineGridDone && d.nineGridOn) w->setNineGrid(d.nineGrid);
    w->setWidgetType(d.type);
    applyColors(*w, d.colors);
    w->setVisible(d.visible);
    w->setFrameSize(static_cast<unsigned>(d.frameSize));
    w->setCornerRadius(static_cast<unsigned>(d.cornerRadius));
    w->setAdjustAlignment(d.adjustAlignment);
    w->setAdjustVerAlignment(d.adjustVerAlignment);
    w->setOpaque(d.opaque);
    // Both conditions count: a Button stays unfocusable even if its description says focusable.
    w->setFocusable(takesFocus(d.type) && d.focusable);
    const std::string id = d.actionId.empty() ? addressId(*w) : d.actionId;
    w->setId(id);
    w->setActionEventId(id);
    addImages(context, d, *w);
    if (auto* dropDown = dynamic_cast<DropDown*>(w.get())) {
        // A drop-down's height in the description means the folded box, so it is set value by
        // value instead of through setDimension(). The four values are cut to whole numbers.
        dropDown->setPosition(static_cast<int>(d.dimension.x), static_cast<int>(d.dimension.y));
        dropDown->setWidth(static_cast<int>(d.dimension.width));
        dropDown->setFoldedHeight(static_cast<int>(d.dimension.height));
    } else {
        w->setDimension(d.dimension);
    }
    if (auto* list = dynamic_cast<ListBox*>(w.get())) {
        list->setAutoTextLayout(d.adjustAlignment);
        if (!d.adjustAlignment) list->setTextLayout(d.horizontalAlignment, d.verticalAlignment);
    }
    return w;
}

// ---- createWidget

std::unique_ptr<Widget> createWidget(LoadContext& context, const Node& element) {
    WidgetDescription d;
    WidgetDescription content;
    // Fills both descriptions; content is used only for a ScrollArea. Nested children are already
    // finished widgets in d.children when it returns.
    parseProperties(context, d, content, element);
    // The type text is compared exactly, with a capital B. These two types must be caught here,
    // because makeSimple() returns null for them.
    if (d.type == "TabBedArea") return buildTabbedArea(context, d);
    if (d.type == "ScrollArea") return buildScrollArea(context, d, content);
    std::unique_ptr<Widget> w = createWidgetFromDescription(context, d);
    if (d.type == "Container") {
        // The cast holds because makeSimple() makes exactly a Container for this type, never null.
        // For simple types other than the two containers, children left in d are destroyed with it
        // on return.
        addChildren(d, static_cast<Container&>(*w));
    } else if (d.type == "AdjustContainer") {
        addLaidOutChildren(d, static_cast<AdjustContainer&>(*w));
    }
    return w;
}

}  // namespace gui::layout
