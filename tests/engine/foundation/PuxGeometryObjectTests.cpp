// The geometry objects: value objects, line and polygon operations, their text forms read and
// written, the outline queries and the polygon's cached triangulation with its retry.
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxGeometryObjects.h"
#include "engine/foundation/PuxNumber.h"
#include "engine/foundation/PuxString.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Checks the geometry value objects (point, rect and quad), line objects and polygon objects. Each
// test runs in a fixture that prepares the thread's autorelease pool first and drains every pool
// afterwards, so objects from the With constructors are simply left to that drain. Objects from
// the Create constructors start with one retain and are released by the test itself. The tests
// write text forms and read them back, read mixed arrays, edit lines and walk them at a spacing,
// and query polygon outlines and the cached triangulation.
void ExpectPointNear(PuxPoint actual, PuxPoint expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

// Compares exactly rather than within a tolerance. The size check is an ASSERT, so on a count
// mismatch the helper returns before it indexes past the end of actual. The rest of the test still
// runs.
void ExpectPoints(const std::vector<PuxPoint>& actual, std::initializer_list<PuxPoint> expected) {
    ASSERT_EQ(actual.size(), expected.size());
    size_t i = 0;
    for (PuxPoint point : expected) {
        EXPECT_EQ(actual[i].x, point.x) << "point " << i;
        EXPECT_EQ(actual[i].y, point.y) << "point " << i;
        i++;
    }
}

// The same exact comparison for a polygon, read through count() and pointAt(). count() is int64_t,
// which is why the expected size is cast before comparing.
void ExpectCorners(PuxPolygonObject* polygon, std::initializer_list<PuxPoint> expected) {
    ASSERT_EQ(polygon->count(), static_cast<int64_t>(expected.size()));
    int32_t i = 0;
    for (PuxPoint point : expected) {
        EXPECT_EQ(polygon->pointAt(i).x, point.x) << "corner " << i;
        EXPECT_EQ(polygon->pointAt(i).y, point.y) << "corner " << i;
        i++;
    }
}

// Lets EXPECT_EQ compare and print a string that may be null. A null shows as "(null)" instead of
// being dereferenced through cString().
std::string Text(PuxString* string) {
    return string != nullptr ? string->cString() : "(null)";
}

// Builds a polygon by adding each corner with addPoint. An empty list gives a polygon with no
// corners, which the tests use for the empty cases.
PuxPolygonObject* Polygon(std::initializer_list<PuxPoint> corners) {
    PuxPolygonObject* polygon = PuxNew<PuxPolygonObject>();
    for (PuxPoint corner : corners)
        polygon->addPoint(corner);
    return polygon;
}

class GeometryObjectTest : public ::testing::Test {
protected:
    // The pool must exist before the first With constructor runs, since those objects autorelease
    // into it.
    void SetUp() override { PuxAutoreleasePoolSetUpThread(); }
    // Frees everything each test autoreleased, so no object outlives its test.
    void TearDown() override { PuxAutoreleasePoolDrainAll(); }
};

TEST_F(GeometryObjectTest, ValueObjectsCarryTheirTypeNameAndValue) {
    PuxPointObject* point = PuxPointObjectWithPoint({1.5f, -2});
    EXPECT_EQ(point->typeId(), static_cast<uint32_t>(PuxTypePointObject));
    EXPECT_STREQ(point->className(), "PuxPointObject");
    // A point object answers with its own point and ignores the (9,9) fallback.
    ExpectPointNear(point->pointValue(PuxPoint(9, 9)), {1.5f, -2});
    ExpectPointNear(PuxPointObjectWithPointObject(point)->point, {1.5f, -2});
    // A null source gives a point object at the origin rather than a null object.
    ExpectPointNear(PuxPointObjectWithPointObject(nullptr)->point, {0, 0});

    PuxRectObject* rect = PuxRectObjectWithRect(PuxRect{{1, 2}, {3.5f, 4}});
    EXPECT_EQ(rect->typeId(), static_cast<uint32_t>(PuxTypeRectObject));
    EXPECT_STREQ(rect->className(), "PuxRectObject");
    EXPECT_EQ(Text(rect->description()), "((1,2),(3.5,4))");
    // A rect object answers (0,0) from pointValue and does not fall back to the (9,9) it is given.
    ExpectPointNear(rect->pointValue(PuxPoint(9, 9)), {0, 0});

    PuxQuadObject* quad = PuxQuadObjectWithQuad(PuxQuad{{{0, 0}, {0, 1}, {1, 1}, {1, -0.25f}}});
    EXPECT_EQ(quad->typeId(), static_cast<uint32_t>(PuxTypeQuadObject));
    EXPECT_STREQ(quad->className(), "PuxQuadObject");
    EXPECT_EQ(Text(quad->description()), "((0,0),(0,1),(1,1),(1,-0.25))");
}

TEST_F(GeometryObjectTest, CreatedObjectsBelongToTheCallerAndCopiesAreTheObjectItself) {
    PuxPointObject* kept = PuxPointObjectCreateWithPoint({1, 2});
    // A Create object holds exactly the caller's one retain and is in no pool.
    EXPECT_EQ(kept->retainCount(), 1u);
    EXPECT_EQ(kept->autoreleaseCount.load(), 0);
    PuxPointObject* pooled = PuxPointObjectWithPoint({1, 2});
    // The With form carries one pending autorelease instead.
    EXPECT_EQ(pooled->autoreleaseCount.load(), 1);

    // Immutable values share themselves; the caller of copy takes no reference, as with every
    // object whose copy is itself, so arrays that retain their copies stay balanced.
    EXPECT_EQ(kept->copy(), kept);
    // copy() returned the object itself without adding a retain, so the count is still 1.
    EXPECT_EQ(kept->retainCount(), 1u);
    PuxRelease(kept);

    PuxRectObject* rect = PuxRectObjectCreateWithRect(PuxRect{{0, 0}, {1, 1}});
    PuxQuadObject* quad = PuxQuadObjectCreateWithQuad(PuxQuad{});
    EXPECT_EQ(rect->retainCount(), 1u);
    EXPECT_EQ(quad->retainCount(), 1u);
    PuxRelease(rect);
    PuxRelease(quad);
}

TEST_F(GeometryObjectTest, LineTextEndsEveryPointWithASeparatorAndReadsBack) {
    PuxLineObject* line = PuxLineObjectWithSegment({1, 2}, {3, 4});
    PuxString* text = line->stringValue();
    // Every point is followed by ';', including the last, so two points give a trailing separator.
    EXPECT_EQ(Text(text), "(1,2);(3,4);");
    ExpectPoints(PuxLineObjectWithString(text)->points, {{1, 2}, {3, 4}});
    EXPECT_EQ(Text(PuxEmptyLineObject()->stringValue()), "");

    PuxPolygonObject* polygon = Polygon({{1, 2}, {3, 4}});
    // Polygon corners are joined without a trailing separator, and an empty polygon gives an empty
    // string.
    EXPECT_EQ(Text(polygon->pointsString()), "(1,2);(3,4)");
    EXPECT_EQ(Text(Polygon({})->pointsString()), "");
    // Reading the line's text into a polygon keeps a (0,0) corner for the empty piece after the
    // final ';', whereas the line read at 104 gave only two points.
    ExpectCorners(PuxPolygonObjectWithString(text), {{1, 2}, {3, 4}, {0, 0}});
}

TEST_F(GeometryObjectTest, ReadingTextAcceptsBothBracketFormsAndNeverFails) {
    PuxString* text = PuxNew<PuxString>("{5,6};;(7,x);(8,9)");
    // From the four pieces of "{5,6};;(7,x);(8,9)" the line keeps three points. The polygon at 116
    // keeps a (0,0) corner for both the empty piece and the unreadable one.
    ExpectPoints(PuxLineObjectWithString(text)->points, {{5, 6}, {0, 0}, {8, 9}});
    ExpectCorners(PuxPolygonObjectWithString(text), {{5, 6}, {0, 0}, {0, 0}, {8, 9}});
    // A null string gives an empty object rather than null, for lines and polygons alike.
    EXPECT_EQ(PuxLineObjectWithString(nullptr)->count(), 0);
    EXPECT_EQ(PuxPolygonObjectWithString(nullptr)->count(), 0);

    // The Create form reads the same way but returns an owned object, so it is released here.
    PuxPolygonObject* kept = PuxPolygonObjectCreateWithString(PuxNew<PuxString>("(1,1);(2,2)"));
    EXPECT_EQ(kept->count(), 2);
    PuxRelease(kept);
}

TEST_F(GeometryObjectTest, ArraysAreReadDifferentlyByLinesAndPolygons) {
    PuxArray<PuxObject*>* array = PuxNew<PuxArray<PuxObject*>>();
    array->addObject(PuxNew<PuxString>("(5,6)"));
    array->addObject(PuxNumberWithInt(3));
    array->addObject(PuxPointObjectWithPoint({7, 8}));
    array->addObject(PuxRectObjectWithRect(PuxRect{{1, 1}, {2, 2}}));
    array->addObject(PuxNull());
    array->addObject(PuxNew<PuxMutableString>("{9,10}"));

    // The line reads only the two strings and the point object, and skips the number, the rect and
    // the null.
    ExpectPoints(PuxLineObjectWithArray(array)->points, {{5, 6}, {7, 8}, {9, 10}});
    // The polygon makes one corner per element. Everything but the two strings becomes (0,0),
    // including the point object holding (7,8).
    ExpectCorners(PuxPolygonObjectWithArray(array), {{5, 6}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {9, 10}});

    PuxLineObject* line = PuxLineObjectCreateWithArray(array);
    PuxPolygonObject* polygon = PuxPolygonObjectCreateWithArray(array);
    EXPECT_EQ(line->count(), 3);
    EXPECT_EQ(polygon->count(), 6);
    // The cast selects the PuxArray<PuxObject*>* form of setPoints. A null array empties the
    // object.
    line->setPoints(static_cast<PuxArray<PuxObject*>*>(nullptr));
    polygon->setPoints(static_cast<PuxArray<PuxObject*>*>(nullptr));
    EXPECT_EQ(line->count(), 0);
    EXPECT_EQ(polygon->count(), 0);
    PuxRelease(line);
    PuxRelease(polygon);

    PuxArray<PuxString*>* strings = PuxNew<PuxString>("(1,2);(3,4)")->splitByChar(';');
    // An array of strings from splitByChar is read the same way as the mixed array.
    ExpectPoints(PuxLineObjectWithArray(strings)->points, {{1, 2}, {3, 4}});
}

TEST_F(GeometryObjectTest, LineEditing) {
    PuxLineObject* line = PuxEmptyLineObject();
    // addPoint and addPointObject return the point they appended; a null point object appends
    // (0,0).
    ExpectPointNear(line->addPoint({1, 1}), {1, 1});
    ExpectPointNear(line->addPointObject(PuxPointObjectWithPoint({2, 2})), {2, 2});
    ExpectPointNear(line->addPointObject(nullptr), {0, 0});
    const PuxPoint more[] = {{3, 3}, {4, 4}};
    line->addPoints(more);
    ExpectPoints(line->points, {{1, 1}, {2, 2}, {3, 3}, {4, 4}});

    // The index is clamped into 0..count. Traced from [1,2,3,4]: 5 and 6 append, 0 and -1 each go
    // to the front, and index 3 then falls after (1,1).
    line->insertPoint({5, 5}, 4);  // at the count: appends
    line->insertPoint({6, 6}, 99); // beyond: appends
    line->insertPoint({0, 0}, 0);
    line->insertPoint({-1, -1}, -7); // below 0: at the front
    line->insertPoint({9, 9}, 3);
    ExpectPoints(line->points, {{-1, -1}, {0, 0}, {1, 1}, {9, 9}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}});

    // Removals return the removed point. The (7,7) fallback is used only when the line is empty.
    ExpectPointNear(line->removeFirstPoint({7, 7}), {-1, -1});
    ExpectPointNear(line->removeLastPoint({7, 7}), {6, 6});
    // Reversing the remaining [0,1,9,2,3,4,5] gives the order checked below.
    line->reverse();
    ExpectPoints(line->points, {{5, 5}, {4, 4}, {3, 3}, {2, 2}, {9, 9}, {1, 1}, {0, 0}});

    // The copy keeps its own seven points. setSegment replaces the original's points with exactly
    // two and leaves the copy untouched.
    PuxLineObject* copy = PuxLineObjectCreateWithLine(line);
    line->setSegment({1, 0}, {0, 1});
    ExpectPoints(line->points, {{1, 0}, {0, 1}});
    EXPECT_EQ(copy->count(), 7);
    PuxRelease(copy);
    // Copying a null line gives an empty line, not null.
    PuxLineObject* none = PuxLineObjectCreateWithLine(nullptr);
    EXPECT_EQ(none->count(), 0);
    PuxRelease(none);
}

