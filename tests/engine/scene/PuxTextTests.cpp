// Text on the recording device with the fixture font "test" (scale 1, lines of 20, 'A' advancing
// 10 and kerned -2 before 'B'): measuring and laying out (escapes, wrapping, tabs, substitutions,
// alignment, strikethrough, the quad limit), the text sprite's passes and layout triggers, a
// TrueType sprite following its atlas, and button labels.
#include "tests/engine/graphics/PuxDrawableTestFixture.h"
#include "tests/engine/scene/PuxBitmapTTFTestSupport.h"
#include "tests/engine/scene/PuxSpriteSheetTestSupport.h"

#include "engine/foundation/PuxGraphicsServices.h"
#include "engine/foundation/PuxMatrix.h"
#include "engine/graphics/PuxShaderLibrary.h"
#include "engine/scene/PuxBitmapFont.h"
#include "engine/scene/PuxButton.h"
#include "engine/scene/PuxTextLayout.h"
#include "engine/scene/PuxTextSprite.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Checks text layout and text nodes against the recording graphics device, using the fixture font
// loaded in SetUp through a test resource loader and cache. Low-level cases call layoutText
// through lay() into the one PuxTextMesh the fixture owns, then read its flat arrays by quad: 8
// position floats, 8 texture floats, 16 colour floats and 6 indices each. Sprite, TrueType and
// button cases build nodes on the same font and capture their draws with record(). Shader 5 comes
// from TextTestLibrary, so every constant a text draw binds can be read back from a recorded draw.
constexpr const char* TextShaderManifest = "constant color 0x18000004\n"
                                           "constant modelViewMatrix 0x98004004\n"
                                           "constant modelViewProj 0x98004004\n"
                                           "constant strokeColor 0x18000004\n"
                                           "constant strokeSize 0x18000002\n"
                                           "constant shadowColor 0x18000004\n"
                                           "constant shadowDist 0x18000002\n"
                                           "resource colorMap\n";

// Shader 5, the fonts' shader, declares every value a text sprite binds.
class TextTestLibrary : public PuxShaderLibrary {
public:
    // Ids other than 5 go to the library's own shaders. Each call for id 5 builds a new kept
    // shader whose values default to zero colours and identity matrices, so a draw that never
    // binds a value still reports a known one.
    PuxShader* createShader(int32_t id) override {
        if (id != 5) return PuxShaderLibrary::createShader(id);
        auto* made = PuxNewKept<PuxShader>();
        const float zero4[4] = {0, 0, 0, 0};
        const float zero2[2] = {0, 0};
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        made->graphicsShader()->setupWithSources(
            TextShaderManifest, "", 2, PuxShaderDefaultVec4, "color", zero4, PuxShaderDefaultMatrix,
            "modelViewMatrix", identity, PuxShaderDefaultMatrix, "modelViewProj", identity,
            PuxShaderDefaultVec4, "strokeColor", zero4, PuxShaderDefaultVec2, "strokeSize", zero2,
            PuxShaderDefaultVec4, "shadowColor", zero4, PuxShaderDefaultVec2, "shadowDist", zero2,
            PuxShaderDefaultEnd);
        return made;
    }
};

constexpr PuxColor White{1, 1, 1, 1};
constexpr PuxColor NoColour{0, 0, 0, 0};

class TextTest : public DrawableTest {
protected:
    // Search paths, loader and cache are installed before fontNamed because the font finds
    // test.fnt and test.png through them. The test stops at once if the load returns an error
    // object.
    void SetUp() override {
        DrawableTest::SetUp();
        PuxSharedShaderLibrary = &library;
        PuxResetSearchPaths();
        PuxAddSearchPathCString(GLOAMRUN_FIXTURES "/scene");
        PuxSetResourceLoader(&loader);
        loader.serve("test.png");
        loader.serve("test.fnt");
        cache = new PuxCache();
        PuxSetSharedCache(cache);
        PuxMatrixStackReset();
        PuxObject* loaded = PuxBitmapFont::fontNamed(text("test"));
        ASSERT_FALSE(PuxIsError(loaded));
        font = static_cast<PuxBitmapFont*>(loaded);
    }
    // Undoes SetUp's global state: the mesh arrays are freed, screen metrics that some tests set
    // are cleared, and the shared cache is unset before it is deleted so no global is left
    // pointing at freed memory.
    void TearDown() override {
        PuxTextMeshFree(mesh);
        PuxSetScreenMetrics(nullptr);
        PuxSetSharedCache(nullptr);
        delete cache;
        DrawableTest::TearDown();
        library.releaseShaders();
        PuxSharedShaderLibrary = nullptr;
        PuxSetResourceLoader(nullptr);
        PuxResetSearchPaths();
    }

    static PuxString* text(const char* value) { return PuxNew<PuxString>(value); }

