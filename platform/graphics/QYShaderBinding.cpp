// Shader bindings and their binders. A binder reads its value through the value's class, so that
// a binding whose value was replaced by one of another class (an existing binding keeps its
// binder) sends nothing rather than misreading the object.
#include "platform/graphics/QYShaderBinding.h"

#include "platform/QYMatrix.h"
#include "platform/QYVector.h"
#include "platform/graphics/QYRenderer.h"
#include "platform/graphics/QYShaderParameter.h"
#include "platform/graphics/QYTexture.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZNumber.h"
#include "runtime/KZProperty.h"

#include <vector>

namespace {

// Each vector encoding keeps its component count in the low 24 bits (countMask). Bits 24 to 30
// hold the type that bindFloatArray compares with KZEncodingTypeFloat.
constexpr KZEncoding floatEncoding = 0x18000001;
constexpr KZEncoding float2Encoding = 0x18000002;
constexpr KZEncoding float3Encoding = 0x18000003;
constexpr KZEncoding float4Encoding = 0x18000004;
// The top bit marks a matrix (isMatrix). elementCount multiplies the field at rowShift by the low
// field; for example, this encoding gives 3 × 4 = 12 floats.
constexpr KZEncoding matrix3x4Encoding = 0x98003004;
// The same reading gives 4 × 4 = 16 floats. This encoding is the target of every conversion to a
// full matrix.
constexpr KZEncoding matrix4x4Encoding = 0x98004004;
constexpr uint32_t rowShift = 12;
constexpr uint32_t fieldMask = 0xFFF;
// Only non-matrix encodings are read through this mask; a matrix goes through rowShift and
// fieldMask instead.
constexpr uint32_t countMask = 0xFFFFFF;

KZLazyClass bindingClass;

QYShaderBinding* asBinding(void* binding) {
    return static_cast<QYShaderBinding*>(binding);
}

// The binder is a plain function pointer and needs no release.
void finalizeBinding(void* object) {
    QYShaderBinding* binding = asBinding(object);
    binding->parameter = static_cast<QYShaderParameter*>(KZRelease(binding->parameter));
    binding->value = KZRelease(binding->value);
}

void sendConstant(void* binding, void* renderer, const void* bytes, KZEncoding encoding, uint32_t count) {
    QYShaderParameterSetConstant(asBinding(binding)->parameter, static_cast<QYRenderer*>(renderer), bytes,
                                 encoding, count);
}

// The value bytes of a number or of the field a member names; NULL for anything else.
const void* valueBytes(void* value, KZEncoding* encoding) {
    // Only numbers and members pass. A texture or any other object answers NULL here, so the
    // binders that use this send nothing for it.
    if (value == nullptr) return nullptr;
    if (KZIsKindOfClass(value, KZNumberClass()))
        return KZNumberGetValueAndEncoding(static_cast<KZNumber*>(value), encoding);
    if (KZIsKindOfClass(value, KZMemberClass()))
        return KZMemberGetValuePtrAndEncoding(static_cast<KZMember*>(value), encoding);
    return nullptr;
}

// Tests the top bit of the encoding.
bool isMatrix(KZEncoding encoding) {
    return (encoding & 0x80000000u) != 0;
}

// For example, 0x98004004 gives ((0x98004004 >> 12) & 0xFFF) = 4 times (0x98004004 & 0xFFF) = 4,
// so 16 elements. A non-matrix such as 0x18000003 gives 3.
uint32_t elementCount(KZEncoding encoding) {
    return isMatrix(encoding) ? ((encoding >> rowShift) & fieldMask) * (encoding & fieldMask)
                              : encoding & countMask;
}

// The value as a 4 × 4 float matrix, converted from whatever numbers it holds over the identity.
bool valueMatrix(void* binding, Matrix4* out) {
    KZEncoding encoding = 0;
    const void* bytes = valueBytes(asBinding(binding)->value, &encoding);
    // The identity is written before the conversion, so values that fill fewer than 16 floats
    // leave the rest as identity. A false return makes the caller send nothing.
    QYMatrix4SetIdentity(out);
    return bytes != nullptr && KZNumberConvert(bytes, encoding, out->m, matrix4x4Encoding) != 0;
}

bool valueVector3(void* binding, Vector3* out) {
    KZEncoding encoding = 0;
    const void* bytes = valueBytes(asBinding(binding)->value, &encoding);
    *out = Vector3{0, 0, 0};
    return bytes != nullptr && KZNumberConvert(bytes, encoding, out, float3Encoding) != 0;
}

// Sends the value in its own encoding as a single constant, with no conversion.
void bindValue(void* binding, void* renderer) {
    KZEncoding encoding = 0;
    if (const void* bytes = valueBytes(asBinding(binding)->value, &encoding))
        sendConstant(binding, renderer, bytes, encoding, 1);
}

void bindArray(void* binding, void* renderer) {
    KZEncoding encoding = 0;
    const void* bytes = valueBytes(asBinding(binding)->value, &encoding);
    if (bytes == nullptr) return;
    if (isMatrix(encoding)) {
        // A matrix is sent as an array of its rows, using the vector encoding the code derives.
        // For example, 0x98003004 is masked to 0x18000004 and sent with count 3, as three groups
        // of 4.
        sendConstant(binding, renderer, bytes, encoding & 0x7F000FFFu, (encoding >> rowShift) & fieldMask);
    } else {
        sendConstant(binding, renderer, bytes, encoding, 1);
    }
}

// The elements as floats, groupSize per array element; numbers of another type are converted
// first, so that the bytes sent never run past the value.
void bindFloatArray(void* binding, void* renderer, KZEncoding arrayEncoding, uint32_t groupSize) {
    KZEncoding encoding = 0;
    const void* bytes = valueBytes(asBinding(binding)->value, &encoding);
    if (bytes == nullptr) return;
    const uint32_t elements = elementCount(encoding);
    // The division truncates: 10 floats with groupSize 4 send 2 groups, or 8 floats, and the last
    // 2 are left out. Fewer elements than one group send nothing.
    const uint32_t count = elements / groupSize;
    if (count == 0) return;
    // Float values are sent from their own bytes. Any other type is converted below into a buffer
    // of exactly elements floats.
    if (((encoding >> 24) & 0x7F) == KZEncodingTypeFloat) {
        sendConstant(binding, renderer, bytes, arrayEncoding, count);
        return;
    }
    std::vector<float> floats(elements);
    KZNumberConvert(bytes, encoding, floats.data(), KZEncode(KZEncodingTypeFloat, elements));
    sendConstant(binding, renderer, floats.data(), arrayEncoding, count);
}

QYRenderer* asRenderer(void* renderer) {
    return static_cast<QYRenderer*>(renderer);
}

void sendMatrix(void* binding, void* renderer, const Matrix4* matrix) {
    sendConstant(binding, renderer, matrix->m, matrix4x4Encoding, 1);
}

void sendPitch(void* binding, void* renderer, Vector2 pitch) {
    sendConstant(binding, renderer, &pitch, float2Encoding, 1);
}

// first × the value matrix.
void sendProduct(void* binding, void* renderer, const Matrix4* first) {
    Matrix4 value;
    if (!valueMatrix(binding, &value)) return;
    Matrix4 product;
    // The order is first × value. Each caller's renderer matrix comes first, and the model matrix
    // held by the binding comes second.
    QYMatrix4Multiply(first, &value, &product);
    sendMatrix(binding, renderer, &product);
}

// The view matrix without its translation.
Matrix4 viewRotation(void* renderer) {
    // Only the local copy is changed; the renderer's view matrix is left as it is.
    Matrix4 rotation = *QYRendererGetViewMatrix(asRenderer(renderer));
    rotation.m[12] = 0;
    rotation.m[13] = 0;
    rotation.m[14] = 0;
    rotation.m[15] = 1;
    return rotation;
}

void bindRotationProduct(void* binding, void* renderer) {
    const Matrix4 rotation = viewRotation(renderer);
    sendProduct(binding, renderer, &rotation);
}

void bindRotationProjectionProduct(void* binding, void* renderer) {
    const Matrix4 rotation = viewRotation(renderer);
    Matrix4 first;
    // The first factor is projection × rotation, so the matrix sent is projection × rotation ×
    // value.
    QYMatrix4Multiply(QYRendererGetProjectionMatrix(asRenderer(renderer)), &rotation, &first);
    sendProduct(binding, renderer, &first);
}

void bindHalfVector(void* binding, void* renderer) {
    Vector3 value;
    if (!valueVector3(binding, &value)) return;
    const Vector3* direction = QYRendererGetViewDirection(asRenderer(renderer));
    // The sum is normalized. For example, a direction of (0, 0, 1) and a value of (0, 0, 1) add to
    // (0, 0, 2) and send (0, 0, 1).
    const Vector3 sum{direction->x + value.x, direction->y + value.y, direction->z + value.z};
    Vector3 half;
    QYVector3Normalize(&sum, &half);
    sendConstant(binding, renderer, &half, float3Encoding, 1);
}

} // namespace

