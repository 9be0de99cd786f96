// Engine shaders: blend modes, default values of every kind, program loading by graphics API (entry
// points, files in the Resources folder, the fatal messages), variants through the parameter-name
// maps, and PuxShader's prototype chain, clones and base operations.
#include "tests/engine/graphics/PuxDrawableTestFixture.h"

#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxFileServices.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/graphics/PuxShader.h"
#include "platform/graphics/QYShader.h"
#include "platform/graphics/QYTexture.h"
#include "runtime/KZCollection.h"
#include "runtime/KZNumber.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Wraps a C string as a runtime string so it can serve as the key for the dictionary lookups in
// this file.
KZString* shaderName(const char* text) {
    return KZStringGetConstantString(text, true);
}

// Casts the number into up to 16 floats using the same encoding the matrix row of the table below
// expects. The vector is then cut to the count the cast reports, unless the number itself carries
// that encoding, in which case all 16 are kept. So a four-float colour comes back as exactly four
// elements and compares directly with the table's short lists.
std::vector<float> shaderFloatsOf(void* number) {
    std::vector<float> values(16);
    const uint32_t count = KZNumberCastValue(static_cast<KZNumber*>(number), values.data(), 0x98004004);
    values.resize(KZNumberGetEncoding(static_cast<KZNumber*>(number)) == 0x98004004 ? 16 : count);
    return values;
}

// Adds two helpers to the drawable fixture: one makes a kept shader's graphics part, and the other
// reinstalls the fixture's device under another graphics API id.
class ShaderTest : public DrawableTest {
protected:
    PuxGraphicsShader* newGraphicsShader() {
        // keep() holds the shader for the whole test, so the graphics shader handed back stays
        // valid after this helper returns.
        auto* made = keep(PuxNewKept<PuxShader>());
        return made->graphicsShader();
    }
    // Installs the same device answering another graphics API id.
    void useAPI(int32_t api) {
        // The retain keeps the device alive while it is uninstalled, in case uninstalling drops
        // the engine's reference; the release afterwards balances it.
        KZRetain(device);
        PuxGraphicsInstallDevice(nullptr, 0);
        PuxGraphicsInstallDevice(device, api);
        KZRelease(device);
    }
};

TEST_F(ShaderTest, BlendModesStoreThePlatformWords) {
    // Indexed by mode, so mode 0 expects the word 0.
    const uint32_t words[] = {0, 0x200100, 0x852109, 0x812109, 0xC02009, 0x816009, 0xE12009};
    PuxGraphicsShader* graphics = newGraphicsShader();
    // Going from 6 down to 0 sets each mode over a different earlier one, so each check also shows
    // that the word is replaced rather than combined with the old one.
    for (int32_t mode = 6; mode >= 0; mode--) {
        graphics->setBlendMode(mode);
        EXPECT_EQ(graphics->platformShader->blendState, words[mode]) << mode;
        // Setting the blend mode must leave the platform shader unlocked.
        EXPECT_EQ(graphics->platformShader->base.lockWord, 0u);
    }
    // Mode 7 lies past the table and stores 0, the same as mode 0.
    graphics->setBlendMode(7);
    EXPECT_EQ(graphics->platformShader->blendState, 0u);
}

