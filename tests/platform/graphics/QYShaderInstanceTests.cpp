// Shader instances on the recording device: values by class, textures with their extents, colour
// texts and symbolic names, the compiled list and its rebuilds, variants, copies and the binders
// that read the renderer, checked through the draw values the recording parameters collect.
#include "platform/QYMatrix.h"
#include "platform/QYReport.h"
#include "platform/QYReportRecorder.h"
#include "platform/QYVector.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYGraphicsResource.h"
#include "platform/graphics/QYRenderTarget.h"
#include "platform/graphics/QYRenderer.h"
#include "platform/graphics/QYResidencyToken.h"
#include "platform/graphics/QYShader.h"
#include "platform/graphics/QYShaderBinding.h"
#include "platform/graphics/QYShaderInstance.h"
#include "platform/graphics/QYShaderParameter.h"
#include "platform/graphics/QYTexture.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZCopying.h"
#include "runtime/KZInterface.h"
#include "runtime/KZNumber.h"
#include "runtime/KZObject.h"
#include "runtime/KZProperty.h"
#include "runtime/KZPropertyInterface.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Wraps a C string in a runtime string that is autoreleased into the pool pushed by SetUp, so
// tests never release it and it lives until TearDown pops that pool.
KZString* shaderInstanceText(const char* characters) {
    return static_cast<KZString*>(
        KZAutorelease(KZStringInitWithCString(KZAlloc(KZStringClass(), 0), characters)));
}

// Builds an autoreleased runtime number from raw bytes read as the given encoding; callers pass a
// pointer to a local or array whose bytes must match that encoding.
void* number(const void* bytes, KZEncoding encoding) {
    return KZAutorelease(KZNumberInit(KZAlloc(KZNumberClass(), 0), bytes, encoding));
}

// Returns the identity with x, y and z placed in elements 12 to 14; the binder tests below strip
// the same three elements to get the rest of a view matrix.
Matrix4 shaderInstanceTranslation(float x, float y, float z) {
    Matrix4 m;
    QYMatrix4SetIdentity(&m);
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    return m;
}

// Returns the identity with x, y and z on the diagonal (elements 0, 5 and 10).
Matrix4 scaling(float x, float y, float z) {
    Matrix4 m;
    QYMatrix4SetIdentity(&m);
    m.m[0] = x;
    m.m[5] = y;
    m.m[10] = z;
    return m;
}

// Copies all 16 elements into a vector so a matrix compares directly with what constant() returns.
std::vector<float> floats(const Matrix4& m) {
    return std::vector<float>(m.m, m.m + 16);
}

// Each constant line gives a name and the encoding the test device declares for it; "lights" adds
// an element count of 2, and "diffuse" is the one resource slot.
constexpr const char* shaderInstanceManifest = "constant modelViewProjectionMatrix 0x98004004\n"
                                               "constant modelMatrix 0x98004004\n"
                                               "constant viewProjection 0x98004004\n"
                                               "constant tint 0x18000004\n"
                                               "constant alpha 0x18000001\n"
                                               "constant amount 0x18000001\n"
                                               "constant count 0x0B000001\n"
                                               "constant lights 0x18000004 2\n"
                                               "constant diffuseExtents 0x18000004\n"
                                               "resource diffuse\n";

