// The bank installer: when it is created with no "DATA.json" in the
// persistent data folder, it writes its built-in bank there, whole and
// unchanged.
//
// A file already there is left exactly as it is, unless it is a bank this
// app shipped earlier: a bank with a lower "version" than the built-in one,
// or one of the unversioned banks shipped before banks had versions, known
// by the SHA-256 of their text (`earlierBanks`). Such a file is replaced
// whole (through a temporary file and a rename), so corrections reach
// devices that installed an earlier bank. Any other file - a newer bank, or
// one the app did not write - stays untouched.
//
// The built-in bank is `text`. So that a scene need not carry the whole bank
// inline, `textAsset` may name a JSON asset ("quiz/bank"); when `text` is
// empty at creation it is read from that file. `fileName` is the file it
// installs: "DATA.json", or a language's bank beside it ("DATA.hi.json",
// see BankFile.h), installed by a second installer the same way.
#pragma once

#include "platform/core/script.h"

#include <string>
#include <vector>

class SaveJsonData : public ll::Script {
  public:
    std::string text;
    std::string textAsset;
    std::vector<std::string> earlierBanks;  // SHA-256, lower-case hex
    std::string fileName = "DATA.json";

    void onCreate() override;
    static void bind(ll::ClassBuilder<SaveJsonData>& b);
};
