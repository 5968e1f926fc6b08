/*
 * Drives KeyboardInput with hand-made SDL events and compares the exact list of calls its client
 * receives. Typed text and the two editing keys reach the client between show and hide, and
 * handleEvent returns whether the keyboard used the event. While an input method composes, its
 * text is passed on as marked text, and the commit or hide ends the composition. The order of the
 * calls matters as much as their content.
 */
#include <SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/KeyboardInput.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class RecordingClient : public TextInputClient {
public:
    void insertText(const std::string& text) override { calls.push_back("insert " + text); }
    void deleteBackward() override { calls.push_back("delete"); }
    void setMarkedText(const std::string& text) override { calls.push_back("mark " + text); }
    void unmarkText() override { calls.push_back("unmark"); }
    std::vector<std::string> calls;
};

SDL_Event textInput(const char* text) {
    SDL_Event e{};
    // The event starts zeroed and the copy leaves out the last byte of the buffer, so the text
    // stays terminated even when it is cut.
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, text, sizeof(e.text.text) - 1);
    return e;
}

SDL_Event textEditing(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTEDITING;
    std::strncpy(e.edit.text, text, sizeof(e.edit.text) - 1);
    return e;
}

SDL_Event keyDown(SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    return e;
}

TEST(KeyboardInputTest, TypingReachesTheClientOnlyWhileShown) {
    RecordingClient client;
    KeyboardInput keyboard(client);
    EXPECT_FALSE(keyboard.handleEvent(textInput("a")));
    keyboard.show();
    EXPECT_TRUE(keyboard.handleEvent(textInput("ab")));
    EXPECT_TRUE(keyboard.handleEvent(textInput("你")));
    EXPECT_TRUE(keyboard.handleEvent(keyDown(SDLK_BACKSPACE)));
    // Return has no call of its own on the client; it arrives as an inserted line break.
    EXPECT_TRUE(keyboard.handleEvent(keyDown(SDLK_RETURN)));
    EXPECT_FALSE(keyboard.handleEvent(keyDown(SDLK_ESCAPE))) << "other keys stay with the window";
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    EXPECT_FALSE(keyboard.handleEvent(motion));
    keyboard.hide();
    EXPECT_FALSE(keyboard.handleEvent(textInput("c")));
    EXPECT_THAT(client.calls, ElementsAre("insert ab", "insert 你", "delete", "insert \n"));
}

TEST(KeyboardInputTest, CommittedTextReplacesTheComposition) {
    RecordingClient client;
    KeyboardInput keyboard(client);
    keyboard.show();
    keyboard.handleEvent(textEditing("n"));
    keyboard.handleEvent(textEditing("ni"));
    EXPECT_TRUE(keyboard.isComposing());
    // Neither key may show up in the expected calls, or the client would delete or break a line
    // while the input method is still editing.
    keyboard.handleEvent(keyDown(SDLK_BACKSPACE));  // the input method's own editing
    keyboard.handleEvent(keyDown(SDLK_RETURN));
    keyboard.handleEvent(textEditing(""));  // some input methods clear before they commit
    keyboard.handleEvent(textInput("你"));
    EXPECT_FALSE(keyboard.isComposing());
    keyboard.handleEvent(textEditing("h"));
    // This commit arrives while h is still marked, so the final text replaces the mark and is then
    // unmarked. The earlier commit came after an empty edit had ended the composition, so it was a
    // plain insert.
    keyboard.handleEvent(textInput("好"));
    EXPECT_THAT(client.calls, ElementsAre("mark n", "mark ni", "mark ", "unmark", "insert 你", "mark h",
                                          "mark 好", "unmark"));

    // Hiding during a composition takes the composing text away.
    client.calls.clear();
    keyboard.handleEvent(textEditing("x"));
    keyboard.hide();
    EXPECT_THAT(client.calls, ElementsAre("mark x", "mark ", "unmark"));
    EXPECT_FALSE(keyboard.isComposing());
}

}  // namespace
