// The Direct3D 12 command encoders: creation, the compare-and-swap cycle (begin, close, execute,
// signal, wait), the resources kept for the GPU, the recording operations of both kinds, and the
// render encoder's per-frame constant buffers and descriptor heaps made on demand.
#include "platform/graphics/d3d12/QYDX12CommandEncoder.h"

#include "platform/QYReport.h"
#include "platform/graphics/d3d12/QYDX12GraphicsDevice.h"
#include "platform/graphics/d3d12/QYDX12ResourceMemory.h"
#include "runtime/KZClass.h"
#include "sys/win32/base/Win32Events.h"
#include "sys/win32/base/Win32Threads.h"

#include <atomic>

namespace {

// These are the class records of the three encoder classes, each filled by its class function on
// first use.
KZLazyClass encoderClass;
KZLazyClass blitEncoderClass;
KZLazyClass renderEncoderClass;

long errorCode(HRESULT result) {
    // The code is reinterpreted as an unsigned 32-bit value before widening, so the %lX in reports
    // prints its bit pattern.
    return static_cast<long>(static_cast<uint32_t>(result));
}

std::atomic_ref<uint32_t> stateOf(QYDX12CommandEncoder* encoder) {
    // The state is a plain field. Every read and change of it goes through these helpers, which
    // wrap it in an atomic_ref.
    return std::atomic_ref<uint32_t>(encoder->state);
}

uint32_t loadState(QYDX12CommandEncoder* encoder) {
    // This acquire load pairs with moveState's acq_rel exchange, so a thread that sees a new state
    // also sees the writes made before the move.
    return stateOf(encoder).load(std::memory_order_acquire);
}

bool moveState(QYDX12CommandEncoder* encoder, uint32_t from, uint32_t to) {
    // The move succeeds only while the state still equals from, so when several threads attempt
    // the same step, just one of them performs it. Because from is a local copy, the current value
    // written into it on failure is thrown away.
    return stateOf(encoder).compare_exchange_strong(from, to, std::memory_order_acq_rel);
}

template <typename Interface>
void releaseInterface(Interface*& pointer) {
    // Clearing the pointer makes a second release of the same member do nothing.
    if (pointer != nullptr) pointer->Release();
    pointer = nullptr;
}

void finalizeEncoder(void* object) {
    auto* encoder = static_cast<QYDX12CommandEncoder*>(object);
    // Finishing first brings the encoder back to idle, waiting out a signalled submission, before
    // the retained resources and COM objects are let go.
    QYDX12CommandEncoderFinish(encoder);
    QYDX12CommandEncoderReleaseResources(encoder);
    KZGenericArrayFinalize(&encoder->retainedResources);
    KZGenericArrayFinalize(&encoder->retainedObjects);
    releaseInterface(encoder->commandList);
    releaseInterface(encoder->commandAllocator);
    releaseInterface(encoder->fence);
    // Only an event that was actually created is closed. Together with releaseInterface's NULL
    // check, this skips members that were never created.
    if (encoder->fenceEvent != nullptr) CloseHandle(encoder->fenceEvent);
    encoder->fenceEvent = nullptr;
}

// The heaps and constant buffers may still be read by a submitted list, so the encoder is
// finished before they go.
void finalizeRenderEncoder(void* object) {
    auto* encoder = static_cast<QYDX12RenderCommandEncoder*>(object);
    QYDX12CommandEncoderFinish(&encoder->base);
    for (ID3D12DescriptorHeap*& heap : encoder->descriptorHeaps)
        releaseInterface(heap);
    for (QYDX12ConstantBuffer& buffer : encoder->constantBuffers) {
        // Slots never created by GetConstantBuffer are skipped.
        if (buffer.resource == nullptr) continue;
        // The whole buffer is reported as written on unmap, since the CPU may have written any
        // part of it.
        const D3D12_RANGE written{0, static_cast<SIZE_T>(QYDX12ConstantBufferSize)};
        if (buffer.mapped != nullptr) buffer.resource->Unmap(0, &written);
        buffer.mapped = nullptr;
        releaseInterface(buffer.resource);
    }
}

D3D12_PRIMITIVE_TOPOLOGY topologyFor(uint32_t primitiveType) {
    // Types 0 to 5 pass through as the D3D topology of the same number, so 4 is a triangle list.
    // Any larger value becomes undefined.
    return primitiveType <= 5 ? static_cast<D3D12_PRIMITIVE_TOPOLOGY>(primitiveType)
                              : D3D_PRIMITIVE_TOPOLOGY_UNDEFINED;
}

} // namespace

