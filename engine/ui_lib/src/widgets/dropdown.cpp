// Drop-down: header with the selected row and a drop button, the list unfolded below it in a scroll area,
// modal mouse input while open.
//
// Sections: construction; parts and colours; folding; drawing; input.
#include "gui/widgets/dropdown.h"

#include "gui/exception.h"
#include "gui/font.h"
#include "gui/graphics.h"
#include "gui/image.h"
#include "gui/widgets/listbox.h"
#include "gui/widgets/scrollarea.h"
#include "shading.h"

namespace gui {

namespace {
constexpr const char* kFile = "engine/ui_lib/src/widgets/dropdown";
}  // namespace

// Construction

DropDown::DropDown(MyListModel* model, ScrollArea* scrollArea, ListBox* listBox, bool ownsModel) {
    setWidth(100);
    setFocusable(true);
    setWidgetType("DropDown");
    setInternalFocusHandler(&internalFocusHandler_);
    // A part passed as null is created here and marked internal. Only internal parts are deleted
    // in the destructor and follow the colour setters; parts passed in stay the caller's.
    internalScrollArea_ = scrollArea == nullptr;
    internalListBox_ = listBox == nullptr;
    scrollArea_ = internalScrollArea_ ? new ScrollArea() : scrollArea;
    listBox_ = internalListBox_ ? new ListBox() : listBox;
    scrollArea_->setContent(listBox_, false);
    add(scrollArea_);
    listBox_->addActionListener(this);
    listBox_->addSelectionListener(this);
    listBox_->addDeathListener(this);
    ownsModel_ = ownsModel;
    listBox_->setListModel(model, false);
    // A list without a selection starts on its first row, so the header has something to show.
    if (listBox_->getSelected() < 0) listBox_->setSelected(0);
    scrollArea_->setOpaque(false);
    listBox_->setWidgetType("Drop_ListBox");
    addMouseListener(this);
    addKeyListener(this);
    addFocusListener(this);
    // Must be set before adjustHeight, which builds the folded height from it. A font height of 14
    // gives a header of 16.
    headerHeight_ = getFont()->getHeight() + 2;
    adjustHeight();
}

DropDown::~DropDown() {
    // A list box passed in may outlive the drop-down or be gone already, so it is checked first
    // and then freed of its listener pointers to this object.
    if (listBox_ != nullptr && widgetExists(listBox_)) {
        listBox_->removeActionListener(this);
        listBox_->removeSelectionListener(this);
        listBox_->removeDeathListener(this);
    }
    // The scroll area goes before the list box it holds as content.
    if (internalScrollArea_ && scrollArea_ != nullptr) delete scrollArea_;
    if (internalListBox_ && listBox_ != nullptr) {
        // The model is reached through the list box, so it has to be deleted first. An owned model
        // is deleted only along with an internal list box.
        if (ownsModel_) delete listBox_->getListModel();
        delete listBox_;
    }
    listBox_ = nullptr;
    // The base must not keep a pointer to the focus handler member once it is gone.
    setInternalFocusHandler(nullptr);
}

void DropDown::death(const Event& event) {
    Widget* source = event.getSource();
    if (source == listBox_) {
        // Clearing the pointer lets the null checks elsewhere work. The base is not told, because
        // the list box was added to the scroll area and not to this container.
        listBox_ = nullptr;
        return;
    }
    if (source == scrollArea_) scrollArea_ = nullptr;
    BasicContainer::death(event);
}

// Parts and colours

void DropDown::setListModel(MyListModel* model, bool ownsModel) {
    if (listBox_ == nullptr) return;
    MyListModel* old = listBox_->getListModel();
    listBox_->setListModel(model, false);
    // The drop-down's own list would otherwise lose an owned model.
    if (ownsModel_ && internalListBox_ && old != model) delete old;
    // Updated only after the delete above, which needs the flag as it applied to the old model.
    ownsModel_ = ownsModel;
    if (listBox_->getSelected() < 0) listBox_->setSelected(0);
    adjustHeight();
}

MyListModel* DropDown::getListModel() const {
    return listBox_ != nullptr ? listBox_->getListModel() : nullptr;
}

int DropDown::getSelected() const {
    // -1 stands for no selection and also for a list box that has died.
    return listBox_ != nullptr ? listBox_->getSelected() : -1;
}

void DropDown::setSelected(int index) {
    // Negative values are ignored, so the selection cannot be cleared through this method.
    if (index >= 0 && listBox_ != nullptr) listBox_->setSelected(index);
}

void DropDown::addElement(const std::string& text) {
    if (listBox_ != nullptr) listBox_->addElement(text);
}

void DropDown::setFoldedHeight(int height) {
    headerHeight_ = height;
    // The rows take the same height as the header, which changes the list height, so adjustHeight
    // must follow.
    if (listBox_ != nullptr) listBox_->setCellHeight(height);
    adjustHeight();
}

void DropDown::setNineGridRect(const Rectangle& rectangle, int which) {
    // 1 sets the grid of the drop-down itself; any other value sets the one for the focus layer,
    // which the list box shares.
    if (which == 1) {
        setNineGrid(rectangle);
        return;
    }
    focusNineGrid_ = rectangle;
    if (listBox_ != nullptr) listBox_->setNineGrid(rectangle);
}

void DropDown::setBaseColor(const Color& color) {
    // Only internal parts take the colour; a scroll area or list box passed in keeps its own. The
    // other colour setters follow the same rule.
    if (internalScrollArea_ && scrollArea_ != nullptr) scrollArea_->setBaseColor(color);
    if (internalListBox_ && listBox_ != nullptr) listBox_->setBaseColor(color);
    BasicContainer::setBaseColor(color);
}

void DropDown::setBackgroundColor(const Color& color) {
    if (internalScrollArea_ && scrollArea_ != nullptr) scrollArea_->setBackgroundColor(color);
    if (internalListBox_ && listBox_ != nullptr) listBox_->setBackgroundColor(color);
    BasicContainer::setBackgroundColor(color);
}

void DropDown::setForegroundColor(const Color& color) {
    if (internalScrollArea_ && scrollArea_ != nullptr) scrollArea_->setForegroundColor(color);
    if (internalListBox_ && listBox_ != nullptr) listBox_->setForegroundColor(color);
    BasicContainer::setForegroundColor(color);
}

void DropDown::setSelectionColor(const Color& color) {
    BasicContainer::setSelectionColor(color);
    if (internalListBox_ && listBox_ != nullptr) listBox_->setSelectionColor(color);
}

void DropDown::setCornerRadius(unsigned radius) {
    BasicContainer::setCornerRadius(radius);
    // Unlike the colours, the radius also goes to a list box that was passed in, and
    // getCornerRadius reads it back from there.
    if (listBox_ != nullptr) listBox_->setCornerRadius(radius);
}

unsigned DropDown::getCornerRadius() const {
    return listBox_ != nullptr ? listBox_->getCornerRadius() : BasicContainer::getCornerRadius();
}

Rectangle DropDown::getChildrenArea() {
    // Folded up, there is no room for children. Open, the area lies below the header inside a 1
    // pixel frame: width 100, height 118 and header 16 give 98 x 100 at (1, 17).
    if (!droppedDown_) return Rectangle();
    return Rectangle(1, static_cast<float>(foldedUpHeight_ + 1), dimension_.width - 2,
                     dimension_.height - static_cast<float>(foldedUpHeight_) - 2);
}

void DropDown::valueChanged(const SelectionEvent& event) {
    // Listeners get an event whose source is the drop-down, not the inner list box.
    const SelectionEvent mine(this);
    // Iterating over a copy keeps the loop valid if a listener changes the list or deletes the
    // drop-down.
    const std::list<SelectionListener*> listeners = selectionListeners_;
    for (SelectionListener* listener : listeners) {
        listener->valueChanged(mine);
        if (!widgetExists(this)) return;
    }
}

// Folding

void DropDown::adjustHeight() {
    // Callers that can run after a part has died must check first, as the event handlers do with
    // hasParts.
    if (scrollArea_ == nullptr) throw Exception("Scroll area has been deleted.", "?", kFile, __LINE__);
    if (listBox_ == nullptr) throw Exception("List box has been deleted.", "?", kFile, __LINE__);
    const int list = listBox_->getHeight();
    // This is the folded height; it stays unless the list is open and there is a parent to measure
    // against.
    setHeight(headerHeight_);
    if (droppedDown_ && getParent() != nullptr) {
        // Space from the top of the drop-down to the bottom of the parent's area. With 200 high, y
        // 150 and header 16, room is 50: a list of 100 is cut to a scroll area of 32, while a list
        // of 20 fits and gives a height of 38.
        const int room = static_cast<int>(getParent()->getChildrenArea().height) - getY();
        if (list > room - headerHeight_ - 2) {
            scrollArea_->setHeight(room - headerHeight_ - 2);
            setHeight(room);
        } else {
            setHeight(list + headerHeight_ + 2);
            scrollArea_->setHeight(list);
        }
    }
    scrollArea_->setWidth(getWidth());
    // The list width comes from the scroll area's inner width, so the scroll area has to be sized
    // first.
    listBox_->setWidth(static_cast<int>(scrollArea_->getChildrenArea().width));
    // The position is relative to getChildrenArea, so 0, 0 lies just below the header.
    scrollArea_->setPosition(0, 0);
}

void DropDown::dropDown() {
    if (!droppedDown_) {
        // Set before adjustHeight, which reads it to choose the open size.
        droppedDown_ = true;
        // Must be saved before adjustHeight enlarges the widget; drawing and hit tests use it as
        // the header height while the list is open.
        foldedUpHeight_ = getHeight();
        adjustHeight();
        if (getParent() != nullptr) getParent()->moveToTop(this);
    }
    // Also runs when the list is already open, so calling dropDown again gives the list box the
    // focus back.
    if (listBox_ != nullptr && listBox_->_getFocusHandler() != nullptr) listBox_->requestFocus();
}

void DropDown::foldUp() {
    if (!droppedDown_) return;
    droppedDown_ = false;
    adjustHeight();
    // The list box is no longer shown, so it must not keep the inner focus.
    internalFocusHandler_.focusNone();
}

void DropDown::focusLost(const Event& event) {
    // foldUp reaches adjustHeight, which throws if a part is missing, hence the check.
    if (hasParts()) foldUp();
    internalFocusHandler_.focusNone();
}

void DropDown::action(const ActionEvent& event) {
    // An action from the list box closes the list and frees the mouse before listeners hear of it,
    // so they find the drop-down folded.
    if (hasParts()) foldUp();
    dropModalMouseInput();
    distributeActionEvent();
}

bool DropDown::holdsModalMouseInput() const {
    return _getFocusHandler() != nullptr && _getFocusHandler()->getModalMouseInputFocused() == this;
}

// Modal mouse input is taken only when free: another holder keeps it rather than raising here.
void DropDown::takeModalMouseInput() {
    FocusHandler* handler = _getFocusHandler();
    if (handler != nullptr && handler->getModalMouseInputFocused() == nullptr) requestModalMouseInputFocus();
}

void DropDown::dropModalMouseInput() {
    releaseModalMouseInputFocus();
}

// Drawing

void DropDown::lendListLayers() {
    std::vector<Image*> wanted;
    // The caller must ensure a list box and at least three images, since index 2 is read
    // unchecked. With five, the list box receives layers 2, 4 and 3 in that order.
    if (images_.size() >= 5) {
        wanted = {images_[2].image, images_[4].image, images_[3].image};
    } else {
        wanted = {images_[2].image};
    }
    // This runs on each draw of an open list, so the list box's images are rebuilt only when the
    // set has changed or its layers are switched off.
    if (wanted == lentLayers_ && listBox_->isDrawImageLayers()) return;
    lentLayers_ = wanted;
    listBox_->clearImages(true);
    for (Image* image : wanted) listBox_->addImage(true, image, false, 0, Color(), 0, 1, 1, 0, 0);
}

void DropDown::drawHeader(Graphics* graphics) {
    const ViewFactors* f = getDrawFactors();
    const bool layers = isDrawImageLayers();
    const ClipRectangle& clip = graphics->getCurrentClipArea();
    // Size copied out now, because clip is a reference and pushClipArea below changes the current
    // area.
    const float cw = clip.width;
    const float ch = clip.height;
    if (layers && images_.size() >= 4) {
        drawLayer(graphics, 3);
    } else {
        graphics->setColor(getBackgroundColor());
        graphics->fillRectangle(Rectangle(0, 0, cw, ch), f, 0);
    }
    if (isFocused()) {
        if (layers && images_.size() >= 5) {
            const WidgetImage& focus = images_[4];
            // If no nine-grid is drawn, the focus image is drawn whole instead.
            if (!drawImageNineGrid(graphics, focus, focusNineGrid_, 0, 0, focus.scaleX, focus.scaleY))
                graphics->drawFlippedImage(focus.image, focus.flip, f, 0, 0, 1, 1, 0);
        } else {
            graphics->setColor(getSelectionColor());
            // Leaves the square at the right free for the button: an area of 98 x 14 is filled 84
            // wide, and the button starts at x 84.
            graphics->fillRectangle(Rectangle(0, 0, cw - ch, ch), f, static_cast<int>(getCornerRadius()));
            graphics->setColor(getForegroundColor());
        }
    }
    MyListModel* model = getListModel();
    if (model != nullptr && getSelected() >= 0) {
        Font* font = getFont();
        graphics->setColor(getForegroundColor());
        graphics->setFont(font);
        graphics->drawText(model->getElementAt(getSelected()), 1, (headerHeight_ - font->getHeight()) / 2, f,
                           Graphics::LEFT);
    }
    if (graphics->pushClipArea(Rectangle(cw - ch, 0, ch, ch))) drawButton(graphics);
    // Runs whatever pushClipArea returned, so each push keeps its pop.
    graphics->popClipArea();
}

void DropDown::draw(Graphics* graphics) {
    const ViewFactors* f = getDrawFactors();
    const int w = getWidth();
    // While open, getHeight includes the list, so the header frame uses the saved folded height.
    const int h = droppedDown_ ? foldedUpHeight_ : getHeight();
    const Color highlight = shaded(getBaseColor(), 0x30);
    const Color shadow = shaded(getBaseColor(), -0x30);
    // The shadow is on the top and left, which gives the header a sunken look.
    graphics->setColor(shadow);
    graphics->drawLine(0, 0, w - 1, 0, f);
    graphics->drawLine(0, 1, 0, h - 2, f);
    graphics->setColor(highlight);
    graphics->drawLine(w - 1, 0, w - 1, h - 1, f);
    graphics->drawLine(0, h - 1, w - 1, h - 1, f);
    if (graphics->pushClipArea(Rectangle(1, 1, static_cast<float>(w - 2), static_cast<float>(h - 2))))
        drawHeader(graphics);
    graphics->popClipArea();
    if (!droppedDown_) return;
    if (isDrawImageLayers() && images_.size() >= 3 && listBox_ != nullptr) {
        lendListLayers();
        // With five images the layers make up the whole list, so the plain outline below is
        // skipped.
        if (images_.size() >= 5) {
            drawChildren(graphics);
            return;
        }
    }
    graphics->setColor(shadow);
    graphics->drawRectangle(Rectangle(0, static_cast<float>(foldedUpHeight_), static_cast<float>(w),
                                      dimension_.height - static_cast<float>(foldedUpHeight_)),
                            f, 0);
    drawChildren(graphics);
}

void DropDown::drawButton(Graphics* graphics) {
    const ViewFactors* f = getDrawFactors();
    if (isDrawImageLayers() && !images_.empty()) {
        if (pushed_ && images_.size() == 1) {
            // With one image the pushed state is shown by moving it 1 pixel right and down; from
            // two on, layer 1 is used.
            drawLayerPlain(graphics, 0, 1, 1);
        } else {
            drawLayerPlain(graphics, pushed_ ? 1 : 0, 0, 0);
        }
        return;
    }
    const ClipRectangle& clip = graphics->getCurrentClipArea();
    const int w = static_cast<int>(clip.width);
    const int h = static_cast<int>(clip.height);
    Color face = getBaseColor();
    Color highlight = shaded(face, 0x30);
    Color shadow = shaded(face, -0x30);
    int offset = 0;
    if (pushed_) {
        // The face changes first, since the swapped highlight and shadow are derived from the
        // pushed face.
        face = shaded(face, -0x30);
        highlight = shaded(face, -0x30);
        shadow = shaded(face, 0x30);
        offset = 1;
    }
    graphics->setColor(highlight);
    graphics->drawLine(0, 0, w - 1, 0, f);
    graphics->drawLine(0, 1, 0, h - 1, f);
    graphics->setColor(shadow);
    graphics->drawLine(w - 1, 1, w - 1, h - 1, f);
    graphics->drawLine(1, h - 1, w - 2, h - 1, f);
    graphics->setColor(face);
    graphics->fillRectangle(Rectangle(1, 1, static_cast<float>(w - 2), static_cast<float>(h - 2)), f, 0);
    graphics->setColor(getForegroundColor());
    // The arrow, centred by the height since the button is square.
    const int n = h / 3;
    const int cx = offset + h / 2;
    const int cy = offset + h * 2 / 3;
    // Draws from the tip upwards, each row 2 pixels wider. With h 14 and no offset, n is 4, cx 7
    // and cy 9: the tip is at (7, 9) and the top row runs from x 4 to 10 at y 6.
    for (int i = 0; i < n; ++i) graphics->drawLine(cx - i, cy - i, cx + i, cy - i, f);
}

// Input

void DropDown::keyPressed(KeyEvent& event) {
    if (event.isConsumed() || !hasParts()) return;
    const int key = event.getKey().getValue();
    // Enter and Space only open the list; when it is open they are left unconsumed here.
    if ((key == Key::ENTER || key == Key::SPACE) && !droppedDown_) {
        dropDown();
        event.consume();
    } else if (key == Key::UP) {
        // Row 0 is the upper limit, but the key is consumed there as well.
        if (getSelected() > 0) setSelected(getSelected() - 1);
        event.consume();
    } else if (key == Key::DOWN) {
        // With nothing selected (-1), Down moves to row 0.
        if (getSelected() >= -1) listBox_->setSelected(getSelected() + 1);
        event.consume();
    }
}

void DropDown::mousePressed(MouseEvent& event) {
    const float x = event.getX();
    const float y = event.getY();
    const bool left = event.getButton() == MouseEvent::LEFT;
    const bool fromHere = event.getSource() == this;
    // While the list is open the height includes it, so a press on the list counts as inside; the
    // header case below therefore tests against foldedUpHeight_.
    const bool inside = x >= 0 && x < dimension_.width && y >= 0 && y < dimension_.height;
    if (hasParts()) {
        // Presses that come from a child have another source, so they neither open nor close the
        // list here.
        if (inside && left && !droppedDown_ && fromHere) {
            pushed_ = true;
            dropDown();
            takeModalMouseInput();
        } else if (y >= 0 && y < static_cast<float>(foldedUpHeight_) && x >= 0 && x < dimension_.width && left &&
                   droppedDown_ && fromHere) {
            pushed_ = false;
            foldUp();
            dropModalMouseInput();
        } else if (!inside) {
            // A press outside can arrive while modal mouse input is held. It folds the list but
            // keeps the modal input, which mouseReleased gives up when the button comes up
            // outside.
            pushed_ = false;
            foldUp();
        }
    }
    if (widgetExists(this)) distributeTouchEvent(event, TOUCH_PRESS, isPointerInside());
}

void DropDown::mouseReleased(MouseEvent& event) {
    const float x = event.getX();
    const float y = event.getY();
    const bool left = event.getButton() == MouseEvent::LEFT;
    const bool inside = x >= 0 && x < dimension_.width && y >= 0 && y < dimension_.height;
    if (dragged_) pushed_ = false;
    if (!inside && left && holdsModalMouseInput()) {
        dropModalMouseInput();
        // Dragging out of the drop-down and letting go there closes the list; without a drag only
        // the modal input is released.
        if (dragged_ && hasParts()) foldUp();
    } else if (left) {
        pushed_ = false;
    }
    // Cleared only after both tests above have used it, so the next press starts without a drag.
    dragged_ = false;
    distributeTouchEvent(event, TOUCH_RELEASE, isPointerInside());
}

void DropDown::mouseDragged(MouseEvent& event) {
    dragged_ = true;
    distributeTouchEvent(event, TOUCH_DRAG, isPointerInside());
    event.consume();
}

void DropDown::mousePressReleased(MouseEvent& press, MouseEvent& release) {
    distributeSlideEvent(press, release, true);
}

void DropDown::mouseWheelMovedUp(MouseEvent& event) {
    // Wheel events from a child, such as the open list, have another source and are not used to
    // change the selection here.
    if (!isFocused() || event.getSource() != this || !hasParts()) return;
    event.consume();
    if (getSelected() > 0) setSelected(getSelected() - 1);
}

void DropDown::mouseWheelMovedDown(MouseEvent& event) {
    if (!isFocused() || event.getSource() != this || !hasParts()) return;
    event.consume();
    // From no selection (-1) this goes to row 0.
    setSelected(getSelected() + 1);
}

}  // namespace gui