// A device, a recording shader of the manifest, a renderer and one instance of the shader.
class ShaderInstanceTest : public ::testing::Test {
protected:
    // The pool is pushed first so every autoreleased string, number and texture a test makes stays
    // alive until TearDown pops it.
    void SetUp() override {
        KZPushAutoreleasePool();
        device = QYTestGraphicsDeviceNew(QYTestGraphicsProfile{});
        shader = static_cast<QYShader*>(QYGraphicsDeviceNewShader(device));
        // The source is only set between a write lock and an unlock on the shader's resource base.
        QYGraphicsResourceLockForWriting(&shader->base);
        QYShaderSetVertexSource(shader, shaderInstanceText(shaderInstanceManifest));
        QYGraphicsResourceUnlock(&shader->base);
        renderer = static_cast<QYRenderer*>(QYGraphicsDeviceNewRenderer(device, 0));
        instance = newInstance(shader);
        // Clearing last drops any reports raised while building the fixture, so tests that count
        // reports see only their own.
        QYReportRecorderClear();
    }
    void TearDown() override {
        // Taking the collected values empties the renderer before it is released, including values
        // of a test that applied without taking them.
        QYTestGraphicsTakeDrawValues(renderer);
        KZRelease(instance);
        KZRelease(renderer);
        KZRelease(shader);
        KZRelease(device);
        // Popped after the fixture's own references are released.
        KZPopAutoreleasePool();
    }
    // Returns an instance the caller owns; tests that make extra instances release them
    // themselves.
    static QYShaderInstance* newInstance(QYShader* shader) {
        return QYShaderInstanceInit(KZAlloc(QYShaderInstanceClass(), 0), shader);
    }
    // The draw protocol's part for one instance: parameters, commit, apply; the values written.
    QYTestDrawValues draw(QYShaderInstance* drawn) {
        // Parameters are added before the commit so the commit can resolve or disable them;
        // without it a name not in the manifest stays unresolved (see the unresolved-parameter
        // test).
        QYShaderInstanceAddParametersToShader(drawn);
        QYGraphicsResourceCommit(&QYShaderInstanceGetShader(drawn)->base);
        QYShaderInstanceApply(drawn, renderer);
        // Each call takes what the apply collected, so a later draw() returns only its own values.
        return QYTestGraphicsTakeDrawValues(renderer);
    }
    QYTestDrawValues draw() { return draw(instance); }
    // A missing name gives an empty vector, so a comparison with expected floats fails instead of
    // reading a missing entry.
    static std::vector<float> constant(const QYTestDrawValues& values, const char* name) {
        auto found = values.constants.find(name);
        return found != values.constants.end() ? QYTestDrawConstantGetFloats(found->second)
                                               : std::vector<float>{};
    }
    // Returns an autoreleased texture, so a test may hand it to an instance without releasing it.
    QYTexture* newTexture(uint32_t width, uint32_t height) {
        // CPU-writable: the unlock defers the commit to the first draw that binds it.
        auto* texture =
            static_cast<QYTexture*>(QYGraphicsDeviceNewTexture(device, QYGraphicsResourceCPUWritable));
        // Pitch is four bytes per pixel for RGBA8: a 64-wide image has rows of 256 bytes.
        const QYImageDescription image{QYPixelFormatRGBA8, width, height, width * 4, false, false};
        QYGraphicsResourceLockForWriting(&texture->base);
        // A zero result is expected from a successful image set.
        EXPECT_EQ(QYTextureSetImage(texture, &image, 0), 0u);
        QYGraphicsResourceUnlock(&texture->base);
        return static_cast<QYTexture*>(KZAutorelease(texture));
    }
    QYGraphicsDevice* device = nullptr;
    QYShader* shader = nullptr;
    QYRenderer* renderer = nullptr;
    QYShaderInstance* instance = nullptr;
};

