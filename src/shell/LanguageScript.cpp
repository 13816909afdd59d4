#include "shell/LanguageScript.h"

#include "common/PrefKeys.h"
#include "platform/app/engine.h"
#include "platform/core/log.h"

namespace Language {

const char* code(std::int32_t language) {
    return language == Hindi ? "hi" : "en";
}

std::int32_t fromLocale(std::string_view locale) {
    // "hi", "hi_IN", "hi_IN.UTF-8", "hi-IN": the language part before any
    // territory, encoding or modifier.
    std::string_view lang = locale.substr(0, locale.find_first_of("_-.@"));
    return lang == "hi" ? Hindi : English;
}

std::int32_t current() {
    if (ll::prefs().hasKey(PrefKeys::Language))
        return ll::prefs().getInt(PrefKeys::Language) == Hindi ? Hindi : English;
    return fromLocale(ll::app().systemLocale());
}

void applyAtStart() {
    std::int32_t language = current();
    if (!ll::prefs().hasKey(PrefKeys::Language)) {
        const std::string& locale = ll::app().systemLocale();
        ll::logInfo(std::string("Language ") + code(language) + " from the system locale " +
                    (locale.empty() ? "(none set)" : "'" + locale + "'"));
    }
    ll::strings().setLanguage(code(language));
}

void choose(std::int32_t language) {
    if (language != English && language != Hindi) return;
    ll::prefs().setInt(PrefKeys::Language, language);
    ll::strings().setLanguage(code(language));
}

}  // namespace Language

void LanguageScript::SetLanguage(std::int32_t language) {
    Language::choose(language);
    paint();
}

void LanguageScript::bind(ll::ClassBuilder<LanguageScript>& b) {
    bindRow(b);
    b.op("SetLanguage", &LanguageScript::SetLanguage);
}
