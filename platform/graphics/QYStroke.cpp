// The stroke builder: pairs of vertices either side of the polyline, caps and joins, and the
// strip indices that cover the pairs in order.
#include "platform/graphics/QYStroke.h"

#include "platform/QYReport.h"
#include "platform/graphics/QYPath.h"
#include "runtime/KZData.h"

#include <algorithm>
#include <cmath>

namespace {

// Sample counts of round caps and joins grow with the width; past the 16-bit vertex budget more
// would only be refused, so they stop there.
constexpr float maxSamples = 65536.0f;

constexpr uint32_t TooManyVertices = 1102;
constexpr uint32_t VertexLimit = 65535;
constexpr float HalfPi = 1.5707964f;
constexpr float Pi = 3.1415927f;

const Vector2* PointsOf(const QYFlattenedSubpath* record) {
    return reinterpret_cast<const Vector2*>(record + 1);
}

Vector2 Add(Vector2 a, Vector2 b) {
    return {a.x + b.x, a.y + b.y};
}
Vector2 Sub(Vector2 a, Vector2 b) {
    return {a.x - b.x, a.y - b.y};
}
Vector2 Scale(Vector2 a, float s) {
    return {a.x * s, a.y * s};
}

Vector2 Normalized(Vector2 v) {
    QYVector2Normalize(&v, &v);
    return v;
}

// h⊥d on the left and on the right of the direction.
Vector2 Left(Vector2 d, float h) {
    return {-d.y * h, d.x * h};
}
Vector2 Right(Vector2 d, float h) {
    return {d.y * h, -d.x * h};
}

// Emits the strip indices v and v + 1 for the pair starting at state->next. Once the vertex budget
// is spent nothing more is added, so the index list never names a refused vertex.
void AppendIndices(QYStrokeState* state) {
    if (state->stopped) return;
    const uint16_t pair[2] = {static_cast<uint16_t>(state->next), static_cast<uint16_t>(state->next + 1)};
    KZDataAppendBytes(state->indices, pair, sizeof(pair));
}

// A pair with its strip indices; v then moves on to the pair.
void AppendPair(QYStrokeState* state, Vector2 left, Vector2 right) {
    const Vector2 pair[2] = {left, right};
    QYStrokeEmitVertices(state, pair, 2);
    AppendIndices(state);
    state->next += 2;
}

// Emits a pair but leaves state->next where it is, so a later AppendIndices covers it. This lets
// the indices trail the vertices by one pair, which the last join pair and the end cap pairs rely
// on.
void AppendPairWithoutIndices(QYStrokeState* state, Vector2 left, Vector2 right) {
    const Vector2 pair[2] = {left, right};
    QYStrokeEmitVertices(state, pair, 2);
}

// u, w, α, b, q and M shared by both join geometries.
struct JoinFrame {
    Vector2 u, w, m;
    float alpha;
};

// u and w are unit vectors from the current point towards its neighbours, and α is the angle
// between them, π for a straight run. q = w − u is normalised and turned a quarter, and M =
// q⊥·h/sin(α/2). Example: previous (−1,0), current (0,0), next (1,0) give α = π, sin(α/2) = 1, q =
// (1,0) and M = (0,−h). So current − M lies on the left of the direction and current + M on the
// right.
JoinFrame Frame(const Vector2* previous, const Vector2* current, const Vector2* next, float h) {
    JoinFrame frame;
    frame.u = Normalized(Sub(*previous, *current));
    frame.w = Normalized(Sub(*next, *current));
    // Rounding can push the dot product of two unit vectors just outside [−1, 1], where acos
    // returns NaN; the clamp keeps α defined.
    frame.alpha = std::acos(std::clamp(frame.w.x * frame.u.x + frame.w.y * frame.u.y, -1.0f, 1.0f));
    float b = std::sin(frame.alpha / 2);
    Vector2 q = Normalized(Sub(frame.w, frame.u));
    // A path that doubles back has no miter direction: keep M at the point instead of dividing
    // by zero.
    frame.m = b > 0 ? Scale(Vector2{q.y, -q.x}, h / b) : Vector2{0, 0};
    return frame;
}

} // namespace