// The fixture's renderer may be null on a device without one; every test stops here first.
TEST_F(ShaderInstanceTest, ATextureBindsItsResourceAndItsExtents) {
    ASSERT_NE(renderer, nullptr);
    QYTexture* texture = newTexture(64, 32);
    // A stamp of zero shows the texture has not been committed yet.
    EXPECT_EQ(texture->base.commitStamp, 0u);
    QYShaderInstanceSetTexture(instance, shaderInstanceText("diffuse"), texture);
    EXPECT_EQ(QYShaderInstanceGetValue(instance, shaderInstanceText("diffuse")), texture);
    // One texture call also binds the extents constant, whose value is the same texture object.
    EXPECT_EQ(QYShaderInstanceGetValue(instance, shaderInstanceText("diffuseExtents")), texture);

    // Drawn inside a frame, whose token marks the texture used.
    auto* target = static_cast<QYRenderTarget*>(QYGraphicsDeviceNewRenderTarget(device));
    QYRenderTargetSetSize(target, 64, 64, 1.0f);
    // The renderer's frame calls are reached through its interface; beginFrame and beginPass must
    // succeed before the draw, and are closed in reverse order after it.
    auto* frames = reinterpret_cast<QYRendererInterface*>(KZGetInterface(renderer, KZSelector_QYRenderer()));
    ASSERT_TRUE(frames->beginFrame(renderer, target));
    ASSERT_TRUE(frames->beginPass(renderer, target, 0, nullptr));
    const QYTestDrawValues values = draw();
    // Only a draw inside a frame marks the texture with that frame token's serial.
    EXPECT_EQ(texture->base.lastUsedSerial, QYTestGraphicsRendererGetFrameToken(renderer)->serial);
    frames->endPass(renderer);
    frames->endFrame(renderer);
    KZRelease(target);
    ASSERT_EQ(values.textures.count("diffuse"), 1u);
    EXPECT_EQ(values.textures.at("diffuse").texture, texture);
    EXPECT_EQ(values.textures.at("diffuse").width, 64u);
    EXPECT_EQ(values.textures.at("diffuse").height, 32u);
    ASSERT_EQ(values.constants.count("diffuseExtents"), 1u);
    EXPECT_EQ(values.constants.at("diffuseExtents").encoding, 0x18000004u);
    // Extents are sent as reciprocal width, reciprocal height, width, height: 1/64 = 0.015625,
    // 1/32 = 0.03125, then 64 and 32.
    EXPECT_EQ(constant(values, "diffuseExtents"), (std::vector<float>{0.015625f, 0.03125f, 64, 32}));
    // The draw's commit of the shader also committed the bound texture, so its stamp is now set.
    EXPECT_NE(texture->base.commitStamp, 0u);
}

// A value set on a constant is stored as a number with the encoding the manifest declares for it,
// whatever class or encoding it came in with.
TEST_F(ShaderInstanceTest, ValuesAreBoundByTheirClass) {
    ASSERT_NE(renderer, nullptr);
    QYShaderInstanceSetValue(instance, shaderInstanceText("tint"), shaderInstanceText("#ff0000"));
    const double half = 0.5;
    // A double in another encoding is stored in amount's declared encoding as 0.5.
    QYShaderInstanceSetValue(instance, shaderInstanceText("amount"), number(&half, 0x19000001));
    const uint8_t seven = 7;
    // A one-byte integer is stored in count's declared encoding and reads back as 7.
    QYShaderInstanceSetValue(instance, shaderInstanceText("count"), number(&seven, 0x10000001));

    auto* amount = static_cast<KZNumber*>(QYShaderInstanceGetValue(instance, shaderInstanceText("amount")));
    EXPECT_EQ(KZNumberGetEncoding(amount), 0x18000001u);
    EXPECT_EQ(KZNumberGetFloat(amount), 0.5f);
    auto* count = static_cast<KZNumber*>(QYShaderInstanceGetValue(instance, shaderInstanceText("count")));
    EXPECT_EQ(KZNumberGetEncoding(count), 0x0B000001u);
    EXPECT_EQ(KZNumberGetInt32(count), 7);
    EXPECT_EQ(KZNumberGetEncoding(
                  static_cast<KZNumber*>(QYShaderInstanceGetValue(instance, shaderInstanceText("tint")))),
              0x18000004u);

    // Objects of other classes change nothing.
    QYShaderInstanceSetValue(instance, shaderInstanceText("count"), shader);
    // Setting a shader object or null leaves the stored count untouched, the same object as
    // before.
    QYShaderInstanceSetValue(instance, shaderInstanceText("count"), nullptr);
    EXPECT_EQ(QYShaderInstanceGetValue(instance, shaderInstanceText("count")), count);

    const QYTestDrawValues values = draw();
    // "#ff0000" is parsed as a colour: red 255 becomes 1, green and blue 0, and alpha 1.
    EXPECT_EQ(constant(values, "tint"), (std::vector<float>{1, 0, 0, 1}));
    EXPECT_EQ(constant(values, "amount"), (std::vector<float>{0.5f}));
    EXPECT_EQ(constant(values, "count"), (std::vector<float>{7}));
    // Only tint, amount and count were stored; the rejected sets added no names.
    EXPECT_EQ(KZDictionaryGetCount(QYShaderInstanceGetParameterNames(instance)), 3);
}

