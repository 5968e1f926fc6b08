// demo-frame: draws the demo frame through the engine window.
//   demo-frame [--out FILE]                  headless, writes the frame as a PNG file
//   demo-frame --window [--frames N] [--out FILE]   shows it in a window (until closed, or N frames)
//   demo-frame --help
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <unistd.h>

#include "DemoScene.h"
#include "engine_util/GameInput.h"
#include "engine_video/opengl/EGLWindow.h"
#include "engine_video/opengl/SystemText.h"
#include "platform/FrameDriver.h"
#include "platform/GlSurface.h"

namespace {

// The scene places its parts at fixed coordinates that fit this size: its GUI rectangle, for one,
// starts at y = 326 and is 104 high, so it ends at 430 of the 440 rows.
constexpr int kWidth = 480;
constexpr int kHeight = 440;

// Lets the frame driver step and draw the engine window by passing both calls on. It holds only a
// reference, so the window has to outlive it.
class WindowFrameClient : public FrameClient {
public:
    explicit WindowFrameClient(EGLWindow& window) : window_(window) {}
    void update(GameInput* input) override { window_.update(input); }
    void render() override { window_.render(); }

private:
    EGLWindow& window_;
};

// Used for the printed message only. The path is joined to the working directory as it is, without
// resolving "..", and comes back unchanged when that directory cannot be read.
std::string absolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof(cwd))) return path;
    return std::string(cwd) + "/" + path;
}

// Reads the pixels back from the surface, so the frame must already be rendered and not yet
// presented.
bool saveFrame(GlSurface& surface, const std::string& path) {
    if (!writePngRgba(path, surface.width(), surface.height(), surface.readPixels())) {
        std::fprintf(stderr, "demo-frame: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("demo-frame: frame written to %s\n", absolutePath(path).c_str());
    return true;
}

constexpr const char* kUsage =
    "usage: demo-frame [--window [--frames N]] [--out FILE.png]\n"
    "Draws the engine's demo frame. Headless (the default) it writes the frame as a PNG file\n"
    "(demo-frame.png unless --out is given) and prints its path.\n"
    "  --window     show the frame in a window until it is closed or Escape is pressed; without a\n"
    "               display this fails, unless SDL_VIDEODRIVER=offscreen asks for a window that\n"
    "               shows nothing\n"
    "  --frames N   with --window, stop after N frames\n"
    "  --out FILE   write the first frame to FILE as a PNG\n"
    "  --help       print this text\n";

// Exit status 2 marks a bad command line; failures while running give 1.
int usage() {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
}

}  // namespace

// The locals are destroyed in reverse order, so the scene releases its textures while the engine
// window and the GL surface still exist. Keep the surface declared before the window, and the
// window before the scene.
int main(int argc, char** argv) {
    bool windowed = false;
    int frames = 0;
    std::string out;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("%s", kUsage);
            return 0;
        } else if (std::strcmp(argv[i], "--window") == 0) {
            windowed = true;
        } else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            // A leftover character refuses input such as "12x", and an empty value parses as 0 and
            // is refused too. The upper limit keeps the cast to int exact, and 0 stays free to
            // mean no frame limit.
            if (!end || *end || n < 1 || n > 1000000) return usage();
            frames = static_cast<int>(n);
        } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else {
            return usage();
        }
    }
    // In window mode an empty name means that no file is written.
    if (!windowed && out.empty()) out = "demo-frame.png";

    std::string error;
    std::unique_ptr<GlSurface> surface = windowed
                                             ? createWindowGlSurface(kWidth, kHeight, "demo-frame", &error)
                                             : createHeadlessGlSurface(kWidth, kHeight, &error);
    if (!surface) {
        std::fprintf(stderr, "demo-frame: no OpenGL ES 1.1 %s: %s\n", windowed ? "window" : "surface",
                     error.c_str());
        return 1;
    }
    installSystemText();
    std::unique_ptr<EGLWindow> window = EGLWindow::create(surface->width(), surface->height());
    if (!window) {
        std::fprintf(stderr, "demo-frame: the engine window could not start its graphics\n");
        return 1;
    }
    DemoScene scene(*window);
    if (!scene.ready()) {
        std::fprintf(stderr, "demo-frame: the demo textures could not be made\n");
        return 1;
    }
    window->setRenderHandler(&scene);
    GameInput input;
    WindowFrameClient client(*window);
    FrameDriver driver(*surface, client, &input);

    if (!windowed) {
        if (!surface->makeCurrent()) return 1;
        window->update(&input);
        window->render();
        return saveFrame(*surface, out) ? 0 : 1;
    }

    std::printf("demo-frame: showing the demo frame in a %dx%d window%s\n", surface->width(),
                surface->height(), frames ? "" : " (close it or press Escape to quit)");
    // Counts the frame drawn here for --out, so the driver only runs the rest: --frames 3 with
    // --out leaves run(2), and --frames 1 with --out skips the driver.
    int shown = 0;
    if (!out.empty()) {
        // The first frame, read back before it is presented.
        if (!surface->makeCurrent()) return 1;
        window->update(&input);
        window->render();
        if (!saveFrame(*surface, out)) return 1;
        surface->present();
        shown = 1;
    }
    if (frames == 0 || frames > shown) shown += driver.run(frames == 0 ? 0 : frames - shown);
    std::printf("demo-frame: %d frames shown\n", shown);
    return 0;
}
