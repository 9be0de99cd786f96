// Command allocators, command lists and the direct queue. A list keeps each command as a closure
// with holds on what it names; the queue runs the closures of a closed list on the CPU, checking
// and changing the tracked resource states as it goes, and completes fences on its worker.
#include "sys/d3d12/D3D12Internal.h"
#include "sys/d3d12/RootSignature.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>
#include <thread>

namespace d3d12standin {

namespace {

// Queries the new object for the asked interface, then gives up the reference the caller of answer
// held. The query's result is returned unchanged, so the caller of a Create method gets the
// reference that QueryInterface hands out, or the query's failure code.
template <typename Object>
HRESULT answer(Object* object, REFIID riid, void** out) {
    const HRESULT result = object->QueryInterface(riid, out);
    object->Release();
    return result;
}

// These are the interfaces every device child in this file answers to; each class's offers adds
// its own interfaces on top of these.
bool offersChild(REFIID riid) {
    return sameGuid(riid, IUnknown::InterfaceId) || sameGuid(riid, ID3D12Object::InterfaceId) ||
           sameGuid(riid, ID3D12DeviceChild::InterfaceId);
}

// Buffers used in the common state take the copy states for one execution and fall back after it;
// this is the only implicit change the tracker allows.
struct Execution {
    // Holds each resource and subresource index that usable moved out of COMMON into a copy state.
    // ExecuteCommandLists puts every entry back to COMMON once the list has run. The Hold keeps
    // the resource reachable until then.
    std::vector<std::pair<Hold<Resource>, UINT>> promoted;
};

// Every subresource, or only the one a copy names.
bool usable(Resource* resource, Execution& execution, D3D12_RESOURCE_STATES wanted, const char* what,
            UINT only = UINT_MAX) {
    // The check runs when the list executes, not when it records, so a resource released between
    // recording and execution is caught here.
    if (!resource->alive()) {
        recordViolation(std::string(what) + " uses a resource released before the list ran");
        return false;
    }
    bool ok = true;
    // With only given, the range is that one index. The end is clamped to the subresource count,
    // so an index past the end gives an empty loop and a true result. For example, only 5 on a
    // resource with 3 subresources gives first 5 and end 3.
    const UINT first = only == UINT_MAX ? 0 : only;
    const UINT end =
        only == UINT_MAX ? resource->subresources() : std::min(only + 1, resource->subresources());
    for (UINT sub = first; sub < end; ++sub) {
        D3D12_RESOURCE_STATES& tracked = resource->states[sub];
        // A nonzero wanted state passes when all its bits are set. COMMON is zero and would match
        // anything under the mask, so it only passes when the tracked state is exactly zero. For
        // example, tracked COPY_DEST with wanted COMMON fails here.
        if ((tracked & wanted) == wanted && (wanted != 0 || tracked == 0)) continue;
        // Promotion happens only out of COMMON and only into a single copy state; any other
        // mismatch falls through to a violation.
        if (tracked == D3D12_RESOURCE_STATE_COMMON &&
            (wanted == D3D12_RESOURCE_STATE_COPY_DEST || wanted == D3D12_RESOURCE_STATE_COPY_SOURCE)) {
            tracked = wanted;
            // A buffer is recorded for decay in both copy states, a texture only in COPY_SOURCE. A
            // texture promoted to COPY_DEST therefore keeps that state after the execution.
            if (resource->description().Dimension == D3D12_RESOURCE_DIMENSION_BUFFER ||
                wanted == D3D12_RESOURCE_STATE_COPY_SOURCE) {
                execution.promoted.emplace_back(Hold<Resource>(resource), sub);
            }
            continue;
        }
        // The message names the first subresource that fails. The loop breaks there, so later
        // subresources are neither checked nor promoted.
        char text[160];
        std::snprintf(text, sizeof text, "%s with %s subresource %u in state 0x%x, not 0x%x", what,
                      resource->label().c_str(), sub, tracked, wanted);
        recordViolation(text);
        ok = false;
        break;
    }
    return ok;
}

// One side of a texture copy: where its rows start, their pitch and the region's extent.
struct Surface {
    // Points at the first texel of the subresource or placed footprint, not at the copy region's
    // origin.
    uint8_t* base = nullptr;
    UINT64 rowPitch = 0;
    // Bytes between depth slices, used by the copy loop to step z.
    UINT64 slicePitch = 0;
    UINT width = 0;
    UINT height = 0;
    UINT depth = 0;
    // Bytes per element block and the block's side in texels. Copy coordinates are divided by the
    // side to get block rows and columns.
    FormatLayout format{0, 1};
};

// A texture location names one subresource; a buffer's footprint the whole buffer.
UINT subresourceOf(const D3D12_TEXTURE_COPY_LOCATION& location) {
    // UINT_MAX tells usable to check every subresource; a placed footprint covers the whole
    // buffer.
    return location.Type == D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX ? location.SubresourceIndex : UINT_MAX;
}

// Fails for a null resource, for an index on a buffer or past the subresource count, for a placed
// footprint on a texture, for a format with no size, and for a footprint that does not fit in the
// buffer.
bool surfaceOf(const D3D12_TEXTURE_COPY_LOCATION& location, Surface& surface) {
    Resource* resource = asResource(location.pResource);
    if (resource == nullptr) return false;
    if (location.Type == D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX) {
        if (location.SubresourceIndex >= resource->subresources() ||
            resource->description().Dimension == D3D12_RESOURCE_DIMENSION_BUFFER) {
            return false;
        }
        // A texture side takes its offset, pitch and extent from the footprint the resource stores
        // for that subresource. Its slice pitch is the row pitch times the subresource's row
        // count.
        const auto& layout = resource->footprint(location.SubresourceIndex);
        surface = {resource->bytes() + layout.Offset,
                   layout.Footprint.RowPitch,
                   UINT64{layout.Footprint.RowPitch} * resource->rowsOf(location.SubresourceIndex),
                   layout.Footprint.Width,
                   layout.Footprint.Height,
                   layout.Footprint.Depth,
                   formatLayout(layout.Footprint.Format)};
        return true;
    }
    const auto& placed = location.PlacedFootprint;
    const FormatLayout format = formatLayout(placed.Footprint.Format);
    if (format.bytes == 0 || resource->description().Dimension != D3D12_RESOURCE_DIMENSION_BUFFER)
        return false;
    // Rows are counted in blocks, rounded up. For example, a height of 10 with 4-texel blocks
    // gives 3 rows.
    const UINT64 rows = (placed.Footprint.Height + format.blockSide - 1) / format.blockSide;
    // Bytes one block row actually uses. For example, a width of 10 with 4-texel blocks of 8 bytes
    // gives 3 × 8 = 24.
    const UINT64 rowSize =
        UINT64{(placed.Footprint.Width + format.blockSide - 1) / format.blockSide} * format.bytes;
    // A pitch shorter than the data in a row would overlap rows, and an empty footprint would make
    // the needed size below wrap.
    if (placed.Footprint.RowPitch < rowSize || placed.Footprint.Depth == 0 || rows == 0) return false;
    // Every row but the last takes a full pitch, and the last takes only its used bytes. For
    // example, pitch 256, 3 rows, depth 2 and row size 24 give 256 × 5 + 24 = 1304.
    const UINT64 needed = placed.Footprint.RowPitch * (rows * placed.Footprint.Depth - 1) + rowSize;
    // Comparing against size minus offset, after checking that the offset is in range, keeps the
    // sum from wrapping.
    if (placed.Offset > resource->size() || needed > resource->size() - placed.Offset) return false;
    surface = {resource->bytes() + placed.Offset,
               placed.Footprint.RowPitch,
               placed.Footprint.RowPitch * rows,
               placed.Footprint.Width,
               placed.Footprint.Height,
               placed.Footprint.Depth,
               format};
    return true;
}

// Rebiases the float exponent from 127 to 15 and truncates the mantissa to 10 bits without
// rounding. For example, 1.0f has exponent 127, which becomes 15, and yields 0x3c00.
uint16_t toHalf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
    const int exponent = static_cast<int>((bits >> 23) & 0xff) - 127 + 15;
    const uint32_t mantissa = bits & 0x7fffffu;
    // NaN keeps its sign and becomes a quiet half NaN.
    if (std::isnan(value)) return static_cast<uint16_t>(sign | 0x7e00u);
    // Too large for half, including infinity, whose rebiased exponent is 143, so it becomes a
    // signed infinity.
    if (exponent >= 31) return static_cast<uint16_t>(sign | 0x7c00u);
    // Half subnormals. The implicit bit is restored and shifted down. For example, 2^-15 has half
    // exponent 0, and 0x800000 >> 14 gives 0x200, that is 512 × 2^-24. Below 2^-25 only the sign
    // is left, which also covers zero.
    if (exponent <= 0) {
        if (exponent < -10) return sign;
        const uint32_t full = mantissa | 0x800000u;
        return static_cast<uint16_t>(sign | (full >> (14 - exponent)));
    }
    return static_cast<uint16_t>(sign | (exponent << 10) | (mantissa >> 13));
}

// Clamps to [0, 1] and rounds to nearest. For example, 0.5 gives 127.5, which rounds to 128.
uint8_t toUnorm8(float value) {
    return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// Fills the first subresource, or the rectangles of it, with one element value.
void fillSubresource(Resource* resource, const uint8_t* element, UINT elementBytes, UINT numRects,
                     const D3D12_RECT* rects) {
    // Only subresource 0's footprint is used, so other mip levels and array slices are never
    // filled.
    const auto& layout = resource->footprint(0);
    const D3D12_RECT whole{0, 0, static_cast<LONG>(layout.Footprint.Width),
                           static_cast<LONG>(layout.Footprint.Height)};
    // An empty rectangle list means one rectangle covering the whole subresource.
    const UINT count = numRects == 0 ? 1 : numRects;
    for (UINT index = 0; index < count; ++index) {
        D3D12_RECT rect = numRects == 0 ? whole : rects[index];
        // Each edge is clamped into the subresource, and right and bottom never fall below left
        // and top. A rectangle fully outside becomes empty. For example, left -5 and right 3 on a
        // width of 4 become 0 and 3.
        rect.left = std::clamp(rect.left, LONG{0}, whole.right);
        rect.right = std::clamp(rect.right, rect.left, whole.right);
        rect.top = std::clamp(rect.top, LONG{0}, whole.bottom);
        rect.bottom = std::clamp(rect.bottom, rect.top, whole.bottom);
        for (LONG y = rect.top; y < rect.bottom; ++y) {
            // The row address comes from the subresource's offset and pitch. Each element is then
            // written at x times the element size.
            uint8_t* row = resource->bytes() + layout.Offset + UINT64{layout.Footprint.RowPitch} * y;
            for (LONG x = rect.left; x < rect.right; ++x)
                std::memcpy(row + UINT64{elementBytes} * x, element, elementBytes);
        }
    }
}

} // namespace

// A function-local static, so one mutex is shared by every queue of every device in the process.
std::mutex& executionLock() {
    // Queues run one list at a time, so the tracked states change in one order.
    static std::mutex lock;
    return lock;
}

// Reset only passes through enterCall. Lists take an allocator only as a non-null argument, and
// none of their commands is stored in it.
class CommandAllocator final : public DeviceChild<ID3D12CommandAllocator> {
public:
    using DeviceChild::DeviceChild;
    HRESULT Reset() override { return enterCall("ID3D12CommandAllocator::Reset"); }

protected:
    bool offers(REFIID riid) const override {
        return offersChild(riid) || sameGuid(riid, ID3D12Pageable::InterfaceId) ||
               sameGuid(riid, ID3D12CommandAllocator::InterfaceId);
    }
};

// State calls write into bound at once. Work calls such as draws, copies, clears and barriers
// become closures that capture copies of their arguments and Holds on what they name. The queue
// later replays those closures in order with one Execution. Violations are checked when the
// closures run, against the tracked states at that time.
class CommandList final : public DeviceChild<ID3D12GraphicsCommandList> {
public:
    using Command = std::function<void(Execution&)>;

