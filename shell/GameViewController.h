// The root controller of the game view: sizes the view to landscape, tells the scripts that the game
// view is up (native command 102), fades the view in, and forwards background and foreground.
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ViewController.h"
#include "shell/GameGLView.h"

class GameViewController : public ViewController {
public:
    // A native command to the scripts: its number and its text parameters in order.
    using CommandSender = std::function<void(int command, const std::vector<std::pair<std::string, std::string>>& params)>;

    GameViewController(std::shared_ptr<GameStarter> starter, CommandSender sendCommand);
    // Stops the shared view's frame loop.
    ~GameViewController() override;

    // A game view of (0, 0, longer side, shorter side) of the key window's whole-point size.
    void loadView() override;
    void viewDidLoad() override;
    // From alpha 0.2 to 1 over 0.5 s.
    void viewWillAppear(bool animated) override;
    static bool shouldAutorotateTo(int orientation) { return orientation == 3 || orientation == 4; }

    void enterBackground();
    void enterForeground();
    // The view as a game view; null when none could be made.
    GameGLView* gameView();

private:
    std::shared_ptr<GameStarter> starter_;
    CommandSender sendCommand_;
};
