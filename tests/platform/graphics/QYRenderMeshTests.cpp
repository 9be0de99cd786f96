// Render meshes and render mesh instances on the recording device: init, submesh storage, shader
// variants along the source chain, validation and its reports, marks of use, instance init by
// argument kind, the render-instance slots and the copies made through QYNewRenderInstance.
#include "platform/QYReport.h"
#include "platform/QYReportRecorder.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYIndexBuffer.h"
#include "platform/graphics/QYRenderMesh.h"
#include "platform/graphics/QYShader.h"
#include "platform/graphics/QYShaderBinding.h"
#include "platform/graphics/QYShaderInstance.h"
#include "platform/graphics/QYVertexBuffer.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZNumber.h"
#include "runtime/KZProperty.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

namespace {

// Names, keys and shader sources all come from KZStringGetConstantString rather than from newly
// built strings.
KZString* renderMeshName(const char* text) {
    return KZStringGetConstantString(text, true);
}

// The reference count is the part of countWord under KZObjectCountMask; the other bits of the word
// are masked off.
uint32_t countOf(void* object) {
    return static_cast<KZObject*>(object)->countWord & KZObjectCountMask;
}

// Six floats: the minimum corner, then the maximum. A null mesh answers FLT_MAX for the minimum
// and −FLT_MAX for the maximum.
std::vector<float> boundsOf(QYRenderMesh* mesh) {
    std::vector<float> bounds(6);
    QYRenderMeshGetBounds(bounds.data(), mesh);
    return bounds;
}

// Compares primitive type, first element and count, the order the braces below use, so {4, 0, 0}
// is type 4 starting at 0 with no elements.
bool sameSubmesh(const QYSubmesh& a, const QYSubmesh& b) {
    return a.primitiveType == b.primitiveType && a.first == b.first && a.count == b.count;
}

// The bounds a mesh has before any are set, and again after a bounds calculation.
const std::vector<float> unitBounds{-1, -1, -1, 1, 1, 1};

// A device with a shader, a vertex buffer of 4 vertices, an index buffer of 10 indices and a
// triangle mesh over them.
class RenderMeshTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The pool pushed here is popped only after every release, so autoreleased objects such as
        // the tint number in the copy test are freed at the end of each test.
        KZPushAutoreleasePool();
        device = QYTestGraphicsDeviceNew(QYTestGraphicsProfile{});
        shader = newShader();
        vertices = static_cast<QYVertexBuffer*>(QYGraphicsDeviceNewVertexBuffer(device, 0));
        // Contents change only between lock and unlock. The vertex buffer gets 4 vertices with a
        // position stream and no data, then the index buffer gets 10 16-bit indices with no data.
        QYGraphicsResourceLock(&vertices->base, true);
        QYVertexBufferSetSize(vertices, 1, 4);
        QYVertexBufferSetStreamData(vertices, 0, renderMeshName("position"), QYVertexFormatPosition2f,
                                    nullptr);
        QYGraphicsResourceUnlock(&vertices->base);
        indices = static_cast<QYIndexBuffer*>(QYGraphicsDeviceNewIndexBuffer(device, 0));
        QYGraphicsResourceLock(&indices->base, true);
        QYIndexBufferSetData(indices, QYIndexTypeIndex16, 10, nullptr);
        QYGraphicsResourceUnlock(&indices->base);
        // The mesh is made with primitive type 4 over both buffers and the shader.
        mesh =
            static_cast<QYRenderMesh*>(QYGraphicsDeviceNewRenderMesh(device, 4, vertices, indices, shader));
        // Reports raised while building the fixture are cleared, so each test sees only its own
        // reports.
        QYReportRecorderClear();
    }
    void TearDown() override {
        KZRelease(mesh);
        KZRelease(indices);
        KZRelease(vertices);
        KZRelease(shader);
        KZRelease(device);
        KZPopAutoreleasePool();
    }
    QYShader* newShader() {
        auto* made = static_cast<QYShader*>(QYGraphicsDeviceNewShader(device));
        QYGraphicsResourceLock(&made->base, true);
        // The vertex source names a tint constant, which is the value the copy test sets later.
        QYShaderSetVertexSource(made, renderMeshName("constant tint 0x18000004\n"));
        QYGraphicsResourceUnlock(&made->base);
        return made;
    }
    // Replaces a mesh's submeshes between a lock and an unlock, the same way the buffers are
    // filled.
    void setSubmeshes(QYRenderMesh* target, const std::vector<QYSubmesh>& submeshes) {
        QYGraphicsResourceLock(&target->base, true);
        QYRenderMeshSetSubmeshes(target, submeshes.data(), static_cast<uint32_t>(submeshes.size()));
        QYGraphicsResourceUnlock(&target->base);
    }
    QYGraphicsDevice* device = nullptr;
    QYShader* shader = nullptr;
    QYVertexBuffer* vertices = nullptr;
    QYIndexBuffer* indices = nullptr;
    QYRenderMesh* mesh = nullptr;
};