TEST_F(ShaderInstanceTest, AnUnknownSymbolicNameIsReportedAndBindsNothing) {
    ASSERT_NE(renderer, nullptr);
    // A text starting with "$" is taken as a symbolic name; an unknown one raises a warning.
    QYShaderInstanceSetValue(instance, shaderInstanceText("tint"), shaderInstanceText("$Bogus"));
    std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].level, QYReportLevelWarning);
    EXPECT_EQ(reports[0].code, 4063u);
    EXPECT_EQ(reports[0].text, "Unrecognized symbolic shader constant tint = '$Bogus'");
    EXPECT_EQ(QYShaderInstanceGetValue(instance, shaderInstanceText("tint")), nullptr);
    // The rejected name leaves the values dictionary empty.
    EXPECT_EQ(KZDictionaryGetCount(instance->values), 0);

    // The unbound constant is missing at the build of the list, which still links the rest.
    QYReportRecorderClear();
    const float amount = 0.25f;
    // Sets amount from raw float bytes with the plain number binder.
    QYShaderInstanceSetNumberValue(instance, shaderInstanceText("amount"), QYShaderBindNumberValue, &amount,
                                   0x18000001);
    const QYTestDrawValues values = draw();
    EXPECT_EQ(constant(values, "amount"), (std::vector<float>{0.25f}));
    // A list is still built and kept even though tint and diffuse have no values.
    EXPECT_NE(instance->compiled, nullptr);
    reports = QYReportRecorderGetReports();
    bool tintMissing = false;
    for (const QYRecordedReport& report : reports) {
        // Every report after the clear is expected to be this error code.
        EXPECT_EQ(report.level, QYReportLevelError);
        EXPECT_EQ(report.code, 4014u);
        if (report.text == "Missing value for shader constant 'tint'") tintMissing = true;
    }
    EXPECT_TRUE(tintMissing);
    bool resourceMissing = false;
    for (const QYRecordedReport& report : reports)
        if (report.text == "Missing value for shader resource 'diffuse'") resourceMissing = true;
    EXPECT_TRUE(resourceMissing);
}

// Shows which changes keep the compiled binding list and which force a rebuild.
TEST_F(ShaderInstanceTest, TheCompiledListRunsChangedValuesAndIsDroppedByANewName) {
    ASSERT_NE(renderer, nullptr);
    float amount = 0.25f;
    QYShaderInstanceSetNumberValue(instance, shaderInstanceText("amount"), QYShaderBindNumberValue, &amount,
                                   0x18000001);
    draw();
    QYShaderBinding* list = instance->compiled;
    ASSERT_NE(list, nullptr);
    // The number object currently held, compared by pointer below.
    void* held = QYShaderInstanceGetValue(instance, shaderInstanceText("amount"));

    // The same encoding is written in place and reaches the next draw through the list.
    amount = 0.75f;
    // With the same encoding the bytes are written into the held number, so its pointer and the
    // compiled list both stay the same.
    QYShaderInstanceSetNumberValue(instance, shaderInstanceText("amount"), QYShaderBindNumberValue, &amount,
                                   0x18000001);
    EXPECT_EQ(QYShaderInstanceGetValue(instance, shaderInstanceText("amount")), held);
    EXPECT_EQ(instance->compiled, list);
    EXPECT_EQ(constant(draw(), "amount"), (std::vector<float>{0.75f}));

    // Another encoding replaces the number and keeps the binder.
    const double precise = 0.5;
    // A different encoding makes a new number object, yet the list is kept and the draw sends 0.5.
    QYShaderInstanceSetNumberValue(instance, shaderInstanceText("amount"), QYShaderBindNumberValue, &precise,
                                   0x19000001);
    EXPECT_NE(QYShaderInstanceGetValue(instance, shaderInstanceText("amount")), held);
    EXPECT_EQ(constant(draw(), "amount"), (std::vector<float>{0.5f}));

    QYShaderInstanceSetValue(instance, shaderInstanceText("tint"), shaderInstanceText("blue"));
    // A value under a name the list did not have drops the list; the next draw builds it again
    // with tint included.
    EXPECT_EQ(instance->compiled, nullptr);
    EXPECT_EQ(constant(draw(), "tint"), (std::vector<float>{0, 0, 1, 1}));
    EXPECT_NE(instance->compiled, nullptr);

    // Adding a binding under a bound name replaces it and drops the list too.
    const float quarter = 0.25f;
    // The number passed here replaces the earlier binding for amount.
    QYShaderInstanceAddBinding(instance, shaderInstanceText("amount"), QYShaderBindNumberValue,
                               number(&quarter, 0x18000001), 0);
    EXPECT_EQ(instance->compiled, nullptr);
    EXPECT_EQ(constant(draw(), "amount"), (std::vector<float>{0.25f}));
}

