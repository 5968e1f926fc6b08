// Reading one widget element of a layout file into a description: the value forms (text, integer,
// number, flag, colour entry), the fixed shapes of the property elements, and the nested widgets built on
// the way.
//
// Sections: nodes and shapes; value forms; compound properties; the property table; parseProperties.
#include <rapidxml/rapidxml.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "LayoutBuilder.h"
#include "gui/color.h"
#include "gui/exception.h"

namespace gui::layout {

namespace {

constexpr const char* kFile = "engine/ui_lib/src/game/LayoutProperties";

// Layout numbers are positions, sizes, counts and scales. Beyond 2^24 a float dimension no longer holds
// them exactly, and sums of a few of them could overflow; such a number fails the load.
constexpr int64_t kMaxMagnitude = int64_t{1} << 24;

// ---- nodes and shapes

std::string_view nameOf(const Node& node) {
    return {node.name(), node.name_size()};
}

// For an element, rapidxml by default gives the text of its first data child here, and an empty
// view when there is none.
std::string_view textOf(const Node& node) {
    return {node.value(), node.value_size()};
}

// The attribute must exist: callers check the count or test first_attribute() before they pass one
// in.
std::string_view valueOf(const rapidxml::xml_attribute<char>* attribute) {
    return {attribute->value(), attribute->value_size()};
}

// Does not return, so the code after a check can rely on the shape it checked. __LINE__ is that of
// the throw below, the same for every rejection; the element name and the text are what tell
// failures apart.
[[noreturn]] void reject(const Node& element, std::string_view what) {
    std::string message = "<";
    message.append(nameOf(element)).append(">: ").append(what);
    throw Exception(message, "?", kFile, __LINE__);
}

// rapidxml makes no data node for whitespace alone between tags, so the indentation of a layout
// file does not count here; a CDATA section does.
bool isCharacterData(const Node& node) {
    return node.type() == rapidxml::node_data || node.type() == rapidxml::node_cdata;
}

const Node* nextElement(const Node* node) {
    while (node != nullptr && node->type() != rapidxml::node_element) node = node->next_sibling();
    return node;
}

const Node* firstElement(const Node& parent) {
    return nextElement(parent.first_node());
}

const Node* followingElement(const Node& node) {
    return nextElement(node.next_sibling());
}

// The number of child elements of an element whose children are values or widgets; character data
// among them breaks its shape.
size_t elementCount(const Node& parent) {
    size_t count = 0;
    for (const Node* node = parent.first_node(); node != nullptr; node = node->next_sibling()) {
        if (isCharacterData(*node)) reject(parent, "character data among its child elements");
        if (node->type() == rapidxml::node_element) ++count;
    }
    return count;
}

// The first N child elements of such an element, and how many there are in all.
template <size_t N>
struct Children {
    const Node* at[N] = {};
    // May be larger than N, so callers can tell an element with too many children.
    size_t count = 0;
};

// The count runs over the whole element first, so stray text is rejected before a child is used.
// With N = 7 and nine children, at holds the first seven and count is 9.
template <size_t N>
Children<N> childrenOf(const Node& parent) {
    Children<N> children;
    children.count = elementCount(parent);
    const Node* node = firstElement(parent);
    for (size_t i = 0; i < N && node != nullptr; ++i, node = followingElement(*node)) children.at[i] = node;
    return children;
}

// On return at[0] to at[expected - 1] are non-null as long as expected is not above N; callers
// pass the same number for both and use the slots without a null test.
template <size_t N>
Children<N> exactChildren(const Node& parent, size_t expected) {
    Children<N> children = childrenOf<N>(parent);
    if (children.count != expected) {
        reject(parent, "needs " + std::to_string(expected) + " child elements, has " +
                           std::to_string(children.count));
    }
    return children;
}

size_t attributeCount(const Node& element) {
    size_t count = 0;
    for (auto* a = element.first_attribute(); a != nullptr; a = a->next_attribute()) ++count;
    return count;
}

// Guards the attribute walks that follow it: rapidxml returns null past the last attribute, and
// valueOf would dereference it. More attributes than asked for are accepted.
void needAttributes(const Node& element, size_t least) {
    if (attributeCount(element) < least) reject(element, "needs " + std::to_string(least) + " attributes");
}

// ---- value forms

bool isCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A C decimal integer: leading spaces and a sign allowed, reading stops at the first other character,
// no digits give 0.
int toInt(const Node& where, std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isCSpace(text[i])) ++i;
    bool negative = false;
    // One sign at most is taken: " -12px" gives -12, while "+-5" stops at the second sign and
    // gives 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Tested after each digit, so value stays below ten times the limit plus ten and a long
        // digit string cannot overflow it. 16777216 is accepted, 16777217 fails the load.
        if (value > kMaxMagnitude) reject(where, "number out of range: " + std::string(text));
    }
    return static_cast<int>(negative ? -value : value);
}

