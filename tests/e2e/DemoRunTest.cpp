// The game client run as users run it, on the demo game's bundle against the demo server: start-up
// through the logo and update scenes, the login window, a walk to a coin, a chat with the guide, a
// coin order that opens the payment panel, the key/value store saved, and screenshots at fixed frames
// that show the expected screens. The same run
// in the SDL2 window when there is a display (CTest runs that one under xvfb-run). Also the clear
// failures of a bundle without assets, an update server that is not there and a game server that is
// not there.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "FramedPeer.h"
#include "TestHttpServer.h"
#include "demo/DemoServerProcess.h"
#include "process/RunProcess.h"
#include "res/ResWriters.h"

namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A screenshot read back: RGBA rows from the top.
struct Shot {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    explicit Shot(const fs::path& path) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, path.c_str())) return;
        image.format = PNG_FORMAT_RGBA;
        rgba.resize(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return;
        width = static_cast<int>(image.width);
        height = static_cast<int>(image.height);
    }
    // Pixels of the box (canvas pixels) within tolerance of the colour.
    int count(int x, int y, int w, int h, uint32_t rgb, int tolerance = 24) const {
        int n = 0;
        for (int py = y; py < y + h && py < height; ++py) {
            for (int px = x; px < x + w && px < width; ++px) {
                const uint8_t* p = &rgba[(static_cast<size_t>(py) * width + px) * 4];
                const int r = int(rgb >> 16 & 0xFF), g = int(rgb >> 8 & 0xFF), b = int(rgb & 0xFF);
                if (std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance &&
                    std::abs(p[2] - b) <= tolerance)
                    ++n;
            }
        }
        return n;
    }
};

class DemoRunTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(root()); }
    fs::path root() const { return dir.path() / "root"; }
    fs::path shot(const char* name) const { return dir.path() / name; }

    testproc::ProcessResult client(std::vector<std::string> flags) {
        std::vector<std::string> args = {GAME_CLIENT, "--app-root=" + root().string(), "--fast-clock",
                                         "--timeout=600"};
        args.insert(args.end(), flags.begin(), flags.end());
        return testproc::runProcess(args, testproc::glChildEnvironment());
    }
    // The run of the demo: scripted touches in window points (half the canvas pixels), after the game
    // view's half-second fade in.
    std::string events() const {
        std::ostringstream e;
        e << "40 shot " << shot("title.png").string() << "\n"
          << "50 tap 284 241\n"  // the login window's button
          << "120 shot " << shot("field.png").string() << "\n"
          << "130 tap 56 216\n"   // a coin down the path
          << "220 tap 542 288\n"  // the chat button
          << "280 shot " << shot("chat.png").string() << "\n"
          << "284 tap 498 288\n"  // the shop button: a demo order
          << "296 shot " << shot("pay.png").string() << "\n";
        return e.str();
    }

    void runTheDemo(const std::vector<std::string>& screen) {
        testdemo::DemoServerProcess server(DEMO_SERVER, dir.path());
        ASSERT_TRUE(server.running()) << server.stop();
        writeText(root() / "Documents/config.json", testdemo::demoConfigJson(server.httpPort()));
        writeText(dir.path() / "events", events());
        std::vector<std::string> flags = screen;
        flags.insert(flags.end(), {"--frames=300", "--events=" + (dir.path() / "events").string(),
                                   "--screenshot=" + shot("last.png").string()});
        const testproc::ProcessResult run = client(flags);
        keepShots();
        const std::string served = server.stop();
        ASSERT_EQ(run.status, 0) << run.output << "\n--- server:\n" << served;

        // The client logged in, picked the coin, chatted and stopped after 300 frames.
        for (const char* said :
             {"demo: logged in as 阿岚 (player 1)", "demo: coin 5 picked, 1 in all",
              "demo: chat 阿岚: 你好，向导！", "demo: chat 向导: 你好！点地图上的空地就能走过去。",
              "demo: order demo-order-1,行者金币,60,1,6",
              "game-client: ran 300 frames of the game"}) {
            EXPECT_NE(run.output.find(said), std::string::npos) << said << "\n" << run.output;
        }
        // The server saw the update check, the login, the walk, the coin and the chat.
        for (const char* saw :
             {"/ravlin/linux/7/zrconf.xml (200)", "/ravlin/linux/7/3/1.0.0/NewVersion.conf (200)",
              "login \"阿岚\" (player 1)", "阿岚 picks coin 5 (score 1)", "阿岚 moves to (112, 432)",
              "chat from 阿岚: 你好，向导！", "阿岚 leaves"}) {
            EXPECT_NE(served.find(saw), std::string::npos) << saw << "\n" << served;
        }
        // The store keeps the name, the logins and the coins.
        const std::string store = readText(root() / "Documents/PERSISTENT");
        for (const char* kept : {"name", "阿岚", "logins", "score"}) {
            EXPECT_NE(store.find(kept), std::string::npos) << kept;
        }

        const Shot title(shot("title.png"));
        ASSERT_EQ(title.width, 1136);
        EXPECT_GT(title.count(470, 455, 200, 55, 0xE08A30), 4000) << "the login window's button";
        EXPECT_GT(title.count(380, 80, 380, 100, 0xFFFAEB, 40), 500) << "the title over the harbour";
        const Shot field(shot("field.png"));
        EXPECT_GT(field.count(600, 100, 300, 200, 0x549344, 30), 10000) << "grass of the field";
        EXPECT_GT(field.count(128, 140, 32, 40, 0x286EC8, 30), 30)
            << "the hero at the start, in his blue tunic";
        EXPECT_EQ(field.count(470, 455, 200, 55, 0xE08A30), 0) << "no login window any more";
        const Shot chat(shot("chat.png"));
        EXPECT_GT(chat.count(96, 400, 32, 40, 0x286EC8, 30), 30) << "the hero by the coin he picked";
        EXPECT_EQ(chat.count(128, 140, 32, 40, 0x286EC8, 30), 0) << "and no longer at the start";
        EXPECT_GT(chat.count(30, 60, 90, 35, 0xFFD860, 40), 40) << "the coin count in the card";
        EXPECT_GT(chat.count(24, 540, 480, 24, 0xFFFFFF, 30), 150) << "the player's line in the chat log";
        EXPECT_GT(chat.count(24, 568, 480, 24, 0xA0E0FF, 30), 100) << "the guide's answer below it";
        // The order opened the payment panel over the game: the summary on grey, the channels on white.
        const Shot pay(shot("pay.png"));
        EXPECT_GT(pay.count(0, 0, 600, 640, 0xE8E9ED, 4), 250000) << "the order summary's side";
        EXPECT_GT(pay.count(640, 300, 480, 40, 0xFFFFFF, 4), 12000) << "the channels' side";
        EXPECT_GT(pay.count(170, 410, 170, 60, 0xFF6600, 40), 300) << "the total in orange";
        EXPECT_GT(pay.count(880, 150, 160, 60, 0x6F7278, 40), 300) << "the first channel's label";
        EXPECT_GT(chat.count(600, 0, 536, 120, 0x549344, 30), 10000) << "grass at the top right of the field";
        EXPECT_EQ(pay.count(600, 0, 536, 120, 0x549344, 30), 0) << "the field under the panel";
    }

    // With E2E_KEEP_SHOTS=DIR the screenshots are copied there, to look at when a check fails.
    void keepShots() const {
        const char* keep = std::getenv("E2E_KEEP_SHOTS");
        if (!keep || !*keep) return;
        std::error_code ec;
        for (const char* name : {"title.png", "field.png", "chat.png", "pay.png", "last.png"})
            fs::copy_file(shot(name), fs::path(keep) / name, fs::copy_options::overwrite_existing, ec);
    }

    testres::TempDir dir;
};

