#include "lookup/Keyboard.h"

#include "lookup/API.h"
#include "platform/core/math.h"
#include "platform/core/text.h"
#include "platform/core/time.h"
#include "platform/input/input.h"

ll::Ref<Keyboard> Keyboard::keyboardisntance;

std::string toUpperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

void Keyboard::onCreate() {
    keyboardisntance = selfRef<Keyboard>();
}

void Keyboard::show(const std::string& text) {
    if (auto* t = myName.get()) t->text = text;
}

void Keyboard::alphabetFunction(std::string alphabet) {
    pause = true;
    int typed = static_cast<int>(word.size()) - 1;
    if (typed + static_cast<int>(alphabet.size()) <= kMaxTyped) {
        ++wordIndex;
        word.insert(word.size() - 1, alphabet);
        show(toUpperAscii(word));
    }
    schedule("normal", 0.2);
}

void Keyboard::backSpace() {
    pause = true;
    if (wordIndex > 0 && word.size() > 1) {
        // The typed text is the word before its placeholder; the display
        // holds the same in capitals.
        word = toUpperAscii(word.substr(0, word.size() - 2)) + "_";
        show(word);
        --wordIndex;
    }
    schedule("normal", 0.2);
}

void Keyboard::Clear() {
    pause = true;
    show("_");
    word = "_";
    wordIndex = 0;
    schedule("normal", 0.2);
}

void Keyboard::normal() {
    pause = false;
}

// The computer's keyboard types on the keypad too: letters and digits fill
// the number, Backspace takes one away, Enter searches.
void Keyboard::typeFromKeyboard() {
    ll::Input& in = ll::input();
    if (!in.typedText().empty())
        for (char c : in.takeTypedText())
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
                alphabetFunction(toUpperAscii(std::string(1, c)));
    if (in.getKeyDown("Backspace")) {
        in.dropKeyDown("Backspace");
        backSpace();
    }
    if (in.getKeyDown("Return") || in.getKeyDown("KeypadEnter")) {
        in.dropKeyDown("Return");
        in.dropKeyDown("KeypadEnter");
        if (API* api = API::apiinstance.get()) api->Request();
    }
}

void Keyboard::onUpdate() {
    typeFromKeyboard();
    if (pause) return;
    auto at = word.find('_');
    charIndex = at == std::string::npos ? -1 : static_cast<int>(at);
    float p = ll::pingPong(static_cast<float>(ll::time().time() * 2.0), 1.0f);
    lerpedColor = ll::lerp(ll::Color::black(), ll::Color::clear(), p);
    std::string cursor = "<color=#" + ll::toHexRGBA(lerpedColor) + ">_</color>";
    show(toUpperAscii(ll::replaceAll(word, "_", cursor)));
}

void Keyboard::bind(ll::ClassBuilder<Keyboard>& b) {
    b.field("wordIndex", &Keyboard::wordIndex)
        .field("myName", &Keyboard::myName)
        .field("pause", &Keyboard::pause)
        .field("charIndex", &Keyboard::charIndex)
        .field("lerpedColor", &Keyboard::lerpedColor)
        .property("word", &Keyboard::currentWord)
        .op("alphabetFunction", &Keyboard::alphabetFunction)
        .op("backSpace", &Keyboard::backSpace)
        .op("Clear", &Keyboard::Clear)
        .op("normal", &Keyboard::normal);
}