TEST_F(RenderMeshTest, ANewMeshHoldsItsPartsOneEmptySubmeshUnitBoundsAndAStamp) {
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(KZIsMemberOfClass(mesh, QYTestGraphicsRenderMeshClass()));
    EXPECT_TRUE(KZIsKindOfClass(mesh, QYRenderMeshClass()));
    EXPECT_EQ(QYRenderMeshGetVertexBuffer(mesh), vertices);
    EXPECT_EQ(QYRenderMeshGetIndexBuffer(mesh), indices);
    EXPECT_EQ(QYRenderMeshGetShader(mesh), shader);
    EXPECT_FALSE(QYRenderMeshHasNoShader(mesh));
    // A count of 2: the fixture's reference plus the mesh's own.
    EXPECT_EQ(countOf(vertices), 2u);
    EXPECT_EQ(countOf(shader), 2u);
    EXPECT_EQ(QYRenderMeshGetSubmeshCount(mesh), 1u);
    // A new mesh has one submesh of its own type with no elements, and unit bounds until other
    // bounds are set.
    EXPECT_TRUE(sameSubmesh(QYRenderMeshGetSubmesh(mesh, 0), QYSubmesh{4, 0, 0}));
    EXPECT_EQ(QYRenderMeshGetPrimitiveType(mesh), 4u);
    EXPECT_EQ(boundsOf(mesh), unitBounds);
    // A new mesh carries a nonzero update stamp and is left unlocked.
    EXPECT_NE(mesh->base.updateStamp, 0u);
    EXPECT_EQ(mesh->base.lockWord, QYGraphicsResourceUnlocked);
    EXPECT_FALSE(QYRenderMeshIsEmpty(mesh));

    // A mesh made without a shader is a prototype.
    void* prototype = QYGraphicsDeviceNewRenderMeshWithoutShader(device, 5, vertices, nullptr);
    // The prototype takes type 5 from its creation arguments.
    EXPECT_TRUE(QYRenderMeshHasNoShader(static_cast<QYRenderMesh*>(prototype)));
    EXPECT_EQ(QYRenderMeshGetPrimitiveType(static_cast<QYRenderMesh*>(prototype)), 5u);
    KZRelease(prototype);
}

