// Everything that reads or writes a map cell: cell and chunk indexing, the tile words of the
// eight layer slots, the collision words, the grid cells with their object lists, and the
// searches built on them. Worlds answer from their chunks; every access tests the bounds first.

#include "game/world/Map.h"

#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxLog.h"
#include "engine/scene/PuxImage.h"
#include "game/world/GridMarker.h"
#include "game/world/MapObject.h"

#include <cmath>
#include <vector>

namespace {

// Slots run from 0 to MapLayerSlots - 1; a slot outside that range makes every tile read give
// MapCollisionOutside and every tile write do nothing.
bool validSlot(int32_t slot) {
    return slot >= 0 && slot < MapLayerSlots;
}

// The number of whole cells along a side. A size below 1, a negative size or NaN gives 0, because
// NaN fails the comparison; so a 0.5 × 3 map has no cells at all.
int32_t extent(float value) {
    return value >= 1.0f ? static_cast<int32_t>(value) : 0;
}

float distance(PuxPoint a, PuxPoint b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

} // namespace

bool Map::isOutOfBounds(PuxPoint point) const {
    // Written so that a NaN coordinate is outside too.
    return !(point.x >= 0 && point.x < size.x && point.y >= 0 && point.y < size.y);
}

// Inside the float bounds and on a whole cell: a fractional size has no cell in its last part.
bool Map::hasCell(PuxPoint point) const {
    // Example: with size.x 10.5, x 10.2 passes isOutOfBounds, but cell 10 is not below extent 10,
    // so it has no cell.
    return !isOutOfBounds(point) && static_cast<int32_t>(point.x) < extent(size.x) &&
           static_cast<int32_t>(point.y) < extent(size.y);
}

// Rows are stored from the top down. On a 4 × 3 map, (1, 0) gives row 3 - 1 - 0 = 2 and index 2 ×
// 4 + 1 = 9, while (1, 2) gives index 1.
int32_t Map::cellIndex(PuxPoint point) const {
    if (!hasCell(point)) return -1;
    // Whole numbers, so that maps of more than 2^24 cells index exactly.
    const int64_t row = int64_t(extent(size.y)) - 1 - static_cast<int32_t>(point.y);
    return static_cast<int32_t>(row * extent(size.x) + static_cast<int32_t>(point.x));
}

// Chunks are 64 tiles on a side: the shifts divide by 64, and y is counted down from the world's
// float height. With size.y 128, (70, 10) gives column 1 and row (128 - 10 - 1) >> 6 = 1, so the
// index is 1 + MapChunksPerRow.
int32_t Map::chunkIndex(PuxPoint point) const {
    const int32_t xi = static_cast<int32_t>(point.x);
    const int32_t yi = static_cast<int32_t>(point.y);
    return (xi >> 6) + (static_cast<int32_t>(size.y - static_cast<float>(yi) - 1) >> 6) * MapChunksPerRow;
}

// The cell inside its 64 × 64 chunk, counted from the chunk's top row. The & 63 keeps the position
// within the chunk, so (70, 10) gives (63 - 10) × MapChunkTiles + 6.
int32_t Map::chunkCellIndex(PuxPoint point) {
    const int32_t xi = static_cast<int32_t>(point.x);
    const int32_t yi = static_cast<int32_t>(point.y);
    return (63 - (yi & 63)) * MapChunkTiles + (xi & 63);
}

// Unlike cellIndex, rows are not flipped: grid row 0 is y 0. On a 4 × 3 map, (1, 0) is grid cell 1
// but tile cell 9.
int32_t Map::gridIndex(PuxPoint point) const {
    if (!hasCell(point)) return -1;
    return static_cast<int32_t>(point.y) * extent(size.x) + static_cast<int32_t>(point.x);
}

// Returns the map that stores the cell and writes the cell's index there into *index, but only on
// success. A plain map answers from its own storage; a world hands the cell on to the chunk that
// covers it.
Map* Map::resolveCell(PuxPoint point, int32_t* index) {
    // Worlds test their own bounds before the chunk: a slightly negative x on a lower chunk row
    // would otherwise land in the last chunk of the row above.
    if (isOutOfBounds(point)) return nullptr;
    if (!isWorld) {
        *index = cellIndex(point);
        return *index >= 0 ? this : nullptr;
    }
    const int32_t slot = chunkIndex(point);
    // chunkIndex does no range test of its own, so a result outside the chunk table is refused
    // here.
    if (slot < 0 || slot >= MapMaxChunks) return nullptr;
    Map* chunk = chunks[slot];
    if (chunk == nullptr) return nullptr;
    const int32_t cell = chunkCellIndex(point);
    // A chunk with less than a full 64 × 64 of cells has no storage for the cells past its last
    // one.
    if (cell >= extent(chunk->size.x) * extent(chunk->size.y)) return nullptr;
    *index = cell;
    return chunk;
}

uint32_t* Map::tileWordPointer(int32_t slot, PuxPoint point) {
    if (!validSlot(slot)) return nullptr;
    int32_t index = 0;
    Map* holder = resolveCell(point, &index);
    if (holder == nullptr || holder->tileWords == nullptr) return nullptr;
    // Each cell holds MapLayerSlots words, one after another, so cell 9, slot 2 is word 9 ×
    // MapLayerSlots + 2.
    return &holder->tileWords[size_t(index) * MapLayerSlots + size_t(slot)];
}

uint32_t* Map::collisionWordPointer(PuxPoint point) {
    int32_t index = 0;
    Map* holder = resolveCell(point, &index);
    if (holder == nullptr || holder->collisionWords == nullptr) return nullptr;
    return &holder->collisionWords[index];
}

// Missing storage and missing cells read back as the same MapCollisionOutside value that
// collisionAt uses.
uint32_t Map::tileWordAt(int32_t slot, PuxPoint point) {
    const uint32_t* word = tileWordPointer(slot, point);
    return word != nullptr ? *word : MapCollisionOutside;
}

uint32_t Map::getTile(int32_t slot, PuxPoint point) {
    return validSlot(slot) ? tileWordAt(slot, point) : MapCollisionOutside;
}

// Setting, OR-ing and clearing all skip points that have no cell, without any report.
void Map::setTileWordAt(int32_t slot, PuxPoint point, uint32_t word) {
    if (uint32_t* target = tileWordPointer(slot, point)) *target = word;
}

void Map::setTile(int32_t slot, PuxPoint point, uint32_t word) {
    if (validSlot(slot)) setTileWordAt(slot, point, word);
}

void Map::orLayerBits(int32_t slot, PuxPoint point, uint32_t bits) {
    if (uint32_t* target = tileWordPointer(slot, point)) *target |= bits;
}

void Map::clearLayerBits(int32_t slot, PuxPoint point, uint32_t bits) {
    if (uint32_t* target = tileWordPointer(slot, point)) *target &= ~bits;
}

void Map::orTile(int32_t slot, PuxPoint point, uint32_t bits) {
    if (validSlot(slot)) orLayerBits(slot, point, bits);
}

void Map::clearTile(int32_t slot, PuxPoint point, uint32_t bits) {
    if (validSlot(slot)) clearLayerBits(slot, point, bits);
}

// The !(size.x > 0) test also rejects a NaN width. Each write goes through resolveCell, so on a
// world every cell lands in its own chunk, and cells with no loaded chunk are skipped.
void Map::fillLayer(int32_t slot, uint32_t word) {
    if (!validSlot(slot) || !(size.x > 0)) return;
    const int32_t width = extent(size.x);
    const int32_t height = extent(size.y);
    for (int32_t x = 0; x < width; x++) {
        for (int32_t y = 0; y < height; y++)
            setTileWordAt(slot, PuxPoint{float(x), float(y)}, word);
    }
}

uint32_t Map::collisionAt(PuxPoint point) {
    const uint32_t* word = collisionWordPointer(point);
    return word != nullptr ? *word : MapCollisionOutside;
}

void Map::setCollisionBits(uint32_t bits, PuxPoint point, bool set) {
    uint32_t* word = collisionWordPointer(point);
    if (word == nullptr) return;
    *word = set ? (*word | bits) : (*word & ~bits);
}

GridMarker* Map::cellAt(PuxPoint point) {
    if (gridCells == nullptr) return nullptr;
    const int32_t index = gridIndex(point);
    // The index is tested against the vector as well, so a grid smaller than the map's cell count
    // cannot be overrun.
    if (index < 0 || size_t(index) >= gridCells->size()) return nullptr;
    return &(*gridCells)[size_t(index)];
}

// Takes the object out of any list it is in, then inserts it right after the head marker of its
// position's cell. An object whose position has no cell is left unlinked.
void Map::linkOnGrid(MapObject* object) {
    if (object == nullptr) return;
    if (object->next != nullptr && object->previous != nullptr) {
        object->previous->next = object->next;
        object->next->previous = object->previous;
        object->next = nullptr;
        object->previous = nullptr;
    } else if (object->next != nullptr) {
        // Insertion below always sets previous, so a next link on its own is only logged; that
        // stale link is overwritten below.
        PuxLogWarning("Entity %@ not connected on grid correctly", object->name);
    } else if (object->previous != nullptr) {
        object->previous->next = nullptr;
        object->previous = nullptr;
    }

    GridMarker* head = cellAt(object->position);
    if (head == nullptr) return;
    object->next = head->next;
    object->previous = head;
    if (head->next != nullptr) head->next->previous = object;
    head->next = object;
}

void Map::renderCellsInRect(int32_t pass, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    for (int32_t x = x0; x < x1; x++) {
        // Columns run from x0 up to x1, excluding x1; rows run from y1 down to y0, so y1 is drawn
        // and y0 is not.
        for (int32_t y = y1; y > y0; y--) {
            GridMarker* head = cellAt(PuxPoint{float(x), float(y)});
            if (head == nullptr) continue;
            for (GridMarker* marker = head->next; marker != nullptr;) {
                auto* object = static_cast<MapObject*>(marker);
                // The next link is read before render, so render may relink or unlink the object
                // without breaking the walk.
                marker = marker->next;
                if (object->map == this) object->render(pass);
            }
        }
    }
}

bool Map::isOpen(PuxPoint point, uint32_t mask) {
    const uint32_t word = collisionAt(point);
    // A cell is open when its collision word has no bits outside the mask. A cell outside the map
    // reads MapCollisionOutside, so it counts as open only if the mask covers all of that word's
    // bits.
    return (word & ~mask) == 0;
}

PuxPoint Map::nearestOpenTile(PuxPoint point, uint32_t mask) {
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return PuxPoint{MapNoOpenTile, MapNoOpenTile};
    if (isOpen(point, mask)) return point;
    // Whole offsets: stepping a float by 1 stalls once the point is too large for the step to show.
    for (int32_t d = 1; float(d) < size.x; d++) {
        for (int32_t dy = -d; dy <= d; dy++) {
            for (int32_t dx = -d; dx <= d; dx++) {
                const PuxPoint candidate{point.x + float(dx), point.y + float(dy)};
                if (isOpen(candidate, mask)) return candidate;
            }
        }
    }
    return PuxPoint{MapNoOpenTile, MapNoOpenTile};
}

// Candidates come from the square of the given radius around the target, with distances cut to
// whole numbers. One becomes best only if it is closer to the target than every earlier open
// candidate and closer to the origin than originLimit. An open candidate that is no closer to the
// target resets originLimit. At radius 1 every neighbour is 1 away, so the first open one in scan
// order wins whatever the origin is. At radius 0 nothing is scanned, and the search falls back to
// nearestOpenTile.
PuxPoint Map::nearestOpenTileToward(PuxPoint origin, PuxPoint target, int32_t radius, uint32_t mask) {
    if (isOpen(target, mask)) return target;
    int32_t targetLimit = 9999;
    int32_t originLimit = 9999;
    bool chosen = false;
    PuxPoint best{0, 0};
    for (int32_t dy = -radius; dy <= radius; dy++) {
        for (int32_t dx = -radius; dx <= radius; dx++) {
            if (dx == 0 && dy == 0) continue;
            const PuxPoint candidate{target.x + float(dx), target.y + float(dy)};
            if (!isOpen(candidate, mask)) continue;
            const int32_t toTarget = static_cast<int32_t>(distance(candidate, target));
            if (toTarget < targetLimit) {
                targetLimit = toTarget;
                const int32_t toOrigin = static_cast<int32_t>(distance(candidate, origin));
                if (toOrigin < originLimit) {
                    best = candidate;
                    chosen = true;
                    originLimit = toOrigin;
                }
            } else {
                originLimit = 9999;
            }
        }
    }
    return chosen ? best : nearestOpenTile(target, mask);
}

PuxObject* Map::tileImage(int32_t tileId) {
    int32_t found = -1;
    // Sheets are read up to the first empty image, and the last one with firstId ≤ tileId wins.
    // With firstIds 1 and 257, id 300 picks slot 1 with n = 43; at 16 columns the origin is (11 ×
    // 16, 2 × 16) = (176, 32).
    for (int32_t slot = 0; slot < MapTileSheetSlots && tileSheets[slot].image != nullptr; slot++) {
        if (tileSheets[slot].firstId <= tileId) found = slot;
    }
    // The error object comes back in place of an image, so callers must test the result with
    // PuxIsError.
    if (found < 0) return PuxErrorWithFormat("Can't find tid %d", tileId);
    const MapTileSheet& sheet = tileSheets[found];
    // A sheet narrower than one tile has no columns to cut from.
    if (sheet.columns <= 0) return nullptr;
    const int32_t n = tileId - sheet.firstId;
    const PuxPoint origin{float((n % sheet.columns) * 16), float((n / sheet.columns) * 16)};
    return sheet.image->subImage(origin, PuxPoint{15, 15}, false);
}
