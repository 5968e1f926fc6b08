/*
 * Sorts the device into screen classes by its idiom and the longer side of its screen, and uses
 * the class to pick the picture file to show. The path lookup tries the documents folder before
 * the bundle, so a file placed there replaces the shipped one. The view is created even when no
 * file is found; it then just has no image.
 */
#include "shell/Phone5ImageView.h"

#include <sys/stat.h>

#include "platform/Bundle.h"
#include "platform/DeviceProfile.h"
#include "platform/Image.h"
#include "platform/SystemLog.h"
#include "shell/Constants.h"

namespace {

bool isPhoneWithLongerSide(bool (*test)(float)) {
    const DeviceProfile p = deviceProfile();
    return p.idiom == DeviceIdiom::kPhone && test(p.longerSide());
}

// Follows symbolic links, as stat does; a folder of that name does not count.
bool isFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool Phone5ImageView::isPad() {
    return deviceProfile().idiom == DeviceIdiom::kPad;
}

bool Phone5ImageView::isPhone2_3() {
    return isPhoneWithLongerSide([](float side) { return side < 568; });
}

bool Phone5ImageView::isPhone9_16() {
    return isPhoneWithLongerSide([](float side) { return side >= 568 && side < 812; });
}

bool Phone5ImageView::isPhoneX() {
    // An exact comparison: a phone with a longer side of 896 points belongs to none of the three
    // phone classes and gets the plain name.
    return isPhoneWithLongerSide([](float side) { return side == 812; });
}

std::optional<std::string> Phone5ImageView::adaptivePath(const std::string& fileName) {
    // The name is cut at its first dot and the extension ends at the second: "menu.png" gives
    // "menu" and "png", "a.b.c" gives "a" and "b". Without a dot the extension is empty.
    const size_t firstDot = fileName.find('.');
    const std::string base = fileName.substr(0, firstDot);
    std::string ext;
    if (firstDot != std::string::npos) {
        const size_t secondDot = fileName.find('.', firstDot + 1);
        ext = fileName.substr(firstDot + 1, secondDot == std::string::npos ? std::string::npos : secondDot - firstDot - 1);
    }
    std::string variant = base;
    if (isPad()) {
        variant += "-3_4";
    } else if (isPhone2_3()) {
        variant += "-2_3";
    } else if (isPhoneX()) {
        variant += "-X";
    }
    std::string found;
    const std::string documents = Constants::getDocumentPath();
    const std::string inDocuments = documents + "/assets/" + variant + "." + ext;
    // With an empty documents path the candidate would start at the root of the file system, so it
    // is not considered.
    if (!documents.empty() && isFile(inDocuments)) {
        found = inDocuments;
    } else {
        found = Bundle::main().pathForResource(variant, ext);
    }
    if (found.empty()) return std::nullopt;
    systemLog("checking %s", found.c_str());
    return found;
}

std::shared_ptr<Phone5ImageView> Phone5ImageView::initWithFile(const std::string& fileName, Rect frame) {
    auto view = std::make_shared<Phone5ImageView>(frame);
    if (const std::optional<std::string> path = adaptivePath(fileName)) view->setImage(Image::fromFile(*path));
    return view;
}