TEST_F(RenderMeshTest, NullMeshesAnswerTheDefaults) {
    EXPECT_EQ(QYRenderMeshGetVertexBuffer(nullptr), nullptr);
    EXPECT_EQ(QYRenderMeshGetSourceIndexBuffer(nullptr), nullptr);
    EXPECT_TRUE(QYRenderMeshHasNoShader(nullptr));
    // A null mesh reports type 4 and the empty-box bounds, with maximum below minimum.
    EXPECT_EQ(QYRenderMeshGetPrimitiveType(nullptr), 4u);
    EXPECT_EQ(boundsOf(nullptr),
              (std::vector<float>{FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX}));
    EXPECT_TRUE(QYRenderMeshIsEmpty(nullptr));
    EXPECT_FALSE(QYRenderMeshValidateSubmeshes(nullptr));
    EXPECT_EQ(QYRenderMeshCopyWithShader(nullptr, shader), nullptr);
    QYRenderMeshSetSubmeshes(nullptr, nullptr, 0);
    QYRenderMeshMarkUsed(nullptr, 5);
    // None of these null calls raises a report.
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

TEST_F(RenderMeshTest, SubmeshesLiveInlineAloneAndInAnArrayOtherwise) {
    const std::vector<QYSubmesh> three{{4, 0, 3}, {4, 3, 3}, {5, 6, 4}};
    setSubmeshes(mesh, three);
    EXPECT_EQ(QYRenderMeshGetSubmeshCount(mesh), 3u);
    // Three submeshes no longer fit the inline record, so they move to a separate array.
    EXPECT_NE(mesh->submeshes, &mesh->firstSubmesh);
    EXPECT_TRUE(sameSubmesh(QYRenderMeshGetSubmesh(mesh, 2), three[2]));
    // An index at the count answers the inline record, which the array leaves as it was.
    EXPECT_TRUE(sameSubmesh(QYRenderMeshGetSubmesh(mesh, 3), QYSubmesh{4, 0, 0}));
    QYSubmesh copied[2] = {};
    // Copying with room for 2 takes the first two submeshes and answers 2.
    EXPECT_EQ(QYRenderMeshCopySubmeshes(mesh, copied, 2), 2u);
    EXPECT_TRUE(sameSubmesh(copied[1], three[1]));

    setSubmeshes(mesh, {{5, 2, 7}});
    // A single submesh moves back into the inline record.
    EXPECT_EQ(mesh->submeshes, &mesh->firstSubmesh);
    EXPECT_EQ(QYRenderMeshGetSubmeshCount(mesh), 1u);
    EXPECT_TRUE(sameSubmesh(QYRenderMeshGetSubmesh(mesh, 0), QYSubmesh{5, 2, 7}));

    // None keeps one submesh of the same type without elements.
    setSubmeshes(mesh, {});
    EXPECT_EQ(QYRenderMeshGetSubmeshCount(mesh), 1u);
    // Type 5 carries over from the previous single submesh.
    EXPECT_TRUE(sameSubmesh(QYRenderMeshGetSubmesh(mesh, 0), QYSubmesh{5, 0, 0}));

    // An array still held at finalize is freed with the mesh (the sanitizer's leak check).
    setSubmeshes(mesh, three);
}

TEST_F(RenderMeshTest, CopyWithShaderFindsTheChainsShaderOrMakesOneVariantOfTheRootPerMiss) {
    const uint32_t before = countOf(mesh);
    // Asking for the mesh's own shader answers the mesh itself with one more reference, which the
    // caller releases.
    QYRenderMesh* same = QYRenderMeshCopyWithShader(mesh, shader);
    EXPECT_EQ(same, mesh);
    EXPECT_EQ(countOf(mesh), before + 1);
    KZRelease(same);

    QYShader* other = newShader();
    QYRenderMesh* variant = QYRenderMeshCopyWithShader(mesh, other);
    ASSERT_NE(variant, mesh);
    EXPECT_TRUE(KZIsMemberOfClass(variant, QYTestGraphicsRenderMeshClass()));
    EXPECT_EQ(variant->source, mesh);
    EXPECT_EQ(QYRenderMeshGetShader(variant), other);
    // A variant holds no buffers of its own; the Source getters reach the root's buffers.
    EXPECT_EQ(QYRenderMeshGetVertexBuffer(variant), nullptr);
    EXPECT_EQ(QYRenderMeshGetIndexBuffer(variant), nullptr);
    EXPECT_EQ(QYRenderMeshGetSourceVertexBuffer(variant), vertices);
    EXPECT_EQ(QYRenderMeshGetSourceIndexBuffer(variant), indices);
    EXPECT_NE(variant->base.updateStamp, 0u);
    EXPECT_EQ(variant->base.device, device);

    // The variant reads its root's submeshes and bounds.
    setSubmeshes(mesh, {{4, 2, 6}, {4, 0, 3}});
    const float bounds[6] = {0, 1, 2, 3, 4, 5};
    QYRenderMeshSetBounds(mesh, bounds);
    EXPECT_EQ(QYRenderMeshGetSubmeshCount(variant), 2u);
    EXPECT_TRUE(sameSubmesh(QYRenderMeshGetSubmesh(variant, 0), QYSubmesh{4, 2, 6}));
    EXPECT_EQ(boundsOf(variant), (std::vector<float>{0, 1, 2, 3, 4, 5}));

    // From the variant: its source's shader answers the source; a third shader a new variant of
    // the root, not of the variant; the same third shader again yet another one.
    QYRenderMesh* source = QYRenderMeshCopyWithShader(variant, shader);
    EXPECT_EQ(source, mesh);
    QYShader* third = newShader();
    QYRenderMesh* second = QYRenderMeshCopyWithShader(variant, third);
    QYRenderMesh* again = QYRenderMeshCopyWithShader(mesh, third);
    // The second variant hangs off the root, not off the variant it was asked from.
    EXPECT_EQ(second->source, mesh);
    // Asking the root for the third shader again makes yet another variant; the earlier variant is
    // not looked up.
    EXPECT_NE(again, second);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
    // Every object taken above is released, including the root returned with an extra reference.
    for (void* object : {static_cast<void*>(source), static_cast<void*>(second), static_cast<void*>(again),
                         static_cast<void*>(variant), static_cast<void*>(other), static_cast<void*>(third)})
        KZRelease(object);
}

TEST_F(RenderMeshTest, CopyWithNoShaderWarnsAndAnswersTheMesh) {
    // A null shader is warned about, and the call answers the mesh with an extra reference.
    QYRenderMesh* copy = QYRenderMeshCopyWithShader(mesh, nullptr);
    EXPECT_EQ(copy, mesh);
    const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].level, QYReportLevelWarning);
    EXPECT_EQ(reports[0].code, 4012u);
    EXPECT_EQ(reports[0].text, "Replacing a render mesh shader with nothing.");
    KZRelease(copy);
}

