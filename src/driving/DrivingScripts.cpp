// Registers the driving level's scripts with the reflection registry.
#include "driving/Autopilot.h"
#include "driving/CarScript.h"
#include "driving/GameScript.h"
#include "driving/PathArrowScript.h"
#include "driving/Results.h"
#include "driving/SteeringSide.h"

void registerDrivingScripts() {
    ll::registerClass<GameScript>("GameScript");
    ll::registerClass<LevelPopUpScript>("LevelPopUpScript");
    ll::registerClass<TrackInfo>("TrackInfo");
    ll::registerClass<NextTrack>("NextTrack");
    ll::registerClass<LevelCompletedScript>("LevelCompletedScript");
    ll::registerClass<LevelFailed>("LevelFailed");
    ll::registerClass<CarScript>("CarScript");
    ll::registerClass<BarrierTape>("BarrierTape");
    ll::registerClass<PathArrowScript>("PathArrowScript");
    ll::registerClass<StopScript>("StopScript");
    ll::registerClass<Autopilot>("Autopilot");
    ll::registerClass<SteeringSide>("SteeringSide");
}