TEST_F(DemoRunTest, HeadlessTheDemoLogsInWalksChatsAndKeepsItsStore) {
    runTheDemo({"--headless"});
}

TEST_F(DemoRunTest, InTheWindowTheSameRunShowsTheSameScreens) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (CTest runs this test under xvfb-run)";
    runTheDemo({"--window"});
}

TEST_F(DemoRunTest, MissingAssetsAndServersEndWithAClearMessage) {
    // A bundle without the asset archive.
    const fs::path empty = dir.path() / "empty-bundle";
    fs::create_directories(empty);
    testproc::ProcessResult run = client({"--headless", "--bundle=" + empty.string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("has no assets.zip"), std::string::npos) << run.output;

    // No update server: the update scene's alert ends the start-up.
    writeText(root() / "Documents/config.json", testdemo::demoConfigJson(support_net::refusedPort()));
    run = client({"--headless", "--frames=50"});
    EXPECT_EQ(run.status, 3) << run.output;
    EXPECT_NE(run.output.find("the start-up stopped before the game: 温馨提示: 请求失败"), std::string::npos)
        << run.output;

    // An update server whose login list names a game server that is not there.
    support_net::TestHttpServer update;
    const int nowhere = support_net::refusedPort();
    update.reply("/ravlin/linux/7/zrconf.xml",
                 {200, "", false,
                  R"(<main name="t"><platform name="linux"><login><adress ip="127.0.0.1" port=")" +
                      std::to_string(nowhere) + R"("/></login></platform></main>)"});
    update.reply("/ravlin/linux/7/3/1.0.0/NewVersion.conf", {200, "", false, "v=1.0.0;c=1;"});
    writeText(root() / "Documents/config.json", testdemo::demoConfigJson(update.port()));
    writeText(dir.path() / "events", "10 tap 284 241\n");
    run = client({"--headless", "--frames=80", "--events=" + (dir.path() / "events").string()});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("demo: cannot reach the game server at 127.0.0.1:" + std::to_string(nowhere)),
              std::string::npos)
        << run.output;
}

}  // namespace
