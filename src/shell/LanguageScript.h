// The language of the app's texts, English or Hindi, kept in the preference
// "Language" (0 English, 1 Hindi) once the user chooses one on the settings
// panel (LanguageScript). Until then it follows the system's locale: Hindi
// for a "hi" locale, English for any other or none. Nothing is written at
// start, so a first run leaves the preference store empty.
#pragma once

#include "shell/ChoiceRow.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace Language {
inline constexpr std::int32_t English = 0;
inline constexpr std::int32_t Hindi = 1;

// "en" or "hi".
const char* code(std::int32_t language);
std::int32_t fromLocale(std::string_view locale);
// The stored choice, else the system locale's.
std::int32_t current();
// Before the first scene loads.
void applyAtStart();
// Stores the choice and rewrites the texts on screen.
void choose(std::int32_t language);
}  // namespace Language

// The language choice on the settings panel: one control per language
// (`SetLanguage:0` English, `SetLanguage:1` Hindi), the chosen one lit.
class LanguageScript : public ChoiceRow {
  public:
    void SetLanguage(std::int32_t language);
    static void bind(ll::ClassBuilder<LanguageScript>& b);

  protected:
    std::int32_t chosen() const override { return Language::current(); }
};