// Positions are 12 bytes each (x, y and depth as floats), so the vertex count is the byte length
// over 12. A batch that would pass VertexLimit is refused whole and reported once. It also sets
// stopped, so every later emit or AppendIndices on this state does nothing. Texture coordinates
// map −1…1 onto 0…1: x = −1 gives 0 and x = 1 gives 1.
void QYStrokeEmitVertices(QYStrokeState* state, const Vector2* points, uint32_t count) {
    if (state->stopped) return;
    uint64_t vertices = static_cast<uint64_t>(KZDataGetLength(state->positions)) / 12;
    if (vertices + count > VertexLimit) {
        QYReport(QYReportLevelWarning, TooManyVertices, 0, "Too many shape vertices for a 16-bit index");
        state->stopped = true;
        return;
    }
    // Colour bytes are written red first, taken from the most significant byte of the packed
    // colour downwards.
    const uint8_t color[4] = {static_cast<uint8_t>(state->color >> 24),
                              static_cast<uint8_t>(state->color >> 16),
                              static_cast<uint8_t>(state->color >> 8), static_cast<uint8_t>(state->color)};
    for (uint32_t i = 0; i < count; ++i) {
        const float position[3] = {points[i].x, points[i].y, state->depth};
        const float texture[2] = {0.5f * points[i].x + 0.5f, 0.5f * points[i].y + 0.5f};
        KZDataAppendBytes(state->positions, position, sizeof(position));
        KZDataAppendBytes(state->textureCoordinates, texture, sizeof(texture));
        KZDataAppendBytes(state->colors, color, sizeof(color));
    }
}

// Needs at least two points, since it reads p[n − 2]. The directions run along the first and last
// segments, and S' and E' sit h beyond the end points. Square and round caps built from them
// therefore reach half the width past the path.
void QYStrokeComputeCaps(QYStrokeState* state, const QYFlattenedSubpath* record) {
    const Vector2* p = PointsOf(record);
    uint32_t n = record->pointCount;
    float h = state->halfWidth;
    state->startDirection = Normalized(Sub(p[1], p[0]));
    state->startPoint = Sub(p[0], Scale(state->startDirection, h));
    state->endDirection = Normalized(Sub(p[n - 1], p[n - 2]));
    state->endPoint = Add(p[n - 1], Scale(state->endDirection, h));
}

// Returns the two miter points current ∓ M when the limit allows, otherwise a bevel of two pairs.
// The limit is compared with 1/sin(α/2). With limit 4, a right angle gives 1.41 and stays mitered,
// while a 20° angle gives 5.76 and is bevelled. A reversal (α = 0) makes the ratio infinite, so it
// bevels under any finite limit.
uint32_t QYStrokeMiterJoinGeometry(const Vector2* previous, const Vector2* current, const Vector2* next,
                                   float h, float limit, Vector2* out) {
    JoinFrame f = Frame(previous, current, next, h);
    float b = std::sin(f.alpha / 2);
    Vector2 cur = *current;
    if (limit < 1 / b) {
        // The sign of the cross product of the two neighbour vectors picks the side of the shared
        // point current ∓ M. That point appears in both pairs, so the strip pivots on it while the
        // other side moves from the incoming segment's offset to the outgoing one's.
        if ((next->x - cur.x) * (previous->y - cur.y) - (next->y - cur.y) * (previous->x - cur.x) >= 0) {
            out[0] = Sub(cur, f.m);
            out[1] = Add(cur, Left(f.u, h));
            out[2] = Sub(cur, f.m);
            out[3] = Add(cur, Right(f.w, h));
        } else {
            out[0] = Add(cur, Right(f.u, h));
            out[1] = Add(cur, f.m);
            out[2] = Add(cur, Left(f.w, h));
            out[3] = Add(cur, f.m);
        }
        return 4;
    }
    out[0] = Sub(cur, f.m);
    out[1] = Add(cur, f.m);
    return 2;
}

void QYStrokeAddMiterJoin(QYStrokeState* state, const Vector2* previous, const Vector2* current,
                          const Vector2* next, float limit) {
    Vector2 points[4];
    uint32_t count = QYStrokeMiterJoinGeometry(previous, current, next, state->halfWidth, limit, points);
    AppendPair(state, points[0], points[1]);
    if (count == 4) AppendPair(state, points[2], points[3]);
}

// Places joins at p[0] … p[n − 2], each with its previous point (S' for the first) and its next
// point. The join at the last point, with E' as its next neighbour, contributes only its first
// pair and no indices. The end cap or the final AppendIndices of QYStrokeSubpath covers it.
void QYStrokeAddMiterJoins(QYStrokeState* state, const QYFlattenedSubpath* record, float limit) {
    const Vector2* p = PointsOf(record);
    uint32_t n = record->pointCount;
    Vector2 previous = state->startPoint;
    for (uint32_t i = 1; i < n; ++i) {
        QYStrokeAddMiterJoin(state, &previous, &p[i - 1], &p[i], limit);
        previous = p[i - 1];
    }
    Vector2 points[4];
    QYStrokeMiterJoinGeometry(&p[n - 2], &p[n - 1], &state->endPoint, state->halfWidth, limit, points);
    AppendPairWithoutIndices(state, points[0], points[1]);
}