// The blit subclass adds no finalizer of its own, and the render subclass adds
// finalizeRenderEncoder.
KZClass* QYDX12CommandEncoderClass() {
    static const KZClassDefinition definition{
        "QYDX12CommandEncoder", KZObjectClass, sizeof(QYDX12CommandEncoder), 0, nullptr,
        finalizeEncoder,        nullptr};
    return KZGetLazyClass(&encoderClass, definition);
}

KZClass* QYDX12BlitCommandEncoderClass() {
    static const KZClassDefinition definition{"QYDX12BlitCommandEncoder",
                                              QYDX12CommandEncoderClass,
                                              sizeof(QYDX12BlitCommandEncoder),
                                              0,
                                              nullptr,
                                              nullptr,
                                              nullptr};
    return KZGetLazyClass(&blitEncoderClass, definition);
}

KZClass* QYDX12RenderCommandEncoderClass() {
    static const KZClassDefinition definition{"QYDX12RenderCommandEncoder",
                                              QYDX12CommandEncoderClass,
                                              sizeof(QYDX12RenderCommandEncoder),
                                              0,
                                              nullptr,
                                              finalizeRenderEncoder,
                                              nullptr};
    return KZGetLazyClass(&renderEncoderClass, definition);
}

QYDX12CommandEncoder* QYDX12CommandEncoderInit(void* object, QYDX12GraphicsDevice* device) {
    // The parts are made in order: allocator, list, fence, event. Any failure reports, releases
    // the encoder and answers what KZRelease returns.
    auto* encoder = static_cast<QYDX12CommandEncoder*>(KZSuperInit(object, KZObjectClass()));
    if (encoder == nullptr) return nullptr;
    encoder->device = device;
    KZGenericArrayInit(&encoder->retainedResources, sizeof(ID3D12Resource*));
    KZGenericArrayReserve(&encoder->retainedResources, QYDX12RetainedResourcesReserve);
    KZGenericArrayInit(&encoder->retainedObjects, sizeof(IUnknown*));

    ID3D12Device* d3dDevice = device->d3dDevice;
    HRESULT result = d3dDevice->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT,
                                                       IID_PPV_ARGS(&encoder->commandAllocator));
    if (FAILED(result)) {
        QYReport(QYReportLevelError, 4420, 0, "Failed to create a command allocator. (error %lX)",
                 errorCode(result));
        return static_cast<QYDX12CommandEncoder*>(KZRelease(encoder));
    }
    result = d3dDevice->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, encoder->commandAllocator,
                                          nullptr, IID_PPV_ARGS(&encoder->commandList));
    if (FAILED(result)) {
        QYReport(QYReportLevelError, 4422, 0, "Failed to a create command list. (error %lX)",
                 errorCode(result));
        return static_cast<QYDX12CommandEncoder*>(KZRelease(encoder));
    }
    // A new command list starts open for recording. It is closed at once because Begin's Reset
    // needs a closed list.
    result = encoder->commandList->Close();
    if (FAILED(result)) {
        QYReport(QYReportLevelError, 4423, 0, "Failed to initialize a command list. (error %lX)",
                 errorCode(result));
        return static_cast<QYDX12CommandEncoder*>(KZRelease(encoder));
    }
    result = d3dDevice->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&encoder->fence));
    if (FAILED(result)) {
        QYReport(QYReportLevelError, 4428, 0, "Failed to create command fence. (error %lX)",
                 errorCode(result));
        return static_cast<QYDX12CommandEncoder*>(KZRelease(encoder));
    }
    encoder->fenceEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (encoder->fenceEvent == nullptr) {
        QYReport(QYReportLevelError, 4431, 0, "Failed to create command fence event.");
        return static_cast<QYDX12CommandEncoder*>(KZRelease(encoder));
    }
    // The fence was created at 0 and the first signal uses 1, so the first wait cannot end before
    // the GPU gets there.
    encoder->fenceValue = 1;
    // The encoder becomes idle only after every part exists, so Begin can never start on a partial
    // encoder.
    encoder->state = QYDX12CommandEncoderIdle;
    return encoder;
}