    // Lays out at scale 1 in white into the fixture mesh and returns the laid-out width and
    // height. The wrapping cases pass the wrap width as the flags value (20, 25, 5, 12), tabs is
    // the stop list, and strike and inset set the strikethrough.
    PuxPoint lay(const char* value, uint32_t flags = 0, const int32_t* tabs = nullptr,
                 PuxColor strike = NoColour, float inset = 0) {
        return font->layoutText(&mesh, value, 1, flags, tabs, White, strike, inset);
    }
    // Origins are stored as two floats per quad, x then y.
    PuxPoint origin(int32_t quad) const {
        return PuxPoint(mesh.origins[quad * 2], mesh.origins[quad * 2 + 1]);
    }
    // The u of the quad's first corner.
    float firstU(int32_t quad) const { return mesh.texCoords[quad * 8]; }
    // The u a glyph's first corner gets from the 32-texel page.
    static float uOf(int32_t atlasX) { return (float(atlasX) + 1.0f / 255.0f) / 32.0f; }

    // Sprites are kept by the fixture so they live until the end of the test.
    PuxTextSprite* sprite(const char* value, uint32_t flags = 0, PuxPoint position = PuxPoint(0, 0)) {
        return keep(PuxTextSprite::newWithFont(font, text(value), 1, White, flags, position));
    }

    // Everything draw() submits falls in one frame and one window pass with identity projection
    // and a reset matrix stack. A recorded matrix therefore holds only the node's own transform.
    std::vector<QYTestRecordedDraw> record(const std::function<void()>& draw) {
        PuxGraphicsRenderer* renderer = PuxGetGraphics()->renderer;
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        EXPECT_TRUE(renderer->beginFrame());
        EXPECT_TRUE(renderer->beginWindowPass(nullptr, nullptr, nullptr));
        renderer->setProjection(identity);
        PuxMatrixStackReset();
        draw();
        renderer->endPass();
        renderer->endFrame();
        return QYTestGraphicsTakeRecordedDraws(platformRenderer);
    }

    TextTestLibrary library;
    SceneFixtureLoader loader;
    PuxCache* cache = nullptr;
    PuxBitmapFont* font = nullptr;
    // Starts with no quads and no arrays. layoutText fills it, a later layout with the same quad
    // count writes into the same arrays, and TearDown frees it.
    PuxTextMesh mesh{0, nullptr, nullptr, nullptr, nullptr, nullptr};
};

void ExpectPoint(PuxPoint actual, float x, float y) {
    EXPECT_FLOAT_EQ(actual.x, x);
    EXPECT_FLOAT_EQ(actual.y, y);
}

TEST_F(TextTest, MeasuresCountKerningAndLines) {
    // 17 is the 10 of 'A', minus 2 of kerning, plus the 9 left for 'B'. At scale 2 every term
    // doubles, giving 34.
    EXPECT_EQ(font->widthOfText("AB", 1, 0), 17);
    EXPECT_EQ(font->widthOfText("AB", 2, 0), 34);
    // Height counts line breaks at 20 each. One line gives 0, and "A\n\nB" has two breaks, giving
    // 40.
    EXPECT_EQ(font->heightOfText("AB", 1, 0), 0);
    EXPECT_EQ(font->heightOfText("A\nB", 1, 0), 20);
    EXPECT_EQ(font->heightOfText("A\n\nB", 1, 0), 40);
    // No text, a text of no characters and one starting with a continuation byte all answer one
    // line's height unscaled and leave the mesh alone.
    for (const char* nothing : {static_cast<const char*>(nullptr), "",
                                "\x80"
                                "A"}) {
        ExpectPoint(font->layoutText(&mesh, nothing, 3, 0, nullptr, White, NoColour, 0), 0, 20);
        EXPECT_EQ(mesh.quadCount, 0);
    }
}

TEST_F(TextTest, ThreeLinesOfWhichTheEmptyMiddleOneGetsNoStrikethrough) {
    // Width 10 is the widest line and height 40 comes from the two breaks. Inset 10 is passed for
    // the strikethrough.
    ExpectPoint(lay("A\n\nB", 0, nullptr, PuxColor{0, 0, 1, 1}, 10), 10, 40);
    // Two glyphs, then one quad per line: lines 1 and 3 are struck, the middle slot stays zero.
    ASSERT_EQ(mesh.quadCount, 5);
    // 'B' is quad 1, two lines down: y = -28 - 2 × 20 = -68.
    ExpectPoint(origin(1), 0, -68);
    // Colours take 16 floats a quad, so index 2 of quad 3 is the blue of a strike quad. Positions
    // take 8 floats a quad, which is why quad 4's eight floats are checked for zero.
    EXPECT_FLOAT_EQ(mesh.colors[3 * 16 + 2], 1);
    for (int32_t i = 0; i < 8; i++)
        EXPECT_EQ(mesh.positions[4 * 8 + i], 0);
}

