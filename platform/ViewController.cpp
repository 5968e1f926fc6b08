/*
 * Makes the view on first demand: view() goes through viewPointer(), which runs loadView, then
 * viewDidLoad, and later calls return the stored view.
 */
#include "platform/ViewController.h"

View& ViewController::view() {
    return *viewPointer();
}

const std::shared_ptr<View>& ViewController::viewPointer() {
    if (!view_) {
        loadView();
        // A loadView override that sets nothing still ends with a view, so view() can dereference
        // the pointer.
        if (!view_) view_ = std::make_shared<View>();
        viewDidLoad();
    }
    return view_;
}

void ViewController::loadView() {
    Window* key = Window::keyWindow();
    setView(std::make_shared<View>(key ? key->bounds() : Rect{}));
}
