// The login panel.
//
// Sections: layout; input; the drop list of saved accounts; login; pre-registration; real-name
// verification and the other links.
#include "sdk/panels/QDAccountLoginUIView.h"

#include "platform/ScrollView.h"
#include "sdk/core/HttpTransport.h"
#include "sdk/core/QDCreateRequestData.h"
#include "sdk/core/QDReply.h"
#include "sdk/core/QDResult.h"
#include "sdk/core/QDStringTool.h"
#include "sdk/core/QDUserDefaultsTool.h"
#include "sdk/core/qdsdk.h"
#include "sdk/panels/InputRules.h"
#include "sdk/panels/PanelStyle.h"
#include "sdk/panels/QDMultiVersionTool.h"
#include "sdk/panels/QDRadioButton.h"
#include "sdk/panels/QDUIButton.h"
#include "sdk/panels/QDUITextField.h"
#include "sdk/panels/RegistrationPanel.h"

namespace sdk {

namespace {

constexpr const char* kLoggingInLabel = "登陆中";
constexpr const char* kNoLastAccountMessage = "检测不到上次登录账号，无法认证";
// One limit serves both fields; shouldChangeCharacters passes it to the input filter.
constexpr size_t kMaxInputLength = 12;

}  // namespace

// ---- layout

QDAccountLoginUIView::QDAccountLoginUIView(const std::shared_ptr<PanelContext>& context)
    : QDFieldPanel(PanelKind::kLogin, context, QDMultiVersionTool::getLoginRect(context->metrics), 4) {}

QDAccountLoginUIView::~QDAccountLoginUIView() = default;

// Building is kept out of the constructor because shared_from_this(), which the panel's callbacks
// and hand-overs rely on, works only once a shared pointer owns the object. The private
// constructor also rules out make_shared.
std::shared_ptr<QDAccountLoginUIView> QDAccountLoginUIView::create(
    const std::shared_ptr<PanelContext>& context) {
    std::shared_ptr<QDAccountLoginUIView> panel(new QDAccountLoginUIView(context));
    panel->build();
    return panel;
}

// The scroll view comes first because the other pieces go into its content view, and the fields
// must exist before updateAutoInfo() writes to them.
void QDAccountLoginUIView::build() {
    scroll_ = std::make_shared<ScrollView>(Rect{0, 0, width(), height()});
    view()->addSubview(scroll_);
    auto logo = std::make_shared<ImageView>(fraction(0.031f, 0.161f, 0.194f, 0.44f),
                                            picture("qdsdk.bundle/qd_logo.png"));
    logo->setContentMode(ContentMode::kScaleAspectFit);
    scroll_->contentView().addSubview(logo);
    buildFields();
    login_ = makeBlueButton(fraction(0.25f, 0.509f, 0.717f, 0.17f), "登 录", 6);
    login_->addAction(call(&QDAccountLoginUIView::aLogin));
    scroll_->contentView().addSubview(login_);
    scroll_->contentView().addSubview(
        makeLine({0.031f * width(), 0.736f * height(), 0.938f * width(), 0.5f}, look::kLine));
    buildLinks();

    updateAutoInfo();
    // An account that the game handed over stands in the fields until a login is stored.
    const QDLoginInfo& session = sdk().loginInfo();
    // The stored record wins: if there is one, even one lacking a password, the session's account
    // is not used. Both session texts must be non-blank, so a lone account name never fills the
    // field without its password.
    if (!QDUserDefaultsTool(sdk()).lastLoginInfo() && !QDStringTool::isBlankString(session.account) &&
        !QDStringTool::isBlankString(session.password)) {
        userName_->setText(*session.account);
        password_->setText(*session.password);
    }
    installKeyboardLift(*scroll_);
}

void QDAccountLoginUIView::buildFields() {
    const bool tablet = isTablet();
    userName_ = std::make_shared<QDUITextField>(fraction(0.25f, 0.085f, 0.717f, 0.17f), tablet);
    styleInputField(*userName_, tablet);
    userName_->setPlaceholder("请填写手机号/账号");
    const float idSide = tablet ? 28 : 18;
    userName_->setLeftView(
        std::make_shared<ImageView>(Rect{0, 0, idSide, idSide}, picture("qdsdk.bundle/qd_id.png")));
    auto drop = std::make_shared<Button>(tablet ? Rect{0, 0, 25, 14} : Rect{0, 0, 20, 12});
    // This button toggles the saved-account list. It stands in the field's right view, which
    // styleInputField() keeps visible even while nothing is being edited.
    drop->setImage(picture("qdsdk.bundle/select.png"), ControlState::kNormal);
    drop->addAction(call(&QDAccountLoginUIView::displayPreviousUserName));
    userName_->setRightView(drop);
    userName_->setDelegate(fieldDelegate());
    scroll_->contentView().addSubview(userName_);

    password_ = std::make_shared<QDUITextField>(fraction(0.25f, 0.283f, 0.717f, 0.17f), tablet);
    styleInputField(*password_, tablet);
    password_->setSecureTextEntry(true);
    password_->setPlaceholder("请填写密码");
    password_->setLeftView(std::make_shared<ImageView>(tablet ? Rect{0, 0, 19, 22} : Rect{0, 0, 14, 16},
                                                       picture("qdsdk.bundle/pwd.png")));
    const Rect pf = password_->frame();
    auto forgot = std::make_shared<Button>(Rect{0, 0, 0.246f * pf.width, 0.5f * pf.height});
    forgot->setBackgroundColor(look::kClear);
    forgot->setTitle("忘记密码", ControlState::kNormal);
    forgot->setTitleColor(look::kLink, ControlState::kNormal);
    forgot->titleLabel().setFontSize(tablet ? 20 : 15);
    if (!tablet) forgot->titleLabel().setAdjustsFontSizeToFitWidth(true);
    // Fits the button to its title, so the title and font size have to be set before this.
    forgot->sizeToFit();
    forgot->addAction(call(&QDAccountLoginUIView::toFindPassword));
    password_->setRightView(forgot);
    password_->setDelegate(fieldDelegate());
    scroll_->contentView().addSubview(password_);
}

void QDAccountLoginUIView::buildLinks() {
    const float w = width(), h = height();
    // An absent showSMZ compares unequal, so the panel then falls back to the three links with
    // icons.
    const bool withVerify = sdk().loginInfo().showSMZ == std::optional<std::string>("SMZ_000");
    if (withVerify) {
        // The three dividers stand close to where the second, third and fourth links start (0.277,
        // 0.523 and 0.769 of the width).
        for (float x : {0.275f, 0.52f, 0.77f}) {
            scroll_->contentView().addSubview(
                makeLine({x * w, 0.82f * h, 1, 0.088f * h}, Color::rgb(195, 195, 195)));
        }
        addLink("手机注册", 0.031f, 0.246f, TextAlignment::kLeft, nullptr, 0,
                &QDAccountLoginUIView::phoneRegister, true);
        addLink("账号注册", 0.277f, 0.246f, TextAlignment::kCenter, nullptr, 0,
                &QDAccountLoginUIView::accountRegister, false);
        addLink("游客登录", 0.523f, 0.246f, TextAlignment::kCenter, nullptr, 0,
                &QDAccountLoginUIView::guestLogin, false);
        addLink("实名认证", 0.769f, 0.2f, TextAlignment::kRight, nullptr, 0, &QDAccountLoginUIView::verify,
                false);
    } else {
        // The icon shares are fractions of each link's own width, chosen per link so that the
        // icons come out nearly equal: 0.174 x 0.285 is about 0.050 of the panel's width, and
        // 0.214 x 0.226 about 0.048.
        addLink("手机注册", 0.031f, 0.285f, TextAlignment::kLeft, "qdsdk.bundle/phone_regis.png", 0.174f,
                &QDAccountLoginUIView::phoneRegister, true);
        addLink("账号注册", 0.419f, 0.226f, TextAlignment::kLeft, "qdsdk.bundle/newregis.png", 0.214f,
                &QDAccountLoginUIView::accountRegister, false);
        addLink("游客登录", 0.756f, 0.226f, TextAlignment::kLeft, "qdsdk.bundle/guest.png", 0.214f,
                &QDAccountLoginUIView::guestLogin, false);
    }
}

void QDAccountLoginUIView::addLink(const std::string& text, float x, float areaWidth, TextAlignment alignment,
                                   const char* icon, float iconShare, void (QDAccountLoginUIView::*action)(),
                                   bool badge) {
    const float w = width(), h = height();
    const Rect frame{x * w, 0.82f * h, areaWidth * w, 0.088f * h};
    auto area = std::make_shared<View>(frame);
    float labelX = 0;
    if (icon) {
        labelX = iconShare * frame.width;
        // The local variable hides the member function picture(), hence the explicit this.
        auto picture = std::make_shared<ImageView>(Rect{0, 0, labelX, frame.height}, this->picture(icon));
        picture->setContentMode(ContentMode::kScaleAspectFit);
        area->addSubview(picture);
    }
    auto label =
        std::make_shared<Label>(Rect{labelX, 0.1f * frame.height, frame.width - labelX, 0.8f * frame.height});
    label->setText(text);
    label->setAlignment(alignment);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setTextColor(look::kHint);
    area->addSubview(label);
    if (badge) {
        // The badge is placed right after the measured text, so the label's text must be set by
        // now. This works for left-aligned labels, where the text begins at labelX; a badge on a
        // centred or right-aligned link would land in the wrong place.
        auto mark = std::make_shared<Label>(Rect{labelX + label->textWidth(), 0.15f * frame.height,
                                                 0.208f * frame.width, 0.7f * frame.height});
        mark->setText("荐");
        mark->setBackgroundColor(Color::rgb(255, 0, 0));
        mark->setTextColor(look::kWhite);
        mark->setAlignment(TextAlignment::kCenter);
        mark->setFontSize(12);
        mark->setCornerRadius(3);
        area->addSubview(mark);
    }
    area->addGestureRecognizer(std::make_shared<TapGestureRecognizer>(call(action)));
    scroll_->contentView().addSubview(area);
    // A strip under the link answers taps the same way.
    auto strip = std::make_shared<View>(Rect{frame.x, 0.91f * h, frame.width, 0.08f * h});
    strip->addGestureRecognizer(std::make_shared<TapGestureRecognizer>(call(action)));
    scroll_->contentView().addSubview(strip);
    // Just the link's main area is recorded; the strip stays out of links().
    links_.push_back({text, area, icon != nullptr});
}

// ---- input

void QDAccountLoginUIView::textFieldDidBeginEditing(TextField& field) {
    QDFieldPanel::textFieldDidBeginEditing(field);
    if (table_) hideTable();
}

bool QDAccountLoginUIView::shouldChangeCharacters(TextField& field, TextRange range,
                                                  const std::string& replacement) {
    // The field is told apart by address: the password takes letters and digits, and any other
    // field also takes the underscore.
    const std::string_view allowed =
        &field == password_.get() ? kLettersAndDigits : kLettersDigitsAndUnderscore;
    return acceptsChange(field.text(), range, replacement, kMaxInputLength, allowed);
}

// Shows one message at a time, the first that checkAccountAndPassword() returns. aLogin() relies
// on the result to stop before the spinner and the request.
bool QDAccountLoginUIView::checkInputs() {
    if (auto failure = checkAccountAndPassword(userName_->text(), password_->text())) {
        host().showToast(*this, *failure);
        return false;
    }
    return true;
}

// ---- the drop list of saved accounts

void QDAccountLoginUIView::displayPreviousUserName() {
    endEditing();
    // A non-null table_ means the list is open, so the same button closes it.
    if (table_) {
        hideTable();
        return;
    }
    // Read afresh at each opening. The row numbers that the table reports are indexes into this
    // copy until the list is opened again.
    tableData_ = QDUserDefaultsTool(sdk()).savedAccounts();
    const bool tablet = isTablet();
    const float listWidth = 0.717f * width(), panelWidth = width();
    const float rowHeight = dropListRowHeight(height(), tablet);
    // The panel owns the table and the table owns these callbacks, so a strong pointer here would
    // keep the panel alive through a cycle.
    std::weak_ptr<QDAccountLoginUIView> weak =
        std::static_pointer_cast<QDAccountLoginUIView>(shared_from_this());
    table_ = makeDropList(
        {0.25f * width(), 0.253f * height(), listWidth, dropListHeight(tableData_.size(), height(), tablet)},
        rowHeight, tableData_,
        [weak](size_t row) {
            if (auto self = weak.lock()) self->selectSavedAccount(row);
        },
        [weak, listWidth, rowHeight, panelWidth, accounts = tableData_](TableViewCell& cell, size_t row) {
            // The button starts at 0.9 x 0.717 = 0.645 of the panel's width and ends at 0.716,
            // just inside the list's 0.717.
            auto remove =
                std::make_shared<QDUIButton>(Rect{0.9f * listWidth, 0, 0.071f * panelWidth, rowHeight});
            remove->setBackgroundColor(look::kClear);
            remove->setTitle("×", ControlState::kNormal);
            remove->setTitleColor(look::kHint, ControlState::kNormal);
            // The button carries the account name itself, so a deletion does not depend on row
            // numbers.
            remove->userData = accounts[row];
            // A raw pointer, because a shared one held by the button's own action would keep the
            // button alive for good.
            QDUIButton* raw = remove.get();
            remove->addAction([weak, raw] {
                if (auto self = weak.lock()) self->deleteSavedAccount(*raw);
            });
            cell.addSubview(remove);
        });
    // Added to the panel's view and not to the scroll view's content, so the list lies over the
    // fields and does not scroll with them.
    view()->addSubview(table_);
}

void QDAccountLoginUIView::hideTable() {
    // Dropping the reference alone would leave the list on screen, since its superview holds it
    // too. Calling this with no list open does nothing.
    if (table_) table_->removeFromSuperview();
    table_.reset();
}

// Fills both fields from the store without logging in. An account with no saved password gets an
// empty password field, and a row beyond the list is ignored.
void QDAccountLoginUIView::selectSavedAccount(size_t row) {
    if (row >= tableData_.size()) return;
    const std::string account = tableData_[row];
    userName_->setText(account);
    password_->setText(QDUserDefaultsTool(sdk()).savedPassword(account).value_or(""));
    hideTable();
}

void QDAccountLoginUIView::deleteSavedAccount(QDUIButton& button) {
    // The pointer form of any_cast gives null instead of throwing when the button holds no string,
    // and the call then does nothing.
    const std::string* account = std::any_cast<std::string>(&button.userData);
    if (!account) return;
    const std::string deleted = *account;  // the button goes with the table
    QDUserDefaultsTool(sdk()).deleteSelectedAccount(deleted);
    hideTable();
    // hideTable() has cleared table_, so this toggle opens the list again with the remaining
    // accounts; without that step it would merely close it.
    displayPreviousUserName();
    // The deleted account may be the one in the fields, so they are refilled from the last-login
    // record, which replaces anything typed there.
    updateAutoInfo();
}

void QDAccountLoginUIView::updateAutoInfo() {
    QDUserDefaultsTool tool(sdk());
    const std::optional<TextDictionary> last = tool.lastLoginInfo();
    // Both keys are required; with either missing, both fields are emptied. The record holds the
    // password enciphered, and if deciphering fails the account is still shown beside an empty
    // password.
    if (last && last->count("account") && last->count("password")) {
        userName_->setText(last->at("account"));
        password_->setText(tool.decipher(last->at("password")).value_or(""));
    } else {
        userName_->setText("");
        password_->setText("");
    }
}

std::string QDAccountLoginUIView::getLastLoginAccount() {
    const std::optional<TextDictionary> last = QDUserDefaultsTool(sdk()).lastLoginInfo();
    if (!last) return "";
    auto it = last->find("account");
    return it == last->end() ? "" : it->second;
}

// ---- login

void QDAccountLoginUIView::aLogin() {
    if (!checkInputs()) return;
    endEditing();
    host().showSpinner(*this, kLoggingInLabel);
    // The reply handler gets its own copies, so the credentials stored on success are those that
    // were sent, even if the fields have changed meanwhile.
    const std::string account = userName_->text(), password = password_->text();
    const SignedBody body = QDCreateRequestData(sdk()).createDataWithAccountAndPassword(account, password);
    postToAccountServer(path::kLogin, body.body, [this, account, password](const HttpResult& result) {
        onLoginReply(result, account, password);
    });
}

// Handles four outcomes: a failed transfer, a success with or without required verification, a
// wrong password, and any other status, which ends in a toast. Each path hides the spinner.
void QDAccountLoginUIView::onLoginReply(const HttpResult& result, const std::string& account,
                                        const std::string& password) {
    if (result.transferFailed) {
        host().hideSpinner(*this);
        host().showNetworkAlert(*this);
        return;
    }
    const QDReply reply = QDReply::parse(result.data);
    QDLoginInfo& session = sdk().loginInfo();
    if (reply.statusIs("QDDL_000") || reply.statusIs("QDDL_111")) {
        // The count lives in the session, not in this panel, so it carries over when the panel is
        // replaced and a new one is made.
        session.errorCount = 0;
        QDUserDefaultsTool tool(sdk());
        tool.saveDataWithAccount(account, password);
        // Must precede verifyRequired(), which reads the account back from this record through
        // getLastLoginAccount().
        tool.updateLastLoginWithAccount(account, password);
        const std::optional<std::string> sid = reply.text("sid");
        session.updateSid(sid);
        host().hideSpinner(*this);
        // The login is not reported to the game on this path; the verification panel takes over
        // with the session id and the server's message.
        if (reply.statusIs("QDDL_111")) {
            verifyRequired(sid.value_or(""), reply.msg().value_or(""));
            return;
        }
        reportLoginAndClose(*this, reply);
        return;
    }
    if (reply.statusIs("QDDL_001")) {
        // The count before this failure decides. With 4 before, it becomes 5 and the message is
        // shown as a toast; with 5 before, it becomes 6 and the picture-code panel is opened
        // instead.
        const int64_t before = session.errorCount;
        session.errorCount = before + 1;
        if (before >= 5) {
            std::shared_ptr<QDPanel> code = makePanel(PanelKind::kPictureCode);
            // Handing over a shared pointer to this panel lets the next panel refer back to it
            // after the replacement.
            if (code) code->handOver({shared_from_this(), {}});
            host().hideSpinner(*this);
            if (code) host().replacePanel(*this, std::move(code));
            return;
        }
    }
    host().hideSpinner(*this);
    host().showToast(*this, reply.msg().value_or(""));
}

// ---- pre-registration

void QDAccountLoginUIView::accountRegister() {
    endEditing();
    host().showSpinner(*this, kRegisteringLabel);
    const SignedBody body = QDCreateRequestData(sdk()).createDataWithAccountPrer();
    postToAccountServer(path::kPreRegister, body.body,
                        [this](const HttpResult& result) { onPreRegisterReply(result); });
}

void QDAccountLoginUIView::onPreRegisterReply(const HttpResult& result) {
    host().hideSpinner(*this);
    if (result.transferFailed) {
        host().showNetworkAlert(*this);
        return;
    }
    const QDReply reply = QDReply::parse(result.data);
    // Kept as a ReplyValue and not turned into text, so the registration panel receives the uid in
    // the kind the server sent.
    const std::optional<ReplyValue> uid = reply.value("uid");
    const std::optional<std::string> account = reply.text("account");
    // A proposal without its uid or account cannot be registered: shown as a failure.
    if (!reply.statusIs("QDZCXX_000") || !uid || uid->kind == ReplyValue::Kind::Null || !account) {
        host().showToast(*this, reply.msg().value_or(""));
        return;
    }
    std::shared_ptr<QDPanel> next = makePanel(PanelKind::kAccountRegister);
    if (!next) return;
    // The data is handed over before the panel is shown, so the uid and account are already there
    // when it appears.
    next->handOver({shared_from_this(), {{"uid", *uid}, {"account", ReplyValue::text(*account)}}});
    host().replacePanel(*this, std::move(next));
}

// ---- real-name verification and the other links

void QDAccountLoginUIView::verify() {
    endEditing();
    // Verification applies to the last stored login, not to whatever is typed in the account
    // field; with no such login there is nothing to verify.
    const std::string account = getLastLoginAccount();
    if (QDStringTool::isBlankString(account)) {
        host().showToast(*this, kNoLastAccountMessage);
        return;
    }
    openVerify(
        {shared_from_this(), {{"type", ReplyValue::text("1")}, {"account", ReplyValue::text(account)}}});
}

// Type "2" marks verification demanded by a login reply and adds the session id and message,
// either of which may be empty; verify() sends type "1" without them.
void QDAccountLoginUIView::verifyRequired(const std::string& sid, const std::string& msg) {
    endEditing();
    openVerify({shared_from_this(),
                {{"type", ReplyValue::text("2")},
                 {"account", ReplyValue::text(getLastLoginAccount())},
                 {"sid", ReplyValue::text(sid)},
                 {"msg", ReplyValue::text(msg)}}});
}

void QDAccountLoginUIView::openVerify(HandOver handOver) {
    std::shared_ptr<QDPanel> next = makePanel(PanelKind::kVerify);
    // If the factory makes no such panel, the login panel simply stays; switchToPanel() does the
    // same.
    if (!next) return;
    next->handOver(handOver);
    host().replacePanel(*this, std::move(next));
}

// For panels that need nothing from this one: unlike openVerify(), it hands nothing over.
void QDAccountLoginUIView::switchToPanel(PanelKind kind) {
    endEditing();
    if (std::shared_ptr<QDPanel> next = makePanel(kind)) host().replacePanel(*this, std::move(next));
}

void QDAccountLoginUIView::toFindPassword() {
    switchToPanel(PanelKind::kFindPassword);
}

void QDAccountLoginUIView::phoneRegister() {
    switchToPanel(PanelKind::kPhoneRegister);
}

// Sends no request from here; it just opens the guest registration panel.
void QDAccountLoginUIView::guestLogin() {
    switchToPanel(PanelKind::kGuestRegister);
}

}  // namespace sdk