TEST_F(GeometryObjectTest, LineLookupsFallBackToTheDefault) {
    PuxLineObject* line = PuxLineObjectWithSegment({1, 2}, {3, 4});
    const PuxPoint fallback(-9, -9);
    // Index 1 is in range. Index 2 equals the count and -1 is below zero, so both give the
    // fallback.
    ExpectPointNear(PuxPointsAt(line->points, 1, fallback), {3, 4});
    ExpectPointNear(PuxPointsAt(line->points, 2, fallback), fallback);
    ExpectPointNear(PuxPointsAt(line->points, -1, fallback), fallback);
    ExpectPointNear(PuxPointsFirst(line->points, fallback), {1, 2});
    ExpectPointNear(line->lastPoint(fallback), {3, 4});

    PuxLineObject* empty = PuxEmptyLineObject();
    // On an empty line every lookup and removal returns the fallback, and the count stays 0.
    ExpectPointNear(PuxPointsFirst(empty->points, fallback), fallback);
    ExpectPointNear(empty->lastPoint(fallback), fallback);
    ExpectPointNear(empty->removeFirstPoint(fallback), fallback);
    ExpectPointNear(empty->removeLastPoint(fallback), fallback);
    EXPECT_EQ(empty->count(), 0);
    // Reversing an empty line must do nothing.
    empty->reverse();
}

