// The service agreement: its text from the SDK's resource folder, an empty text for a missing or
// damaged file, and back to the very panel that opened it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "PanelRig.h"
#include "platform/ScrollView.h"
#include "sdk/panels/QDAccountLoginUIView.h"
#include "sdk/panels/QDServiceRuleUIView.h"
#include "sdk/panels/QDUITextField.h"
#include "sdk/panels/SdkResources.h"

namespace {

using namespace sdk;
using support_sdk::PanelRig;
using support_sdk::PanelRigOptions;

// A resource folder with the given agreement bytes (none: no file), removed with the object.
class RuleFolder {
public:
    // Builds the layout the panel reads from: a qdsdk.bundle folder with ruleContent.txt in it.
    // Without bytes the folder is made but the file is not, which differs from a file of length
    // zero.
    explicit RuleFolder(const std::optional<std::string>& bytes) {
        std::string pattern = (std::filesystem::temp_directory_path() / "sdk_rule.XXXXXX").string();
        root_ = mkdtemp(pattern.data()) ? pattern : "";
        std::filesystem::create_directories(root_ + "/qdsdk.bundle");
        // The stream is a temporary, so the file is flushed and closed by the end of the
        // statement, before a panel reads it. Binary mode keeps the bytes as given.
        if (bytes) std::ofstream(root_ + "/qdsdk.bundle/ruleContent.txt", std::ios::binary) << *bytes;
    }
    ~RuleFolder() {
        std::error_code ec;
        // The error_code form matters in a destructor, where an exception would end the program.
        std::filesystem::remove_all(root_, ec);
    }
    const std::string& root() const { return root_; }

private:
    std::string root_;
};

TEST(ServiceRulePanel, TheAgreementIsReadWholeFromTheResourceFolderOrLeftEmpty) {
    struct Case {
        const char* name;
        std::optional<std::string> bytes;
        std::string shown;
    };
    // In the third row C3 opens a two-byte sequence and 28 cannot continue it. The whole text is
    // refused, including the readable " bad" after it.
    const Case cases[] = {
        {"a text", std::string("第一条\n第二条 条款\n"), "第一条\n第二条 条款\n"},
        {"no file", std::nullopt, ""},
        {"not UTF-8", std::string("\xC3\x28 bad"), ""},
        {"an empty file", std::string(), ""},
    };
    for (const Case& c : cases) {
        // Declared before the rig, so it is destroyed after it and the files last as long as the
        // panel.
        RuleFolder folder(c.bytes);
        PanelRigOptions o;
        o.resourceRoot = folder.root();
        PanelRig rig(o);
        rig.open(PanelKind::kServiceRule);
        EXPECT_EQ(rig.shown<QDServiceRuleUIView>().textView().text(), c.shown) << c.name;
    }
}

TEST(ServiceRulePanel, TheShippedAgreementIsLongerThanItsViewAndScrolls) {
    PanelRig rig;
    rig.open(PanelKind::kServiceRule);
    TextView& text = rig.shown<QDServiceRuleUIView>().textView();
    // Compares with the file itself, so the agreement can be reworded without changing this test,
    // apart from the title looked for below.
    const std::optional<std::string> file =
        SdkResources::readUtf8File(support_sdk::sdkResourceRoot() + "/qdsdk.bundle/ruleContent.txt");
    ASSERT_TRUE(file);
    EXPECT_EQ(text.text(), *file);
    EXPECT_NE(file->find("澄川网络游戏许可及服务协议"), std::string::npos);
    // Has to come before the offset is read, which depends on laid-out content. A maximum above
    // zero means that the text is taller than its view.
    text.layoutIfNeeded();
    EXPECT_GT(text.maximumOffset().y, 0);
    EXPECT_EQ(text.fontSize(), 10);
}

TEST(ServiceRulePanel, BackPutsTheVeryOpenerBackWithItsInputs) {
    PanelRig rig;
    rig.open(PanelKind::kLogin);
    std::shared_ptr<QDPanel> opener = rig.host->current;
    auto& login = rig.shown<QDAccountLoginUIView>();
    login.txtUserName().setText("typed1");
    // The opener's protocol: make the agreement, hand itself over, switch.
    std::shared_ptr<QDPanel> rule = rig.context->factory.make(PanelKind::kServiceRule, rig.context);
    rule->handOver({opener, {}});
    rig.host->replacePanel(*opener, rule);
    // From here a weak link in the agreement would lose the login panel and its typed text.
    opener.reset();  // kept alive by the agreement alone
    auto& shown = rig.shown<QDServiceRuleUIView>();
    ASSERT_NE(shown.previousUIView(), nullptr);
    // Touches go to the window, so the point is converted from the back area's own coordinates.
    // The tap thus takes the same route as a finger, through the window to the view below it.
    const Point at = shown.backArea().convertToWindow({10, 10});
    rig.window->sendTouches(Window::TouchPhase::kBegan, {{1, at}});
    rig.window->sendTouches(Window::TouchPhase::kEnded, {{1, at}});
    EXPECT_EQ(rig.host->take().back(), "switch QDServiceRuleUIView -> QDAccountLoginUIView");
    // Compares addresses: a newly made login panel would have the right kind but not be this
    // object.
    EXPECT_EQ(&rig.shown<QDAccountLoginUIView>(), &login);
    EXPECT_EQ(login.txtUserName().text(), "typed1");
    EXPECT_EQ(login.view()->superview(), rig.window.get());

    // Without an opener, back stays.
    rig.open(PanelKind::kServiceRule);
    // Called directly this time. rig.open() handed over no opener, so there is nothing to go back
    // to and the agreement stays.
    rig.shown<QDServiceRuleUIView>().backToPreviousView();
    EXPECT_EQ(rig.host->current->kind(), PanelKind::kServiceRule);
}

}  // namespace
