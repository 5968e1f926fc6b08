#pragma once
// The base of the SDK's panels, and what they share: the context of their container (the facade,
// the panel host, the factory of the other panels, the resource files, the device metrics), the
// panel's own view, the data handed over by the panel that opens it, and the keyboard lift.
//
// A panel is made by its create(), which builds its views; it owns them, and its controls call it
// back only while it lives. A panel hands over to the next one directly: it makes the next panel,
// gives it the data (handOver), then has the host replace it, so the new panel holds its data
// before it is shown. Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/TextField.h"
#include "platform/View.h"
#include "sdk/core/QDReply.h"
#include "sdk/panels/PanelHost.h"
#include "sdk/panels/QDDevice.h"

struct Notification;
class Image;
class ProgressOverlay;
class ScrollView;

namespace sdk {

class qdsdk;
class SdkResources;
struct HttpResult;
struct PanelContext;

enum class PanelKind {
    kLogin,            // QDAccountLoginUIView
    kPictureCode,      // QDInputValidateCodeAfterWrongPassword
    kVerify,           // QDVerifyUIView
    kServiceRule,      // QDServiceRuleUIView
    kFindPassword,     // QDFindPasswordUIView
    kPhoneRegister,    // QDPhoneRegisterUIView
    kAccountRegister,  // QDAccountRegisterUIView
    kGuestRegister,    // QDGuestRegisterUIView
    kGuestBind,        // QDGuestBindUIView
    kSelectTypeForFindPassword,       // QDSelectTypeForFindPasswordUIView
    kInputValidateCodeToFindPassword,  // QDInputValidateCodeToFindPasswordUIView
    kFindPasswordByPhone,             // QDFindPasswordByPhoneUIView
    kSelectPayType,    // QDSelectPayTypeUIView
    kShenzhoufuPay,    // QDShenzhoufuPayUIView
};

// The class name of the panel of a kind.
const char* panelKindName(PanelKind kind);

// What one panel gives the next: itself, and named values (texts, or server values of any JSON
// kind).
struct HandOver {
    std::shared_ptr<class QDPanel> sender;
    std::map<std::string, ReplyValue> info;

    // The plain text of a value; "" when absent.
    std::string text(const std::string& key) const;
};

class PanelFactory {
public:
    using Maker = std::function<std::shared_ptr<QDPanel>(const std::shared_ptr<PanelContext>&)>;

    // The panels of the login container (login, picture code, real-name, agreement, registration,
    // guest login and binding, password recovery) and of the payment container (channel choice,
    // prepaid card).
    static PanelFactory standard();

    void add(PanelKind kind, Maker maker) { makers_[kind] = std::move(maker); }
    // A new panel of kind; null (one log line) when that kind is not available.
    std::shared_ptr<QDPanel> make(PanelKind kind, const std::shared_ptr<PanelContext>& context) const;

private:
    std::map<PanelKind, Maker> makers_;
};

struct PanelContext {
    qdsdk& sdk;
    std::shared_ptr<PanelHost> host;
    PanelFactory factory;
    std::shared_ptr<SdkResources> resources;
    PanelMetrics metrics;
};

// Lifts a panel's content above the keyboard while it is up (by default: scrolls its scroll view so
// that the reference field stays above the keyboard), and ends editing on a tap anywhere on the
// panel meanwhile.
class KeyboardLift {
public:
    // The lift for a keyboard whose top is keyboardTop (in window points), or nothing.
    using LiftFor = std::function<std::optional<float>(float keyboardTop, float statusBarHeight)>;
    // Moves the content up by offset (0: back in place).
    using Move = std::function<void(float offset)>;

    // The offset that lifts a field of frame (in the panel) above a keyboard whose top is keyboardTop,
    // or nothing when it is above already: the field's bottom plus screenHeight x heightPercent, less
    // the keyboard top, plus the status bar's height.
    static std::optional<float> offsetFor(Rect field, float screenHeight, float heightPercent,
                                          float keyboardTop, float statusBarHeight);

    // reference answers the field to lift (null: none). Observes the keyboard until destroyed.
    KeyboardLift(View& panel, ScrollView& scroll, const PanelMetrics& metrics,
                 std::function<View*()> reference, std::function<void()> tapAnywhere);
    // A lift of its own: liftFor says how far, move carries it out.
    KeyboardLift(View& panel, const PanelMetrics& metrics, LiftFor liftFor, Move move,
                 std::function<void()> tapAnywhere);
    ~KeyboardLift();
    KeyboardLift(const KeyboardLift&) = delete;
    KeyboardLift& operator=(const KeyboardLift&) = delete;

