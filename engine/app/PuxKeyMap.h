// Key maps: translation between the platform's key, gamepad-button and modifier numbers and the
// engine's key codes, both ways. The one map in use, a PuxQuayKeyMap, is made before main and
// reached through PuxSharedKeyMap by event handling and the debug console.
#pragma once

#include <cstdint>

class PuxKeyMap {
public:
    PuxKeyMap();
    virtual ~PuxKeyMap() = default;

    // 0 for a number outside the tables (compared unsigned, so negative numbers too).
    virtual int32_t keyFromPlatform(int32_t platformKey);
    // The base map keeps no reverse tables: 0.
    virtual int32_t platformFromKey(int32_t engineKey);
    virtual int32_t specialKeyFromPlatform(int32_t platformButton);
    virtual int32_t platformFromSpecialKey(int32_t engineCode);
    // The OR of the engine bits of every pair whose platform mask shares a bit with the mask.
    virtual uint32_t modifiersFromPlatform(uint32_t platformMask);

    struct ModifierPair {
        uint32_t platformMask;
        uint32_t engineBit;
    };

    int32_t platformToEngine[256];
    int32_t platformSpecialToEngine[32];
    ModifierPair modifierPairs[12];
};

// The map of this program: the keyboard, gamepad and modifier tables filled in by the constructor.
class PuxQuayKeyMap : public PuxKeyMap {
public:
    PuxQuayKeyMap();

    // Modifier bits of the engine key are ignored.
    int32_t platformFromKey(int32_t engineKey) override;
    // The gamepad bit 0x4000 of the code is ignored.
    int32_t platformFromSpecialKey(int32_t engineCode) override;

    void mapKey(int32_t platformKey, int32_t engineKey);
    void mapSpecialKey(int32_t platformButton, int32_t engineCode);

    int32_t engineToPlatform[256];
    int32_t engineSpecialToPlatform[32];
};

// The program's key map, constructed during static initialisation and never changed.
extern PuxKeyMap* const PuxSharedKeyMap;
