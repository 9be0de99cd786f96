// The key maps' lookups and the tables of PuxQuayKeyMap: each table is written once below as
// (platform number, engine code) rows and fed to the setters, which fill both directions.
#include "engine/app/PuxKeyMap.h"

#include <cstring>

namespace {

struct KeyRow {
    int32_t platform;
    int32_t engine;
};

// Platform key numbers of the platform key table; every key not listed maps to 0.
constexpr KeyRow KeyboardRows[] = {
    {1, 27},    // Escape
    {6, 129},   // F5
    {27, 96},   // Tilde
    {28, 45},   // Minus
    {29, 61},   // Equal
    {30, 8},    // Backspace
    {31, 9},    // Tab
    {32, 91},   // Left Bracket
    {33, 93},   // Right Bracket
    {34, 92},   // Backslash
    {36, 59},   // Semicolon
    {37, 39},   // Quote
    {38, 10},   // Return
    {39, 149},  // Left Shift
    {40, 44},   // Comma
    {41, 46},   // Period
    {42, 47},   // Slash
    {43, 153},  // Right Shift
    {46, 148},  // Left Control
    {47, 150},  // Left Alt
    {48, 151},  // Left Meta
    {49, 32},   // Spacebar
    {50, 155},  // Right Meta
    {51, 154},  // Right Alt
    {52, 152},  // Right Control
    {89, 147},  // Up
    {90, 146},  // Down
    {91, 145},  // Left
    {92, 144},  // Right
    {97, 141},  // Delete
    {98, 139},  // Home
    {99, 142},  // End
    {100, 140}, // Page Up
    {101, 143}, // Page Down
};

// Digits 0-9, letters A-Z (as lower case) and number pad 1-9 are runs of consecutive numbers.
struct KeyRun {
    int32_t firstPlatform;
    int32_t firstEngine;
    int32_t count;
};

constexpr KeyRun KeyboardRuns[] = {
    {53, '0', 10},
    {63, 'a', 26},
    {105, 130, 9},
};

// Platform gamepad button numbers; buttons 3, 4 and 15 upward map to 0.
constexpr KeyRow GamepadRows[] = {
    {1, 16393},  // Start
    {2, 16394},  // Back
    {5, 16386},  // A
    {6, 16387},  // B
    {7, 16385},  // X
    {8, 16388},  // Y
    {9, 16395},  // Left stick press
    {10, 16389}, // Left bumper
    {11, 16392}, // Left trigger
    {12, 16396}, // Right stick press
    {13, 16390}, // Right bumper
    {14, 16391}, // Right trigger
};

// Left and right of shift, control, alt and meta each give one engine bit; the last two pairs
// stay (0, 0), which matches nothing.
constexpr PuxKeyMap::ModifierPair ModifierRows[] = {
    {0x1, 0x10000},  {0x2, 0x10000},  {0x4, 0x20000},  {0x8, 0x20000},    {0x10, 0x40000},
    {0x20, 0x40000}, {0x40, 0x80000}, {0x80, 0x80000}, {0x100, 0x100000}, {0x200, 0x200000},
};

// An engine gamepad code with its gamepad bit 0x4000 (and every bit above 16) cleared.
constexpr int32_t GamepadIndexMask = 0xBFFF;

template <size_t Size>
int32_t lookUp(const int32_t (&table)[Size], int32_t index) {
    return uint32_t(index) < Size ? table[index] : 0;
}

} // namespace

PuxKeyMap* const PuxSharedKeyMap = new PuxQuayKeyMap();

PuxKeyMap::PuxKeyMap() {
    std::memset(platformToEngine, 0, sizeof platformToEngine);
    std::memset(platformSpecialToEngine, 0, sizeof platformSpecialToEngine);
    std::memset(modifierPairs, 0, sizeof modifierPairs);
}

int32_t PuxKeyMap::keyFromPlatform(int32_t platformKey) {
    return lookUp(platformToEngine, platformKey);
}

int32_t PuxKeyMap::platformFromKey(int32_t) {
    return 0;
}

int32_t PuxKeyMap::specialKeyFromPlatform(int32_t platformButton) {
    return lookUp(platformSpecialToEngine, platformButton);
}

int32_t PuxKeyMap::platformFromSpecialKey(int32_t) {
    return 0;
}

uint32_t PuxKeyMap::modifiersFromPlatform(uint32_t platformMask) {
    uint32_t engine = 0;
    for (const ModifierPair& pair : modifierPairs)
        if ((pair.platformMask & platformMask) != 0) engine |= pair.engineBit;
    return engine;
}

PuxQuayKeyMap::PuxQuayKeyMap() {
    std::memset(engineToPlatform, 0, sizeof engineToPlatform);
    std::memset(engineSpecialToPlatform, 0, sizeof engineSpecialToPlatform);
    for (const KeyRow& row : KeyboardRows)
        mapKey(row.platform, row.engine);
    for (const KeyRun& run : KeyboardRuns)
        for (int32_t offset = 0; offset < run.count; ++offset)
            mapKey(run.firstPlatform + offset, run.firstEngine + offset);
    for (const KeyRow& row : GamepadRows)
        mapSpecialKey(row.platform, row.engine);
    static_assert(sizeof ModifierRows <= sizeof modifierPairs);
    std::memcpy(modifierPairs, ModifierRows, sizeof ModifierRows);
}

int32_t PuxQuayKeyMap::platformFromKey(int32_t engineKey) {
    return lookUp(engineToPlatform, engineKey & 0xFFFF);
}

int32_t PuxQuayKeyMap::platformFromSpecialKey(int32_t engineCode) {
    return lookUp(engineSpecialToPlatform, engineCode & GamepadIndexMask);
}

void PuxQuayKeyMap::mapKey(int32_t platformKey, int32_t engineKey) {
    platformToEngine[uint8_t(platformKey)] = engineKey;
    engineToPlatform[uint8_t(engineKey)] = platformKey;
}

void PuxQuayKeyMap::mapSpecialKey(int32_t platformButton, int32_t engineCode) {
    platformSpecialToEngine[platformButton & 31] = engineCode;
    engineSpecialToPlatform[(engineCode & GamepadIndexMask) & 31] = platformButton;
}