TEST_F(GeometryObjectTest, PolylineLengthSumsTheSegments) {
    const std::vector<PuxPoint> path = {{0, 0}, {3, 4}, {3, 10}};
    // The legs measure 5 (3-4-5) and 6, so the total is 11. A single point or no points give 0.
    EXPECT_FLOAT_EQ(PuxPolylineLength(path), 11);
    EXPECT_FLOAT_EQ(PuxPolylineLength(std::vector<PuxPoint>{{5, 5}}), 0);
    EXPECT_FLOAT_EQ(PuxPolylineLength({}), 0);
}

TEST_F(GeometryObjectTest, PointsAtSpacingWalkTheWholePath) {
    // On a 25-long segment at spacing 10, points fall at 0, 10 and 20. The 5 left over adds no
    // point at the end.
    PuxArray<PuxPointObject*>* placed = PuxLineObjectWithSegment({0, 0}, {25, 0})->pointsAtSpacing(10);
    ASSERT_EQ(placed->count(), 3);
    ExpectPointNear(placed->objectAtIndex(0)->point, {0, 0});
    ExpectPointNear(placed->objectAtIndex(1)->point, {10, 0});
    ExpectPointNear(placed->objectAtIndex(2)->point, {20, 0});
    // The direction comes through a bearing in degrees, which leaves its rounding behind.
    EXPECT_NEAR(placed->objectAtIndex(1)->point.y, -4.4e-7f, 1e-7f);

    // The two legs total 20, so the last placed point lands exactly on the end corner (10,10).
    PuxLineObject* corner = PuxEmptyLineObject();
    for (PuxPoint point : {PuxPoint(0, 0), PuxPoint(10, 0), PuxPoint(10, 10)})
        corner->addPoint(point);
    placed = corner->pointsAtSpacing(10);
    ASSERT_EQ(placed->count(), 3);
    ExpectPointNear(placed->objectAtIndex(1)->point, {10, 0});
    ExpectPointNear(placed->objectAtIndex(2)->point, {10, 10});

    // The remainder carries over the corner: 7 along the first leg, 3 along the second.
    corner->points[1] = PuxPoint(7, 0);
    corner->points[2] = PuxPoint(7, 20);
    placed = corner->pointsAtSpacing(10);
    ASSERT_EQ(placed->count(), 3);
    ExpectPointNear(placed->objectAtIndex(1)->point, {7, 3});
    ExpectPointNear(placed->objectAtIndex(2)->point, {7, 13});
}