TEST_F(RenderMeshTest, CalculatingBoundsIsNotImplementedAndResetsThem) {
    const float bounds[6] = {0, 0, 0, 9, 9, 9};
    QYRenderMeshSetBounds(mesh, bounds);
    // The misspelt name is the function's own. Calling it puts the bounds back to the unit box and
    // raises warning 1008.
    QYRenderMeshCaluclateBounds(mesh);
    EXPECT_EQ(boundsOf(mesh), unitBounds);
    const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].level, QYReportLevelWarning);
    EXPECT_EQ(reports[0].code, 1008u);
    EXPECT_EQ(reports[0].text, "QYRenderMeshCaluclateBounds is not implemented.");
}

TEST_F(RenderMeshTest, ValidationChecksEverySubmeshAgainstTheIndexOrVertexRange) {
    struct Case {
        const char* name;
        bool withIndices;
        std::vector<QYSubmesh> submeshes;
        bool valid;
        const char* report; // null: none
    };
    // A range starts at first: first 8 with count 4 ends at 11, past the 10 indices. Without an
    // index buffer the 4 vertices bound the range, and a count of 0 passes.
    const Case cases[] = {
        {"inside the indices", true, {{4, 0, 6}, {4, 6, 4}}, true, nullptr},
        {"past the indices",
         true,
         {{4, 8, 4}},
         false,
         "Submesh 0 range [8..11] is outside the available index range [0..10]."},
        {"past the vertices",
         false,
         {{4, 0, 3}, {4, 2, 3}},
         false,
         "Submesh 1 range [2..4] is outside the available vertex range [0..4]."},
        // More submeshes than elements: the ones past that number are checked too.
        {"a late submesh past the vertices",
         false,
         {{4, 0, 1}, {4, 0, 1}, {4, 0, 1}, {4, 0, 1}, {4, 0, 1}, {4, 3, 9}},
         false,
         "Submesh 5 range [3..11] is outside the available vertex range [0..4]."},
        {"whole-range submesh", false, {{4, 0, 0}}, true, nullptr},
    };
    // Each case builds a fresh type 4 mesh, with or without indices, and clears reports first. An
    // invalid case raises one error, 4013, naming the submesh and both ranges.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QYReportRecorderClear();
        QYRenderMesh* checked = static_cast<QYRenderMesh*>(
            QYGraphicsDeviceNewRenderMesh(device, 4, vertices, test.withIndices ? indices : nullptr, shader));
        setSubmeshes(checked, test.submeshes);
        EXPECT_EQ(QYRenderMeshValidateSubmeshes(checked), test.valid);
        const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
        if (test.report == nullptr) {
            EXPECT_TRUE(reports.empty());
        } else {
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0].level, QYReportLevelError);
            EXPECT_EQ(reports[0].code, 4013u);
            EXPECT_EQ(reports[0].text, test.report);
        }
        KZRelease(checked);
    }
}

