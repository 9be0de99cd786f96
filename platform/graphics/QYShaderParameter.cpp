// The shader parameter base: its class and interface with the base's slot forms, the message that
// makes a back end's parameters, the accessors and the set-constant rule the back ends share.
#include "platform/graphics/QYShaderParameter.h"

#include "platform/QYReport.h"
#include "runtime/KZClass.h"
#include "runtime/KZCopying.h"
#include "runtime/KZMsgHandler.h"
#include "runtime/KZNumber.h"
#include "runtime/KZSelector.h"
#include "runtime/KZString.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Filled on first use by the lazy getters below, so the class and both selectors are each made
// once.
KZLazyClass parameterClass;
KZLazySelector parameterSelector;
KZLazySelector newParameterSelector;

// Finds the slot table installed under the QYShaderParameter selector; the cast holds because the
// table begins with its KZInterface base.
QYShaderParameterInterface* slots(QYShaderParameter* parameter) {
    return reinterpret_cast<QYShaderParameterInterface*>(
        KZGetInterface(parameter, KZSelector_QYShaderParameter()));
}

// Takes bits 24 to 30 of an encoding, so 0x85000000 gives 0x05; encodings that match here but
// differ as a whole are copied as raw bytes by the write rule below when they fit.
uint32_t typeCode(KZEncoding encoding) {
    return (encoding >> 24) & 0x7F;
}

// The base form only changes the kind, which is enough to make the write rule below answer 0 for
// this parameter from then on.
void disableParameter(QYShaderParameter* parameter) {
    parameter->kind = QYShaderParameterDisabled;
}

// The base forms accept and ignore every argument, so calls through the base class's table do
// nothing.
void setNoConstant(QYShaderParameter*, QYRenderer*, const void*, KZEncoding, uint32_t) {}

void bindNoResource(QYShaderParameter*, QYRenderer*, void*) {}

// Drops the name taken by the init's copy; the value the release answers replaces the field.
void finalizeParameter(void* object) {
    auto* parameter = static_cast<QYShaderParameter*>(object);
    parameter->name = static_cast<KZString*>(KZRelease(parameter->name));
}

// Builds one table holding the three base forms and installs it on the class; the reference from
// KZNewInterface is released once installed.
void installInterfaces(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYShaderParameter());
    auto* parameterSlots = reinterpret_cast<QYShaderParameterInterface*>(interface);
    parameterSlots->disable = disableParameter;
    parameterSlots->setConstant = setNoConstant;
    parameterSlots->bindResource = bindNoResource;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

void reportUnconvertible(QYShaderParameter* parameter, uint32_t errorCode) {
    QYReport(QYReportLevelError, errorCode, 0, "Can't convert constant type for parameter '%s'",
             KZStringGetCStringPtr(parameter->name));
}

} // namespace

KZClass* QYShaderParameterClass() {
    static const KZClassDefinition definition{"QYShaderParameter", KZObjectClass, sizeof(QYShaderParameter),
                                              KZClassAbstract,     nullptr,       finalizeParameter,
                                              installInterfaces};
    return KZGetLazyClass(&parameterClass, definition);
}

KZSelector* KZSelector_QYShaderParameter() {
    static const KZSelectorDefinition definition{"QYShaderParameter", sizeof(QYShaderParameterInterface),
                                                 nullptr, 0};
    return KZGetLazySelector(&parameterSelector, definition);
}

KZSelector* QYNewShaderParameter() {
    static const KZSelectorDefinition definition{"QYNewShaderParameter", sizeof(KZMsgHandler), nullptr, -1};
    return KZGetLazySelector(&newParameterSelector, definition);
}

// Runs the root object init first, and a NULL answer returns before any field is touched; kind
// starts unresolved and encoding at 0.
QYShaderParameter* QYShaderParameterInit(void* object, KZString* name) {
    auto* parameter = static_cast<QYShaderParameter*>(KZSuperInit(object, KZObjectClass()));
    if (parameter == nullptr) return nullptr;
    parameter->name = static_cast<KZString*>(KZCopy(name));
    parameter->kind = QYShaderParameterUnresolved;
    parameter->encoding = 0;
    return parameter;
}

KZString* QYShaderParameterGetName(QYShaderParameter* parameter) {
    return parameter != nullptr ? parameter->name : nullptr;
}

// A NULL parameter answers 0, the same value as QYShaderParameterUnresolved.
uint32_t QYShaderParameterGetKind(QYShaderParameter* parameter) {
    return parameter != nullptr ? parameter->kind : 0;
}

KZEncoding QYShaderParameterGetEncoding(QYShaderParameter* parameter) {
    return parameter != nullptr ? parameter->encoding : 0;
}

// Each wrapper dispatches through the object's own slot table, so whichever forms its class
// installed are the ones called.
void QYShaderParameterDisable(QYShaderParameter* parameter) {
    if (parameter != nullptr) slots(parameter)->disable(parameter);
}

void QYShaderParameterSetConstant(QYShaderParameter* parameter, QYRenderer* renderer, const void* bytes,
                                  KZEncoding encoding, uint32_t count) {
    if (parameter != nullptr) slots(parameter)->setConstant(parameter, renderer, bytes, encoding, count);
}

void QYShaderParameterBindResource(QYShaderParameter* parameter, QYRenderer* renderer, void* value) {
    if (parameter != nullptr) slots(parameter)->bindResource(parameter, renderer, value);
}

uint64_t QYShaderParameterWriteConstant(QYShaderParameter* parameter, void* destination, uint64_t capacity,
                                        const void* bytes, KZEncoding encoding, uint32_t count,
                                        uint32_t errorCode) {
    // Unresolved, resource and disabled parameters answer 0 without a report, as does NULL data.
    if (parameter == nullptr || parameter->kind != QYShaderParameterConstant || bytes == nullptr) return 0;
    // Byte size of the whole value: an encoding of 16 bytes with count 4 gives 64.
    const uint64_t valueBytes = KZEncodingGetSize(encoding) * count;
    if (encoding == parameter->encoding) {
        // With the same encoding, surplus values are cut at capacity, so 64 bytes into capacity 48
        // writes only the first 48.
        const uint64_t written = std::min(valueBytes, capacity);
        std::memcpy(destination, bytes, written);
        return written;
    }
    // With the same type code but another encoding, the bytes are copied raw only when all of them
    // fit; a partial fit falls through to conversion or the report.
    if (typeCode(encoding) == typeCode(parameter->encoding) && capacity >= valueBytes) {
        std::memcpy(destination, bytes, valueBytes);
        return valueBytes;
    }
    if (count == 1) {
        // Converted through a buffer of the parameter's whole size, so that a parameter given
        // less room than its encoding still receives no more than its capacity.
        std::vector<uint8_t> converted(KZEncodingGetSize(parameter->encoding));
        // A parameter encoding of size 0, or a conversion that answers 0, falls through to the
        // report.
        if (!converted.empty() &&
            KZNumberConvert(bytes, encoding, converted.data(), parameter->encoding) != 0) {
            const uint64_t written = std::min<uint64_t>(converted.size(), capacity);
            std::memcpy(destination, converted.data(), written);
            return written;
        }
    }
    // Reached by several values of another type or by a failed single conversion; nothing is
    // written.
    reportUnconvertible(parameter, errorCode);
    return 0;
}