// "extra" is not declared in the manifest, so the shader cannot resolve it from the program.
TEST_F(ShaderInstanceTest, AValueForAnUnresolvedParameterKeepsTheListUnbuilt) {
    ASSERT_NE(renderer, nullptr);
    const float amount = 0.25f;
    QYShaderInstanceSetNumberValue(instance, shaderInstanceText("extra"), QYShaderBindNumberValue, &amount,
                                   0x18000001);
    QYShaderInstanceSetNumberValue(instance, shaderInstanceText("amount"), QYShaderBindNumberValue, &amount,
                                   0x18000001);
    // Only parameters are added here, with no commit, so extra stays unresolved.
    QYShaderInstanceAddParametersToShader(instance);
    auto* extra = static_cast<QYShaderParameter*>(
        KZDictionaryGetObject(shader->parameters, shaderInstanceText("extra")));
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->kind, QYShaderParameterUnresolved);
    // Until a commit resolves or disables it, the list is built again at every apply.
    QYShaderInstanceApply(instance, renderer);
    // An unresolved parameter leaves no list kept after the apply.
    EXPECT_EQ(instance->compiled, nullptr);
    const QYTestDrawValues values = QYTestGraphicsTakeDrawValues(renderer);
    // Nothing is sent for extra, while amount still reaches the device.
    EXPECT_EQ(values.constants.count("extra"), 0u);
    EXPECT_EQ(constant(values, "amount"), (std::vector<float>{0.25f}));
    // The commit disables what the program does not have; the list is then kept.
    draw();
    EXPECT_EQ(extra->kind, QYShaderParameterDisabled);
    EXPECT_NE(instance->compiled, nullptr);
}

TEST_F(ShaderInstanceTest, SymbolicNamesBindRendererState) {
    ASSERT_NE(renderer, nullptr);
    const Matrix4 view = shaderInstanceTranslation(-10, -20, 0);
    const Matrix4 projection = scaling(2.0f / 1280, 2.0f / 720, 1);
    // View and projection go to the renderer; binders read them from there at apply time.
    QYRendererSetViewAndProjection(renderer, &view, &projection);
    QYShaderInstanceSetValue(instance, shaderInstanceText("viewProjection"),
                             shaderInstanceText("$ViewProjectionMatrix"));
    QYShaderInstanceSetValue(instance, shaderInstanceText("alpha"), shaderInstanceText("$AlphaID"));
    // A symbolic name stores no value: the constant gets a binder that reads the renderer instead.
    EXPECT_EQ(QYShaderInstanceGetValue(instance, shaderInstanceText("alpha")), nullptr);
    const Matrix4 model = shaderInstanceTranslation(3, 4, 0);
    // The model-view-projection binder multiplies the renderer's projection and view by the given
    // model.
    QYShaderInstanceSetNumberValue(instance, shaderInstanceText("modelViewProjectionMatrix"),
                                   QYShaderBindModelViewProjectionMatrix, model.m, 0x98004004);
    QYShaderInstanceSetNumberValue(instance, shaderInstanceText("modelMatrix"), QYShaderBindMatrix, model.m,
                                   0x98004004);

    QYTestDrawValues values = draw();
    Matrix4 viewProjection;
    // Expected products are built in the order projection × view, then × model.
    QYMatrix4Multiply(&projection, &view, &viewProjection);
    Matrix4 modelViewProjection;
    QYMatrix4Multiply(&viewProjection, &model, &modelViewProjection);
    EXPECT_EQ(constant(values, "viewProjection"), floats(viewProjection));
    EXPECT_EQ(constant(values, "modelViewProjectionMatrix"), floats(modelViewProjection));
    EXPECT_EQ(constant(values, "modelMatrix"), floats(model));
    EXPECT_EQ(constant(values, "alpha"), (std::vector<float>{11.0f / 255}));
    // The alpha binder sends a different value on each draw: 11/255 on the first and 22/255 on the
    // second.
    EXPECT_EQ(constant(draw(), "alpha"), (std::vector<float>{22.0f / 255}));
}

