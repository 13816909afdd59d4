// The texts a user reads, by key, in the chosen language.
//
// One table per language under the asset folder, strings/<code>.json:
//
//     { "language": "hi", "strings": { "home.start": "ड्राइविंग शुरू करें", ... } }
//
// English ("en") is complete and is the fallback: a key the chosen
// language lacks reads in English, with one log line per key. A key no
// table has reads as the key itself, logged once.
//
// Scene files name a string with a text beginning with "@" ("@home.start";
// "@@" stands for a literal "@"); the scene loader puts the text in and
// remembers the field, so a change of language rewrites every such field
// that still shows its string.
#pragma once

#include "platform/core/object.h"

#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ll {

class Strings {
  public:
    static constexpr const char* kFallback = "en";

    // Reads every strings/<code>.json of the asset folder; a table that
    // cannot be read is left out with a log line.
    explicit Strings(const std::string& assetDir = {});

    // Codes of the tables read, English first.
    std::vector<std::string> languages() const;
    bool hasLanguage(std::string_view code) const;
    const std::string& language() const { return language_; }
    // Chooses the language of every later text and rewrites the fields that
    // show a string; an unknown code keeps English (logged).
    void setLanguage(const std::string& code);

    bool has(std::string_view key) const;  // in the fallback table
    std::string text(std::string_view key) const;

    // A field of a component that shows the string `key` (set by the scene loader).
    void track(Component& component, std::string field, std::string key, std::string shown);
    // Calls `rewrite` after each change of language while `owner` lives: for
    // texts a script puts together itself.
    void whenChanged(Component& owner, std::function<void()> rewrite);

  private:
    struct Tracked {
        Ref<Component> component;
        std::string field, key, shown;
    };
    struct Listener {
        Ref<Component> owner;
        std::function<void()> rewrite;
    };
    void relocalize();
    std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> tables_;
    std::string language_ = kFallback;
    std::vector<Tracked> tracked_;
    std::vector<Listener> listeners_;
    mutable std::set<std::string, std::less<>> reported_;
};

// The running app's strings.
Strings& strings();
// Shorthand: the text of `key` in the chosen language.
std::string tr(std::string_view key);
// The same with each "{name}" of the text replaced by its value, so that
// every language puts the values where its own word order wants them.
std::string tr(std::string_view key,
               std::initializer_list<std::pair<std::string_view, std::string_view>> values);

}  // namespace ll
