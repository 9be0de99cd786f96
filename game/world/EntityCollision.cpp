// How a moving entity meets the map's blocking tiles. Grid collision pushes the entity's circle
// out of every blocking tile near its path and lets sliding movers slip round corners; swept
// collision casts the move as a ray against rounded tile outlines and slides along what it hits.

#include "game/world/Entity.h"

#include "engine/foundation/PuxGeometry.h"
#include "game/world/Map.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float Epsilon = 1.1920929e-7f;
constexpr float Infinity = std::numeric_limits<float>::infinity();
// Half a tile less a hair: the rounding of the tile outlines a swept mover is cast against.
constexpr float SweptRadius = 0.495f;
// How far off a wall a sliding cast starts again.
constexpr float WallClearance = 0.001f;
// Below this the slide along a wall is not worth a step.
constexpr float SmallestSlide = 0.0001f;
// A cast wedged between walls slides at most this often in one frame.
constexpr int32_t MostSlidesPerCast = 16;
// Moves longer than these (in tiles, in one frame) are scanned and cast only near their end and
// only this far, so that an absurd speed cannot stall the frame.
constexpr float MostScannedTiles = 64;
constexpr int32_t MostCastTiles = 64;
// Tile coordinates stay well inside the integers; everything that far out is outside any map.
constexpr float FarthestTile = 1e9f;

// The octagon outline of a tile or tile quarter, counter-clockwise (y up): each corner of the
// square stretched by r along the two axes that leave it.
struct OctagonVertex {
    PuxPoint corner;
    PuxPoint offset;
};
constexpr OctagonVertex OctagonVertices[8] = {
    {{0, 0}, {-1, 0}}, {{0, 0}, {0, -1}}, {{1, 0}, {0, -1}}, {{1, 0}, {1, 0}},
    {{1, 1}, {1, 0}},  {{1, 1}, {0, 1}},  {{0, 1}, {0, 1}},  {{0, 1}, {-1, 0}},
};

// Quarter blocker bits with the origin of their quarter, in the order they are cast against.
struct TileQuarter {
    uint32_t bit;
    PuxPoint origin;
};
constexpr TileQuarter TileQuarters[4] = {
    {MapCollisionBlockBottomLeft, {0, 0}},
    {MapCollisionBlockBottomRight, {0.5f, 0}},
    {MapCollisionBlockTopRight, {0.5f, 0.5f}},
    {MapCollisionBlockTopLeft, {0, 0.5f}},
};

float octagonDistance(PuxPoint point, PuxPoint direction, PuxPoint origin, float scale, float r,
                      PuxPoint* normal) {
    PuxPoint vertices[8];
    for (int32_t i = 0; i < 8; i++) {
        const OctagonVertex& v = OctagonVertices[i];
        vertices[i] = PuxPoint{origin.x + v.corner.x * scale + v.offset.x * r,
                               origin.y + v.corner.y * scale + v.offset.y * r};
    }
    return PuxPolygonDistance(point, direction, vertices, normal);
}

int32_t tileIndex(float value) {
    return int32_t(std::clamp(value, -FarthestTile, FarthestTile));
}

float fraction(float value) {
    return value - std::trunc(value);
}

bool blocksAt(Entity& entity, PuxPoint point) {
    return (entity.map->collisionAt(point) & entity.collisionBits) != 0;
}

// The answer of the first free probe; 0 when none is free.
float slideProbe(Entity& entity, const PuxPoint* probes, const float* answers, int32_t count) {
    for (int32_t i = 0; i < count; i++)
        if (!blocksAt(entity, probes[i])) return answers[i];
    return 0;
}