    // A new list starts open, as the open field's initialiser sets.
    CommandList(Device* owner, D3D12_COMMAND_LIST_TYPE type) : DeviceChild(owner), type(type) {}

    D3D12_COMMAND_LIST_TYPE GetType() override { return type; }

    HRESULT Close() override {
        // As on the platform, a list whose Close fails is closed all the same (in an error state)
        // and may be reset.
        if (const HRESULT failure = enterCall("ID3D12GraphicsCommandList::Close"); FAILED(failure)) {
            open = false;
            return failure;
        }
        // Closing twice is a violation; the second Close leaves the list closed.
        if (!open) {
            recordViolation("Close of a command list that is not recording");
            return E_FAIL;
        }
        open = false;
        return S_OK;
    }

    // The allocator is only checked for null. A list still recording cannot be reset, so Close
    // must come first.
    HRESULT Reset(ID3D12CommandAllocator* pAllocator, ID3D12PipelineState* pInitialState) override {
        if (const HRESULT failure = enterCall("ID3D12GraphicsCommandList::Reset"); FAILED(failure))
            return failure;
        if (open || pAllocator == nullptr) {
            recordViolation("Reset of a command list that is still recording or without an allocator");
            return E_FAIL;
        }
        // Recorded closures go away with their Holds, and the bound state returns to its defaults.
        commands.clear();
        bound = D3D12StandInDraw{};
        // Runs after bound is cleared, so the initial pipeline lands in the fresh state. A null
        // initial state leaves pipelineHold empty.
        SetPipelineState(pInitialState);
        rootSignatureHold = Hold<RootSignature>();
        open = true;
        return S_OK;
    }

    // The draw starts from a copy of the bound state as it is now, so later state calls do not
    // change it. StartInstanceLocation is not used.
    void DrawInstanced(UINT VertexCountPerInstance, UINT InstanceCount, UINT StartVertexLocation,
                       UINT) override {
        D3D12StandInDraw draw = bound;
        draw.count = VertexCountPerInstance;
        draw.instanceCount = InstanceCount;
        draw.first = StartVertexLocation;
        // Constant and descriptor contents are read here, at recording, not when the list runs.
        captureArguments(draw);
        recordDrawCommand(draw);
    }

    void DrawIndexedInstanced(UINT IndexCountPerInstance, UINT InstanceCount, UINT StartIndexLocation,
                              INT BaseVertexLocation, UINT) override {
        D3D12StandInDraw draw = bound;
        draw.indexed = true;
        draw.count = IndexCountPerInstance;
        draw.instanceCount = InstanceCount;
        draw.first = StartIndexLocation;
        draw.baseVertex = BaseVertexLocation;
        captureArguments(draw);
        recordDrawCommand(draw);
    }