QYDX12BlitCommandEncoder* QYDX12BlitCommandEncoderInit(void* encoder, QYDX12GraphicsDevice* device) {
    // The subclass inits add nothing to the base init. The caller's allocation decides the
    // object's size.
    return reinterpret_cast<QYDX12BlitCommandEncoder*>(QYDX12CommandEncoderInit(encoder, device));
}

QYDX12RenderCommandEncoder* QYDX12RenderCommandEncoderInit(void* encoder, QYDX12GraphicsDevice* device) {
    return reinterpret_cast<QYDX12RenderCommandEncoder*>(QYDX12CommandEncoderInit(encoder, device));
}

bool QYDX12CommandEncoderBegin(QYDX12CommandEncoder* encoder) {
    // Only an idle encoder starts recording. Otherwise it finishes what is in flight and answers
    // false, and the next Begin can succeed.
    if (!moveState(encoder, QYDX12CommandEncoderIdle, QYDX12CommandEncoderRecording)) {
        QYDX12CommandEncoderFinish(encoder);
        return false;
    }
    // Resources kept for the previous submission are released only here, once the encoder is idle
    // again.
    QYDX12CommandEncoderReleaseResources(encoder);
    // The allocator is reset before the list, because the list is then reset onto it for new
    // recording.
    HRESULT result = encoder->commandAllocator->Reset();
    if (FAILED(result)) {
        QYReport(QYReportLevelError, 4421, 0, "Failed to reset the command allocator. (error %lX)",
                 errorCode(result));
        // Moving the state back lets a later Begin try again.
        moveState(encoder, QYDX12CommandEncoderRecording, QYDX12CommandEncoderIdle);
        return false;
    }
    result = encoder->commandList->Reset(encoder->commandAllocator, nullptr);
    if (FAILED(result)) {
        QYReport(QYReportLevelError, 4424, 0, "Failed to reset the command list. (error %lX)",
                 errorCode(result));
        moveState(encoder, QYDX12CommandEncoderRecording, QYDX12CommandEncoderIdle);
        return false;
    }
    return true;
}

bool QYDX12CommandEncoderClose(QYDX12CommandEncoder* encoder) {
    // Only a recording encoder closes. Any other state answers false and changes nothing.
    if (!moveState(encoder, QYDX12CommandEncoderRecording, QYDX12CommandEncoderClosed)) return false;
    const HRESULT result = encoder->commandList->Close();
    if (FAILED(result)) {
        QYReport(QYReportLevelError, 4425, 0, "Failed to close the command list. (error %lX)",
                 errorCode(result));
        // A list that did not close must not reach the queue: the submission is given up.
        moveState(encoder, QYDX12CommandEncoderClosed, QYDX12CommandEncoderIdle);
        return false;
    }
    return true;
}

void QYDX12CommandEncoderExecute(QYDX12CommandEncoder* encoder) {
    // Only a closed list is submitted, once, as the sole list of the call to the device's queue.
    if (!moveState(encoder, QYDX12CommandEncoderClosed, QYDX12CommandEncoderExecuted)) return;
    ID3D12CommandList* lists[1] = {encoder->commandList};
    encoder->device->commandQueue->ExecuteCommandLists(1, lists);
}

