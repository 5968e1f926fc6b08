#pragma once
// Deep copies of widget trees: the scripts stamp out rows and cells from a template a layout built, and
// the adjust container fills a fixed grid with copies of its first widget. Game thread only.

#include <memory>
#include <string>

namespace gui {

class Font;
class UiImagefont;
class Widget;

// A new widget of the source's type with its look, texts, font, image layers and layout settings, every
// child copied the same way. Ten types copy: "ScrollArea", "Container", "AdjustContainer", "Button",
// "Label", "CheckBox", "RadioButton", "ListBox", "TextField", "TextBox"; any other (a drop-down, a tabbed
// area) gives null, and a child of such a type is left out of its copied parent. Selections are not
// copied; a copied radio button joins the source's group.
//
// Ids: with a naming text and a source id, the naming text followed by the source id; otherwise "0x%p"
// of the copy. The copy owns its children, fonts and images; it shares none of them with the source.
std::unique_ptr<Widget> cloneWidget(const Widget* source, const char* namingText);

// A new font with the source's size, row height and effects; null for none.
std::unique_ptr<UiImagefont> cloneFont(const Font* font);

std::string concatText(const std::string& prefix, const std::string& text);

// The adjust container's copier of a fixed grid's first cell: a copy without a naming text.
Widget* copyGridCell(Widget* original);

}  // namespace gui