// With α of at least 1.0471976 radians the arc is a quadratic from an offset of the incoming
// segment, through current ± M, to an offset of the outgoing one. Sharper turns use a cubic whose
// control points lie 1.1045696·h back along each segment from those offsets. out[0] is the point
// every pair of the join shares. turnAngle is π − α, signed by the turn direction, and sets the
// sample count.
uint32_t QYStrokeRoundJoinGeometry(const Vector2* previous, const Vector2* current, const Vector2* next,
                                   float h, Vector2* out, float* turnAngle) {
    JoinFrame f = Frame(previous, current, next, h);
    Vector2 cur = *current;
    float turn = (previous->y - cur.y) * (next->x - cur.x) - (next->y - cur.y) * (previous->x - cur.x);
    if (f.alpha >= 1.0471976f) {
        if (turn > 0) {
            out[0] = Sub(cur, f.m);
            out[1] = Add(cur, Left(f.u, h));
            out[2] = Add(cur, f.m);
            out[3] = Add(cur, Right(f.w, h));
            *turnAngle = Pi - f.alpha;
        } else {
            out[0] = Add(cur, f.m);
            out[1] = Add(cur, Right(f.u, h));
            out[2] = Sub(cur, f.m);
            out[3] = Add(cur, Left(f.w, h));
            *turnAngle = f.alpha - Pi;
        }
        return 4;
    }
    float l;
    if (turn > 0) {
        out[0] = Sub(cur, f.m);
        l = -h;
        *turnAngle = Pi - f.alpha;
    } else {
        out[0] = Add(cur, f.m);
        l = h;
        *turnAngle = f.alpha - Pi;
    }
    out[1] = Add(cur, Scale(Vector2{f.u.y, -f.u.x}, l));
    out[4] = Sub(cur, Scale(Vector2{f.w.y, -f.w.x}, l));
    out[2] = Sub(out[1], Scale(f.u, 1.1045696f * h));
    out[3] = Sub(out[4], Scale(f.w, 1.1045696f * h));
    return 5;
}

// Samples are floor(|a|·h/2), capped at maxSamples. A quarter turn with h = 4 gives floor(3.14) =
// 3, at t = 0, 0.25 and 0.5, and then the arc's end point as a last pair. Each pair fans from the
// shared point p[0]; a negative turn swaps the order within every pair.
void QYStrokeAddRoundJoin(QYStrokeState* state, const Vector2* previous, const Vector2* current,
                          const Vector2* next) {
    Vector2 p[5];
    float a = 0;
    uint32_t count = QYStrokeRoundJoinGeometry(previous, current, next, state->halfWidth, p, &a);
    auto samples =
        static_cast<uint32_t>(std::fmin(std::floor(std::fabs(a) * state->halfWidth * 0.5f), maxSamples));
    for (uint32_t i = 0; i < samples; ++i) {
        float t = static_cast<float>(i) / static_cast<float>(samples + 1);
        Vector2 x;
        if (count == 4)
            QYVector2QuadraticInterpolate(&p[1], &p[2], &p[3], t, &x);
        else
            QYVector2CubicInterpolate(&p[1], &p[2], &p[3], &p[4], t, &x);
        if (a >= 0)
            AppendPair(state, p[0], x);
        else
            AppendPair(state, x, p[0]);
    }
    Vector2 end = p[count - 1];
    if (a >= 0)
        AppendPair(state, p[0], end);
    else
        AppendPair(state, end, p[0]);
}

