// The panels in an SDL2 window under xvfb-run, driven by SDL clicks and text events. A login: an
// account and a password typed, the login button pressed, the loopback server receives the signed
// login. A mobile registration: the number clicked on the digit pad, the code asked for with the
// countdown in the button's title, the code and password typed and confirmed. An order: its channel
// panel, then a prepaid card clicked and typed in, which reaches the payment server signed. The
// screenshots of every panel on the way hold their labels' text, drawn in the system font (CJK
// included).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "LoopbackSdkServer.h"
#include "PanelRig.h"
#include "SdkRig.h"
#include "platform/Image.h"
#include "platform/TextRenderer.h"
#include "process/RunProcess.h"

namespace {

namespace fs = std::filesystem;
using support_sdk::LoopbackSdkServer;
using support_sdk::ServerReply;
using support_sdk::ServerRole;

// Under the address sanitizer the GL driver stays loaded so that what it keeps until exit stays
// reachable, and the desktop bus library that SDL loads is suppressed.
std::vector<std::string> childEnvironment() {
    std::vector<std::string> env;
#ifdef SDK_GL_DRIVER_PRELOAD
    env.push_back(std::string("LD_PRELOAD=") + SDK_GL_DRIVER_PRELOAD);
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0");
    env.push_back(std::string("LSAN_OPTIONS=suppressions=") + SDK_LSAN_SUPPRESSIONS);
#endif
    return env;
}

struct LabelSpot {
    std::string picture;
    int x, y, width, height, pixelSize;
    int r, g, b;
    std::string text;
};

std::vector<LabelSpot> readSpots(const std::string& path) {
    std::vector<LabelSpot> spots;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        LabelSpot s;
        fields >> s.picture >> s.x >> s.y >> s.width >> s.height >> s.pixelSize >> s.r >> s.g >> s.b;
        fields.get();
        std::getline(fields, s.text);
        spots.push_back(std::move(s));
    }
    return spots;
}

// Pixels of the screenshot within the spot close to the text colour, against the pixels that the
// system font gives the same text at the same size.
std::pair<int, int> inkOf(const Image& shot, const LabelSpot& s) {
    int drawn = 0;
    for (int y = std::max(0, s.y); y < std::min(shot.height(), s.y + s.height); ++y) {
        for (int x = std::max(0, s.x); x < std::min(shot.width(), s.x + s.width); ++x) {
            const uint8_t* p = &shot.pixels()[(static_cast<size_t>(y) * shot.width() + x) * 4];
            drawn += std::abs(p[0] - s.r) <= 48 && std::abs(p[1] - s.g) <= 48 && std::abs(p[2] - s.b) <= 48;
        }
    }
    const TextBitmap raster = rasterizeText(s.text, s.pixelSize, 0xFFFFFFFF);
    int expected = 0;
    for (size_t i = 3; i < raster.rgba.size(); i += 4) expected += raster.rgba[i] >= 200;
    return {drawn, expected};
}

class PanelWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (testproc::runProcess({"sh", "-c", "command -v xvfb-run"}).status != 0) {
            GTEST_SKIP() << "xvfb-run is not installed: the windowed panels are not run";
        }
        dir_ = fs::temp_directory_path() / ("sdk-panel-window-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

// Runs the window program's flow against server; its output.
std::string runFlow(const fs::path& dir, LoopbackSdkServer& server, const std::string& flow) {
    const testproc::ProcessResult r =
        testproc::runProcess({"xvfb-run", "-a", "-s", "-screen 0 1280x800x24", SDK_PANEL_WINDOW_PROGRAM,
                              "--account-base", server.base(ServerRole::Account), "--pay-base",
                              server.base(ServerRole::Pay), "--resources",
                              support_sdk::sdkResourceRoot(), "--out", dir.string(), "--flow", flow},
                             childEnvironment());
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("all panels shown"), std::string::npos) << r.output;
    return r.output;
}

// Every label noted in rects.txt is drawn in its screenshot; the names of the screenshots.
std::set<std::string> checkScreenshots(const fs::path& dir) {
    const std::vector<LabelSpot> spots = readSpots((dir / "rects.txt").string());
    std::set<std::string> pictures;
    for (const LabelSpot& s : spots) {
        SCOPED_TRACE(s.picture + ": " + s.text);
        pictures.insert(s.picture);
        auto shot = Image::fromFile((dir / (s.picture + ".png")).string());
        if (!shot) {
            ADD_FAILURE() << "no screenshot";
            continue;
        }
        const auto [drawn, expected] = inkOf(*shot, s);
        EXPECT_GT(expected, 20);
        EXPECT_GT(drawn, expected / 2);
        EXPECT_LT(drawn, expected * 2);
    }
    return pictures;
}

