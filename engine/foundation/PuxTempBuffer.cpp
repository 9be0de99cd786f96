// The scratch-buffer ring: 32 slots of heap buffers reused in turn, grown to one and a half
// times a larger request and halved when a request needs less than a quarter of a slot.
#include "engine/foundation/PuxTempBuffer.h"

#include <cstdlib>

namespace {

struct Slot {
    char* buffer;
    uint32_t size;
};

Slot slots[PuxTempBufferSlotCount];
int32_t nextSlot = 0;

int32_t slotHolding(const char* buffer) {
    if (buffer == nullptr) return -1;
    for (int32_t i = PuxTempBufferSlotCount - 1; i >= 0; i--) {
        if (slots[i].buffer == buffer) return i;
    }
    return -1;
}

void clearSlot(Slot& slot) {
    std::free(slot.buffer);
    slot.buffer = nullptr;
    slot.size = 0;
}

} // namespace

char* PuxTempBuffer(int32_t size) {
    if (size <= 0) return nullptr;
    Slot& slot = slots[nextSlot];
    nextSlot = (nextSlot + 1) % PuxTempBufferSlotCount;
    const uint64_t request = static_cast<uint64_t>(size);
    uint64_t wanted = slot.size;
    if (slot.size < request) {
        wanted = request + request / 2;
    } else if (4 * request < slot.size) {
        wanted = slot.size / 2;
    }
    if (wanted != slot.size) {
        char* moved = static_cast<char*>(std::realloc(slot.buffer, wanted));
        if (moved != nullptr) {
            slot.buffer = moved;
            slot.size = static_cast<uint32_t>(wanted);
        } else if (slot.size < request) {
            // The old buffer is kept in its slot; it is just too small for this request.
            return nullptr;
        }
    }
    return slot.buffer;
}

void PuxTempBufferFree(char* buffer) {
    if (buffer != nullptr) {
        int32_t held = slotHolding(buffer);
        if (held >= 0) clearSlot(slots[held]);
        return;
    }
    nextSlot = (nextSlot + PuxTempBufferSlotCount - 1) % PuxTempBufferSlotCount;
    clearSlot(slots[nextSlot]);
}

void PuxTempBufferDetach(char* buffer) {
    int32_t held = slotHolding(buffer);
    if (held < 0) return;
    slots[held].buffer = nullptr;
    slots[held].size = 0;
}

void PuxTempBufferFreeAll() {
    for (Slot& slot : slots)
        clearSlot(slot);
    nextSlot = 0;
}

bool PuxTempBufferHolds(const char* buffer) {
    return slotHolding(buffer) >= 0;
}

char* PuxTempBufferResize(char* buffer, int32_t size) {
    int32_t held = slotHolding(buffer);
    if (held < 0 || size <= 0) return nullptr;
    char* moved = static_cast<char*>(std::realloc(buffer, static_cast<size_t>(size)));
    if (moved == nullptr) return nullptr;
    slots[held].buffer = moved;
    slots[held].size = static_cast<uint32_t>(size);
    return moved;
}
