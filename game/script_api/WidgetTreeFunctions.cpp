// Script functions of widget image layers, nine-grids and icons; list boxes, tabbed areas, drop-downs and
// scroll areas; and edits of the widget tree. Each finds its widget by id (see WidgetBinding.h); those
// that need the image cache, the handles or the frame's delete queue go through the game object.
//
// Sections: images, nine-grid and icons; lists, tabs, drop-downs and scroll areas; tree edits; the table.
#include <string>

#include "game/script_api/WidgetBinding.h"
#include "gui/widgets/dropdown.h"
#include "gui/widgets/listbox.h"
#include "gui/widgets/scrollarea.h"
#include "gui/widgets/tabbedarea.h"

using namespace widgetbinding;
using gui::Widget;

namespace {

// Images, nine-grid and icons

int WSetDrawImage(lua_State* L) {
    std::string id, name;
    ImageLayer layer;
    if (!ScriptArgs(L).req(id).req(name).opt(layer.x, 0).opt(layer.y, 0).opt(layer.flip, 0).opt(layer.color, 0u)) {
        return 0;
    }
    scriptApi().WSetDrawImage(id, name, layer);
    return 0;
}

int WRelaceWidgetImageAt(lua_State* L) {
    std::string id, name;
    int32_t index, angle;
    float scale;
    if (!ScriptArgs(L).req(id).req(name).req(index).opt(angle, 0).opt(scale, 1.0f)) return 0;
    scriptApi().WRelaceWidgetImageAt(id, name, index, angle, scale);
    return 0;
}

int WRemoveImageAt(lua_State* L) {
    std::string id;
    int32_t index;
    if (!ScriptArgs(L).req(id).req(index)) return 0;
    if (Widget* w = widgetOf(id)) w->removeImageAt(index, true);
    return 0;
}

int WSetNineGrid(lua_State* L) {
    std::string id;
    int32_t left, top, right, bottom;
    if (!ScriptArgs(L).req(id).req(left).req(top).req(right).req(bottom)) return 0;
    if (Widget* w = widgetOf(id)) {
        w->setNineGrid(gui::Rectangle(static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                                      static_cast<float>(bottom)));
    }
    return 0;
}

int WGetNineGrid(lua_State* L) {
    std::string id;
    if (!ScriptArgs(L).req(id)) return 0;
    gui::Rectangle grid;
    if (Widget* w = widgetOf(id)) grid = w->getNineGrid();
    for (float value : {grid.x, grid.y, grid.width, grid.height}) lua_pushnumber(L, static_cast<int>(value));
    return 4;
}

// Name, then loop count, three flags, the four values of the icon's area, the stop frame, rotation,
// scale and alignment; the first missing value ends the reading.
int WSetIcon(lua_State* L) {
    std::string id;
    std::optional<std::string> name;
    IconValues v;
    ScriptArgs args(L);
    std::string text;
    if (!args.req(id)) return 0;
    args.opt(text, "");
    if (args.lastGiven()) name = text;
    args.opt(v.loops, -1).opt(v.drawAbove, false).opt(v.unclipped, true).opt(v.useRect, false);
    args.opt(v.rectX, 0).opt(v.rectY, 0).opt(v.rectWidth, 0).opt(v.rectHeight, 0).opt(v.stopFrame, -1);
    args.opt(v.angle, 0).opt(v.scale, -1.0f).opt(v.alignment, 2);
    lua_pushnumber(L, scriptApi().WSetIcon(id, name, v));
    return 1;
}

// Handle (0 removes the icon), then loop count, two flags, stop frame, rotation, scale and alignment.
int WSetIconByResobject(lua_State* L) {
    std::string id;
    int64_t handle;
    IconValues v;
    ScriptArgs args(L);
    if (!args.req(id)) return 0;
    args.opt(handle, 0).opt(v.loops, -1).opt(v.drawAbove, false).opt(v.unclipped, true).opt(v.stopFrame, -1);
    args.opt(v.angle, 0).opt(v.scale, -1.0f).opt(v.alignment, 2);
    lua_pushnumber(L, scriptApi().WSetIconByResobject(id, handle, v));
    return 1;
}

int WGetIcon(lua_State* L) {
    std::string id;
    if (!ScriptArgs(L).req(id)) return 0;
    Widget* w = widgetOf(id);
    gui::Image* icon = w ? w->getIcon() : nullptr;
    pushText(L, icon ? std::optional<std::string>(icon->name()) : std::nullopt);
    return 1;
}

// The character codes 'h', 'v' and '~' flip the icon; any other code removes the flip.
int WSetIconResobjectTransform(lua_State* L) {
    std::string id;
    int32_t code;
    if (!ScriptArgs(L).req(id).opt(code, 0)) return 0;
    const char flip = code == 'h' || code == 'v' || code == '~' ? static_cast<char>(code) : 0;
    if (Widget* w = widgetOf(id)) w->setIconFlip(flip);
    return 0;
}

// Lists, tabs, drop-downs and scroll areas

// Without an image name the row has no image.
int WAddElementsWithImage(lua_State* L) {
    std::string id, text, name;
    ScriptArgs args(L);
    if (!args.req(id).req(text).opt(name, "")) return 0;
    scriptApi().WAddElementsWithImage(id, text, args.lastGiven() ? std::optional<std::string>(name) : std::nullopt);
    return 0;
}

// The mode (0 none, 1 drop the oldest rows, 2 empty the list) comes second.
int WSetListMaxElements(lua_State* L) {
    std::string id;
    int32_t maximum, mode;
    if (!ScriptArgs(L).req(id).req(maximum).opt(mode, 0)) return 0;
    if (auto* list = widgetOf<gui::ListBox>(id)) list->setMaxElements(mode, maximum);
    return 0;
}

int WSetTabCaption(lua_State* L) {
    std::string id, caption;
    int32_t index;
    if (!ScriptArgs(L).req(id).req(index).opt(caption, "")) return 0;
    auto* tabs = widgetOf<gui::TabbedArea>(id);
    gui::Tab* tab = tabs && index >= 0 ? tabs->getTab(static_cast<unsigned>(index)) : nullptr;
    if (tab) tab->setCaption(caption);
    return 0;
}

// An index at or past the tab count is refused by the tabbed area.
int WSetSelectedTab(lua_State* L) {
    std::string id;
    int32_t index;
    if (!ScriptArgs(L).req(id).req(index)) return 0;
    if (auto* tabs = widgetOf<gui::TabbedArea>(id)) tabs->setSelectedTab(static_cast<unsigned>(index));
    return 0;
}

int WClearDropDown(lua_State* L) {
    std::string id;
    if (!ScriptArgs(L).req(id)) return 0;
    auto* dropDown = widgetOf<gui::DropDown>(id);
    if (gui::MyListModel* model = dropDown ? dropDown->getListModel() : nullptr) model->clear();
    return 0;
}

// Seconds above 0: a scroll path over about that time; 0: the offsets jump to x and y; below 0: nothing.
int WSetScrollAnimation(lua_State* L) {
    std::string id;
    int32_t x, y;
    float seconds;
    if (!ScriptArgs(L).req(id).req(x).req(y).opt(seconds, 0.0f)) return 0;
    auto* area = widgetOf<gui::ScrollArea>(id);
    if (!area) return 0;
    if (seconds > 0) {
        area->setScrollAnimation(x, y, scriptApi().currentFrameRate(), seconds);
    } else if (seconds == 0) {
        area->setHorizontalScrollAmount(x);
        area->setVerticalScrollAmount(y);
    }
    return 0;
}

int WScrollGetContent(lua_State* L) {
    std::string id;
    if (!ScriptArgs(L).req(id)) return 0;
    auto* area = widgetOf<gui::ScrollArea>(id);
    Widget* content = area ? area->getContent() : nullptr;
    pushText(L, content ? std::optional<std::string>(content->getId()) : std::nullopt);
    return 1;
}

// Tree edits

// Parent, source, then a prefix for the copies' ids and, after it, the adjust container's two alignments.
int WCloneWidget(lua_State* L) {
    std::string parentId, sourceId, prefix;
    int32_t first, second;
    ScriptArgs args(L);
    if (!args.req(parentId).req(sourceId).opt(prefix, "")) return 0;
    const bool named = args.lastGiven();
    args.opt(first, 0).opt(second, 0);
    pushText(L, scriptApi().WCloneWidget(parentId, sourceId, named ? std::optional<std::string>(prefix) : std::nullopt,
                                         first, second));
    return 1;
}

// Parent, source, the copy's position, then the prefix (read only after both coordinates).
int WCloneWidgetEx(lua_State* L) {
    std::string parentId, sourceId, prefix;
    int32_t x, y;
    ScriptArgs args(L);
    if (!args.req(parentId).req(sourceId).opt(x, 0).opt(y, 0).opt(prefix, "")) return 0;
    const bool named = args.lastGiven();
    pushText(L, scriptApi().WCloneWidgetEx(parentId, sourceId, x, y,
                                           named ? std::optional<std::string>(prefix) : std::nullopt));
    return 1;
}

int WRemoveWidget(lua_State* L) {
    std::string id;
    bool deleteIt;
    if (!ScriptArgs(L).req(id).opt(deleteIt, false)) return 0;
    scriptApi().WRemoveWidget(id, deleteIt);
    return 0;
}

// A second argument (delete) changes nothing: the owned children are always deleted after the draw.
int WClearWidget(lua_State* L) {
    std::string id;
    if (!ScriptArgs(L).req(id)) return 0;
    scriptApi().WClearWidget(id);
    return 0;
}

// x and y are read only after a boolean owned.
int WAddWidgetToContainer(lua_State* L) {
    std::string containerId, widgetId;
    bool owned;
    int32_t x, y;
    if (!ScriptArgs(L).req(containerId).req(widgetId).opt(owned, false).opt(x, 0).opt(y, 0)) return 0;
    scriptApi().WAddWidgetToContainer(containerId, widgetId, owned, x, y);
    return 0;
}

// Kinds other than 1, 2 and 3 are 3.
int WSetRowsAndColumns(lua_State* L) {
    std::string id;
    int32_t rows, columns, kind;
    if (!ScriptArgs(L).req(id).req(rows).req(columns).opt(kind, 3)) return 0;
    scriptApi().WSetRowsAndColumns(id, rows, columns, kind >= 1 && kind <= 3 ? kind : 3);
    return 0;
}

}  // namespace

