// View controllers: the owner of one view, made on first use (loadView, then viewDidLoad), and told
// when it comes on screen. The window shows the view of its root controller. Main thread only.
#pragma once

#include <memory>

#include "platform/View.h"

class ViewController : public std::enable_shared_from_this<ViewController> {
public:
    ViewController() = default;
    virtual ~ViewController() = default;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // The view, loaded on the first call.
    View& view();
    const std::shared_ptr<View>& viewPointer();
    bool isViewLoaded() const { return view_ != nullptr; }

    // Makes the view; the default is a plain view covering the key window (or nothing).
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    // Landscape right and left.
    virtual int supportedInterfaceOrientations() const { return 24; }

protected:
    void setView(std::shared_ptr<View> view) { view_ = std::move(view); }

private:
    std::shared_ptr<View> view_;
};
