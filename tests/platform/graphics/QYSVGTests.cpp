// The SVG loader: inherited styles and opacity, hidden groups, unsupported elements and path
// commands, rect radii, the first transform function, the path-data command set with its
// repetition rules and arc flags, polygons, and numbers read alike under a comma-decimal locale.
#include "platform/QYReportRecorder.h"
#include "platform/graphics/QYPath.h"
#include "platform/graphics/QYSVG.h"
#include "platform/graphics/QYShape.h"
#include "runtime/KZCollection.h"
#include "runtime/KZData.h"
#include "runtime/KZObject.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"
#include "runtime/KZXML.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One flattened subpath read back from QYPathFlatten's output: whether it is closed and its points
// in order.
struct Flat {
    bool closed;
    std::vector<Vector2> points;
};

class SVGTest : public ::testing::Test {
protected:
    // An autorelease pool per test, popped in TearDown after the shapes are released, and an empty
    // recorder so each test sees only its own reports.
    void SetUp() override {
        KZPushAutoreleasePool();
        QYReportRecorderClear();
    }
    void TearDown() override {
        for (QYShape* shape : shapes)
            KZRelease(shape);
        KZPopAutoreleasePool();
    }

    // The paths the document loads, in order, before any mirroring.
    std::vector<QYPath*> load(const char* document) {
        KZString* text = KZStringInitWithCString(KZAlloc(KZStringClass(), 0), document);
        KZXMLElement* root = KZXMLParse(text, 0);
        KZRelease(text);
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value; loading goes on with whatever was parsed.
        EXPECT_NE(root, nullptr) << document;
        // Each load gets its own shape, kept in shapes so the returned paths, held by the shape's
        // list, stay valid until TearDown.
        auto* shape = static_cast<QYShape*>(KZInit(KZAlloc(QYShapeClass(), 0)));
        shapes.push_back(shape);
        QYLoadSVG(shape, root);
        std::vector<QYPath*> paths;
        for (int64_t i = 0; i < KZListGetCount(shape->paths); i++)
            paths.push_back(static_cast<QYPath*>(KZListGetObjectAtIndex(shape->paths, i)));
        return paths;
    }

    std::vector<QYPath*> loadPathData(const std::string& data) {
        // The data sits between double quotes, so it must not contain one.
        return load(("<svg><path d=\"" + data + "\"/></svg>").c_str());
    }

    static std::vector<Flat> flatten(QYPath* path) {
        KZData* out = static_cast<KZData*>(KZInit(KZAlloc(KZMutableDataClass(), 0)));
        // The output is a byte stream of records, each an 8-byte header then pointCount points of
        // 8 bytes, two floats each; a subpath of 3 points takes 8 + 24 = 32 bytes.
        QYPathFlatten(path, 0.01f, out);
        std::vector<Flat> flats;
        int64_t offset = 0;
        while (offset < KZDataGetLength(out)) {
            QYFlattenedSubpath record;
            // memcpy reads the header without relying on the buffer's alignment.
            std::memcpy(&record, KZDataGetBytePtr(out, offset), sizeof record);
            Flat flat{record.closed != 0, std::vector<Vector2>(record.pointCount)};
            // The points start right after the header, which these offsets take to be 8 bytes.
            std::memcpy(flat.points.data(), KZDataGetBytePtr(out, offset + 8), record.pointCount * 8);
            flats.push_back(flat);
            offset += 8 + record.pointCount * 8;
        }
        KZRelease(out);
        return flats;
    }

    static const QYPathSubpathRecord* firstSubpath(QYPath* path) {
        // The first record starts at byte 0; valid only when the path has at least one subpath.
        return reinterpret_cast<const QYPathSubpathRecord*>(path->records.bytes);
    }

    static std::vector<QYRecordedReport> reports() { return QYReportRecorderGetReports(); }

    std::vector<QYShape*> shapes;
};

