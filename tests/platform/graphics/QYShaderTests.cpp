// Shaders on the recording device: defaults, variants and the walks along their chain, source
// changes and the rebuild flag, the parameter table and its protocol with the recording commit,
// the GPU locks, the set-constant rule, and what releasing a variant or a root does to parameters.
#include "platform/QYReport.h"
#include "platform/QYReportRecorder.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYGraphicsResource.h"
#include "platform/graphics/QYShader.h"
#include "platform/graphics/QYShaderParameter.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZComparison.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZNumber.h"
#include "runtime/KZObject.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Each test gets a fresh root shader from a fresh recording test device, made inside an
// autorelease pool that TearDown pops, so the text and dictionaries the helpers autorelease stay
// valid for the whole test. Variants point at their root through source and carry no parameter
// table, so parameters are looked up on the root, while state getters walk from a variant to the
// root or along the chain. setManifest writes as a caller would: it takes the write lock, sets the
// vertex source and unlocks, and that unlock builds and commits. The device trace and the report
// recorder let tests read what builds, commits and the set-constant rule did.
KZString* shaderText(const char* characters) {
    return static_cast<KZString*>(
        KZAutorelease(KZStringInitWithCString(KZAlloc(KZStringClass(), 0), characters)));
}

// An autoreleased dictionary of text keys and text values.
void* textDictionary(const std::vector<std::pair<const char*, const char*>>& entries) {
    // With no entries the result is an empty dictionary, which the null-shader test passes as a
    // variant key.
    void* dictionary = KZAutorelease(KZInit(KZAlloc(KZMutableDictionaryClass(), 0)));
    for (const auto& [key, value] : entries)
        KZDictionarySetObject(dictionary, shaderText(key), shaderText(value));
    return dictionary;
}

// Reads the root's table, since a variant's parameters field is null, as the variant test shows. A
// name with no entry gives null, which the commit test relies on for a manifest line that declares
// nothing.
QYShaderParameter* parameterOf(QYShader* shader, const char* name) {
    return static_cast<QYShaderParameter*>(KZDictionaryGetObject(shader->parameters, shaderText(name)));
}

class ShaderTest : public ::testing::Test {
protected:
    // The recorder is cleared only after the device and shader exist, so tests count just the
    // reports their own calls make.
    void SetUp() override {
        KZPushAutoreleasePool();
        device = QYTestGraphicsDeviceNew(QYTestGraphicsProfile{});
        shader = static_cast<QYShader*>(QYGraphicsDeviceNewShader(device));
        QYReportRecorderClear();
    }
    // The shader goes before the device that made it, and the pool is popped only after both
    // releases.
    void TearDown() override {
        KZRelease(shader);
        KZRelease(device);
        KZPopAutoreleasePool();
    }
    // Writes the vertex source under the write lock, as callers do; the unlock commits.
    void setManifest(const char* manifest) {
        QYGraphicsResourceLockForWriting(&shader->base);
        QYShaderSetVertexSource(shader, shaderText(manifest));
        QYGraphicsResourceUnlock(&shader->base);
    }
    QYGraphicsDevice* device = nullptr;
    QYShader* shader = nullptr;
};

TEST_F(ShaderTest, NewShaderHasTheDefaultStateAndNullShadersAnswerTheDefaults) {
    EXPECT_TRUE(KZIsKindOfClass(shader, QYShaderClass()));
    // A new shader reads the same blend state and mask that a null shader answers below.
    EXPECT_EQ(QYShaderGetBlendState(shader), 0x200100u);
    EXPECT_EQ(QYShaderGetColorWriteMask(shader), 1u);
    EXPECT_EQ(KZDictionaryGetCount(shader->parameters), 0);
    // Apart from the deferred-commit bit, which may or may not be set, a new shader carries no
    // resource flags.
    EXPECT_EQ(shader->base.flags & ~QYGraphicsResourceDeferredCommit, 0u);
    EXPECT_EQ(QYShaderGetBlendState(nullptr), 0x200100u);
    EXPECT_EQ(QYShaderGetColorWriteMask(nullptr), 1u);
    EXPECT_EQ(QYShaderGetOption(nullptr), 0u);
    // The bias starts non-zero so the test can see the null call overwrite every field with zero.
    QYShaderDepthBias bias{1, 2, 3};
    QYShaderGetDepthBias(&bias, nullptr);
    EXPECT_EQ(bias.constantFactor, 0);
    EXPECT_EQ(bias.slopeFactor, 0);
    EXPECT_EQ(bias.clamp, 0);
    EXPECT_EQ(QYShaderGetVariant(nullptr, textDictionary({})), nullptr);
}

