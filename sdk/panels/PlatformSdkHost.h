#pragma once
// The SDK's host over the platform's view layer: the initialisation overlay on the key window's root
// view, system alerts, the login and payment containers presented over everything in the key window,
// and the results posted on the notification centre. The shell installs it in the facade.
// A payment asked for while a payment container is shown replaces that container, so that the
// panel shown is always that of the order being paid.
// Main thread only.

#include <memory>

#include "sdk/core/SdkHost.h"
#include "sdk/panels/QDPanel.h"

class ProgressOverlay;

namespace sdk {

class PanelContainer;
class QDPayViewController;

class PlatformSdkHost : public SdkHost {
public:
    // The facade outlives the host (the facade owns it). Panels take their pictures from resources.
    PlatformSdkHost(qdsdk& sdk, std::shared_ptr<SdkResources> resources,
                    PanelFactory factory = PanelFactory::standard());
    ~PlatformSdkHost() override;

    void showInitOverlay(const std::string& label) override;
    void hideInitOverlay() override;
    void showAlert(const std::string& title, const std::string& message, const std::string& button) override;
    // While a login container is shown, another login shows no second one.
    void presentLoginContainer() override;
    void presentPayContainer() override;
    void postNotification(const std::string& name, const QDResult& result) override;

    PanelContainer* loginContainer() const { return login_.get(); }
    QDPayViewController* payContainer() const { return pay_.get(); }

private:
    qdsdk& sdk_;
    std::shared_ptr<SdkResources> resources_;
    PanelFactory factory_;
    std::shared_ptr<ProgressOverlay> initOverlay_;
    std::shared_ptr<PanelContainer> login_;
    std::shared_ptr<QDPayViewController> pay_;
};

}  // namespace sdk