TEST_F(TextTest, PositionsAndAlignment) {
    // One line gives width 17 and height 0.
    ExpectPoint(lay("AB"), 17, 0);
    ASSERT_EQ(mesh.quadCount, 2);
    // 'A' sits 1 right of the pen. 'B' sits at 10 - 2 kerning = 8.
    ExpectPoint(origin(0), 1, -28);
    ExpectPoint(origin(1), 8, -28);
    // Corners from the page image: bottom-left at the origin, the quad 8 x 10.
    ExpectPoint(PuxPoint(mesh.positions[0], mesh.positions[1]), 1, -28);
    ExpectPoint(PuxPoint(mesh.positions[6], mesh.positions[7]), 9, -18);
    EXPECT_FLOAT_EQ(firstU(0), uOf(0));
    EXPECT_FLOAT_EQ(firstU(1), uOf(8));
    // Each quad is two triangles, and each quad's vertices start four on from the last quad's.
    const std::vector<uint16_t> firstIndices(mesh.indices, mesh.indices + 12);
    EXPECT_EQ(firstIndices, (std::vector<uint16_t>{0, 1, 2, 3, 2, 1, 4, 5, 6, 7, 6, 5}));

    // Centring moves the text by half of 17, truncated to 8. Right alignment moves it by the full
    // 17. With both flags set, the centre offset is the one applied.
    lay("AB", PuxTextCenter);
    ExpectPoint(origin(0), 1 - 8, -28);
    lay("AB", PuxTextRight);
    ExpectPoint(origin(0), 1 - 17, -28);
    lay("AB", PuxTextCenter | PuxTextRight);
    ExpectPoint(origin(0), 1 - 8, -28);
}

TEST_F(TextTest, ColourEscapesAndTheirMalformedForm) {
    // #{FF0000} turns the following glyphs red, and #{} returns to the given white.
    lay("#{FF0000}AB#{}A");
    ASSERT_EQ(mesh.quadCount, 3);
    // The 32 floats are the four RGBA corners of each of the two red quads.
    const std::vector<float> red(mesh.colors, mesh.colors + 32);
    std::vector<float> expected;
    for (int32_t i = 0; i < 8; i++)
        expected.insert(expected.end(), {1, 0, 0, 1});
    EXPECT_EQ(red, expected);
    const std::vector<float> last(mesh.colors + 32, mesh.colors + 48);
    EXPECT_EQ(last, std::vector<float>(16, 1.0f));

    // The escape's alpha is the given colour's. The given colour is drawn at full precision until
    // a change of packed colour; after one, the packed form is what is drawn.
    const PuxColor given{0.2f, 0.4f, 0.6f, 0.5f};
    // Packing alpha 0.5 gives 127/255 and packing the given red 0.2 gives 51/255, as quads 1 and 2
    // show.
    font->layoutText(&mesh, "A#{ff0000}A#{}A", 1, 0, nullptr, given, NoColour, 0);
    EXPECT_FLOAT_EQ(mesh.colors[0], 0.2f);
    EXPECT_FLOAT_EQ(mesh.colors[3], 0.5f);
    EXPECT_FLOAT_EQ(mesh.colors[16], 1);
    EXPECT_FLOAT_EQ(mesh.colors[19], 127.0f / 255.0f);
    EXPECT_FLOAT_EQ(mesh.colors[32], 51.0f / 255.0f);
    EXPECT_FLOAT_EQ(mesh.colors[35], 127.0f / 255.0f);

    // A colour with a missing digit is no escape. '#' (character 35) is logged, each of the eight
    // escape characters gets a quad, and the '#' is drawn with the substitute glyph.
    testing::internal::CaptureStderr();
    lay("#{FF000}A");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Illegal character 35"), std::string::npos) << log;
    ASSERT_EQ(mesh.quadCount, 9);
    EXPECT_FLOAT_EQ(firstU(0), uOf(16)); // the question mark's glyph
    EXPECT_FLOAT_EQ(firstU(8), uOf(0));  // the 'A'
}

TEST_F(TextTest, WrappingBreaksAtSpacesAndVisibleSpacesAndEnds) {
    struct WrapCase {
        const char* name;
        const char* text;
        uint32_t flags;
        float width;
        float height;
        int32_t quads;
        // Origin of one quad.
        int32_t quad;
        float x;
        float y;
    };
    // Fields are the name, text, wrap width passed as flags, expected width and height, quad
    // count, and one quad's origin. In "space" the second "AB" starts a new line at y -48, which
    // is 20 below -28.
    const std::vector<WrapCase> cases = {
        {"space", "AB AB", 20, 17, 20, 4, 2, 1, -48},
        {"word split", "AAA", 25, 20, 20, 3, 2, 1, -48},
        {"visible space",
         "AB\xE2\x90\xA3"
         "AB",
         20, 17, 20, 4, 2, 1, -48},
        // U+25A1 shows nothing, advances 5 and allows no break, so 'B' moves alone.
        {"square",
         "A\xE2\x96\xA1"
         "B",
         20, 15, 20, 2, 1, 0, -48},
        // Neither letter fits on any line: each is laid out at the start of its own line.
        {"too narrow", "AB", 5, 9, 20, 2, 1, 0, -48},
        {"too narrow first", "AB", 5, 9, 20, 2, 0, 1, -28},
        // Spaces never fill a line; a second space records no second break.
        {"spaces", "A  B", 12, 10, 20, 2, 1, 0, -48},
    };
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectPoint(lay(c.text, c.flags), c.width, c.height);
        ASSERT_EQ(mesh.quadCount, c.quads);
        ExpectPoint(origin(c.quad), c.x, c.y);
    }
    // The lines of "AAA" are 20 and 10 wide: right alignment shows both.
    lay("AAA", 25 | PuxTextRight);
    // Each line aligns to its own width: 1 - 20 for the first 'A' and 1 - 10 for the third.
    EXPECT_FLOAT_EQ(origin(0).x, 1 - 20);
    EXPECT_FLOAT_EQ(origin(2).x, 1 - 10);
    // A long text that fits nowhere still ends, one letter a line.
    EXPECT_EQ(font->heightOfText(std::string(200, 'A').c_str(), 1, 3), 199 * 20);
}