void QYDX12CommandEncoderSignal(QYDX12CommandEncoder* encoder) {
    if (!moveState(encoder, QYDX12CommandEncoderExecuted, QYDX12CommandEncoderSignalled)) return;
    // The queue sets the fence to fenceValue after the work submitted before this signal
    // completes.
    HRESULT result = encoder->device->commandQueue->Signal(encoder->fence, encoder->fenceValue);
    if (FAILED(result)) {
        QYReport(QYReportLevelError, 4429, 0, "Signal command buffer completion fence failed. (error %lX)",
                 errorCode(result));
        // Nothing would ever set the event, so a wait is not possible: the encoder goes back to idle.
        moveState(encoder, QYDX12CommandEncoderSignalled, QYDX12CommandEncoderIdle);
        return;
    }
    // The event fires when the fence reaches the value just signalled.
    result = encoder->fence->SetEventOnCompletion(encoder->fenceValue, encoder->fenceEvent);
    if (FAILED(result)) {
        QYReport(QYReportLevelError, 4432, 0, "Set command buffer event failed. (error %lX)",
                 errorCode(result));
        // The fence still reaches the value: later signals must use a fresh one.
        if (moveState(encoder, QYDX12CommandEncoderSignalled, QYDX12CommandEncoderIdle))
            encoder->fenceValue++;
    }
}

void QYDX12CommandEncoderWait(QYDX12CommandEncoder* encoder) {
    // The wait happens only in the signalled state. In any other state it returns at once without
    // waiting.
    if (loadState(encoder) != QYDX12CommandEncoderSignalled) return;
    const uint64_t value = encoder->fenceValue;
    // The event is auto-reset and may still hold the completion of an earlier value that nobody
    // waited for, so the fence itself says when the wait is over.
    while (encoder->fence->GetCompletedValue() < value)
        WaitForSingleObject(encoder->fenceEvent, INFINITE);
    // Only the thread that wins the move advances the value. Example: a wait on value 5 leaves
    // fenceValue at 6 for the next signal.
    if (moveState(encoder, QYDX12CommandEncoderSignalled, QYDX12CommandEncoderIdle))
        encoder->fenceValue = value + 1;
}

bool QYDX12CommandEncoderIsSignalled(QYDX12CommandEncoder* encoder) {
    return loadState(encoder) == QYDX12CommandEncoderSignalled;
}

void QYDX12CommandEncoderWaitForValue(QYDX12CommandEncoder* encoder, uint64_t value) {
    // This checks any value on this encoder's fence and never reads or changes the state.
    if (encoder->fence->GetCompletedValue() >= value) return;
    // An event of its own: the encoder's auto-reset event wakes one waiter only.
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // If the event cannot be made or attached, the loop below spins, yielding the thread until the
    // fence gets there.
    if (event != nullptr && SUCCEEDED(encoder->fence->SetEventOnCompletion(value, event))) {
        while (encoder->fence->GetCompletedValue() < value)
            WaitForSingleObject(event, INFINITE);
    } else {
        while (encoder->fence->GetCompletedValue() < value)
            SwitchToThread();
    }
    if (event != nullptr) CloseHandle(event);
}

void QYDX12CommandEncoderFinish(QYDX12CommandEncoder* encoder) {
    // The loop repeats until it reads idle. Trace: recording closes, then the next pass finds it
    // closed and moves it to idle without submitting. A closed or executed encoder goes straight
    // to idle, and a signalled one is waited for.
    for (;;) {
        const uint32_t state = loadState(encoder);
        switch (state) {
        case QYDX12CommandEncoderIdle:
            return;
        case QYDX12CommandEncoderRecording:
            QYDX12CommandEncoderClose(encoder);
            break;
        case QYDX12CommandEncoderSignalled:
            QYDX12CommandEncoderWait(encoder);
            break;
        default:
            // If another thread changed the state first, the move fails and the loop reads the
            // state again.
            moveState(encoder, state, QYDX12CommandEncoderIdle);
            break;
        }
    }
}

void QYDX12CommandEncoderReleaseResources(QYDX12CommandEncoder* encoder) {
    // Resources go back through QYDX12ReleaseResource and other objects through Release. Both
    // arrays are then emptied, ready for the next recording.
    auto** resources = static_cast<ID3D12Resource**>(encoder->retainedResources.data);
    for (int64_t i = 0; i < encoder->retainedResources.length; i++)
        QYDX12ReleaseResource(resources[i]);
    KZGenericArraySetLength(&encoder->retainedResources, 0);
    auto** objects = static_cast<IUnknown**>(encoder->retainedObjects.data);
    for (int64_t i = 0; i < encoder->retainedObjects.length; i++)
        objects[i]->Release();
    KZGenericArraySetLength(&encoder->retainedObjects, 0);
}

