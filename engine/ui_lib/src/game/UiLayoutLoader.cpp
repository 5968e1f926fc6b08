// The layout loader: the file's bytes, the nesting check, the parse in place and the build of the root's
// children, all or nothing.
#include "gui/uilayoutloader.h"

#include <rapidxml/rapidxml.hpp>

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <string_view>
#include <vector>

#include "LayoutBuilder.h"
#include "engine_res/ResourceManager.h"
#include "engine_util/PlatformServices.h"
#include "engine_util/QD_AllocManager.h"
#include "gui/exception.h"
#include "gui/widgets/container.h"

namespace {

constexpr const char* kFile = "engine/ui_lib/src/game/UiLayoutLoader";

UiLayoutLoader* instance = nullptr;
// Shared by all loads and not owned here: replacing it or destroying the loader deletes no cache.
UiImageCache* imageCache = nullptr;

using gui::layout::Node;

void logFailure(const std::string& fileName, const std::string& reason) {
    platformLog("UiLayoutLoader: layout %s not loaded: %s", fileName.c_str(), reason.c_str());
}

// Skips to just past the end marker; the end of the text when there is none.
size_t skipPast(std::string_view text, size_t from, std::string_view marker) {
    const size_t at = text.find(marker, from);
    return at == std::string_view::npos ? text.size() : at + marker.size();
}

// Skips a tag to just past its '>', over quoted attribute values; selfClosing tells whether it ended "/>".
size_t skipTag(std::string_view text, size_t from, bool& selfClosing) {
    char quote = 0;
    for (size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            // The position check keeps the slash of a closing tag such as "</>" from counting,
            // because from already lies past it.
            selfClosing = i > from && text[i - 1] == '/';
            return i + 1;
        }
    }
    // An unfinished tag counts as self-closing, so it adds no level, and the returned end of text
    // stops the caller's loop.
    selfClosing = true;
    return text.size();
}

