// The abstract graphics device that each back end subclasses: its factory and memory interface,
// and what both back ends share: stamp and frame counters, the tracked resources and renderers,
// residency tokens and eviction, the video-memory budget, a task pool and the capabilities.
#pragma once

#include "runtime/KZGenericArray.h"
#include "runtime/KZInterface.h"
#include "runtime/KZObject.h"
#include "runtime/KZThread.h"

#include <cstdint>

struct KZArray;
struct KZClass;
struct KZMutex;
struct KZSelector;
struct KZThreadPool;
struct QYGraphicsMemoryReport;
struct QYGraphicsMemoryStatistics;
struct QYGraphicsResource;
struct QYResidencyToken;

// Device flags.
enum : uint32_t {
    QYGraphicsDeviceBudgetTracking = 0x4, // budget tracking and eviction
    QYGraphicsDeviceEvictionOnly = 0x8,   // eviction without budget tracking
};

struct QYGraphicsDevice {
    KZObject header;
    KZThreadPool* taskPool; // retained; NULL runs tasks inline
    float defaultScale;
    float fallbackScale;
    uint64_t updateCounter;
    uint64_t frameCounter;
    uint64_t passCounter;
    KZMutex* mutex; // guards the arrays, the tokens and horizon, the limits and the budget update
    uint32_t flags;
    uint32_t budgetFraction;  // share of the OS budget in 1/128 units
    KZGenericArray renderers; // not retained, in creation order
    KZGenericArray resources; // not retained; entry 0 is the permanent null entry
    int64_t localBudget;      // as the OS last reported it
    int64_t nonLocalBudget;
    int64_t localHeadroom; // changed atomically
    int64_t nonLocalHeadroom;
    int64_t localLimit;
    int64_t nonLocalLimit;
    uint64_t uploadBytes;     // this frame's
    KZArray* tokens;          // live and not yet collected residency tokens, oldest first
    uint64_t evictionHorizon; // serial of the oldest live token
    uint64_t nextTokenSerial;
    int32_t lowMemoryThresholds[4][2]; // {threshold in MiB, reduced texture size}
    int32_t textureSizeLimit;
    uint32_t lowMemory;
    uint32_t depthRangeMode;
    uint32_t reservedLimitA;
    uint32_t maxTextureSize;
    uint32_t reservedLimitB;
    uint32_t textureWidthAlignment; // 0 is read as 1
    bool supportsTearing;
    bool supportsMultisampling;
    bool supportsRGB8;
    bool supportsBGRA8;
    bool supportsNonPowerOfTwo;
    bool reservedFlag;
    bool supportsBC;
    bool supportsASTC;
    bool usesLogicalTextureSize;
};

// The interface "QYGraphicsDevice", on interface cache line 0. Factories answer +1 objects.
struct QYGraphicsDeviceInterface {
    KZInterface base;
    void* (*newRenderer)(QYGraphicsDevice* device, uint32_t flags);
    void* (*newRenderTarget)(QYGraphicsDevice* device);
    void* (*newRenderMesh)(QYGraphicsDevice* device, uint32_t primitiveType, void* vertexBuffer,
                           void* indexBuffer, void* shader);
    void* (*newShader)(QYGraphicsDevice* device);
    void* (*newTexture)(QYGraphicsDevice* device, uint32_t flags);
    void* (*newIndexBuffer)(QYGraphicsDevice* device, uint32_t flags);
    void* (*newVertexBuffer)(QYGraphicsDevice* device, uint32_t flags);
    void (*commitResources)(QYGraphicsDevice* device, bool wait);
    // [0] local, [1] non-local; the default writes zeros.
    void (*getVideoMemoryInfo)(QYGraphicsDevice* device, int64_t* usage, int64_t* budget);
    // count holds the capacity on entry and the records written on return; the default writes 0.
    void (*getMemoryStatistics)(QYGraphicsDevice* device, QYGraphicsMemoryStatistics* records,
                                uint64_t* count);
};

