// Fuzzes the graphics data reader that hands texture files to the decoders: a script of seeks and
// reads of any item size (zero included) over outside bytes. The cursor must stay inside the data,
// a read must copy exactly the bytes at the cursor, and never more items than asked.
#include "fuzz/support/FuzzSupport.h"

#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxObject.h"
#include "engine/graphics/PuxGraphicsData.h"
#include "runtime/KZObject.h"
#include "runtime/KZRuntime.h"
#include "runtime/KZStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Each step is three bytes: the operation, then two arguments.
constexpr size_t stepSize = 3;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KZRuntimeInit(1);
    if (size == 0) return 0;
    const size_t steps = std::min<size_t>(data[0] % 32, (size - 1) / stepSize);
    const uint8_t* script = data + 1;
    std::vector<uint8_t> bytes(script + steps * stepSize, data + size);

    auto* engineData = PuxTrackObject(new PuxData(bytes.data(), static_cast<uint32_t>(bytes.size()), true));
    PuxGraphicsData* reader = PuxGraphicsData::init(KZAlloc(PuxGraphicsDataClass(), 0), engineData);
    const int64_t length = static_cast<int64_t>(bytes.size());
    std::vector<uint8_t> buffer(8 * 256);

    for (size_t step = 0; step < steps; step++) {
        const uint8_t* op = script + step * stepSize;
        const int32_t before = KZTell(reader);
        if ((op[0] & 1) == 0) {
            const int32_t offset = static_cast<int8_t>(op[1]) * (1 + op[2] % 64);
            KZSeek(reader, offset, op[0] / 2 % 4);
        } else {
            const size_t itemSize = op[1] % 9;
            const size_t count = op[2];
            const size_t items = KZRead(reader, buffer.data(), itemSize, count);
            const int32_t moved = KZTell(reader) - before;
            if (items > count) std::abort();
            if (itemSize == 0 && (items != 0 || moved != 0)) std::abort();
            if (itemSize != 0 && items != static_cast<size_t>(moved) / itemSize) std::abort();
            if (moved > 0 &&
                std::memcmp(buffer.data(), bytes.data() + before, static_cast<size_t>(moved)) != 0)
                std::abort();
        }
        const int32_t position = KZTell(reader);
        if (position < 0 || position > length) std::abort();
    }

    KZRelease(reader);
    PuxRelease(engineData);
    return 0;
}
