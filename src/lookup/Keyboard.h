// The on-screen registration keypad of the lookup screen: the typed text, the
// blinking cursor drawn into the display with colour markup, backspace and
// clear. Each key action pauses the blinking for 0.2 s, during which the
// display shows the plain text with a plain "_".
#pragma once

#include "platform/core/script.h"
#include "platform/ui/widgets.h"

#include <string>

class Keyboard : public ll::Script {
  public:
    // No registration number is longer than this; keys beyond it are ignored,
    // which also keeps the search's markup cut well defined.
    static constexpr int kMaxTyped = 11;
    // "<color=#RRGGBBAA>" + "_" + "</color>"
    static constexpr std::size_t kCursorMarkupLength = 26;

    int wordIndex = 0;
    ll::Ref<ll::Text> myName;
    bool pause = false;
    int charIndex = 0;
    ll::Color lerpedColor = ll::Color::black();
    static ll::Ref<Keyboard> keyboardisntance;

    void onCreate() override;
    void onUpdate() override;
    void typeFromKeyboard();

    void alphabetFunction(std::string alphabet);
    void backSpace();
    void Clear();
    void normal();

    // The typed text followed by the placeholder.
    const std::string& currentWord() const { return word; }
    static void bind(ll::ClassBuilder<Keyboard>& b);

  private:
    void show(const std::string& text);
    std::string word = "_";
};

// Capital letters of ASCII text (the keypad's characters are ASCII).
std::string toUpperAscii(std::string text);
