#pragma once

// The update scene: a background picture fades in, then one Updater run goes on under a progress
// overlay (checking, the downloads with their progress, the unpacking, the outcome). When the overlay
// has hidden, the background fades out and the scene asks its scene-switch delegate to switch: type 1
// once the run has ended (updated, nothing to update, or failed: a failed update never blocks the game),
// type 0 when the run was abandoned after an alert (the scene then stays, dark, with the alert).
//
// Main thread only; the animations run on the main run loop. Made with std::make_shared.

#include <memory>
#include <string>

#include "platform/ProgressOverlay.h"
#include "platform/View.h"
#include "shell/Updater.h"
#include "shell/ZRSceneSwitchingViewController.h"

class UpdaterViewController : public ZRSceneSwitchingViewController, public UpdaterDelegate {
public:
    static constexpr double kFadeInSeconds = 0.7;
    static constexpr double kHideDelaySeconds = 1.0;
    static constexpr double kFadeOutSeconds = 0.5;

    explicit UpdaterViewController(ZRSceneSwitingProtocal* delegate, UpdaterSetup setup = UpdaterSetup::shipped());
    ~UpdaterViewController() override;

    // The background over a black view, fading in; then startUpdating.
    void viewDidLoad() override;
    // The device id, the checking overlay, and an Updater run.
    void startUpdating();

    void updaterCancelCheckUpdate(Updater& updater, bool cancelled) override;
    void updaterUpdateCheckingCompleted(Updater& updater, bool completed, bool needToUpdate) override;
    void updaterUpdateDidProgressChanged(Updater& updater, double progress,
                                         const std::optional<std::string>& description) override;
    void updaterUpdateDidCompleted(Updater& updater, bool success, const std::string& info) override;

    // Marks every file under path as excluded from device backup (systems from 5.0 only); folders are
    // walked, not marked, and entries that cannot be read are skipped.
    static void addSkipBackupAttributeToDirectoryAtPath(const std::string& path);
    // Marks one file; true when the mark was set.
    static bool addSkipBackupAttributeToItemAtURL(const std::string& path);
    // The extended attribute of the mark (Linux keeps it in the user namespace).
    static constexpr const char* kSkipBackupAttribute = "user.com.apple.MobileBackup";

    int supportedInterfaceOrientations() const override { return 24; }
    static bool shouldAutorotateTo(int orientation) { return orientation == 3 || orientation == 4; }

    Updater* updater() const { return updater_.get(); }
    ProgressOverlay* hud() const { return hud_.get(); }
    ImageView* backgroundImageView() const { return backgroundImageView_.get(); }
    int switchingType() const { return switchingType_; }

private:
    // The overlay has hidden: the updater and the overlay go, the background fades out, then the switch.
    void sceneEnd();
    void hideHudLater();

    UpdaterSetup setup_;
    std::unique_ptr<Updater> updater_;
    std::shared_ptr<ProgressOverlay> hud_;
    std::shared_ptr<ImageView> backgroundImageView_;
    int switchingType_ = 0;
};
