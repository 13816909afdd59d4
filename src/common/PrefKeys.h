// Every value the app keeps in the preference store, with its default.
// All are 32-bit integers; no key is ever deleted.
//
// | key               | meaning                                   | default |
// |-------------------|-------------------------------------------|---------|
// | "SelectedTrack"   | track of the next driving level, 0..7     | 0       |
// | "LevelCompleted"  | unlocked-levels count, 1..9               | 1       |
// | "SteeringCheckLR" | steering-side switch, 0 or 1              | 0       |
// | "ISMUSICON"       | music switch, 1 on                        | 1       |
// | "ISSOUNDON"       | sound switch, 1 on                        | 1       |
// | "OurAdIdtoShow"   | next promoted-app position, 0..8          | 0       |
// | "Rated"           | 1 once the user rated or sent feedback    | 0       |
// | "Language"        | language of the texts: 0 English, 1 Hindi | system locale's |
// | "DriveView"       | driving view: 0 behind the car, 1 from above | 0    |
// | "Gearbox"         | 0 automatic, 1 manual (clutch, gears 1, 2, R) | 0   |
// | "WheelStays"      | 1: the wheel stays where it is left       | 0       |
// | "BestTime0".."7"  | a level's best time, ms (driving/BestTimes.h) | absent  |
// | "GraphicsQuality" | 0 Auto, 1 High, 2 Battery saver (kept by   | 0       |
// |                   | ll::GraphicsQuality, platform/render)      |         |
#pragma once

#include "common/Constants.h"

#include <cstdint>

namespace PrefKeys {
inline constexpr const char* SelectedTrack = "SelectedTrack";
inline constexpr const char* LevelCompleted = Constants::LEVELCOMPLETEDSCENE;
inline constexpr const char* SteeringCheckLR = "SteeringCheckLR";
inline constexpr const char* Rated = "Rated";
inline constexpr const char* Language = "Language";
inline constexpr const char* DriveView = "DriveView";
inline constexpr const char* Gearbox = "Gearbox";
inline constexpr const char* WheelStays = "WheelStays";

inline constexpr std::int32_t SelectedTrackDefault = 0;
inline constexpr std::int32_t LevelCompletedDefault = 1;
inline constexpr std::int32_t SteeringCheckLRDefault = 0;
inline constexpr std::int32_t MusicDefault = 1;
inline constexpr std::int32_t SoundDefault = 1;
inline constexpr std::int32_t OurAdIdtoShowDefault = 0;
inline constexpr std::int32_t RatedDefault = 0;
}  // namespace PrefKeys