// "QYGraphicsDevice": abstract, on KZObject; its init is QYGraphicsDeviceInit, so a subclass
// without an init of its own gets it through KZInit. Locking's lock and unlock do nothing.
KZClass* QYGraphicsDeviceClass();
KZSelector* KZSelector_QYGraphicsDevice();
QYGraphicsDevice* QYGraphicsDeviceInit(void* device);

// The interface wrappers; a null device answers null or does nothing.
void* QYGraphicsDeviceNewRenderer(QYGraphicsDevice* device, uint32_t flags);
void* QYGraphicsDeviceNewRenderTarget(QYGraphicsDevice* device);
void* QYGraphicsDeviceNewRenderMesh(QYGraphicsDevice* device, uint32_t primitiveType, void* vertexBuffer,
                                    void* indexBuffer, void* shader);
void* QYGraphicsDeviceNewRenderMeshWithoutShader(QYGraphicsDevice* device, uint32_t primitiveType,
                                                 void* vertexBuffer, void* indexBuffer);
void* QYGraphicsDeviceNewShader(QYGraphicsDevice* device);
void* QYGraphicsDeviceNewTexture(QYGraphicsDevice* device, uint32_t flags);
void* QYGraphicsDeviceNewIndexBuffer(QYGraphicsDevice* device, uint32_t flags);
void* QYGraphicsDeviceNewVertexBuffer(QYGraphicsDevice* device, uint32_t flags);
void QYGraphicsDeviceCommitResources(QYGraphicsDevice* device, bool wait);
void QYGraphicsDeviceGetVideoMemoryInfo(QYGraphicsDevice* device, int64_t* usage, int64_t* budget);
void QYGraphicsDeviceGetMemoryStatistics(QYGraphicsDevice* device, QYGraphicsMemoryStatistics* records,
                                         uint64_t* count);

// Atomic increments answering the new value; NULL answers 0.
uint64_t QYGraphicsDeviceNextUpdateStamp(QYGraphicsDevice* device);
uint64_t QYGraphicsDeviceNextFrameNumber(QYGraphicsDevice* device);
uint64_t QYGraphicsDeviceNextPassNumber(QYGraphicsDevice* device);

// Tracking is O(1) both ways: the index lives in the resource, removal swaps in the last entry.
// Each requires a device.
void QYGraphicsDeviceTrackResource(QYGraphicsDevice* device, QYGraphicsResource* resource);
void QYGraphicsDeviceUntrackResource(QYGraphicsDevice* device, QYGraphicsResource* resource);
void QYGraphicsDeviceAddRenderer(QYGraphicsDevice* device, void* renderer);
void QYGraphicsDeviceRemoveRenderer(QYGraphicsDevice* device, void* renderer);
void QYGraphicsDeviceDiscardAllResources(QYGraphicsDevice* device);
uint64_t QYGraphicsDeviceGetResourceBytes(QYGraphicsDevice* device, bool residentOnly);
// "Tracking %d GPU Resources:" and one line per resource through KZPrintf.
void QYGraphicsDevicePrintResources(QYGraphicsDevice* device);
// waitUntilIdle of every renderer.
void QYGraphicsDeviceWaitForRenderers(QYGraphicsDevice* device);

// A new token (+1) with the next serial, kept in the device until retired and collected.
QYResidencyToken* QYGraphicsDeviceNewResidencyToken(QYGraphicsDevice* device);
// Only the first retirement of a token counts; it moves the eviction horizon.
void QYGraphicsDeviceRetireResidencyToken(QYGraphicsDevice* device, QYResidencyToken* token);

// Limits not above 0 mean 2 GiB; a fraction not above 0 means 0.7. Requires a device.
void QYGraphicsDeviceSetMemoryBudget(QYGraphicsDevice* device, int64_t nonLocalLimit, int64_t localLimit,
                                     float fraction);
// pending and headroom are {local, non-local}; headroom may be NULL. Answers bit 0 when local
// memory is over budget, bit 1 for non-local memory.
uint32_t QYGraphicsDeviceUpdateMemoryBudget(QYGraphicsDevice* device, const int64_t* pending,
                                            int64_t* headroom);
