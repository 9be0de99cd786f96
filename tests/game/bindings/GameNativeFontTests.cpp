// The font natives run by scripts in a launched game: the embedded TrueType font, a font file
// that cannot be read, the font metrics a script sets and the image glyphs it adds.
#include "tests/support/game/GameHarness.h"

#include "game/bindings/GameGameNatives.h"

#include "engine/foundation/PuxObject.h"
#include "engine/foundation/PuxString.h"
#include "engine/scene/PuxBitmapFont.h"
#include "sprig/vm/PuxSprigHost.h"
#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigNativePtr.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each test launches a game whose defines and boot scripts are empty loose files, so the game
// state a test checks comes from the launch and from the scripts the test runs itself.
class GameNativeAFontTest : public GameHarnessTest {
protected:
    void SetUp() override {
        GameHarnessTest::SetUp();
        useLooseFiles({{"scripts/defines.sprig", ""}, {"scripts/boot.sprig", ""}});
        ASSERT_TRUE(launch());
    }

    static Sprig::Value run(const std::string& source) {
        Sprig::Value result{};
        PuxSprigExecString(&result, source.c_str(), false, false, "test", 1);
        return result;
    }

    // The engine object a script's value wraps, or null.
    static PuxObject* wrapped(const Sprig::Value& value) {
        // Checking the type and the native block before the dereference keeps ints, nulls and
        // pointer values without a native block from being read as objects.
        if (value.type != Sprig::TypePointer || value.nativePointer() == nullptr) return nullptr;
        return value.nativePointer()->object;
    }
};

TEST_F(GameNativeAFontTest, TheSystemFontIsTheEmbeddedTrueTypeFontWithAHeight) {
    // The font is stored in ::font as well as returned, so the C++ checks and the later fontProp
    // script see the same object.
    const Sprig::Value font = run("::font <- createFont(\"system\", 20)\nreturn ::font");
    PuxObject* object = wrapped(font);
    ASSERT_NE(object, nullptr);
    // The static_cast below is only valid once this assertion has confirmed the object is a bitmap
    // font.
    ASSERT_EQ(object->typeId(), uint32_t(PuxTypeBitmapFont));
    auto* bitmapFont = static_cast<PuxBitmapFont*>(object);
    EXPECT_TRUE(bitmapFont->isTrueType);
    EXPECT_EQ(bitmapFont->size, 20);
    ASSERT_NE(bitmapFont->name, nullptr);
    // Asking for "system" gives a font named FONTDATA, not one named after the requested name.
    EXPECT_STREQ(bitmapFont->name->cString(), "FONTDATA");

    const Sprig::Value height = run("return fontProp(::font, \"height\")");
    ASSERT_EQ(height.type, Sprig::TypeInt);
    // The "height" property reports the font's lineHeight.
    EXPECT_EQ(height.intValue(), bitmapFont->lineHeight);
    EXPECT_GT(height.intValue(), 0);
    // Other property names answer nothing, without an error.
    EXPECT_EQ(run("return fontProp(::font, \"width\")").type, Sprig::TypeNull);
    // The usage error text begins with "fontProp(", so a count of zero shows that neither call
    // logged it.
    EXPECT_EQ(logCount("fontProp("), 0);
}

TEST_F(GameNativeAFontTest, AMissingFontFileIsReportedAndStillGivesAPointerTheFontNativesRefuse) {
    // Called directly: a script's run ends at the reported error, before it could keep the result.
    Sprig::Thread* thread = Sprig::newThread();
    ASSERT_NE(thread, nullptr);
    Sprig::pushString(thread, "missing.ttf");
    Sprig::pushInt(thread, 12);
    // The native takes the two values pushed above and returns 1 with the font left on the thread,
    // which popValue takes before the thread is released.
    EXPECT_EQ(GameGameNatives::createFont(thread, 2), 1);
    Sprig::Value font{};
    Sprig::popValue(&font, thread);
    PuxRelease(thread);
    EXPECT_EQ(font.type, Sprig::TypePointer);
    EXPECT_EQ(logCount("File missing.ttf not found."), 1);
    // As ::font, the unloadable font can be passed to the other natives in the cases below.
    setGlobal("font", font);

    struct Case {
        const char* call;
        const char* usage;
    };
    // The first three calls pass the unloaded font, the next two pass a number where a name or
    // table belongs, and the last passes a number as the font name.
    const Case cases[] = {
        {"fontProp(::font, \"height\")", "fontProp(font,prop)"},
        {"fontProps(::font, {spacing = 1})", "fontProps(font,props_table)"},
        {"fontAddImage(::font, 300, \"sheet:frame\", point(0, 0), 1.0, 10)",
         "fontAddImage(font,code,image,offset,size,advance)"},
        {"fontProp(createFont(\"system\", 12), 7)", "fontProp(font,prop)"},
        {"fontProps(createFont(\"system\", 12), 7)", "fontProps(font,props_table)"},
        {"createFont(7, 12)", "createFont(font_name_ttf,font_size[,outline])"},
    };
    for (const Case& entry : cases) {
        // Several cases share the same usage text, so each call is judged by the count it adds,
        // not by the total.
        const int32_t before = logCount(entry.usage);
        run(entry.call);
        EXPECT_EQ(logCount(entry.usage), before + 1) << entry.call;
    }
}

