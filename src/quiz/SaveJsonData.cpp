#include "quiz/SaveJsonData.h"

#include "platform/app/engine.h"
#include "platform/core/files.h"
#include "platform/core/json.h"
#include "platform/core/log.h"
#include "quiz/BankFile.h"

void SaveJsonData::onCreate() {
    if (text.empty() && !textAsset.empty()) {
        if (auto t = quiz::readJsonAsset(ll::Engine::current().assetDir(), textAsset)) {
            text = std::move(*t);
        } else {
            ll::logError("SaveJsonData: cannot read the built-in bank '" + textAsset + "'");
            return;
        }
    }
    std::string err;
    if (!ll::parseJson(text, &err, false)) {
        ll::logError("SaveJsonData: the built-in bank is not valid JSON: " + err);
        return;
    }
    const std::string path = ll::files().persistentDataPath() + "/" + quiz::kBankFileName;
    if (ll::files().exists(path)) return;
    if (!ll::files().writeText(path, text)) ll::logError("SaveJsonData: cannot write " + path);
}

void SaveJsonData::bind(ll::ClassBuilder<SaveJsonData>& b) {
    b.field("text", &SaveJsonData::text).field("textAsset", &SaveJsonData::textAsset);
}