TEST_F(TextTest, TabsCarriageReturnsAndCurlyApostrophes) {
    // The first entry is the stop count, so the stops are 30 and 60. The third tab, past both
    // stops, adds nothing, so the fourth 'A' follows the third at 60 + 10 = 70, plus the offset of
    // 1.
    const int32_t stops[] = {2, 30, 60};
    lay("A\tA\tA\tA", 0, stops);
    ASSERT_EQ(mesh.quadCount, 4);
    for (int32_t i = 0; i < 4; i++)
        EXPECT_FLOAT_EQ(origin(i).x, float(std::vector<int32_t>{0, 30, 60, 70}[size_t(i)] + 1)) << i;
    // The tab index is not reset at a line end.
    lay("A\tA\nA\tA", 0, stops);
    // The second line's tab goes to the second stop, 60, because the count carried over from the
    // first line.
    EXPECT_FLOAT_EQ(origin(1).x, 31);
    EXPECT_FLOAT_EQ(origin(3).x, 61);

    testing::internal::CaptureStderr();
    // A carriage return is no line break. It is logged as character 13 and drawn with the '?'
    // glyph between the two letters.
    lay("A\rB");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Illegal character 13"), std::string::npos);
    ASSERT_EQ(mesh.quadCount, 3);
    EXPECT_FLOAT_EQ(firstU(1), uOf(16));

    testing::internal::CaptureStderr();
    // U+2019 is replaced without any log by the glyph at atlas x 30, which advances 4. The next
    // 'A' therefore starts at 10 + 4 plus its offset of 1.
    lay("A\xE2\x80\x99"
        "A");
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("Illegal"), std::string::npos);
    ASSERT_EQ(mesh.quadCount, 3);
    EXPECT_FLOAT_EQ(firstU(1), uOf(30));
    EXPECT_FLOAT_EQ(origin(2).x, 10 + 4 + 1);
    // Variation selectors vanish without a trace.
    EXPECT_EQ(font->widthOfText("A\xEF\xB8\x8F"
                                "B",
                                1, 0),
              17);
}