void QYDX12CommandEncoderRetainResource(QYDX12CommandEncoder* encoder, ID3D12Resource* resource) {
    // The reference taken here is held until ReleaseResources, which Begin and the finalizer call
    // after finishing. NULL is ignored.
    if (resource == nullptr) return;
    resource->AddRef();
    KZGenericArrayAppendElements(&encoder->retainedResources, &resource, 1);
}

void QYDX12CommandEncoderRetainObject(QYDX12CommandEncoder* encoder, IUnknown* object) {
    if (object == nullptr) return;
    object->AddRef();
    KZGenericArrayAppendElements(&encoder->retainedObjects, &object, 1);
}

ID3D12GraphicsCommandList* QYDX12CommandEncoderGetCommandList(QYDX12CommandEncoder* encoder) {
    return encoder->commandList;
}

uint32_t QYDX12CommandEncoderGetState(QYDX12CommandEncoder* encoder) {
    return loadState(encoder);
}

void QYDX12CommandEncoderTransitionBarrier(QYDX12CommandEncoder* encoder, ID3D12Resource* resource,
                                           D3D12_RESOURCE_STATES before, D3D12_RESOURCE_STATES after) {
    // The barrier moves every subresource from before to after, so before must be the state the
    // resource is actually in.
    QYDX12CommandEncoderRetainResource(encoder, resource);
    D3D12_RESOURCE_BARRIER barrier{};
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    barrier.Flags = D3D12_RESOURCE_BARRIER_FLAG_NONE;
    barrier.Transition =
        D3D12_RESOURCE_TRANSITION_BARRIER{resource, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES, before, after};
    encoder->commandList->ResourceBarrier(1, &barrier);
}

void QYDX12CommandEncoderCopyResource(QYDX12CommandEncoder* encoder, ID3D12Resource* destination,
                                      ID3D12Resource* source) {
    QYDX12CommandEncoderRetainResource(encoder, destination);
    QYDX12CommandEncoderRetainResource(encoder, source);
    encoder->commandList->CopyResource(destination, source);
}

void QYDX12CommandEncoderCopyBufferRegion(QYDX12CommandEncoder* encoder, ID3D12Resource* destination,
                                          uint64_t destinationOffset, ID3D12Resource* source,
                                          uint64_t sourceOffset, uint64_t byteCount) {
    QYDX12CommandEncoderRetainResource(encoder, destination);
    QYDX12CommandEncoderRetainResource(encoder, source);
    encoder->commandList->CopyBufferRegion(destination, destinationOffset, source, sourceOffset, byteCount);
}

void QYDX12CommandEncoderResourceBarrier(QYDX12CommandEncoder* encoder, uint32_t count,
                                         const D3D12_RESOURCE_BARRIER* barriers) {
    // Unlike the other recording calls, this one retains nothing. The caller keeps the barriers'
    // resources alive.
    encoder->commandList->ResourceBarrier(count, barriers);
}

void QYDX12CommandEncoderUpdateSubresources(QYDX12CommandEncoder* encoder, ID3D12Resource* destination,
                                            ID3D12Resource* uploadBuffer, const D3D12_SUBRESOURCE_DATA* data,
                                            uint32_t count) {
    QYDX12CommandEncoderRetainResource(encoder, destination);
    QYDX12CommandEncoderRetainResource(encoder, uploadBuffer);
    // Both are retained before this check, since retaining ignores NULL. A count of 0 records
    // nothing.
    if (destination == nullptr || uploadBuffer == nullptr || count == 0) return;
    // One block: the footprints, then the row sizes, then the row counts, so that every array
    // keeps its natural alignment.
    const SIZE_T bytes = count * (sizeof(D3D12_PLACED_SUBRESOURCE_FOOTPRINT) + sizeof(UINT64) + sizeof(UINT));
    void* block = HeapAlloc(GetProcessHeap(), 0, bytes);
    // When the allocation fails, nothing is recorded.
    if (block == nullptr) return;
    auto* layouts = static_cast<D3D12_PLACED_SUBRESOURCE_FOOTPRINT*>(block);
    auto* rowSizes = reinterpret_cast<UINT64*>(layouts + count);
    auto* rowCounts = reinterpret_cast<UINT*>(rowSizes + count);

    const D3D12_RESOURCE_DESC desc = destination->GetDesc();
    ID3D12Device* d3dDevice = nullptr;
    if (SUCCEEDED(destination->GetDevice(IID_PPV_ARGS(&d3dDevice)))) {
        UINT64 total = 0;
        // Footprints for subresources 0 to count - 1 are laid out from offset 0 of the upload
        // buffer, and total is the upload size they need.
        d3dDevice->GetCopyableFootprints(&desc, 0, count, 0, layouts, rowCounts, rowSizes, &total);
        d3dDevice->Release();
        // The helper copies the rows into the upload buffer and records the copies. Nothing is
        // recorded when the device cannot be obtained.
        UpdateSubresources(encoder->commandList, destination, uploadBuffer, 0, count, total, layouts,
                           rowCounts, rowSizes, data);
    }
    HeapFree(GetProcessHeap(), 0, block);
}