// Each binder against what it should send, for one value and one renderer state.
TEST_F(ShaderInstanceTest, BindersSendTheirProducts) {
    // Each case sets a new binder on modelMatrix with the same model number and checks the product
    // it sends.
    ASSERT_NE(renderer, nullptr);
    const Matrix4 view = shaderInstanceTranslation(-1, -2, -3);
    const Matrix4 projection = scaling(0.5f, 0.25f, 1);
    QYRendererSetViewAndProjection(renderer, &view, &projection);
    const Matrix4 model = scaling(2, 3, 4);
    // The rotation is the view with its elements 12 to 14 zeroed.
    Matrix4 rotation = view;
    rotation.m[12] = rotation.m[13] = rotation.m[14] = 0;
    Matrix4 expectedModelView;
    QYMatrix4Multiply(&view, &model, &expectedModelView);
    Matrix4 expectedRotation;
    QYMatrix4Multiply(&rotation, &model, &expectedRotation);
    Matrix4 projectedRotation;
    QYMatrix4Multiply(&projection, &rotation, &projectedRotation);
    Matrix4 expectedProjectedRotation;
    QYMatrix4Multiply(&projectedRotation, &model, &expectedProjectedRotation);
    struct Case {
        QYShaderBinder binder;
        Matrix4 expected;
    };
    const Case cases[] = {
        {QYShaderBindMatrix, model},
        {QYShaderBindModelViewMatrix, expectedModelView},
        {QYShaderBindModelViewRotationMatrixNumber, expectedRotation},
        {QYShaderBindModelViewRotationProjectionMatrixNumber, expectedProjectedRotation},
        {QYShaderBindNumberValue, model},
    };
    // SetBinding replaces the previous case's binder under the same name before each draw.
    for (const Case& test : cases) {
        QYShaderInstanceSetBinding(instance, shaderInstanceText("modelMatrix"), test.binder,
                                   number(model.m, 0x98004004));
        EXPECT_EQ(constant(draw(), "modelMatrix"), floats(test.expected));
    }
}

// Every case must send the same eight floats, whatever binder and element type supplied them.
TEST_F(ShaderInstanceTest, ArrayBindersSendElementsAsTheirEncodingsSay) {
    ASSERT_NE(renderer, nullptr);
    // The same eight values, once as floats and once as one-byte integers.
    const float rows[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const int8_t small[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        QYShaderBinder binder;
        const void* bytes;
        KZEncoding encoding;
    };
    const Case cases[] = {
        // A 2 × 4 matrix as two rows of four floats.
        {QYShaderBindNumberArray, rows, 0x98002004},
        {QYShaderBindNumberVector4Array, rows, 0x18000008},
        // Elements of another type are converted, never read past the number's own bytes.
        {QYShaderBindNumberVector4Array, small, 0x08000008},
    };
    // lights is declared with two elements, so eight floats fill it.
    for (const Case& test : cases) {
        QYShaderInstanceSetBinding(instance, shaderInstanceText("lights"), test.binder,
                                   number(test.bytes, test.encoding));
        EXPECT_EQ(constant(draw(), "lights"), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}));
    }
}

