// The bank installer: the first time it is created with no "DATA.json" in
// the persistent data folder, it writes its built-in bank there, whole and
// unchanged. A file already there is left exactly as it is, whatever it
// holds, so a device keeps the bank it installed first.
//
// The built-in bank is `text`. So that a scene need not carry the whole bank
// inline, `textAsset` may name a JSON asset ("quiz/bank"); when `text` is
// empty at creation it is read from that file.
#pragma once

#include "platform/core/script.h"

#include <string>

class SaveJsonData : public ll::Script {
  public:
    std::string text;
    std::string textAsset;

    void onCreate() override;
    static void bind(ll::ClassBuilder<SaveJsonData>& b);
};
