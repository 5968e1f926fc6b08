/*
 * Covers the game screen from the making of its landscape view to the stop of the frame loop on
 * destruction. loadView builds a GameGLView and hands it the starter; background and foreground
 * calls reach that view through gameView and do nothing when it gives null.
 */
#include "shell/GameViewController.h"

#include <cmath>

GameViewController::GameViewController(std::shared_ptr<GameStarter> starter, CommandSender sendCommand)
    : starter_(std::move(starter)), sendCommand_(std::move(sendCommand)) {}

GameViewController::~GameViewController() {
    if (GameGLView* shared = GameGLView::shared()) shared->stopGameLoop();
}

// A key window of 375.5 x 812 gives a view 812 wide and 375 high; without a key window the size is
// 0 x 0.
void GameViewController::loadView() {
    Window* key = Window::keyWindow();
    const Rect bounds = key ? key->frame() : Rect{};
    const float w = std::trunc(bounds.width), h = std::trunc(bounds.height);
    setView(GameGLView::create({0, 0, std::max(w, h), std::min(w, h)}, starter_));
}

void GameViewController::viewDidLoad() {
    if (sendCommand_) sendCommand_(102, {{"srcType", "5"}});
}

void GameViewController::viewWillAppear(bool) {
    View& v = view();
    v.setAlpha(0.2f);
    animateViews({0.5, 0, AnimationCurve::kEaseInOut}, [&v] { v.setAlpha(1.0f); });
}

GameGLView* GameViewController::gameView() {
    return dynamic_cast<GameGLView*>(&view());
}

void GameViewController::enterBackground() {
    if (GameGLView* v = gameView()) v->enterBackground();
}

void GameViewController::enterForeground() {
    if (GameGLView* v = gameView()) v->enterForeground();
}