TEST_F(GeometryObjectTest, PointsAtSpacingOnShortOrUnwalkableLines) {
    // An empty line places nothing, and a single-point line places only that point.
    EXPECT_EQ(PuxEmptyLineObject()->pointsAtSpacing(10)->count(), 0);
    PuxLineObject* single = PuxEmptyLineObject();
    single->addPoint({4, 5});
    ASSERT_EQ(single->pointsAtSpacing(10)->count(), 1);
    ExpectPointNear(single->pointsAtSpacing(10)->objectAtIndex(0)->point, {4, 5});

    PuxLineObject* line = PuxLineObjectWithSegment({0, 0}, {25, 0});
    // A spacing of zero or less places nothing, instead of walking the line without advancing.
    EXPECT_EQ(line->pointsAtSpacing(0)->count(), 0);
    EXPECT_EQ(line->pointsAtSpacing(-5)->count(), 0);
    // This segment's length, about 3e38·√2 ≈ 4.2e38, overflows float. The walk must still end with
    // at most one point.
    line->setSegment({0, 0}, {3e38f, 3e38f});
    EXPECT_LE(line->pointsAtSpacing(1)->count(), 1);
}

TEST_F(GeometryObjectTest, LinePointStrings) {
    // One string per point, each in the same "(x,y)" form as the line text but without the
    // separator.
    PuxArray<PuxString*>* texts = PuxLineObjectWithSegment({1, 2}, {0.5f, -3})->pointStrings();
    ASSERT_EQ(texts->count(), 2);
    EXPECT_EQ(Text(texts->objectAtIndex(0)), "(1,2)");
    EXPECT_EQ(Text(texts->objectAtIndex(1)), "(0.5,-3)");
}