TEST_F(PanelWindowTest, ALoginTypedAndClickedInTheWindowReachesTheServerAndEveryPanelShowsItsTexts) {
    LoopbackSdkServer server(support_sdk::kRigAppKey);
    server.script("/login/v3/nlogin", ServerReply::json(R"({"status":"QDDL_001","msg":"密码错误"})"));
    server.script("/login/v3/nlogin", ServerReply::json(R"({"status":"QDDL_111","msg":"请实名","sid":"S7"})"));
    runFlow(dir_, server, "login");

    std::vector<std::string> paths;
    for (const auto& request : server.requests()) {
        paths.push_back(request.path);
        EXPECT_TRUE(request.signatureOk) << request.path;
        if (request.path != "/login/v3/nlogin") continue;
        const auto body = nlohmann::json::parse(request.body);
        EXPECT_EQ(body["account"], "walker1");
        EXPECT_EQ(body["password"], "secret12");
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"/init", "/login/v3/nlogin", "/login/v3/nlogin", "/realname/initInfo"}));
    EXPECT_EQ(checkScreenshots(dir_), (std::set<std::string>{"login", "picture-code", "real-name", "agreement"}));
}

TEST_F(PanelWindowTest, AMobileRegistrationTypedInTheWindowCountsDownAndEveryRegistrationPanelShowsItsTexts) {
    LoopbackSdkServer server(support_sdk::kRigAppKey);
    const std::string output = runFlow(dir_, server, "registration");

    // The countdown ran in the button's title: two titles a second or so apart.
    const std::string tick = "s重新获取 ";
    const size_t at = output.find("countdown  ");
    ASSERT_NE(at, std::string::npos) << output;
    std::istringstream line(output.substr(at + 11));
    int first = 0, second = 0;
    std::string firstRest, then, secondRest;
    line >> first >> firstRest >> then >> second >> secondRest;
    EXPECT_EQ(first, 60);
    EXPECT_EQ(firstRest + " ", tick);
    EXPECT_EQ(then, "then");
    EXPECT_LT(second, 60);
    EXPECT_GE(second, 50);
    EXPECT_EQ(secondRest + " ", tick);
    EXPECT_NE(output.find("mobile registration done, sid S5"), std::string::npos) << output;

    std::vector<std::string> paths;
    for (const auto& request : server.requests()) {
        paths.push_back(request.path);
        EXPECT_TRUE(request.signatureOk) << request.path;
        const auto body = nlohmann::json::parse(request.body);
        if (request.path == "/register/v2/rvcode") {
            EXPECT_EQ(body["mobile"], "13800138000");
        }
        if (request.path == "/register/v2/mr") {
            EXPECT_EQ(body["mobile"], "13800138000");
            EXPECT_EQ(body["vcode"], "4321");
            EXPECT_EQ(body["password"], "Secret12");
        }
        if (request.path == "/retrievePwd/a") {
            EXPECT_EQ(body["account"], "walker1");
        }
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"/init", "/register/v2/rvcode", "/register/v2/mr", "/register/v2/prer",
                                               "/register/g", "/retrievePwd/a", "/retrievePwd/b",
                                               "/retrievePwd/v2/a"}));
    EXPECT_EQ(checkScreenshots(dir_),
              (std::set<std::string>{"phone-register", "account-register", "guest", "guest-bind", "find-password",
                                     "recovery-ways", "reset-by-account", "reset-by-phone"}));
}

TEST_F(PanelWindowTest, AnOrdersChannelsAndItsPrepaidCardShowTheirTextsAndTheCardClickedInReachesTheServer) {
    LoopbackSdkServer server(support_sdk::kRigAppKey);
    runFlow(dir_, server, "pay");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/pay/sign/szf");
    EXPECT_EQ(requests[0].role, ServerRole::Pay);
    EXPECT_TRUE(requests[0].signatureOk);
    const auto body = nlohmann::json::parse(requests[0].body);
    EXPECT_EQ(body["cardNo"], "1100220033");
    EXPECT_EQ(body["cardPassword"], "pw99");
    EXPECT_EQ(body["cardPrice"], "10");
    EXPECT_EQ(checkScreenshots(dir_), (std::set<std::string>{"pay-channels", "prepaid-card"}));
}

}  // namespace
