// The shader library on the recording device with the Vulkan API id, reading the real programs
// beside the test executable: the id cache and its fallbacks, the table's programs, blend words,
// defaults and varying-colour variants, preset registration, descriptor resolution and variants.
#include "tests/engine/graphics/PuxDrawableTestFixture.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxFileServices.h"
#include "engine/foundation/PuxNumber.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxShaderLibrary.h"
#include "platform/graphics/QYShader.h"
#include "runtime/KZCollection.h"
#include "runtime/KZNumber.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The byte length is used so the whole string is kept, including any zero bytes. A null string
// gives an empty string.
std::string shaderLibraryBytesOf(KZString* string) {
    return string != nullptr ? std::string(KZStringGetCStringPtr(string),
                                           static_cast<size_t>(KZStringGetByteLength(string)))
                             : std::string();
}

// The whole compiled program file is read from the resources folder. A missing file gives an empty
// string, which is why the test also checks that the fragment program is not empty.
std::string shaderLibraryProgramFile(const char* name) {
    const std::string path = std::string(PuxResourcesFolder()->cString()) + "/" + name + ".spv";
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The lookup is in the platform shader's defaults dictionary by constant key. The answer is null
// when there is no dictionary or no such key.
void* defaultValue(PuxShader* shader, const char* name) {
    void* values = QYShaderGetDefaultValues(shader->graphicsShader()->platformShader);
    return values != nullptr ? KZDictionaryGetObject(values, KZStringGetConstantString(name, true)) : nullptr;
}

// The number is cast into at most 16 floats with the same type word that the modelViewProj
// constant uses, then trimmed to the count the cast reports.
std::vector<float> shaderLibraryFloatsOf(void* number) {
    if (number == nullptr) return {};
    std::vector<float> values(16);
    const uint32_t count = KZNumberCastValue(static_cast<KZNumber*>(number), values.data(), 0x98004004);
    values.resize(count);
    return values;
}

PuxString* text(const char* value) {
    return PuxNew<PuxString>(value);
}

// A real library, built from the table, is installed for each test. The message after the fatal
// check is streamed only when the check fails, so front() is read only on a non-empty list.
class ShaderLibraryTest : public DrawableTest {
protected:
    void SetUp() override {
        DrawableTest::SetUp();
        library = new PuxShaderLibrary();
        PuxSharedShaderLibrary = library;
    }
    void TearDown() override {
        PuxSharedShaderLibrary = nullptr;
        delete library;
        EXPECT_TRUE(app.fatals.empty()) << app.fatals.front();
        DrawableTest::TearDown();
    }
    bool warned(const std::string& expected) const {
        for (const std::string& warning : app.warnings)
            if (warning.find(expected) != std::string::npos) return true;
        return false;
    }
    bool reported(const std::string& expected) const {
        for (const std::string& error : app.errors)
            if (error.find(expected) != std::string::npos) return true;
        return false;
    }

    PuxShaderLibrary* library = nullptr;
};

// Ids 300 and -1 are out of range, and both answer shader 0.
TEST_F(ShaderLibraryTest, IdsOutOfRangeOrWithoutAShaderFallBack) {
    // The application shows the errors; nothing escalates to its fatal hook.
    app.errorAnswer = PuxStatusHandled;
    PuxShader* zero = library->shaderWithID(0);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(library->shaderWithID(300), zero);
    EXPECT_TRUE(reported("PuxShaderLibrary: Shader ID 300 is out of range.")) << app.errors.size();
    EXPECT_EQ(library->shaderWithID(-1), zero);

    // An id in range without a shader, as a typo in a script gives, is reported and answers the
    // "Normal" shader instead of ending the program.
    PuxShader* normal = library->shaderWithID(2);
    EXPECT_EQ(library->shaderWithID(40), normal);
    EXPECT_TRUE(reported("PuxShaderLibrary: Failed to load shader ID 40"));
    EXPECT_EQ(library->shaders[40], nullptr);
    allowedErrors = app.errors.size();
    EXPECT_EQ(allowedErrors, 3u);
}

// The platform shader's programs are the exact bytes of the .spv files beside the executable.
TEST_F(ShaderLibraryTest, TheTableBuildsProgramsBlendWordsAndVariants) {
    PuxShader* normal = library->shaderWithID(2);
    ASSERT_NE(normal, nullptr);
    QYShader* platform = normal->graphicsShader()->platformShader;
    EXPECT_EQ(shaderLibraryBytesOf(platform->vertexSource),
              shaderLibraryProgramFile("TextureWithSolidColorVertex"));
    EXPECT_EQ(shaderLibraryBytesOf(platform->fragmentSource),
              shaderLibraryProgramFile("FillTextureFragment"));
    EXPECT_FALSE(shaderLibraryProgramFile("FillTextureFragment").empty());
    EXPECT_EQ(platform->blendState, 0x852109u);

    // Each row gives the expected blend word and varying-colour variant of one id. A variant of -1
    // means the shader has none.
    const struct {
        int32_t id;
        uint32_t blend;
        int32_t variant; // -1: none
    } rows[] = {{0, 0x852109, 4},   {1, 0x852109, 4},   {2, 0x852109, 5},   {3, 0x852109, 6},
                {4, 0x852109, -1},  {7, 0x812109, 11},  {8, 0xC02009, 12},  {9, 0x816009, 13},
                {10, 0xE12009, 14}, {12, 0xC02009, -1}, {15, 0x200100, -1}, {16, 0x852109, -1},
                {21, 0x852109, -1}, {22, 0x200100, -1}, {23, 0x200100, -1}, {24, 0x200100, -1},
                {25, 0x200100, -1}};
    for (const auto& row : rows) {
        PuxShader* shader = library->shaderWithID(row.id);
        ASSERT_NE(shader, nullptr) << row.id;
        EXPECT_EQ(shader->graphicsShader()->platformShader->blendState, row.blend) << row.id;
        EXPECT_NE(shader->graphicsShader()->platformShader->vertexSource, nullptr) << row.id;
        EXPECT_NE(shader->graphicsShader()->platformShader->fragmentSource, nullptr) << row.id;
        PuxShader* expected = row.variant >= 0 ? library->shaderWithID(row.variant) : nullptr;
        EXPECT_EQ(shader->varyingColorVariant.get(), expected) << row.id;
    }
    // The preset name with the "+VC" suffix resolves to the shader with id 12.
    EXPECT_EQ(library->resolveShader(text("Multiply+VC")), library->shaderWithID(12));
    EXPECT_EQ(library->shaderWithID(12)->graphicsShader()->platformShader->blendState, 0xC02009u);
}

// Values such as "$ProjectionMatrix" are stored as strings, not numbers. Shader 0 has no
// textureMatrix default at all.
TEST_F(ShaderLibraryTest, DefaultValuesFollowTheTable) {
    PuxShader* outline = library->shaderWithID(21);
    EXPECT_EQ(shaderLibraryFloatsOf(defaultValue(outline, "strokeColor")), (std::vector<float>{1, 0, 0, 1}));
    EXPECT_EQ(shaderLibraryFloatsOf(defaultValue(outline, "shadowColor")), (std::vector<float>{0, 1, 0, 1}));
    EXPECT_EQ(shaderLibraryFloatsOf(defaultValue(outline, "strokeSize")), (std::vector<float>{2, 2}));
    EXPECT_EQ(shaderLibraryBytesOf(static_cast<KZString*>(defaultValue(outline, "projectionMatrix"))),
              "$ProjectionMatrix");

    PuxShader* normal = library->shaderWithID(2);
    EXPECT_EQ(shaderLibraryFloatsOf(defaultValue(normal, "color")), (std::vector<float>{1, 1, 1, 1}));
    EXPECT_EQ(shaderLibraryFloatsOf(defaultValue(normal, "blackLevel")), (std::vector<float>{0, 0, 0, 1}));
    EXPECT_EQ(shaderLibraryFloatsOf(defaultValue(normal, "pixelPerfect")), (std::vector<float>{0, 0}));
    EXPECT_EQ(shaderLibraryFloatsOf(defaultValue(normal, "textureMatrix")).size(), 16u);
    EXPECT_EQ(defaultValue(library->shaderWithID(0), "textureMatrix"), nullptr);

    PuxShader* lighting = library->shaderWithID(23);
    EXPECT_EQ(shaderLibraryFloatsOf(defaultValue(lighting, "highlightColor")),
              (std::vector<float>{0, 0, 0, 1}));
    EXPECT_EQ(shaderLibraryFloatsOf(defaultValue(lighting, "highlightPower")), (std::vector<float>{2}));
    PuxShader* distortion = library->shaderWithID(25);
    EXPECT_EQ(shaderLibraryFloatsOf(defaultValue(distortion, "distortionAmount")), (std::vector<float>{10}));
    EXPECT_EQ(shaderLibraryBytesOf(static_cast<KZString*>(defaultValue(distortion, "screenPitch"))),
              "$ScreenPixelPitch");
}

// Each kind of descriptor takes its own path: null gives null, a shader gives itself, a number is
// an id, and a string is a preset name.
TEST_F(ShaderLibraryTest, DescriptorsResolve) {
    PuxShader* normal = library->shaderWithID(2);
    EXPECT_EQ(library->resolveShader(nullptr), nullptr);
    EXPECT_EQ(library->resolveShader(normal), normal);
    EXPECT_EQ(library->resolveShader(PuxNew<PuxNumber>(7)), library->shaderWithID(7));
    EXPECT_EQ(library->resolveShader(text("Add")), library->shaderWithID(7));

    // An unknown name and an empty dictionary both answer Normal, and both log a warning.
    EXPECT_EQ(library->resolveShader(text("Nothing")), normal);
    EXPECT_TRUE(warned("Shader Library: Failed to resolve a shader or preset with descriptor 'Nothing'"));
    app.warnings.clear();
    EXPECT_EQ(library->resolveShader(PuxNew<PuxDictionary>()), normal);
    EXPECT_TRUE(warned("Shader Library: Failed to resolve a shader or preset with descriptor"));

    // A dictionary naming a shader makes a new shader whose prototype is Normal. It shares
    // Normal's graphics shader, and its varying-colour variant is shader 5.
    auto* descriptor = PuxNew<PuxDictionary>();
    descriptor->set(text("shader"), text("Normal"));
    PuxShader* resolved = library->resolveShader(descriptor);
    ASSERT_NE(resolved, nullptr);
    EXPECT_NE(resolved, normal);
    EXPECT_EQ(resolved->prototype.get(), normal);
    EXPECT_EQ(resolved->graphicsShader(), normal->graphicsShader());
    EXPECT_EQ(resolved->varyingColorVariant.get(), library->shaderWithID(5));
}

// The library starts with 15 presets, from "Normal" to "PixelOutline".
TEST_F(ShaderLibraryTest, PresetsRegisterOnceAndResolveByName) {
    ASSERT_EQ(library->presetNames->count(), 15);
    EXPECT_STREQ(library->presetNames->objectAtIndex(0)->cString(), "Normal");
    EXPECT_STREQ(library->presetNames->objectAtIndex(14)->cString(), "PixelOutline");

    // Without the replace flag a duplicate only warns, and the old mapping stays. With the flag
    // the name moves to id 7, and the count does not change.
    library->registerPreset(text("Normal"), 7, false);
    EXPECT_TRUE(warned("Shader Library: Duplicate shader name 'Normal'"));
    EXPECT_EQ(library->resolveShader(text("Normal")), library->shaderWithID(2));
    library->registerPreset(text("Normal"), 7, true);
    EXPECT_EQ(library->resolveShader(text("Normal")), library->shaderWithID(7));
    EXPECT_EQ(library->presetNames->count(), 15);
    // Neither a call with id 0 nor one with a null name adds a preset.
    library->registerPreset(text("Ignored"), 0, false);
    library->registerPreset(nullptr, 3, false);
    EXPECT_EQ(library->presetNames->count(), 15);

    app.warnings.clear();
    // An unknown preset name answers Normal and logs a warning.
    EXPECT_EQ(library->presetNamed(text("x")), library->shaderWithID(2));
    EXPECT_TRUE(warned("Shader Library: No preset with name 'x'"));

    auto* parameters = PuxNew<PuxDictionary>();
    parameters->set(text("shader"), text("Screen"));
    // A preset made from a dictionary takes the named shader, Screen (id 10), as its prototype.
    library->addPresetFromDictionary(text("Glow"), parameters);
    PuxShader* glow = library->presetNamed(text("Glow"));
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->prototype.get(), library->shaderWithID(10));
    EXPECT_EQ(library->resolveShader(text("Glow")), glow);
}