KZClass* QYShaderBindingClass() {
    static const KZClassDefinition definition{
        "QYShaderBinding", KZObjectClass, sizeof(QYShaderBinding), KZClassNoSubclasses, nullptr,
        finalizeBinding,   nullptr};
    return KZGetLazyClass(&bindingClass, definition);
}

// Only the binder is set; the value and the parameter are given later through the setters. The
// binder is never changed afterwards.
QYShaderBinding* QYShaderBindingInit(void* object, QYShaderBinder binder) {
    auto* binding = static_cast<QYShaderBinding*>(KZSuperInit(object, KZObjectClass()));
    if (binding == nullptr) return nullptr;
    binding->binder = binder;
    return binding;
}

QYShaderBinder QYShaderBindingGetBinder(QYShaderBinding* binding) {
    return binding != nullptr ? binding->binder : nullptr;
}

void* QYShaderBindingGetValue(QYShaderBinding* binding) {
    return binding != nullptr ? binding->value : nullptr;
}

void QYShaderBindingSetValue(QYShaderBinding* binding, void* value) {
    // Replacing the value keeps the binder. A value of another class then makes the binder's class
    // checks send nothing.
    if (binding == nullptr || binding->value == value) return;
    // The new value is retained before the old one is released, and the same order holds for the
    // parameter below.
    KZRetain(value);
    KZRelease(binding->value);
    binding->value = value;
}