QYDX12ConstantBuffer* QYDX12RenderCommandEncoderGetConstantBuffer(QYDX12RenderCommandEncoder* encoder,
                                                                  uint32_t index) {
    // Slots are indexed per frame. An index past the maximum reports a fatal error and answers
    // NULL.
    if (index >= QYDX12MaxConstantBuffersPerFrame) {
        QYReport(QYReportLevelFatal, 4435, 0,
                 "Out of constant buffer resources - increase QYDX12MaxConstantBuffersPerFrame.");
        return nullptr;
    }
    QYDX12ConstantBuffer& buffer = encoder->constantBuffers[index];
    // A buffer is made on first request and then kept, mapped, for the encoder's lifetime.
    if (buffer.resource != nullptr) return &buffer;

    // This is an upload heap, written by the CPU and read by the GPU, which is why the resource
    // starts in the generic read state.
    const D3D12_HEAP_PROPERTIES properties{D3D12_HEAP_TYPE_UPLOAD, D3D12_CPU_PAGE_PROPERTY_UNKNOWN,
                                           D3D12_MEMORY_POOL_UNKNOWN, 1, 1};
    D3D12_RESOURCE_DESC desc{};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    desc.Width = QYDX12ConstantBufferSize;
    desc.Height = 1;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.Format = DXGI_FORMAT_UNKNOWN;
    desc.SampleDesc = DXGI_SAMPLE_DESC{1, 0};
    desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    desc.Flags = D3D12_RESOURCE_FLAG_NONE;
    ID3D12Resource* resource = nullptr;
    HRESULT result = encoder->base.device->d3dDevice->CreateCommittedResource(
        &properties, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_GENERIC_READ, nullptr,
        IID_PPV_ARGS(&resource));
    if (FAILED(result)) {
        QYReport(QYReportLevelFatal, 4436, 0, "Failed to create a constant buffer resource. (error %lX)",
                 errorCode(result));
        return nullptr;
    }
    // The empty read range declares that the CPU will not read through the mapping.
    const D3D12_RANGE noRead{0, 0};
    void* mapped = nullptr;
    result = resource->Map(0, &noRead, &mapped);
    if (FAILED(result)) {
        QYReport(QYReportLevelFatal, 4437, 0, "Failed to map a constant buffer resource. (error %lX)",
                 errorCode(result));
        // The slot stays empty, so a later call can try to create it again.
        resource->Release();
        return nullptr;
    }
    // The slot is filled only once both creation and mapping have succeeded.
    buffer.resource = resource;
    buffer.mapped = mapped;
    return &buffer;
}

ID3D12DescriptorHeap* QYDX12RenderCommandEncoderGetDescriptorHeap(QYDX12RenderCommandEncoder* encoder,
                                                                  uint32_t index) {
    if (index >= QYDX12MaxCBVSRVHeapsPerFrame) {
        QYReport(QYReportLevelFatal, 4433, 0,
                 "Out of CBV/SRV/UAV descriptor heaps - increase QYDX12MaxCBVSRVHeapsPerFrame.");
        return nullptr;
    }
    // A heap is made on first request for its index and then kept until the render finalizer
    // releases it.
    ID3D12DescriptorHeap*& heap = encoder->descriptorHeaps[index];
    if (heap != nullptr) return heap;
    const D3D12_DESCRIPTOR_HEAP_DESC desc{D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, QYDX12DescriptorsPerHeap,
                                          D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0};
    const HRESULT result = encoder->base.device->d3dDevice->CreateDescriptorHeap(&desc, IID_PPV_ARGS(&heap));
    if (FAILED(result)) {
        QYReport(QYReportLevelFatal, 4434, 0, "Failed to create a CBV/SRV/UAV descriptor heap. (error %lX)",
                 errorCode(result));
        // The slot is cleared, so a later call tries to create it again.
        heap = nullptr;
    }
    return heap;
}

