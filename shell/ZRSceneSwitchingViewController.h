#pragma once

// The start-up scenes and the scene-switch protocol through which a scene asks the application
// delegate to replace it: type 1 goes on to the next scene, any other type is ignored. Main thread only.

#include "platform/ViewController.h"

class ZRSceneSwitingProtocal {
public:
    virtual ~ZRSceneSwitingProtocal() = default;
    virtual void wantToSwitch(ViewController& sender, int type) = 0;
};

// The base of the start-up scenes: it keeps the scene-switch delegate, which it does not own.
class ZRSceneSwitchingViewController : public ViewController {
public:
    explicit ZRSceneSwitchingViewController(ZRSceneSwitingProtocal* delegate) : switchNofifyDelegate_(delegate) {}

    ZRSceneSwitingProtocal* switchNofifyDelegate() const { return switchNofifyDelegate_; }
    void setSwitchNofifyDelegate(ZRSceneSwitingProtocal* delegate) { switchNofifyDelegate_ = delegate; }

private:
    ZRSceneSwitingProtocal* switchNofifyDelegate_;
};
