// Fill triangulation by hole bridging and ear clipping over the flattened outline records.
#include "platform/graphics/QYShapeTessellate.h"

#include "platform/QYColor.h"
#include "platform/QYReport.h"
#include "platform/QYVector.h"
#include "platform/graphics/QYPath.h"
#include "runtime/KZData.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Code of the warning given when a record would push the vertex count past the 16-bit index limit.
constexpr uint32_t TooManyVertices = 1102;

// Views the bytes at an offset as a record header; the const is removed so callers can reach the
// points through it.
QYFlattenedSubpath* RecordAt(KZData* outline, int64_t offset) {
    return static_cast<QYFlattenedSubpath*>(
        const_cast<void*>(static_cast<const void*>(KZDataGetBytePtr(outline, offset))));
}

// The points start right after the header.
Vector2* PointsOf(const QYFlattenedSubpath* record) {
    return reinterpret_cast<Vector2*>(const_cast<QYFlattenedSubpath*>(record) + 1);
}

int64_t RecordLength(const QYFlattenedSubpath* record) {
    return static_cast<int64_t>(sizeof(QYFlattenedSubpath)) +
           static_cast<int64_t>(record->pointSize) * record->pointCount;
}

// Visits every record with its byte offset, in order.
template <typename Visit>
void ForEachRecord(KZData* outline, Visit visit) {
    int64_t length = KZDataGetLength(outline);
    int64_t offset = 0;
    while (offset + static_cast<int64_t>(sizeof(QYFlattenedSubpath)) <= length) {
        QYFlattenedSubpath* record = RecordAt(outline, offset);
        visit(offset, record);
        offset += RecordLength(record);
    }
}

// Exact float equality, with no tolerance.
bool SamePoint(const Vector2* a, const Vector2* b) {
    return a->x == b->x && a->y == b->y;
}

bool HasHole(KZData* outline) {
    bool found = false;
    // Orientation 1 marks a hole everywhere in this file.
    ForEachRecord(outline, [&](int64_t, QYFlattenedSubpath* record) { found |= record->orientation == 1; });
    return found;
}

// The crossing test proper: both orientation products not positive.
bool Crosses(const Vector2* m, const Vector2* v, const Vector2* a, const Vector2* b) {
    // The side of M against line AB times the side of V against it; the product is not positive
    // when they lie on opposite sides or one touches the line.
    float first = ((m->y - a->y) * (a->x - b->x) + (m->x - a->x) * (b->y - a->y)) *
                  ((v->y - a->y) * (a->x - b->x) + (v->x - a->x) * (b->y - a->y));
    // The same test for A and B against line MV, so touching counts as crossing.
    float second = ((b->y - m->y) * (m->x - v->x) + (b->x - m->x) * (v->y - m->y)) *
                   ((a->y - m->y) * (m->x - v->x) + (a->x - m->x) * (v->y - m->y));
    return first <= 0 && second <= 0;
}

Vector2 Direction(const Vector2* from, const Vector2* to) {
    Vector2 d{to->x - from->x, to->y - from->y};
    QYVector2Normalize(&d, &d);
    return d;
}

// Releases the held data when the scope ends, including the early return when a hole can't be
// merged.
struct DataOwner {
    explicit DataOwner(KZData* data) : data(data) {}
    ~DataOwner() { KZRelease(data); }
    DataOwner(const DataOwner&) = delete;
    DataOwner& operator=(const DataOwner&) = delete;
    KZData* data;
};

} // namespace

