// Push messaging: the registration token and the messages the platform's
// push service delivers. The desktop has no push service, so nothing
// arrives there; handlers are still registered as on a phone, and a test
// (or a future platform backend) raises the events through deliver*().
#pragma once

#include "platform/core/event.h"

#include <map>
#include <string>

namespace ll {

struct TokenReceivedEventArgs {
    std::string token;  // a credential of the device: never logged
};

struct PushMessage {
    std::string from;  // the sender
    std::map<std::string, std::string> data;
};

struct MessageReceivedEventArgs {
    PushMessage message;
};

class PushMessaging {
  public:
    Event<const TokenReceivedEventArgs&> tokenReceived;
    Event<const MessageReceivedEventArgs&> messageReceived;

    void deliverToken(const TokenReceivedEventArgs& e) const { tokenReceived.invoke(e); }
    void deliverMessage(const MessageReceivedEventArgs& e) const { messageReceived.invoke(e); }
};

// The running engine's push messaging.
PushMessaging& messaging();

}  // namespace ll