// A C floating-point number, read the same in every locale; no number gives 0.
float toNumber(const Node& where, std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isCSpace(text[i])) ++i;
    // from_chars takes a leading minus but no plus, so the plus is skipped here. In "+-1" it is
    // left in place, which makes from_chars fail and the result 0 instead of -1.
    if (i < text.size() && text[i] == '+' && (i + 1 >= text.size() || text[i + 1] != '-')) ++i;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data() + i, text.data() + text.size(), value);
    if (error == std::errc::invalid_argument) return 0;
    // from_chars also reads "inf" and "nan" without an error, hence the test for a finite value; a
    // number such as 1e999 comes back as a range error.
    if (error != std::errc() || !std::isfinite(value) || std::fabs(value) > double(kMaxMagnitude))
        reject(where, "number out of range: " + std::string(text));
    return static_cast<float>(value);
}

// Exact match: "True", "1" or "true" with a space beside it count as false.
bool toFlag(std::string_view text) {
    return text == "true";
}

// A colour entry: a hexadecimal RGB first attribute, an integer alpha last (0..255).
Color toColor(const Node& entry) {
    needAttributes(entry, 2);
    const int alpha = toInt(entry, valueOf(entry.last_attribute()));
    // An alpha of 300 becomes 255 and -5 becomes 0; one beyond the magnitude limit has already
    // failed in toInt.
    return Color(static_cast<unsigned>(hexToInt(valueOf(entry.first_attribute()))), std::clamp(alpha, 0, 255));
}

ColorGroup toColorGroup(const Node& group) {
    const Children<5> entries = exactChildren<5>(group, 5);
    ColorGroup colors;
    for (size_t i = 0; i < 5; ++i) colors[i] = toColor(*entries.at[i]);
    return colors;
}

// Takes four non-null nodes in the order x, y, width, height. The texts go through toInt, so
// "10.7" gives 10.
Rectangle toRectangle(const Node* const* values) {
    return Rectangle(static_cast<float>(toInt(*values[0], textOf(*values[0]))),
                     static_cast<float>(toInt(*values[1], textOf(*values[1]))),
                     static_cast<float>(toInt(*values[2], textOf(*values[2]))),
                     static_cast<float>(toInt(*values[3], textOf(*values[3]))));
}

// ---- compound properties

// drawImage and its title and client forms: a flag, and with it on four integers.
void readNineGrid(const Node& property, bool& on, Rectangle& grid) {
    needAttributes(property, 1);
    on = toFlag(valueOf(property.first_attribute()));
    // With the flag off the children are not looked at and the grid keeps its former value, so
    // users of the grid have to go by the flag.
    if (on) grid = toRectangle(exactChildren<4>(property, 4).at);
}

void readColors(const Node& property, WidgetDescription& d) {
    const Node* first = firstElement(property);
    // The name of the first child picks the form: tabBedArea means two groups of five entries, the
    // second taken whatever its name; otherwise the property's own children are the five entries.
    if (first != nullptr && nameOf(*first) == "tabBedArea") {
        const Children<2> groups = exactChildren<2>(property, 2);
        d.colors = toColorGroup(*groups.at[0]);
        d.secondColors = toColorGroup(*groups.at[1]);
        return;
    }
    d.colors = toColorGroup(property);
}

void readDimension(const Node& property, WidgetDescription& d) {
    // The first four values make the rectangle; the fifth and sixth are the frame size and the
    // corner radius.
    const Children<6> values = exactChildren<6>(property, 6);
    d.dimension = toRectangle(values.at);
    // Sizes; a negative one means none.
    d.frameSize = std::max(0, toInt(*values.at[4], textOf(*values.at[4])));
    d.cornerRadius = std::max(0, toInt(*values.at[5], textOf(*values.at[5])));
}