    float keyboardY() const { return keyboardY_; }

private:
    void keyboardWasShown(const Notification& n);
    void keyboardWillBeHidden();

    View& panel_;
    PanelMetrics metrics_;
    LiftFor liftFor_;
    Move move_;
    std::shared_ptr<TapGestureRecognizer> tap_;
    float keyboardY_ = 0;
    float statusBarHeight_ = 0;
};

class QDPanel : public std::enable_shared_from_this<QDPanel> {
public:
    virtual ~QDPanel();
    QDPanel(const QDPanel&) = delete;
    QDPanel& operator=(const QDPanel&) = delete;

    PanelKind kind() const { return kind_; }
    const std::shared_ptr<View>& view() const { return view_; }
    PanelContext& context() const { return *context_; }
    const std::shared_ptr<PanelContext>& contextPointer() const { return context_; }
    qdsdk& sdk() const;
    PanelHost& host() const { return *context_->host; }

    // The data of the panel that opens this one, before it is shown.
    virtual void handOver(const HandOver&) {}
    // Ends editing of the panel's field being edited.
    void endEditing();

    // The overlay that the host shows on the panel (spinner or toast).
    std::shared_ptr<ProgressOverlay> progressHUD;

protected:
    // The panel's view gets frame, the panel background and corner radius.
    QDPanel(PanelKind kind, std::shared_ptr<PanelContext> context, Rect frame, float cornerRadius);

    // A control's callback: method on this panel, while the panel lives.
    template <typename P>
    std::function<void()> call(void (P::*method)()) {
        std::weak_ptr<QDPanel> weak = weak_from_this();
        return [weak, method] {
            if (auto self = weak.lock()) (static_cast<P*>(self.get())->*method)();
        };
    }
    // A new panel of the container (null when that kind is not available yet).
    std::shared_ptr<QDPanel> makePanel(PanelKind kind) const;
    // Sends body to path of the account server; the panel lives until onReply has run.
    void postToAccountServer(const char* path, const std::string& body,
                             std::function<void(const HttpResult&)> onReply);
    // The same to path of the payment server.
    void postToPayServer(const char* path, const std::string& body, std::function<void(const HttpResult&)> onReply);
    // A rectangle of the panel's size in fractions of its width and height.
    Rect fraction(float x, float y, float width, float height) const;
    float width() const { return view_->frame().width; }
    float height() const { return view_->frame().height; }
    bool isTablet() const { return context_->metrics.isTablet; }
    std::shared_ptr<const Image> picture(const std::string& name) const;

private:
    void post(const std::string& url, const std::string& body, std::function<void(const HttpResult&)> onReply);

    PanelKind kind_;
    std::shared_ptr<PanelContext> context_;
    std::shared_ptr<View> view_;
};

// A panel with text fields: their delegate, keeping the field being edited (return ends its editing),
// and lifting a field above the keyboard.
class QDFieldPanel : public QDPanel, public TextFieldDelegate {
public:
    void textFieldDidBeginEditing(TextField& field) override { selectedTextField_ = &field; }
    void textFieldDidEndEditing(TextField& field) override;
    bool textFieldShouldReturn(TextField& field) override;

protected:
    using QDPanel::QDPanel;
    // The keyboard lift over scroll, lifting reference (null: the field being edited); a tap on the
    // panel while the keyboard is up ends editing.
    void installKeyboardLift(ScrollView& scroll, TextField* reference = nullptr);
    // The same with the view to lift chosen when the keyboard shows (null: none).
    void installKeyboardLift(ScrollView& scroll, std::function<View*()> reference);
    // A lift of the panel's own, with the same tap.
    void installKeyboardLift(KeyboardLift::LiftFor liftFor, KeyboardLift::Move move);
    // This panel as the delegate of its fields.
    std::weak_ptr<TextFieldDelegate> fieldDelegate();
    TextField* selectedTextField() const { return selectedTextField_; }

private:
    // Ends editing of the field being edited, while the panel lives.
    std::function<void()> endEditingOnTap();

    TextField* selectedTextField_ = nullptr;
    std::unique_ptr<KeyboardLift> lift_;
};

}  // namespace sdk