void expectColor(const Color4& color, float r, float g, float b, float a) {
    EXPECT_FLOAT_EQ(color.r, r);
    EXPECT_FLOAT_EQ(color.g, g);
    EXPECT_FLOAT_EQ(color.b, b);
    EXPECT_FLOAT_EQ(color.a, a);
}

void expectPoint(const Vector2& point, float x, float y) {
    EXPECT_NEAR(point.x, x, 1e-4f);
    EXPECT_NEAR(point.y, y, 1e-4f);
}

TEST_F(SVGTest, OpacitiesMultiplyAndAnUnsupportedTagIsReportedOnce) {
    // Group opacity 0.5 times fill-opacity 0.5 gives fill alpha 0.25; with no stroke given, stroke
    // alpha is 0.
    auto paths = load("<svg><g style=\"opacity:0.5\"><rect width=\"10\" height=\"10\" fill=\"#ff0000\" "
                      "fill-opacity=\"0.5\"/></g><text><path d=\"M0 0 L1 1\"/></text></svg>");
    // The path inside the unsupported text element is skipped with it, leaving only the rect.
    ASSERT_EQ(paths.size(), 1u);
    expectColor(QYPathGetFillColor(paths[0]), 1, 0, 0, 0.25f);
    EXPECT_FLOAT_EQ(QYPathGetStrokeColor(paths[0]).a, 0.0f);
    const auto recorded = reports();
    // One warning for the tag and none for its child.
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].level, 2u);
    EXPECT_EQ(recorded[0].code, 1007u);
    EXPECT_EQ(recorded[0].text, "Unsupported SVG tag 'text'");
}

TEST_F(SVGTest, StylesInheritAndTheStyleAttributeWins) {
    auto paths = load("<svg><g id=\"outer\" fill=\"#00ff00\" stroke=\"#0000ff\" stroke-width=\"3\" "
                      "stroke-miterlimit=\"4\" stroke-linecap=\"round\" stroke-linejoin=\"bevel\" "
                      "fill-opacity=\"0.5\" stroke-opacity=\"0.5\">"
                      "<circle r=\"1\" style=\"fill: #ff0000 ; stroke-width: 7\" fill=\"#0000ff\"/>"
                      "<ellipse id=\"inner\" rx=\"1\" ry=\"2\" fill=\"\"/></g></svg>");
    ASSERT_EQ(paths.size(), 2u);
    // The style's fill beats the element's fill attribute and its stroke-width 7 beats the group's
    // 3; the group's stroke and miter limit come down, yet its opacities leave both alphas at 1
    // and its cap and join leave stroke style 0.
    expectColor(QYPathGetFillColor(paths[0]), 1, 0, 0, 1);
    expectColor(QYPathGetStrokeColor(paths[0]), 0, 0, 1, 1);
    EXPECT_FLOAT_EQ(QYPathGetStrokeWidth(paths[0]), 7.0f);
    EXPECT_FLOAT_EQ(QYPathGetMiterLimit(paths[0]), 4.0f);
    EXPECT_EQ(QYPathGetStrokeStyle(paths[0]), 0);
    // A path without its own id takes the enclosing group's.
    EXPECT_EQ(KZStringCompareCString(static_cast<KZString*>(QYPathGetIdentifier(paths[0])), "outer"), 0);
    // An empty fill inherits; the identifier is the element's own.
    expectColor(QYPathGetFillColor(paths[1]), 0, 1, 0, 1);
    EXPECT_FLOAT_EQ(QYPathGetStrokeWidth(paths[1]), 3.0f);
    EXPECT_EQ(KZStringCompareCString(static_cast<KZString*>(QYPathGetIdentifier(paths[1])), "inner"), 0);
}