// A variant is cached under the key "@id:n", so asking again gives the same object. The same key
// also resolves as a descriptor. The variant's platform shader points back to the base shader's
// platform shader.
TEST_F(ShaderLibraryTest, VariantsAreKeptUnderTheirKey) {
    PuxShader* variant = library->shaderVariant(4, 2);
    ASSERT_NE(variant, nullptr);
    EXPECT_EQ(library->shaderVariant(4, 2), variant);
    EXPECT_EQ(library->variants->count(), 1);
    EXPECT_EQ(library->variants->objectForCStringKey("@4:2"), variant);
    EXPECT_EQ(library->resolveShader(text("@4:2")), variant);
    EXPECT_EQ(variant->graphicsShader()->platformShader->source,
              library->shaderWithID(4)->graphicsShader()->platformShader);
}

// Releasing empties the variant cache and the id slots. The old Normal survives only through the
// extra retain, and the next request builds a new object. The final release drops that retain.
TEST_F(ShaderLibraryTest, ReleasedShadersAreBuiltAgain) {
    PuxShader* normal = PuxRetain(library->shaderWithID(2));
    library->shaderVariant(4, 2);
    library->releaseShaders();
    EXPECT_EQ(library->variants->count(), 0);
    EXPECT_EQ(library->shaders[2], nullptr);
    PuxShader* rebuilt = library->shaderWithID(2);
    EXPECT_NE(rebuilt, nullptr);
    EXPECT_NE(rebuilt, normal);
    PuxRelease(normal);
}

// A library that adds an id whose program does not exist: the loader's fatal stays.
class MissingProgramLibrary : public PuxShaderLibrary {
public:
    // Id 100 names a vertex program that does not exist. The loader reports a fatal, yet a shader
    // object is still returned.
    PuxShader* createShader(int32_t id) override {
        if (id != 100) return PuxShaderLibrary::createShader(id);
        auto* shader = PuxNewKept<PuxShader>();
        shader->graphicsShader()->setup("NoSuchVertex", "FillColorFragment", 2, PuxShaderDefaultEnd);
        return shader;
    }
};

// The recorded fatal is cleared so that the fixture's no-fatal check in TearDown passes.
TEST_F(ShaderLibraryTest, AMissingProgramOfASubclassIsFatal) {
    MissingProgramLibrary subclass;
    EXPECT_NE(subclass.shaderWithID(100), nullptr);
    EXPECT_EQ(app.fatals, std::vector<std::string>{"Failed to load vertex shader 'NoSuchVertex'"});
    app.fatals.clear();
}

} // namespace