TEST_F(TextTest, ACharacterWithoutGlyphOrSubstituteShowsNothing) {
    // With '?' erased there is no substitute. 'Z' (character 90) is logged and gets no quad and no
    // advance, so the width is 20 from the two 'A's.
    font->glyphs.erase('?');
    testing::internal::CaptureStderr();
    ExpectPoint(lay("AZA"), 20, 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Illegal character 90"), std::string::npos);
    EXPECT_EQ(mesh.quadCount, 2);
}

TEST_F(TextTest, StrikethroughQuads) {
    const PuxColor blue{0, 0, 1, 1};
    // Quad 2 is the strike quad, and its positions begin at float 16.
    lay("AB", 0, nullptr, blue, 10);
    ASSERT_EQ(mesh.quadCount, 3);
    // The strike runs from x 1 to 16 and from y -24 to -22, so it is 2 high.
    ExpectPoint(PuxPoint(mesh.positions[16], mesh.positions[17]), 1, -24);
    ExpectPoint(PuxPoint(mesh.positions[18], mesh.positions[19]), 16, -24);
    ExpectPoint(PuxPoint(mesh.positions[22], mesh.positions[23]), 16, -22);
    // With inset 10, all four corners sample the same u, 27/32, inside the dash glyph.
    for (int32_t corner = 0; corner < 4; corner++)
        EXPECT_NEAR(mesh.texCoords[16 + corner * 2], 27.0f / 32.0f, 1e-6f) << corner;
    EXPECT_EQ(std::vector<float>(mesh.colors + 32, mesh.colors + 36), (std::vector<float>{0, 0, 1, 1}));

    // Without an inset the whole dash is used.
    lay("AB", 0, nullptr, blue, 0);
    // With inset 0 the dash is sampled from its first texel at atlas x 24.
    EXPECT_FLOAT_EQ(mesh.texCoords[16], uOf(24));

    // The same quad count reuses the arrays; the slot a line of spaces leaves is cleared.
    const float* positions = mesh.positions;
    lay("A\n  ", 0, nullptr, blue, 10);
    ASSERT_EQ(mesh.quadCount, 3);
    EXPECT_EQ(mesh.positions, positions);
    for (int32_t i = 0; i < 8; i++)
        EXPECT_EQ(mesh.positions[2 * 8 + i], 0) << i;
    for (int32_t i = 0; i < 16; i++)
        EXPECT_EQ(mesh.colors[2 * 16 + i], 0) << i;
}

TEST_F(TextTest, AMissingDashDropsOnlyTheStrikethrough) {
    // Exactly one logged error is allowed, and it is checked below.
    allowedErrors = 1;
    font->glyphs.erase('-');
    font->strikethroughChar = 'Z';
    // Neither the dash nor 'Z' has a glyph. The strike slot is still counted but left zero, while
    // the glyphs are laid out as usual.
    lay("AB", 0, nullptr, White, 10);
    ASSERT_EQ(app.errors.size(), 1u);
    EXPECT_NE(app.errors[0].find("PuxBitmapFont: Missing strikethrough character"), std::string::npos);
    ASSERT_EQ(mesh.quadCount, 3);
    EXPECT_EQ(mesh.positions[16], 0);
}

TEST_F(TextTest, LongTextsStopAtWhatSixteenBitIndicesAddress) {
    const std::string many(20000, 'A');
    // Measuring has no cap: 20000 × 10 = 200000.
    EXPECT_EQ(font->widthOfText(many.c_str(), 1, 0), 200000);
    // Layout stops at PuxTextMaxQuads. Four vertices per quad put the highest index at 65535, the
    // largest 16-bit value.
    lay(many.c_str());
    ASSERT_EQ(mesh.quadCount, PuxTextMaxQuads);
    uint16_t highest = 0;
    for (int32_t i = 0; i < PuxTextMaxQuads * 6; i++)
        highest = std::max(highest, mesh.indices[i]);
    EXPECT_EQ(highest, 65535);
    EXPECT_FLOAT_EQ(origin(PuxTextMaxQuads - 1).x, float((PuxTextMaxQuads - 1) * 10 + 1));
}

// --- text sprites ---

TEST_F(TextTest, ASpriteStartsLaidOutAndStrikethroughFlagsBecomeItsColour) {
    // The strikethrough flag is removed from layoutFlags and kept only as a strikethrough colour
    // with red 0, alpha 160/255 and inset 10.
    PuxTextSprite* struck = sprite("AB", PuxTextStrikethrough | PuxTextCenter, PuxPoint(5, 6));
    EXPECT_EQ(struck->type, 0x10Bu);
    EXPECT_STREQ(struck->className(), "PuxTextSprite");
    EXPECT_EQ(struck->layoutFlags, uint32_t(PuxTextCenter));
    EXPECT_FLOAT_EQ(struck->strikethroughColor.a, 160.0f / 255.0f);
    EXPECT_FLOAT_EQ(struck->strikethroughColor.r, 0);
    EXPECT_FLOAT_EQ(struck->strikethroughInset, 10);
    EXPECT_EQ(struck->charCount, 2);
    ExpectPoint(struck->contentSize(), 17, 0);
    ExpectPoint(struck->position(), 5, 6);
    // A new sprite starts with a quad limit of 99999, far above what this text needs.
    EXPECT_EQ(struck->visibleQuadLimit, 99999);
    EXPECT_EQ(struck->text()->cString(), std::string("AB"));
    ASSERT_NE(struck->drawable, nullptr);
    EXPECT_EQ(struck->drawable->shader, library.shaderWithID(5));

    // A single struck word shows its strikethrough: all three quads are drawn.
    const std::vector<QYTestRecordedDraw> draws = record([&] { struck->render(); });
    ASSERT_EQ(draws.size(), 1u);
    // 18 indices = 3 quads × 6: two glyphs and the strike.
    EXPECT_EQ(draws[0].count, 18u);
    ASSERT_EQ(draws[0].values.textures.count("colorMap"), 1u);
    EXPECT_EQ(draws[0].values.textures.at("colorMap").width, 32u);

    // With no font, no sprite is made.
    EXPECT_EQ(PuxTextSprite::newWithFont(nullptr, text("AB"), 1, White, 0, PuxPoint(0, 0)), nullptr);
    PuxTextSprite* made = font->createTextSprite(text("A"), 1, White, 0, PuxPoint(0, 0));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->font, font);
}

TEST_F(TextTest, ShadowAndOutlineSettersDropInvisibleModes) {
    PuxTextSprite* label = sprite("AB");
    // A zero offset or a fully transparent colour leaves the shadow off (mode 0). An outline of
    // size 0 likewise leaves the outline off.
    label->setDropShadow(1, PuxPoint(0, 0), White);
    EXPECT_EQ(label->shadowMode, 0);
    label->setDropShadow(1, PuxPoint(2, -2), PuxColor{0, 0, 0, 0});
    EXPECT_EQ(label->shadowMode, 0);
    label->setDropShadow(2, PuxPoint(2, -2), White);
    EXPECT_EQ(label->shadowMode, 2);
    label->setOutline(1, White, 0);
    EXPECT_EQ(label->outlineMode, 0);
    label->setOutline(1, White, 1.5f);
    EXPECT_EQ(label->outlineMode, 1);
    // A transparent strikethrough colour is refused with false.
    EXPECT_FALSE(label->setStrikethrough(NoColour, 3));
    EXPECT_TRUE(label->setStrikethrough(White, 3));
    // The strikethrough waits for the next layout.
    EXPECT_EQ(label->mesh.quadCount, 2);
    // setAlignment lays the text out again, which adds the strike quad.
    label->setAlignment(0);
    EXPECT_EQ(label->mesh.quadCount, 3);
}

