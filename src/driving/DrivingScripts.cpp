// Registers the driving level's scripts with the reflection registry.
#include "driving/GameScript.h"
#include "driving/Results.h"

void registerDrivingScripts() {
    ll::registerClass<GameScript>("GameScript");
    ll::registerClass<LevelPopUpScript>("LevelPopUpScript");
    ll::registerClass<NextTrack>("NextTrack");
    ll::registerClass<LevelCompletedScript>("LevelCompletedScript");
    ll::registerClass<LevelFailed>("LevelFailed");
}