TEST_F(GeometryObjectTest, PolygonKeepsItsCornerObjects) {
    PuxPolygonObject* polygon = PuxNew<PuxPolygonObject>();
    // addPoint and insertFirstPoint return the point object that the polygon created and now
    // holds.
    PuxPointObject* second = polygon->addPoint({2, 2});
    PuxPointObject* first = polygon->insertFirstPoint({1, 1});
    polygon->addPoint({3, 3});
    EXPECT_EQ(second->retainCount(), 1u); // only the polygon holds it
    EXPECT_EQ(second->autoreleaseCount.load(), 0);
    EXPECT_EQ(polygon->pointObjectAt(0), first);
    // Out-of-range indexes give a null object from pointObjectAt and (0,0) from pointAt.
    EXPECT_EQ(polygon->pointObjectAt(3), nullptr);
    EXPECT_EQ(polygon->pointObjectAt(-1), nullptr);
    ExpectPointNear(polygon->pointAt(3), {0, 0});
    ExpectPointNear(polygon->pointAt(-1), {0, 0});

    polygon->reverse();
    ExpectCorners(polygon, {{3, 3}, {2, 2}, {1, 1}});
    // reverse moves the held objects themselves: the object first inserted now sits at index 2.
    EXPECT_EQ(polygon->pointObjectAt(2), first);

    // An extra retain keeps second alive, so its count can be read after the polygon lets go.
    PuxRetain(second);
    polygon->removeAllPoints();
    EXPECT_EQ(polygon->count(), 0);
    EXPECT_EQ(second->retainCount(), 1u); // released at once, not through the pool
    PuxRelease(second);
    // Clearing an already empty polygon must be harmless.
    polygon->removeAllPoints();
}