    // The views of the bound tables are read when the dispatch is recorded; when it runs, each
    // level a shader-resource view names must be a non-pixel shader resource and the level an
    // unordered-access view names must be in the unordered-access state.
    void Dispatch(UINT ThreadGroupCountX, UINT ThreadGroupCountY, UINT ThreadGroupCountZ) override {
        // Starts from the bound state, like a draw. The compute tables it walks below are those
        // set through SetComputeRootDescriptorTable.
        D3D12StandInDraw draw = bound;
        draw.dispatch = true;
        // count is the product of the three group counts, computed in UINT.
        draw.count = ThreadGroupCountX * ThreadGroupCountY * ThreadGroupCountZ;
        draw.groups[0] = ThreadGroupCountX;
        draw.groups[1] = ThreadGroupCountY;
        draw.groups[2] = ThreadGroupCountZ;
        struct ViewUse {
            Hold<Resource> resource;
            UINT first;
            UINT count;
            D3D12_RESOURCE_STATES wanted;
        };
        std::vector<ViewUse> uses;
        // Only the descriptor at each table's base handle is looked up, and it is looked up now. A
        // descriptor rewritten after recording is not seen.
        for (const D3D12_GPU_DESCRIPTOR_HANDLE table : draw.descriptorTables) {
            if (table.ptr == 0) continue;
            const Descriptor* slot = findShaderVisibleDescriptor(table);
            if (slot == nullptr) {
                recordViolation("Dispatch with a descriptor table outside every shader-visible heap");
                continue;
            }
            // A descriptor without a resource contributes nothing to check.
            if (!slot->resource) continue;
            if (slot->kind == DescriptorKind::ShaderResourceView) {
                uses.push_back({slot->resource, slot->firstLevel, slot->levelCount,
                                D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE});
            } else if (slot->kind == DescriptorKind::UnorderedAccessView) {
                // An unordered-access view checks only its first level, while a shader-resource
                // view checks all its levels.
                uses.push_back({slot->resource, slot->firstLevel, 1, D3D12_RESOURCE_STATE_UNORDERED_ACCESS});
            }
        }
        // The uses vector is captured by value with its Holds, so the resources stay reachable
        // until the closure runs.
        add([draw, uses](Execution&) {
            for (const ViewUse& use : uses) {
                if (!use.resource->alive()) {
                    recordViolation("Dispatch uses a resource released before the list ran");
                    continue;
                }
                // Levels are used directly as subresource indices into states. Unlike usable,
                // there is no promotion here, and every failing level is reported rather than only
                // the first.
                for (UINT level = use.first; level < use.first + use.count; ++level) {
                    const D3D12_RESOURCE_STATES tracked = use.resource->states[level];
                    if ((tracked & use.wanted) == use.wanted) continue;
                    char text[160];
                    std::snprintf(text, sizeof text,
                                  "Dispatch with %s subresource %u in state 0x%x, not 0x%x",
                                  use.resource->label().c_str(), level, tracked, use.wanted);
                    recordViolation(text);
                }
            }
            // The dispatch is recorded even when violations were reported.
            recordDraw(draw);
        });
    }

    void CopyBufferRegion(ID3D12Resource* pDstBuffer, UINT64 DstOffset, ID3D12Resource* pSrcBuffer,
                          UINT64 SrcOffset, UINT64 NumBytes) override {
        // Holds are taken at recording. The range and state checks wait until the list runs.
        Hold<Resource> destination(asResource(pDstBuffer));
        Hold<Resource> source(asResource(pSrcBuffer));
        add([=](Execution& execution) {
            // Each offset is checked alone, and then the length against what remains. For example,
            // size 100, DstOffset 90 and NumBytes 20 fail because 20 > 10. This order keeps the
            // sum from wrapping.
            if (!destination || !source || DstOffset > destination->size() ||
                NumBytes > destination->size() - DstOffset || SrcOffset > source->size() ||
                NumBytes > source->size() - SrcOffset) {
                recordViolation("CopyBufferRegion outside its buffers");
                return;
            }
            // The destination is checked first. If it fails, the source is neither checked nor
            // promoted.
            if (!usable(destination.get(), execution, D3D12_RESOURCE_STATE_COPY_DEST, "CopyBufferRegion"))
                return;
            if (!usable(source.get(), execution, D3D12_RESOURCE_STATE_COPY_SOURCE, "CopyBufferRegion"))
                return;
            // memmove, so a copy within one buffer may overlap.
            std::memmove(destination->bytes() + DstOffset, source->bytes() + SrcOffset, NumBytes);
        });
    }

    void CopyTextureRegion(const D3D12_TEXTURE_COPY_LOCATION* pDst, UINT DstX, UINT DstY, UINT DstZ,
                           const D3D12_TEXTURE_COPY_LOCATION* pSrc, const D3D12_BOX* pSrcBox) override {
        if (pDst == nullptr || pSrc == nullptr) {
            recordViolation("CopyTextureRegion without a location");
            return;
        }
        // The locations and box are copied by value, since the caller's structs only need to last
        // for this call.
        const D3D12_TEXTURE_COPY_LOCATION destinationLocation = *pDst;
        const D3D12_TEXTURE_COPY_LOCATION sourceLocation = *pSrc;
        const bool boxed = pSrcBox != nullptr;
        const D3D12_BOX box = boxed ? *pSrcBox : D3D12_BOX{};
        Hold<Resource> destination(asResource(pDst->pResource));
        Hold<Resource> source(asResource(pSrc->pResource));
        add([=](Execution& execution) {
            Surface to;
            Surface from;
            // Formats match when their block size and side match, not when they are the same
            // format.
            if (!destination || !source || !surfaceOf(destinationLocation, to) ||
                !surfaceOf(sourceLocation, from) || to.format.bytes != from.format.bytes ||
                to.format.blockSide != from.format.blockSide) {
                recordViolation("CopyTextureRegion between locations that do not match");
                return;
            }
            // Without a box, the whole source subresource or footprint is copied, in texels.
            const D3D12_BOX region = boxed ? box : D3D12_BOX{0, 0, 0, from.width, from.height, from.depth};
            const UINT side = from.format.blockSide;
            // Extents are in texels and must fit on both sides. Starts must be block aligned, but
            // ends need not be. For example, with 4-texel blocks, left 4 and right 10 pass and
            // copy 2 blocks per row.
            if (region.right <= region.left || region.bottom <= region.top || region.back <= region.front ||
                region.right > from.width || region.bottom > from.height || region.back > from.depth ||
                DstX + (region.right - region.left) > to.width ||
                DstY + (region.bottom - region.top) > to.height ||
                DstZ + (region.back - region.front) > to.depth || region.left % side || region.top % side ||
                DstX % side || DstY % side) {
                recordViolation("CopyTextureRegion outside its subresources");
                return;
            }
            // Only the named subresource is checked or promoted for a texture location; a placed
            // footprint checks the whole buffer.
            if (!usable(destination.get(), execution, D3D12_RESOURCE_STATE_COPY_DEST, "CopyTextureRegion",
                        subresourceOf(destinationLocation)))
                return;
            if (!usable(source.get(), execution, D3D12_RESOURCE_STATE_COPY_SOURCE, "CopyTextureRegion",
                        subresourceOf(sourceLocation)))
                return;
            // Bytes per copied row, from the region width rounded up to whole blocks.
            const UINT64 rowBytes =
                UINT64{(region.right - region.left + side - 1) / side} * from.format.bytes;
            const UINT rows = (region.bottom - region.top + side - 1) / side;
            for (UINT z = 0; z < region.back - region.front; ++z) {
                for (UINT row = 0; row < rows; ++row) {
                    // Source and destination addresses convert texel coordinates to blocks by
                    // dividing by the side; z steps by whole slices.
                    const uint8_t* in = from.base + from.slicePitch * (region.front + z) +
                                        from.rowPitch * (region.top / side + row) +
                                        UINT64{region.left / side} * from.format.bytes;
                    uint8_t* out = to.base + to.slicePitch * (DstZ + z) + to.rowPitch * (DstY / side + row) +
                                   UINT64{DstX / side} * to.format.bytes;
                    std::memmove(out, in, rowBytes);
                }
            }
        });
    }

