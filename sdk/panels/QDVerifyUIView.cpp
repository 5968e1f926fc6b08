// Real-name verification.
//
// Sections: layout; opening and the verification texts; the certificate-type list; submitting.
#include "sdk/panels/QDVerifyUIView.h"

#include "platform/ScrollView.h"
#include "sdk/core/HttpTransport.h"
#include "sdk/core/JsonText.h"
#include "sdk/core/QDCreateRequestData.h"
#include "sdk/core/QDReply.h"
#include "sdk/core/QDResult.h"
#include "sdk/core/QDStringTool.h"
#include "sdk/core/qdsdk.h"
#include "sdk/panels/PanelStyle.h"
#include "sdk/panels/QDMultiVersionTool.h"
#include "sdk/panels/QDUITextField.h"

namespace sdk {

namespace {

// Shown until the server's list arrives, and kept when that list is empty.
constexpr const char* kDefaultCardType = "身份证";
constexpr const char* kFetchingLabel = "实名制初始信息获取中";
constexpr const char* kVerifyingLabel = "认证中";
constexpr const char* kNameMissing = "请输入真实姓名";
constexpr const char* kNumberMissing = "请输入证件号";

// The members of a JSON object reply value as texts (a value of another kind as its JSON text).
std::map<std::string, std::string> textMembers(const ReplyValue& value) {
    std::map<std::string, std::string> out;
    // Every failure gives an empty map, so the caller needs no error path of its own.
    if (value.kind != ReplyValue::Kind::Structure) return out;
    // The last argument turns parse exceptions off: malformed text gives a discarded value, which
    // the is_object() test below rejects along with arrays.
    const nlohmann::json object = nlohmann::json::parse(value.json, nullptr, false);
    if (!object.is_object()) return out;
    for (auto it = object.begin(); it != object.end(); ++it) {
        // A string is taken without its quotes, while a number such as 7 becomes the text "7".
        out[it.key()] = it.value().is_string() ? it.value().get<std::string>() : dumpJson(it.value());
    }
    return out;
}

}  // namespace

// ---- layout

QDVerifyUIView::QDVerifyUIView(const std::shared_ptr<PanelContext>& context)
    : QDFieldPanel(PanelKind::kVerify, context, QDMultiVersionTool::getLoginRect(context->metrics), 5) {}

QDVerifyUIView::~QDVerifyUIView() = default;

std::shared_ptr<QDVerifyUIView> QDVerifyUIView::create(const std::shared_ptr<PanelContext>& context) {
    // build() runs after the shared_ptr owns the panel, as in the other panels' factories, so
    // shared_from_this() works in everything it sets up.
    std::shared_ptr<QDVerifyUIView> panel(new QDVerifyUIView(context));
    panel->build();
    return panel;
}

std::shared_ptr<QDUITextField> QDVerifyUIView::addField(float y, const std::string& placeholder,
                                                        bool styledText) {
    // All fields share one column and height; only y varies. The certificate-type field passes
    // false for styledText and gets just the plain box set here, while the two typed fields get
    // the common input style.
    const bool tablet = isTablet();
    auto field = std::make_shared<QDUITextField>(fraction(0.083f, y, 0.832f, 0.12f), tablet);
    if (styledText) {
        styleInputField(*field, tablet);
    } else {
        field->setBackgroundColor(look::kWhite);
        field->setBorderWidth(0.5f);
        field->setBorderColor(look::kLine);
        field->setCornerRadius(4);
        field->setClipsToBounds(true);
    }
    field->setPlaceholder(placeholder);
    field->setDelegate(fieldDelegate());
    // Fields go into the scroll view's content, not the panel's view, so that the keyboard lift
    // installed on the scroll view moves them.
    scroll_->contentView().addSubview(field);
    return field;
}

void QDVerifyUIView::build() {
    const bool tablet = isTablet();
    scroll_ = std::make_shared<ScrollView>(Rect{0, 0, width(), height()});
    view()->addSubview(scroll_);
    View& content = scroll_->contentView();
    back_ = addPanelHeader(content, width(), height(), fraction(0.387f, 0.01f, 0.226f, 0.106f), "实名认证",
                           0.5f, picture("qdsdk.bundle/back.png"), call(&QDVerifyUIView::back));

    tip_ = std::make_shared<Label>(fraction(0.083f, 0.17f, 0.832f, 0.15f));
    tip_->setTextColor(look::kDark);
    tip_->setAlignment(TextAlignment::kCenter);
    tip_->setNumberOfLines(0);
    // Three ways to fit the tip: a fixed 18 on a tablet, a fixed 13 on a phone with a system
    // before 7.0, and shrinking to the width on later phones.
    if (tablet) {
        tip_->setFontSize(18);
    } else if (context().metrics.systemVersion < 7.0) {
        tip_->setFontSize(13);
    } else {
        tip_->setAdjustsFontSizeToFitWidth(true);
    }
    content.addSubview(tip_);

    cardType_ = addField(0.315f, "", false);
    cardType_->setText(kDefaultCardType);
    auto list = std::make_shared<Button>(tablet ? Rect{0, 0, 25, 14} : Rect{0, 0, 20, 12});
    list->setImage(picture("qdsdk.bundle/select.png"), ControlState::kNormal);
    list->addAction(call(&QDVerifyUIView::toggleCardTypeList));
    cardType_->setRightView(list);
    // The field refuses editing, so the button must be visible in every state; it is the user's
    // way to the list.
    cardType_->setRightViewMode(TextField::ViewMode::kAlways);
    realName_ = addField(0.445f, "请输入真实姓名", true);
    cardNum_ = addField(0.575f, "请输入证件号", true);

    accountLine_ = std::make_shared<Label>(fraction(0.082f, 0.725f, 0.832f, 0.05f));
    accountLine_->setTextColor(look::kDark);
    accountLine_->setFontSize(12);
    content.addSubview(accountLine_);

    submit_ = makeBlueButton(fraction(0.083f, 0.79f, 0.832f, 0.16f), "提 交", 4);
    submit_->addAction(call(&QDVerifyUIView::submit));
    content.addSubview(submit_);

    installKeyboardLift(*scroll_);
}

bool QDVerifyUIView::textFieldShouldBeginEditing(TextField& field) {
    // Refusing the edit means the text changes only through setText, from the server's list or a
    // chosen row.
    return &field != cardType_.get();
}

// ---- opening and the verification texts

void QDVerifyUIView::handOver(const HandOver& handOver) {
    // Without info there is no account to verify: nothing is set and no request is sent.
    if (handOver.info.empty()) return;
    type_ = handOver.text("type");
    account_ = handOver.text("account");
    accountLine_->setText("当前认证账号：" + account_);
    // Any type but "1", even a missing one, counts as required. Hiding the back area also disables
    // back(), and the login's sid and message are kept for onSaveReply to report.
    if (type_ != "1") {
        back_->setHidden(true);
        loginSid_ = handOver.text("sid");
        loginMsg_ = handOver.text("msg");
    }
    // Handing over starts the request at once, so it happens before the opener has put this panel
    // on screen.
    fetchVerificationInfo();
}

void QDVerifyUIView::fetchVerificationInfo() {
    endEditing();
    host().showSpinner(*this, kFetchingLabel);
    const SignedBody body = QDCreateRequestData(sdk()).createDataForRealNameInit();
    postToAccountServer(path::kRealNameInit, body.body,
                        [this](const HttpResult& result) { onInfoReply(result); });
}

void QDVerifyUIView::onInfoReply(const HttpResult& result) {
    // Done first, so that each of the exits below leaves no spinner behind.
    host().hideSpinner(*this);
    if (result.transferFailed) {
        host().showNetworkAlert(*this);
        return;
    }
    const QDReply reply = QDReply::parse(result.data);
    // A reply without a status is treated like a network failure; one with an unexpected status
    // has its own message shown instead.
    if (!reply.status()) {
        host().showNetworkAlert(*this);
        return;
    }
    if (!reply.statusIs("SMZXX_000")) {
        host().showToast(*this, reply.msg().value_or(""));
        return;
    }
    // The tip is set before the list is looked at, so a reply without certificate types still
    // shows its tip.
    tip_->setText(reply.text("realNameTip").value_or(""));
    const std::optional<ReplyValue> list = reply.value("cardTypeList");
    if (!list) return;
    cardTypes_ = textMembers(*list);
    // The rows are filled once; a repeated fetch neither appends them again nor overwrites the
    // type the user picked.
    if (!tableData_.empty()) return;
    // The map keeps its codes in ascending text order.
    for (const auto& [code, name] : cardTypes_) tableData_.push_back(name);
    cardType_->setText(tableData_.empty() ? kDefaultCardType : tableData_.front());
}

// ---- the certificate-type list

void QDVerifyUIView::toggleCardTypeList() {
    endEditing();
    // table_ doubles as the open state: set while the list is shown, null otherwise.
    if (table_) {
        hideTable();
        return;
    }
    const bool tablet = isTablet();
    // The panel owns the table and the table owns this callback, so a strong pointer here would
    // form a cycle.
    std::weak_ptr<QDVerifyUIView> weak = std::static_pointer_cast<QDVerifyUIView>(shared_from_this());
    // The top edge, 0.435, is the bottom of the certificate-type field: 0.315 + 0.12. The list is
    // added to the panel's view, above the scroll view, so it covers the fields below and does not
    // scroll with them.
    table_ = makeDropList({0.083f * width(), 0.435f * height(), 0.832f * width(),
                           dropListHeight(tableData_.size(), height(), tablet)},
                          dropListRowHeight(height(), tablet), tableData_, [weak](size_t row) {
                              if (auto self = weak.lock()) self->selectCardType(row);
                          });
    view()->addSubview(table_);
}

void QDVerifyUIView::hideTable() {
    // Can be called with the list closed; it then changes nothing.
    if (table_) table_->removeFromSuperview();
    table_.reset();
}

void QDVerifyUIView::selectCardType(size_t row) {
    if (row >= tableData_.size()) return;
    const std::string name = tableData_[row];
    hideTable();
    cardType_->setText(name);
    // The rows hold names only, so the code is found by searching the map backwards. With "1" for
    // A and "2" for B, row 1 gives B and then "2". If two codes share a name, the first in text
    // order is taken.
    for (const auto& [code, shown] : cardTypes_) {
        if (shown == name) {
            cardTypeSelect_ = code;
            break;
        }
    }
}

// ---- submitting

void QDVerifyUIView::submit() {
    // Both checks come before the spinner, so a missing input ends with a toast alone. The name is
    // checked first.
    if (QDStringTool::isBlankString(realName_->text())) {
        host().showToast(*this, kNameMissing);
        return;
    }
    if (QDStringTool::isBlankString(cardNum_->text())) {
        host().showToast(*this, kNumberMissing);
        return;
    }
    host().showSpinner(*this, kVerifyingLabel);
    // Until a row has been picked cardTypeSelect_ is blank, and "1" is sent.
    const std::string cardType = QDStringTool::isBlankString(cardTypeSelect_) ? "1" : cardTypeSelect_;
    const SignedBody body = QDCreateRequestData(sdk()).createDataWithAccountAndRealNameAndCardNumAndCardType(
        account_, realName_->text(), cardNum_->text(), cardType);
    postToAccountServer(path::kRealNameSave, body.body,
                        [this](const HttpResult& result) { onSaveReply(result); });
}

void QDVerifyUIView::onSaveReply(const HttpResult& result) {
    host().hideSpinner(*this);
    if (result.transferFailed) {
        host().showNetworkAlert(*this);
        return;
    }
    const QDReply reply = QDReply::parse(result.data);
    // Success is "0" here, unlike the "SMZXX_000" of the first request. On any other status the
    // panel stays with its inputs, ready for another attempt.
    if (!reply.statusIs("0")) {
        host().showToast(*this, reply.msg().value_or(""));
        return;
    }
    if (type_ == "1") {
        std::shared_ptr<QDPanel> login = makePanel(PanelKind::kLogin);
        if (!login) return;
        // The toast goes to the login panel because this one is about to be replaced. It must come
        // before the replacement, which moves the pointer away and leaves login null.
        host().showToast(*login, reply.msg().value_or(""));
        host().replacePanel(*this, std::move(login));
        return;
    }
    // The game receives the message and sid of the login that led here, not the message of the
    // verification reply. It is told before the panel is removed and the container closed.
    QDSendMsgToGame::sendMsgToGameWithStatus(sdk(), true, loginMsg_,
                                             std::map<std::string, std::string>{{"sid", loginSid_}},
                                             kLoginResultNotification);
    host().removePanel(*this);
    host().closeLoginContainer();
}

void QDVerifyUIView::back() {
    if (back_->isHidden()) return;  // a required verification has no way back
    // The login panel is a new one and receives no data from here. If it cannot be made, this
    // panel stays.
    if (std::shared_ptr<QDPanel> login = makePanel(PanelKind::kLogin))
        host().replacePanel(*this, std::move(login));
}

}  // namespace sdk