TEST_F(SVGTest, CapsAndJoinsSetTheStrokeFlags) {
    auto paths = load("<svg><circle r=\"1\" stroke-linecap=\"round\" stroke-linejoin=\"bevel\"/>"
                      "<circle r=\"1\" stroke-linecap=\"square\" stroke-linejoin=\"round\"/>"
                      "<circle r=\"1\" stroke-linecap=\"butt\" stroke-linejoin=\"miter\"/></svg>");
    ASSERT_EQ(paths.size(), 3u);
    // Round and square caps and bevel and round joins set flags; butt and miter set none.
    EXPECT_EQ(QYPathGetStrokeStyle(paths[0]), QYPathRoundCaps | QYPathBevelJoins);
    EXPECT_EQ(QYPathGetStrokeStyle(paths[1]), QYPathSquareCaps | QYPathRoundJoins);
    EXPECT_EQ(QYPathGetStrokeStyle(paths[2]), 0);
}

TEST_F(SVGTest, DisplayNoneHidesTheElementAndItsDescendants) {
    auto hiddenGroup = load("<svg><g style=\"display:none\"><rect width=\"1\" height=\"1\"/>"
                            "<g><circle r=\"1\"/></g></g><circle r=\"2\"/></svg>");
    // The hidden group takes its nested group with it; only the r=2 circle loads, whose bounds
    // reach x = 2.
    ASSERT_EQ(hiddenGroup.size(), 1u);
    EXPECT_FLOAT_EQ(QYPathGetBounds(hiddenGroup[0]).x1, 2.0f);
    auto hiddenChild = load("<svg><g><rect width=\"1\" height=\"1\" display=\"none\"/>"
                            "<circle r=\"3\"/></g></svg>");
    // The display attribute hides just its own element; the sibling circle still loads.
    ASSERT_EQ(hiddenChild.size(), 1u);
    EXPECT_FLOAT_EQ(QYPathGetBounds(hiddenChild[0]).x1, 3.0f);
}

TEST_F(SVGTest, RectRadiiFillEachOther) {
    // rx alone also serves as ry, ry alone also serves as rx, and neither gives a plain rect; each
    // is compared byte for byte with a path built directly.
    auto paths = load("<svg><rect width=\"20\" height=\"20\" rx=\"5\"/>"
                      "<rect width=\"20\" height=\"20\" ry=\"3\"/><rect width=\"20\" height=\"20\"/></svg>");
    ASSERT_EQ(paths.size(), 3u);
    auto expected = [](float rx, float ry) {
        QYPath* path = QYPathInit(KZAlloc(QYPathClass(), 0));
        if (rx != 0)
            QYPathAddRoundedRect(path, 0, 0, 20, 20, rx, ry);
        else
            QYPathAddRect(path, 0, 0, 20, 20);
        std::vector<uint8_t> bytes(path->records.bytes, path->records.bytes + path->records.length);
        KZRelease(path);
        return bytes;
    };
    auto bytes = [](QYPath* path) {
        return std::vector<uint8_t>(path->records.bytes, path->records.bytes + path->records.length);
    };
    EXPECT_EQ(bytes(paths[0]), expected(5, 5));
    EXPECT_EQ(bytes(paths[1]), expected(3, 3));
    EXPECT_EQ(bytes(paths[2]), expected(0, 0));
}

TEST_F(SVGTest, FillNoneIsTransparent) {
    auto paths = load("<svg><rect width=\"1\" height=\"1\" fill=\"none\"/></svg>");
    ASSERT_EQ(paths.size(), 1u);
    // None gives all four components 0, not only alpha.
    expectColor(QYPathGetFillColor(paths[0]), 0, 0, 0, 0);
}

TEST_F(SVGTest, OnlyTheFirstTransformFunctionApplies) {
    struct Case {
        const char* transform;
        float x, y; // where the path-data point (10, 5) goes
    };
    // Only the first function of "translate(1,2) scale(3)" applies, moving (10, 5) to (11, 7).
    // translate(10) has y 0; rotate(90 5 5) turns (5, 0) about (5, 5) to (0, 5), landing at (5,
    // 10); rotate(90) about the origin gives (-5, 10); skewX(30) leaves the point where it was.
    const Case cases[] = {
        {"translate(10)", 20, 5},       {"translate(1,2) scale(3)", 11, 7},
        {"scale(2)", 20, 10},           {"scale(2, 3)", 20, 15},
        {"rotate(90 5 5)", 5, 10},      {"rotate(90)", -5, 10},
        {"matrix(1 0 0 1 3 4)", 13, 9}, {"skewX(30)", 10, 5},
    };
    for (const Case& c : cases) {
        auto paths =
            load((std::string("<svg><path transform=\"") + c.transform + "\" d=\"M10 5\"/></svg>").c_str());
        ASSERT_EQ(paths.size(), 1u);
        const QYPathSubpathRecord* start = firstSubpath(paths[0]);
        EXPECT_NEAR(start->x, c.x, 1e-4f) << c.transform;
        EXPECT_NEAR(start->y, c.y, 1e-4f) << c.transform;
    }
}

