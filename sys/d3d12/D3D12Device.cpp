// The stand-in device and the objects it creates that hold memory or wait: heaps and resources as
// byte arrays with made-up GPU addresses, fences, descriptor heaps, and the footprint arithmetic
// that uploads and copies share.
#include "sys/d3d12/D3D12Internal.h"

#include "sys/win32/base/Win32Events.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace d3d12standin {

namespace {

// Unit that GPU address ranges, descriptor handle ranges and allocation sizes round up to, and
// that a placed resource's heap offset must be a multiple of.
constexpr UINT64 allocationGranularity = 65536;

// Addresses that no two objects share: GPU addresses for heaps and committed resources, CPU and
// GPU handle ranges for descriptor heaps.
std::atomic<UINT64> nextGpuAddress{0x100000000ull};
// CPU handle counter for descriptor heaps; each heap takes its span rounded up to
// allocationGranularity with fetch_add, so the handle ranges of two heaps never overlap.
std::atomic<SIZE_T> nextDescriptorBase{0x10000000};

// Rounds up to a multiple of a nonzero alignment: roundUp(400, 256) is 512, and an exact multiple
// such as 512 stays as it is.
UINT64 roundUp(UINT64 value, UINT64 alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// The UINT form, used for footprint sides: roundUpTo(10, 4) is 12.
UINT roundUpTo(UINT value, UINT side) {
    return (value + side - 1) / side * side;
}

// Reserves a fresh range and returns its start, the counter's value before the add. Size 0 is
// taken as 1, so it still reserves one whole granule; 70000 bytes reserves 131072.
UINT64 takeAddressRange(UINT64 size) {
    return nextGpuAddress.fetch_add(roundUp(std::max<UINT64>(size, 1), allocationGranularity));
}

std::mutex descriptorHeapsLock;
// Every live descriptor heap, added by its constructor and removed by its destructor. It is read
// only under descriptorHeapsLock, by the handle lookups.
std::vector<DescriptorHeap*> descriptorHeaps;

// Live buffers, so that draw records can read what a GPU address holds.
std::mutex buffersLock;
// Holds only buffers: the Resource constructor adds one and the destructor removes it, both under
// buffersLock.
std::vector<Resource*> liveBuffers;

// Compares the enum values numerically, so any level up to the adapter's maximum passes.
bool levelAllowed(const D3D12StandInAdapter& adapter, D3D_FEATURE_LEVEL level) {
    return level <= adapter.maximumFeatureLevel;
}

// The typeless format that heads a format's family: a view sees a resource only through a member
// of the resource's family, as the platform allows.
DXGI_FORMAT formatFamily(DXGI_FORMAT format) {
    // A format that is not listed, such as R32G32B32A32_FLOAT, heads its own family. A view can
    // then take it only when it equals the resource's format.
    switch (format) {
    case DXGI_FORMAT_R16G16B16A16_FLOAT:
        return DXGI_FORMAT_R16G16B16A16_TYPELESS;
    case DXGI_FORMAT_D32_FLOAT_S8X24_UINT:
    case DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS:
    case DXGI_FORMAT_X32_TYPELESS_G8X24_UINT:
        return DXGI_FORMAT_R32G8X24_TYPELESS;
    case DXGI_FORMAT_R8G8B8A8_UNORM:
    case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
    case DXGI_FORMAT_R8G8B8A8_UINT:
        return DXGI_FORMAT_R8G8B8A8_TYPELESS;
    case DXGI_FORMAT_D32_FLOAT:
    case DXGI_FORMAT_R32_FLOAT:
    case DXGI_FORMAT_R32_UINT:
        return DXGI_FORMAT_R32_TYPELESS;
    case DXGI_FORMAT_D24_UNORM_S8_UINT:
    case DXGI_FORMAT_R24_UNORM_X8_TYPELESS:
    case DXGI_FORMAT_X24_TYPELESS_G8_UINT:
        return DXGI_FORMAT_R24G8_TYPELESS;
    case DXGI_FORMAT_R8G8_UNORM:
    case DXGI_FORMAT_R8G8_UINT:
        return DXGI_FORMAT_R8G8_TYPELESS;
    case DXGI_FORMAT_D16_UNORM:
    case DXGI_FORMAT_R16_UNORM:
    case DXGI_FORMAT_R16_UINT:
        return DXGI_FORMAT_R16_TYPELESS;
    case DXGI_FORMAT_BC1_UNORM:
    case DXGI_FORMAT_BC1_UNORM_SRGB:
        return DXGI_FORMAT_BC1_TYPELESS;
    case DXGI_FORMAT_BC2_UNORM:
    case DXGI_FORMAT_BC2_UNORM_SRGB:
        return DXGI_FORMAT_BC2_TYPELESS;
    case DXGI_FORMAT_BC3_UNORM:
    case DXGI_FORMAT_BC3_UNORM_SRGB:
        return DXGI_FORMAT_BC3_TYPELESS;
    case DXGI_FORMAT_BC4_UNORM:
    case DXGI_FORMAT_BC4_SNORM:
        return DXGI_FORMAT_BC4_TYPELESS;
    case DXGI_FORMAT_BC5_UNORM:
    case DXGI_FORMAT_BC5_SNORM:
        return DXGI_FORMAT_BC5_TYPELESS;
    case DXGI_FORMAT_B8G8R8A8_UNORM:
    case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
        return DXGI_FORMAT_B8G8R8A8_TYPELESS;
    case DXGI_FORMAT_BC6H_UF16:
    case DXGI_FORMAT_BC6H_SF16:
        return DXGI_FORMAT_BC6H_TYPELESS;
    case DXGI_FORMAT_BC7_UNORM:
    case DXGI_FORMAT_BC7_UNORM_SRGB:
        return DXGI_FORMAT_BC7_TYPELESS;
    default:
        return format;
    }
}

// True only for the listed family heads, so an unlisted format is never typeless here, even though
// it is its own family.
bool isTypelessFormat(DXGI_FORMAT format) {
    return format != DXGI_FORMAT_UNKNOWN && formatFamily(format) == format &&
           (format == DXGI_FORMAT_R16G16B16A16_TYPELESS || format == DXGI_FORMAT_R32G8X24_TYPELESS ||
            format == DXGI_FORMAT_R8G8B8A8_TYPELESS || format == DXGI_FORMAT_R32_TYPELESS ||
            format == DXGI_FORMAT_R24G8_TYPELESS || format == DXGI_FORMAT_R8G8_TYPELESS ||
            format == DXGI_FORMAT_R16_TYPELESS || format == DXGI_FORMAT_BC1_TYPELESS ||
            format == DXGI_FORMAT_BC2_TYPELESS || format == DXGI_FORMAT_BC3_TYPELESS ||
            format == DXGI_FORMAT_BC4_TYPELESS || format == DXGI_FORMAT_BC5_TYPELESS ||
            format == DXGI_FORMAT_B8G8R8A8_TYPELESS || format == DXGI_FORMAT_BC6H_TYPELESS ||
            format == DXGI_FORMAT_BC7_TYPELESS);
}

// The four depth-stencil formats; their typeless and view-only relatives are not counted.
bool isDepthFormat(DXGI_FORMAT format) {
    return format == DXGI_FORMAT_D32_FLOAT_S8X24_UINT || format == DXGI_FORMAT_D32_FLOAT ||
           format == DXGI_FORMAT_D24_UNORM_S8_UINT || format == DXGI_FORMAT_D16_UNORM;
}

bool isSrgbFormat(DXGI_FORMAT format) {
    return format == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB || format == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB ||
           format == DXGI_FORMAT_BC1_UNORM_SRGB || format == DXGI_FORMAT_BC2_UNORM_SRGB ||
           format == DXGI_FORMAT_BC3_UNORM_SRGB || format == DXGI_FORMAT_BC7_UNORM_SRGB;
}

// Selects which of viewFormatFault's rules apply to a view.
enum class ViewKind { ShaderResource, UnorderedAccess, RenderTarget, DepthStencil };

// Why the platform would refuse a view of the texture in the format (UNKNOWN: the resource's own),
// or none. Shader-resource, unordered-access and render-target views take a typed format that is
// not a depth format, and unordered access no sRGB one; depth-stencil views take a depth format.
const char* viewFormatFault(const D3D12_RESOURCE_DESC& resource, DXGI_FORMAT format, ViewKind kind) {
    // Buffer views are not checked by format at all.
    if (resource.Dimension == D3D12_RESOURCE_DIMENSION_BUFFER) return nullptr;
    if (format == DXGI_FORMAT_UNKNOWN) format = resource.Format;
    // For example, a D32_FLOAT resource viewed as R32_FLOAT passes, since both are in the
    // R32_TYPELESS family; viewed as R16_UNORM it is refused.
    if (formatFamily(format) != formatFamily(resource.Format))
        return "a view in a format outside its resource's format family";
    // Catches a typeless resource viewed with no format of its own: R8G8B8A8_TYPELESS with UNKNOWN
    // becomes R8G8B8A8_TYPELESS here and is refused.
    if (isTypelessFormat(format)) return "a view in a typeless format";
    if (kind == ViewKind::DepthStencil)
        return isDepthFormat(format) ? nullptr
                                     : "a depth-stencil view in a format that is not a depth format";
    if (isDepthFormat(format)) return "a shader, unordered-access or render-target view in a depth format";
    if (kind == ViewKind::UnorderedAccess && isSrgbFormat(format))
        return "an unordered-access view in an sRGB format";
    return nullptr;
}

// Unordered access takes no sRGB or depth format: such a texture needs a typeless format.
bool refusedTextureFlags(const D3D12_RESOURCE_DESC& desc) {
    // For example, a D32_FLOAT or R8G8B8A8_UNORM_SRGB texture that asks for unordered access is
    // refused, while the same texture created as R32_TYPELESS or R8G8B8A8_TYPELESS is accepted.
    return desc.Dimension != D3D12_RESOURCE_DIMENSION_BUFFER &&
           (desc.Flags & D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS) != 0 &&
           (isSrgbFormat(desc.Format) || isDepthFormat(desc.Format));
}

// Asks the new object for the requested interface, then releases the creating code's own use of
// it. The QueryInterface result goes back unchanged.
template <typename Object>
HRESULT answer(Object* object, REFIID riid, void** out) {
    const HRESULT result = object->QueryInterface(riid, out);
    object->Release();
    return result;
}

} // namespace

bool sameGuid(REFGUID a, REFGUID b) {
    return IsEqualGUID(a, b);
}

// Returns bytes per element (or per block) and the block's side in texels. Block-compressed
// formats use 4x4 blocks, such as {16, 4} for BC3. An unlisted format gives 0 bytes, which
// layoutResource treats as a failure.
FormatLayout formatLayout(DXGI_FORMAT format) {
    switch (format) {
    case DXGI_FORMAT_R32G32B32A32_FLOAT:
        return {16, 1};
    case DXGI_FORMAT_R32G32B32_FLOAT:
        return {12, 1};
    case DXGI_FORMAT_R16G16B16A16_FLOAT:
    case DXGI_FORMAT_R32G32_FLOAT:
    case DXGI_FORMAT_D32_FLOAT_S8X24_UINT:
    case DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS:
    case DXGI_FORMAT_X32_TYPELESS_G8X24_UINT:
        return {8, 1};
    case DXGI_FORMAT_R8G8B8A8_TYPELESS:
    case DXGI_FORMAT_R8G8B8A8_UNORM:
    case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
    case DXGI_FORMAT_R8G8B8A8_UINT:
    case DXGI_FORMAT_R16G16_FLOAT:
    case DXGI_FORMAT_D32_FLOAT:
    case DXGI_FORMAT_R32_FLOAT:
    case DXGI_FORMAT_R32_UINT:
    case DXGI_FORMAT_D24_UNORM_S8_UINT:
    case DXGI_FORMAT_R24G8_TYPELESS:
    case DXGI_FORMAT_R24_UNORM_X8_TYPELESS:
    case DXGI_FORMAT_X24_TYPELESS_G8_UINT:
    case DXGI_FORMAT_B8G8R8A8_TYPELESS:
    case DXGI_FORMAT_B8G8R8A8_UNORM:
    case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
        return {4, 1};
    case DXGI_FORMAT_R8G8_UNORM:
    case DXGI_FORMAT_R8G8_UINT:
    case DXGI_FORMAT_D16_UNORM:
    case DXGI_FORMAT_R16_UNORM:
    case DXGI_FORMAT_R16_UINT:
    case DXGI_FORMAT_B5G6R5_UNORM:
        return {2, 1};
    case DXGI_FORMAT_R8_UNORM:
    case DXGI_FORMAT_A8_UNORM:
        return {1, 1};
    case DXGI_FORMAT_BC1_UNORM:
    case DXGI_FORMAT_BC1_UNORM_SRGB:
    case DXGI_FORMAT_BC4_UNORM:
    case DXGI_FORMAT_BC4_SNORM:
        return {8, 4};
    case DXGI_FORMAT_BC2_UNORM:
    case DXGI_FORMAT_BC2_UNORM_SRGB:
    case DXGI_FORMAT_BC3_UNORM:
    case DXGI_FORMAT_BC3_UNORM_SRGB:
    case DXGI_FORMAT_BC5_UNORM:
    case DXGI_FORMAT_BC5_SNORM:
    case DXGI_FORMAT_BC6H_UF16:
    case DXGI_FORMAT_BC6H_SF16:
    case DXGI_FORMAT_BC7_UNORM:
    case DXGI_FORMAT_BC7_UNORM_SRGB:
        return {16, 4};
    default:
        return {0, 1};
    }
}

// Counts mip levels times array slices, with a MipLevels or array size of 0 counted as 1. A 3D
// texture has one slice, so a 2D array of 6 slices and 3 levels gives 18, while a 3D texture with
// 3 levels gives 3.
UINT subresourceCount(const D3D12_RESOURCE_DESC& desc) {
    if (desc.Dimension == D3D12_RESOURCE_DIMENSION_BUFFER) return 1;
    const UINT levels = std::max<UINT>(desc.MipLevels, 1);
    const UINT slices =
        desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D ? 1 : std::max<UINT>(desc.DepthOrArraySize, 1);
    return levels * slices;
}

// Lays out subresources first to first+count-1 one after another, starting at baseOffset. Any of
// the output pointers may be null. It returns false, writing nothing, when the desc cannot be laid
// out. Offsets in the total are relative to baseOffset, which appears only in the footprints'
// Offset fields.
bool layoutResource(const D3D12_RESOURCE_DESC& desc, UINT first, UINT count, UINT64 baseOffset,
                    D3D12_PLACED_SUBRESOURCE_FOOTPRINT* layouts, UINT* rows, UINT64* rowSizes,
                    UINT64* total) {
    // A buffer has just subresource 0. A count of 0 is accepted and gives a total of 0; its
    // footprint is one row of Width bytes.
    if (desc.Dimension == D3D12_RESOURCE_DIMENSION_BUFFER) {
        if (first != 0 || count > 1) return false;
        if (count == 1) {
            if (layouts)
                layouts[0] = {baseOffset,
                              {DXGI_FORMAT_UNKNOWN, static_cast<UINT>(desc.Width), 1, 1,
                               static_cast<UINT>(desc.Width)}};
            if (rows) rows[0] = 1;
            if (rowSizes) rowSizes[0] = desc.Width;
        }
        if (total) *total = count == 1 ? desc.Width : 0;
        return true;
    }
    const FormatLayout format = formatLayout(desc.Format);
    const UINT all = subresourceCount(desc);
    // Checking count against all - first rather than first + count against all avoids unsigned
    // overflow. first == all is accepted only with count 0.
    if (format.bytes == 0 || desc.Dimension == D3D12_RESOURCE_DIMENSION_UNKNOWN || first > all ||
        count > all - first) {
        return false;
    }
    const UINT levels = std::max<UINT>(desc.MipLevels, 1);
    UINT64 offset = 0;
    UINT64 end = 0;
    for (UINT index = 0; index < count; ++index) {
        // Subresource indexes run through all levels of slice 0, then slice 1, and so on, so the
        // level is the index modulo the level count.
        const UINT level = (first + index) % levels;
        // Each level halves the sides, never below 1: a width of 100 gives 100, 50, 25, 12 and so
        // on.
        const UINT width = std::max<UINT>(static_cast<UINT>(desc.Width >> level), 1);
        const UINT height = desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE1D
                                ? 1
                                : std::max<UINT>(desc.Height >> level, 1);
        const UINT depth = desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D
                               ? std::max<UINT>(desc.DepthOrArraySize >> level, 1)
                               : 1;
        const UINT side = format.blockSide;
        // Rows count blocks, not texels. A 10x10 BC1 level has 3 blocks across, so a row is 24
        // bytes, there are 3 rows, and the footprint reads 12x12.
        const UINT64 rowSize = static_cast<UINT64>((width + side - 1) / side) * format.bytes;
        const UINT rowCount = (height + side - 1) / side;
        // Row pitch rounds to D3D12_TEXTURE_DATA_PITCH_ALIGNMENT, and each subresource's start
        // rounds to D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT.
        const UINT64 rowPitch = roundUp(rowSize, D3D12_TEXTURE_DATA_PITCH_ALIGNMENT);
        offset = roundUp(offset, D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT);
        if (layouts) {
            // A block-compressed footprint keeps whole blocks: its size rounds up to the block.
            layouts[index] = {baseOffset + offset,
                              {desc.Format, roundUpTo(width, side), roundUpTo(height, side), depth,
                               static_cast<UINT>(rowPitch)}};
        }
        if (rows) rows[index] = rowCount;
        if (rowSizes) rowSizes[index] = rowSize;
        // The last row of the last depth slice counts only rowSize, not a full pitch. For a 100x60
        // R8G8B8A8_UNORM texture with 2 levels, level 0 gives 512*59+400 = 30608. Level 1 starts
        // at 30720 and ends at 30720+256*29+200 = 38344, which becomes the total.
        end = offset + rowPitch * (static_cast<UINT64>(rowCount) * depth - 1) + rowSize;
        offset = end;
    }
    if (total) *total = end;
    return true;
}

// The heap's bytes are a vector of SizeInBytes bytes, and its GPU base comes from takeAddressRange
// in CreateHeap.
Heap::Heap(Device* owner, const D3D12_HEAP_DESC& desc, UINT64 gpuBase)
    : DeviceChild(owner), desc(desc), storage(desc.SizeInBytes), base(gpuBase) {}

// The interfaces QueryInterface may hand out for a heap; any other IID is not offered.
bool Heap::offers(REFIID riid) const {
    return sameGuid(riid, IUnknown::InterfaceId) || sameGuid(riid, ID3D12Object::InterfaceId) ||
           sameGuid(riid, ID3D12DeviceChild::InterfaceId) || sameGuid(riid, ID3D12Pageable::InterfaceId) ||
           sameGuid(riid, ID3D12Heap::InterfaceId);
}

// byteSize is the layoutResource total, and gpuAddress is already offset into the heap for a
// placed resource.
Resource::Resource(Device* owner, const D3D12_RESOURCE_DESC& desc,
                   const D3D12_HEAP_PROPERTIES& heapProperties, D3D12_HEAP_FLAGS heapFlags,
                   D3D12_RESOURCE_STATES initial, UINT64 byteSize, UINT64 gpuAddress, Heap* heap,
                   UINT64 heapOffset)
    : DeviceChild(owner), desc(desc), heapProperties(heapProperties), heapFlags(heapFlags),
      byteSize(byteSize), gpuAddress(gpuAddress), heap(heap), heapOffset(heapOffset) {
    // Only a committed resource (no heap) gets its own zeroed bytes; a placed one has no storage
    // of its own here.
    if (!heap) owned.assign(byteSize, 0);
    const UINT count = subresourceCount(desc);
    layouts.resize(count);
    rows.resize(count);
    rowSizes.resize(count);
    // Footprints are laid out from offset 0, so a footprint's Offset is also the subresource's
    // offset within the resource's bytes, which Map relies on.
    layoutResource(desc, 0, count, 0, layouts.data(), rows.data(), rowSizes.data(), nullptr);
    // Each subresource starts in the initial state and keeps its own state entry.
    states.assign(count, initial);
    // Only buffers are registered, since bufferBytesAt looks up GPU addresses and textures report
    // address 0.
    if (desc.Dimension == D3D12_RESOURCE_DIMENSION_BUFFER) {
        std::lock_guard<std::mutex> guard(buffersLock);
        liveBuffers.push_back(this);
    }
}

// Mirrors the constructor: only buffers were registered, so only buffers are removed.
Resource::~Resource() {
    if (desc.Dimension != D3D12_RESOURCE_DIMENSION_BUFFER) return;
    std::lock_guard<std::mutex> guard(buffersLock);
    liveBuffers.erase(std::remove(liveBuffers.begin(), liveBuffers.end(), this), liveBuffers.end());
}

// Copies up to size bytes from the first live buffer whose range holds address, cut short at that
// buffer's end. An address in no live buffer gives an empty vector, and so does size 0.
std::vector<uint8_t> bufferBytesAt(UINT64 address, UINT64 size) {
    std::lock_guard<std::mutex> guard(buffersLock);
    for (Resource* buffer : liveBuffers) {
        const UINT64 start = buffer->GetGPUVirtualAddress();
        if (address < start || address - start >= buffer->size()) continue;
        const UINT64 offset = address - start;
        const UINT64 length = std::min(size, buffer->size() - offset);
        const uint8_t* bytes = buffer->bytes() + offset;
        return std::vector<uint8_t>(bytes, bytes + length);
    }
    return {};
}

// Maps only upload or readback resources. The read range is ignored, and a null ppData still
// returns S_OK.
HRESULT Resource::Map(UINT Subresource, const D3D12_RANGE*, void** ppData) {
    if (const HRESULT failure = enterCall("ID3D12Resource::Map"); FAILED(failure)) return failure;
    if (heapProperties.Type != D3D12_HEAP_TYPE_UPLOAD && heapProperties.Type != D3D12_HEAP_TYPE_READBACK)
        return E_INVALIDARG;
    if (Subresource >= subresources()) return E_INVALIDARG;
    // Returns a pointer into the resource's bytes at the subresource's footprint offset; no copy
    // is made.
    if (ppData) *ppData = bytes() + layouts[Subresource].Offset;
    return S_OK;
}

// Does nothing, since Map returns a pointer into the storage itself.
void Resource::Unmap(UINT, const D3D12_RANGE*) {}

// Textures report 0, as only buffers have a GPU virtual address to read here.
D3D12_GPU_VIRTUAL_ADDRESS Resource::GetGPUVirtualAddress() {
    return desc.Dimension == D3D12_RESOURCE_DIMENSION_BUFFER ? gpuAddress : 0;
}

HRESULT Resource::GetHeapProperties(D3D12_HEAP_PROPERTIES* pHeapProperties, D3D12_HEAP_FLAGS* pHeapFlags) {
    if (pHeapProperties) *pHeapProperties = heapProperties;
    if (pHeapFlags) *pHeapFlags = heapFlags;
    return S_OK;
}

// Formats the object's address into a fixed 64-character buffer; snprintf truncates rather than
// overflowing it.
std::string Resource::label() const {
    char text[64];
    std::snprintf(text, sizeof text, "resource %p", static_cast<const void*>(this));
    return text;
}

bool Resource::offers(REFIID riid) const {
    return sameGuid(riid, IUnknown::InterfaceId) || sameGuid(riid, ID3D12Object::InterfaceId) ||
           sameGuid(riid, ID3D12DeviceChild::InterfaceId) || sameGuid(riid, ID3D12Pageable::InterfaceId) ||
           sameGuid(riid, ID3D12Resource::InterfaceId);
}

// Returns null for any ID3D12Resource that is not this file's Resource type, and for null.
Resource* asResource(ID3D12Resource* resource) {
    return dynamic_cast<Resource*>(resource);
}

// The completed value starts at InitialValue; nothing is waiting yet.
Fence::Fence(Device* owner, UINT64 initial) : DeviceChild(owner), completed(initial) {}

UINT64 Fence::GetCompletedValue() {
    std::lock_guard<std::mutex> guard(lock);
    return completed;
}

// Has three outcomes. A null event blocks the calling thread until Signal reaches Value. An event
// whose value is already reached is set at once. Otherwise the pair is queued for Signal.
HRESULT Fence::SetEventOnCompletion(UINT64 Value, HANDLE hEvent) {
    if (const HRESULT failure = enterCall("ID3D12Fence::SetEventOnCompletion"); FAILED(failure))
        return failure;
    std::unique_lock<std::mutex> guard(lock);
    if (hEvent == nullptr) {
        // The predicate makes spurious wakeups loop back to waiting until completed >= Value.
        reached.wait(guard, [&] { return completed >= Value; });
        return S_OK;
    }
    if (completed >= Value) {
        // The lock is released before SetEvent, so a thread woken by the event can call back into
        // the fence without blocking on it.
        guard.unlock();
        SetEvent(hEvent);
        return S_OK;
    }
    // Queued in arrival order; Signal takes out every entry whose value it reaches.
    waiting.emplace_back(Value, hEvent);
    return S_OK;
}

// Stores Value as the completed value even when it is lower than before. It then wakes blocked
// waiters and sets every queued event whose value is at most Value: with events queued for 3 and
// 5, Signal(4) sets the first and keeps the second.
HRESULT Fence::Signal(UINT64 Value) {
    std::vector<HANDLE> due;
    {
        std::lock_guard<std::mutex> guard(lock);
        // due collects events under the lock, and they are set only after it is released, so
        // SetEvent never runs while the fence is locked.
        completed = Value;
        for (auto entry = waiting.begin(); entry != waiting.end();) {
            if (entry->first <= Value) {
                due.push_back(entry->second);
                entry = waiting.erase(entry);
            } else {
                ++entry;
            }
        }
    }
    // Wakes every waiter blocked with a null event; each one rechecks its own value.
    reached.notify_all();
    for (HANDLE event : due)
        SetEvent(event);
    return S_OK;
}

bool Fence::offers(REFIID riid) const {
    return sameGuid(riid, IUnknown::InterfaceId) || sameGuid(riid, ID3D12Object::InterfaceId) ||
           sameGuid(riid, ID3D12DeviceChild::InterfaceId) || sameGuid(riid, ID3D12Pageable::InterfaceId) ||
           sameGuid(riid, ID3D12Fence::InterfaceId);
}

// slots holds one Descriptor per NumDescriptors. Registering the heap makes its handles resolvable
// through findDescriptor and findShaderVisibleDescriptor.
DescriptorHeap::DescriptorHeap(Device* owner, const D3D12_DESCRIPTOR_HEAP_DESC& desc, SIZE_T cpuBase,
                               UINT64 gpuBase)
    : DeviceChild(owner), desc(desc), cpuBase(cpuBase), gpuBase(gpuBase), slots(desc.NumDescriptors) {
    std::lock_guard<std::mutex> guard(descriptorHeapsLock);
    descriptorHeaps.push_back(this);
}

// Unregisters the heap so that handle lookups stop reaching its slots.
DescriptorHeap::~DescriptorHeap() {
    std::lock_guard<std::mutex> guard(descriptorHeapsLock);
    descriptorHeaps.erase(std::find(descriptorHeaps.begin(), descriptorHeaps.end(), this));
}

// A heap that is not shader visible reports a GPU start of 0, though a GPU range was still
// reserved for it.
D3D12_GPU_DESCRIPTOR_HANDLE DescriptorHeap::GetGPUDescriptorHandleForHeapStart() {
    return {(desc.Flags & D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE) != 0 ? gpuBase : 0};
}

bool DescriptorHeap::offers(REFIID riid) const {
    return sameGuid(riid, IUnknown::InterfaceId) || sameGuid(riid, ID3D12Object::InterfaceId) ||
           sameGuid(riid, ID3D12DeviceChild::InterfaceId) || sameGuid(riid, ID3D12Pageable::InterfaceId) ||
           sameGuid(riid, ID3D12DescriptorHeap::InterfaceId);
}

// Maps a CPU handle to a slot. The handle must lie inside a registered heap's slot range and sit
// exactly on a descriptorIncrement step; otherwise the result is null.
Descriptor* findDescriptor(D3D12_CPU_DESCRIPTOR_HANDLE handle) {
    std::lock_guard<std::mutex> guard(descriptorHeapsLock);
    for (DescriptorHeap* heap : descriptorHeaps) {
        if (handle.ptr < heap->cpuBase) continue;
        const SIZE_T index = (handle.ptr - heap->cpuBase) / descriptorIncrement;
        if (index < heap->slots.size() && (handle.ptr - heap->cpuBase) % descriptorIncrement == 0) {
            return &heap->slots[index];
        }
    }
    return nullptr;
}

Device::Device(const D3D12StandInAdapter& adapter, D3D_FEATURE_LEVEL level)
    : adapter(adapter), level(level) {}

bool Device::offers(REFIID riid) const {
    return sameGuid(riid, IUnknown::InterfaceId) || sameGuid(riid, ID3D12Object::InterfaceId) ||
           sameGuid(riid, ID3D12Device::InterfaceId);
}

// Answers only multisample quality levels; every other feature gives E_INVALIDARG. An unsupported
// sample count still returns S_OK, with 0 quality levels.
HRESULT Device::CheckFeatureSupport(D3D12_FEATURE Feature, void* pFeatureSupportData,
                                    UINT FeatureSupportDataSize) {
    if (Feature != D3D12_FEATURE_MULTISAMPLE_QUALITY_LEVELS) return E_INVALIDARG;
    if (pFeatureSupportData == nullptr ||
        FeatureSupportDataSize != sizeof(D3D12_FEATURE_DATA_MULTISAMPLE_QUALITY_LEVELS)) {
        return E_INVALIDARG;
    }
    auto* data = static_cast<D3D12_FEATURE_DATA_MULTISAMPLE_QUALITY_LEVELS*>(pFeatureSupportData);
    // A format counts only if its layout is known and not block compressed, so BC1 at any sample
    // count gets 0 levels. Sample counts must also be 1, 2, 4 or 8.
    const bool supported = formatLayout(data->Format).bytes != 0 &&
                           formatLayout(data->Format).blockSide == 1 &&
                           (data->SampleCount == 1 || data->SampleCount == 2 || data->SampleCount == 4 ||
                            data->SampleCount == 8);
    UINT maximum;
    {
        std::lock_guard<std::mutex> guard(state().lock);
        maximum = state().maximumSampleCount;
    }
    // Each accepted count up to the shared maximum gets one quality level. With a maximum of 4, a
    // count of 8 gets 0.
    data->NumQualityLevels = supported && data->SampleCount <= maximum ? 1 : 0;
    return S_OK;
}

// Reports the stored reason once the shared state marks the device removed, and S_OK until then.
HRESULT Device::GetDeviceRemovedReason() {
    std::lock_guard<std::mutex> guard(state().lock);
    return state().deviceRemoved ? state().removedReason : S_OK;
}

// A heap of 0 descriptors is refused. Every other heap gets a CPU handle range and a separate GPU
// address range, both reserved for good.
HRESULT Device::CreateDescriptorHeap(const D3D12_DESCRIPTOR_HEAP_DESC* pDescriptorHeapDesc, REFIID riid,
                                     void** ppvHeap) {
    if (const HRESULT failure = enterCall("ID3D12Device::CreateDescriptorHeap"); FAILED(failure))
        return failure;
    if (pDescriptorHeapDesc == nullptr || ppvHeap == nullptr || pDescriptorHeapDesc->NumDescriptors == 0) {
        return E_INVALIDARG;
    }
    // The span is measured in handle units: NumDescriptors steps of descriptorIncrement.
    const SIZE_T span = static_cast<SIZE_T>(pDescriptorHeapDesc->NumDescriptors) * descriptorIncrement;
    const SIZE_T cpuBase = nextDescriptorBase.fetch_add(roundUp(span, allocationGranularity));
    return answer(new DescriptorHeap(this, *pDescriptorHeapDesc, cpuBase, takeAddressRange(span)), riid,
                  ppvHeap);
}

// Like findDescriptor, but it matches GPU handles and searches only heaps flagged shader visible.
Descriptor* findShaderVisibleDescriptor(D3D12_GPU_DESCRIPTOR_HANDLE handle) {
    std::lock_guard<std::mutex> guard(descriptorHeapsLock);
    for (DescriptorHeap* heap : descriptorHeaps) {
        if ((heap->desc.Flags & D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE) == 0 || handle.ptr < heap->gpuBase)
            continue;
        const UINT64 index = (handle.ptr - heap->gpuBase) / descriptorIncrement;
        if (index < heap->slots.size() && (handle.ptr - heap->gpuBase) % descriptorIncrement == 0) {
            return &heap->slots[index];
        }
    }
    return nullptr;
}

// Every view and sampler writer goes through here, so a handle outside all heaps is recorded once
// and the write is dropped.
Descriptor* Device::descriptorAt(D3D12_CPU_DESCRIPTOR_HANDLE destination) {
    Descriptor* slot = findDescriptor(destination);
    if (slot == nullptr) recordViolation("a view written to a handle of no descriptor heap");
    return slot;
}

void Device::createView(ID3D12Resource* resource, D3D12_CPU_DESCRIPTOR_HANDLE destination, DXGI_FORMAT format,
                        bool depthStencil) {
    // Recorded for tests that count views; the call has no result to fail with.
    enterCall(depthStencil ? "ID3D12Device::CreateDepthStencilView" : "ID3D12Device::CreateRenderTargetView");
    Descriptor* slot = descriptorAt(destination);
    // When a slot exists, it is cleared before any format check. A refused view therefore leaves a
    // TargetView slot with no resource, not the slot's old contents.
    if (slot == nullptr) return;
    *slot = Descriptor{};
    slot->kind = DescriptorKind::TargetView;
    // A null or foreign resource skips the format check and is stored as an empty hold.
    Resource* target = asResource(resource);
    if (target != nullptr) {
        if (const char* fault =
                viewFormatFault(target->description(), format,
                                depthStencil ? ViewKind::DepthStencil : ViewKind::RenderTarget)) {
            recordViolation(fault);
            return;
        }
    }
    slot->resource = Hold<Resource>(target);
}

// The slot is cleared and marked before the checks, so a refused view leaves a ShaderResourceView
// with no resource.
void Device::CreateShaderResourceView(ID3D12Resource* pResource, const D3D12_SHADER_RESOURCE_VIEW_DESC* pDesc,
                                      D3D12_CPU_DESCRIPTOR_HANDLE DestDescriptor) {
    Descriptor* slot = descriptorAt(DestDescriptor);
    if (slot == nullptr) return;
    *slot = Descriptor{};
    slot->kind = DescriptorKind::ShaderResourceView;
    if (Resource* resource = asResource(pResource)) {
        if (const char* fault = viewFormatFault(resource->description(),
                                                pDesc != nullptr ? pDesc->Format : DXGI_FORMAT_UNKNOWN,
                                                ViewKind::ShaderResource)) {
            recordViolation(fault);
            return;
        }
    }
    slot->resource = Hold<Resource>(asResource(pResource));
    // Without a resource, the level count is taken as 1.
    const UINT levels = slot->resource ? std::max<UINT>(slot->resource->description().MipLevels, 1) : 1;
    UINT first = 0;
    UINT count = UINT_MAX;
    // Only Texture2D and TextureCube descs narrow the levels. Any other view, or a null desc,
    // starts at level 0 and covers every level.
    if (pDesc != nullptr && pDesc->ViewDimension == D3D12_SRV_DIMENSION_TEXTURE2D) {
        first = pDesc->Texture2D.MostDetailedMip;
        count = pDesc->Texture2D.MipLevels;
    } else if (pDesc != nullptr && pDesc->ViewDimension == D3D12_SRV_DIMENSION_TEXTURECUBE) {
        first = pDesc->TextureCube.MostDetailedMip;
        count = pDesc->TextureCube.MipLevels;
    }
    // UINT_MAX means every level from first on. With 5 levels and MostDetailedMip 2, UINT_MAX
    // gives 3 levels, MipLevels 3 is accepted, and MipLevels 4 is refused.
    if (first >= levels || (count != UINT_MAX && (count == 0 || count > levels - first))) {
        recordViolation("a shader-resource view of mip levels the resource does not have");
        slot->resource = Hold<Resource>();
        return;
    }
    slot->firstLevel = first;
    // Stores how many levels the view actually covers.
    slot->levelCount = count == UINT_MAX ? levels - first : count;
}

// The counter resource is ignored, and the slot is cleared before the checks as in the other view
// writers.
void Device::CreateUnorderedAccessView(ID3D12Resource* pResource, ID3D12Resource*,
                                       const D3D12_UNORDERED_ACCESS_VIEW_DESC* pDesc,
                                       D3D12_CPU_DESCRIPTOR_HANDLE DestDescriptor) {
    Descriptor* slot = descriptorAt(DestDescriptor);
    if (slot == nullptr) return;
    *slot = Descriptor{};
    slot->kind = DescriptorKind::UnorderedAccessView;
    if (Resource* resource = asResource(pResource)) {
        if (const char* fault = viewFormatFault(resource->description(),
                                                pDesc != nullptr ? pDesc->Format : DXGI_FORMAT_UNKNOWN,
                                                ViewKind::UnorderedAccess)) {
            recordViolation(fault);
            return;
        }
    }
    slot->resource = Hold<Resource>(asResource(pResource));
    const UINT levels = slot->resource ? std::max<UINT>(slot->resource->description().MipLevels, 1) : 1;
    // Only a Texture2D desc selects a mip slice; any other desc, or none, uses level 0.
    const UINT level = pDesc != nullptr && pDesc->ViewDimension == D3D12_UAV_DIMENSION_TEXTURE2D
                           ? pDesc->Texture2D.MipSlice
                           : 0;
    // A view of a real resource needs an existing level and a resource created with unordered
    // access. A null resource passes with level 0.
    if (slot->resource && (level >= levels || (slot->resource->description().Flags &
                                               D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS) == 0)) {
        recordViolation(
            "an unordered-access view of a level the resource does not have or without unordered access");
        slot->resource = Hold<Resource>();
        return;
    }
    slot->firstLevel = level;
}

void Device::CreateConstantBufferView(const D3D12_CONSTANT_BUFFER_VIEW_DESC* pDesc,
                                      D3D12_CPU_DESCRIPTOR_HANDLE DestDescriptor) {
    Descriptor* slot = descriptorAt(DestDescriptor);
    if (slot == nullptr) return;
    *slot = Descriptor{};
    slot->kind = DescriptorKind::ConstantBufferView;
    // A null desc leaves the cleared slot's default constant-buffer data.
    if (pDesc != nullptr) slot->constantBuffer = *pDesc;
}

void Device::CreateSampler(const D3D12_SAMPLER_DESC* pDesc, D3D12_CPU_DESCRIPTOR_HANDLE DestDescriptor) {
    Descriptor* slot = descriptorAt(DestDescriptor);
    // Unlike the view writers, a null desc returns before clearing, so the slot keeps its old
    // contents.
    if (slot == nullptr || pDesc == nullptr) return;
    *slot = Descriptor{};
    slot->kind = DescriptorKind::Sampler;
    slot->sampler = *pDesc;
}

void Device::CreateRenderTargetView(ID3D12Resource* pResource, const D3D12_RENDER_TARGET_VIEW_DESC* pDesc,
                                    D3D12_CPU_DESCRIPTOR_HANDLE DestDescriptor) {
    createView(pResource, DestDescriptor, pDesc != nullptr ? pDesc->Format : DXGI_FORMAT_UNKNOWN, false);
}

void Device::CreateDepthStencilView(ID3D12Resource* pResource, const D3D12_DEPTH_STENCIL_VIEW_DESC* pDesc,
                                    D3D12_CPU_DESCRIPTOR_HANDLE DestDescriptor) {
    createView(pResource, DestDescriptor, pDesc != nullptr ? pDesc->Format : DXGI_FORMAT_UNKNOWN, true);
}

// Sums each desc's laid-out size, rounded to whole granules with at least one granule each. Two
// buffers of 100 and 70000 bytes give 65536 + 131072 = 196608. One desc that cannot be laid out
// makes the whole size UINT64_MAX.
D3D12_RESOURCE_ALLOCATION_INFO Device::GetResourceAllocationInfo(UINT, UINT numResourceDescs,
                                                                 const D3D12_RESOURCE_DESC* pResourceDescs) {
    UINT64 size = 0;
    for (UINT index = 0; index < numResourceDescs; ++index) {
        UINT64 bytes = 0;
        if (!layoutResource(pResourceDescs[index], 0, subresourceCount(pResourceDescs[index]), 0, nullptr,
                            nullptr, nullptr, &bytes)) {
            return {UINT64_MAX, allocationGranularity};
        }
        size += roundUp(std::max<UINT64>(bytes, 1), allocationGranularity);
    }
    return {size, allocationGranularity};
}

HRESULT Device::CreateCommittedResource(const D3D12_HEAP_PROPERTIES* pHeapProperties,
                                        D3D12_HEAP_FLAGS HeapFlags, const D3D12_RESOURCE_DESC* pDesc,
                                        D3D12_RESOURCE_STATES InitialResourceState, const D3D12_CLEAR_VALUE*,
                                        REFIID riidResource, void** ppvResource) {
    if (const HRESULT failure = enterCall("ID3D12Device::CreateCommittedResource"); FAILED(failure))
        return failure;
    // The clear value is not used. A texture asking for unordered access in an sRGB or depth
    // format is refused before any layout work.
    if (pHeapProperties == nullptr || pDesc == nullptr || ppvResource == nullptr ||
        refusedTextureFlags(*pDesc))
        return E_INVALIDARG;
    UINT64 size = 0;
    if (!layoutResource(*pDesc, 0, subresourceCount(*pDesc), 0, nullptr, nullptr, nullptr, &size))
        return E_INVALIDARG;
    // The resource owns its bytes (no heap), and its GPU range is reserved from the same counter
    // as heaps.
    auto* resource = new Resource(this, *pDesc, *pHeapProperties, HeapFlags, InitialResourceState, size,
                                  takeAddressRange(size), nullptr, 0);
    return answer(resource, riidResource, ppvResource);
}

// A zero-size heap is refused; otherwise its storage and GPU range are both SizeInBytes, rounded
// up only in the address range.
HRESULT Device::CreateHeap(const D3D12_HEAP_DESC* pDesc, REFIID riid, void** ppvHeap) {
    if (const HRESULT failure = enterCall("ID3D12Device::CreateHeap"); FAILED(failure)) return failure;
    if (pDesc == nullptr || ppvHeap == nullptr || pDesc->SizeInBytes == 0) return E_INVALIDARG;
    return answer(new Heap(this, *pDesc, takeAddressRange(pDesc->SizeInBytes)), riid, ppvHeap);
}

// The resource shares the heap's bytes at HeapOffset and takes its heap type and flags from the
// heap's desc.
HRESULT Device::CreatePlacedResource(ID3D12Heap* pHeap, UINT64 HeapOffset, const D3D12_RESOURCE_DESC* pDesc,
                                     D3D12_RESOURCE_STATES InitialState, const D3D12_CLEAR_VALUE*,
                                     REFIID riid, void** ppvResource) {
    if (const HRESULT failure = enterCall("ID3D12Device::CreatePlacedResource"); FAILED(failure))
        return failure;
    auto* heap = dynamic_cast<Heap*>(pHeap);
    if (heap == nullptr || pDesc == nullptr || ppvResource == nullptr || refusedTextureFlags(*pDesc))
        return E_INVALIDARG;
    UINT64 size = 0;
    if (!layoutResource(*pDesc, 0, subresourceCount(*pDesc), 0, nullptr, nullptr, nullptr, &size))
        return E_INVALIDARG;
    const D3D12_HEAP_DESC heapDesc = heap->GetDesc();
    const bool isBuffer = pDesc->Dimension == D3D12_RESOURCE_DIMENSION_BUFFER;
    const bool isTarget = (pDesc->Flags & (D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET |
                                           D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL)) != 0;
    // Sorts the resource into buffer, render-target or depth-stencil texture, or other texture,
    // and checks the heap flag that denies that category.
    const bool denied =
        (isBuffer && (heapDesc.Flags & D3D12_HEAP_FLAG_DENY_BUFFERS) != 0) ||
        (!isBuffer && isTarget && (heapDesc.Flags & D3D12_HEAP_FLAG_DENY_RT_DS_TEXTURES) != 0) ||
        (!isBuffer && !isTarget && (heapDesc.Flags & D3D12_HEAP_FLAG_DENY_NON_RT_DS_TEXTURES) != 0);
    // The offset must be a multiple of 65536 and the resource must fit after it. In a 131072-byte
    // heap at offset 65536, 70000 bytes do not fit, since only 65536 remain. Subtracting from
    // SizeInBytes only after checking the offset avoids unsigned wraparound.
    if (denied || HeapOffset % allocationGranularity != 0 || HeapOffset > heapDesc.SizeInBytes ||
        size > heapDesc.SizeInBytes - HeapOffset) {
        recordViolation("a placed resource that its heap cannot take");
        return E_INVALIDARG;
    }
    // Placed resources' GPU addresses are the heap's base plus the offset, so resources placed at
    // the same offset share an address.
    auto* resource = new Resource(this, *pDesc, heapDesc.Properties, heapDesc.Flags, InitialState, size,
                                  heap->gpuBase() + HeapOffset, heap, HeapOffset);
    return answer(resource, riid, ppvResource);
}

// The fence flags are not used; the fence starts at InitialValue.
HRESULT Device::CreateFence(UINT64 InitialValue, D3D12_FENCE_FLAGS, REFIID riid, void** ppFence) {
    if (const HRESULT failure = enterCall("ID3D12Device::CreateFence"); FAILED(failure)) return failure;
    if (ppFence == nullptr) return E_INVALIDARG;
    return answer(new Fence(this, InitialValue), riid, ppFence);
}

// Passes straight through to layoutResource with the caller's base offset.
void Device::GetCopyableFootprints(const D3D12_RESOURCE_DESC* pResourceDesc, UINT FirstSubresource,
                                   UINT NumSubresources, UINT64 BaseOffset,
                                   D3D12_PLACED_SUBRESOURCE_FOOTPRINT* pLayouts, UINT* pNumRows,
                                   UINT64* pRowSizeInBytes, UINT64* pTotalBytes) {
    if (pResourceDesc == nullptr ||
        !layoutResource(*pResourceDesc, FirstSubresource, NumSubresources, BaseOffset, pLayouts, pNumRows,
                        pRowSizeInBytes, pTotalBytes)) {
        // On failure the arrays are left unwritten, and only the total, when asked for, becomes
        // UINT64_MAX.
        if (pTotalBytes) *pTotalBytes = UINT64_MAX;
    }
}

} // namespace d3d12standin

