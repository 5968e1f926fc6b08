/*
 * Shows the service agreement as text in a scrolling panel with a back button. build reads the
 * text from the resources when the panel is created, and going back puts the stored previous panel
 * in its place.
 */
#include "sdk/panels/QDServiceRuleUIView.h"

#include "engine_util/PlatformServices.h"
#include "platform/ScrollView.h"
#include "sdk/panels/PanelStyle.h"
#include "sdk/panels/QDMultiVersionTool.h"
#include "sdk/panels/SdkResources.h"

namespace sdk {

QDServiceRuleUIView::QDServiceRuleUIView(const std::shared_ptr<PanelContext>& context)
    : QDPanel(PanelKind::kServiceRule, context, QDMultiVersionTool::getLoginRect(context->metrics), 4) {}

QDServiceRuleUIView::~QDServiceRuleUIView() = default;

std::shared_ptr<QDServiceRuleUIView> QDServiceRuleUIView::create(
    const std::shared_ptr<PanelContext>& context) {
    std::shared_ptr<QDServiceRuleUIView> panel(new QDServiceRuleUIView(context));
    panel->build();
    return panel;
}

void QDServiceRuleUIView::build() {
    scroll_ = std::make_shared<ScrollView>(Rect{0, 0, width(), height()});
    view()->addSubview(scroll_);
    View& content = scroll_->contentView();
    back_ = addPanelHeader(content, width(), height(), fraction(0.3f, 0.01f, 0.4f, 0.106f),
                           "澄川网络游戏许可及服务协议", 0.3f, picture("qdsdk.bundle/back.png"),
                           call(&QDServiceRuleUIView::backToPreviousView));
    text_ = std::make_shared<TextView>(fraction(0.05f, 0.146f, 0.9f, 0.77f));
    text_->setFontSize(10);
    const std::string path = context().resources->ruleContentPath();
    std::optional<std::string> rule = SdkResources::readUtf8File(path);
    // A file that cannot be read does not stop the panel: the failure is logged and the text view
    // stays empty, with the back button still working.
    if (!rule) platformLog("qdsdk: the agreement %s cannot be read as UTF-8 text\n", path.c_str());
    text_->setText(rule.value_or(""));
    content.addSubview(text_);
}

void QDServiceRuleUIView::backToPreviousView() {
    // The very panel held in previous_ returns, not a new one, so it must be set before going
    // back; without it this panel stays.
    if (!previous_) {
        platformLog("qdsdk: the agreement has no panel to return to\n");
        return;
    }
    host().replacePanel(*this, previous_);
}

}  // namespace sdk
