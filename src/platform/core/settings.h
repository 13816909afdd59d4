// Settings of the app: addresses, mail recipients, service credentials and
// the like. Read from one JSON object (the settings file in the user's config
// folder, or the file given with --settings), then from environment
// variables LEARNER_LANE_<KEY> (upper case, '.' as '_'), which win.
//
// Every key is optional. Nested objects name dotted keys: {"lookup":
// {"baseUrl": ...}} sets "lookup.baseUrl"; the dotted form is accepted too.
// An unknown key is reported by name, so a typo never drops a setting
// silently. Credentials have no defaults and are never logged.
#pragma once

#include "platform/core/json.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ll {

class Settings {
  public:
    Settings();  // the defaults only

    // Reads a settings object; problems (unknown keys, wrong types) are
    // returned as messages, and the keys that were fine still apply.
    std::vector<std::string> apply(const Json& object);
    // Loads a file; a missing file at the default path is not a problem.
    std::vector<std::string> loadFile(const std::string& path, bool mustExist);
    void applyEnvironment(char** envp);

    std::optional<std::string> get(std::string_view key) const;
    std::string getOr(std::string_view key, std::string fallback) const;
    void set(std::string_view key, std::string value);

    static const std::vector<std::string>& knownKeys();
    static bool isSecret(std::string_view key);
    static std::string defaultFile();     // <config>/learner-lane/settings.json
    static std::string defaultDataDir();  // <data>/learner-lane

  private:
    std::map<std::string, std::string, std::less<>> values_;
};

Settings& settings();

}  // namespace ll