// Which way a sliding mover, just pushed back to c out of a tile in direction d, slips past it:
// toward the side its centre is nearer to when both sides are open, else to the first open one.
PuxPoint slideDirection(Entity& entity, PuxPoint c, PuxPoint d) {
    PuxPoint s{0, 0};
    if (d.y == 0 && d.x != 0) {
        // Pushed sideways: look along the column beyond the tile for a way up or down.
        const float px = c.x + (d.x > 0 ? 1.0f : -1.0f);
        if (!blocksAt(entity, {px, c.y + 1}) && !blocksAt(entity, {px, c.y - 1})) {
            s.y = fraction(c.y) < 0.5f ? -1.0f : 1.0f;
        } else {
            const PuxPoint probes[4] = {{px, c.y + 1}, {px, c.y - 1}, {px, c.y + 2}, {px, c.y - 2}};
            const float answers[4] = {1, -1, 1, -1};
            s.y = slideProbe(entity, probes, answers, 4);
        }
    } else if (d.x == 0 && d.y != 0) {
        // Pushed up or down: look along the row beyond the tile for a way left or right.
        const float py = c.y + (d.y > 0 ? 1.0f : -1.0f);
        if (!blocksAt(entity, {c.x - 1, py}) && !blocksAt(entity, {c.x + 1, py})) {
            s.x = fraction(c.x) >= 0.5f ? 1.0f : -1.0f;
        } else if (d.y > 0) {
            const PuxPoint probes[4] = {{c.x + 1, py}, {c.x - 1, py}, {c.x + 2, py}, {c.x - 2, py}};
            const float answers[4] = {1, -1, 1, -1};
            s.x = slideProbe(entity, probes, answers, 4);
        } else {
            const PuxPoint probes[4] = {{c.x + 1, py}, {c.x - 1, py}, {c.x - 2, py}, {c.x + 2, py}};
            const float answers[4] = {1, -1, -1, 1};
            s.x = slideProbe(entity, probes, answers, 4);
        }
    }
    return s;
}

} // namespace

PuxPoint Entity::computeMove(float dt, uint32_t* collisionWord) {
    if ((typeBits & EntityTypeSliding) != 0 && collisionMode == 1)
        return moveWithSweptCollision(dt, collisionWord);
    return moveWithGridCollision(dt, collisionWord);
}

PuxPoint Entity::moveWithGridCollision(float dt, uint32_t* collisionWord) {
    const float x = position.x;
    const float y = position.y;
    PuxPoint c{x + vector.x * speed * dt, y + vector.y * speed * dt};
    *collisionWord = 0;
    // A move that is no number goes nowhere.
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(x) || !std::isfinite(y)) return position;
    // The box of tiles around the old and the new position, with a margin of one tile.
    float top = std::max(std::ceil(y), std::floor(c.y)) + 1;
    float bottom = std::min(std::ceil(y), std::floor(c.y)) - 1;
    float left = std::min(std::floor(x), std::ceil(c.x)) - 1;
    float right = std::max(std::floor(x), std::ceil(c.x)) + 1;
    if (top - bottom > MostScannedTiles || right - left > MostScannedTiles) {
        // A jump across the map: only tiles near where the circle lands can still push it.
        const float reach = std::min(std::ceil(size) + 2, MostScannedTiles / 2);
        top = std::floor(c.y) + reach;
        bottom = std::floor(c.y) - reach;
        left = std::floor(c.x) - reach;
        right = std::floor(c.x) + reach;
    }
    const bool sliding = (typeBits & EntityTypeSliding) != 0;
    for (int32_t ty = tileIndex(top); ty >= tileIndex(bottom); ty--) {
        for (int32_t tx = tileIndex(left); tx <= tileIndex(right); tx++) {
            const uint32_t word = map->collisionAt(PuxPoint{float(tx), float(ty)});
            if ((word & collisionBits) == 0) continue;
            // The point of the tile's square nearest to the circle's centre.
            const PuxPoint q{std::clamp(c.x, float(tx), float(tx + 1)),
                             std::clamp(c.y, float(ty), float(ty + 1))};
            const PuxPoint d{q.x - c.x, q.y - c.y};
            const float dist = std::sqrt(d.x * d.x + d.y * d.y);
            const float penetration = size - dist;
            if (!(penetration > 0) || (d.x == 0 && d.y == 0)) continue;
            c = PuxPoint{c.x - d.x / dist * penetration, c.y - d.y / dist * penetration};
            if (sliding) {
                const PuxPoint s = slideDirection(*this, c, d);
                c = PuxPoint{c.x + s.x * dt * speed, c.y + s.y * dt * speed};
            }
            *collisionWord = word;
        }
    }
    return c;
}