using d3d12standin::Device;

// Picks an adapter, checks that it can create a device at the requested level, and then creates
// one. The device records MinimumFeatureLevel as its level.
HRESULT D3D12CreateDevice(IUnknown* pAdapter, D3D_FEATURE_LEVEL MinimumFeatureLevel, REFIID riid,
                          void** ppDevice) {
    if (const HRESULT failure = d3d12standin::enterCall("D3D12CreateDevice"); FAILED(failure)) return failure;
    D3D12StandInAdapter chosen;
    // With no adapter given, the first adapter in the shared list that is not software is chosen;
    // if there is none, the result is E_FAIL.
    if (pAdapter == nullptr) {
        std::lock_guard<std::mutex> guard(d3d12standin::state().lock);
        const auto& adapters = d3d12standin::state().adapters;
        const auto first =
            std::find_if(adapters.begin(), adapters.end(), [](const auto& a) { return !a.software; });
        if (first == adapters.end()) return E_FAIL;
        chosen = *first;
    } else {
        // A given adapter must be an IDXGIAdapter1, and it is matched to the shared list by its
        // LUID from GetDesc1.
        auto* adapter = dynamic_cast<IDXGIAdapter1*>(pAdapter);
        DXGI_ADAPTER_DESC1 desc{};
        if (adapter == nullptr || FAILED(adapter->GetDesc1(&desc))) return E_INVALIDARG;
        if (!d3d12standin::findAdapter(desc.AdapterLuid, chosen)) return E_FAIL;
    }
    // An adapter can be found and still be marked as unable to create a device.
    if (!chosen.createsDevice) return E_FAIL;
    if (!d3d12standin::levelAllowed(chosen, MinimumFeatureLevel)) return DXGI_ERROR_UNSUPPORTED;
    // A null ppDevice is a check only: it returns S_FALSE after every test has passed, and no
    // device is created.
    if (ppDevice == nullptr) return S_FALSE;
    return d3d12standin::answer(new Device(chosen, MinimumFeatureLevel), riid, ppDevice);
}