// Each binder here gets a value of a class it does not take: a number for texture extents, a
// texture for a matrix, a string for a member value.
TEST_F(ShaderInstanceTest, BindersSendNothingForValuesOfAnotherClass) {
    ASSERT_NE(renderer, nullptr);
    const float amount = 0.25f;
    QYShaderInstanceSetBinding(instance, shaderInstanceText("diffuseExtents"), QYShaderBindTextureExtents,
                               number(&amount, 0x18000001));
    QYShaderInstanceSetBinding(instance, shaderInstanceText("modelMatrix"), QYShaderBindMatrix,
                               newTexture(4, 4));
    QYShaderInstanceSetBinding(instance, shaderInstanceText("amount"), QYShaderBindMemberValue,
                               shaderInstanceText("0.5"));
    const QYTestDrawValues values = draw();
    // A mismatched pair sends no constant at all rather than a default.
    EXPECT_EQ(values.constants.count("diffuseExtents"), 0u);
    EXPECT_EQ(values.constants.count("modelMatrix"), 0u);
    EXPECT_EQ(values.constants.count("amount"), 0u);
}

// Setting a colour text on the extents constant after the texture binds the colour in place of the
// texture extents.
TEST_F(ShaderInstanceTest, AColourOverATextureBindingIsSentAsANumber) {
    ASSERT_NE(renderer, nullptr);
    QYShaderInstanceSetTexture(instance, shaderInstanceText("diffuse"), newTexture(8, 8));
    QYShaderInstanceSetValue(instance, shaderInstanceText("diffuseExtents"), shaderInstanceText("#ff0000"));
    EXPECT_EQ(constant(draw(), "diffuseExtents"), (std::vector<float>{1, 0, 0, 1}));
}

// The variant's key renames alpha to amount, so the variant has two parameters under the one name
// amount.
TEST_F(ShaderInstanceTest, TwoParametersUnderOneNameLinkItsBindingOnce) {
    ASSERT_NE(renderer, nullptr);
    // The key is an autoreleased dictionary from old names to new ones.
    void* key = KZAutorelease(KZInit(KZAlloc(KZMutableDictionaryClass(), 0)));
    KZDictionarySetObject(key, shaderInstanceText("alpha"), shaderInstanceText("amount"));
    QYShader* variant = QYShaderGetVariant(shader, key);
    QYShaderInstance* renamed = newInstance(variant);
    const float amount = 0.25f;
    const int32_t count = 7;
    QYShaderInstanceSetNumberValue(renamed, shaderInstanceText("amount"), QYShaderBindNumberValue, &amount,
                                   0x18000001);
    QYShaderInstanceSetNumberValue(renamed, shaderInstanceText("count"), QYShaderBindNumberValue, &count,
                                   0x0B000001);
    const QYTestDrawValues built = draw(renamed);
    EXPECT_EQ(constant(built, "count"), (std::vector<float>{7}));
    // Exactly one of the two names is sent for the shared amount value.
    EXPECT_EQ(built.constants.count("alpha") + built.constants.count("amount"), 1u);
    // The list the build kept still holds every binding once.
    ASSERT_NE(renamed->compiled, nullptr);
    // The kept list holds one binding for amount and one for count, counted by walking next
    // pointers.
    size_t length = 0;
    for (QYShaderBinding* binding = renamed->compiled; binding != nullptr; binding = binding->next)
        length++;
    EXPECT_EQ(length, 2u);
    // A second draw runs from the kept list and still sends count.
    EXPECT_EQ(constant(draw(renamed), "count"), (std::vector<float>{7}));
    // Both the instance and the variant returned by QYShaderGetVariant are released here.
    KZRelease(renamed);
    KZRelease(variant);
}

TEST_F(ShaderInstanceTest, AnInstanceOfAVariantFindsRenamedValues) {
    ASSERT_NE(renderer, nullptr);
    void* key = KZAutorelease(KZInit(KZAlloc(KZMutableDictionaryClass(), 0)));
    // The key renames tint to highlight in the variant.
    KZDictionarySetObject(key, shaderInstanceText("tint"), shaderInstanceText("highlight"));
    QYShader* variant = QYShaderGetVariant(shader, key);
    QYShaderInstance* renamed = newInstance(variant);
    QYShaderInstanceSetValue(renamed, shaderInstanceText("highlight"), shaderInstanceText("#00ff00"));
    QYShaderInstanceSetValue(renamed, shaderInstanceText("tint"), shaderInstanceText("#ff0000"));
    // The value set under "highlight" reaches the tint constant; the later set under "tint" does
    // not change what is sent.
    EXPECT_EQ(constant(draw(renamed), "tint"), (std::vector<float>{0, 1, 0, 1}));
    KZRelease(renamed);
    KZRelease(variant);
}