TEST_F(ShaderTest, DefaultValuesOfEveryKind) {
    auto* texture = keep(PuxNewKept<PuxGraphicsTexture>());
    // The texture needs a platform texture from the device, because only that is stored for a
    // texture default.
    texture->platformTexture = static_cast<QYTexture*>(QYGraphicsDeviceNewTexture(device, 0));
    const float colour[4] = {1, 0.5f, 0.25f, 1};
    const float pair[2] = {2, 3};
    float matrix[16];
    for (int i = 0; i < 16; i++)
        matrix[i] = static_cast<float>(i);
    PuxGraphicsShader* graphics = newGraphicsShader();
    // The variadic list is made of kind, name and value triples ended by PuxShaderDefaultEnd; the
    // float is passed as a double literal because variadic arguments promote floats.
    graphics->setDefaultValues(PuxShaderDefaultFloat, "amount", 0.5, PuxShaderDefaultVec4, "color", colour,
                               PuxShaderDefaultVec2, "offset", pair, PuxShaderDefaultMatrix, "textureMatrix",
                               matrix, PuxShaderDefaultBuiltin, "projectionMatrix", "$ProjectionMatrix",
                               PuxShaderDefaultTexture, "colorMap", texture, PuxShaderDefaultEnd);
    void* values = QYShaderGetDefaultValues(graphics->platformShader);
    ASSERT_NE(values, nullptr);
    // Six entries, one for each kind passed above.
    EXPECT_EQ(KZDictionaryGetCount(values), 6);
    const struct {
        const char* key;
        uint32_t encoding;
        std::vector<float> values;
    } numbers[] = {{"amount", 0x18000001, {0.5f}},
                   {"color", 0x18000004, {1, 0.5f, 0.25f, 1}},
                   {"offset", 0x18000002, {2, 3}},
                   {"textureMatrix", 0x98004004, std::vector<float>(matrix, matrix + 16)}};
    for (const auto& n : numbers) {
        void* number = KZDictionaryGetObject(values, shaderName(n.key));
        ASSERT_NE(number, nullptr) << n.key;
        EXPECT_EQ(KZNumberGetEncoding(static_cast<KZNumber*>(number)), n.encoding) << n.key;
        EXPECT_EQ(shaderFloatsOf(number), n.values) << n.key;
    }
    // A builtin default stores its string as given.
    EXPECT_EQ(textOf(static_cast<KZString*>(KZDictionaryGetObject(values, shaderName("projectionMatrix")))),
              "$ProjectionMatrix");
    // A texture default stores the platform texture pointer, not the engine texture object.
    EXPECT_EQ(KZDictionaryGetObject(values, shaderName("colorMap")), texture->platformTexture);

    // A texture without a platform texture, and an unknown kind, store nothing; the unknown kind
    // ends the list with an error.
    auto* empty = keep(PuxNewKept<PuxGraphicsTexture>());
    // The count drops to 1 even though amount and colorMap were both present before, so this call
    // replaces the dictionary instead of merging into the six entries above.
    graphics->setDefaultValues(PuxShaderDefaultFloat, "amount", 1.0, PuxShaderDefaultTexture, "colorMap",
                               empty, 9, "ignored", PuxShaderDefaultEnd);
    values = QYShaderGetDefaultValues(graphics->platformShader);
    EXPECT_EQ(KZDictionaryGetCount(values), 1);
    ASSERT_EQ(app.errors.size(), 1u);
    EXPECT_NE(app.errors[0].find("unknown default value kind 9"), std::string::npos) << app.errors[0];
    // Tells the fixture that exactly one error is expected, so its teardown does not fail on it.
    allowedErrors = 1;
}

TEST_F(ShaderTest, SetupWithSourcesSetsProgramsBlendAndDefaults) {
    PuxGraphicsShader* graphics = newGraphicsShader();
    // The arguments are the vertex source, the fragment source, blend mode 4 and then a default
    // list in the same form setDefaultValues takes.
    graphics->setupWithSources("constant color 0x18000004\n", "fragment text", 4, PuxShaderDefaultBuiltin,
                               "color", "#00ff00", PuxShaderDefaultEnd);
    EXPECT_EQ(textOf(graphics->platformShader->vertexSource), "constant color 0x18000004\n");
    EXPECT_EQ(textOf(graphics->platformShader->fragmentSource), "fragment text");
    // This is words[4] from the blend test, so setup goes through the same blend path.
    EXPECT_EQ(graphics->platformShader->blendState, 0xC02009u);
    EXPECT_EQ(KZDictionaryGetCount(QYShaderGetDefaultValues(graphics->platformShader)), 1);
    EXPECT_EQ(graphics->platformShader->base.lockWord, 0u);
}

TEST_F(ShaderTest, WithoutAGraphicsAPINothingLoads) {
    // API id 0 means no graphics API is installed.
    useAPI(0);
    PuxGraphicsShader* graphics = newGraphicsShader();
    // With no API, loading reports one fatal and leaves all four program fields null.
    graphics->loadPrograms("SolidColorVertex", "FillColorFragment");
    EXPECT_EQ(app.fatals, std::vector<std::string>{"Graphics API not defined"});
    EXPECT_EQ(graphics->platformShader->vertexSource, nullptr);
    EXPECT_EQ(graphics->platformShader->vertexEntryPoint, nullptr);
    EXPECT_EQ(graphics->platformShader->fragmentSource, nullptr);
    EXPECT_EQ(graphics->platformShader->fragmentEntryPoint, nullptr);
}

TEST_F(ShaderTest, EntryPointAPIsNameTheirPrograms) {
    const struct {
        int32_t api;
        const char* vertex;
        const char* fragment;
    } cases[] = {{1, "Main/SolidColorVertex", "Main/FillColorFragment"},
                 {5, "Shaders::SolidColorVertex", "Shaders::FillColorFragment"}};
    for (const auto& c : cases) {
        // A fresh device install and a new shader for each case, so one case's results cannot
        // carry into the next.
        useAPI(c.api);
        PuxGraphicsShader* graphics = newGraphicsShader();
        graphics->loadPrograms("SolidColorVertex", "FillColorFragment");
        EXPECT_EQ(textOf(graphics->platformShader->vertexEntryPoint), c.vertex);
        EXPECT_EQ(textOf(graphics->platformShader->fragmentEntryPoint), c.fragment);
        EXPECT_EQ(graphics->platformShader->vertexSource, nullptr);
        EXPECT_EQ(graphics->platformShader->fragmentSource, nullptr);
    }
    EXPECT_TRUE(app.fatals.empty());
}