TEST_F(SVGTest, TransformsAccumulateDownTheTree) {
    auto paths = load("<svg><g transform=\"translate(100 0)\"><g transform=\"scale(2)\">"
                      "<path d=\"M1 1\"/></g></g></svg>");
    ASSERT_EQ(paths.size(), 1u);
    // The inner scale applies first: (1, 1) becomes (2, 2), then the outer translate gives (102,
    // 2).
    EXPECT_FLOAT_EQ(firstSubpath(paths[0])->x, 102.0f);
    EXPECT_FLOAT_EQ(firstSubpath(paths[0])->y, 2.0f);
}

TEST_F(SVGTest, RepeatedPairsAfterAMoveAreLines) {
    // After M the two extra pairs are lines, and z closes the single subpath.
    auto paths = loadPathData("M0,0 10,0 10,10z");
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(QYPathGetSubpathCount(paths[0]), 1u);
    EXPECT_EQ(firstSubpath(paths[0])->segmentCount, 3u);
    const auto flats = flatten(paths[0]);
    ASSERT_EQ(flats.size(), 1u);
    EXPECT_TRUE(flats[0].closed);
}

TEST_F(SVGTest, ACommandAfterCloseStartsASubpathAtTheClosedOnesStart) {
    // L after Z opens a second subpath where the first started, (0, 0), so it flattens to (0, 0)
    // then (5, 5).
    auto paths = loadPathData("M0 0 L10 0 Z L5 5");
    ASSERT_EQ(paths.size(), 1u);
    ASSERT_EQ(QYPathGetSubpathCount(paths[0]), 2u);
    const auto flats = flatten(paths[0]);
    ASSERT_EQ(flats.size(), 2u);
    ASSERT_EQ(flats[1].points.size(), 2u);
    expectPoint(flats[1].points[0], 0, 0);
    expectPoint(flats[1].points[1], 5, 5);
}

TEST_F(SVGTest, RelativeCommandsFollowTheCurrentPoint) {
    // m after M is relative: (10, 10) + (5, 5).
    auto moved = loadPathData("M10 10 m5 5");
    ASSERT_EQ(moved.size(), 1u);
    expectPoint(moved[0]->currentPoint, 15, 15);

    // A first m acts from the origin to (1, 1) and its extra pair is a relative line to (3, 1);
    // then h3 to (6, 1), v4 to (6, 5), H0 to (0, 5), V0 to (0, 0), and l-1-1, whose minus signs
    // split the numbers, to (-1, -1).
    auto lines = loadPathData("m1 1 2 0 h3 v4 H0 V0 l-1-1");
    const auto flats = flatten(lines[0]);
    ASSERT_EQ(flats.size(), 1u);
    const std::vector<Vector2> expected{{1, 1}, {3, 1}, {6, 1}, {6, 5}, {0, 5}, {0, 0}, {-1, -1}};
    ASSERT_EQ(flats[0].points.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++)
        expectPoint(flats[0].points[i], expected[i].x, expected[i].y);
}