void QYShaderBindingSetParameter(QYShaderBinding* binding, QYShaderParameter* parameter) {
    if (binding == nullptr || binding->parameter == parameter) return;
    KZRetain(parameter);
    KZRelease(binding->parameter);
    binding->parameter = parameter;
}

void QYShaderBindNumberValue(void* binding, void* renderer) {
    // valueBytes accepts a number or a member alike, so this binder and the member one share the
    // same code.
    bindValue(binding, renderer);
}

void QYShaderBindMemberValue(void* binding, void* renderer) {
    bindValue(binding, renderer);
}

void QYShaderBindNumberArray(void* binding, void* renderer) {
    // A number or a member alike goes through bindArray, so the number and member array binders
    // behave the same.
    bindArray(binding, renderer);
}

void QYShaderBindMemberArray(void* binding, void* renderer) {
    bindArray(binding, renderer);
}

void QYShaderBindNumberVector4Array(void* binding, void* renderer) {
    // Sends the value as float vectors of 4. For example, 8 numbers send 2 vectors.
    bindFloatArray(binding, renderer, float4Encoding, 4);
}

void QYShaderBindNumberMatrix3x4Array(void* binding, void* renderer) {
    // Sends the value as 3 × 4 float matrices, 12 floats each.
    bindFloatArray(binding, renderer, matrix3x4Encoding, 12);
}

void QYShaderBindNumberMatrix4x4Array(void* binding, void* renderer) {
    // Sends the value as 4 × 4 float matrices, 16 floats each.
    bindFloatArray(binding, renderer, matrix4x4Encoding, 16);
}

void QYShaderBindMatrix(void* binding, void* renderer) {
    Matrix4 value;
    // The value is converted to a 4 × 4 float matrix over the identity, and nothing is sent when
    // it cannot be read.
    if (valueMatrix(binding, &value)) sendConstant(binding, renderer, value.m, matrix4x4Encoding, 1);
}

void QYShaderBindTextureExtents(void* binding, void* renderer) {
    void* texture = asBinding(binding)->value;
    // Anything but a texture, NULL included, sends nothing.
    if (!KZIsKindOfClass(texture, QYTextureClass())) return;
    float size[2];
    QYTextureGetStorageSize(static_cast<QYTexture*>(texture), size);
    // The inverse size comes first, then the size. For example, a 256 × 128 storage sends
    // (0.00390625, 0.0078125, 256, 128).
    const float extents[4] = {1 / size[0], 1 / size[1], size[0], size[1]};
    sendConstant(binding, renderer, extents, float4Encoding, 1);
}

