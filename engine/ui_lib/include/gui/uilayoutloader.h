#pragma once
// The loader of the GUI's XML layout files: it reads a file from the asset archive (a loose file in the
// Documents directory wins), parses it and builds one widget per child element of the root, with their
// nested children, into a container. Game thread only; the loader and its document are not shared.
//
// A load either builds the whole file or adds nothing: a file that is not well-formed XML, breaks the
// layout format's shapes, nests deeper than kMaxDepth, holds a number out of range, or whose build a
// widget refuses (gui::Exception), fails with one log line naming the file, and everything it made is
// freed.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class UiImageCache;

namespace gui {
class Container;
}

class UiLayoutLoader {
public:
    // Element nesting a layout file may have (the parser and the builder recurse once per level).
    static constexpr int kMaxDepth = 64;

    // The loader, made on first use.
    static UiLayoutLoader* getInstance();
    // Deletes the loader (its document and pool with it); the next getInstance makes a new one.
    static void destroy();
    // The UI image cache that image names are looked up in (not owned); without one no image layer is
    // made.
    static void setImageCache(UiImageCache* cache);
    static UiImageCache* getImageCache();

    // Builds the file "assets/<fileName>" into the container (owned children, each moved by x, y; with
    // no container the widgets are made and freed). 1 when the root element has at least one child
    // element, 0 when it has none, the file cannot be read or is empty, or the load fails.
    int loadLayout(gui::Container* container, const std::string& fileName, int x, int y);
    // The same for the bytes of a file already read; fileName only names it in the log.
    int loadLayoutBytes(gui::Container* container, const std::string& fileName, const uint8_t* bytes,
                        size_t size, int x, int y);

private:
    struct Document;

    UiLayoutLoader();
    ~UiLayoutLoader();
    UiLayoutLoader(const UiLayoutLoader&) = delete;
    UiLayoutLoader& operator=(const UiLayoutLoader&) = delete;

    // Checks, parses and builds the text (the file's bytes; a zero byte is appended).
    int build(gui::Container* container, const std::string& fileName, std::vector<char>& text, int x, int y);

    std::unique_ptr<Document> document_;
};