void QYShapeTessellate(KZData* outline, const Color4* fill, KZData* positions, KZData* textureCoordinates,
                       KZData* colors, KZData* indices) {
    uint32_t packed = QYColor4ToRGBA32(fill);
    // The packed colour is split with its top byte first, and every vertex gets the four bytes in
    // that order.
    const uint8_t colorBytes[4] = {static_cast<uint8_t>(packed >> 24), static_cast<uint8_t>(packed >> 16),
                                   static_cast<uint8_t>(packed >> 8), static_cast<uint8_t>(packed)};
    DataOwner merged(nullptr);
    if (HasHole(outline)) {
        // Holes are merged into a mutable copy, leaving the caller's outline as it was for the
        // stroke.
        merged.data = KZDataMutableCopy(outline);
        outline = merged.data;
        for (;;) {
            uint32_t pointIndex = 0;
            int64_t hole = QYTessFindRightmostHole(outline, &pointIndex);
            if (hole < 0) break;
            // Each merge removes one hole record, so the loop ends when none remain; a hole with
            // no visible bridge ends the call before any vertex is appended.
            if (!QYTessMergeHole(outline, hole, pointIndex)) return;
        }
    }
    bool stopped = false;
    ForEachRecord(outline, [&](int64_t, QYFlattenedSubpath* record) {
        if (stopped) return;
        uint32_t n = record->pointCount;
        uint32_t base = static_cast<uint32_t>(KZDataGetLength(positions) / 12);
        // Once a record would pass 0xFFFE vertices (for example base 65000 plus 600 points), it
        // and every later record are skipped.
        if (static_cast<uint64_t>(n) + base > 0xFFFE) {
            QYReport(QYReportLevelWarning, TooManyVertices, 0, "Too many shape vertices for a 16-bit index");
            stopped = true;
            return;
        }
        const Vector2* points = PointsOf(record);
        for (uint32_t i = 0; i < n; ++i) {
            const float position[3] = {points[i].x, points[i].y, 0};
            // Maps -1..1 to 0..1: x = -1 gives 0 and x = 1 gives 1.
            const float texture[2] = {0.5f * points[i].x + 0.5f, 0.5f * points[i].y + 0.5f};
            KZDataAppendBytes(positions, position, sizeof(position));
            KZDataAppendBytes(textureCoordinates, texture, sizeof(texture));
            KZDataAppendBytes(colors, colorBytes, sizeof(colorBytes));
        }
        // Indices are offset by base, the vertex count before this record.
        QYTessEarClip(record, indices, base);
    });
}

// The strict comparison keeps the first point seen on ties; with no hole it answers -1 and leaves
// pointIndex unset.
int64_t QYTessFindRightmostHole(KZData* outline, uint32_t* pointIndex) {
    int64_t best = -1;
    float bestX = -std::numeric_limits<float>::infinity();
    ForEachRecord(outline, [&](int64_t offset, QYFlattenedSubpath* record) {
        if (record->orientation != 1) return;
        const Vector2* points = PointsOf(record);
        for (uint32_t i = 0; i < record->pointCount; ++i) {
            if (points[i].x > bestX) {
                bestX = points[i].x;
                best = offset;
                *pointIndex = i;
            }
        }
    });
    return best;
}