TEST_F(TextTest, ScaleLaysOutAgainOnlyWithAWrapWidth) {
    PuxTextSprite* plain = sprite("AB");
    // Without a wrap width the layout ignores scale, so the content stays 17. With one, it is laid
    // out again: 17 × 2 = 34, then setScaleXY uses x, giving 17 × 3 = 51.
    plain->setScale(2);
    ExpectPoint(plain->contentSize(), 17, 0);
    PuxTextSprite* wrapped = sprite("AB", 100);
    wrapped->setScale(2);
    ExpectPoint(wrapped->contentSize(), 34, 0);
    wrapped->setScaleXY(3, 1);
    ExpectPoint(wrapped->contentSize(), 51, 0);
    EXPECT_FLOAT_EQ(wrapped->scale(), 3);
}

TEST_F(TextTest, TheQuadLimitRevealsGlyphsThenTheStrikethrough) {
    PuxTextSprite* label = sprite("AB");
    label->setStrikethrough(White, 10);
    label->setAlignment(0);
    // Each pair is a quad limit and the indices drawn. Limit 1 shows 'A' (6), limit 2 shows both
    // glyphs and the strike (18), and limit 0 draws nothing.
    const std::vector<std::pair<int32_t, uint32_t>> limits = {{1, 6}, {2, 18}, {0, 0}, {99999, 18}};
    for (const auto& [limit, indices] : limits) {
        SCOPED_TRACE(limit);
        label->visibleQuadLimit = limit;
        // Setting meshChanged makes the sprite send the mesh again under the new limit.
        label->meshChanged = true;
        const std::vector<QYTestRecordedDraw> draws = record([&] { label->render(); });
        const uint32_t drawn = draws.empty() ? 0 : draws[0].count;
        EXPECT_EQ(drawn, indices);
    }
}

TEST_F(TextTest, OutlineAndShadowPassesComeInTheirOrderWithTheirColours) {
    PuxTextSprite* label = sprite("AB", 0, PuxPoint(100, 50));
    label->setColor(PuxColor{1, 1, 1, 0.5f});
    label->tint = PuxColor{0.5f, 1, 1, 1};
    label->setOutline(1, PuxColor{1, 0, 0, 0.8f}, 2);
    label->setDropShadow(1, PuxPoint(3, -4), PuxColor{0, 0, 1, 1});
    const std::vector<QYTestRecordedDraw> draws = record([&] { label->render(); });
    // Outline mode 1 redraws the text 8 times at offsets of ±2, then the shadow at (3, -4), then
    // the text itself, in the order of offsets below.
    ASSERT_EQ(draws.size(), 10u);
    const std::vector<PuxPoint> offsets = {
        PuxPoint(-2, -2), PuxPoint(-2, 0), PuxPoint(-2, 2), PuxPoint(2, -2), PuxPoint(2, 0),
        PuxPoint(2, 2),   PuxPoint(0, 2),  PuxPoint(0, -2), PuxPoint(3, -4), PuxPoint(0, 0)};
    for (size_t i = 0; i < draws.size(); i++) {
        SCOPED_TRACE(i);
        const std::vector<float> matrix = constant(draws[i], "modelViewMatrix");
        ASSERT_EQ(matrix.size(), 16u);
        EXPECT_FLOAT_EQ(matrix[12], 100 + offsets[i].x);
        EXPECT_FLOAT_EQ(matrix[13], 50 + offsets[i].y);
        const std::vector<float> colour = constant(draws[i], "color");
        // Each colour is multiplied by the tint and by the label's alpha 0.5. The outline
        // (1,0,0,0.8) becomes (0.5,0,0,0.4), the shadow becomes (0,0,1,0.5), and the text becomes
        // (0.5,1,1,0.5).
        const std::vector<float> expected = i < 8    ? std::vector<float>{0.5f, 0, 0, 0.4f}
                                            : i == 8 ? std::vector<float>{0, 0, 1, 0.5f}
                                                     : std::vector<float>{0.5f, 1, 1, 0.5f};
        EXPECT_EQ(colour, expected);
        // Drawing the outline as extra passes leaves the shader stroke at zero.
        EXPECT_EQ(constant(draws[i], "strokeSize"), (std::vector<float>{0, 0}));
    }
}

TEST_F(TextTest, ShaderDrawnOutlineAndShadowAreValuesOfOneDraw) {
    PuxTextSprite* label = sprite("AB");
    label->setOutline(2, PuxColor{1, 0, 0, 1}, 1.5f);
    label->setDropShadow(2, PuxPoint(3, -4), PuxColor{0, 0, 1, 1});
    const std::vector<QYTestRecordedDraw> draws = record([&] { label->render(); });
    // Mode 2 leaves outline and shadow to the shader. One draw carries stroke colour and size, and
    // shadow colour and distance, as constants.
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(constant(draws[0], "strokeColor"), (std::vector<float>{1, 0, 0, 1}));
    EXPECT_EQ(constant(draws[0], "strokeSize"), (std::vector<float>{1.5f, 1.5f}));
    EXPECT_EQ(constant(draws[0], "shadowColor"), (std::vector<float>{0, 0, 1, 1}));
    EXPECT_EQ(constant(draws[0], "shadowDist"), (std::vector<float>{3, -4}));
}