void QYStrokeSubpath(const QYFlattenedSubpath* record, int32_t style, float halfWidth, float depth,
                     float miterLimit, uint32_t color, KZData* positions, KZData* textureCoordinates,
                     KZData* colors, KZData* indices) {
    // A width that is not a finite number of at least 0 strokes nothing.
    if (!(halfWidth >= 0.0f) || !std::isfinite(halfWidth)) return;
    // Caps apply only to open ends; a closed record has its ends joined instead.
    if (record->closed) style &= ~(QYPathRoundCaps | QYPathSquareCaps);
    // Miter limits below 0.0625, NaN included, fall back to 100, and larger ones are capped at
    // 100. A bevel style sets the limit to 0, which is below every 1/sin(α/2), so each join
    // bevels.
    float limit = miterLimit >= 0.0625f ? std::min(miterLimit, 100.0f) : 100.0f;
    if (style & QYPathBevelJoins) limit = 0;
    uint32_t n = record->pointCount;
    // Caps and joins read p[1] and p[n − 2], so a record with fewer than two points draws nothing.
    if (n < 2) return;

    QYStrokeState state{};
    state.style = style;
    state.halfWidth = halfWidth;
    state.depth = depth;
    state.color = color;
    // Round caps use one pair per unit of width, at least 2. h = 3 gives m = 6 and o = 3; h = 0.4
    // gives ceil(0.8) = 1, raised to 2, so o = 1.
    if (style & QYPathSquareCaps)
        state.capPairs = 2;
    else if (style & QYPathRoundCaps)
        state.capPairs = std::max(2u, static_cast<uint32_t>(std::fmin(std::ceil(2 * halfWidth), maxSamples)));
    state.halfCapPairs = state.capPairs / 2;
    // The strip continues after whatever earlier shapes left in the shared objects, so its indices
    // start at the current vertex count.
    state.vertexCount = static_cast<uint32_t>(KZDataGetLength(positions) / 12);
    state.indexCount = static_cast<uint32_t>(KZDataGetLength(indices) / 2);
    state.next = state.vertexCount;
    state.angleStep = state.halfCapPairs > 0 ? 1.0f / static_cast<float>(state.halfCapPairs) : 0;
    state.positions = positions;
    state.textureCoordinates = textureCoordinates;
    state.colors = colors;
    state.indices = indices;

    const Vector2* p = PointsOf(record);
    float h = halfWidth;
    uint32_t o = state.halfCapPairs;
    // For a closed record the neighbours of the first and last points come from the other end, so
    // the end joins see the path continue round.
    if (record->closed) {
        state.startPoint = p[n - 2];
        state.endPoint = p[1];
    } else if (style & QYPathSquareCaps) {
        QYStrokeComputeCaps(&state, record);
        AppendPair(&state, Add(state.startPoint, Left(state.startDirection, h)),
                   Add(state.startPoint, Right(state.startDirection, h)));
    } else if (style & QYPathRoundCaps) {
        QYStrokeComputeCaps(&state, record);
        Vector2 ds = state.startDirection;
        // θ runs from 0 to (o − 1)/o·π/2. At i = 0 both vertices sit at the tip S', and the pair
        // then widens along a quarter circle towards full width at p[0], where the first join
        // continues the strip.
        for (uint32_t i = 0; i < o; ++i) {
            float theta = static_cast<float>(i) / static_cast<float>(o) * HalfPi;
            Vector2 b = Add(state.startPoint, Scale(ds, (1 - std::cos(theta)) * h));
            float c = std::sin(theta) * h;
            AppendPair(&state, Add(b, Left(ds, c)), Add(b, Right(ds, c)));
        }
    } else {
        // Butt ends mirror the second point through the first, making the end joins straight and
        // their pairs flat across the end. For example, p0 = (0,0) and p1 = (2,0) give S' =
        // (−2,0).
        state.startPoint = Add(p[0], Sub(p[0], p[1]));
        state.endPoint = Add(p[n - 1], Sub(p[n - 1], p[n - 2]));
    }

    // Round joins apply only when bevel joins are not also set. After the interior joins, the last
    // point's pair is added without indices, ordered by the turn sign like the other round joins.
    if ((style & QYPathRoundJoins) && !(style & QYPathBevelJoins)) {
        QYStrokeAddRoundJoin(&state, &state.startPoint, &p[0], &p[1]);
        for (uint32_t i = 1; i + 1 < n; ++i)
            QYStrokeAddRoundJoin(&state, &p[i - 1], &p[i], &p[i + 1]);
        Vector2 last[5];
        float turn = 0;
        QYStrokeRoundJoinGeometry(&p[n - 2], &p[n - 1], &state.endPoint, h, last, &turn);
        if (turn >= 0)
            AppendPairWithoutIndices(&state, last[0], last[1]);
        else
            AppendPairWithoutIndices(&state, last[1], last[0]);
    } else {
        QYStrokeAddMiterJoins(&state, record, limit);
    }

    // Square end: indices for the last join pair, then the cap pair at E', which the final
    // AppendIndices covers.
    if (style & QYPathSquareCaps) {
        AppendIndices(&state);
        state.next += 2;
        AppendPairWithoutIndices(&state, Add(state.endPoint, Left(state.endDirection, h)),
                                 Add(state.endPoint, Right(state.endDirection, h)));
    } else if (style & QYPathRoundCaps) {
        Vector2 de = state.endDirection;
        // Mirrors the start cap: θ falls to 0, so the last pair meets at E'. Each index pair
        // covers the pair emitted before the current one, the first being the last join pair. The
        // final AppendIndices then covers the tip.
        for (uint32_t i = 1; i <= o; ++i) {
            float theta = (1 - static_cast<float>(i) / static_cast<float>(o)) * HalfPi;
            Vector2 b = Add(p[n - 1], Scale(de, std::cos(theta) * h));
            float c = std::sin(theta) * h;
            AppendPairWithoutIndices(&state, Add(b, Left(de, c)), Add(b, Right(de, c)));
            AppendIndices(&state);
            state.next += 2;
        }
    }
    // Covers the last emitted pair; for butt ends that is the last join pair.
    AppendIndices(&state);
}
