// Settings of the app: addresses, mail recipients, service credentials and
// the like. Read from one JSON object (the settings file in the user's config
// folder, or the file given with --settings), then from environment
// variables LEARNER_LANE_<KEY> (upper case, '.' as '_'), which win.
//
// Every key is optional. Nested objects name dotted keys: {"lookup":
// {"baseUrl": ...}} sets "lookup.baseUrl"; the dotted form is accepted too.
// Each value is checked when it is read, from the file and from the
// environment alike (a mail address must be one, links must be http or
// https, the store prefix must end in "?id=", a service that receives
// credentials must be https unless it is on this machine). A value that
// fails is not used (the key keeps its default) and is reported. An unknown
// key is reported by name, so a typo never drops a setting silently.
//
// Messages name the file, the line and column, the key; they never quote a
// value or any other content of the file, since a value may be a password.
// Keys in messages are escaped (escapeForMessage). Credentials have no
// defaults and are never logged.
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

    // Reads a settings object; problems (unknown keys, wrong types, values
    // that fail their check) are returned as messages, and the keys that
    // were fine still apply.
    std::vector<std::string> apply(const Json& object);
    // Loads a file; a missing file at the default path is not a problem.
    // Messages start with the file's path.
    std::vector<std::string> loadFile(const std::string& path, bool mustExist);
    // Reads LEARNER_LANE_* variables with the same checks as the file;
    // messages name the variable.
    std::vector<std::string> applyEnvironment(char** envp);

    std::optional<std::string> get(std::string_view key) const;
    std::string getOr(std::string_view key, std::string fallback) const;
    // Sets a value as it is, unchecked (for tests and callers that know it).
    void set(std::string_view key, std::string value);

    static const std::vector<std::string>& knownKeys();
    static bool isSecret(std::string_view key);
    // The environment variable of a key: LEARNER_LANE_LOOKUP_BASEURL.
    static std::string environmentName(std::string_view key);
    // Why a value is not fit for its key (empty when it is fit). Never
    // quotes the value.
    static std::string checkValue(std::string_view key, std::string_view value);
    static std::string defaultFile();     // <config>/learner-lane/settings.json
    static std::string defaultDataDir();  // <data>/learner-lane

  private:
    // Takes or refuses one value; a refusal is returned as a message.
    std::optional<std::string> take(const std::string& key, const Json& value);
    void reset(const std::string& key);
    std::map<std::string, std::string, std::less<>> values_;
};

Settings& settings();

}  // namespace ll
