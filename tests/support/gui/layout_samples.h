#pragma once

#include <string>
#include <vector>

namespace gui::test {

// Small well-formed layout files that use every widget type and property form, with image entries
// naming "panel.png": seeds for the fuzzing of the loader.
std::vector<std::string> layoutSamples();

// A layout of about count widgets: rows of an adjust container, each row a container holding a label,
// a button with an image layer, a check box and a text field (a list box and a scroll area every tenth
// row), as a window file of the game would be.
std::string generatedLayout(int count);

}  // namespace gui::test
