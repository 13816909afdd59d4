// Scene names, object tags, preference keys and the promotion bound shared by
// every screen. "DriveTest", "RtoSearch", "SelectedTrack", "SteeringCheckLR"
// and "Rated" have no constant: they are written where they are used.
#pragma once

#include <cstdint>

class Constants {
  public:
    static constexpr const char* GAMESCENE = "GameScene";
    static constexpr const char* HOMESCENE = "HomeScene";
    static constexpr const char* EXITSCENE = "ExitScene";
    // Also the preference key of the unlocked-levels count.
    static constexpr const char* LEVELCOMPLETEDSCENE = "LevelCompleted";
    static constexpr const char* LEVELFAILEDSCENE = "LevelFailed";
    static constexpr const char* OURADDTOSHOW = "OurAdIdtoShow";
    static constexpr std::int32_t TOTALOURADCOUNT = 8;
    static constexpr const char* ISSOUNDON = "ISSOUNDON";
    static constexpr const char* ISMUSICON = "ISMUSICON";
    static constexpr const char* GAMEOVER = "GameOver";
    static constexpr const char* PLAYER = "Player";
    static constexpr const char* GAMECOMLPLETE = "LevelComplete";
};
