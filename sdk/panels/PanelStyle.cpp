/*
 * Builds the shared pieces that panels are assembled from: input fields, buttons, labels, lines,
 * headers and drop lists. The makers return detached views for the caller to place, while
 * addPanelHeader attaches its pieces itself. No state is kept between calls, and sizes come from
 * the given frame or from fractions of the panel's width and height. A drop list's frame and rows
 * need the same panel height and tablet flag, or the two no longer match.
 */
#include "sdk/panels/PanelStyle.h"

#include <algorithm>

#include "sdk/panels/QDRadioButton.h"
#include "sdk/panels/QDUITextField.h"

namespace sdk {

void styleInputField(QDUITextField& field, bool tablet) {
    field.setTextColor(look::kFieldText);
    field.setPlaceholderColor(look::kPlaceholder);
    field.setFontSize(tablet ? 22 : 17);
    field.setBackgroundColor(look::kWhite);
    field.setBorderWidth(0.5f);
    field.setBorderColor(look::kLine);
    field.setCornerRadius(4);
    // Clipping keeps the field's content inside the rounded corners.
    field.setClipsToBounds(true);
    // Both side views stay visible whether or not the field is being edited, so a button placed
    // there can be tapped at any time.
    field.setLeftViewMode(TextField::ViewMode::kAlways);
    field.setRightViewMode(TextField::ViewMode::kAlways);
}

std::shared_ptr<QDUITextField> makeIconField(Rect frame, bool tablet, const std::string& placeholder,
                                             std::shared_ptr<const Image> icon, float iconWidth, float iconHeight) {
    auto field = std::make_shared<QDUITextField>(frame, tablet);
    styleInputField(*field, tablet);
    field->setPlaceholder(placeholder);
    field->setLeftView(std::make_shared<ImageView>(Rect{0, 0, iconWidth, iconHeight}, std::move(icon)));
    return field;
}

std::shared_ptr<Button> makeBlueButton(Rect frame, const std::string& title, float cornerRadius) {
    auto b = std::make_shared<Button>(frame);
    b->setBackgroundColor(sdkBlue());
    b->setTitle(title, ControlState::kNormal);
    b->setTitleColor(look::kWhite, ControlState::kNormal);
    b->setTitleColor({1, 1, 1, 0.2f}, ControlState::kHighlighted);
    b->titleLabel().setFontSize(20);
    b->setCornerRadius(cornerRadius);
    return b;
}

std::shared_ptr<View> makeLine(Rect frame, Color colour) {
    auto line = std::make_shared<View>(frame);
    line->setBackgroundColor(colour);
    line->setUserInteractionEnabled(false);
    return line;
}

std::shared_ptr<Label> makeTitleLabel(Rect frame, const std::string& text) {
    auto title = std::make_shared<Label>(frame);
    title->setText(text);
    title->setAlignment(TextAlignment::kCenter);
    title->setFontSize(20);
    title->setAdjustsFontSizeToFitWidth(true);
    return title;
}

std::shared_ptr<View> makeBackArea(Rect frame, std::shared_ptr<const Image> arrow,
                                   std::function<void()> back) {
    auto area = std::make_shared<View>(frame);
    const float bw = frame.width, bh = frame.height;
    auto picture =
        std::make_shared<ImageView>(Rect{0.107f * bw, 0.22f * bh, 0.22f * bw, 0.66f * bh}, std::move(arrow));
    picture->setContentMode(ContentMode::kScaleAspectFit);
    area->addSubview(picture);
    // The recognizer sits on the whole area, so a tap beside the arrow also goes back; the arrow's
    // frame spans just 0.107 to 0.327 of the width.
    area->addGestureRecognizer(std::make_shared<TapGestureRecognizer>(std::move(back)));
    return area;
}

std::shared_ptr<TableView> makeDropList(Rect frame, float rowHeight, std::vector<std::string> rows,
                                        std::function<void(size_t row)> selected,
                                        std::function<void(TableViewCell&, size_t row)> decorate) {
    auto table = std::make_shared<TableView>(frame);
    // Both callbacks share this one copy of the texts, which lives as long as the table keeps
    // them.
    auto texts = std::make_shared<std::vector<std::string>>(std::move(rows));
    table->setNumberOfRows([texts] { return texts->size(); });
    table->setConfigureCell([texts, decorate = std::move(decorate)](TableViewCell& cell, size_t row) {
        cell.textLabel().setText((*texts)[row]);
        cell.textLabel().setTextColor(look::kFieldText);
        cell.textLabel().setFontSize(15);
        // Runs after the text is styled, so decorate can override it; an empty function is
        // skipped.
        if (decorate) decorate(cell, row);
    });
    table->setDidSelectRow(std::move(selected));
    // Comes last because loading uses the callbacks set above.
    table->setRowHeight(rowHeight);  // also loads the rows
    return table;
}

std::shared_ptr<View> addPanelHeader(View& content, float w, float h, Rect titleFrame,
                                     const std::string& title, float lineHeight,
                                     std::shared_ptr<const Image> arrow, std::function<void()> back) {
    std::shared_ptr<View> area;
    // Without back the arrow goes unused and null is returned, yet the title and line are still
    // added. For w = 500 and h = 300 the area is 97 by 35.1 and the line starts at 40.8.
    if (back) {
        area = makeBackArea({0, 0, 0.194f * w, 0.117f * h}, std::move(arrow), std::move(back));
        content.addSubview(area);
    }
    content.addSubview(makeTitleLabel(titleFrame, title));
    content.addSubview(makeLine({0, 0.136f * h, w, lineHeight}, look::kLine));
    return area;
}

float dropListRowHeight(float panelHeight, bool tablet) {
    return (tablet ? 0.09f : 0.14f) * panelHeight;
}

float dropListHeight(size_t rows, float panelHeight, bool tablet) {
    // On a phone with a panel height of 300 a row is 42 high: two rows give 84, five are capped at
    // 126, and none give 0.
    return static_cast<float>(std::min<size_t>(rows, 3)) * dropListRowHeight(panelHeight, tablet);
}

}  // namespace sdk