TEST_F(GameNativeAFontTest, FontPropsSetTheMetricsOutlineTheFontAndNameUnknownKeys) {
    run("::font <- createFont(\"system\", 16)\n"
        "fontProps(::font, {lineSpacing = 30, lineSpacingGap = 2.9, baseLine = -3,\n"
        "  spacing = 4, spaceSpacing = 5, indent = 6, bogus = 1})\n");
    const Sprig::Value font = run("return ::font");
    // wrapped() can return null, and a static_cast of null stays null, so the assertion below
    // catches a missing font.
    auto* bitmapFont = static_cast<PuxBitmapFont*>(wrapped(font));
    ASSERT_NE(bitmapFont, nullptr);
    EXPECT_EQ(bitmapFont->lineHeight, 30);
    // The gap is truncated to an integer: 2.9 is stored as 2.
    EXPECT_EQ(bitmapFont->lineGap, 2);
    EXPECT_EQ(bitmapFont->baseLine, -3);
    EXPECT_EQ(bitmapFont->spacing, 4);
    EXPECT_EQ(bitmapFont->spaceSpacing, 5);
    EXPECT_EQ(bitmapFont->indent, 6);
    // The unknown key is reported by name, while the known keys in the same table are still
    // applied.
    EXPECT_EQ(logCount("Unknown font props: bogus"), 1);
    // After lineSpacing is set, "height" follows it and reports 30.
    EXPECT_EQ(run("return fontProp(::font, \"height\")").intValue(), 30);

    EXPECT_EQ(bitmapFont->shaderId, 5);
    // The build count is sampled first, so its rise shows that setting the outline rebuilds the
    // font.
    const int32_t builds = bitmapFont->buildCount;
    run("fontProps(::font, {outline = 0})");
    EXPECT_EQ(bitmapFont->shaderId, 21);
    EXPECT_EQ(bitmapFont->glyphMargins.top, 1);
    EXPECT_EQ(bitmapFont->glyphMargins.left, 1);
    EXPECT_EQ(bitmapFont->glyphMargins.bottom, 2);
    EXPECT_EQ(bitmapFont->glyphMargins.right, 1);
    EXPECT_GT(bitmapFont->buildCount, builds);
}

TEST_F(GameNativeAFontTest, AnImageGlyphTheFontRefusesIsAScriptError) {
    run("::font <- createFont(\"system\", 16)");
    // Codes below 256 belong to the font's own characters.
    run("fontAddImage(::font, \"A\", \"sheet:frame\", point(0, 0), 1.0, 10)");
    // A string code and a number below 256 log different messages, and each is counted once.
    EXPECT_EQ(logCount("Char code can't < 256"), 1);
    run("fontAddImage(::font, 65, \"sheet:frame\", point(0, 0), 1.0, 10)");
    EXPECT_EQ(logCount("Char code can't be 0 or < 256"), 1);
}

} // namespace

namespace {

TEST_F(GameNativeAFontTest, UnusualSizesAndOutlinesStillGiveFontsThatBuild) {
    const char* const calls[] = {"createFont(\"system\", 0)", "createFont(\"system\", -8)",
                                 "createFont(\"system\", 2000, -3)", "createFont(\"system\", 12, 99.5)"};
    for (const char* call : calls) {
        // Clearing ::font first means a failed create would leave null, so the pointer check is
        // about this call alone.
        run(std::string("::font <- null\n::font <- ") + call);
        EXPECT_EQ(run("return ::font").type, Sprig::TypePointer) << call;
        // Each unusual font then has its outline changed and its height read.
        run("fontProps(::font, {outline = 1})\nfontProp(::font, \"height\")");
    }
    // A bitmap font without a name has nothing to load, and says which.
    run("createFont(null)");
    EXPECT_EQ(logCount("Can't load font \"\""), 1);
}

} // namespace
