// The widget cloner: a copy by type, the steps every copy shares, the ids and the image layers.
#include "gui/widgetcloner.h"

#include <cstdio>

#include "gui/uiimagecache.h"
#include "gui/uiimagefont.h"
#include "gui/widgets/adjustingcontainer.h"
#include "gui/widgets/button.h"
#include "gui/widgets/checkbox.h"
#include "gui/widgets/container.h"
#include "gui/widgets/label.h"
#include "gui/widgets/listbox.h"
#include "gui/widgets/radiobutton.h"
#include "gui/widgets/scrollarea.h"
#include "gui/widgets/textbox.h"
#include "gui/widgets/textfield.h"

namespace gui {

namespace {

// "黑体" in the GBK code page; the font keeps the name and draws with the system font.
constexpr const char* kCloneFontName = "\xBA\xDA\xCC\xE5";

using FontPtr = std::unique_ptr<UiImagefont>;

// Clones each child with its whole subtree and passes on the same naming text, so descendants are
// named by the same rule. Children that cannot be cloned are skipped. add receives a released
// pointer and has to take ownership of it.
void copyChildren(const BasicContainer& source, const char* naming, auto add) {
    for (Widget* child : source.getChildren()) {
        if (std::unique_ptr<Widget> copy = cloneWidget(child, naming)) add(copy.release());
    }
}

// Button, label and check box (and radio button): caption wrap, alignment, dimension and caption.
void copyCaptionLook(const Widget& source, Widget& copy) {
    copy.setAdjustAlignment(source.getAdjustAlignment());
    copy.setCaptionWrap(source.isCaptionWrap(), source.getCaptionWrapWidth());
    // An explicit alignment is copied only while automatic adjustment is off; otherwise the copy
    // keeps the alignment it already has.
    if (!source.getAdjustAlignment()) {
        const Widget::Align& a = source.getAlign();
        copy.setAlign(a.x, a.y, a.kind);
    }
    copy.setDimension(source.getDimension());
    copy.setCaption(source.getCaption());
}

// Serves the classes whose look can be read entirely through Widget, so the source needs no cast.
// T must be default constructible. The font may be null, when the source has none of its own.
template <typename T>
std::unique_ptr<Widget> copyCaptioned(const Widget& source, FontPtr font) {
    auto copy = std::make_unique<T>();
    copy->setFont(font.release(), true);
    copyCaptionLook(source, *copy);
    return copy;
}

std::unique_ptr<Widget> copyScrollArea(const ScrollArea& source, const char* naming, FontPtr font) {
    // Cloned first because the scroll area takes its content in the constructor. Missing content,
    // or content of a type that does not copy, leaves the new area with null content.
    std::unique_ptr<Widget> content = cloneWidget(source.getContent(), naming);
    auto copy = std::make_unique<ScrollArea>(content.release(), true);
    copy->setAdjustAlignment(source.getAdjustAlignment());
    copy->setScrollbarWidth(source.getScrollbarWidth());
    copy->setVerticalScrollPolicy(source.getVerticalScrollPolicy());
    copy->setHorizontalScrollPolicy(source.getHorizontalScrollPolicy());
    copy->setFont(font.release(), true);
    return copy;
}

std::unique_ptr<Widget> copyContainer(const Container& source, const char* naming, FontPtr font) {
    auto copy = std::make_unique<Container>();
    copy->setAdjustAlignment(source.getAdjustAlignment());
    copy->setFont(font.release(), true);
    // Each child arrives finished from cloneWidget and is handed over as owned, while the
    // container's own size and colours follow later in copyCommon.
    copyChildren(source, naming, [&copy](Widget* child) { copy->add(child, true); });
    return copy;
}

// Always laid out in mode 1 with left and top alignment, whatever the source used.
std::unique_ptr<Widget> copyAdjustContainer(const AdjustContainer& source, const char* naming, FontPtr font) {
    auto copy = std::make_unique<AdjustContainer>();
    copy->setAdjustAlignment(source.getAdjustAlignment());
    copy->setFont(font.release(), true);
    copy->setMargins(source.getMargins());
    copyChildren(source, naming, [&copy](Widget* child) {
        copy->add(child, true, AdjustContainer::ALIGN_START, AdjustContainer::ALIGN_START);
    });
    // The counts come from the source, not from the children actually copied, so they stay the
    // same when a child was skipped.
    copy->setRowsAndColumns(source.getNumberOfRows(), source.getNumberOfColumns(), AdjustContainer::FIXED_COLUMNS);
    return copy;
}

std::unique_ptr<Widget> copyListBox(const ListBox& source, FontPtr font) {
    auto model = std::make_unique<MyListModel>();
    // Kept because the unique_ptr gives the model away on the next line; the list box owns it from
    // then on, and the rows are filled in through this pointer.
    MyListModel* rows = model.get();
    auto copy = std::make_unique<ListBox>(model.release(), true);
    copy->setFont(font.release(), true);
    copy->setAdjustAlignment(source.getAdjustAlignment());
    copy->setAutoNewLine(source.isAutoNewLine());
    copy->setRowHeight(source.getRowHeight());
    // Rows are copied one by one into the new model, so later changes to either list do not show
    // in the other. A source without a model gives an empty list.
    if (const MyListModel* from = source.getListModel()) {
        for (const std::string& row : from->getElements()) rows->addElement(row);
    }
    copy->setAutoTextLayout(source.isAutoTextLayout());
    // Text position and wrap width are carried over only when the source has automatic layout
    // switched off.
    if (!source.isAutoTextLayout()) copy->setTextLayout(source.getTextX(), source.getWrapWidth());
    return copy;
}

std::unique_ptr<Widget> copyTextField(const TextField& source, FontPtr font) {
    auto copy = std::make_unique<TextField>();
    copy->setFont(font.release(), true);
    copy->setAdjustAlignment(source.getAdjustAlignment());
    copy->setEditable(source.isEditable());
    copy->setText(source.getText());
    return copy;
}

// The text is the box's own text, line breaks and colour escapes included.
std::unique_ptr<Widget> copyTextBox(const TextBox& source, FontPtr font) {
    auto copy = std::make_unique<TextBox>();
    copy->setFont(font.release(), true);
    copy->setAdjustAlignment(source.getAdjustAlignment());
    copy->setEditable(source.isEditable());
    copy->setCaptionWrap(source.isCaptionWrap(), source.getCaptionWrapWidth());
    copy->setDimension(source.getDimension());
    // getSourceText is read rather than the caption that copyCaptionLook uses for buttons and
    // labels.
    copy->setText(source.getSourceText());
    copy->setAdjustAlignment(source.getAdjustAlignment());
    const Widget::Align& a = source.getAlign();
    copy->setAlign(a.x, a.y, a.kind);
    copy->setAdjustVerAlignment(source.getAdjustVerAlignment());
    return copy;
}

// The copy of the source's class by its type; null for a type that does not copy (or a widget whose
// class is not the one its type names).
std::unique_ptr<Widget> copyByType(const Widget& source, const char* naming, FontPtr font) {
    // The type string selects the branch, and the casts confirm the class before any
    // class-specific getter is used. Button, Label and CheckBox need no cast, as only Widget
    // getters are read for them. When no branch takes the font, it is freed on return.
    const std::string& type = source.getWidgetType();
    if (type == "ScrollArea") {
        if (auto* s = dynamic_cast<const ScrollArea*>(&source)) return copyScrollArea(*s, naming, std::move(font));
    } else if (type == "Container") {
        if (auto* c = dynamic_cast<const Container*>(&source)) return copyContainer(*c, naming, std::move(font));
    } else if (type == "AdjustContainer") {
        if (auto* a = dynamic_cast<const AdjustContainer*>(&source))
            return copyAdjustContainer(*a, naming, std::move(font));
    } else if (type == "Button") {
        return copyCaptioned<Button>(source, std::move(font));
    } else if (type == "Label") {
        return copyCaptioned<Label>(source, std::move(font));
    } else if (type == "CheckBox") {
        return copyCaptioned<CheckBox>(source, std::move(font));
    } else if (type == "RadioButton") {
        if (auto* r = dynamic_cast<const RadioButton*>(&source)) {
            std::unique_ptr<Widget> copy = copyCaptioned<RadioButton>(source, std::move(font));
            // The cast holds because copyCaptioned has just created a RadioButton. Group info is
            // the one thing the shared caption steps do not cover.
            static_cast<RadioButton&>(*copy).setGroupInfo(r->getGroupInfo());
            return copy;
        }
    } else if (type == "ListBox") {
        if (auto* l = dynamic_cast<const ListBox*>(&source)) return copyListBox(*l, std::move(font));
    } else if (type == "TextField") {
        if (auto* t = dynamic_cast<const TextField*>(&source)) return copyTextField(*t, std::move(font));
    } else if (type == "TextBox") {
        if (auto* t = dynamic_cast<const TextBox*>(&source)) return copyTextBox(*t, std::move(font));
    }
    return nullptr;
}

// Every copy: nine-grid, type, colours, its own visibility and focusability, frame, opacity, dimension
// and alignment flags.
void copyCommon(const Widget& source, Widget& copy) {
    copy.setNineGrid(source.getNineGrid());
    // copyByType selects by this string, so carrying it over lets the copy be cloned in turn.
    copy.setWidgetType(source.getWidgetType());
    copy.setForegroundColor(source.getForegroundColor());
    copy.setBackgroundColor(source.getBackgroundColor());
    copy.setBaseColor(source.getBaseColor());
    copy.setFrameColor(source.getFrameColor());
    copy.setSelectionColor(source.getSelectionColor());
    // The widget's own flags are read, so a state that comes from a parent is not fixed into the
    // copy.
    copy.setVisible(source.getOwnVisible());
    copy.setFocusable(source.getOwnFocusable());
    copy.setFrameSize(source.getFrameSize());
    copy.setCornerRadius(source.getCornerRadius());
    copy.setOpaque(source.isOpaque());
    // For scroll areas, containers, list boxes and text fields this is the only place where the
    // size is copied. For the others it is set a second time, after font and text are in place.
    copy.setDimension(source.getDimension());
    copy.setAdjustAlignment(source.getAdjustAlignment());
    copy.setAdjustVerAlignment(source.getAdjustVerAlignment());
}

void copyIds(const Widget& source, const char* naming, Widget& copy) {
    std::string id;
    // Naming text "p_" and source id "ok" give "p_ok". Without naming text, or when the source has
    // no id, the copy's own address is used, which differs between copies alive at the same time.
    if (naming != nullptr && !source.getId().empty()) {
        id = concatText(naming, source.getId());
    } else {
        char address[40];
        std::snprintf(address, sizeof(address), "0x%p", static_cast<const void*>(&copy));
        id = address;
    }
    copy.setId(id);
    // The action event id follows the new id; the source's own action event id is not carried
    // over, so listeners must expect the new one.
    copy.setActionEventId(id);
}

// Each layer with a new image of the same name from the image cache, on the source image's region; a
// layer whose name the cache does not supply is left out.
void copyImageLayers(const Widget& source, Widget& copy) {
    UiImageCache* cache = UiImageCache::getInstance();
    for (const Widget::WidgetImage& layer : source.getImages()) {
        if (layer.image == nullptr) continue;
        // getImage rather than getSharedImage, because setRegion below changes the image and a
        // shared one would change for its other users too.
        std::unique_ptr<Image> image = cache->getImage(layer.image->name());
        if (!image) continue;
        image->setRegion(layer.image->region());
        // Copies all settings of the layer; only the image pointer is replaced, so that the copy
        // never refers to the source's image.
        Widget::WidgetImage record = layer;
        record.image = image.get();
        // Ownership passes only when the layer is accepted; after a refusal the unique_ptr still
        // frees the image.
        if (copy.addImage(true, record, true)) image.release();
    }
}

}  // namespace

// Type-specific parts come first, then the common properties, the ids and the image layers.
// Containers and scroll areas come back here for their children, so a whole subtree is copied
// depth first. Null means a null source or a type that does not copy, and callers must expect it.
std::unique_ptr<Widget> cloneWidget(const Widget* source, const char* namingText) {
    if (source == nullptr) return nullptr;
    std::unique_ptr<Widget> copy = copyByType(*source, namingText, cloneFont(source->getOwnFont()));
    if (!copy) return nullptr;
    copyCommon(*source, *copy);
    copyIds(*source, namingText, *copy);
    copyImageLayers(*source, *copy);
    return copy;
}

// Carries over size, row height and shaders, while the name is always kCloneFontName, whatever the
// source font is called. Null stays null, so a widget without its own font gets a copy without
// one.
std::unique_ptr<UiImagefont> cloneFont(const Font* font) {
    if (font == nullptr) return nullptr;
    auto copy = std::make_unique<UiImagefont>(kCloneFontName);
    copy->setSize(font->getSize());
    copy->setRowHeight(font->getRowHeight());
    for (const FontShader& effect : font->getShaders()) copy->addShader(effect);
    return copy;
}

std::string concatText(const std::string& prefix, const std::string& text) {
    return prefix + text;
}

// The caller owns the returned widget and has to check it for null. With no naming text, the cell
// and its descendants get ids made from their addresses.
Widget* copyGridCell(Widget* original) {
    return cloneWidget(original, nullptr).release();
}

}  // namespace gui