TEST_F(RenderMeshTest, AnEmptyVertexBufferWithoutIndicesIsInvalidWithoutAReport) {
    void* empty = QYGraphicsDeviceNewVertexBuffer(device, 0);
    auto* checked =
        static_cast<QYRenderMesh*>(QYGraphicsDeviceNewRenderMesh(device, 4, empty, nullptr, shader));
    // With no vertices and no index buffer the mesh is empty; validation fails but reports
    // nothing.
    EXPECT_TRUE(QYRenderMeshIsEmpty(checked));
    EXPECT_FALSE(QYRenderMeshValidateSubmeshes(checked));
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
    KZRelease(checked);
    KZRelease(empty);
}

TEST_F(RenderMeshTest, MarkUsedReachesTheRootsBuffersThroughAVariant) {
    QYShader* other = newShader();
    QYRenderMesh* variant = QYRenderMeshCopyWithShader(mesh, other);
    // Buffers start at the unused serial.
    EXPECT_EQ(vertices->base.lastUsedSerial, QYGraphicsResourceUnusedSerial);
    QYRenderMeshMarkUsed(variant, 500);
    // Marking the variant reaches the root's vertex and index buffers.
    EXPECT_EQ(vertices->base.lastUsedSerial, 500u);
    EXPECT_EQ(indices->base.lastUsedSerial, 500u);
    // Meshes are created without the evictable flag: pinned, a mark leaves them so.
    EXPECT_EQ(variant->base.lastUsedSerial, QYGraphicsResourcePinnedSerial);
    QYRenderMeshMarkUsed(mesh, 400);
    // A later mark with the lower serial 400 leaves 500 in place.
    EXPECT_EQ(vertices->base.lastUsedSerial, 500u);
    KZRelease(variant);
    KZRelease(other);
}

