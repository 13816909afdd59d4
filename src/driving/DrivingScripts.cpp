// Registers the driving level's scripts with the reflection registry.
#include "driving/Autopilot.h"
#include "driving/CarScript.h"
#include "driving/DriveCoach.h"
#include "driving/DrivingSetup.h"
#include "driving/Examiner.h"
#include "driving/GameScript.h"
#include "driving/PathArrowScript.h"
#include "driving/Results.h"
#include "driving/SteeringSide.h"
#include "driving/Traffic.h"
#include "driving/TurnPhone.h"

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
    ll::registerClass<Examiner>("Examiner");
    ll::registerClass<ExamPlace>("ExamPlace");
    ll::registerClass<ExamStop>("ExamStop");
    ll::registerClass<ExamTurn>("ExamTurn");
    ll::registerClass<ExamLimit>("ExamLimit");
    ll::registerClass<ExamBreaker>("ExamBreaker");
    ll::registerClass<ExamLane>("ExamLane");
    ll::registerClass<ExamBay>("ExamBay");
    ll::registerClass<DriveCoach>("DriveCoach");
    ll::registerClass<DrivingSetup>("DrivingSetup");
    ll::registerClass<TrafficLight>("TrafficLight");
    ll::registerClass<Pedestrian>("Pedestrian");
    ll::registerClass<ZebraCrossing>("ZebraCrossing");
    ll::registerClass<TrafficCar>("TrafficCar");
    ll::registerClass<TurnPhone>("TurnPhone");
}