bool QYTessMergeHole(KZData* outline, int64_t holeOffset, uint32_t k) {
    const QYFlattenedSubpath* hole = RecordAt(outline, holeOffset);
    // M, the hole's rightmost point, is bridged to a vertex right of it on a non-hole contour.
    const Vector2 m = PointsOf(hole)[k];
    int64_t bestOffset = -1;
    uint32_t bestIndex = 0;
    Vector2 best{};
    ForEachRecord(outline, [&](int64_t offset, QYFlattenedSubpath* record) {
        if (record->orientation == 1) return;
        uint32_t r = record->pointCount;
        const Vector2* points = PointsOf(record);
        for (uint32_t j = 0; j < r; ++j) {
            const Vector2& a = points[(j + r - 1) % r];
            const Vector2& v = points[j];
            const Vector2& b = points[(j + 1) % r];
            // Only vertices strictly right of M are candidates.
            if (!(v.x > m.x)) continue;
            bool f1 = (m.y - a.y) * (v.x - a.x) - (m.x - a.x) * (v.y - a.y) >= 0;
            // With the operands the other way round a point inside a counter-clockwise contour
            // passes both cone tests at every convex corner and no bridge is ever accepted.
            bool f2 = (m.x - v.x) * (b.y - v.y) - (b.x - v.x) * (m.y - v.y) >= 0;
            bool reflex = (b.y - a.y) * (v.x - a.x) - (b.x - a.x) * (v.y - a.y) < 0;
            // A reflex corner rejects M only when f1 is clear and f2 is set; a convex corner needs
            // f1 set and f2 clear.
            if (!((reflex && (f1 || !f2)) || (f1 && !f2))) continue;
            // Among candidates, the one whose direction from M has the larger x part wins; an
            // equal direction lets the later vertex replace it if visible.
            if (bestOffset >= 0 && Direction(&m, &best).x > Direction(&m, &v).x) continue;
            if (QYTessIsBridgeVisible(outline, &m, &v)) {
                bestOffset = offset;
                bestIndex = j;
                best = v;
            }
        }
    });
    if (bestOffset < 0) return false;

    const QYFlattenedSubpath* outer = RecordAt(outline, bestOffset);
    hole = RecordAt(outline, holeOffset);
    uint32_t r = outer->pointCount;
    uint32_t h = hole->pointCount;
    const Vector2* outerPoints = PointsOf(outer);
    const Vector2* holePoints = PointsOf(hole);
    std::vector<uint8_t> spliced(sizeof(QYFlattenedSubpath) + sizeof(Vector2) * (r + h + 2));
    QYFlattenedSubpath header{r + h + 2, sizeof(Vector2), 1, -1};
    std::memcpy(spliced.data(), &header, sizeof(header));
    auto* out = reinterpret_cast<Vector2*>(spliced.data() + sizeof(header));
    uint32_t count = 0;
    // Outer points 0..bestIndex, then h+1 hole points from k round to k again, then outer
    // bestIndex..r-1, giving r+h+2 points: r 4, h 3 and bestIndex 1 give 2+4+3 = 9.
    for (uint32_t i = 0; i <= bestIndex; ++i)
        out[count++] = outerPoints[i];
    for (uint32_t i = 0; i <= h; ++i)
        out[count++] = holePoints[(k + i) % h];
    for (uint32_t i = bestIndex; i < r; ++i)
        out[count++] = outerPoints[i];

    KZRange outerRange{bestOffset, RecordLength(outer)};
    KZRange holeRange{holeOffset, RecordLength(hole)};
    // The later range is deleted first, so the earlier one's offset still holds.
    if (outerRange.location > holeRange.location) {
        KZDataDeleteBytes(outline, outerRange);
        KZDataDeleteBytes(outline, holeRange);
    } else {
        KZDataDeleteBytes(outline, holeRange);
        KZDataDeleteBytes(outline, outerRange);
    }
    // The spliced contour is appended at the end, so record order changes after each merge.
    KZDataAppendBytes(outline, spliced.data(), static_cast<int64_t>(spliced.size()));
    return true;
}

bool QYTessIsBridgeVisible(KZData* outline, const Vector2* m, const Vector2* v) {
    bool visible = true;
    ForEachRecord(outline, [&](int64_t, QYFlattenedSubpath* record) {
        // Only non-hole contours can block a bridge, and checking stops at the first crossing.
        if (!visible || record->orientation == 1 || record->pointCount == 0) return;
        uint32_t count = record->pointCount;
        const Vector2* p = PointsOf(record);
        // A closed contour repeats its first point; the zero-length edges this makes would count
        // as crossings whenever the point lies on the line through M and V.
        for (uint32_t i = 0; i + 1 < count && visible; ++i) {
            const Vector2* a = &p[i];
            const Vector2* b = &p[i + 1];
            // Edges touching M or V are skipped, since they would always meet the bridge at its
            // own ends.
            if (SamePoint(a, m) || SamePoint(a, v) || SamePoint(b, m) || SamePoint(b, v) || SamePoint(a, b))
                continue;
            if (Crosses(m, v, a, b)) visible = false;
        }
        // The closing edge from the last point to the first is tested only when the contour
        // doesn't already repeat its start.
        if (visible && !SamePoint(&p[count - 1], &p[0]) && QYTessSegmentsCross(m, v, &p[count - 1], &p[0]))
            visible = false;
    });
    return visible;
}

bool QYTessSegmentsCross(const Vector2* m, const Vector2* v, const Vector2* a, const Vector2* b) {
    if (SamePoint(a, m) || SamePoint(a, v) || SamePoint(b, m) || SamePoint(b, v)) return false;
    return Crosses(m, v, a, b);
}

