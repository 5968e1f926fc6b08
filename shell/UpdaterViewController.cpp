/*
 * Shows the update scene and drives one Updater run from it. A picture fades in, then a progress
 * overlay appears and the run starts; the delegate calls turn its results into overlay modes and
 * texts. A result does not leave the scene directly: it hides the overlay, whose was-hidden
 * handler calls sceneEnd, and that drops overlay and updater, fades the picture out and asks the
 * scene delegate to switch. Delegate calls that find no overlay do nothing.
 */
#include "shell/UpdaterViewController.h"

#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/Bundle.h"
#include "platform/DeviceProfile.h"
#include "platform/Image.h"
#include "platform/RunLoop.h"
#include "platform/SystemLog.h"
#include "shell/AsyncIndicator.h"
#include "shell/Constants.h"

namespace {

// Runs action on the scene while it lives.
template <typename Action>
auto whileAlive(UpdaterViewController& scene, Action action) {
    // Holds the scene weakly, so a pending animation or delayed hide does not keep it alive; lock
    // then keeps it for the length of the action. The scene must already be owned by a shared_ptr,
    // otherwise weak is empty and the action is skipped. The generic parameter pack lets one
    // wrapper fit handlers with or without arguments.
    std::weak_ptr<ViewController> weak = scene.weak_from_this();
    return [weak, action](auto&&...) {
        if (const auto self = weak.lock()) action(static_cast<UpdaterViewController&>(*self));
    };
}

}  // namespace

UpdaterViewController::UpdaterViewController(ZRSceneSwitingProtocal* delegate, UpdaterSetup setup)
    : ZRSceneSwitchingViewController(delegate), setup_(std::move(setup)) {}

UpdaterViewController::~UpdaterViewController() = default;

void UpdaterViewController::viewDidLoad() {
    View& root = view();
    // Clears what an earlier load may have left; the updater goes first, which cancels its
    // requests before the overlay they report to disappears.
    updater_.reset();
    hud_.reset();
    const Rect f = root.frame();
    // Before system version 8 the sides are swapped: a frame 320 wide and 480 high gives a picture
    // 480 wide and 320 high.
    const bool modern = deviceProfile().systemVersionNumber() >= 8;
    const std::optional<std::string> picture = AsyncIndicator::obtainRandomBGName();
    backgroundImageView_ = std::make_shared<ImageView>(Rect{0, 0, modern ? f.width : f.height, modern ? f.height : f.width},
                                                      picture ? Image::fromFile(*picture) : nullptr);
    backgroundImageView_->setAlpha(0.2f);
    root.setBackgroundColor({0, 0, 0, 1});
    root.addSubview(backgroundImageView_);
    ImageView* background = backgroundImageView_.get();
    // The run starts from the end of the fade, also when no picture was found, since the image
    // view is then made without an image.
    animateViews({kFadeInSeconds, 0, AnimationCurve::kEaseInOut}, [background] { background->setAlpha(1.0f); },
                 whileAlive(*this, [](UpdaterViewController& scene) { scene.startUpdating(); }));
}

void UpdaterViewController::startUpdating() {
    Constants::getUniqueId();
    hud_ = ProgressOverlay::addTo(view());
    hud_->setMode(ProgressOverlay::Mode::kIndeterminate);
    hud_->setLabelText("正在检查更新....");
    // Set before the run starts, because this is the way to sceneEnd for all results.
    hud_->setOnWasHidden(whileAlive(*this, [](UpdaterViewController& scene) { scene.sceneEnd(); }));
    hud_->show(true);
    // The overlay has to exist by now, as the delegate methods return early without it and a
    // result would be lost.
    updater_ = std::make_unique<Updater>(*this, setup_);
    updater_->checkAddressConfig();
}

void UpdaterViewController::hideHudLater() {
    if (hud_) hud_->hide(true, kHideDelaySeconds);
}

void UpdaterViewController::updaterCancelCheckUpdate(Updater&, bool cancelled) {
    // switchingType_ is not touched on this road, unlike after a finished check or update, so the
    // scene delegate is given the value it had before.
    if (!cancelled || !hud_) return;
    hud_->hide(true, kHideDelaySeconds);
    hud_->removeFromSuperview();
}

