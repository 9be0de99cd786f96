// Status objects: the eight immortal shared objects for the plain statuses and the error objects
// that carry a message and an error code. Operations that can fail return one of them; callers
// ask PuxIsError and PuxErrorMessage. A null status object counts as an error.
#pragma once

#include "engine/foundation/PuxObject.h"
#include "engine/foundation/PuxStatus.h"

#include <cstdarg>

class _PuxError_class : public PuxObject {
public:
    // Retains the message and records the status as the last status.
    _PuxError_class(puxstatus status, int32_t errorCode, PuxString* message);
    // A copy with the same status, error code and message; the last status is left alone.
    _PuxError_class(const _PuxError_class& other);
    _PuxError_class& operator=(const _PuxError_class&) = delete;
    ~_PuxError_class() override;

    const char* className() override { return "_PuxError_class"; }
    // The message's text, or "[nullptr]" without one.
    const char* cString() override;

    puxstatus status;
    int32_t errorCode; // -1 for none
    PuxString* message;

private:
    friend class PuxSharedStatusObjects;
    struct SharedConstruction {};
    // Builds one of the shared status objects.
    _PuxError_class(puxstatus status, SharedConstruction);
};

// Codes 0 to 7: the shared object; 8: a new error "[timeout]"; any other: a new error "[unknown]".
_PuxError_class* PuxErrorFromStatus(puxstatus status);
// New errors (tracked and autoreleased) with status 1; the message is formatted with the engine
// formatter, "%@" included. Deliberately without a printf format attribute.
_PuxError_class* PuxErrorWithFormat(const char* format, ...);
_PuxError_class* PuxErrorWithCode(int32_t errorCode, const char* format, ...);
_PuxError_class* PuxErrorWithFormatV(puxstatus status, int32_t errorCode, const char* format,
                                     va_list arguments);
// Status 1, error code -1, the message retained.
_PuxError_class* PuxErrorWithMessage(PuxString* message);
// Null becomes "Throwing [nullptr]", an object that is not an error "Throwing non-error (class
// name)"; an error with status 1 is returned itself.
_PuxError_class* PuxErrorFromThrown(PuxObject* object);
// Non-errors and the shared status objects are returned themselves; other errors are copied.
PuxObject* PuxErrorCopy(PuxObject* object);

// Hands a callee's status up unchanged.
template <class T>
inline T* PuxPassError(T* status) {
    return status;
}

// True for null and for error objects with status 1.
bool PuxIsError(PuxObject* status);
// "[error]" for null, an error's text for an error with status 1, else "[not error type]".
const char* PuxErrorMessage(PuxObject* status);

// The status of the most recently constructed error object, as a status object. Meaningful only
// on the thread that just constructed one.
_PuxError_class* PuxLastError();
void PuxClearLastStatus();
