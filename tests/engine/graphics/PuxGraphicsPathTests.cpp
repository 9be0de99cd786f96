// The path builder against the platform paths it drives: each command leaves the same records as
// the platform call it stands for, rects are normalised, lines stay open, and the list keeps every
// path begun, whether or not it is still current.
#include "engine/graphics/PuxGraphicsPath.h"

#include "platform/graphics/QYPath.h"
#include "runtime/KZClass.h"
#include "runtime/KZCollection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The raw record bytes are copied out so two paths can be compared byte for byte.
std::vector<uint8_t> recordsOf(const QYPath* path) {
    return {path->records.bytes, path->records.bytes + path->records.length};
}

QYPath* pathAt(const PuxGraphicsPath& builder, int64_t index) {
    return static_cast<QYPath*>(KZListGetObjectAtIndex(builder.paths, index));
}

// A platform path made directly, to compare the builder's with.
struct Reference {
    // The reference path is initialised at construction and released at destruction. Copying is
    // deleted so that release happens exactly once.
    Reference() : path(QYPathInit(KZAlloc(QYPathClass(), 0))) {}
    ~Reference() { KZRelease(path); }
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;
    QYPath* path;
};

// Holds a name that becomes the test's suffix, the builder command under test, and the platform
// calls that command should match.
struct CommandCase {
    const char* name;
    std::function<void(PuxGraphicsPath&)> command;
    std::function<void(QYPath*)> expected;
};

class GraphicsPathCommandTest : public ::testing::TestWithParam<CommandCase> {};

// Both paths start with a move to (1, 2). The builder's moveTo with true matches a platform moveTo
// with 1, and the MoveToNegative case pairs false with -1. The records, subpath count and open
// subpath must then agree.
TEST_P(GraphicsPathCommandTest, LeavesTheRecordsOfThePlatformCall) {
    PuxGraphicsPath builder;
    builder.beginPath();
    builder.moveTo(PuxPoint(1, 2), true);
    GetParam().command(builder);

    Reference reference;
    const Vector2 start{1, 2};
    QYPathMoveTo(reference.path, &start, 1);
    GetParam().expected(reference.path);

    ASSERT_NE(builder.current, nullptr);
    EXPECT_EQ(recordsOf(builder.current), recordsOf(reference.path));
    EXPECT_EQ(builder.current->subpathCount, reference.path->subpathCount);
    EXPECT_EQ(builder.current->openSubpath, reference.path->openSubpath);
}

Vector2 v(float x, float y) {
    return Vector2{x, y};
}

