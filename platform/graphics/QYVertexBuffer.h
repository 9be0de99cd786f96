// The back-end-neutral vertex buffer: named streams, each a data object with its vertex format and
// its place in the data, plus the change masks that let a back end's commit rebuild only the
// interleaved layout or the stream uploads that changed. Back ends subclass it.
#pragma once

#include "platform/graphics/QYGraphicsEnums.h"
#include "platform/graphics/QYGraphicsResource.h"

#include <cstdint>

struct KZClass;
struct KZData;
struct KZString;
struct QYGraphicsDevice;

// One stream. The data object's bytes hold the elements at dataOffset, dataStride apart; the
// vertex offset and stride place the stream inside one interleaved GPU vertex and are filled by
// the back end's commit.
struct QYVertexStream {
    KZString* name; // owned copy
    KZData* data;   // retained KZData or KZMutableData, or NULL
    QYVertexFormat format;
    uint32_t dataOffset;
    uint32_t dataStride;
    uint32_t vertexOffset;
    uint32_t vertexStride;
};

struct QYVertexBuffer {
    QYGraphicsResource base;
    QYVertexStream* streams; // owned, streamCount zero-filled records
    uint32_t streamCount;
    uint32_t vertexCount;
    uint32_t layoutChangedMask; // bit i: stream i's name, format, offset or stride changed
    uint32_t dataChangedMask;   // bit i: stream i's data changed
    bool pendingFlip;           // double-buffered back ends switch GPU copies at the next commit
};

// "QYVertexBuffer": abstract, on QYGraphicsResource. Its size is the bytes of every stream; after
// an upload with the drop flag (0x8) every stream lets go of its data.
KZClass* QYVertexBufferClass();
// For subclass inits: the resource init with the flags plus evictable.
QYVertexBuffer* QYVertexBufferInit(void* buffer, QYGraphicsDevice* device, uint32_t flags);
// Releases every stream's name and data and the records; the stream count becomes 0, the vertex
// count stays.
void QYVertexBufferFreeStreams(QYVertexBuffer* buffer);

// Every function requires a buffer except the count getters and QYVertexBufferGetLayout, which
// answer 0 for NULL. A stream index at or above the stream count does nothing or answers NULL.
// Callers hold the write lock (QYGraphicsResourceLock) while they change anything.

// Nothing when both counts are the current ones; otherwise fresh zeroed streams (a stream count of
// 0 frees them and keeps the vertex count) and every stream marked changed.
void QYVertexBufferSetSize(QYVertexBuffer* buffer, uint32_t streamCount, uint32_t vertexCount);
// A name, format, offset or stride that differs marks the layout changed; a byte size that differs
// drops the stream's data. Given data replaces the stream's. The data bit is always set.
void QYVertexBufferSetStream(QYVertexBuffer* buffer, uint32_t index, KZString* name, QYVertexFormat format,
                             KZData* data, uint32_t dataOffset, uint32_t dataStride);
// As QYVertexBufferSetStream with offset 0 and stride the format's size.
void QYVertexBufferSetStreamData(QYVertexBuffer* buffer, uint32_t index, KZString* name,
                                 QYVertexFormat format, KZData* data);
// These two do not check the index.
void QYVertexBufferMarkStreamChanged(QYVertexBuffer* buffer, uint32_t index);
void QYVertexBufferMarkStreamLayoutChanged(QYVertexBuffer* buffer, uint32_t index);
// The stream's writable bytes from offset 0, at least vertex count × format size of them: new
// zeroed data when there is none (NULL when that size is 0), a mutable copy in place of immutable
// data. Marks the data changed even when it answers NULL.
void* QYVertexBufferGetMutableStreamData(QYVertexBuffer* buffer, uint32_t index);

uint32_t QYVertexBufferGetStreamCount(QYVertexBuffer* buffer);
uint32_t QYVertexBufferGetVertexCount(QYVertexBuffer* buffer);
QYVertexStream* QYVertexBufferGetStream(QYVertexBuffer* buffer, uint32_t index);
// The first stream whose name equals the name, or NULL.
QYVertexStream* QYVertexBufferFindStream(QYVertexBuffer* buffer, KZString* name);
// Vertex count × the stream's format size.
uint64_t QYVertexBufferGetStreamByteSize(QYVertexBuffer* buffer, const QYVertexStream* stream);
// Zeroes the layout, then the stream count and each stream's format, vertex offset and stride.
void QYVertexBufferGetLayout(QYVertexBuffer* buffer, QYVertexLayout* layout);
// Copies the stream's elements from its data to destination + vertex offset, vertex stride apart,
// and answers the bytes written: the elements the data holds, at most vertex count of them, times
// the format's size; 0 without data.
uint64_t QYVertexBufferCopyStream(QYVertexBuffer* buffer, const QYVertexStream* stream, void* destination);