void readPadding(const Node& property, WidgetDescription& d) {
    const Children<6> v = exactChildren<6>(property, 6);
    auto at = [&v](size_t i) { return toInt(*v.at[i], textOf(*v.at[i])); };
    d.margins = {at(0), at(1), at(2), at(3), at(4), at(5)};
}

// Size and row height, then one effect record per child: three numbers and an ARGB text.
void readFont(const Node& property, WidgetDescription& d) {
    needAttributes(property, 2);
    const auto* size = property.first_attribute();
    d.fontGiven = true;
    d.fontSize = toInt(property, valueOf(size));
    d.fontRowHeight = toInt(property, valueOf(size->next_attribute()));
    // A repeated font element replaces the effects of the one before it.
    d.fontEffects.clear();
    // Called for its check alone: text among the effect records fails the load before a record is
    // read.
    elementCount(property);
    for (const Node* e = firstElement(property); e != nullptr; e = followingElement(*e)) {
        needAttributes(*e, 4);
        const auto* a = e->first_attribute();
        FontShader effect;
        effect.value = toNumber(*e, valueOf(a));
        // Each call moves a on by one attribute, so these statements must keep their order; the
        // check for four attributes keeps the last step from reaching null.
        effect.dx = toNumber(*e, valueOf(a = a->next_attribute()));
        effect.dy = toNumber(*e, valueOf(a = a->next_attribute()));
        effect.color = static_cast<uint32_t>(hexToInt(valueOf(a->next_attribute())));
        d.fontEffects.push_back(effect);
    }
}

// Each child an image entry: the name, then x, y, flip, a colour entry, scale x, scale y and angle, each
// optional from the end.
void readImages(const Node& property, WidgetDescription& d) {
    // Entries are appended, so a second Images element adds its layers after those already read.
    // The count itself is not needed, only the check for stray text.
    elementCount(property);
    for (const Node* e = firstElement(property); e != nullptr; e = followingElement(*e)) {
        needAttributes(*e, 1);
        const Children<7> v = childrenOf<7>(*e);
        // childrenOf keeps just seven nodes, so an eighth would otherwise be dropped without
        // notice.
        if (v.count > 7) reject(*e, "an image entry has at most 7 child elements");
        ImageEntry entry;
        entry.name = valueOf(e->first_attribute());
        Widget::WidgetImage& layer = entry.layer;
        auto integer = [&v](size_t i) { return toInt(*v.at[i], textOf(*v.at[i])); };
        auto number = [&v](size_t i) { return toNumber(*v.at[i], textOf(*v.at[i])); };
        // Values missing at the end keep the defaults of WidgetImage: an entry with three children
        // sets x, y and flip and leaves colour, scale and angle alone.
        if (v.count > 0) layer.x = integer(0);
        if (v.count > 1) layer.y = integer(1);
        if (v.count > 2) layer.flip = integer(2);
        if (v.count > 3) layer.color = toColor(*v.at[3]);
        if (v.count > 4) layer.scaleX = number(4);
        if (v.count > 5) layer.scaleY = number(5);
        if (v.count > 6) layer.angle = number(6);
        d.images.push_back(std::move(entry));
    }
}

// The selected row, then one row per child text.
void readLists(const Node& property, WidgetDescription& d) {
    needAttributes(property, 1);
    d.listSelectedRow = toInt(property, valueOf(property.last_attribute()));
    if (elementCount(property) == 0) reject(property, "needs at least one row");
    auto model = std::make_unique<MyListModel>();
    for (const Node* row = firstElement(property); row != nullptr; row = followingElement(*row))
        model->addElement(std::string(textOf(*row)));
    // Handed over once all rows are in; a repeated lists element replaces the earlier model, which
    // is freed here.
    d.listModel = std::move(model);
}

