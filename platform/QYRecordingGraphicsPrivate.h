// What the recording graphics files share: the resource record with its lock word, the records
// of the device and the render targets, the trace writer and the checks of a receiver's class.
#pragma once

#include "platform/QYGraphicsServices.h"
#include "platform/QYRecordingGraphics.h"
#include "runtime/KZObject.h"
#include "sys/win32/base/Win32Types.h"

#include <cstdint>

// Every recording resource starts with these fields.
struct QYRecordingResource {
    KZObject header;
    void* device;      // retained: the device that created the resource
    uint32_t lockWord; // 0 free, 1 taken
    bool writeLocked;  // the holder took it for writing, so the unlock commits
    bool excludedFromBandwidth;
};

struct QYRecordingDevice {
    KZObject header;
    float defaultScale;
    QYRecordingRenderTargetKind targetKind;
};

struct QYRecordingTexture {
    QYRecordingResource resource;
    uint32_t width;
    uint32_t height;
};

struct QYRecordingRenderTarget {
    QYRecordingResource resource;
    void* textures[3]; // colour, depth, stencil; retained
    uint32_t formats[3];
    uint32_t width;
    uint32_t height;
    float scale;
    int32_t multisampleLevel;
    HWND window;
    HINSTANCE instance;
    uint32_t windowValue;
    bool fullscreen;
    bool topmost;
};

// Appends one line to the trace, formatted like printf.
void QYRecordingTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The class name of an object for trace lines, "null" for NULL.
const char* QYRecordingName(void* object);

// The object as the recording class, or NULL: NULL stays NULL silently, an object of another
// class is reported on the error channel.
void* QYRecordingCast(const char* operation, void* object, KZClass* cls);
#define QY_RECORDING_CAST(type, object, cls) static_cast<type*>(QYRecordingCast(__func__, (object), (cls)))

// A new resource object of the class (+1) for the device, which it retains.
void* QYRecordingNewResource(KZClass* cls, void* device);
// The resource rules shared by every resource: the lock spins, yielding, until the word is free;
// the unlock after a write lock commits.
void QYRecordingLock(QYRecordingResource* resource, bool write);
void QYRecordingUnlock(QYRecordingResource* resource);
// What a commit does, by the resource's class.
void QYRecordingCommit(QYRecordingResource* resource);
void QYRecordingCommitRenderTarget(QYRecordingRenderTarget* target);
void QYRecordingCommitBuffer(QYRecordingResource* buffer);

// Counts one draw of a recording renderer (primitive type 4: triangles).
void QYRecordingCountPrimitives(void* renderer, uint32_t primitiveType, uint32_t vertexCount);

// The recording entries of the services table, under the names of the entries they answer.
namespace recording {
#define QY_RECORDING_DECLARE(name, result, parameters, arguments) result name parameters;
QY_GRAPHICS_SERVICES(QY_RECORDING_DECLARE)
#undef QY_RECORDING_DECLARE
} // namespace recording

// The abstract base of the recording resources; its finalize releases the device.
KZClass* QYRecordingGraphicsResourceClass();