// The deepest element nesting of the text as the parser would meet it: comments, character data
// sections, processing instructions and declarations hold no elements.
int nestingDepth(std::string_view text) {
    // For "<a><b></b></a>" depth goes 1, 2, 1, 0 and the result is 2. Self-closed tags leave both
    // counters alone.
    int depth = 0;
    int deepest = 0;
    for (size_t i = text.find('<'); i < text.size(); i = text.find('<', i)) {
        const std::string_view rest = text.substr(i);
        bool selfClosing = false;
        if (rest.starts_with("<!--")) {
            i = skipPast(text, i + 4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            i = skipPast(text, i + 9, "]]>");
        } else if (rest.starts_with("<?")) {
            i = skipPast(text, i + 2, "?>");
        } else if (rest.starts_with("<!")) {
            // A declaration; one with an internal subset ends at the '>' after its brackets close.
            int brackets = 0;
            for (++i; i < text.size(); ++i) {
                if (text[i] == '[') ++brackets;
                if (text[i] == ']') --brackets;
                if (text[i] == '>' && brackets <= 0) break;
            }
            // Steps past the '>'. For an unterminated declaration i ends one beyond the size,
            // where find returns npos and the outer loop stops.
            ++i;
        } else if (rest.starts_with("</")) {
            // Held at zero, since stray closing tags would otherwise push the depth negative and
            // hide the nesting that follows.
            depth = std::max(depth - 1, 0);
            i = skipTag(text, i + 2, selfClosing);
        } else {
            i = skipTag(text, i + 1, selfClosing);
            if (!selfClosing) deepest = std::max(deepest, ++depth);
        }
    }
    return deepest;
}

int saturatingSum(int a, int b) {
    // Added in 64 bits so that the sum itself cannot overflow: 2147483647 plus 1 stays 2147483647.
    const int64_t sum = int64_t{a} + b;
    return static_cast<int>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

}  // namespace

// Defined here so that the parser's types stay out of the header; the constructor and destructor
// are defined below it because unique_ptr needs the complete type to delete it.
struct UiLayoutLoader::Document {
    rapidxml::xml_document<char> xml;
};

UiLayoutLoader::UiLayoutLoader() : document_(std::make_unique<Document>()) {}

UiLayoutLoader::~UiLayoutLoader() = default;

UiLayoutLoader* UiLayoutLoader::getInstance() {
    if (instance == nullptr) instance = new UiLayoutLoader;
    return instance;
}

void UiLayoutLoader::destroy() {
    delete instance;
    instance = nullptr;
}

void UiLayoutLoader::setImageCache(UiImageCache* cache) {
    imageCache = cache;
}

UiImageCache* UiLayoutLoader::getImageCache() {
    return imageCache;
}

int UiLayoutLoader::loadLayout(gui::Container* container, const std::string& fileName, int x, int y) {
    const std::string path = std::string(getAssetDirName()) + "/" + fileName;
    uint32_t size = 0;
    QD_AllocManager& scratch = QD_AllocManager::getInstance();
    uint8_t* bytes = ResourceManager::getInstance()->readFileFromZip(getResourcesPathCString(), path.c_str(), &size);
    if (bytes == nullptr || size == 0) {
        // A buffer can come back with size 0 and still has to be returned to the allocator.
        if (bytes != nullptr) scratch.free(&bytes);
        logFailure(fileName, "the file cannot be read or is empty");
        return 0;
    }
    // The parse works on a copy that ends in a zero byte; the archive's buffer goes back at once.
    std::vector<char> text(bytes, bytes + size);
    scratch.free(&bytes);
    return build(container, fileName, text, x, y);
}

// Same as loadLayout for bytes already in memory. They are copied, because the parser writes into
// its text, so the caller's buffer stays unchanged.
int UiLayoutLoader::loadLayoutBytes(gui::Container* container, const std::string& fileName, const uint8_t* bytes,
                                    size_t size, int x, int y) {
    if (bytes == nullptr || size == 0) {
        logFailure(fileName, "the file is empty");
        return 0;
    }
    std::vector<char> text(bytes, bytes + size);
    return build(container, fileName, text, x, y);
}

// Checks, parses and builds in that order, and touches the container only once every widget has
// been created. Returns 1 when the root holds at least one widget element; 0 means either a
// failure, which is logged, or a root without such elements.
int UiLayoutLoader::build(gui::Container* container, const std::string& fileName, std::vector<char>& text, int x,
                          int y) {
    const std::string_view view(text.data(), text.size());
    // The parser takes the first zero byte as the end of its input, so one inside the file would
    // silently cut the layout short.
    if (view.find('\0') != std::string_view::npos) {
        logFailure(fileName, "the file holds a zero byte");
        return 0;
    }
    // Must come before the parse, as rapidxml recurses once per nested element and deep input
    // could exhaust the stack. Exactly kMaxDepth levels are still accepted.
    if (nestingDepth(view) > kMaxDepth) {
        logFailure(fileName, "elements nest deeper than " + std::to_string(kMaxDepth) + " levels");
        return 0;
    }
    // The push may move the buffer, so view must not be used after this line.
    text.push_back('\0');

    rapidxml::xml_document<char>& xml = document_->xml;
    // The parsed nodes point into text, which belongs to the caller, while the document outlives
    // this call. Clearing on every way out leaves no node pointing at freed characters.
    struct ClearAtEnd {
        rapidxml::xml_document<char>& xml;
        ~ClearAtEnd() { xml.clear(); }
    } clearAtEnd{xml};
    try {
        xml.parse<0>(text.data());
    } catch (const rapidxml::parse_error& e) {
        // The parser reports a pointer into text, so subtracting its start gives the byte offset.
        logFailure(fileName, std::string(e.what()) + " at byte " +
                                 std::to_string(e.where<char>() - text.data()));
        return 0;
    }

    gui::layout::LoadContext context;
    context.imageCache = imageCache;
    // Owns the widgets until the whole layout is built; an exception halfway frees them and leaves
    // the container as it was.
    std::vector<std::unique_ptr<gui::Widget>> built;
    bool hasChildren = false;
    try {
        const Node* root = xml.first_node();
        if (root == nullptr) throw gui::Exception("there is no root element", "?", kFile, __LINE__);
        // With parse flags 0 rapidxml creates no nodes for comments or declarations, so those
        // around the root do not count as siblings.
        if (root->next_sibling() != nullptr)
            throw gui::Exception("there is more than one root element", "?", kFile, __LINE__);
        gui::layout::forEachWidgetElement(*root, false, [&](const Node& element) {
            // Set before the widget is created, so an element that yields a null widget still
            // makes the result 1.
            hasChildren = true;
            built.push_back(gui::layout::createWidget(context, element));
        });
    } catch (const gui::Exception& e) {
        logFailure(fileName, e.getMessage());
        return 0;
    }
    // With a null container the layout is still parsed and built, then its widgets are dropped;
    // the result is the same.
    if (container != nullptr) {
        for (std::unique_ptr<gui::Widget>& widget : built) {
            if (!widget) continue;
            gui::Widget* w = widget.release();
            container->add(w, true);
            // The offset is added to the position from the layout: x 10 and a widget at 5 give 15.
            w->setPosition(saturatingSum(x, w->getX()), saturatingSum(y, w->getY()));
        }
    }
    return hasChildren ? 1 : 0;
}
