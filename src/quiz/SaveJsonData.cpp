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
    auto builtIn = ll::parseJson(text, &err, false);
    if (!builtIn) {
        ll::logError("SaveJsonData: the built-in bank is not valid JSON: " + err);
        return;
    }
    if (fileName.empty() || fileName.find('/') != std::string::npos || fileName.front() == '.') {
        ll::logError("SaveJsonData: '" + fileName + "' is no file name of the data folder");
        return;
    }
    const std::string path = ll::files().persistentDataPath() + "/" + fileName;
    if (ll::files().exists(path)) {
        // An installed file that cannot be read is left for the quiz to report.
        auto installed = ll::files().readText(path, quiz::kMaxBankBytes);
        if (!installed) return;
        auto earlier = quiz::earlierBuiltInBank(*installed, *builtIn, earlierBanks);
        if (!earlier) return;
        if (ll::files().writeText(path, text))
            ll::logInfo("SaveJsonData: replaced the installed question bank (" + *earlier +
                        ") with version " + std::to_string(*quiz::bankVersion(*builtIn)));
        else
            ll::logError("SaveJsonData: cannot write " + path);
        return;
    }
    if (!ll::files().writeText(path, text)) ll::logError("SaveJsonData: cannot write " + path);
}

void SaveJsonData::bind(ll::ClassBuilder<SaveJsonData>& b) {
    b.field("text", &SaveJsonData::text)
        .field("textAsset", &SaveJsonData::textAsset)
        .field("earlierBanks", &SaveJsonData::earlierBanks)
        .field("fileName", &SaveJsonData::fileName);
}