void QYGraphicsDeviceReserveVideoMemory(QYGraphicsDevice* device, uint64_t bytes);
void QYGraphicsDeviceReserveVideoMemorySplit(QYGraphicsDevice* device, const uint64_t* bytes);
void QYGraphicsDeviceEvictResources(QYGraphicsDevice* device, const int64_t* pending, bool mayWait);
void QYGraphicsDeviceEvictUnusedResources(QYGraphicsDevice* device);
void QYGraphicsDeviceUpdateTextureSizeLimit(QYGraphicsDevice* device);
int32_t QYGraphicsDeviceGetTextureSizeLimit(QYGraphicsDevice* device);
bool QYGraphicsDeviceIsLowMemory(QYGraphicsDevice* device);
void QYGraphicsDeviceGetMemoryReport(QYGraphicsDevice* device, QYGraphicsMemoryReport* report);

// The upload counter; the reset answers what it held.
void QYGraphicsDeviceAddUploadBytes(QYGraphicsDevice* device, uint64_t bytes);
uint64_t QYGraphicsDeviceResetUploadBytes(QYGraphicsDevice* device);

// Tasks on the pool, or at once on the calling thread without a device or pool (handle 0). The
// user data of a resource task is a runtime object or NULL: the pool holds it until it has run.
uint64_t QYGraphicsDeviceSubmitTask(QYGraphicsDevice* device, KZThreadFunction function, void* userData);
uint64_t QYGraphicsDeviceSubmitResourceTask(QYGraphicsDevice* device, QYGraphicsResource* resource,
                                            KZThreadCallback function, void* userData);
void QYGraphicsDeviceWaitForTask(QYGraphicsDevice* device, uint64_t handle);
// Every task submitted before the call has run.
void QYGraphicsDeviceWaitForAllTasks(QYGraphicsDevice* device);
// Waits for the old pool's tasks before it lets go of it. Requires a device.
void QYGraphicsDeviceSetThreadPool(QYGraphicsDevice* device, KZThreadPool* pool);
KZThreadPool* QYGraphicsDeviceGetThreadPool(QYGraphicsDevice* device);
int32_t QYGraphicsDeviceGetTaskThreadCount(QYGraphicsDevice* device);

// Scale and capabilities; each requires a device.
float QYGraphicsDeviceGetDefaultScale(QYGraphicsDevice* device);
void QYGraphicsDeviceSetDefaultScale(QYGraphicsDevice* device, float scale);
float QYGraphicsDeviceGetFallbackScale(QYGraphicsDevice* device);
uint32_t QYGraphicsDeviceGetFlags(QYGraphicsDevice* device);
uint32_t QYGraphicsDeviceGetDepthRangeMode(QYGraphicsDevice* device);
uint32_t QYGraphicsDeviceGetMaxTextureSize(QYGraphicsDevice* device);
uint32_t QYGraphicsDeviceGetTextureAlignment(QYGraphicsDevice* device);
uint32_t QYGraphicsDeviceGetReservedLimitA(QYGraphicsDevice* device);
uint32_t QYGraphicsDeviceGetReservedLimitB(QYGraphicsDevice* device);
bool QYGraphicsDeviceSupportsTearing(QYGraphicsDevice* device);
bool QYGraphicsDeviceSupportsMultisampling(QYGraphicsDevice* device);
bool QYGraphicsDeviceSupportsRGB8(QYGraphicsDevice* device);
bool QYGraphicsDeviceSupportsBGRA8(QYGraphicsDevice* device);
bool QYGraphicsDeviceSupportsNonPowerOfTwo(QYGraphicsDevice* device);
bool QYGraphicsDeviceGetReservedFlag(QYGraphicsDevice* device);
bool QYGraphicsDeviceSupportsBC(QYGraphicsDevice* device);
bool QYGraphicsDeviceSupportsASTC(QYGraphicsDevice* device);
bool QYGraphicsDeviceUsesLogicalTextureSize(QYGraphicsDevice* device);