TEST_F(SVGTest, SmoothCurvesReflectTheLastControlPoint) {
    // S after C reflects (x2, y2); the same curve written out in full must match byte for byte.
    auto smooth = loadPathData("M0 0 C0 10 10 10 10 0 S20 -10 20 0 T30 0");
    // The C ends at (10, 0) with second control (10, 10), reflected to (10, -10); T after S, not
    // Q, takes its control at the current point (20, 0).
    auto full = loadPathData("M0 0 C0 10 10 10 10 0 C10 -10 20 -10 20 0 Q20 0 30 0");
    // Relative: s from (10, 0) gives control (20, -10) and end (20, 0), and t10 0 ends at (30, 0).
    auto relative = loadPathData("m0 0 c0 10 10 10 10 0 s10 -10 10 0 t10 0");
    auto bytes = [](QYPath* path) {
        return std::vector<uint8_t>(path->records.bytes, path->records.bytes + path->records.length);
    };
    EXPECT_EQ(bytes(smooth[0]), bytes(full[0]));
    EXPECT_EQ(bytes(relative[0]), bytes(full[0]));
    // T after Q reflects the control point; repeated T points reflect again.
    auto quadratic = loadPathData("M0 0 Q5 10 10 0 T20 0 30 0");
    // (5, 10) reflected about (10, 0) is (15, -10); that reflected about (20, 0) is (25, 10).
    auto quadraticFull = loadPathData("M0 0 Q5 10 10 0 Q15 -10 20 0 Q25 10 30 0");
    EXPECT_EQ(bytes(quadratic[0]), bytes(quadraticFull[0]));
}

TEST_F(SVGTest, ArcFlagsAreReadAsIntegers) {
    auto bytes = [](QYPath* path) {
        return std::vector<uint8_t>(path->records.bytes, path->records.bytes + path->records.length);
    };
    // "0150" is one flag of 150 (set); the sweep is then -25 (set) and the end point comes next.
    auto compact = loadPathData("M0 0 a25,25 -30 0150,-25 40,10");
    auto spelled = loadPathData("M0 0 a25,25 -30 1 1 40,10");
    ASSERT_EQ(compact.size(), 1u);
    EXPECT_EQ(bytes(compact[0]), bytes(spelled[0]));
    // A missing flag keeps the previous arc's value.
    auto kept = loadPathData("M0 0 A5 5 0 1 1 10 0 A5 5 0");
    auto keptSpelled = loadPathData("M0 0 A5 5 0 1 1 10 0 A5 5 0 1 1 0 0");
    EXPECT_EQ(bytes(kept[0]), bytes(keptSpelled[0]));
}

TEST_F(SVGTest, AnUnsupportedCommandDropsThatPathOnly) {
    // The unknown command drops the whole path, the M and L before it included; the rect after it
    // still loads.
    auto paths = load("<svg><path d=\"M0 0 L1 1 X 3 3\"/><rect width=\"1\" height=\"1\"/></svg>");
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(QYPathGetSubpathCount(paths[0]), 1u);
    const auto recorded = reports();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].level, 2u);
    EXPECT_EQ(recorded[0].code, 1007u);
    EXPECT_EQ(recorded[0].text, "Unsupported SVG command 'X'");
}

TEST_F(SVGTest, ADrawingCommandBeforeTheFirstMoveIsUnsupported) {
    // Each string draws before any move; that path is dropped and the report names its first
    // letter, Z for the last.
    for (const char* data : {"L10 10", "C1 1 2 2 3 3", "A5 5 0 0 1 10 0", "h5", "Z L1 1"}) {
        QYReportRecorderClear();
        // The circle after the path still loads, so only that path is lost.
        auto paths = load((std::string("<svg><path d=\"") + data + "\"/><circle r=\"1\"/></svg>").c_str());
        ASSERT_EQ(paths.size(), 1u) << data;
        EXPECT_EQ(QYPathGetSubpathCount(paths[0]), 1u);
        const auto recorded = reports();
        ASSERT_EQ(recorded.size(), 1u) << data;
        EXPECT_EQ(recorded[0].code, 1007u);
        EXPECT_EQ(recorded[0].text, std::string("Unsupported SVG command '") + data[0] + "'");
    }
    // A move without coordinates opens nothing either.
    QYReportRecorderClear();
    // M without coordinates, then L: nothing loads and the L is reported.
    EXPECT_TRUE(loadPathData("M L1 1").empty());
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].text, "Unsupported SVG command 'L'");
}

