#pragma once
// What the windowed panel flows share: an SDL2 window with the SDK wired to a real HTTP client and
// in-memory records, SDL clicks and text pushed as a person would give them, and screenshots beside
// a list of the labels to check in them (rects.txt: one line per label, "picture x y width height
// pixelSize r g b text" in window pixels). Main thread only.

#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>

#include "platform/View.h"
#include "sdk/panels/PanelContainer.h"
#include "sdk/panels/PlatformSdkHost.h"

class Display;

namespace sdk {
class QDPanel;
class qdsdk;
}  // namespace sdk

namespace window_flow {

struct Run {
    Display* display = nullptr;
    sdk::qdsdk* facade = nullptr;
    sdk::PlatformSdkHost* host = nullptr;
    std::string out;
    std::ofstream rects;
};

// Writes what failed and answers false.
bool fail(const std::string& what);
// Turns of the loop until done answers true or seconds of real time have passed.
bool waitFor(const std::function<bool()>& done, double seconds = 10);
// Refreshes the display frames times.
void settle(Run& run, int frames = 3);
// A left click at the middle of view.
void pushClick(Run& run, View& view);
// Text typed into the field being edited.
void pushText(Run& run, const std::string& text);
// The first label under view whose text is text.
Label* findLabel(View& view, const std::string& text);
// Lets fades end, notes the labels of the shown panel with those texts and saves picture.png.
bool shoot(Run& run, const char* picture, std::initializer_list<const char*> labels);
// Waits until no overlay covers the panel (a hidden spinner fades out first).
bool uncovered(sdk::QDPanel& panel);
// The panel shown in the login container, else in the payment container.
sdk::QDPanel* shownPanel(Run& run);
template <typename P>
P* shown(Run& run) {
    return dynamic_cast<P*>(shownPanel(run));
}
// Initialises the SDK and shows a login container made after the server's switches are known.
bool startLogin(Run& run);

// The flows: the login panels, the registration and recovery panels, and the payment panels.
bool driveLogin(Run& run);
bool driveRegistration(Run& run);
bool drivePay(Run& run);

}  // namespace window_flow
