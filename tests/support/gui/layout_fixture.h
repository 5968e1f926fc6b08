#pragma once

#include <string>
#include <utility>
#include <vector>

#include "gui/widgets/container.h"
#include "support/gui/fixed_font.h"
#include "support/gui/ui_assets.h"

namespace gui::test {

// The layout loader over a test archive that holds the UI image "panel.png" (32 x 32, opaque red): the
// loader looks image names up in the image cache, the global font is the fixed test font, and loads go
// into a window container that the fixture empties. The loader is destroyed at the end.
class LayoutFixture {
public:
    LayoutFixture();
    ~LayoutFixture();
    LayoutFixture(const LayoutFixture&) = delete;
    LayoutFixture& operator=(const LayoutFixture&) = delete;

    // Writes the archive with the image and these files (archive names under "assets/"); false when that
    // fails.
    bool writeArchive(const std::vector<std::pair<std::string, std::string>>& files);
    // Loads layout text (no archive) into the window.
    int loadText(const std::string& xml, int x = 0, int y = 0, const std::string& name = "test.xml");
    // A descendant of the window by id, or null.
    Widget* find(const std::string& id) { return window.findWidgetById(id); }
    template <typename T>
    T* findAs(const std::string& id) {
        return dynamic_cast<T*>(find(id));
    }

    UiAssets assets;
    FixedFont font;
    Container window;
};

}  // namespace gui::test