TEST_F(TextTest, HiddenSpritesDrawNothingAndChildrenFollowTheAdjustedPoint) {
    // Vertical centring of two lines (height 20) moves the drawn y from 50 to 60.
    PuxTextSprite* parent = sprite("A\nB", PuxTextVerticalCenter, PuxPoint(100, 50));
    PuxTextSprite* child = sprite("A", 0, PuxPoint(1, 2));
    parent->children = PuxNewKept<PuxList<PuxRenderNode*>>();
    parent->children->addObject(child);
    std::vector<QYTestRecordedDraw> draws = record([&] { parent->render(); });
    ASSERT_EQ(draws.size(), 2u);
    // The text is centred on its position: y moves up by half its height of 20.
    EXPECT_FLOAT_EQ(constant(draws[0], "modelViewMatrix")[13], 60);
    // The child is drawn at the parent's adjusted point (100, 60) plus its own (1, 2).
    EXPECT_FLOAT_EQ(constant(draws[1], "modelViewMatrix")[12], 101);
    EXPECT_FLOAT_EQ(constant(draws[1], "modelViewMatrix")[13], 62);

    // A hidden parent draws neither itself nor its child.
    parent->setHidden(true);
    EXPECT_TRUE(record([&] { parent->render(); }).empty());
}

TEST_F(TextTest, RotationTurnsAboutTheAdjustedPointAndTheContentScaleEnlarges) {
    PuxRecordingScreenMetrics metrics;
    // Screen metrics with scale 2 enlarge the drawn content.
    metrics.scale = 2;
    PuxSetScreenMetrics(&metrics);
    PuxTextSprite* label = sprite("A\nB", PuxTextVerticalCenter, PuxPoint(100, 50));
    label->setRotation(90);
    const std::vector<QYTestRecordedDraw> draws = record([&] { label->render(); });
    ASSERT_EQ(draws.size(), 1u);
    const std::vector<float> matrix = constant(draws[0], "modelViewMatrix");
    ASSERT_EQ(matrix.size(), 16u);
    // The turn keeps the translation at the adjusted point (100, 60).
    EXPECT_NEAR(matrix[12], 100, 1e-4f);
    EXPECT_NEAR(matrix[13], 60, 1e-4f);
    // A quarter turn clockwise scaled by 2: x maps to -y.
    EXPECT_NEAR(matrix[0], 0, 1e-5f);
    EXPECT_NEAR(matrix[1], -2, 1e-5f);
    EXPECT_NEAR(matrix[4], 2, 1e-5f);
}

TEST_F(TextTest, BoundingBoxesFollowTheBoxFlags) {
    struct BoxCase {
        uint32_t flags;
        float x0, y0, x1, y1;
    };
    // PuxTextRight alone gives a box centred on the position, ±8.5 for width 17.
    // PuxTextBoxFromOrigin makes the box start at the position instead.
    const std::vector<BoxCase> cases = {
        {PuxTextRight, -8.5f, 0, 8.5f, 0},
        {PuxTextRight | PuxTextBoxFromOrigin, 0, 0, 17, 0},
    };
    for (const BoxCase& c : cases) {
        const PuxRect box = sprite("AB", c.flags)->boundingBox();
        EXPECT_FLOAT_EQ(box.origin.x, c.x0);
        EXPECT_FLOAT_EQ(box.origin.y, c.y0);
        EXPECT_FLOAT_EQ(box.corner.x, c.x1);
        EXPECT_FLOAT_EQ(box.corner.y, c.y1);
    }
    // Vertical centring at height 20 spans y -10 to 10.
    const PuxRect centred = sprite("A\nB", PuxTextVerticalCenter)->boundingBox();
    EXPECT_FLOAT_EQ(centred.origin.y, -10);
    EXPECT_FLOAT_EQ(centred.corner.y, 10);
    // A sprite with no font or text has a box of zero size at its position.
    PuxTextSprite* bare = keep(PuxNewKept<PuxTextSprite>());
    bare->setPosition(PuxPoint(3, 4));
    const PuxRect empty = bare->boundingBox();
    ExpectPoint(empty.origin, 3, 4);
    ExpectPoint(empty.corner, 3, 4);
}

TEST_F(TextTest, ANullTextKeepsTheLayoutAndLeavesNothingToReadLater) {
    PuxTextSprite* label = sprite("AB");
    // A null text clears the count and the text but keeps the old mesh and size, and nothing is
    // drawn.
    label->setText(nullptr);
    EXPECT_EQ(label->charCount, 0);
    EXPECT_EQ(label->text(), nullptr);
    ExpectPoint(label->contentSize(), 17, 0);
    EXPECT_TRUE(record([&] { label->render(); }).empty());
    // Laying out again with no text gives the empty-text answer, (0, 20).
    label->setAlignment(PuxTextCenter);
    ExpectPoint(label->contentSize(), 0, 20);
    // Setting text lays it out at once: 'A' is 10 wide.
    label->setText(text("A"));
    ExpectPoint(label->contentSize(), 10, 0);
}