    void CopyResource(ID3D12Resource* pDstResource, ID3D12Resource* pSrcResource) override {
        Hold<Resource> destination(asResource(pDstResource));
        Hold<Resource> source(asResource(pSrcResource));
        add([=](Execution& execution) {
            // Only the total byte size and the dimension are compared, and the copy moves every
            // byte in one block.
            if (!destination || !source || destination->size() != source->size() ||
                destination->description().Dimension != source->description().Dimension) {
                recordViolation("CopyResource between resources of different shapes");
                return;
            }
            if (!usable(destination.get(), execution, D3D12_RESOURCE_STATE_COPY_DEST, "CopyResource")) return;
            if (!usable(source.get(), execution, D3D12_RESOURCE_STATE_COPY_SOURCE, "CopyResource")) return;
            std::memmove(destination->bytes(), source->bytes(), destination->size());
        });
    }

    void ResolveSubresource(ID3D12Resource* pDstResource, UINT DstSubresource, ID3D12Resource* pSrcResource,
                            UINT SrcSubresource, DXGI_FORMAT Format) override {
        Hold<Resource> destination(asResource(pDstResource));
        Hold<Resource> source(asResource(pSrcResource));
        add([=](Execution& execution) {
            // The platform's resolve takes colour formats only.
            if (Format == DXGI_FORMAT_D32_FLOAT || Format == DXGI_FORMAT_D24_UNORM_S8_UINT ||
                Format == DXGI_FORMAT_D32_FLOAT_S8X24_UINT || Format == DXGI_FORMAT_D16_UNORM) {
                recordViolation("ResolveSubresource of a depth format");
                return;
            }
            // Shapes match when the row size and row count of the two subresources match.
            if (!destination || !source || DstSubresource >= destination->subresources() ||
                SrcSubresource >= source->subresources() ||
                destination->rowSizeOf(DstSubresource) != source->rowSizeOf(SrcSubresource) ||
                destination->rowsOf(DstSubresource) != source->rowsOf(SrcSubresource)) {
                recordViolation("ResolveSubresource between subresources of different shapes");
                return;
            }
            // No subresource is passed, so every subresource of both resources must be in the
            // resolve states.
            if (!usable(destination.get(), execution, D3D12_RESOURCE_STATE_RESOLVE_DEST,
                        "ResolveSubresource"))
                return;
            if (!usable(source.get(), execution, D3D12_RESOURCE_STATE_RESOLVE_SOURCE, "ResolveSubresource"))
                return;
            // Samples are not stored apart: every sample of a pixel holds the value written, so
            // their average is that value.
            const auto& to = destination->footprint(DstSubresource);
            const auto& from = source->footprint(SrcSubresource);
            // Copies row by row with each side's own pitch and offset.
            for (UINT row = 0; row < destination->rowsOf(DstSubresource); ++row) {
                std::memmove(destination->bytes() + to.Offset + UINT64{to.Footprint.RowPitch} * row,
                             source->bytes() + from.Offset + UINT64{from.Footprint.RowPitch} * row,
                             destination->rowSizeOf(DstSubresource));
            }
        });
    }

    // Only bound changes, so the topology reaches draws recorded after this call.
    void IASetPrimitiveTopology(D3D12_PRIMITIVE_TOPOLOGY PrimitiveTopology) override {
        bound.topology = PrimitiveTopology;
    }

    // bound keeps the raw pointer. The Hold is empty when the object is not one of this device's
    // pipeline states, and also when the pointer is null.
    void SetPipelineState(ID3D12PipelineState* pPipelineState) override {
        bound.pipelineState = pPipelineState;
        pipelineHold = Hold<PipelineState>(dynamic_cast<PipelineState*>(pPipelineState));
    }

    // Only transition barriers are recorded, and each one becomes its own command. Aliasing and
    // unordered-access barriers are dropped.
    void ResourceBarrier(UINT NumBarriers, const D3D12_RESOURCE_BARRIER* pBarriers) override {
        for (UINT index = 0; index < NumBarriers; ++index) {
            if (pBarriers[index].Type != D3D12_RESOURCE_BARRIER_TYPE_TRANSITION) continue;
            const D3D12_RESOURCE_TRANSITION_BARRIER transition = pBarriers[index].Transition;
            Hold<Resource> resource(asResource(transition.pResource));
            add([=](Execution&) {
                if (!resource || !resource->alive()) {
                    recordViolation("a barrier on a resource that is not alive");
                    return;
                }
                const UINT count = resource->subresources();
                // ALL_SUBRESOURCES covers every index. Any other index must be below the count.
                const bool all = transition.Subresource == D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
                if (!all && transition.Subresource >= count) {
                    recordViolation("a barrier on a subresource out of range");
                    return;
                }
                for (UINT sub = all ? 0 : transition.Subresource;
                     sub < (all ? count : transition.Subresource + 1); ++sub) {
                    // A wrong before-state is reported, but the after-state is still applied, so
                    // later checks go on from StateAfter.
                    if (resource->states[sub] != transition.StateBefore) {
                        char text[160];
                        std::snprintf(text, sizeof text,
                                      "barrier on %s subresource %u from state 0x%x, but it is in state 0x%x",
                                      resource->label().c_str(), sub, transition.StateBefore,
                                      resource->states[sub]);
                        recordViolation(text);
                    }
                    resource->states[sub] = transition.StateAfter;
                }
            });
        }
    }

    // The result of enterCall is not used. The heap pointers are copied without Holds, and a null
    // array leaves the list empty.
    void SetDescriptorHeaps(UINT NumDescriptorHeaps,
                            ID3D12DescriptorHeap* const* ppDescriptorHeaps) override {
        enterCall("ID3D12GraphicsCommandList::SetDescriptorHeaps");
        bound.descriptorHeaps.assign(ppDescriptorHeaps,
                                     ppDescriptorHeaps + (ppDescriptorHeaps ? NumDescriptorHeaps : 0));
    }

    // A new graphics root signature makes the root arguments bound before it undefined.
    void SetGraphicsRootSignature(ID3D12RootSignature* pRootSignature) override {
        enterCall("ID3D12GraphicsCommandList::SetGraphicsRootSignature");
        bound.graphicsRootSignature = pRootSignature;
        // The Hold is what keeps the signature alive for recordDrawCommand and captureArguments.
        rootSignatureHold = Hold<RootSignature>(dynamic_cast<RootSignature*>(pRootSignature));
        bound.rootConstantBufferViews.clear();
        bound.graphicsDescriptorTables.clear();
    }