TEST_F(SVGTest, EmptyPathDataAddsAnEmptyPath) {
    // A path with no d and one with only whitespace and a comma each add a path with no subpaths,
    // and neither is reported.
    auto paths = load("<svg><path/><path d=\"  ,\"/></svg>");
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(QYPathGetSubpathCount(paths[0]), 0u);
    EXPECT_EQ(QYPathGetSubpathCount(paths[1]), 0u);
    EXPECT_TRUE(reports().empty());
}

TEST_F(SVGTest, PolygonsCloseTheirPoints) {
    // The leading space is skipped; points "x" and a missing points attribute add no path at all,
    // unlike a path with empty data.
    auto paths = load("<svg><polygon points=\" 0,0 10,0 10,10\"/><polygon points=\"x\"/><polygon/></svg>");
    ASSERT_EQ(paths.size(), 1u);
    // Three points close into three segments.
    EXPECT_EQ(firstSubpath(paths[0])->segmentCount, 3u);
    EXPECT_EQ(firstSubpath(paths[0])->closed, 1u);
}

TEST_F(SVGTest, PointsSkipWhitespaceAndCommas) {
    Vector2 point{};
    const char* end = nullptr;
    // 1.5e1 reads as 15; spaces, a comma and a tab separate the pair, and the spaces after the
    // second number are skipped as well, leaving end at "next".
    const char* text = "1.5e1 ,\t-2,  next";
    EXPECT_TRUE(QYSVGParsePoint(text, &end, &point));
    expectPoint(point, 15, -2);
    EXPECT_STREQ(end, "next");
    // A string that does not start with a number fails.
    EXPECT_FALSE(QYSVGParsePoint("x", &end, &point));
}

// The same documents load the same paths when the process runs under a comma-decimal locale.
TEST_F(SVGTest, ACommaLocaleChangesNothing) {
    // Decimal points appear in a transform, opacity, stroke width, path data, a coordinate, an rgb
    // percentage and polygon points, so any locale-dependent read would change some byte.
    const char* document =
        "<svg><g transform=\"scale(1.5)\" opacity=\"0.5\"><path stroke-width=\"2.5\" "
        "d=\"M0.5 0.25 L10.75 0.5 A2.5 2.5 0 0 1 12.5 3.5 Z\"/>"
        "<rect x=\"0.5\" width=\"2.5\" height=\"1.5\" fill=\"rgb(50.5%,0,0)\"/>"
        "<polygon points=\"0.5,0.5 1.5,0.5 1,2.5\" fill=\"0.5\"/></g></svg>";
    // Each path contributes its records and the raw bytes of its fill color and stroke width.
    auto bytesOf = [](const std::vector<QYPath*>& paths) {
        std::vector<std::vector<uint8_t>> all;
        for (QYPath* path : paths) {
            all.emplace_back(path->records.bytes, path->records.bytes + path->records.length);
            const Color4 fill = QYPathGetFillColor(path);
            const float width = QYPathGetStrokeWidth(path);
            all.emplace_back(reinterpret_cast<const uint8_t*>(&fill),
                             reinterpret_cast<const uint8_t*>(&fill + 1));
            all.emplace_back(reinterpret_cast<const uint8_t*>(&width),
                             reinterpret_cast<const uint8_t*>(&width + 1));
        }
        return all;
    };
    const auto plain = bytesOf(load(document));
    // Copied into a string because the pointer setlocale returns can be overwritten by a later
    // setlocale call.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    // Skipped when the locale is not installed; a failed setlocale leaves the locale as it was.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no de_DE.UTF-8 locale";
    const auto comma = bytesOf(load(document));
    // Restored at once, so the checks after it and later tests run under the previous locale.
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_EQ(plain, comma);
    // A null end pointer is accepted.
    EXPECT_FLOAT_EQ(QYSVGReadFloat("2.5", nullptr), 2.5f);
}

} // namespace