bool QYTessEarClip(const void* recordBytes, KZData* indices, uint32_t base) {
    const auto* record = static_cast<const QYFlattenedSubpath*>(recordBytes);
    uint32_t n = record->pointCount;
    // With fewer than three points, nothing is appended and false is answered.
    if (n < 3) return false;
    auto appendTriangle = [&](uint32_t a, uint32_t b, uint32_t c) {
        const uint16_t triangle[3] = {static_cast<uint16_t>(a + base), static_cast<uint16_t>(b + base),
                                      static_cast<uint16_t>(c + base)};
        KZDataAppendBytes(indices, triangle, sizeof(triangle));
    };
    if (n == 3) {
        appendTriangle(0, 1, 2);
        return true;
    }
    Vector2* points = PointsOf(record);
    std::vector<QYTessNode> nodes(n);
    for (uint32_t i = 0; i < n; ++i)
        nodes[i] = {&nodes[(i + n - 1) % n], &nodes[(i + 1) % n], &points[i], 0, true, false, false};
    for (uint32_t i = 0; i < n; ++i)
        QYTessClassifyVertex(&nodes[i], nodes.data(), n);
    auto indexOf = [&](const QYTessNode* node) { return static_cast<uint32_t>(node - nodes.data()); };
    // Each pass clips one ear, so n-3 passes leave one triangle. The ear taken is the one with the
    // largest score, the cosine of its corner, so the sharpest corner goes first; the first one
    // wins ties.
    for (uint32_t iteration = 0; iteration < n - 3; ++iteration) {
        QYTessNode* chosen = nullptr;
        for (QYTessNode& node : nodes)
            if (node.alive && node.ear && (chosen == nullptr || node.score > chosen->score)) chosen = &node;
        // When no ear is left the answer is false, and the triangles already appended stay in
        // indices.
        if (chosen == nullptr) return false;
        appendTriangle(indexOf(chosen->previous), indexOf(chosen), indexOf(chosen->next));
        chosen->alive = false;
        chosen->previous->next = chosen->next;
        chosen->next->previous = chosen->previous;
        // Only the two neighbours change shape, so only they are classified again; the last pass
        // skips this.
        if (iteration + 1 < n - 3) {
            QYTessClassifyVertex(chosen->previous, nodes.data(), n);
            QYTessClassifyVertex(chosen->next, nodes.data(), n);
        }
    }
    // The three nodes left form the last triangle, taken from the first live one.
    for (QYTessNode& node : nodes) {
        if (!node.alive) continue;
        appendTriangle(indexOf(node.previous), indexOf(&node), indexOf(node.next));
        break;
    }
    return true;
}

void QYTessClassifyVertex(QYTessNode* node, QYTessNode* nodes, uint32_t count) {
    const Vector2* a = node->previous->point;
    const Vector2* p = node->point;
    const Vector2* b = node->next->point;
    // A corner is convex when it turns counter-clockwise or is straight; reflex corners are never
    // ears.
    node->convex = (b->y - a->y) * (p->x - a->x) - (p->y - a->y) * (b->x - a->x) >= 0;
    Vector2 toA = Direction(p, a);
    Vector2 toB = Direction(p, b);
    node->score = toA.x * toB.x + toA.y * toB.y;
    node->ear = false;
    if (!node->convex) return;
    // Every node of the array is tested, removed ones included. Points equal to a corner are
    // skipped, and a point strictly inside on all three sides blocks the ear.
    for (uint32_t i = 0; i < count; ++i) {
        const Vector2* g = nodes[i].point;
        if (SamePoint(g, p) || SamePoint(g, a) || SamePoint(g, b)) continue;
        if ((g->x - a->x) * (p->y - a->y) - (p->x - a->x) * (g->y - a->y) < 0 &&
            (g->x - p->x) * (b->y - p->y) - (b->x - p->x) * (g->y - p->y) < 0 &&
            (g->x - b->x) * (a->y - b->y) - (g->y - b->y) * (a->x - b->x) < 0)
            return;
    }
    node->ear = true;
}