    void SetGraphicsRootConstantBufferView(UINT RootParameterIndex,
                                           D3D12_GPU_VIRTUAL_ADDRESS BufferLocation) override {
        // Growing fills new entries with address 0, which captureArguments skips as unset. For
        // example, index 3 on an empty vector gives four entries, three of them zero.
        if (bound.rootConstantBufferViews.size() <= RootParameterIndex)
            bound.rootConstantBufferViews.resize(RootParameterIndex + 1, 0);
        bound.rootConstantBufferViews[RootParameterIndex] = BufferLocation;
    }

    void SetGraphicsRootDescriptorTable(UINT RootParameterIndex,
                                        D3D12_GPU_DESCRIPTOR_HANDLE BaseDescriptor) override {
        // New entries get handle 0, which both captureArguments and Dispatch skip.
        if (bound.graphicsDescriptorTables.size() <= RootParameterIndex)
            bound.graphicsDescriptorTables.resize(RootParameterIndex + 1, D3D12_GPU_DESCRIPTOR_HANDLE{0});
        bound.graphicsDescriptorTables[RootParameterIndex] = BaseDescriptor;
    }

    void RSSetViewports(UINT NumViewports, const D3D12_VIEWPORT* pViewports) override {
        // Only the first viewport is kept. No viewports leaves a zeroed one.
        bound.viewport = NumViewports != 0 && pViewports ? pViewports[0] : D3D12_VIEWPORT{};
    }

    void RSSetScissorRects(UINT NumRects, const D3D12_RECT* pRects) override {
        // Only the first scissor rectangle is kept; none leaves a zeroed one.
        bound.scissor = NumRects != 0 && pRects ? pRects[0] : D3D12_RECT{};
    }

    void OMSetStencilRef(UINT StencilRef) override { bound.stencilRef = StencilRef; }

    // Unlike the graphics signature, no Hold is taken. The compute constants and tables bound
    // before are cleared.
    void SetComputeRootSignature(ID3D12RootSignature* pRootSignature) override {
        bound.computeRootSignature = pRootSignature;
        bound.rootConstants.clear();
        bound.descriptorTables.clear();
    }

    void SetComputeRoot32BitConstants(UINT RootParameterIndex, UINT Num32BitValuesToSet, const void* pSrcData,
                                      UINT DestOffsetIn32BitValues) override {
        // Both the parameter list and the value list grow as needed, and new values start at zero.
        // For example, offset 2 with 3 values gives at least 5 entries.
        if (bound.rootConstants.size() <= RootParameterIndex)
            bound.rootConstants.resize(RootParameterIndex + 1);
        std::vector<UINT>& values = bound.rootConstants[RootParameterIndex];
        if (values.size() < DestOffsetIn32BitValues + Num32BitValuesToSet)
            values.resize(DestOffsetIn32BitValues + Num32BitValuesToSet);
        // The source is read only when there is something to copy.
        if (Num32BitValuesToSet != 0)
            std::memcpy(values.data() + DestOffsetIn32BitValues, pSrcData,
                        Num32BitValuesToSet * sizeof(UINT));
    }

    void SetComputeRootDescriptorTable(UINT RootParameterIndex,
                                       D3D12_GPU_DESCRIPTOR_HANDLE BaseDescriptor) override {
        // Unset parameters hold handle 0, which Dispatch skips.
        if (bound.descriptorTables.size() <= RootParameterIndex)
            bound.descriptorTables.resize(RootParameterIndex + 1, D3D12_GPU_DESCRIPTOR_HANDLE{0});
        bound.descriptorTables[RootParameterIndex] = BaseDescriptor;
    }

    void IASetIndexBuffer(const D3D12_INDEX_BUFFER_VIEW* pView) override {
        // A null view unbinds the index buffer by zeroing it.
        bound.indexBuffer = pView ? *pView : D3D12_INDEX_BUFFER_VIEW{};
    }

    void IASetVertexBuffers(UINT StartSlot, UINT NumViews, const D3D12_VERTEX_BUFFER_VIEW* pViews) override {
        // Slots grow to cover StartSlot + NumViews. A null array zeroes those slots.
        if (bound.vertexBuffers.size() < StartSlot + NumViews)
            bound.vertexBuffers.resize(StartSlot + NumViews);
        for (UINT index = 0; index < NumViews; ++index) {
            bound.vertexBuffers[StartSlot + index] = pViews ? pViews[index] : D3D12_VERTEX_BUFFER_VIEW{};
        }
    }

    // Targets are resolved from CPU descriptors to resources now. A later rewrite of the
    // descriptor does not change what draws check.
    void OMSetRenderTargets(UINT NumRenderTargetDescriptors,
                            const D3D12_CPU_DESCRIPTOR_HANDLE* pRenderTargetDescriptors,
                            BOOL RTsSingleHandleToDescriptorRange,
                            const D3D12_CPU_DESCRIPTOR_HANDLE* pDepthStencilDescriptor) override {
        bound.renderTargets.clear();
        targetHolds.clear();
        for (UINT index = 0; index < NumRenderTargetDescriptors; ++index) {
            // In single-handle mode, the targets are consecutive descriptors from one handle. For
            // example, 3 targets from handle h are h, h + increment and h + 2 × increment.
            D3D12_CPU_DESCRIPTOR_HANDLE handle =
                pRenderTargetDescriptors[RTsSingleHandleToDescriptorRange ? 0 : index];
            if (RTsSingleHandleToDescriptorRange) handle.ptr += SIZE_T{index} * descriptorIncrement;
            Descriptor* descriptor = findDescriptor(handle);
            Resource* resource = descriptor ? descriptor->resource.get() : nullptr;
            // An unknown handle pushes a null entry. recordDrawCommand skips it.
            bound.renderTargets.push_back(resource);
            targetHolds.emplace_back(resource);
        }
        // No depth handle, or an unknown one, leaves depth unbound and its Hold empty.
        Descriptor* depth = pDepthStencilDescriptor ? findDescriptor(*pDepthStencilDescriptor) : nullptr;
        bound.depthStencil = depth ? depth->resource.get() : nullptr;
        depthHold = Hold<Resource>(depth ? depth->resource.get() : nullptr);
    }

    void ClearDepthStencilView(D3D12_CPU_DESCRIPTOR_HANDLE DepthStencilView, D3D12_CLEAR_FLAGS ClearFlags,
                               FLOAT Depth, UINT8 Stencil, UINT NumRects, const D3D12_RECT* pRects) override {
        Descriptor* descriptor = findDescriptor(DepthStencilView);
        Hold<Resource> resource(descriptor ? descriptor->resource.get() : nullptr);
        // The rectangles are copied now. A null array means a clear of the whole surface.
        const std::vector<D3D12_RECT> rects(pRects, pRects + (pRects ? NumRects : 0));
        add([=](Execution& execution) {
            if (!resource) {
                recordViolation("ClearDepthStencilView of a descriptor without a resource");
                return;
            }
            // Depth-write is required on every subresource, though only subresource 0 is written.
            if (!usable(resource.get(), execution, D3D12_RESOURCE_STATE_DEPTH_WRITE, "ClearDepthStencilView"))
                return;
            const auto& layout = resource->footprint(0);
            const auto& target = layout.Footprint;
            const bool depth = (ClearFlags & D3D12_CLEAR_FLAG_DEPTH) != 0;
            const bool stencil = (ClearFlags & D3D12_CLEAR_FLAG_STENCIL) != 0;
            const D3D12_RECT whole{0, 0, static_cast<LONG>(target.Width), static_cast<LONG>(target.Height)};
            const std::vector<D3D12_RECT> areas = rects.empty() ? std::vector<D3D12_RECT>{whole} : rects;
            for (D3D12_RECT rect : areas) {
                // Right and bottom are clamped to the surface, and left and top to zero in the
                // loops, so rectangles outside write nothing.
                rect.right = std::min(rect.right, whole.right);
                rect.bottom = std::min(rect.bottom, whole.bottom);
                for (LONG y = std::max(rect.top, LONG{0}); y < rect.bottom; ++y) {
                    uint8_t* row = resource->bytes() + layout.Offset + UINT64{target.RowPitch} * y;
                    for (LONG x = std::max(rect.left, LONG{0}); x < rect.right; ++x) {
                        writeDepthStencil(target.Format, row, x, depth, Depth, stencil, Stencil);
                    }
                }
            }
        });
    }