TEST_F(ShaderTest, VariantsAreFoundAlongTheChainByEqualKeysAndOtherwiseMadeOnTheRoot) {
    // A null key asks for the shader itself; the result is released like any returned variant, so
    // the call hands back a reference.
    QYShader* same = QYShaderGetVariant(shader, nullptr);
    EXPECT_EQ(same, shader);
    KZRelease(same);

    QYShader* first = QYShaderGetVariant(shader, textDictionary({{"color", "tint"}}));
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, shader);
    EXPECT_EQ(KZGetClass(first), KZGetClass(shader));
    // A new variant keeps its root in source and gets no table, so its parameters stay on the
    // root.
    EXPECT_EQ(first->source, shader);
    EXPECT_EQ(first->parameters, nullptr);

    // An equal key in a new object finds the variant from the variant itself.
    QYShader* found = QYShaderGetVariant(first, textDictionary({{"color", "tint"}}));
    EXPECT_EQ(found, first);
    KZRelease(found);

    // The root has no key, so asking the root again makes another variant.
    QYShader* again = QYShaderGetVariant(shader, textDictionary({{"color", "tint"}}));
    EXPECT_NE(again, first);
    EXPECT_EQ(again->source, shader);

    // A key that no shader of the chain has makes a variant of the root, not of the variant.
    QYShader* other = QYShaderGetVariant(first, textDictionary({{"color", "shade"}}));
    EXPECT_NE(other, first);
    EXPECT_EQ(other->source, shader);
    // The variant keeps a key equal to the one asked for, while the root has none.
    EXPECT_TRUE(KZEqual(QYShaderGetVariantKey(other), textDictionary({{"color", "shade"}})));
    EXPECT_EQ(QYShaderGetVariantKey(shader), nullptr);
    KZRelease(other);
    KZRelease(again);
    KZRelease(first);
}

TEST_F(ShaderTest, SourceChangesFlagARebuildOnlyForADifferentObject) {
    // Setting a source flags a rebuild; the check is by object, not by text.
    KZString* source = shaderText("constant tint 0x18000004");
    QYShaderSetVertexSource(shader, source);
    EXPECT_TRUE(shader->needsRebuild);
    EXPECT_NE(shader->vertexSource, nullptr);
    // The flag is cleared by hand so the next call's effect is seen on its own.
    shader->needsRebuild = false;
    QYShaderSetVertexSource(shader, shader->vertexSource);
    EXPECT_FALSE(shader->needsRebuild);
    // An equal text in another object counts as a change.
    QYShaderSetVertexSource(shader, shaderText("constant tint 0x18000004"));
    EXPECT_TRUE(shader->needsRebuild);

    using Setter = void (*)(QYShader*, KZString*);
    // Each of the three other text setters flags a rebuild too, with the flag cleared before each
    // one.
    for (Setter setter :
         {QYShaderSetVertexEntryPoint, QYShaderSetFragmentSource, QYShaderSetFragmentEntryPoint}) {
        shader->needsRebuild = false;
        setter(shader, shaderText("main"));
        EXPECT_TRUE(shader->needsRebuild);
    }
    // The loop's last setter was the fragment entry point, so that field holds the last text set.
    EXPECT_STREQ(KZStringGetCStringPtr(shader->fragmentEntryPoint), "main");
}

