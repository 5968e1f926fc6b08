#pragma once
// The modal containers of the SDK's panels. A container's view covers the window and takes every
// touch outside its panel, so that nothing under it (the game view) gets input while it is shown. It
// shows one panel at a time: a replacement puts the next panel in the current one's place at once,
// and the replaced panel leaves when the switch has finished. QDLoginViewController opens with the
// login panel, the payment container (QDPayViewController.h) with the channel panel; closing sets
// the facade's isDisplay to NO and takes the container off the screen.
//
// ViewPanelHost is the panel host of one container: the spinner, toasts and alerts over the view
// layer, and the replacements and closing in its container. Main thread only.

#include <functional>
#include <memory>
#include <vector>

#include "platform/ViewController.h"
#include "sdk/panels/QDPanel.h"

namespace sdk {

class PanelContainer : public ViewController {
public:
    enum class Role { kLogin, kPay };

    // A container over the facade, opening with a panel of first.
    PanelContainer(Role role, PanelKind first, qdsdk& sdk, std::shared_ptr<SdkResources> resources,
                   PanelMetrics metrics, PanelFactory factory);
    // The context its panels share; its host is a ViewPanelHost of this container.
    static std::shared_ptr<PanelContainer> create(Role role, PanelKind first, qdsdk& sdk,
                                                  std::shared_ptr<SdkResources> resources,
                                                  PanelMetrics metrics,
                                                  PanelFactory factory = PanelFactory::standard());

    Role role() const { return role_; }
    const std::shared_ptr<PanelContext>& context() const { return context_; }
    QDPanel* currentPanel() const { return current_.get(); }
    bool isShown() const { return shown_; }

    // Shows the container's view over everything in window, with a new first panel; when that panel
    // is not available, shows nothing and sets the facade's isDisplay to NO.
    virtual void presentIn(Window& window);
    // Puts next in current's place when current is the panel shown; nothing otherwise.
    void replace(QDPanel& current, std::shared_ptr<QDPanel> next);
    // Sets the facade's isDisplay to NO and takes the container off the screen (no animation).
    void dismiss();
    // Runs once the container has been dismissed.
    void setOnDismiss(std::function<void()> handler) { onDismiss_ = std::move(handler); }

    void loadView() override;

protected:
    // Gives the container's context a ViewPanelHost of the container.
    static void attachHost(const std::shared_ptr<PanelContainer>& container);

private:
    Role role_;
    PanelKind first_;
    std::shared_ptr<PanelContext> context_;
    std::shared_ptr<QDPanel> current_;
    bool shown_ = false;
    std::function<void()> onDismiss_;
};

class ViewPanelHost : public PanelHost {
public:
    explicit ViewPanelHost(std::weak_ptr<PanelContainer> container) : container_(std::move(container)) {}

    void showSpinner(QDPanel& panel, const std::string& label) override;
    void hideSpinner(QDPanel& panel) override;
    void showToast(QDPanel& panel, const std::string& text) override;
    void showNetworkAlert(QDPanel& panel) override;
    void showAlert(QDPanel& panel, const std::string& title, const std::string& message,
                   const std::string& button, std::function<void()> onDismiss) override;
    void replacePanel(QDPanel& current, std::shared_ptr<QDPanel> next) override;
    void removePanel(QDPanel& panel) override;
    void closeLoginContainer() override;
    void closePayContainer() override;
    void redirectToUnionPay(QDPanel& panel, const std::string& unionTN) override;
    void redirectToWeiXinPay(QDPanel& panel, const std::string& payData) override;

private:
    void close(PanelContainer::Role role);
    std::weak_ptr<PanelContainer> container_;
};

}  // namespace sdk
