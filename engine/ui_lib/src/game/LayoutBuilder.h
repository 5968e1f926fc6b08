#pragma once
// What the layout loader reads from one widget element (a WidgetDescription), the reading itself
// (parseProperties) and the builder that turns descriptions into widgets (createWidget). Private to the
// loader; game thread only.
//
// Everything built while a file is read is held here until a parent takes it, so that a load that fails
// half-way frees all it made.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/color.h"
#include "gui/font.h"
#include "gui/rectangle.h"
#include "gui/widget.h"
#include "gui/widgets/adjustingcontainer.h"
#include "gui/widgets/listbox.h"

namespace rapidxml {
template <class Ch>
class xml_node;
}

class UiImageCache;

namespace gui::layout {

using Node = rapidxml::xml_node<char>;

// The state one load shares with the builder.
struct LoadContext {
    // A container-type content left for the next scroll area built; dropped at the end of the load.
    std::unique_ptr<Widget> pendingContent;
    // Where image names are looked up; none: no image layers.
    UiImageCache* imageCache = nullptr;
};

struct TabWidget {
    int index = 0;
    std::unique_ptr<Widget> widget;
};

struct TabTitle {
    std::string caption;
    int width = 0;
};

// Foreground, background, base, frame and selection.
using ColorGroup = std::array<Color, 5>;

struct ImageEntry {
    std::string name;
    Widget::WidgetImage layer;
};

struct WidgetDescription {
    std::string actionId;
    std::string type;
    std::string caption;
    std::string group;
    int groupMaxSelection = 1;
    Rectangle dimension;
    Rectangle nineGrid;
    Rectangle titleNineGrid;
    Rectangle clientNineGrid;
    int frameSize = 0;
    int cornerRadius = 0;
    int tabBeginPosition = 0;
    int widgetPosition = 0;
    int tabHeight = 0;
    int scrollbarWidth = 0;
    int rowHeight = 0;
    int rowSpacing = 0;
    bool visible = false;
    bool focusable = false;
    bool selected = false;
    bool opaque = false;
    bool nineGridOn = false;
    bool titleNineGridOn = false;
    bool clientNineGridOn = false;
    int listSelectedRow = 0;
    int verticalPolicy = 0;
    int horizontalPolicy = 0;
    int horizontalAlignment = 0;
    int verticalAlignment = 0;
    bool adjustAlignment = false;
    bool adjustVerAlignment = false;
    std::unique_ptr<MyListModel> listModel;
    std::string text;
    bool fontGiven = false;
    int fontSize = 0;
    int fontRowHeight = 0;
    std::vector<FontShader> fontEffects;
    int columns = 0;
    AdjustContainer::Margins margins;
    int selectedTab = 0;
    std::vector<TabWidget> tabWidgets;
    std::vector<TabTitle> tabTitles;
    // Entries may be null: a child element of a type that makes no widget.
    std::vector<std::unique_ptr<Widget>> children;
    ColorGroup colors;
    ColorGroup secondColors;
    std::vector<ColorGroup> tabColors;
    std::vector<ImageEntry> images;
};

// Fills the description from one widget element and its content description from a non-container
// `content` property; nested widgets are built on the way. Raises gui::Exception for an element that
// breaks the layout format's shapes or holds a number out of range.
void parseProperties(LoadContext& context, WidgetDescription& description, WidgetDescription& content,
                     const Node& element);

// Calls build for every child element of an element that holds widget elements only; raises
// gui::Exception for character data among them, or when needOne is set and there are none.
void forEachWidgetElement(const Node& parent, bool needOne, const std::function<void(const Node&)>& build);

// The whole build of one widget element; null for a type that makes no widget.
std::unique_ptr<Widget> createWidget(LoadContext& context, const Node& element);
// One widget of a simple type, or a container without its children, from a description; null for a type
// it does not make.
std::unique_ptr<Widget> createWidgetFromDescription(LoadContext& context, WidgetDescription& description);
// The description's font, when it has one, given to the widget (owned).
void applyLayoutFont(const WidgetDescription& description, Widget& widget);

}  // namespace gui::layout
