// A one-line text field. What is typed goes into it while it has the
// keyboard's focus, or whenever it is shown when `typesUnfocused` is set
// (the search field that is the only field of its screen); Backspace takes
// the last character away. Text comes from the keyboard or an input method
// (any script: Devanagari too), or from on-screen keys through type().
//
// Its Text element shows the text and, while it takes the typing, a caret;
// `placeholder` shows while it is empty. Control characters and the markup
// brackets < > are not taken: what a user types is never read as markup.
#pragma once

#include "platform/core/event.h"
#include "platform/ui/widgets.h"

#include <string>

namespace ll {

class InputField : public Selectable {
  public:
    static constexpr const char* kTypeName = "InputField";
    std::string text;
    Ref<Text> textComponent;
    Ref<Object> placeholder;
    int characterLimit = 60;  // characters (code points)
    bool typesUnfocused = false;
    Event<std::string> onValueChanged;

    // Replaces the text (cut to what the field takes); notifies on a change.
    void setText(const std::string& value);
    // Adds typed text at the end, as typing does.
    void type(const std::string& typed);
    // Takes the last character away.
    void backspace();
    // Whether typing goes here now.
    bool takesTyping() const;

    bool takesFocus() const override { return true; }
    void onStart() override { show(); }
    void onUpdate() override;
    static void bind(ClassBuilder<InputField>& b);

  private:
    void show();
    bool caretShown_ = false;
};

}  // namespace ll