PuxPoint Entity::moveWithSweptCollision(float dt, uint32_t* collisionWord) {
    float length = std::sqrt(vector.x * vector.x + vector.y * vector.y);
    PuxPoint d{0, 0};
    if (length * length <= Epsilon) {
        length = 0;
    } else {
        d = PuxPoint{vector.x / length, vector.y / length};
    }
    return castAndSlide(position, d, d, length * speed * dt, collisionWord);
}

PuxPoint Entity::castAndSlide(PuxPoint start, PuxPoint d0, PuxPoint d, float distance,
                              uint32_t* collisionWord) {
    *collisionWord = 0;
    for (int32_t slide = 0; slide < MostSlidesPerCast; slide++) {
        if (!(distance >= Epsilon) || !std::isfinite(distance) || !std::isfinite(start.x) ||
            !std::isfinite(start.y))
            return start;
        // The nearest outline hit among the tiles the cast can reach.
        const int32_t g = int32_t(std::min(std::ceil(distance), float(MostCastTiles)));
        const float baseX = float(tileIndex(std::floor(start.x)));
        const float baseY = float(tileIndex(std::floor(start.y)));
        float t = Infinity;
        PuxPoint n{0, 0};
        for (int32_t i = -g; i <= g; i++) {
            for (int32_t j = -g; j <= g; j++) {
                PuxPoint normal{0, 0};
                const float hit = tileShapeDistance(start, d, PuxPoint{baseX + float(i), baseY + float(j)},
                                                    SweptRadius, &normal);
                if (hit > 0 && hit < t) {
                    t = hit;
                    n = normal;
                }
            }
        }
        if (distance <= t) return PuxPoint{start.x + d.x * distance, start.y + d.y * distance};

        // Head-on hits keep nothing of the rest, grazing ones nearly all of it.
        const float facing = std::acos(std::min(1.0f, std::fabs(n.x * d0.x + n.y * d0.y)));
        const float rest = (1.0f - std::pow(1.0f - facing / 1.5707964f, 16.0f)) * (distance - t);
        if (rest < SmallestSlide) {
            *collisionWord = 1;
            return start;
        }
        start = PuxPoint{start.x + d.x * t + n.x * WallClearance, start.y + d.y * t + n.y * WallClearance};
        PuxPoint tangent{n.y, -n.x};
        if (d.x * tangent.x + d.y * tangent.y < 0) tangent = PuxPoint{-n.y, n.x};
        d = tangent;
        distance = rest;
    }
    *collisionWord = 1;
    return start;
}

float Entity::tileShapeDistance(PuxPoint point, PuxPoint direction, PuxPoint tile, float r,
                                PuxPoint* normal) {
    const uint32_t word = map->collisionAt(tile);
    if ((word & collisionBits) == 0) return Infinity;
    const uint32_t quarters = word & MapCollisionQuarterMask;
    if (quarters == 0 || quarters == MapCollisionQuarterMask)
        return octagonDistance(point, direction, tile, 1.0f, r, normal);
    float best = Infinity;
    for (const TileQuarter& quarter : TileQuarters) {
        if ((quarters & quarter.bit) == 0) continue;
        PuxPoint quarterNormal{0, 0};
        const PuxPoint origin{tile.x + quarter.origin.x, tile.y + quarter.origin.y};
        const float hit = octagonDistance(point, direction, origin, 0.5f, r, &quarterNormal);
        if (hit > 0 && hit < best) {
            best = hit;
            if (normal != nullptr) *normal = quarterNormal;
        }
    }
    return best;
}
