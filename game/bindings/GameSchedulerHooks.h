// The game's side of the script scheduler: the wait kinds that the game's thread-control natives
// give a waiting thread, the names the threads window shows for them, and the test that keeps a
// thread waiting while its game condition holds. GameRegisterNatives installs both hooks.
#pragma once

#include <cstdint>

struct PuxSprigThreadInfo;

// The game's wait kinds, beside the host's (kind 4 is the host's event wait).
enum : int32_t {
    GameBreakSound = 100,
    GameBreakInputOff = 101,
    GameBreakTalking = 102,
    GameBreakWalking = 103,
    GameBreakQuibing = 104,
    GameBreakAnimating = 105,
    GameBreakCamera = 106,
    GameBreakCutscene = 107,
};

// The name of the record's wait kind ("BREAKEVENT", "BREAKSOUND" ...), null for any other kind.
const char* GameBreakReasonName(PuxSprigThreadInfo* record);
// Whether the record's thread must go on waiting for its game condition: while its sound instance
// (waitId) exists, while game input is off or about to change, while the entity of the id waitId
// walks, while a dialogue runs, while the camera is busy. Other kinds never wait here; without a
// game scene the scene's conditions do not hold.
bool GameBreakStillWaiting(PuxSprigThreadInfo* record);