void QYShaderBindResource(void* binding, void* renderer) {
    // The value goes to the parameter unread; what is done with a non-resource value is left to
    // QYShaderParameterBindResource.
    QYShaderParameterBindResource(asBinding(binding)->parameter, static_cast<QYRenderer*>(renderer),
                                  asBinding(binding)->value);
}

void QYShaderBindProjectionMatrix(void* binding, void* renderer) {
    sendMatrix(binding, renderer, QYRendererGetProjectionMatrix(asRenderer(renderer)));
}

void QYShaderBindViewMatrix(void* binding, void* renderer) {
    sendMatrix(binding, renderer, QYRendererGetViewMatrix(asRenderer(renderer)));
}

void QYShaderBindInverseViewMatrix(void* binding, void* renderer) {
    sendMatrix(binding, renderer, QYRendererGetInverseViewMatrix(asRenderer(renderer)));
}

void QYShaderBindViewProjectionMatrix(void* binding, void* renderer) {
    sendMatrix(binding, renderer, QYRendererGetViewProjectionMatrix(asRenderer(renderer)));
}

void QYShaderBindViewPosition(void* binding, void* renderer) {
    // The renderer's vector is sent in place as three floats.
    sendConstant(binding, renderer, QYRendererGetViewPosition(asRenderer(renderer)), float3Encoding, 1);
}

void QYShaderBindViewDirection(void* binding, void* renderer) {
    sendConstant(binding, renderer, QYRendererGetViewDirection(asRenderer(renderer)), float3Encoding, 1);
}

void QYShaderBindScreenPitch(void* binding, void* renderer) {
    sendPitch(binding, renderer, QYRendererGetScreenPitch(asRenderer(renderer)));
}

void QYShaderBindScreenPixelPitch(void* binding, void* renderer) {
    sendPitch(binding, renderer, QYRendererGetScreenPixelPitch(asRenderer(renderer)));
}

void QYShaderBindScreenPointPitch(void* binding, void* renderer) {
    sendPitch(binding, renderer, QYRendererGetScreenPointPitch(asRenderer(renderer)));
}

void QYShaderBindAlphaID(void* binding, void* renderer) {
    // The alpha id is scaled by 1/255. For example, an id of 51 sends 0.2.
    const float alpha = static_cast<float>(QYRendererNextAlphaID(asRenderer(renderer))) * (1.0f / 255.0f);
    sendConstant(binding, renderer, &alpha, floatEncoding, 1);
}

void QYShaderBindModelViewMatrix(void* binding, void* renderer) {
    // Sends view × the value matrix; no value, or an unreadable one, sends nothing.
    sendProduct(binding, renderer, QYRendererGetViewMatrix(asRenderer(renderer)));
}

void QYShaderBindModelViewMatrixMember(void* binding, void* renderer) {
    // Identical to the number form, since the value's class is checked in valueBytes.
    sendProduct(binding, renderer, QYRendererGetViewMatrix(asRenderer(renderer)));
}

void QYShaderBindModelViewProjectionMatrix(void* binding, void* renderer) {
    // Sends view-projection × the value matrix.
    sendProduct(binding, renderer, QYRendererGetViewProjectionMatrix(asRenderer(renderer)));
}

void QYShaderBindModelViewProjectionMatrixMember(void* binding, void* renderer) {
    sendProduct(binding, renderer, QYRendererGetViewProjectionMatrix(asRenderer(renderer)));
}

void QYShaderBindModelViewRotationMatrixNumber(void* binding, void* renderer) {
    // Sends the view rotation × the value matrix, so the value's translation is kept but the
    // view's is not.
    bindRotationProduct(binding, renderer);
}

void QYShaderBindModelViewRotationMatrixMember(void* binding, void* renderer) {
    bindRotationProduct(binding, renderer);
}

void QYShaderBindModelViewRotationProjectionMatrixNumber(void* binding, void* renderer) {
    // Sends projection × view rotation × the value matrix.
    bindRotationProjectionProduct(binding, renderer);
}

void QYShaderBindModelViewRotationProjectionMatrixMember(void* binding, void* renderer) {
    bindRotationProjectionProduct(binding, renderer);
}

void QYShaderBindHalfVector(void* binding, void* renderer) {
    // The number and member forms share bindHalfVector; the value is the vector added to the view
    // direction.
    bindHalfVector(binding, renderer);
}

void QYShaderBindHalfVectorMember(void* binding, void* renderer) {
    bindHalfVector(binding, renderer);
}