    void ClearRenderTargetView(D3D12_CPU_DESCRIPTOR_HANDLE RenderTargetView, const FLOAT ColorRGBA[4],
                               UINT NumRects, const D3D12_RECT* pRects) override {
        Descriptor* descriptor = findDescriptor(RenderTargetView);
        Hold<Resource> resource(descriptor ? descriptor->resource.get() : nullptr);
        const std::vector<D3D12_RECT> rects(pRects, pRects + (pRects ? NumRects : 0));
        // The colour is copied now. The closure runs later, when the caller's array may be gone.
        const std::array<float, 4> colour{ColorRGBA[0], ColorRGBA[1], ColorRGBA[2], ColorRGBA[3]};
        add([=](Execution& execution) {
            if (!resource) {
                recordViolation("ClearRenderTargetView of a descriptor without a resource");
                return;
            }
            if (!usable(resource.get(), execution, D3D12_RESOURCE_STATE_RENDER_TARGET,
                        "ClearRenderTargetView"))
                return;
            uint8_t element[8];
            UINT size = 4;
            // The resource's own format picks the encoding; the view's format is not consulted.
            switch (resource->description().Format) {
            case DXGI_FORMAT_R8G8B8A8_UNORM:
            case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
                for (int c = 0; c < 4; ++c)
                    element[c] = toUnorm8(colour[c]);
                break;
            case DXGI_FORMAT_B8G8R8A8_UNORM:
            case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
                // BGRA formats store blue first, so the red and blue channels are swapped.
                element[0] = toUnorm8(colour[2]);
                element[1] = toUnorm8(colour[1]);
                element[2] = toUnorm8(colour[0]);
                element[3] = toUnorm8(colour[3]);
                break;
            case DXGI_FORMAT_R16G16B16A16_FLOAT:
                // Four half floats make an 8-byte element.
                size = 8;
                for (int c = 0; c < 4; ++c) {
                    const uint16_t half = toHalf(colour[c]);
                    std::memcpy(element + 2 * c, &half, 2);
                }
                break;
            default:
                recordViolation("ClearRenderTargetView of a format the stand-in does not clear");
                return;
            }
            fillSubresource(resource.get(), element, size, static_cast<UINT>(rects.size()), rects.data());
        });
    }

    bool isOpen() const { return open; }
    // Closures run in recording order and share one Execution, so promotions from every command
    // decay together after the list.
    void run(Execution& execution) {
        for (auto& command : commands)
            command(execution);
    }

protected:
    bool offers(REFIID riid) const override {
        return offersChild(riid) || sameGuid(riid, ID3D12CommandList::InterfaceId) ||
               sameGuid(riid, ID3D12GraphicsCommandList::InterfaceId);
    }

private:
    // Writes one texel of subresource 0 at column x. Depth is clamped to [0, 1]. D16 scales to
    // 65535. D24S8 reads the texel and keeps the part not being cleared: depth in the low 24 bits,
    // stencil in the top 8. For example, depth 0.5 gives 8388608. Other formats are left
    // untouched.
    static void writeDepthStencil(DXGI_FORMAT format, uint8_t* row, LONG x, bool depth, float depthValue,
                                  bool stencil, UINT8 stencilValue) {
        const float clamped = std::clamp(depthValue, 0.0f, 1.0f);
        switch (format) {
        case DXGI_FORMAT_D32_FLOAT:
            if (depth) std::memcpy(row + 4 * x, &clamped, 4);
            break;
        case DXGI_FORMAT_D16_UNORM:
            if (depth) {
                const uint16_t value = static_cast<uint16_t>(std::lround(clamped * 65535.0f));
                std::memcpy(row + 2 * x, &value, 2);
            }
            break;
        case DXGI_FORMAT_D24_UNORM_S8_UINT: {
            uint32_t value;
            std::memcpy(&value, row + 4 * x, 4);
            if (depth)
                value = (value & 0xff000000u) | static_cast<uint32_t>(std::lround(clamped * 16777215.0f));
            if (stencil) value = (value & 0x00ffffffu) | (uint32_t{stencilValue} << 24);
            std::memcpy(row + 4 * x, &value, 4);
            break;
        }
        default:
            break;
        }
    }

    // Commands recorded after Close are reported and dropped.
    void add(Command command) {
        if (!open) {
            recordViolation("a command recorded into a closed list");
            return;
        }
        commands.push_back(std::move(command));
    }

    // The pipeline state and root signature a draw uses must outlive the list's execution, as
    // its targets must be in the render-target and depth-write states.
    void recordDrawCommand(const D3D12StandInDraw& draw) {
        // The Holds are copied into the closure, so rebinding targets or pipelines after this draw
        // does not affect it.
        std::vector<Hold<Resource>> targets = targetHolds;
        Hold<Resource> depth = depthHold;
        Hold<PipelineState> pipeline = pipelineHold;
        Hold<RootSignature> rootSignature = rootSignatureHold;
        add([draw, targets, depth, pipeline, rootSignature](Execution& execution) {
            for (const auto& target : targets) {
                // State violations are reported but do not stop the draw from being recorded.
                if (target) usable(target.get(), execution, D3D12_RESOURCE_STATE_RENDER_TARGET, "a draw");
            }
            if (depth) usable(depth.get(), execution, D3D12_RESOURCE_STATE_DEPTH_WRITE, "a draw");
            if (pipeline && !pipeline->alive())
                recordViolation("a draw uses a pipeline state released before the list ran");
            if (rootSignature && !rootSignature->alive())
                recordViolation("a draw uses a root signature released before the list ran");
            recordDraw(draw);
        });
    }

    // Translates the descriptor kind into the view kind stored on recorded draws. Kinds not listed
    // map to Other.
    static D3D12StandInViewKind viewKind(DescriptorKind kind) {
        switch (kind) {
        case DescriptorKind::None:
            return D3D12StandInViewKind::None;
        case DescriptorKind::ShaderResourceView:
            return D3D12StandInViewKind::ShaderResource;
        case DescriptorKind::UnorderedAccessView:
            return D3D12StandInViewKind::UnorderedAccess;
        case DescriptorKind::ConstantBufferView:
            return D3D12StandInViewKind::ConstantBuffer;
        case DescriptorKind::Sampler:
            return D3D12StandInViewKind::Sampler;
        default:
            return D3D12StandInViewKind::Other;
        }
    }