TEST_F(RenderMeshTest, AnInstanceTakesItsMeshAndShaderInstanceByTheArgumentsKind) {
    QYShader* other = newShader();
    // A shader instance for the other shader, used as the third kind of argument.
    QYShaderInstance* values = QYShaderInstanceInit(KZAlloc(QYShaderInstanceClass(), 0), other);

    // There are three kinds of argument. None keeps the mesh and makes a shader instance of its
    // shader; a shader gets a variant of the mesh for that shader; a shader instance is taken as
    // it is, together with a variant for its shader.
    void* plain = QYRenderObjectNewRenderInstance(mesh, nullptr);
    void* withShader = QYRenderObjectNewRenderInstance(mesh, other);
    void* withValues = QYRenderObjectNewRenderInstance(mesh, values);
    for (void* made : {plain, withShader, withValues}) {
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(KZIsMemberOfClass(made, QYTestGraphicsRenderMeshInstanceClass()));
        // Every new instance starts with all 64 mask bits set.
        EXPECT_EQ(QYRenderMeshInstanceGetSubmeshMask(static_cast<QYRenderMeshInstance*>(made)), ~uint64_t{0});
    }

    auto* first = static_cast<QYRenderMeshInstance*>(plain);
    EXPECT_EQ(QYRenderMeshInstanceGetMesh(first), mesh);
    EXPECT_EQ(QYShaderInstanceGetShader(QYRenderMeshInstanceGetShaderInstance(first)), shader);

    auto* second = static_cast<QYRenderMeshInstance*>(withShader);
    EXPECT_EQ(QYRenderMeshInstanceGetMesh(second)->source, mesh);
    EXPECT_EQ(QYRenderMeshGetShader(QYRenderMeshInstanceGetMesh(second)), other);
    EXPECT_EQ(QYShaderInstanceGetShader(QYRenderMeshInstanceGetShaderInstance(second)), other);

    auto* third = static_cast<QYRenderMeshInstance*>(withValues);
    EXPECT_EQ(QYRenderMeshInstanceGetShaderInstance(third), values);
    EXPECT_EQ(QYRenderMeshGetShader(QYRenderMeshInstanceGetMesh(third)), other);

    // The render-instance slots and the property over the shader instance.
    EXPECT_EQ(QYRenderInstanceGetRenderObject(third), QYRenderMeshInstanceGetMesh(third));
    EXPECT_EQ(QYRenderInstanceGetShaderInstance(third), values);
    EXPECT_EQ(KZGetProperty(third, renderMeshName("shader"), false), values);
    const float bounds[6] = {1, 2, 3, 4, 5, 6};
    // Bounds set on the root are read through the third instance's variant mesh.
    QYRenderMeshSetBounds(mesh, bounds);
    std::vector<float> answered(6);
    QYRenderInstanceGetBounds(answered.data(), third);
    EXPECT_EQ(answered, (std::vector<float>{1, 2, 3, 4, 5, 6}));

    // The mask is stored and answered as given.
    QYRenderMeshInstanceSetSubmeshMask(third, 0x5);
    EXPECT_EQ(QYRenderMeshInstanceGetSubmeshMask(third), 0x5u);
    for (void* object :
         {plain, withShader, withValues, static_cast<void*>(values), static_cast<void*>(other)})
        KZRelease(object);
}

TEST_F(RenderMeshTest, NullAndForeignObjectsAreNoRenderInstances) {
    std::vector<float> bounds(6);
    // A null instance answers the empty box, whose minimum is FLT_MAX.
    QYRenderInstanceGetBounds(bounds.data(), nullptr);
    EXPECT_EQ(bounds[0], FLT_MAX);
    // A shader is not a render instance, so it has no render object, and copying it answers
    // nothing.
    EXPECT_EQ(QYRenderInstanceGetRenderObject(shader), nullptr);
    EXPECT_EQ(QYRenderInstanceGetShaderInstance(nullptr), nullptr);
    EXPECT_EQ(QYRenderInstanceCopy(nullptr), nullptr);
    EXPECT_EQ(QYRenderInstanceCopyWithShader(shader, nullptr), nullptr);
    // A render object without the message answers no instance.
    EXPECT_EQ(QYRenderObjectNewRenderInstance(shader, nullptr), nullptr);
    QYRenderInstanceDraw(nullptr, nullptr);
    EXPECT_EQ(QYRenderMeshInstanceGetMesh(nullptr), nullptr);
    // A null instance answers a mask of 0, unlike the all-ones mask of a new instance.
    EXPECT_EQ(QYRenderMeshInstanceGetSubmeshMask(nullptr), 0u);
}

