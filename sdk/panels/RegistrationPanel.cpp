// Registration panels: the skeleton, the agreement and the completion.
#include "sdk/panels/RegistrationPanel.h"

#include "platform/Button.h"
#include "platform/ScrollView.h"
#include "sdk/core/HttpTransport.h"
#include "sdk/core/QDReply.h"
#include "sdk/core/QDResult.h"
#include "sdk/core/QDUserDefaultsTool.h"
#include "sdk/core/qdsdk.h"
#include "sdk/panels/PanelStyle.h"
#include "sdk/panels/QDUITextField.h"
#include "sdk/panels/SdkResources.h"

namespace sdk {

// ---- skeleton

std::shared_ptr<ScrollView> addSkeletonTop(QDPanel& panel, const std::string& title, std::function<void()> back) {
    // A free function, so panels outside RegistrationPanel can have the same top. The title is
    // centred: 0.387 plus half of 0.226 is 0.5 of the width. The caller adds its own controls to
    // the returned scroll view's content.
    const float w = panel.view()->frame().width, h = panel.view()->frame().height;
    auto scroll = std::make_shared<ScrollView>(Rect{0, 0, w, h});
    panel.view()->addSubview(scroll);
    addPanelHeader(scroll->contentView(), w, h, {0.387f * w, 0.01f * h, 0.226f * w, 0.106f * h}, title, 0.5f,
                   panel.context().resources->image("qdsdk.bundle/back.png"), std::move(back));
    return scroll;
}

void RegistrationPanel::buildSkeleton(const std::string& title) {
    // The other builders place their views in scroll_, so this has to run before them.
    scroll_ = addSkeletonTop(*this, title, call(&RegistrationPanel::backToPreviousView));
}

std::shared_ptr<QDUITextField> RegistrationPanel::addField(Rect frame, const std::string& placeholder,
                                                           const char* icon, float iconWidth, float iconHeight,
                                                           View* parent) {
    auto field = makeIconField(frame, isTablet(), placeholder, picture(icon), iconWidth, iconHeight);
    // A null parent means the scroll view's content; passing one places the field in a row or box
    // of the caller's own, with the frame relative to it.
    field->setDelegate(fieldDelegate());
    (parent ? *parent : scroll_->contentView()).addSubview(field);
    return field;
}

RegistrationPanel::AccountFields RegistrationPanel::addAccountFields(std::pair<float, float> accountIcon,
                                                                    std::pair<float, float> passwordIcon) {
    AccountFields fields;
    // The icon pairs are width and height. The fields do not touch: the first ends at 0.165 + 0.17
    // = 0.335 of the height and the second starts at 0.363.
    fields.account = addField(fraction(0.083f, 0.165f, 0.832f, 0.17f), "请填写账号", "qdsdk.bundle/newregis.png",
                              accountIcon.first, accountIcon.second);
    fields.password = addField(fraction(0.083f, 0.363f, 0.832f, 0.17f), "请填写密码(只能包含数字或字母)",
                               "qdsdk.bundle/pwd.png", passwordIcon.first, passwordIcon.second);
    fields.password->setSecureTextEntry(true);
    return fields;
}

void RegistrationPanel::buildAgreementAndConfirm(float ry, Rect confirmFrame, const std::string& title,
                                                 float fontSize, std::function<void()> submit) {
    auto row = std::make_shared<View>(fraction(0.083f, ry, 0.832f, 0.08f));
    // The tick box and the link are placed in shares of the row, not of the panel: the box ends at
    // 0.043 of the row's width and the link starts at 0.063.
    const float rw = row->frame().width, rh = row->frame().height;
    agree_ = std::make_shared<Button>(Rect{0, 0.142f * rh, 0.043f * rw, 0.75f * rh});
    agree_->setImage(picture("qdsdk.bundle/uncheck_40.png"), ControlState::kNormal);
    agree_->setImage(picture("qdsdk.bundle/checked_40.png"), ControlState::kSelected);
    // Consent starts ticked, which matches a submit button that is enabled from the start;
    // selectAgree keeps the two in step afterwards.
    agree_->setSelected(true);
    agree_->addAction(call(&RegistrationPanel::selectAgree));
    row->addSubview(agree_);

    ruleLink_ = std::make_shared<Button>(Rect{0.063f * rw, 0, 0.5f * rw, rh});
    ruleLink_->setBackgroundColor(look::kClear);
    ruleLink_->setTitle("同意《澄川游戏服务条款》", ControlState::kNormal);
    ruleLink_->setTitleColor(look::kLink, ControlState::kNormal);
    ruleLink_->setContentAlignment(TextAlignment::kLeft);
    ruleLink_->titleLabel().setAdjustsFontSizeToFitWidth(true);
    if (isTablet()) ruleLink_->titleLabel().setFontSize(16);
    ruleLink_->addAction(call(&RegistrationPanel::displayRule));
    row->addSubview(ruleLink_);
    scroll_->contentView().addSubview(row);

    submit_ = makeBlueButton(confirmFrame, title, 4);
    submit_->titleLabel().setFontSize(fontSize);
    // The action comes from the concrete panel, so each kind of registration runs its own submit
    // behind the same button.
    submit_->addAction(std::move(submit));
    scroll_->contentView().addSubview(submit_);
}

// ---- agreement and back

void RegistrationPanel::selectAgree() {
    // The button's selected state is the only record of consent. Unticking disables submit and
    // dims it to half opacity; ticking again restores both.
    const bool ticked = !agree_->isSelected();
    agree_->setSelected(ticked);
    submit_->setEnabled(ticked);
    submit_->setAlpha(ticked ? 1.0f : 0.5f);
}

void RegistrationPanel::displayRule() {
    std::shared_ptr<QDPanel> rule = makePanel(PanelKind::kServiceRule);
    if (!rule) return;
    // The strong pointer keeps this panel and its inputs alive while the agreement replaces it, so
    // back can show the same object. It has to be handed over before rule is moved into
    // replacePanel.
    rule->handOver({shared_from_this(), {}});
    host().replacePanel(*this, std::move(rule));
}

void RegistrationPanel::backToPreviousView() {
    if (std::shared_ptr<QDPanel> login = makePanel(PanelKind::kLogin)) host().replacePanel(*this, std::move(login));
}

// ---- completion

bool RegistrationPanel::readRegistrationReply(const HttpResult& result, const char* successStatus,
                                              QDReply& reply) {
    // The spinner is hidden here on failure only. On success it stays up for the caller, and
    // finishLogin hides it at the end.
    if (result.transferFailed) {
        host().hideSpinner(*this);
        host().showNetworkAlert(*this);
        return false;
    }
    // The caller's reply is overwritten even when the status turns out wrong; only a failed
    // transfer leaves it untouched.
    reply = QDReply::parse(result.data);
    if (!reply.statusIs(successStatus)) {
        host().hideSpinner(*this);
        host().showToast(*this, reply.msg().value_or(""));
        return false;
    }
    return true;
}

void RegistrationPanel::completeRegistration(const std::string& account, const std::string& password,
                                             const QDReply& reply) {
    QDUserDefaultsTool tool(sdk());
    // The account is stored before finishLogin, so it is remembered even if the required real-name
    // verification is never completed.
    tool.saveDataWithAccount(account, password);
    tool.updateLastLoginWithAccount(account, password);
    finishLogin(account, reply);
}

void RegistrationPanel::finishLogin(const std::string& account, const QDReply& reply) {
    const std::optional<std::string> sid = reply.text("sid");
    QDLoginInfo& session = sdk().loginInfo();
    session.updateSid(sid);
    // An unset value does not equal "1", so the login is then reported directly. With "1" the
    // report is put off: the verification panel sends it after a successful save.
    if (session.forceRegistRN == std::optional<std::string>("1")) {
        host().hideSpinner(*this);
        jumpToRealNameView(account, sid.value_or(""), reply.msg().value_or(""));
        return;
    }
    host().hideSpinner(*this);
    reportLoginAndClose(*this, reply);
}

void reportLoginAndClose(QDPanel& panel, const QDReply& reply) {
    std::map<std::string, std::string> data;
    // Without a sid in the reply the key is left out rather than sent empty.
    if (const std::optional<std::string> sid = reply.text("sid")) data["sid"] = *sid;
    // The game is told first, then the panel is removed and the container closed, the same order
    // as after a verification.
    QDSendMsgToGame::sendMsgToGameWithStatus(panel.sdk(), true, reply.msg(), data, kLoginResultNotification);
    panel.host().removePanel(panel);
    panel.host().closeLoginContainer();
}

void RegistrationPanel::jumpToRealNameView(const std::string& account, const std::string& sid,
                                           const std::string& msg) {
    endEditing();
    std::shared_ptr<QDPanel> verify = makePanel(PanelKind::kVerify);
    if (!verify) return;
    // Type "2" makes the verification required: its back area is hidden, and the sid and message
    // passed here are what it later reports to the game. The call also starts its first request.
    verify->handOver({shared_from_this(),
                      {{"type", ReplyValue::text("2")},
                       {"account", ReplyValue::text(account)},
                       {"sid", ReplyValue::text(sid)},
                       {"msg", ReplyValue::text(msg)}}});
    host().replacePanel(*this, std::move(verify));
}

}  // namespace sdk
