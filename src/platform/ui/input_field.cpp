#include "platform/ui/input_field.h"

#include "platform/core/time.h"
#include "platform/core/utf8.h"
#include "platform/input/input.h"
#include "platform/ui/focus.h"

#include <cmath>

namespace ll {

namespace {

// What of a typed text a field takes: well-formed, no control characters,
// no markup brackets.
std::string cleaned(const std::string& typed) {
    std::string out;
    for (char c : toValidUtf8(typed)) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '<' || c == '>') continue;
        out += c;
    }
    return out;
}

// At most `limit` code points of s.
std::string cut(const std::string& s, std::size_t limit) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (n == limit) return s.substr(0, i);
            ++n;
        }
    }
    return s;
}

}  // namespace

void InputField::setText(const std::string& value) {
    std::string v = cut(cleaned(value), static_cast<std::size_t>(std::max(0, characterLimit)));
    if (v == text) return;
    text = std::move(v);
    show();
    onValueChanged.invoke(text);
}

void InputField::type(const std::string& typed) {
    setText(text + typed);
}

void InputField::backspace() {
    if (text.empty()) return;
    std::size_t end = text.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    std::string shorter = text.substr(0, end);
    text = std::move(shorter);
    show();
    onValueChanged.invoke(text);
}

bool InputField::takesTyping() const {
    if (!interactable || !isActiveAndEnabled()) return false;
    return typesUnfocused || focus().focused() == this;
}

void InputField::onUpdate() {
    if (takesTyping()) {
        focus().claimTyping(time().frameCount());
        Input& in = input();
        if (!in.typedText().empty()) type(in.takeTypedText());
        if (in.getKeyDown("Backspace")) {
            in.dropKeyDown("Backspace");
            backspace();
        }
    }
    // The caret blinks twice a second while the field takes the typing.
    bool caret = takesTyping() && std::fmod(time().realtimeSinceStartup(), 1.0) < 0.6;
    if (caret != caretShown_) {
        caretShown_ = caret;
        show();
    }
}

void InputField::show() {
    if (auto* t = textComponent.get())
        t->text = caretShown_ ? text + "<color=#FCA311FF>|</color>" : text;
    if (auto* p = placeholder.get()) p->setActive(text.empty());
}

void InputField::bind(ClassBuilder<InputField>& b) {
    b.field("interactable", &InputField::interactable)
        .field("text", &InputField::text)
        .field("textComponent", &InputField::textComponent)
        .field("placeholder", &InputField::placeholder)
        .field("characterLimit", &InputField::characterLimit)
        .field("typesUnfocused", &InputField::typesUnfocused)
        .field("onValueChanged", &InputField::onValueChanged);
}

}  // namespace ll
