// Status names, the shared status objects, error construction and the last-status value.
#include "engine/foundation/PuxError.h"

#include "engine/foundation/PuxFormat.h"
#include "engine/foundation/PuxString.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

constexpr int32_t SharedStatusCount = 8;

// Written by every error construction. Atomic only so that concurrent constructions are not a
// data race; the value is meaningful only on the thread that just constructed an error.
std::atomic<puxstatus> lastStatus{PuxStatusOk};

} // namespace

// The shared objects for the codes 0 to 7 live in static storage and are never destroyed, so they
// stay valid for code that runs while other static objects are torn down at exit. They are built
// on first use, in code order, before any other error object is constructed, so that the last
// status is 7 afterwards and never overwrites a later construction. The foundation's start-up
// order (PuxStartup.cpp) asks for them before main.
class PuxSharedStatusObjects {
public:
    static _PuxError_class* const* get() {
        static _PuxError_class* const* objects = build();
        return objects;
    }

private:
    static _PuxError_class* const* build() {
        alignas(_PuxError_class) static unsigned char storage[SharedStatusCount][sizeof(_PuxError_class)];
        static _PuxError_class* built[SharedStatusCount];
        for (int32_t code = 0; code < SharedStatusCount; code++) {
            built[code] = PuxMakeImmortal(::new (storage[code])
                                              _PuxError_class(code, _PuxError_class::SharedConstruction{}));
        }
        return built;
    }
};

namespace {

bool isSharedStatusObject(const PuxObject* object) {
    _PuxError_class* const* shared = PuxSharedStatusObjects::get();
    for (int32_t code = 0; code < SharedStatusCount; code++) {
        if (shared[code] == object) return true;
    }
    return false;
}

_PuxError_class* asErrorWithStatusOne(PuxObject* object) {
    if (object == nullptr || object->type != PuxTypeError) return nullptr;
    auto* error = static_cast<_PuxError_class*>(object);
    return error->status == PuxStatusError ? error : nullptr;
}

} // namespace

const char* PuxStatusName(puxstatus status) {
    static const char* const names[] = {"[ok]",    "[error]",    "[done]",  "[handled]", "[passed]",
                                        "[break]", "[continue]", "[abort]", "[timeout]"};
    if (status < 0 || status >= static_cast<puxstatus>(sizeof names / sizeof names[0])) return "[unknown]";
    return names[status];
}

_PuxError_class::_PuxError_class(puxstatus status, int32_t errorCode, PuxString* message)
    : status(status), errorCode(errorCode), message(PuxRetain(message)) {
    PuxSharedStatusObjects::get();
    lastStatus.store(status, std::memory_order_relaxed);
    type = PuxTypeError;
}

_PuxError_class::_PuxError_class(puxstatus status, SharedConstruction)
    : status(status), errorCode(-1), message(nullptr) {
    lastStatus.store(status, std::memory_order_relaxed);
    type = PuxTypeError;
}

_PuxError_class::_PuxError_class(const _PuxError_class& other)
    : PuxObject(), status(other.status), errorCode(other.errorCode), message(PuxRetain(other.message)) {
    type = PuxTypeError;
}

_PuxError_class::~_PuxError_class() {
    PuxRelease(message);
}

const char* _PuxError_class::cString() {
    return message != nullptr ? message->cString() : "[nullptr]";
}

_PuxError_class* PuxErrorFromStatus(puxstatus status) {
    if (status >= PuxStatusOk && status < SharedStatusCount) return PuxSharedStatusObjects::get()[status];
    return PuxErrorWithFormat(status == PuxStatusTimeout ? "[timeout]" : "[unknown]");
}

_PuxError_class* PuxErrorWithFormatV(puxstatus status, int32_t errorCode, const char* format,
                                     va_list arguments) {
    return PuxNew<_PuxError_class>(status, errorCode, PuxStringWithFormatV(format, arguments));
}

_PuxError_class* PuxErrorWithFormat(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    _PuxError_class* error = PuxErrorWithFormatV(PuxStatusError, -1, format, arguments);
    va_end(arguments);
    return error;
}

_PuxError_class* PuxErrorWithCode(int32_t errorCode, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    _PuxError_class* error = PuxErrorWithFormatV(PuxStatusError, errorCode, format, arguments);
    va_end(arguments);
    return error;
}

_PuxError_class* PuxErrorWithMessage(PuxString* message) {
    return PuxNew<_PuxError_class>(PuxStatusError, -1, message);
}

_PuxError_class* PuxErrorFromThrown(PuxObject* object) {
    if (object == nullptr) return PuxErrorWithFormat("Throwing [nullptr]");
    if (_PuxError_class* error = asErrorWithStatusOne(object)) return error;
    return PuxErrorWithFormat("Throwing non-error (%s)", object->className());
}

PuxObject* PuxErrorCopy(PuxObject* object) {
    if (object == nullptr || object->type != PuxTypeError || isSharedStatusObject(object)) return object;
    return PuxNew<_PuxError_class>(*static_cast<_PuxError_class*>(object));
}

bool PuxIsError(PuxObject* status) {
    return status == nullptr || asErrorWithStatusOne(status) != nullptr;
}

const char* PuxErrorMessage(PuxObject* status) {
    if (status == nullptr) return "[error]";
    if (_PuxError_class* error = asErrorWithStatusOne(status)) return error->cString();
    return "[not error type]";
}

_PuxError_class* PuxLastError() {
    PuxSharedStatusObjects::get();
    return PuxErrorFromStatus(lastStatus.load(std::memory_order_relaxed));
}

void PuxClearLastStatus() {
    PuxSharedStatusObjects::get();
    lastStatus.store(PuxStatusOk, std::memory_order_relaxed);
}