TEST_F(GeometryObjectTest, CentroidIsTheMeanOfTheCorners) {
    // The x coordinates average (0+4+4+0)/4 = 2 and the y coordinates (0+0+2+2)/4 = 1. With no
    // corners the result is the origin.
    ExpectPointNear(Polygon({{0, 0}, {4, 0}, {4, 2}, {0, 2}})->centroid(), {2, 1});
    ExpectPointNear(Polygon({})->centroid(), {0, 0});
}

TEST_F(GeometryObjectTest, ContainsPointCountsHorizontalAndVerticalEdgesAsInside) {
    PuxPolygonObject* square = Polygon({{0, 0}, {0, 4}, {4, 4}, {4, 0}});
    EXPECT_TRUE(square->containsPoint({2, 2}));
    EXPECT_TRUE(square->containsPoint({2, 4})); // top edge
    EXPECT_TRUE(square->containsPoint({2, 0})); // bottom edge
    EXPECT_TRUE(square->containsPoint({4, 1})); // right edge
    EXPECT_TRUE(square->containsPoint({0, 3})); // left edge
    EXPECT_TRUE(square->containsPoint({4, 4})); // corner
    EXPECT_FALSE(square->containsPoint({5, 2}));
    EXPECT_FALSE(square->containsPoint({2, 5}));
    EXPECT_FALSE(Polygon({})->containsPoint({0, 0}));

    // Sloped edges follow the crossing rule: the left one of this diamond counts, the right not.
    PuxPolygonObject* diamond = Polygon({{2, 0}, {0, 2}, {2, 4}, {4, 2}});
    // (1,1) lies on the left edge from (2,0) to (0,2), and (3,1) lies on the right edge from (2,0)
    // to (4,2).
    EXPECT_TRUE(diamond->containsPoint({1, 1}));
    EXPECT_FALSE(diamond->containsPoint({3, 1}));
    // With true, containsPointOrEdge counts a point on any edge as inside. With false, (3,1) stays
    // outside as with containsPoint, while the centre (2,2) is inside either way.
    EXPECT_TRUE(diamond->containsPointOrEdge({3, 1}, true));
    EXPECT_FALSE(diamond->containsPointOrEdge({3, 1}, false));
    EXPECT_TRUE(diamond->containsPointOrEdge({2, 2}, false));
    EXPECT_FALSE(Polygon({})->containsPointOrEdge({0, 0}, true));
}

