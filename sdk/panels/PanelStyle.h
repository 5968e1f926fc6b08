#pragma once
// The look that the panels share: the input field's colours and border, the blue action button,
// lines, the centred title, the back area, and the drop lists' heights. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Button.h"
#include "platform/ScrollView.h"

namespace sdk {

class QDUITextField;

namespace look {
inline const Color kFieldText = Color::rgb(111, 114, 120);
inline const Color kPlaceholder = Color::rgb(174, 174, 174);
inline const Color kLine = Color::rgb(170, 177, 187);
inline const Color kDark = Color::rgb(51, 51, 51);
inline const Color kLink = Color::rgb(111, 155, 235);
inline const Color kHint = Color::rgb(90, 102, 127);
inline const Color kWhite{1, 1, 1, 1};
inline const Color kClear{0, 0, 0, 0};
}  // namespace look

// Text colour (111, 114, 120), placeholder colour (174, 174, 174), font 22 on a tablet (17
// otherwise), and a white background with a 0.5-point border in (170, 177, 187), corner radius 4.
void styleInputField(QDUITextField& field, bool tablet);
// A field of that style with a picture of iconWidth by iconHeight as its left view.
std::shared_ptr<QDUITextField> makeIconField(Rect frame, bool tablet, const std::string& placeholder,
                                             std::shared_ptr<const Image> icon, float iconWidth, float iconHeight);
// An SDK-blue button with a white title (white at 0.2 while pressed) in font 20.
std::shared_ptr<Button> makeBlueButton(Rect frame, const std::string& title, float cornerRadius);
// A plain view filled with colour, taking no touches.
std::shared_ptr<View> makeLine(Rect frame, Color colour);
// A centred title in font 20 that shrinks to fit its width.
std::shared_ptr<Label> makeTitleLabel(Rect frame, const std::string& text);
// The back area: a view holding "qdsdk.bundle/back.png" (fitted) at 0.107, 0.22, 0.22, 0.66 of the
// area, calling back on a tap.
std::shared_ptr<View> makeBackArea(Rect frame, std::shared_ptr<const Image> arrow,
                                   std::function<void()> back);
// A drop list (a table) of the given texts in (111, 114, 120) at font 15, rows of rowHeight;
// picking a row calls selected with it; decorate may add views to each row's cell.
std::shared_ptr<TableView> makeDropList(Rect frame, float rowHeight, std::vector<std::string> rows,
                                        std::function<void(size_t row)> selected,
                                        std::function<void(TableViewCell&, size_t row)> decorate = {});
// The header of a panel of width w: the back area at (0, 0, 0.194 w, 0.117 h) when back is given
// (returned, else null), the title at titleFrame, and the separator line of lineHeight at 0.136 h.
std::shared_ptr<View> addPanelHeader(View& content, float w, float h, Rect titleFrame,
                                     const std::string& title, float lineHeight,
                                     std::shared_ptr<const Image> arrow, std::function<void()> back);
// The height of a drop list of n rows (n x 0.09 h on a tablet, n x 0.14 h on a phone), three rows
// high at most; and the height of one row.
float dropListHeight(size_t rows, float panelHeight, bool tablet);
float dropListRowHeight(float panelHeight, bool tablet);

}  // namespace sdk