TEST_F(ShaderTest, StateIsReadFromTheRootAndDictionariesAlongTheChain) {
    // Root state is set first and then overwritten on the variant, to show that a variant's
    // setters don't change what its getters read.
    QYShaderSetBlendState(shader, 0x852109);
    QYShaderSetColorWriteMask(shader, 2);
    const QYShaderDepthBias bias{1.5f, 2.5f, 0.25f};
    QYShaderSetDepthBias(shader, &bias);
    QYShaderSetOption(shader, 7);
    void* defaults = textDictionary({{"tint", "#ff0000"}});
    QYShaderSetDefaultValues(shader, defaults);
    QYShaderSetInfo(shader, textDictionary({{"kind", "sprite"}}));

    QYShader* variant = QYShaderGetVariant(shader, textDictionary({{"tint", "shade"}}));
    QYShaderSetBlendState(variant, 0x200100);
    QYShaderSetColorWriteMask(variant, 4);
    // The variant's own 0x200100 and 4 are not what is read; the getters answer the root's values.
    EXPECT_EQ(QYShaderGetBlendState(variant), 0x852109u);
    EXPECT_EQ(QYShaderGetColorWriteMask(variant), 2u);
    EXPECT_EQ(QYShaderGetOption(variant), 7u);
    QYShaderDepthBias read{};
    QYShaderGetDepthBias(&read, variant);
    EXPECT_EQ(read.constantFactor, 1.5f);
    EXPECT_EQ(read.slopeFactor, 2.5f);
    EXPECT_EQ(read.clamp, 0.25f);
    // Default values and info come from the first dictionary found walking from the variant to its
    // root.
    EXPECT_EQ(QYShaderGetDefaultValues(variant), defaults);
    EXPECT_STREQ(
        KZStringGetCStringPtr(static_cast<KZString*>(QYShaderGetInfoValue(variant, shaderText("kind")))),
        "sprite");
    // A key that no info dictionary holds gives null.
    EXPECT_EQ(QYShaderGetInfoValue(variant, shaderText("missing")), nullptr);

    // A variant's own dictionary is found first.
    void* own = textDictionary({{"tint", "#00ff00"}});
    QYShaderSetDefaultValues(variant, own);
    EXPECT_EQ(QYShaderGetDefaultValues(variant), own);
    // Giving the variant its own defaults leaves the root's untouched.
    EXPECT_EQ(QYShaderGetDefaultValues(shader), defaults);
    KZRelease(variant);
}

TEST_F(ShaderTest, AddParameterMakesOneUnresolvedParameterOnTheRoot) {
    QYShader* variant = QYShaderGetVariant(shader, textDictionary({{"tint", "shade"}}));
    // Added through a variant, the parameter lands in the root's table.
    QYShaderAddParameter(variant, shaderText("tint"));
    QYShaderParameter* tint = parameterOf(shader, "tint");
    ASSERT_NE(tint, nullptr);
    EXPECT_TRUE(KZIsKindOfClass(tint, QYTestGraphicsShaderParameterClass()));
    // It stays unresolved until a build reads the manifest.
    EXPECT_EQ(QYShaderParameterGetKind(tint), QYShaderParameterUnresolved);
    EXPECT_STREQ(KZStringGetCStringPtr(QYShaderParameterGetName(tint)), "tint");
    EXPECT_TRUE(shader->parametersChanged);

    // Adding an existing name again keeps the first object, leaves the change flag down and the
    // count at one.
    shader->parametersChanged = false;
    QYShaderAddParameter(shader, shaderText("tint"));
    EXPECT_EQ(parameterOf(shader, "tint"), tint);
    EXPECT_FALSE(shader->parametersChanged);
    EXPECT_EQ(KZDictionaryGetCount(shader->parameters), 1);
    KZRelease(variant);
}

