/*
 * Translates SDL text events into calls on the text view, with composing_ choosing between plain
 * insertion and replacing marked text. While shown, each polled event passes through handleEvent,
 * and a composition ends through endComposition whether it is committed, dropped or hidden. SDL
 * text input is started by show and stopped by hide or, if still shown, by the destructor.
 */
#include "platform/KeyboardInput.h"

#include <SDL.h>

KeyboardInput::~KeyboardInput() {
    if (shown_) SDL_StopTextInput();
}

void KeyboardInput::show() {
    shown_ = true;
    SDL_StartTextInput();
}

void KeyboardInput::hide() {
    if (composing_) endComposition("");
    shown_ = false;
    SDL_StopTextInput();
}

void KeyboardInput::setCaretRect(int x, int y, int width, int height) {
    SDL_Rect rect{x, y, width, height};
    SDL_SetTextInputRect(&rect);
}

// The flag is cleared before the client is called, so a client that asks isComposing from these
// calls already gets false.
void KeyboardInput::endComposition(const std::string& replacement) {
    composing_ = false;
    client_.setMarkedText(replacement);
    client_.unmarkText();
}

bool KeyboardInput::handleEvent(const SDL_Event& event) {
    if (!shown_) return false;
    switch (event.type) {
        case SDL_TEXTINPUT: {
            const std::string text(event.text.text);
            if (composing_) {
                endComposition(text);
            } else if (!text.empty()) {
                client_.insertText(text);
            }
            return true;
        }
        case SDL_TEXTEDITING: {
            const std::string text(event.edit.text);
            if (!text.empty()) {
                composing_ = true;
                client_.setMarkedText(text);
            } else if (composing_) {
                // The input method dropped its composition.
                endComposition("");
            }
            return true;
        }
        case SDL_KEYDOWN:
            switch (event.key.keysym.sym) {
                case SDLK_BACKSPACE:
                    // During a composition the key is still reported as handled, but the view is
                    // left alone.
                    if (!composing_) client_.deleteBackward();
                    return true;
                case SDLK_RETURN:
                case SDLK_KP_ENTER:
                    if (!composing_) client_.insertText("\n");
                    return true;
                default:
                    return false;
            }
        default:
            return false;
    }
}