TEST_F(TextTest, ATrueTypeSpriteFollowsItsAtlas) {
    // buildCount counts how often the font's atlas has been built. The sprite stores the count it
    // last laid out with, in fontBuildCount.
    PuxBitmapFont* trueType = PuxBitmapFont::fontWithTrueTypeData(TrueTypeTestFontData(), 16, 0, 0, 0, 1);
    ASSERT_NE(trueType, nullptr);
    ASSERT_NE(trueType->face, nullptr);
    PuxTextSprite* label =
        keep(PuxTextSprite::newWithFont(trueType, text("AB"), 1, White, 0, PuxPoint(0, 0)));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->fontBuildCount, trueType->buildCount);
    EXPECT_EQ(label->mesh.quadCount, 2);
    // Two quads, 12 indices.
    EXPECT_EQ(record([&] { label->render(); }).at(0).count, 12u);

    // Another text of the font adds a glyph: the atlas is built again, and the sprite makes its
    // drawable and layout again at its next draw.
    const int32_t before = trueType->buildCount;
    // A glyph added through any text rebuilds the atlas. At its next render the sprite sees the
    // count has changed, makes its drawable and layout again, and still draws two quads.
    trueType->ensureGlyphs("Q");
    std::vector<QYTestRecordedDraw> draws = record([&] { label->render(); });
    EXPECT_GT(trueType->buildCount, before);
    EXPECT_EQ(label->fontBuildCount, trueType->buildCount);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].count, 12u);

    // Its own new character: laid out with the new glyph and drawn.
    EXPECT_EQ(trueType->glyphs.count('Z'), 0u);
    // setText adds the sprite's missing glyphs to the font before layout, so 'Z' gets a quad.
    label->setText(text("ABZ"));
    EXPECT_EQ(trueType->glyphs.count('Z'), 1u);
    EXPECT_EQ(label->mesh.quadCount, 3);
    draws = record([&] { label->render(); });
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].count, 18u);
    EXPECT_EQ(label->fontBuildCount, trueType->buildCount);
}

// --- button labels ---

void TextExpectRect(PuxRect actual, float x0, float y0, float x1, float y1) {
    EXPECT_FLOAT_EQ(actual.origin.x, x0);
    EXPECT_FLOAT_EQ(actual.origin.y, y0);
    EXPECT_FLOAT_EQ(actual.corner.x, x1);
    EXPECT_FLOAT_EQ(actual.corner.y, y1);
}

TEST_F(TextTest, ButtonLabelsSizeTheButton) {
    // A 20 × 10 button with no image.
    PuxButton* button = keep(PuxButton::newWithRect(PuxRect{PuxPoint(0, 0), PuxPoint(20, 10)}, nullptr, 1));
    EXPECT_EQ(button->labelText(), nullptr);
    // Without a label the label operations leave the button as it is.
    button->setLabelText(text("A"));
    button->setLabelPosition(PuxPoint(1, 1));
    button->setLabelColor(White);
    button->removeLabel();
    ExpectPoint(button->contentSize(), 20, 10);
    // A name that gives no font makes no label and changes nothing.
    button->setLabel(text("AB"), text("missing"), PuxPoint(0, 0));
    EXPECT_EQ(button->label, nullptr);
    ExpectPoint(button->contentSize(), 20, 10);

    button->setLabel(text("AB"), text("test"), PuxPoint(0, 0));
    ASSERT_NE(button->label, nullptr);
    // A label is centred by default, so both hitRect and baseHitRect span ±8.5 around the origin.
    EXPECT_EQ(button->label->layoutFlags, uint32_t(PuxTextCenter));
    EXPECT_STREQ(button->labelText()->cString(), "AB");
    ExpectPoint(button->contentSize(), 17, 0);
    TextExpectRect(button->hitRect, -8.5f, 0, 8.5f, 0);
    TextExpectRect(button->baseHitRect, -8.5f, 0, 8.5f, 0);

    button->setLabelPosition(PuxPoint(3, 4));
    ExpectPoint(button->label->position(), 3, 4);
    button->setLabelText(text("A"));
    ExpectPoint(button->contentSize(), 10, 0);
    button->setLabelColor(PuxColor{1, 0, 0, 1});
    EXPECT_FLOAT_EQ(button->label->color().g, 0);
    // setAlignment passes through to the label. With PuxTextBoxFromOrigin the hit rect becomes 0
    // to 10.
    button->setAlignment(PuxTextBoxFromOrigin);
    EXPECT_EQ(button->label->layoutFlags, uint32_t(PuxTextBoxFromOrigin));
    TextExpectRect(button->hitRect, 0, 0, 10, 0);

    // The label is drawn with the button.
    EXPECT_EQ(record([&] { button->render(); }).size(), 1u);

    button->setLabelWithFont(text("AB"), font, PuxPoint(0, 0));
    ExpectPoint(button->contentSize(), 17, 0);
    // Removing the label leaves the content size at zero, not at the 20 × 10 of the original rect.
    button->removeLabel();
    EXPECT_EQ(button->label, nullptr);
    ExpectPoint(button->contentSize(), 0, 0);
}

} // namespace
