// The natives' shared conventions: error reports, colour and string conversion, and the point,
// position and image-id readers.
#include "game/bindings/GameNativeConventions.h"

#include "game/ScriptKeys.h"
#include "game/world/Entity.h"

#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigTable.h"
#include "sprig/vm/SprigThread.h"
#include "sprig/vm/SprigVM.h"

#include "engine/foundation/PuxString.h"

namespace {

// For example, a byte of 0x80 gives 128/255, about 0.502.
float channelFromByte(uint32_t word, int32_t shift) {
    return static_cast<float>((word >> shift) & 0xFFu) / 255.0f;
}

// A channel of 0..1 as a byte; values outside the range (or NaN) would otherwise spill into the
// neighbouring channel's bits.
uint32_t byteFromChannel(float channel, int32_t shift) {
    // Examples: 0.5 scales to 127.5, which becomes 127; 1.2 becomes 255; -0.1 becomes 0. NaN fails
    // both tests and also becomes 0.
    const float scaled = channel * 255.0f;
    uint32_t byte = 0;
    if (scaled >= 255.0f) {
        byte = 255;
    } else if (scaled > 0.0f) {
        byte = static_cast<uint32_t>(scaled);
    }
    return byte << shift;
}

} // namespace

int32_t GameUsageError(Sprig::Thread* thread, const char* usage) {
    // The usage text goes through "%s", so a percent sign in it is printed as it is instead of
    // being read as a format.
    return Sprig::threadError(thread, GameNativeErrorCode, "%s", usage);
}

PuxColor GameColorFromARGB(uint32_t argb) {
    // The channels are taken from bits 16, 8, 0 and 24, in the order r, g, b, a.
    return PuxColor{channelFromByte(argb, 16), channelFromByte(argb, 8), channelFromByte(argb, 0),
                    channelFromByte(argb, 24)};
}

PuxColor GameColorFromRGB(uint32_t rgb) {
    // Alpha is overwritten afterwards, so 0x00FF0000 gives an opaque red.
    PuxColor color = GameColorFromARGB(rgb);
    color.a = 1.0f;
    return color;
}

uint32_t GameARGBFromColor(PuxColor color) {
    return byteFromChannel(color.a, 24) | byteFromChannel(color.r, 16) | byteFromChannel(color.g, 8) |
           byteFromChannel(color.b, 0);
}

PuxString* GameStringFromStack(Sprig::Thread* thread, int32_t index) {
    Sprig::String* string = Sprig::argStringObject(thread, index);
    if (string == nullptr || string->length == 0) return PuxEmptyString();
    // The bytes are copied by length rather than up to a terminator.
    return PuxNew<PuxString>(string->text, string->length);
}

int32_t GamePointFromStack(Sprig::Thread* thread, int32_t index, PuxPoint* point, int32_t* direction,
                           Entity** entity) {
    // The tests run in this order: a plain point, then a "point" key, then "_id". A table that has
    // both "point" and "_id" uses "point".
    if (Sprig::isType(thread, index, Sprig::TypePoint)) {
        if (point != nullptr) *point = Sprig::argPoint(thread, index);
        return 0;
    }
    Sprig::Table* table = Sprig::argTable(thread, index);
    if (table == nullptr) return 1;
    Sprig::Value value{};
    if (table->get(Sprig::wellKnownStrings.point, &value) == 0) {
        if (point != nullptr)
            *point = value.type == Sprig::TypePoint ? PuxPoint(value.x(), value.y()) : PuxPoint(0, 0);
        Sprig::Value facing{};
        if (direction != nullptr && table->get(ScriptKey.dir, &facing) == 0 && facing.isNumber())
            *direction = facing.type == Sprig::TypeFloat ? Sprig::truncateToInt(facing.floatValue())
                                                         : facing.intValue();
        return 0;
    }
    Sprig::Value idValue{};
    // A missing or non-numeric "_id" is a bad value, and nothing is written.
    if (table->get(ScriptKey._id, &idValue) != 0 || !idValue.isNumber()) return 1;
    const int32_t entityId =
        idValue.type == Sprig::TypeFloat ? Sprig::truncateToInt(idValue.floatValue()) : idValue.intValue();
    Entity* found = Entity::findById(entityId);
    // An id that names no live entity also answers 1, with the outputs untouched.
    if (found == nullptr) return 1;
    if (point != nullptr) *point = found->position;
    if (entity != nullptr) *entity = found;
    return 0;
}

PuxPoint GamePositionFromStack(Sprig::Thread* thread, int32_t index, bool report) {
    PuxPoint point(0, 0);
    // The error is raised, but the function still returns (0, 0) so that the caller can continue.
    if (GamePointFromStack(thread, index, &point) != 0 && report)
        Sprig::threadError(thread, GameNativeErrorCode, "Point not on stack.");
    return point;
}

int32_t GameImageIdFromStack(Sprig::Thread* thread, int32_t index, bool report) {
    const int32_t type = Sprig::argType(thread, index);
    if (type == Sprig::TypeInt || type == Sprig::TypeFloat || type == Sprig::TypeNull)
        return Sprig::argInt(thread, index, 0);
    if (!report) return 0;
    if (type == Sprig::TypeTable) {
        Sprig::threadError(thread, GameNativeErrorCode,
                           "image id is a table. Possible using an actor or object?");
    } else {
        Sprig::threadError(thread, GameNativeErrorCode, "image id must be an int.");
    }
    // This -1 is reached only with report set.
    return -1;
}