TEST_F(RenderMeshTest, CopiesCarryEveryBoundValueToTheNewInstance) {
    auto* original = static_cast<QYRenderMeshInstance*>(QYRenderObjectNewRenderInstance(mesh, nullptr));
    const float tint[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    // Four floats stored under the encoding that the shader source's tint line carries; the number
    // is autoreleased, so the pool frees it.
    void* tintValue = KZAutorelease(KZNumberInit(KZAlloc(KZNumberClass(), 0), tint, 0x18000004));
    QYShaderInstanceSetValue(QYRenderMeshInstanceGetShaderInstance(original), renderMeshName("tint"),
                             tintValue);

    QYShader* other = newShader();
    struct Case {
        const char* name;
        void* argument;
        QYShader* expectedShader;
    };
    // A null argument keeps the original's shader. A shader argument swaps both the copy's shader
    // instance and its mesh over to that shader.
    const Case cases[] = {{"plain copy", nullptr, shader}, {"copy with another shader", other, other}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto* copy =
            static_cast<QYRenderMeshInstance*>(QYRenderInstanceCopyWithShader(original, test.argument));
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, original);
        QYShaderInstance* values = QYRenderMeshInstanceGetShaderInstance(copy);
        // The copy gets its own shader instance, which still holds the tint with the same encoding
        // and the same four floats.
        EXPECT_NE(values, QYRenderMeshInstanceGetShaderInstance(original));
        EXPECT_EQ(QYShaderInstanceGetShader(values), test.expectedShader);
        EXPECT_EQ(QYRenderMeshGetShader(QYRenderMeshInstanceGetMesh(copy)), test.expectedShader);
        void* copied = QYShaderInstanceGetValue(values, renderMeshName("tint"));
        ASSERT_NE(copied, nullptr);
        KZEncoding encoding = 0;
        const auto* bytes = static_cast<const float*>(
            KZNumberGetValueAndEncoding(static_cast<const KZNumber*>(copied), &encoding));
        EXPECT_EQ(encoding, 0x18000004u);
        EXPECT_EQ(std::vector<float>(bytes, bytes + 4), std::vector<float>(tint, tint + 4));
        KZRelease(copy);
    }
    void* plain = QYRenderInstanceCopy(original);
    // QYRenderInstanceCopy keeps the same mesh.
    EXPECT_EQ(QYRenderMeshInstanceGetMesh(static_cast<QYRenderMeshInstance*>(plain)), mesh);
    KZRelease(plain);

    // Bindings travel whole: a custom binder and a symbolic name keep theirs, and the copy's
    // number is its own.
    QYShaderInstance* values = QYRenderMeshInstanceGetShaderInstance(original);
    const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The matrix is bound with the model-view-projection binder and its own encoding, and alpha is
    // bound to a built-in symbolic name.
    QYShaderInstanceSetNumberValue(values, renderMeshName("modelViewProjectionMatrix"),
                                   QYShaderBindModelViewProjectionMatrix, matrix, 0x98004004);
    QYShaderInstanceBindBuiltin(values, renderMeshName("alpha"), renderMeshName("$AlphaID"));
    auto* copy = static_cast<QYRenderMeshInstance*>(QYRenderInstanceCopy(original));
    QYShaderInstance* copied = QYRenderMeshInstanceGetShaderInstance(copy);
    for (const char* key : {"modelViewProjectionMatrix", "alpha"}) {
        SCOPED_TRACE(key);
        const auto* from =
            static_cast<QYShaderBinding*>(KZDictionaryGetObject(values->values, renderMeshName(key)));
        const auto* to =
            static_cast<QYShaderBinding*>(KZDictionaryGetObject(copied->values, renderMeshName(key)));
        ASSERT_NE(from, nullptr);
        ASSERT_NE(to, nullptr);
        // The copy's binding records match the original's in binder and encoding.
        EXPECT_EQ(to->binder, from->binder);
        EXPECT_EQ(to->encoding, from->encoding);
    }
    // Changing the original's matrix after the copy leaves the copy's matrix at the identity,
    // because the copy holds its own number.
    const float moved[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    QYShaderInstanceSetNumberValue(values, renderMeshName("modelViewProjectionMatrix"),
                                   QYShaderBindModelViewProjectionMatrix, moved, 0x98004004);
    KZEncoding encoding = 0;
    const auto* kept = static_cast<const float*>(
        KZNumberGetValueAndEncoding(static_cast<const KZNumber*>(QYShaderInstanceGetValue(
                                        copied, renderMeshName("modelViewProjectionMatrix"))),
                                    &encoding));
    EXPECT_EQ(kept[0], 1.0f) << "the copy's matrix did not move with the original's";
    KZRelease(copy);
    KZRelease(other);
    KZRelease(original);
}

} // namespace