const CommandCase commandCases[] = {
    {"MoveToNegative", [](PuxGraphicsPath& b) { b.moveTo(PuxPoint(5, 6), false); },
     [](QYPath* p) {
         const Vector2 a = v(5, 6);
         // The builder's false flag is expected to reach the platform as -1.
         QYPathMoveTo(p, &a, -1);
     }},
    {"LineTo", [](PuxGraphicsPath& b) { b.lineTo(PuxPoint(3, 4)); },
     [](QYPath* p) {
         const Vector2 a = v(3, 4);
         QYPathLineTo(p, &a);
     }},
    {"QuadTo", [](PuxGraphicsPath& b) { b.quadTo(PuxPoint(3, 4), PuxPoint(5, 0)); },
     [](QYPath* p) {
         const Vector2 c = v(3, 4), e = v(5, 0);
         QYPathQuadTo(p, &c, &e);
     }},
    {"CurveTo", [](PuxGraphicsPath& b) { b.curveTo(PuxPoint(3, 4), PuxPoint(5, 4), PuxPoint(7, 0)); },
     [](QYPath* p) {
         const Vector2 c1 = v(3, 4), c2 = v(5, 4), e = v(7, 0);
         QYPathCurveTo(p, &c1, &c2, &e);
     }},
    {"ArcToBendsTowardTheCorner", [](PuxGraphicsPath& b) { b.arcTo(4, 2, PuxPoint(5, 2), PuxPoint(5, 4)); },
     [](QYPath* p) {
         // The builder's arcTo is matched by QYPathCornerTo with the same two numbers, corner and
         // end. The platform's ArcTo instead matches addArc.
         const Vector2 c = v(5, 2), e = v(5, 4);
         QYPathCornerTo(p, 4, 2, &c, &e);
     }},
    {"AddArc", [](PuxGraphicsPath& b) { b.addArc(3, 2, 30, true, false, PuxPoint(8, 2)); },
     [](QYPath* p) {
         const Vector2 e = v(8, 2);
         QYPathArcTo(p, 3, 2, 30, true, false, &e);
     }},
    {"AddCircle", [](PuxGraphicsPath& b) { b.addCircle(PuxPoint(10, 10), 4); },
     [](QYPath* p) {
         const Vector2 c = v(10, 10);
         QYPathAddCircle(p, &c, 4);
     }},
    {"AddEllipse", [](PuxGraphicsPath& b) { b.addEllipse(PuxPoint(10, 10), PuxPoint(4, 2)); },
     [](QYPath* p) {
         const Vector2 c = v(10, 10), r = v(4, 2);
         QYPathAddEllipse(p, &c, &r);
     }},
    {"AddRectNormalised",
     [](PuxGraphicsPath& b) {
         // The rect is given with its corners reversed, (10, 10) to (0, 5). It is expected as the
         // smaller corner (0, 5) with width 10 and height 5.
         b.addRect(PuxRect{PuxPoint(10, 10), PuxPoint(0, 5)});
     },
     [](QYPath* p) { QYPathAddRect(p, 0, 5, 10, 5); }},
    {"AddRoundedRectNormalised",
     [](PuxGraphicsPath& b) {
         // Here (20, 0) to (0, 10) becomes origin (0, 0) with size 20 by 10, and the radii 3 and 2
         // are passed through unchanged.
         b.addRoundedRect(PuxRect{PuxPoint(20, 0), PuxPoint(0, 10)}, PuxPoint(3, 2));
     },
     [](QYPath* p) { QYPathAddRoundedRect(p, 0, 0, 20, 10, 3, 2); }},
    {"AddRoundedRectUniform",
     [](PuxGraphicsPath& b) {
         // One uniform radius is passed to the platform as both radii, so 2 becomes 2 and 2.
         b.addRoundedRectUniform(PuxRect{PuxPoint(0, 0), PuxPoint(20, 10)}, 2);
     },
     [](QYPath* p) { QYPathAddRoundedRect(p, 0, 0, 20, 10, 2, 2); }},
    {"CloseDrawsBackToTheStart",
     [](PuxGraphicsPath& b) {
         b.lineTo(PuxPoint(5, 2));
         b.lineTo(PuxPoint(5, 5));
         // closePath(true) matches QYPathClose, which draws back to the subpath's start.
         b.closePath(true);
     },
     [](QYPath* p) {
         const Vector2 a = v(5, 2), c = v(5, 5);
         QYPathLineTo(p, &a);
         QYPathLineTo(p, &c);
         QYPathClose(p);
     }},
    {"EndDoesNotDrawBack",
     [](PuxGraphicsPath& b) {
         b.lineTo(PuxPoint(5, 2));
         // closePath(false) matches QYPathEndSubpath, which ends the subpath without the closing
         // segment.
         b.closePath(false);
     },
     [](QYPath* p) {
         const Vector2 a = v(5, 2);
         QYPathLineTo(p, &a);
         QYPathEndSubpath(p);
     }},
};