TEST_F(ShaderTest, ForEachParameterMapsNamesThroughTheVariantKey) {
    QYShaderAddParameter(shader, shaderText("color"));
    QYShaderAddParameter(shader, shaderText("texture"));
    QYShader* variant = QYShaderGetVariant(shader, textDictionary({{"color", "tint"}}));
    using Seen = std::map<std::string, std::string>;
    // Records each parameter's own name against the name the callback receives for it.
    auto collect = [](KZString* name, QYShaderParameter* parameter, void* context) {
        (*static_cast<Seen*>(context))[KZStringGetCStringPtr(parameter->name)] = KZStringGetCStringPtr(name);
    };
    Seen throughVariant;
    QYShaderForEachParameter(variant, collect, &throughVariant);
    // The variant's key renames color to tint; texture, absent from the key, passes unchanged.
    EXPECT_EQ(throughVariant, (Seen{{"color", "tint"}, {"texture", "texture"}}));
    Seen throughRoot;
    QYShaderForEachParameter(shader, collect, &throughRoot);
    // The root has no key, so every name passes as it is.
    EXPECT_EQ(throughRoot, (Seen{{"color", "color"}, {"texture", "texture"}}));
    KZRelease(variant);
}

TEST_F(ShaderTest, CommitReflectsTheManifestAndDisablesWhatItDoesNotResolve) {
    // Two parameters exist before any build: one the manifest declares and one it never mentions.
    QYShaderAddParameter(shader, shaderText("modelViewProjectionMatrix"));
    QYShaderAddParameter(shader, shaderText("unused"));
    QYShaderParameter* early = parameterOf(shader, "modelViewProjectionMatrix");
    // The trace is cleared so it holds only the build and the two commits that follow.
    QYTestGraphicsDeviceClearTrace(device);
    setManifest("constant modelViewProjectionMatrix 0x98004004\n"
                "void main() {}\n"
                "constant lights 0x18000004 8\n"
                "constant broken\n"
                "resource diffuse\n");
    // The write unlock committed; a second commit has nothing to build.
    QYGraphicsResourceCommit(&shader->base);
    // The parameter added before the build is the one the build resolved.
    EXPECT_EQ(parameterOf(shader, "modelViewProjectionMatrix"), early);
    // Resolving updates the object in place, so a pointer taken before the build now reads the
    // manifest's kind and encoding.
    EXPECT_EQ(early->kind, QYShaderParameterConstant);
    EXPECT_EQ(early->encoding, 0x98004004u);
    QYShaderParameter* lights = parameterOf(shader, "lights");
    ASSERT_NE(lights, nullptr);
    EXPECT_EQ(QYTestGraphicsShaderParameterGetArrayLength(lights), 8u);
    EXPECT_EQ(parameterOf(shader, "diffuse")->kind, QYShaderParameterResource);
    // A constant line without an encoding leaves no entry at all, and the build counts only two
    // constants and one resource.
    EXPECT_EQ(parameterOf(shader, "broken"), nullptr);
    // A parameter the build did not resolve stays in the table but is disabled.
    EXPECT_EQ(parameterOf(shader, "unused")->kind, QYShaderParameterDisabled);
    EXPECT_FALSE(shader->needsRebuild);
    EXPECT_FALSE(shader->parametersChanged);
    // Both flags are down after the build, the commit stamp is set, and the update stamp appears
    // in every trace line.
    EXPECT_NE(shader->base.commitStamp, 0u);
    const std::string stamp = std::to_string(shader->base.updateStamp);
    // One build, then two commits with the same update stamp: the unlock's and the explicit one.
    EXPECT_EQ(QYTestGraphicsDeviceGetTrace(device), "QYTestGraphicsShader build update=" + stamp +
                                                        " constants=2 resources=1\n" +
                                                        "QYTestGraphicsShader commit update=" + stamp + "\n" +
                                                        "QYTestGraphicsShader commit update=" + stamp + "\n");

    // A variant commits its root, which has nothing more to build.
    QYTestGraphicsDeviceClearTrace(device);
    QYShader* variant = QYShaderGetVariant(shader, textDictionary({{"lights", "lamps"}}));
    // Committing a variant commits its root and returns the root's stamp, which is also the
    // variant's GPU build number.
    EXPECT_EQ(QYGraphicsResourceCommit(&variant->base), shader->base.commitStamp);
    EXPECT_EQ(QYShaderGetGPUBuildNumber(variant), shader->base.commitStamp);
    // Only a commit line appears, because the root has nothing to rebuild.
    EXPECT_EQ(QYTestGraphicsDeviceGetTrace(device), "QYTestGraphicsShader commit update=" + stamp + "\n");
    KZRelease(variant);
}

