// Short messages while driving, in the learner's language, shown over the
// road for a few seconds ("Stop fully behind the line", "Indicator!") and,
// where a sound device is present and the sound switch is on, spoken: each
// message has a voice clip per language, made from the string tables at
// build time (tools/sounds/make_voices.py), as the sound voice/<lang>/<key>.
// The same message is not repeated within `repeatAfter` seconds.
#pragma once

#include "platform/audio/audio.h"
#include "platform/core/script.h"
#include "platform/ui/widgets.h"

#include <map>
#include <string>

class DriveCoach : public ll::Script {
  public:
    static ll::Ref<DriveCoach> instance;

    ll::Ref<ll::Object> panel;       // shown while a message is up
    ll::Ref<ll::Text> text;
    ll::Ref<ll::AudioSource> voice;  // under "All Audio Sources", silenced with the level
    float showFor = 3;
    float repeatAfter = 5;
    std::string shown;  // key of the message up, or empty
    int said = 0;       // messages shown so far

    void onCreate() override;
    void onStart() override;
    void onUpdate() override;
    // Shows (and speaks) the message with this string key.
    void say(const std::string& key);
    static void bind(ll::ClassBuilder<DriveCoach>& b);

  private:
    float left_ = 0;
    double clock_ = 0;
    std::map<std::string, double> lastSaid_;
};
