// The class names of tiles and their collision effects, in the order the map reader applies them.

#include "game/world/TileClasses.h"

#include <cstring>

namespace {

// One class name and the collision bits it adds to a class word.
struct TileClassName {
    const char* name;
    // The text must not contain this for the name to count; null when nothing excludes it.
    const char* unless;
    uint32_t bits;
};

// Every entry is tested against the whole text, in this order. Because of their unless strings,
// "blocker" and "blocked" add all of QuarterBits only when no underscored form is present, so
// "blocker_tl" gives just 0x40000.
constexpr TileClassName TileClassNames[] = {
    {"blocker", "blocker_", 0xF0000}, {"blocked", "blocked_", 0xF0000},    {"blocker_tl", nullptr, 0x40000},
    {"blocked_tl", nullptr, 0x40000}, {"blocker_tr", nullptr, 0x10000},    {"blocked_tr", nullptr, 0x10000},
    {"blocker_bl", nullptr, 0x80000}, {"blocked_bl", nullptr, 0x80000},    {"blocker_br", nullptr, 0x20000},
    {"blocked_br", nullptr, 0x20000}, {"collision", nullptr, 0xF0000},     {"wall", nullptr, 0x10},
    {"water", nullptr, 0x8},          {"bridge", nullptr, 0x20},           {"no_drop", nullptr, 0x2},
    {"no_path", nullptr, 0x4},        {"go_home", nullptr, 0x4000},        {"no_jump", nullptr, 0x100},
    {"layer1", nullptr, 0x2000},      {"overlay1", nullptr, 0x42},         {"overlay2", nullptr, 0x82},
    {"damage1", nullptr, 0x200},      {"path_ok", nullptr, 0x800},         {"no_los", nullptr, 0x8000},
    {"no_damage", nullptr, 0x1000},   {"no_blocker", nullptr, 0x10000000}, {"no_water", nullptr, 0x20},
};

constexpr uint32_t QuarterBits = 0xF0000;
constexpr uint32_t WallBit = 0x10;
constexpr uint32_t WaterBit = 0x8;
constexpr uint32_t BridgeBit = 0x20;
constexpr uint32_t NoBlockerBit = 0x10000000;

} // namespace

// The search is case-sensitive. A name that appears several times still adds its bits only once.
uint32_t TileClassWord(const char* text) {
    if (text == nullptr) return 0;
    uint32_t word = 0;
    for (const TileClassName& entry : TileClassNames) {
        if (std::strstr(text, entry.name) == nullptr) continue;
        if (entry.unless != nullptr && std::strstr(text, entry.unless) != nullptr) continue;
        word |= entry.bits;
    }
    return word;
}

// The order matters. The bridge step comes after wall and water and clears their bits, as well as
// the quarter bits, even those the incoming collision word already had; no_blocker clears last.
// Example: "no_water" has the class word 0x28, water turns 0 into 0xA, and bridge turns that into
// 0x22. Other class bits, such as those of no_jump, layer1 and path_ok, never reach the collision
// word.
uint32_t TileClassCollision(uint32_t collision, uint32_t classWord) {
    uint32_t word = collision | (classWord & QuarterBits);
    if ((classWord & WallBit) != 0) word |= 0xF0012;
    if ((classWord & WaterBit) != 0) word |= 0xA;
    if ((classWord & BridgeBit) != 0) word = (word | 0x22) & ~(WaterBit | QuarterBits | WallBit);
    word |= classWord & (0x2 | 0x4 | 0x4000 | 0x8000 | 0x200);
    if ((classWord & NoBlockerBit) != 0) word &= ~(NoBlockerBit | QuarterBits | WallBit);
    return word;
}
