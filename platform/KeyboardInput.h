// The keyboard of the windowed stand-in: SDL2 text input turned into the calls that a phone keyboard
// makes on the text view it serves. Main thread only (the thread that polls the window's events).
#pragma once

#include <string>

union SDL_Event;

// What the keyboard calls on the view being typed into.
class TextInputClient {
public:
    virtual ~TextInputClient() = default;
    // Committed text; Return arrives as "\n".
    virtual void insertText(const std::string& text) = 0;
    // Backspace, outside a composition (the input method edits its own composition).
    virtual void deleteBackward() = 0;
    // The text being composed, in place of the previous composing text; "" removes it.
    virtual void setMarkedText(const std::string& text) = 0;
    // The composing text becomes ordinary text.
    virtual void unmarkText() = 0;
};

class KeyboardInput {
public:
    explicit KeyboardInput(TextInputClient& client) : client_(client) {}
    KeyboardInput(const KeyboardInput&) = delete;
    KeyboardInput& operator=(const KeyboardInput&) = delete;
    ~KeyboardInput();

    // Starts or stops text input. Hiding drops a composition in progress from the view.
    void show();
    void hide();
    bool isShown() const { return shown_; }
    bool isComposing() const { return composing_; }
    // Where an input method should place its composing window, in window pixels.
    void setCaretRect(int x, int y, int width, int height);

    // Takes one polled event. True when it was typing for the shown keyboard; the window does nothing
    // more with it then. A commit during a composition replaces the composing text with the committed
    // text (setMarkedText with it, then unmarkText).
    bool handleEvent(const SDL_Event& event);

private:
    void endComposition(const std::string& replacement);

    TextInputClient& client_;
    bool shown_ = false;
    bool composing_ = false;
};