TEST_F(GeometryObjectTest, ClosestOutlinePoint) {
    PuxPolygonObject* square = Polygon({{0, 0}, {0, 4}, {4, 4}, {4, 0}});
    PuxPoint start(-1, -1), end(-1, -1);
    // A point inside returns itself and leaves start and end unwritten.
    ExpectPointNear(square->closestOutlinePoint({1, 2}, &start, &end), {1, 2});
    ExpectPointNear(start, {-1, -1});
    ExpectPointNear(end, {-1, -1});

    // (6,1) projects straight onto the right edge, which runs from (4,4) to (4,0) in corner order.
    ExpectPointNear(square->closestOutlinePoint({6, 1}, &start, &end), {4, 1});
    ExpectPointNear(start, {4, 4});
    ExpectPointNear(end, {4, 0});

    // Beyond a corner two edges are equally near: the earlier one wins.
    ExpectPointNear(square->closestOutlinePoint({5, 5}, &start, &end), {4, 4});
    ExpectPointNear(start, {0, 4});
    ExpectPointNear(end, {4, 4});
    // The edge end pointers may be omitted. A polygon with no corners returns the query point
    // unchanged.
    ExpectPointNear(square->closestOutlinePoint({6, 1}), {4, 1});
    ExpectPointNear(Polygon({})->closestOutlinePoint({3, 3}), {3, 3});
}

TEST_F(GeometryObjectTest, CornerDirectionBisectsTheCorner) {
    PuxPolygonObject* square = Polygon({{0, 0}, {0, 4}, {4, 4}, {4, 0}});
    // Corner 0 at (0,0) sits between (4,0), reached by wrapping round, and (0,4). Its unit
    // bisector (√½,√½) points into the square.
    ExpectPointNear(square->cornerDirection(0), {0.70710678f, 0.70710678f});
    ExpectPointNear(square->cornerDirection(2), {-0.70710678f, -0.70710678f});
    // A straight corner has no bisector and gives the zero vector.
    ExpectPointNear(Polygon({{0, 0}, {2, 0}, {4, 0}, {2, 3}})->cornerDirection(1), {0, 0}); // straight
    // A corner repeated by its neighbour still gives a direction: here (1,0), toward the other
    // neighbour (3,1).
    ExpectPointNear(Polygon({{1, 1}, {1, 1}, {3, 1}})->cornerDirection(0), {1, 0});         // repeated corner
    // Indexes outside 0..count-1 give the zero vector.
    ExpectPointNear(square->cornerDirection(4), {0, 0});
    ExpectPointNear(square->cornerDirection(-1), {0, 0});
}