void UpdaterViewController::updaterUpdateCheckingCompleted(Updater& updater, bool completed, bool needToUpdate) {
    if (!hud_) return;
    if (completed && needToUpdate) {
        hud_->setMode(ProgressOverlay::Mode::kDeterminateRing);
        hud_->setProgress(0);
        hud_->setLabelText("正在更新...");
        // Called from inside the updater's own delegate call, which works because the updater does
        // nothing more after that call.
        updater.updateAsync();
        return;
    }
    if (!completed) {
        hud_->setMode(ProgressOverlay::Mode::kTextOnly);
        hud_->setLabelText("检查更新出错");
    }
    // Set for "nothing to update" and for a failed check alike; the two differ only in the text
    // shown.
    switchingType_ = 1;
    hideHudLater();
}

void UpdaterViewController::updaterUpdateDidProgressChanged(Updater&, double progress,
                                                            const std::optional<std::string>& description) {
    if (!hud_) return;
    hud_->setProgress(static_cast<float>(progress));
    // Without a description the label keeps its last text and only the bar moves.
    if (description) hud_->setLabelText(*description);
}

void UpdaterViewController::updaterUpdateDidCompleted(Updater&, bool success, const std::string& info) {
    if (!hud_) return;
    if (success) {
        const std::string path = Bundle::main().pathForResource("37x-Checkmark", "png");
        const auto image = path.empty() ? nullptr : Image::fromFile(path);
        hud_->setCustomView(std::make_shared<ImageView>(
            Rect{0, 0, image ? static_cast<float>(image->width()) : 37.0f,
                 image ? static_cast<float>(image->height()) : 37.0f},
            image));
        hud_->setMode(ProgressOverlay::Mode::kCustomView);
        hud_->setLabelText("更新完成");
    } else {
        systemLog("更新出错:%s", info.c_str());
        hud_->setMode(ProgressOverlay::Mode::kTextOnly);
        hud_->setLabelText("更新失败");
    }
    switchingType_ = 1;
    // Done after a failed update too, and before the hide is asked for, as the walk over Documents
    // runs to its end on this thread.
    addSkipBackupAttributeToDirectoryAtPath(Constants::getDocumentPath());
    hideHudLater();
}

void UpdaterViewController::sceneEnd() {
    // The overlay and the updater go in a later turn: the overlay is still reporting, and the updater may
    // be further up the stack.
    RunLoop::main().post(whileAlive(*this, [](UpdaterViewController& scene) {
        // Tested again because this runs in a later turn, when a new viewDidLoad may already have
        // cleared the overlay.
        if (scene.hud_) scene.hud_->removeFromSuperview();
        scene.hud_.reset();
        scene.updater_.reset();
        ImageView* background = scene.backgroundImageView_.get();
        animateViews({kFadeOutSeconds, 0, AnimationCurve::kEaseInOut}, [background] { background->setAlpha(0); },
                     whileAlive(scene, [](UpdaterViewController& s) {
                         if (ZRSceneSwitingProtocal* delegate = s.switchNofifyDelegate())
                             delegate->wantToSwitch(s, s.switchingType_);
                     }));
    }));
}

bool UpdaterViewController::addSkipBackupAttributeToItemAtURL(const std::string& path) {
    // The mark is a single byte of value 1. Marking a file again just replaces the value, so
    // repeated runs do no harm; on failure errno is left for the caller's log line.
    const char mark = 1;
    return ::setxattr(path.c_str(), kSkipBackupAttribute, &mark, 1, 0) == 0;
}

void UpdaterViewController::addSkipBackupAttributeToDirectoryAtPath(const std::string& path) {
    if (path.empty() || deviceProfile().systemVersionNumber() < 5.0) return;
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec);
    if (ec) {
        systemLog("Error! url:%s error:%s", path.c_str(), ec.message().c_str());
        return;
    }
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) {
            systemLog("Error! url:%s error:%s", path.c_str(), ec.message().c_str());
            ec.clear();
            continue;
        }
        const std::string entry = it->path().string();
        std::error_code statError;
        // An entry that cannot be examined is logged and passed over, so that one bad file does
        // not leave the rest unmarked.
        const bool isDirectory = it->is_directory(statError);
        if (statError) {
            systemLog("Error! url:%s error:%s", entry.c_str(), statError.message().c_str());
            continue;
        }
        // Folders are only logged; the recursive walk goes into them and marks their files one by
        // one.
        if (isDirectory) {
            systemLog("iCloud: get dir:%s", entry.c_str());
        } else if (!addSkipBackupAttributeToItemAtURL(entry)) {
            systemLog("Error! url:%s error:%s", entry.c_str(), std::strerror(errno));
        }
    }
}