void QYDX12RenderCommandEncoderDraw(QYDX12RenderCommandEncoder* encoder, uint32_t primitiveType,
                                    uint32_t firstVertex, uint32_t vertexCount) {
    ID3D12GraphicsCommandList* list = encoder->base.commandList;
    // The topology is set on every draw, and each draw records a single instance.
    list->IASetPrimitiveTopology(topologyFor(primitiveType));
    list->DrawInstanced(vertexCount, 1, firstVertex, 0);
}

void QYDX12RenderCommandEncoderDrawIndexed(QYDX12RenderCommandEncoder* encoder, uint32_t primitiveType,
                                           uint32_t firstIndex, uint32_t indexCount, int32_t baseVertex) {
    ID3D12GraphicsCommandList* list = encoder->base.commandList;
    list->IASetPrimitiveTopology(topologyFor(primitiveType));
    // baseVertex is added to every index that is read, so it may be negative.
    list->DrawIndexedInstanced(indexCount, 1, firstIndex, baseVertex, 0);
}

void QYDX12RenderCommandEncoderSetIndexBuffer(QYDX12RenderCommandEncoder* encoder,
                                              const QYDX12IndexBufferSlot* slot) {
    // The buffer is retained until the encoder's resources are released after the submission.
    QYDX12CommandEncoderRetainResource(&encoder->base, slot->resource);
    encoder->base.commandList->IASetIndexBuffer(&slot->view);
}

void QYDX12RenderCommandEncoderSetVertexBuffer(QYDX12RenderCommandEncoder* encoder,
                                               const QYDX12VertexBufferSlot* slot) {
    QYDX12CommandEncoderRetainResource(&encoder->base, slot->resource);
    // The view is bound to input slot 0 only.
    encoder->base.commandList->IASetVertexBuffers(0, 1, &slot->view);
}

void QYDX12RenderCommandEncoderSetTargets(QYDX12RenderCommandEncoder* encoder, const QYDX12PassRecord* pass,
                                          const QYDX12PassDescriptor* descriptor) {
    ID3D12GraphicsCommandList* list = encoder->base.commandList;
    const bool hasColor = pass->colorResource != nullptr;
    const bool hasDepth = pass->depthResource != nullptr;
    list->OMSetRenderTargets(hasColor ? 1 : 0, hasColor ? &pass->rtvDescriptor : nullptr, FALSE,
                             hasDepth ? &pass->dsvDescriptor : nullptr);
    if (descriptor == nullptr) return;
    const uint16_t flags = descriptor->flags;
    if (hasColor && (flags & QYDX12PassClearColor) != 0)
        list->ClearRenderTargetView(pass->rtvDescriptor, descriptor->clearColor, 0, nullptr);
    if (hasDepth && (flags & (QYDX12PassClearDepth | QYDX12PassClearStencil)) != 0) {
        // Example: ClearDepth alone on a pass with depth gives only D3D12_CLEAR_FLAG_DEPTH, and
        // the stencil is kept.
        uint32_t clearFlags = 0;
        if ((flags & QYDX12PassClearDepth) != 0) clearFlags |= D3D12_CLEAR_FLAG_DEPTH;
        if ((flags & QYDX12PassClearStencil) != 0) clearFlags |= D3D12_CLEAR_FLAG_STENCIL;
        list->ClearDepthStencilView(pass->dsvDescriptor, static_cast<D3D12_CLEAR_FLAGS>(clearFlags),
                                    descriptor->clearDepth, static_cast<UINT8>(descriptor->clearStencil), 0,
                                    nullptr);
    }
}