TEST_F(ShaderTest, ReleasingAVariantLeavesTheParametersOfItsRootAndOtherVariantsInUse) {
    setManifest("constant tint 0x18000004\nresource diffuse\n");
    // Both variants share the root's parameters.
    QYShader* first = QYShaderGetVariant(shader, textDictionary({{"tint", "a"}}));
    QYShader* second = QYShaderGetVariant(shader, textDictionary({{"tint", "b"}}));
    QYGraphicsResourceCommit(&first->base);
    // The parameter is retained so its kind can still be read after the root is released.
    QYShaderParameter* tint = static_cast<QYShaderParameter*>(KZRetain(parameterOf(shader, "tint")));
    // Releasing a variant leaves the shared parameters resolved.
    KZRelease(first);
    EXPECT_EQ(tint->kind, QYShaderParameterConstant);
    EXPECT_EQ(parameterOf(shader, "diffuse")->kind, QYShaderParameterResource);
    KZRelease(second);
    EXPECT_EQ(tint->kind, QYShaderParameterConstant);

    // The root disables its own parameters, so instances still holding one apply nothing.
    KZRelease(shader);
    // Cleared so TearDown does not release the root a second time.
    shader = nullptr;
    EXPECT_EQ(tint->kind, QYShaderParameterDisabled);
    KZRelease(tint);
}

TEST_F(ShaderTest, GPULockTakesTheVariantThenTheRootAndUnlockFreesBoth) {
    QYShader* variant = QYShaderGetVariant(shader, textDictionary({{"tint", "a"}}));
    // Locking the variant locks its root as well.
    QYShaderGPULock(variant);
    EXPECT_EQ(variant->base.lockWord, QYGraphicsResourceGPULocked);
    EXPECT_EQ(shader->base.lockWord, QYGraphicsResourceGPULocked);
    QYShaderGPUUnlock(variant);
    EXPECT_EQ(variant->base.lockWord, QYGraphicsResourceUnlocked);
    EXPECT_EQ(shader->base.lockWord, QYGraphicsResourceUnlocked);
    KZRelease(variant);
}

TEST_F(ShaderTest, GPULockFunctionsReportAnythingButAShader) {
    // Routes runtime errors into the report recorder, so each call below on a null or wrong-class
    // object leaves one report, in call order.
    KZSetErrorCallback(QYReportErrorHook);
    QYShaderGPULock(nullptr);
    QYShaderGPUUnlock(reinterpret_cast<QYShader*>(device));
    // A null shader also answers a build number of 0.
    EXPECT_EQ(QYShaderGetGPUBuildNumber(nullptr), 0u);
    // The callback is reset before the reports are read, so later tests start without it.
    KZSetErrorCallback(nullptr);
    const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_NE(reports[0].text.find("QYShaderGPULock: Expected kind of class QYShader, received null"),
              std::string::npos);
    EXPECT_NE(reports[1].text.find("QYShaderGPUUnlock: Expected kind of class QYShader, received "
                                   "QYTestGraphicsDevice"),
              std::string::npos);
    EXPECT_NE(
        reports[2].text.find("QYShaderGetGPUBuildNumber: Expected kind of class QYShader, received null"),
        std::string::npos);
}

