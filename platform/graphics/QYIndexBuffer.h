// The back-end-neutral index buffer: one data object with its index type and count, and the dirty
// flag that tells a back end's commit to upload it again. Back ends subclass it.
#pragma once

#include "platform/graphics/QYGraphicsEnums.h"
#include "platform/graphics/QYGraphicsResource.h"

#include <cstdint>

struct KZClass;
struct KZData;
struct QYGraphicsDevice;

struct QYIndexBuffer {
    QYGraphicsResource base;
    KZData* data;       // retained KZData or KZMutableData, or NULL
    QYIndexType format; // bits 16 and up: bytes per index
    uint32_t count;
    bool dirty;       // read and cleared by the back end's commit
    bool pendingFlip; // double-buffered back ends switch GPU copies at the next commit
};

// "QYIndexBuffer": abstract, on QYGraphicsResource. Its size is bytes per index × count; after an
// upload with the drop flag (0x8) it lets go of its data.
KZClass* QYIndexBufferClass();
// For subclass inits: the resource init with the flags plus evictable.
QYIndexBuffer* QYIndexBufferInit(void* buffer, QYGraphicsDevice* device, uint32_t flags);

// The setters require a buffer, the getters answer Index16 and 0 for NULL. Callers hold the write
// lock (QYGraphicsResourceLock) while they change anything.

// A count of 0 with data is the data's length over the bytes per index. A different index size or
// count drops the current data; given data replaces it. Marks the buffer dirty.
void QYIndexBufferSetData(QYIndexBuffer* buffer, QYIndexType format, uint32_t count, KZData* data);
// Writable bytes, at least bytes per index × count of them: new zeroed data when there is none
// (NULL when that size is 0), a mutable copy in place of immutable data. Marks the buffer dirty
// even when it answers NULL.
void* QYIndexBufferGetMutableData(QYIndexBuffer* buffer);
QYIndexType QYIndexBufferGetFormat(QYIndexBuffer* buffer);
uint32_t QYIndexBufferGetCount(QYIndexBuffer* buffer);