// One tab: caption and width, a colour group, then the tab's widgets under the tab index.
void readTab(LoadContext& context, const Node& property, WidgetDescription& d) {
    needAttributes(property, 2);
    const auto* caption = property.first_attribute();
    const int width = toInt(property, valueOf(caption->next_attribute()));
    const int index = toInt(property, valueOf(property.last_attribute()));
    const Node* colors = firstElement(property);
    if (colors == nullptr) reject(property, "needs its colour group");
    elementCount(property);
    // Title and colours are pushed as a pair, so the same position in tabTitles and tabColors
    // belongs to the same tab; the widgets carry the index from the file instead.
    d.tabTitles.push_back({std::string(valueOf(caption)), width});
    d.tabColors.push_back(toColorGroup(*colors));
    for (const Node* e = followingElement(*colors); e != nullptr; e = followingElement(*e)) {
        // A type that makes no widget is left out, unlike in the widgets property, where a null
        // entry is kept.
        if (std::unique_ptr<Widget> widget = createWidget(context, *e)) d.tabWidgets.push_back({index, std::move(widget)});
    }
}

// Content of these types is built into a widget at once; content of another type only fills the
// content description.
bool isContainerType(std::string_view type) {
    return type == "TabBedArea" || type == "Container" || type == "AdjustContainer";
}

// ---- the property table

enum class Property {
    ActionId, NineGrid, TitleNineGrid, ClientNineGrid, TabBeginPosition, WidgetPosition, MaxTabHeight,
    RowHeight, GlobalSpace, Group, SelectedTab, Visible, Focusable, AdjustAlignment, AdjustVerAlignment,
    Selected, Opaque, ScrollbarWidth, Alignment, VerticalPolicy, HorizontalPolicy, Content, Colors,
    Dimension, Font, Images, Text, Lists, Tabs, Widgets, Columns, Padding, Unknown
};

struct PropertyName {
    std::string_view name;
    Property property;
};

// Names are compared exactly, case included, so a key has to be spelled as the layout files spell
// it, "srollbarwidth" among them. A new property needs an entry here, an enumerator and a case in
// readProperty.
constexpr PropertyName kProperties[] = {
    {"actionid", Property::ActionId},
    {"drawImage", Property::NineGrid},
    {"drawImage_title", Property::TitleNineGrid},
    {"drawImage_client", Property::ClientNineGrid},
    {"tabbeginposition", Property::TabBeginPosition},
    {"widgetposition", Property::WidgetPosition},
    {"maxtabheight", Property::MaxTabHeight},
    {"rowheight", Property::RowHeight},
    {"globalSpace", Property::GlobalSpace},
    {"group", Property::Group},
    {"selectedTab", Property::SelectedTab},
    {"visible", Property::Visible},
    {"focusable", Property::Focusable},
    {"adjustalignment", Property::AdjustAlignment},
    {"adjustveralignment", Property::AdjustVerAlignment},
    {"selected", Property::Selected},
    {"opaque", Property::Opaque},
    {"srollbarwidth", Property::ScrollbarWidth},
    {"alignment", Property::Alignment},
    {"v_policy", Property::VerticalPolicy},
    {"h_policy", Property::HorizontalPolicy},
    {"content", Property::Content},
    {"colors", Property::Colors},
    {"dimension", Property::Dimension},
    {"font", Property::Font},
    {"Images", Property::Images},
    {"text", Property::Text},
    {"lists", Property::Lists},
    {"tabs", Property::Tabs},
    {"widgets", Property::Widgets},
    {"columns", Property::Columns},
    {"padding", Property::Padding},
};

Property propertyOf(std::string_view name) {
    for (const PropertyName& p : kProperties) {
        if (p.name == name) return p.property;
    }
    return Property::Unknown;
}

// Other text leaves the policy as it was, which is 0 in a fresh description.
void readPolicy(std::string_view text, int& policy) {
    if (text == "show_always") {
        policy = 0;
    } else if (text == "show_never") {
        policy = 1;
    } else if (text == "show_auto") {
        policy = 2;
    }
}