// The program files of the Vulkan form are read whole from the Resources folder beside the
// executable; names unique to this process keep runs apart.
class ShaderProgramFileTest : public ShaderTest {
protected:
    // mkdir ignores a folder that already exists. The process id in the names keeps parallel runs
    // from reading each other's files.
    void SetUp() override {
        ShaderTest::SetUp();
        folder = PuxResourcesFolder()->cString();
        mkdir(folder.c_str(), 0755);
        vertexName = "PuxShaderTestsVertex" + std::to_string(getpid());
        fragmentName = "PuxShaderTestsFragment" + std::to_string(getpid());
    }
    void TearDown() override {
        // Only the files this test wrote are removed; the folder stays.
        for (const std::string& file : written)
            std::remove(file.c_str());
        ShaderTest::TearDown();
    }
    void write(const std::string& program, const std::string& bytes) {
        // A program name maps to folder/name.spv. The stream is opened in binary mode so the bytes
        // land in the file unchanged.
        const std::string path = folder + "/" + program + ".spv";
        std::ofstream(path, std::ios::binary) << bytes;
        written.push_back(path);
    }

    std::string folder, vertexName, fragmentName;
    std::vector<std::string> written;
};

TEST_F(ShaderProgramFileTest, SourcesAreTheFilesBytes) {
    // The explicit length of 12 keeps the embedded zero byte: six leading bytes and then "vertex".
    const std::string vertexBytes("\x03\x02\x23\x07\x00\x01vertex", 12);
    write(vertexName, vertexBytes);
    write(fragmentName, "fragment");
    PuxGraphicsShader* graphics = newGraphicsShader();
    graphics->loadPrograms(vertexName.c_str(), fragmentName.c_str());
    EXPECT_TRUE(app.fatals.empty());
    KZString* vertex = graphics->platformShader->vertexSource;
    ASSERT_NE(vertex, nullptr);
    // The comparison uses the byte length rather than the C string, which would stop at the
    // embedded zero.
    EXPECT_EQ(std::string(KZStringGetCStringPtr(vertex), static_cast<size_t>(KZStringGetByteLength(vertex))),
              vertexBytes);
    EXPECT_EQ(textOf(graphics->platformShader->fragmentSource), "fragment");
    // The file form fills sources only and leaves the entry points null.
    EXPECT_EQ(graphics->platformShader->vertexEntryPoint, nullptr);
}

TEST_F(ShaderProgramFileTest, AMissingProgramIsFatalAndSetsNothing) {
    write(vertexName, "vertex");
    PuxGraphicsShader* graphics = newGraphicsShader();
    // The first call is missing its vertex file and the second its fragment file. Each call raises
    // its own fatal naming the shader stage and the program.
    graphics->loadPrograms("NoSuchVertexProgram", fragmentName.c_str());
    graphics->loadPrograms(vertexName.c_str(), "NoSuchFragmentProgram");
    EXPECT_EQ(app.fatals,
              (std::vector<std::string>{"Failed to load vertex shader 'NoSuchVertexProgram'",
                                        "Failed to load fragment shader 'NoSuchFragmentProgram'"}));
    // Both stay null even though the other file of each pair exists, so a failure on either side
    // leaves both sources unset.
    EXPECT_EQ(graphics->platformShader->vertexSource, nullptr);
    EXPECT_EQ(graphics->platformShader->fragmentSource, nullptr);
}

TEST_F(ShaderTest, ParameterMapsAreBuiltOnce) {
    void* full = PuxShaderFullParameterMap();
    void* simple = PuxShaderSimpleParameterMap();
    // Both maps are built once and cached, so repeated calls return the same dictionaries.
    EXPECT_EQ(PuxShaderFullParameterMap(), full);
    EXPECT_EQ(PuxShaderSimpleParameterMap(), simple);
    EXPECT_EQ(KZDictionaryGetCount(full), 5);
    EXPECT_EQ(KZDictionaryGetCount(simple), 3);
    // The full map renames keys, for example vtxcolor becomes color and colorMap becomes
    // fillTexture. The simple map keeps texcoord under its own name and has no modelViewMatrix.
    EXPECT_EQ(textOf(static_cast<KZString*>(KZDictionaryGetObject(full, shaderName("vtxcolor")))), "color");
    EXPECT_EQ(textOf(static_cast<KZString*>(KZDictionaryGetObject(full, shaderName("colorMap")))),
              "fillTexture");
    EXPECT_EQ(textOf(static_cast<KZString*>(KZDictionaryGetObject(simple, shaderName("texcoord")))),
              "texcoord");
    EXPECT_EQ(KZDictionaryGetObject(simple, shaderName("modelViewMatrix")), nullptr);
}