TEST_F(ShaderTest, DidUploadDropsTheSourcesOnlyWhenTheResourceDropsItsCPUData) {
    // Without the drop flag, finishing an upload keeps the sources.
    QYShaderSetVertexSource(shader, shaderText("constant tint 0x18000004"));
    QYShaderSetFragmentEntryPoint(shader, shaderText("main"));
    QYGraphicsResourceDidUpload(&shader->base);
    EXPECT_NE(shader->vertexSource, nullptr);
    // With the resource's drop flag set, the next upload clears the vertex source and the fragment
    // entry point.
    shader->base.flags |= QYGraphicsResourceDropCPUData;
    QYGraphicsResourceDidUpload(&shader->base);
    EXPECT_EQ(shader->vertexSource, nullptr);
    EXPECT_EQ(shader->fragmentEntryPoint, nullptr);
}

// The set-constant rule, through a recording parameter whose draw values tests can read.
class SetConstantTest : public ShaderTest {
protected:
    // Applies a constant through the renderer, then takes the renderer's draw values; an empty
    // constant comes back when nothing was written under the name, so empty bytes mean the rule
    // refused.
    QYTestDrawConstant set(const char* name, const void* bytes, KZEncoding encoding, uint32_t count) {
        QYShaderParameterSetConstant(parameterOf(shader, name), renderer(), bytes, encoding, count);
        QYTestDrawValues values = QYTestGraphicsTakeDrawValues(renderer());
        auto found = values.constants.find(name);
        return found != values.constants.end() ? found->second : QYTestDrawConstant{};
    }
    void SetUp() override {
        ShaderTest::SetUp();
        // Made once the base fixture has a device, and released in TearDown before the base
        // releases that device.
        drawing = static_cast<QYRenderer*>(QYGraphicsDeviceNewRenderer(device, 0));
    }
    void TearDown() override {
        KZRelease(drawing);
        ShaderTest::TearDown();
    }
    QYRenderer* renderer() { return drawing; }
    QYRenderer* drawing = nullptr;
};

TEST_F(SetConstantTest, ValuesAreWrittenByTheSharedRule) {
    // Three constants, one of them a two-element array, and one resource.
    setManifest("constant scale 0x18000002\nconstant lights 0x18000004 2\nconstant count 0x0B000001\n"
                "resource diffuse\n");
    // The unlock already committed, so this commit finds nothing to build.
    QYGraphicsResourceCommit(&shader->base);

    const float pair[2] = {0.5f, 2};
    // An exact encoding with a count of one writes the two floats unchanged.
    EXPECT_EQ(QYTestDrawConstantGetFloats(set("scale", pair, 0x18000002, 1)), (std::vector<float>{0.5f, 2}));
    // Same type, fits in the array: written as it is.
    const float lamps[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(QYTestDrawConstantGetFloats(set("lights", lamps, 0x18000001, 8)),
              (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}));
    // The same encoding never writes past the parameter's room.
    const float many[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Twelve floats are offered, but only the first eight arrive.
    EXPECT_EQ(QYTestDrawConstantGetFloats(set("lights", many, 0x18000004, 3)),
              (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}));
    // A single value of another type is converted.
    const double real = 7.75;
    // The double 7.75 reaches the count parameter as 7.
    EXPECT_EQ(QYTestDrawConstantGetFloats(set("count", &real, 0x19000001, 1)), (std::vector<float>{7}));
    // None of the writes so far made a report.
    EXPECT_TRUE(QYReportRecorderGetReports().empty());

    // Several values of another type are refused with the rule's error.
    const double reals[2] = {1, 2};
    // Two values of a different type are refused: nothing is written and exactly one error report
    // follows.
    EXPECT_TRUE(set("scale", reals, 0x19000001, 2).bytes.empty());
    const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].level, QYReportLevelError);
    EXPECT_EQ(reports[0].code, 4984u);
    EXPECT_EQ(reports[0].text, "Can't convert constant type for parameter 'scale'");

    // Only a constant takes constants and only a resource resources.
    EXPECT_TRUE(set("diffuse", pair, 0x18000002, 1).bytes.empty());
    // Binding a resource to the constant parameter records no texture.
    QYShaderParameterBindResource(parameterOf(shader, "scale"), renderer(), shader);
    EXPECT_TRUE(QYTestGraphicsTakeDrawValues(renderer()).textures.empty());
}

} // namespace