TEST_F(GeometryObjectTest, TurnsAndLeftTurns) {
    // This square is clockwise with y up, so every corner turns clockwise and none turns left.
    PuxPolygonObject* clockwise = Polygon({{0, 0}, {0, 4}, {4, 4}, {4, 0}});
    EXPECT_FALSE(clockwise->hasLeftTurn());
    EXPECT_TRUE(clockwise->turnsClockwiseAt(0));
    EXPECT_TRUE(clockwise->turnsClockwiseAt(3));
    // Index 4 equals the count and gives false rather than wrapping round.
    EXPECT_FALSE(clockwise->turnsClockwiseAt(4));

    PuxPolygonObject* counterClockwise = Polygon({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    EXPECT_TRUE(counterClockwise->hasLeftTurn());
    EXPECT_FALSE(counterClockwise->turnsClockwiseAt(1));

    // Corner 2 at (2,2) dips between (0,4) and (4,4), which makes the one left turn in an
    // otherwise clockwise outline.
    PuxPolygonObject* notched = Polygon({{0, 0}, {0, 4}, {2, 2}, {4, 4}, {4, 0}});
    EXPECT_TRUE(notched->hasLeftTurn());
    EXPECT_FALSE(notched->turnsClockwiseAt(2));

    EXPECT_TRUE(Polygon({{0, 0}, {1, 0}})->hasLeftTurn()); // a reversal counts as a half turn left
    EXPECT_FALSE(Polygon({})->hasLeftTurn());
    EXPECT_FALSE(Polygon({})->turnsClockwiseAt(0));
}

TEST_F(GeometryObjectTest, ContainsSegment) {
    // A U whose notch reaches down to y = 4 between x = 4 and x = 6.
    PuxPolygonObject* shape = Polygon({{0, 0}, {0, 10}, {4, 10}, {4, 4}, {6, 4}, {6, 10}, {10, 10}, {10, 0}});
    // With false, the segment must lie inside the shape. Both ends must be inside, and a segment
    // across the notch fails.
    EXPECT_TRUE(shape->containsSegment({1, 1}, {9, 1}, false));
    EXPECT_TRUE(shape->containsSegment({0, 1}, {0, 9}, false));   // along the outline
    EXPECT_FALSE(shape->containsSegment({1, 8}, {9, 8}, false));  // across the notch
    EXPECT_FALSE(shape->containsSegment({1, 1}, {12, 1}, false)); // an end outside
    // Short segments are not checked further: this one cuts across the notch's inner corner.
    EXPECT_TRUE(shape->containsSegment({3.8f, 4.5f}, {4.5f, 3.8f}, false));
    // With true, the segment must lie outside the shape. The notch between x = 4 and x = 6 above y
    // = 4 is outside, so (5,20) to (5,5) passes.
    EXPECT_TRUE(shape->containsSegment({5, 20}, {5, 5}, true));  // into the notch from outside
    EXPECT_FALSE(shape->containsSegment({5, 20}, {5, 1}, true)); // an end inside
    EXPECT_TRUE(shape->containsSegment({5, 9}, {5, 4}, true));   // an end on the outline is outside
    // This vertical segment runs beside the left side at x = -1, so it stays outside even though
    // it spans the shape's whole height.
    EXPECT_TRUE(shape->containsSegment({-1, 12}, {-1, -12}, true));
    EXPECT_FALSE(shape->containsSegment({-1, 5}, {11, 5}, true)); // through the polygon
}

TEST_F(GeometryObjectTest, TrianglesAreCachedAndRetriedReversed) {
    PuxPolygonObject* clockwise = Polygon({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    // A clockwise square triangulates into two triangles on the first try.
    EXPECT_TRUE(clockwise->triangles(false));
    EXPECT_EQ(clockwise->triangleList().size(), 2u);

    PuxPolygonObject* counterClockwise = Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    // Counter-clockwise fails when no retry is asked for, leaving the cache empty and the corners
    // in their order.
    EXPECT_FALSE(counterClockwise->triangles(false));
    EXPECT_TRUE(counterClockwise->triangleList().empty());
    ExpectCorners(counterClockwise, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    // With the retry the corners are reversed into clockwise order, and that succeeds.
    EXPECT_TRUE(counterClockwise->triangles(true));
    EXPECT_EQ(counterClockwise->triangleList().size(), 2u);
    ExpectCorners(counterClockwise, {{0, 1}, {1, 1}, {1, 0}, {0, 0}}); // the reversal stays

    // A self-crossing outline fails both ways round and is left reversed.
    PuxPolygonObject* tangled = Polygon({{3, 3}, {0, 1}, {0, 2}, {2, 1}, {2, 3}, {3, 1}});
    EXPECT_FALSE(tangled->triangles(true));
    EXPECT_TRUE(tangled->triangleList().empty());
    ExpectCorners(tangled, {{3, 1}, {2, 3}, {2, 1}, {0, 2}, {0, 1}, {3, 3}});

    // Changing the corners leaves the cache as it was until the next triangulation.
    clockwise->addPoint({0.5f, -1});
    // Adding a corner did not clear the two cached triangles.
    EXPECT_EQ(clockwise->triangleList().size(), 2u);
    clockwise->removeAllPoints();
    clockwise->addPoint({0, 0});
    clockwise->addPoint({1, 1});
    // Two corners cannot be triangulated even with the retry. The failed attempt empties the
    // cache, and the failed reversal back leaves the corners as they were.
    EXPECT_FALSE(clockwise->triangles(true));
    EXPECT_TRUE(clockwise->triangleList().empty());
    ExpectCorners(clockwise, {{0, 0}, {1, 1}});
}

} // namespace