TEST_F(ShaderTest, VariantsShareTheLibraryShadersPrograms) {
    PuxShader* library = newManifestShader(DrawableTestManifest);
    // Variant 1 uses the full map, variant 2 the simple map, and variant 0 uses the library
    // shader's own platform shader.
    auto* full = keep(PuxNewKept<PuxShader>(library, 1));
    auto* simple = keep(PuxNewKept<PuxShader>(library, 2));
    auto* plain = keep(PuxNewKept<PuxShader>(library, 0));
    QYShader* root = library->graphicsShader()->platformShader;
    // A variant's platform shader points back at the root through source and carries its parameter
    // map as the variant key.
    EXPECT_EQ(full->graphicsShader()->platformShader->source, root);
    EXPECT_EQ(QYShaderGetVariantKey(full->graphicsShader()->platformShader), PuxShaderFullParameterMap());
    EXPECT_EQ(simple->graphicsShader()->platformShader->source, root);
    EXPECT_EQ(QYShaderGetVariantKey(simple->graphicsShader()->platformShader), PuxShaderSimpleParameterMap());
    EXPECT_EQ(plain->graphicsShader()->platformShader, root);
    // Each variant still gets its own graphics shader object, separate from the library's.
    EXPECT_NE(full->graphicsShader(), library->graphicsShader());
}

TEST_F(ShaderTest, ClonesUseThePrototypesProgramsAndVariant) {
    auto* fresh = keep(PuxNewKept<PuxShader>());
    // typeId 23 and the class name identify a plain PuxShader.
    EXPECT_EQ(fresh->typeId(), 23u);
    EXPECT_EQ(std::string(fresh->className()), "PuxShader");
    ASSERT_NE(fresh->graphicsShader(), nullptr);
    ASSERT_NE(fresh->graphicsShader()->platformShader, nullptr);

    auto* variant = keep(PuxNewKept<PuxShader>());
    fresh->setVaryingColorVariant(variant);
    // The count is 2: one reference from keep() and one from fresh, so setting the variant retains
    // it.
    EXPECT_EQ(variant->retainCount(), 2u);
    // The clone points at fresh as its prototype and has no graphics shader of its own.
    // graphicsShader() falls through to the prototype, and the variant is copied into the clone.
    PuxShader* clone = keep(fresh->clone());
    EXPECT_EQ(clone->prototype.get(), fresh);
    EXPECT_EQ(clone->ownGraphicsShader, nullptr);
    EXPECT_EQ(clone->graphicsShader(), fresh->graphicsShader());
    EXPECT_EQ(clone->varyingColorVariant.get(), variant);
    PuxShader* second = keep(clone->clone());
    // A clone of a clone still resolves through the chain to fresh's graphics shader.
    EXPECT_EQ(second->graphicsShader(), fresh->graphicsShader());

    fresh->setVaryingColorVariant(nullptr);
    // Before this step the variant had four holders: keep, fresh, clone and second. Dropping
    // fresh's reference leaves 3, which shows that both clones retained their own copy.
    EXPECT_EQ(variant->retainCount(), 3u);
    clone->setVaryingColorVariant(nullptr);
    second->setVaryingColorVariant(nullptr);
    // Only keep's reference is left once every shader has let go.
    EXPECT_EQ(variant->retainCount(), 1u);
}

TEST_F(ShaderTest, BaseOperationsDoNothing) {
    auto* shaderObject = keep(PuxNewKept<PuxShader>());
    auto* drawable = newDrawable(0x2);
    const PuxQuad quad{{PuxPoint(0, 0), PuxPoint(1, 0), PuxPoint(0, 1), PuxPoint(1, 1)}};
    // The base PuxShader has no parameters, builds no mesh and gives an empty parameter
    // dictionary.
    EXPECT_FALSE(shaderObject->hasParameters());
    EXPECT_FALSE(shaderObject->buildMesh(drawable, quad, quad));
    PuxDictionary* parameters = shaderObject->writeParameters();
    ASSERT_NE(parameters, nullptr);
    EXPECT_EQ(parameters->count(), 0);
    // readParameters and applyUniforms have no result to check; they only need to return without
    // effect.
    shaderObject->readParameters(parameters);
    shaderObject->applyUniforms(drawable, 0);
    EXPECT_FALSE(shaderObject->editParameters(parameters));
    // The editor returns false both with and without a parameter dictionary.
    EXPECT_FALSE(shaderObject->drawEditor("Title", nullptr));
    EXPECT_FALSE(shaderObject->drawEditor("Title", parameters));
}

} // namespace
