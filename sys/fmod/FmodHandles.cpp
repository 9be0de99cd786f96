// The handle table: slots reused through a free list, each with the generation that the next
// handle of the slot will carry. A handle packs the generation (high 32 bits), the kind (bits 24
// to 31) and the slot number plus one (low 24 bits), so it is never 0.
#include "sys/fmod/FmodHandles.h"

#include <vector>

namespace FmodStandIn {
namespace {

struct Slot {
    void* object = nullptr;
    uint32_t generation = 1;
    HandleKind kind = HandleKind::StudioSystem;
    bool live = false;
};

constexpr uint32_t SlotLimit = 0xFFFFFF;

std::vector<Slot>& slots() {
    static std::vector<Slot> table;
    return table;
}

std::vector<uint32_t>& freeSlots() {
    static std::vector<uint32_t> list;
    return list;
}

bool decode(uintptr_t handle, uint32_t& slot, HandleKind& kind, uint32_t& generation) {
    const uint64_t value = uint64_t(handle);
    const uint32_t number = uint32_t(value & SlotLimit);
    if (number == 0 || number > slots().size()) return false;
    slot = number - 1;
    kind = HandleKind((value >> 24) & 0xFF);
    generation = uint32_t(value >> 32);
    return true;
}

} // namespace

static_assert(sizeof(uintptr_t) == 8, "handles pack 64 bits");

std::mutex& standInLock() {
    static std::mutex lock;
    return lock;
}

uintptr_t registerHandle(HandleKind kind, void* object) {
    uint32_t slot;
    if (!freeSlots().empty()) {
        slot = freeSlots().back();
        freeSlots().pop_back();
    } else {
        if (slots().size() >= SlotLimit) return 0;
        slot = uint32_t(slots().size());
        slots().emplace_back();
    }
    Slot& entry = slots()[slot];
    entry.object = object;
    entry.kind = kind;
    entry.live = true;
    return uintptr_t(uint64_t(entry.generation) << 32 | uint64_t(kind) << 24 | (slot + 1));
}

void retireHandle(uintptr_t handle) {
    uint32_t slot, generation;
    HandleKind kind;
    if (!decode(handle, slot, kind, generation)) return;
    Slot& entry = slots()[slot];
    if (!entry.live || entry.generation != generation || entry.kind != kind) return;
    entry.live = false;
    entry.object = nullptr;
    // Generation 0 is skipped so that no handle ever packs as a small number.
    if (++entry.generation == 0) entry.generation = 1;
    freeSlots().push_back(slot);
}

void* lookupHandle(uintptr_t handle, HandleKind kind) {
    uint32_t slot, generation;
    HandleKind handleKind;
    if (!decode(handle, slot, handleKind, generation)) return nullptr;
    const Slot& entry = slots()[slot];
    if (!entry.live || entry.generation != generation || entry.kind != kind || handleKind != kind)
        return nullptr;
    return entry.object;
}

} // namespace FmodStandIn