// Reads one property element; false when it ends the reading of the widget element.
bool readProperty(LoadContext& context, WidgetDescription& d, WidgetDescription& content, const Node& p) {
    // The string members assigned from this view below copy it, so the description does not depend
    // on the parsed document.
    const std::string_view text = textOf(p);
    auto integer = [&p, text] { return toInt(p, text); };
    switch (propertyOf(nameOf(p))) {
        case Property::ActionId: d.actionId = text; break;
        case Property::NineGrid: readNineGrid(p, d.nineGridOn, d.nineGrid); break;
        case Property::TitleNineGrid: readNineGrid(p, d.titleNineGridOn, d.titleNineGrid); break;
        case Property::ClientNineGrid: readNineGrid(p, d.clientNineGridOn, d.clientNineGrid); break;
        case Property::TabBeginPosition: d.tabBeginPosition = integer(); break;
        case Property::WidgetPosition: d.widgetPosition = integer(); break;
        case Property::MaxTabHeight: d.tabHeight = integer(); break;
        case Property::RowHeight: d.rowHeight = integer(); break;
        case Property::GlobalSpace: d.rowSpacing = integer(); break;
        case Property::Group:
            d.group = text;
            d.groupMaxSelection = p.first_attribute() ? toInt(p, valueOf(p.first_attribute())) : 1;
            break;
        case Property::SelectedTab: d.selectedTab = integer(); break;
        case Property::Visible: d.visible = toFlag(text); break;
        case Property::Focusable: d.focusable = toFlag(text); break;
        case Property::AdjustAlignment: d.adjustAlignment = toFlag(text); break;
        case Property::AdjustVerAlignment: d.adjustVerAlignment = toFlag(text); break;
        case Property::Selected: d.selected = toFlag(text); break;
        case Property::Opaque: d.opaque = toFlag(text); break;
        case Property::ScrollbarWidth: d.scrollbarWidth = integer(); break;
        case Property::Alignment:
            needAttributes(p, 1);
            // A single attribute is enough and then sets both alignments, being first and last at
            // once.
            d.horizontalAlignment = toInt(p, valueOf(p.first_attribute()));
            d.verticalAlignment = toInt(p, valueOf(p.last_attribute()));
            break;
        case Property::VerticalPolicy: readPolicy(text, d.verticalPolicy); break;
        case Property::HorizontalPolicy: readPolicy(text, d.horizontalPolicy); break;
        case Property::Content:
            // Without attributes it ends the widget element's properties.
            if (p.first_attribute() == nullptr) return false;
            if (isContainerType(valueOf(p.first_attribute()))) {
                // createWidget reads p as a widget element in its own right. A content still
                // pending from before is destroyed by the assignment.
                context.pendingContent = createWidget(context, p);
            } else {
                // A content nested in this content is described in scratch and dropped with it,
                // while a container built on the way still ends up in context.pendingContent.
                WidgetDescription scratch;
                parseProperties(context, content, scratch, p);
            }
            break;
        case Property::Colors: readColors(p, d); break;
        case Property::Dimension: readDimension(p, d); break;
        case Property::Font: readFont(p, d); break;
        case Property::Images: readImages(p, d); break;
        case Property::Text: d.text = text; break;
        case Property::Lists: readLists(p, d); break;
        case Property::Tabs: readTab(context, p, d); break;
        case Property::Widgets:
            // Null results are pushed too, so positions in children match the order of the widget
            // elements in the file.
            forEachWidgetElement(p, true, [&](const Node& e) { d.children.push_back(createWidget(context, e)); });
            break;
        case Property::Columns: d.columns = integer(); break;
        case Property::Padding: readPadding(p, d); break;
        // An element with an unlisted name is skipped without an error.
        case Property::Unknown: break;
    }
    return true;
}

}  // namespace

// ---- parseProperties

void parseProperties(LoadContext& context, WidgetDescription& description, WidgetDescription& content,
                     const Node& element) {
    if (element.first_attribute() == nullptr) reject(element, "a widget element needs its type attribute");
    // Type and caption go by position, not by attribute name; an element with one attribute has
    // its type as its caption too.
    description.type = valueOf(element.first_attribute());
    description.caption = valueOf(element.last_attribute());
    // Properties are applied in file order on top of what the description already holds, so for a
    // repeated single value the last one counts.
    for (const Node* p = firstElement(element); p != nullptr; p = followingElement(*p)) {
        if (!readProperty(context, description, content, *p)) return;
    }
}

// build runs during the walk, so when stray text or an exception stops it, the widgets made so far
// belong to whatever build stored them in; nothing is undone here.
void forEachWidgetElement(const Node& parent, bool needOne, const std::function<void(const Node&)>& build) {
    size_t count = 0;
    for (const Node* node = parent.first_node(); node != nullptr; node = node->next_sibling()) {
        if (isCharacterData(*node)) reject(parent, "character data among its widget elements");
        if (node->type() != rapidxml::node_element) continue;
        ++count;
        build(*node);
    }
    if (needOne && count == 0) reject(parent, "needs at least one widget element");
}

}  // namespace gui::layout