    // The size the bound pipeline's programs declare for the root constant-buffer view's register
    // in the stages the parameter is visible to; 256 bytes when no program says.
    UINT64 declaredSize(const RootParameterModel& parameter) const {
        // The first program buffer whose register, space and stage match wins.
        if (!pipelineHold) return 256;
        for (const ProgramConstantBuffer& buffer : pipelineHold->constantBuffers) {
            if (buffer.registerIndex == parameter.descriptor.ShaderRegister &&
                buffer.space == parameter.descriptor.RegisterSpace &&
                (parameter.visibility == D3D12_SHADER_VISIBILITY_ALL || parameter.visibility == buffer.stage))
                return buffer.size;
        }
        return 256;
    }

    // The constant bytes behind the root views, the views of the bound tables and the pipeline's
    // description, as they are while the draw is recorded.
    void captureArguments(D3D12StandInDraw& draw) const {
        // The pipeline description is copied into the draw, not referenced.
        if (pipelineHold) draw.pipeline = pipelineHold->description;
        if (!rootSignatureHold) return;
        const std::vector<RootParameterModel>& parameters = rootSignatureHold->signature().parameters;
        // Only parameters present both in the bound views and in the signature are read, and only
        // CBV parameters with a nonzero address.
        for (UINT index = 0; index < draw.rootConstantBufferViews.size() && index < parameters.size();
             ++index) {
            const D3D12_GPU_VIRTUAL_ADDRESS address = draw.rootConstantBufferViews[index];
            const RootParameterModel& parameter = parameters[index];
            if (address == 0 || parameter.type != D3D12_ROOT_PARAMETER_TYPE_CBV) continue;
            // The buffer bytes are read now, so constants written after recording are not what the
            // draw holds.
            draw.constantRanges.push_back({index, address, bufferBytesAt(address, declaredSize(parameter))});
        }
        // Unbounded ranges are read no further than this.
        constexpr UINT unboundedSlots = 256;
        for (UINT index = 0; index < draw.graphicsDescriptorTables.size() && index < parameters.size();
             ++index) {
            const D3D12_GPU_DESCRIPTOR_HANDLE table = draw.graphicsDescriptorTables[index];
            if (table.ptr == 0 || parameters[index].type != D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE)
                continue;
            UINT slot = 0;
            for (const D3D12_DESCRIPTOR_RANGE1& range : parameters[index].ranges) {
                // An explicit offset restarts the slot count, and APPEND goes on from the previous
                // range's end. For example, ranges of 4 at 0, 2 appended and 1 at 10 give slots
                // 0–3, 4–5 and 10.
                if (range.OffsetInDescriptorsFromTableStart != D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND)
                    slot = range.OffsetInDescriptorsFromTableStart;
                // A range with more descriptors than unboundedSlots, such as an unbounded one, is
                // read only up to 256 slots.
                const UINT count = std::min(range.NumDescriptors, unboundedSlots);
                for (UINT n = 0; n < count; ++n, ++slot) {
                    D3D12StandInTableView view;
                    view.rootParameterIndex = index;
                    view.slot = slot;
                    view.rangeType = range.RangeType;
                    const Descriptor* descriptor =
                        findShaderVisibleDescriptor({table.ptr + UINT64{slot} * descriptorIncrement});
                    // An empty slot still pushes a default view, so slot numbers in tableViews
                    // stay in sequence.
                    if (descriptor != nullptr) {
                        view.kind = viewKind(descriptor->kind);
                        view.resource = descriptor->resource.get();
                        view.firstLevel = descriptor->firstLevel;
                        view.levelCount = descriptor->levelCount;
                        view.sampler = descriptor->sampler;
                        view.constantBuffer = descriptor->constantBuffer;
                        if (descriptor->kind == DescriptorKind::ConstantBufferView)
                            view.constantBytes = bufferBytesAt(descriptor->constantBuffer.BufferLocation,
                                                               descriptor->constantBuffer.SizeInBytes);
                    }
                    draw.tableViews.push_back(std::move(view));
                }
            }
        }
    }

    D3D12_COMMAND_LIST_TYPE type;
    // true, so a list created by the device records at once, without a Reset.
    bool open = true;
    std::vector<Command> commands;
    // The state at recording time that draws and dispatches start from.
    D3D12StandInDraw bound;
    // Parallel to bound.renderTargets, keeping each bound target alive for draws recorded later.
    std::vector<Hold<Resource>> targetHolds;
    Hold<Resource> depthHold;
    Hold<PipelineState> pipelineHold;
    Hold<RootSignature> rootSignatureHold;
};

// Runs lists synchronously on the calling thread. Fence signals complete either at once or later
// on a worker thread, in the order they were issued.
class CommandQueue final : public DeviceChild<ID3D12CommandQueue> {
public:
    CommandQueue(Device* owner, const D3D12_COMMAND_QUEUE_DESC& desc) : DeviceChild(owner), desc(desc) {}

    // stopping is set under the lock before the wake-up, so the worker cannot miss it. The worker
    // drains the remaining signals before it exits.
    ~CommandQueue() override {
        {
            std::lock_guard<std::mutex> guard(lock);
            stopping = true;
        }
        pendingChanged.notify_all();
        if (worker.joinable()) worker.join();
    }

    // All lists of one call run under the shared lock, in the given order. A list that is not from
    // this file, or is still open, is skipped and the rest still run.
    void ExecuteCommandLists(UINT NumCommandLists, ID3D12CommandList* const* ppCommandLists) override {
        enterCall("ID3D12CommandQueue::ExecuteCommandLists");
        std::lock_guard<std::mutex> guard(executionLock());
        for (UINT index = 0; index < NumCommandLists; ++index) {
            auto* list = dynamic_cast<CommandList*>(ppCommandLists[index]);
            if (list == nullptr || list->isOpen()) {
                recordViolation("ExecuteCommandLists with a list that is not closed");
                continue;
            }
            // A fresh Execution for each list, so promoted states fall back between lists of the
            // same call.
            Execution execution;
            list->run(execution);
            for (auto& [resource, sub] : execution.promoted)
                resource->states[sub] = D3D12_RESOURCE_STATE_COMMON;
        }
    }

    HRESULT Signal(ID3D12Fence* pFence, UINT64 Value) override {
        if (const HRESULT failure = enterCall("ID3D12CommandQueue::Signal"); FAILED(failure)) return failure;
        auto* fence = dynamic_cast<Fence*>(pFence);
        if (fence == nullptr) return E_INVALIDARG;
        // The delay is read under the device state lock, and only then is the queue's own lock
        // taken.
        UINT delay;
        {
            std::lock_guard<std::mutex> guard(state().lock);
            delay = state().fenceDelay;
        }
        std::lock_guard<std::mutex> guard(lock);
        // Signals immediately only when there is no delay and nothing is queued. Otherwise a
        // zero-delay signal still waits behind earlier ones.
        if (delay == 0 && pending.empty()) return fence->Signal(Value);
        // Later signals wait behind earlier ones: a queue completes its work in order.
        pending.push_back(
            {Hold<Fence>(fence), Value, std::chrono::steady_clock::now() + std::chrono::milliseconds(delay)});
        // The worker starts with the first deferred signal and then runs until the queue is
        // destroyed.
        if (!worker.joinable()) worker = std::thread([this] { completeSignals(); });
        pendingChanged.notify_all();
        return S_OK;
    }

