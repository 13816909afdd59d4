// The card that opens over a road-sign page when a sign is tapped: the
// sign's picture and name, what it means and what it asks the driver to do.
// The page fills it (SignPageScript); its close control or the back key
// (HomeScript) closes it again.
#pragma once

#include "platform/core/script.h"
#include "platform/ui/widgets.h"

#include <string>

class SignDetail : public ll::Script {
  public:
    ll::Ref<ll::Image> picture;
    ll::Ref<ll::Text> nameText;
    ll::Ref<ll::Text> meaningText;
    ll::Ref<ll::Text> actionText;

    void Show(const std::string& sprite, const std::string& name, const std::string& meaning,
              const std::string& action);
    void close();
    static void bind(ll::ClassBuilder<SignDetail>& b);
};
