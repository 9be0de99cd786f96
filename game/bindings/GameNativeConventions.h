// What every game native shares: the error levels it reports with, the colour, string and point
// conventions between scripts and the engine, and the argument readers for points, positions and
// image ids. Natives run on the main thread; each one returns 0 at once for a null thread.
#pragma once

#include "engine/foundation/PuxPoint.h"

#include <cstdint>

class Entity;
class PuxString;

namespace Sprig {
class Thread;
} // namespace Sprig

// The code of usage and script errors; a native that fails its call returns it.
constexpr int32_t GameNativeErrorCode = -1;

// A usage error: the fixed usage text (e.g. "createFont(font_name_ttf,font_size[,outline])")
// reported at the script's current line. Returns GameNativeErrorCode for the native to return.
int32_t GameUsageError(Sprig::Thread* thread, const char* usage);

// Colours travel as integers 0xAARRGGBB, each channel a byte over 255.
PuxColor GameColorFromARGB(uint32_t argb);
// For natives documented as taking 0xRRGGBB: the top byte is ignored and alpha is 1.
PuxColor GameColorFromRGB(uint32_t rgb);
// Each channel times 255, truncated toward zero; channels outside 0..1 are held at its ends.
uint32_t GameARGBFromColor(PuxColor color);

// The argument's text as a new autoreleased engine string with the same bytes; null, an empty
// string or a value that is no string gives the shared empty string.
PuxString* GameStringFromStack(Sprig::Thread* thread, int32_t index);

// A point, a table holding "point" (and optionally "dir"), or an entity table. 0 with the point
// written, 1 for a bad value with every output left untouched. For a "point" table the point is
// that value, (0, 0) when it is not a point, and direction (when given) receives the truncated
// number under "dir" when there is one. Without "point", the table's "_id" must name a live
// entity (floats truncated): its position is the point and entity (when given) receives it.
int32_t GamePointFromStack(Sprig::Thread* thread, int32_t index, PuxPoint* point,
                           int32_t* direction = nullptr, Entity** entity = nullptr);
// The point GamePointFromStack reads, else (0, 0); with report set a bad value is the script
// error "Point not on stack." and the native goes on.
PuxPoint GamePositionFromStack(Sprig::Thread* thread, int32_t index, bool report);
// An integer, a float truncated, or null as 0. Any other value gives 0, or with report set -1
// after the script error "image id is a table. Possible using an actor or object?" (for a
// table) or "image id must be an int.", so that the image native names no image.
int32_t GameImageIdFromStack(Sprig::Thread* thread, int32_t index, bool report);