    D3D12_COMMAND_QUEUE_DESC GetDesc() override { return desc; }

protected:
    bool offers(REFIID riid) const override {
        return offersChild(riid) || sameGuid(riid, ID3D12Pageable::InterfaceId) ||
               sameGuid(riid, ID3D12CommandQueue::InterfaceId);
    }

private:
    // One deferred signal: the fence to complete, the value to set and the earliest time to set
    // it.
    struct PendingSignal {
        Hold<Fence> fence;
        UINT64 value;
        std::chrono::steady_clock::time_point due;
    };

    // Completes pending signals at their time; on shutdown it completes the rest at once, so no
    // waiter is left hanging.
    void completeSignals() {
        // The lock is held except while a fence is signalled.
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            if (pending.empty()) {
                if (stopping) return;
                pendingChanged.wait(guard);
                continue;
            }
            const auto due = pending.front().due;
            // Once stopping, due times are ignored, so the queue drains at once.
            if (!stopping && std::chrono::steady_clock::now() < due) {
                pendingChanged.wait_until(guard, due);
                continue;
            }
            PendingSignal signal = pending.front();
            pending.pop_front();
            // Signal runs without the queue's lock, so other threads can queue further signals
            // meanwhile.
            guard.unlock();
            signal.fence->Signal(signal.value);
            guard.lock();
        }
    }

    D3D12_COMMAND_QUEUE_DESC desc;
    std::mutex lock;
    std::condition_variable pendingChanged;
    std::deque<PendingSignal> pending;
    bool stopping = false;
    std::thread worker;
};

// Only direct queues are created; any other type, or a null argument, gives E_INVALIDARG.
HRESULT Device::CreateCommandQueue(const D3D12_COMMAND_QUEUE_DESC* pDesc, REFIID riid,
                                   void** ppCommandQueue) {
    if (const HRESULT failure = enterCall("ID3D12Device::CreateCommandQueue"); FAILED(failure))
        return failure;
    if (pDesc == nullptr || ppCommandQueue == nullptr || pDesc->Type != D3D12_COMMAND_LIST_TYPE_DIRECT) {
        return E_INVALIDARG;
    }
    return answer(new CommandQueue(this, *pDesc), riid, ppCommandQueue);
}

HRESULT Device::CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE type, REFIID riid, void** ppCommandAllocator) {
    if (const HRESULT failure = enterCall("ID3D12Device::CreateCommandAllocator"); FAILED(failure))
        return failure;
    // Only direct allocators are accepted.
    if (ppCommandAllocator == nullptr || type != D3D12_COMMAND_LIST_TYPE_DIRECT) return E_INVALIDARG;
    return answer(new CommandAllocator(this), riid, ppCommandAllocator);
}

// The node mask is ignored, and the allocator is only checked for null. The new list is open and
// bound to the initial pipeline.
HRESULT Device::CreateCommandList(UINT, D3D12_COMMAND_LIST_TYPE type,
                                  ID3D12CommandAllocator* pCommandAllocator,
                                  ID3D12PipelineState* pInitialState, REFIID riid, void** ppCommandList) {
    if (const HRESULT failure = enterCall("ID3D12Device::CreateCommandList"); FAILED(failure)) return failure;
    if (ppCommandList == nullptr || pCommandAllocator == nullptr || type != D3D12_COMMAND_LIST_TYPE_DIRECT) {
        return E_INVALIDARG;
    }
    auto* list = new CommandList(this, type);
    list->SetPipelineState(pInitialState);
    return answer(list, riid, ppCommandList);
}

} // namespace d3d12standin

// Writes the source data into the mapped intermediate buffer at the given layouts, then records
// copies from it into the destination. The copies read the intermediate only when the list
// executes. Returns RequiredSize, or 0 on any rejected argument or a failed Map.
UINT64 UpdateSubresources(ID3D12GraphicsCommandList* pCmdList, ID3D12Resource* pDestinationResource,
                          ID3D12Resource* pIntermediate, UINT FirstSubresource, UINT NumSubresources,
                          UINT64 RequiredSize, const D3D12_PLACED_SUBRESOURCE_FOOTPRINT* pLayouts,
                          const UINT* pNumRows, const UINT64* pRowSizesInBytes,
                          const D3D12_SUBRESOURCE_DATA* pSrcData) {
    if (pCmdList == nullptr || pDestinationResource == nullptr || pIntermediate == nullptr ||
        pLayouts == nullptr || pNumRows == nullptr || pRowSizesInBytes == nullptr || pSrcData == nullptr ||
        NumSubresources == 0) {
        return 0;
    }
    const D3D12_RESOURCE_DESC intermediate = pIntermediate->GetDesc();
    const D3D12_RESOURCE_DESC destination = pDestinationResource->GetDesc();
    const bool bufferDestination = destination.Dimension == D3D12_RESOURCE_DIMENSION_BUFFER;
    // The intermediate must be a buffer wide enough for RequiredSize after the first layout's
    // offset. A buffer destination takes only subresource 0, alone.
    if (intermediate.Dimension != D3D12_RESOURCE_DIMENSION_BUFFER ||
        intermediate.Width < RequiredSize + pLayouts[0].Offset ||
        (bufferDestination && (FirstSubresource != 0 || NumSubresources != 1))) {
        return 0;
    }
    BYTE* mapped = nullptr;
    if (FAILED(pIntermediate->Map(0, nullptr, reinterpret_cast<void**>(&mapped)))) return 0;
    for (UINT index = 0; index < NumSubresources; ++index) {
        const D3D12_PLACED_SUBRESOURCE_FOOTPRINT& layout = pLayouts[index];
        // Slices in the intermediate are packed at row pitch times row count.
        const UINT64 slicePitch = UINT64{layout.Footprint.RowPitch} * pNumRows[index];
        for (UINT z = 0; z < layout.Footprint.Depth; ++z) {
            for (UINT row = 0; row < pNumRows[index]; ++row) {
                // The source address uses the caller's own slice and row pitches, so the source
                // may be laid out differently from the intermediate.
                const auto* in = static_cast<const BYTE*>(pSrcData[index].pData) +
                                 pSrcData[index].SlicePitch * z +
                                 pSrcData[index].RowPitch * static_cast<LONG_PTR>(row);
                // Only the row size is copied per row; the padding up to the intermediate's pitch
                // is left as it was.
                std::memcpy(mapped + layout.Offset + slicePitch * z + UINT64{layout.Footprint.RowPitch} * row,
                            in, pRowSizesInBytes[index]);
            }
        }
    }
    // Unmapped before the copies are recorded; they read the buffer later, when the list runs.
    pIntermediate->Unmap(0, nullptr);
    if (bufferDestination) {
        // For a buffer, the footprint width is the byte count copied.
        pCmdList->CopyBufferRegion(pDestinationResource, 0, pIntermediate, pLayouts[0].Offset,
                                   pLayouts[0].Footprint.Width);
    } else {
        for (UINT index = 0; index < NumSubresources; ++index) {
            D3D12_TEXTURE_COPY_LOCATION to{};
            to.pResource = pDestinationResource;
            to.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
            to.SubresourceIndex = FirstSubresource + index;
            D3D12_TEXTURE_COPY_LOCATION from{};
            from.pResource = pIntermediate;
            from.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
            from.PlacedFootprint = pLayouts[index];
            // Each subresource is copied whole to its origin, with no box.
            pCmdList->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
        }
    }
    return RequiredSize;
}