// The copy shares the shader but holds its own numbers, so a later in-place write to the original
// does not reach it.
TEST_F(ShaderInstanceTest, ACopyKeepsBindersAndOwnsItsNumbers) {
    ASSERT_NE(renderer, nullptr);
    const Matrix4 view = shaderInstanceTranslation(5, 0, 0);
    const Matrix4 identity = shaderInstanceTranslation(0, 0, 0);
    // A translation of zero is the identity, so the expected product below is view × model.
    QYRendererSetViewAndProjection(renderer, &view, &identity);
    const Matrix4 model = shaderInstanceTranslation(0, 7, 0);
    QYShaderInstanceSetNumberValue(instance, shaderInstanceText("modelViewProjectionMatrix"),
                                   QYShaderBindModelViewProjectionMatrix, model.m, 0x98004004);
    QYShaderInstanceSetTexture(instance, shaderInstanceText("diffuse"), newTexture(16, 8));
    float amount = 0.25f;
    QYShaderInstanceSetNumberValue(instance, shaderInstanceText("amount"), QYShaderBindNumberValue, &amount,
                                   0x18000001);

    // The copy is owned and released at the end.
    auto* copy = static_cast<QYShaderInstance*>(KZCopy(instance));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(QYShaderInstanceGetShader(copy), shader);
    amount = 0.5f;
    // Same encoding, so this writes into the original's number in place; the copy still sends
    // 0.25.
    QYShaderInstanceSetNumberValue(instance, shaderInstanceText("amount"), QYShaderBindNumberValue, &amount,
                                   0x18000001);

    const QYTestDrawValues values = draw(copy);
    Matrix4 expected;
    QYMatrix4Multiply(&view, &model, &expected);
    EXPECT_EQ(constant(values, "modelViewProjectionMatrix"), floats(expected));
    // Extents of the 16 × 8 texture carried into the copy: 1/16 = 0.0625, 1/8 = 0.125, then 16 and
    // 8.
    EXPECT_EQ(constant(values, "diffuseExtents"), (std::vector<float>{0.0625f, 0.125f, 16, 8}));
    EXPECT_EQ(constant(values, "amount"), (std::vector<float>{0.25f}));
    KZRelease(copy);
}

TEST_F(ShaderInstanceTest, DefaultValuesAndThePropertyInterfaceSetValues) {
    void* defaults = KZAutorelease(KZInit(KZAlloc(KZMutableDictionaryClass(), 0)));
    KZDictionarySetObject(defaults, shaderInstanceText("tint"), shaderInstanceText("white"));
    // Defaults are set on the shader after the fixture's instance was made; only the new instance
    // is checked for them.
    QYShaderSetDefaultValues(shader, defaults);
    QYShaderInstance* defaulted = newInstance(shader);
    // A new instance of the shader starts with a value for each default name.
    EXPECT_NE(QYShaderInstanceGetValue(defaulted, shaderInstanceText("tint")), nullptr);

    // The property interface reaches the same values through set and get calls.
    auto* property = reinterpret_cast<KZPropertyInterface*>(KZGetInterface(defaulted, KZSelector_Property()));
    const float amount = 0.125f;
    EXPECT_TRUE(property->setProperty(defaulted, shaderInstanceText("amount"), number(&amount, 0x18000001)));
    EXPECT_EQ(KZNumberGetFloat(
                  static_cast<KZNumber*>(property->getProperty(defaulted, shaderInstanceText("amount")))),
              0.125f);
    KZRelease(defaulted);

    // A null instance returns null on get, is ignored by apply and copies to null.
    EXPECT_EQ(QYShaderInstanceGetValue(nullptr, shaderInstanceText("tint")), nullptr);
    QYShaderInstanceApply(nullptr, renderer);
    EXPECT_EQ(QYShaderInstanceCopy(nullptr), nullptr);
}

} // namespace
