/*
 * Shares caption layout, centring and drag or slide reporting among text widgets; a new font or
 * size realigns the caption only while adjustAlignment_ is set.
 */
#include "gui/widgets/captionwidget.h"

namespace gui {

void CaptionWidget::setCaptionWrap(bool wrap, int width) {
    Widget::setCaptionWrap(wrap, width);
    captionText_.setWrap(wrap, width);
}

void CaptionWidget::fontChanged() {
    if (adjustAlignment_) adjustAlignment();
}

void CaptionWidget::widgetResized(const WidgetEvent& event) {
    if (adjustAlignment_) adjustAlignment();
}

void CaptionWidget::mousePressReleased(MouseEvent& press, MouseEvent& release) {
    distributeSlideEvent(press, release, isPointerInside());
}

void CaptionWidget::layoutCaption(const std::string& caption, int width, int height, bool realign) {
    caption_ = caption;
    captionText_.setSize(width, height);
    captionText_.setText(caption, getFont());
    // Realigning comes last because centring reads the size of the text just laid out.
    if (realign && adjustAlignment_) adjustAlignment();
}

void CaptionWidget::centreCaption(bool floorSlack) {
    const int dw = getWidth() - captionText_.getWidth();
    const int dh = getHeight() - captionText_.getHeight();
    // The two modes differ for captions that overflow: with dw at -3, floorSlack gives 0, while
    // plain division gives -1 and shifts the text left.
    const int x = floorSlack && dw < 2 ? 0 : dw / 2;
    const int y = floorSlack && dh < 2 ? 0 : dh / 2;
    setAlign(x, y, getAlign().kind);
}

void CaptionWidget::dragged(MouseEvent& event, bool checkClick) {
    if (checkClick) isClick(event);
    distributeTouchEvent(event, TOUCH_DRAG, isPointerInside());
    event.consume();
}

}  // namespace gui