// The table

extern const luaL_Reg kWidgetTreeFunctions[] = {
    // Images, nine-grid and icons.
    {"WSetDrawImage", scriptFunction<WSetDrawImage>},
    {"WRelaceWidgetImageAt", scriptFunction<WRelaceWidgetImageAt>},
    {"WRemoveImageAt", scriptFunction<WRemoveImageAt>},
    {"WSetNineGrid", scriptFunction<WSetNineGrid>},
    {"WGetNineGrid", scriptFunction<WGetNineGrid>},
    {"WSetIcon", scriptFunction<WSetIcon>},
    {"WSetIconByResobject", scriptFunction<WSetIconByResobject>},
    {"WGetIcon", scriptFunction<WGetIcon>},
    {"WSetIconResobjectTransform", scriptFunction<WSetIconResobjectTransform>},
    // Lists, tabs, drop-downs and scroll areas.
    {"WAddElements", scriptFunction<set<gui::ListBox, std::string, &gui::ListBox::addElement>>},
    {"WAddElementsWithImage", scriptFunction<WAddElementsWithImage>},
    {"WListBoxClearElements", scriptFunction<act<gui::ListBox, &gui::ListBox::clearElements>>},
    {"WListSetSelectIndex", scriptFunction<set<gui::ListBox, int32_t, &gui::ListBox::setSelected>>},
    {"WGetSelected", scriptFunction<getInt<gui::ListBox, &gui::ListBox::getSelected, -1>>},
    {"WListSetAutoNewLine", scriptFunction<setFlag<gui::ListBox, &gui::ListBox::setAutoNewLine, true>>},
    {"WSetListMaxElements", scriptFunction<WSetListMaxElements>},
    {"WSetTabCaption", scriptFunction<WSetTabCaption>},
    {"WSetSelectedTab", scriptFunction<WSetSelectedTab>},
    {"WGetSelectedTabIndex", scriptFunction<getInt<gui::TabbedArea, &gui::TabbedArea::getSelectedTabIndex, -1>>},
    {"WClearDropDown", scriptFunction<WClearDropDown>},
    {"WAddElementsToDropDown", scriptFunction<set<gui::DropDown, std::string, &gui::DropDown::addElement>>},
    {"WGetDropDownSelected", scriptFunction<getInt<gui::DropDown, &gui::DropDown::getSelected, -1>>},
    {"WSetScrollFromBack", scriptFunction<setFlag<gui::ScrollArea, &gui::ScrollArea::setScrollFromBack, true>>},
    {"WSetScrollAnimation", scriptFunction<WSetScrollAnimation>},
    {"WScrollGetContent", scriptFunction<WScrollGetContent>},
    // Tree edits.
    {"WCloneWidget", scriptFunction<WCloneWidget>},
    {"WCloneWidgetEx", scriptFunction<WCloneWidgetEx>},
    {"WRemoveWidget", scriptFunction<WRemoveWidget>},
    {"WClearWidget", scriptFunction<WClearWidget>},
    {"WAddWidgetToContainer", scriptFunction<WAddWidgetToContainer>},
    {"WSetRowsAndColumns", scriptFunction<WSetRowsAndColumns>},
    {nullptr, nullptr},
};