// Each instance is named by its case's name field.
INSTANTIATE_TEST_SUITE_P(Commands, GraphicsPathCommandTest, ::testing::ValuesIn(commandCases),
                         [](const ::testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

TEST(GraphicsPathTest, AddLineIsAnOpenTwoPointSubpath) {
    PuxGraphicsPath builder;
    builder.beginPath();
    // addLine is expected to leave one subpath that is not left open, with an openSubpath of -1.
    builder.addLine(PuxPoint(1, 1), PuxPoint(4, 5));
    const QYPath* path = builder.current;
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->subpathCount, 1u);
    EXPECT_EQ(path->openSubpath, -1);
    QYPathSubpathRecord start;
    // The first record read back holds the start point (1, 1), one segment, closed 0 and
    // orientation -1.
    std::memcpy(&start, path->records.bytes, sizeof start);
    EXPECT_EQ(start.x, 1.0f);
    EXPECT_EQ(start.y, 1.0f);
    EXPECT_EQ(start.segmentCount, 1u);
    EXPECT_EQ(start.closed, 0);
    EXPECT_EQ(start.orientation, -1);
    // The whole record buffer is one subpath record plus 12 more bytes.
    EXPECT_EQ(path->records.length, static_cast<int64_t>(sizeof(QYPathSubpathRecord) + 12));
}

TEST(GraphicsPathTest, StyleGoesToTheCurrentPath) {
    PuxGraphicsPath builder;
    builder.beginPath();
    // Fill, stroke, width, miter limit and join style are all expected to land on the current
    // platform path, where the platform getters read them back.
    builder.setFillColor(PuxColor{1, 0, 0, 1});
    builder.setStrokeColor(PuxColor{0, 0, 1, 0.5f});
    builder.setStrokeWidth(3);
    builder.setMiterLimit(6);
    builder.setLineJoin(QYPathRoundCaps | QYPathBevelJoins);
    QYPath* path = builder.current;
    const Color4 fill = QYPathGetFillColor(path);
    const Color4 stroke = QYPathGetStrokeColor(path);
    EXPECT_EQ((std::vector<float>{fill.r, fill.g, fill.b, fill.a}), (std::vector<float>{1, 0, 0, 1}));
    EXPECT_EQ((std::vector<float>{stroke.r, stroke.g, stroke.b, stroke.a}),
              (std::vector<float>{0, 0, 1, 0.5f}));
    EXPECT_EQ(QYPathGetStrokeWidth(path), 3.0f);
    EXPECT_EQ(QYPathGetMiterLimit(path), 6.0f);
    EXPECT_EQ(QYPathGetStrokeStyle(path), QYPathRoundCaps | QYPathBevelJoins);
}

TEST(GraphicsPathTest, EveryBegunPathStaysInTheListInOrder) {
    PuxGraphicsPath builder;
    EXPECT_EQ(KZListGetCount(builder.paths), 0);
    // Each beginPath appends a new platform path and makes it current; the earlier path stays in
    // the list.
    builder.beginPath();
    builder.addCircle(PuxPoint(0, 0), 1);
    QYPath* first = builder.current;
    builder.beginPath();
    builder.addRect(PuxRect{PuxPoint(0, 0), PuxPoint(1, 1)});
    QYPath* second = builder.current;
    ASSERT_EQ(KZListGetCount(builder.paths), 2);
    EXPECT_EQ(pathAt(builder, 0), first);
    EXPECT_EQ(pathAt(builder, 1), second);

    // detachPath clears current but keeps both paths in the list, and the second keeps the subpath
    // it was given.
    builder.detachPath();
    EXPECT_EQ(builder.current, nullptr);
    EXPECT_EQ(KZListGetCount(builder.paths), 2);
    EXPECT_EQ(second->subpathCount, 1u);
}

TEST(GraphicsPathTest, WithoutACurrentPathCommandsChangeNothing) {
    PuxGraphicsPath builder;
    // With no current path, none of these calls creates a path in the list.
    builder.moveTo(PuxPoint(0, 0), true);
    builder.addRect(PuxRect{PuxPoint(0, 0), PuxPoint(1, 1)});
    builder.setStrokeWidth(2);
    builder.closePath(true);
    EXPECT_EQ(KZListGetCount(builder.paths), 0);

    builder.beginPath();
    QYPath* path = builder.current;
    // After detachPath, addLine no longer reaches the path that was current, so that path keeps
    // zero subpaths.
    builder.detachPath();
    builder.addLine(PuxPoint(0, 0), PuxPoint(1, 1));
    EXPECT_EQ(path->subpathCount, 0u);
}

TEST(GraphicsPathTest, DestroyReleasesTheListAndInitStartsAgain) {
    PuxGraphicsPath builder;
    builder.beginPath();
    // destroy sets both the list and the current path to null. beginPath and a second destroy are
    // then called on the emptied builder.
    builder.destroy();
    EXPECT_EQ(builder.paths, nullptr);
    EXPECT_EQ(builder.current, nullptr);
    builder.beginPath();
    builder.destroy();

    // init gives the builder a new, empty list.
    builder.init();
    EXPECT_EQ(KZListGetCount(builder.paths), 0);
}

} // namespace
