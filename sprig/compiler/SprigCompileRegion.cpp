// The compile region. Every object, from a region or from the heap, sits behind a small header
// that names its region (none for the heap), so one delete serves both. A region counts its
// living objects: its blocks go back when the region has ended and the count is back at zero,
// which for a compile is the moment its autorelease pool has let go of the last node. Blocks
// go back to a small per-thread cache that the next compile takes them from. Under
// AddressSanitizer the unused part of a block, a waiting block and every dead object are
// poisoned, so a use after death is still caught although the memory is not given back at once.
// Outside AddressSanitizer builds, large blocks are mapped on their own, aligned for huge pages
// and advised to use them: a large compile then takes a page fault per two megabytes instead of
// one per four kilobytes, and a fresh mapping is known to be zero, so objects cut from it need no
// clearing.
#include "sprig/compiler/SprigCompileRegion.h"

#include "engine/foundation/PuxString.h"

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define SPRIG_REGION_POISONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SPRIG_REGION_POISONS 1
#endif
#endif

namespace Sprig {

namespace {

// A block of a region: this header, then its usable bytes.
struct RegionBlock {
    RegionBlock* next;
    std::size_t size; // the usable bytes behind the header
    bool mapped;      // a mapping of its own rather than a heap block
};
constexpr std::size_t BlockHeaderSize = 32;
static_assert(sizeof(RegionBlock) <= BlockHeaderSize);

char* usableBytes(RegionBlock* block) {
    return reinterpret_cast<char*>(block) + BlockHeaderSize;
}

// Blocks of at least this many bytes, header included, are mappings of their own on huge-page
// boundaries. Not under AddressSanitizer: there every block comes from its allocator, so that its
// memory limit, which a mapping would bypass, still makes the region's own request the one that
// fails when a compile exhausts memory.
constexpr std::size_t HugePageSize = std::size_t{2} << 20;
#ifdef SPRIG_REGION_POISONS
constexpr bool MapLargeBlocks = false;
#else
constexpr bool MapLargeBlocks = true;
#endif

// A heap block with the usable bytes; null when memory is exhausted.
RegionBlock* newHeapBlock(std::size_t usable) {
    auto* block = static_cast<RegionBlock*>(std::malloc(BlockHeaderSize + usable));
    if (block == nullptr) return nullptr;
    block->size = usable;
    block->mapped = false;
    return block;
}

// A mapped block of `bytes` (a multiple of the huge-page size, header included), aligned so that
// its pages can be huge ones; its memory is zero. Null when the mapping fails.
RegionBlock* newMappedBlock(std::size_t bytes) {
    const std::size_t reserved = bytes + HugePageSize;
    void* mapping = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) return nullptr;
    // The unaligned head and the tail beyond the block go back at once.
    const auto start = reinterpret_cast<std::uintptr_t>(mapping);
    const std::uintptr_t aligned = (start + HugePageSize - 1) & ~(HugePageSize - 1);
    if (aligned > start) munmap(mapping, aligned - start);
    const std::size_t tail = start + reserved - (aligned + bytes);
    if (tail > 0) munmap(reinterpret_cast<void*>(aligned + bytes), tail);
    void* memory = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(memory, bytes, MADV_HUGEPAGE);
#endif
    auto* block = static_cast<RegionBlock*>(memory);
    block->size = bytes - BlockHeaderSize;
    block->mapped = true;
    return block;
}

void freeBlock(RegionBlock* block) {
    if (block->mapped) {
        munmap(block, BlockHeaderSize + block->size);
    } else {
        std::free(block);
    }
}

// The blocks of ended regions wait here for the next compile, up to a total size, so that a
// compile finds its memory already mapped instead of faulting in fresh pages every time. While
// it waits a block is poisoned.
class BlockCache {
public:
    BlockCache() = default;
    BlockCache(const BlockCache&) = delete;
    BlockCache& operator=(const BlockCache&) = delete;
    ~BlockCache() {
        while (RegionBlock* block = take())
            freeBlock(block);
    }

    // A waiting block, unpoisoned, or null.
    RegionBlock* take() {
        RegionBlock* block = waiting;
        if (block == nullptr) return nullptr;
        waiting = block->next;
        waitingBytes -= block->size;
        ASAN_UNPOISON_MEMORY_REGION(usableBytes(block), block->size);
        return block;
    }

    // Keeps the block, or frees it when the cache is full.
    void give(RegionBlock* block) {
        if (waitingBytes + block->size > CacheLimit) {
            ASAN_UNPOISON_MEMORY_REGION(usableBytes(block), block->size);
            freeBlock(block);
            return;
        }
        ASAN_POISON_MEMORY_REGION(usableBytes(block), block->size);
        block->next = waiting;
        waiting = block;
        waitingBytes += block->size;
    }

private:
    static constexpr std::size_t CacheLimit = std::size_t{32} << 20;
    RegionBlock* waiting = nullptr;
    std::size_t waitingBytes = 0;
};

thread_local BlockCache blockCache;

} // namespace

class CompileRegion {
public:
    // Zeroed memory for an object of the size, behind its header; null when memory is exhausted.
    void* allocate(std::size_t size);
    // An object of the region has died.
    void objectDied();
    // The compile is over: the blocks go back now, or when the last living object dies.
    void end();

private:
    ~CompileRegion();
    void freeWhenDone();

    // Blocks begin at this size and double up to the largest; a request beyond a quarter of the
    // current size gets a block of its own, so that the current block is not left half used.
    static constexpr std::size_t FirstBlockSize = std::size_t{16} << 10;
    static constexpr std::size_t LargestBlockSize = std::size_t{4} << 20;

    RegionBlock* blocks = nullptr;
    char* cursor = nullptr;
    char* limit = nullptr;
    // Whether the current block is a fresh mapping, all zero past the cursor.
    bool blockIsZero = false;
    std::size_t nextBlockSize = FirstBlockSize;
    std::size_t livingObjects = 0;
    bool ended = false;
};

namespace {

// The header in front of every object; it also sets the objects' alignment, which is that of a
// pointer: no compile object needs more.
struct ObjectHeader {
    CompileRegion* region; // null for an object on the heap
#ifdef SPRIG_REGION_POISONS
    std::size_t size; // the object's bytes, without the header, to poison it when it dies
#endif
};
constexpr std::size_t ObjectAlignment = sizeof(ObjectHeader);
static_assert(ObjectAlignment % alignof(void*) == 0 && (ObjectAlignment & (ObjectAlignment - 1)) == 0);

// Main thread only, like the compiler; thread-local all the same, so that a compile on another
// thread (a test's, a tool's) never cuts from a region it does not own.
thread_local CompileRegion* currentRegion = nullptr;

constexpr std::size_t roundUp(std::size_t size) {
    return (size + ObjectAlignment - 1) & ~(ObjectAlignment - 1);
}

void* allocateObject(std::size_t size) {
    if (size > SIZE_MAX / 2) return nullptr;
    if (currentRegion != nullptr) return currentRegion->allocate(size);
    auto* header = static_cast<ObjectHeader*>(std::calloc(1, sizeof(ObjectHeader) + size));
    if (header == nullptr) return nullptr;
    return header + 1;
}

void freeObject(void* memory) {
    if (memory == nullptr) return;
    ObjectHeader* header = static_cast<ObjectHeader*>(memory) - 1;
    CompileRegion* region = header->region;
    if (region == nullptr) {
        std::free(header);
        return;
    }
#ifdef SPRIG_REGION_POISONS
    ASAN_POISON_MEMORY_REGION(header, sizeof(ObjectHeader) + header->size);
#endif
    region->objectDied();
}

// A string whose text sits right behind it in the same allocation.
class CompileString final : public PuxString {
public:
    CompileString() : PuxString(WithoutText{}) {}
    // The text is no heap block of its own: the string's destructor must not free it.
    ~CompileString() override { text = nullptr; }
    static void* operator new(std::size_t) = delete;
    static void operator delete(void* memory) noexcept { freeObject(memory); }
};

} // namespace

void* CompileRegion::allocate(std::size_t size) {
    const std::size_t total = roundUp(sizeof(ObjectHeader) + size);
    char* memory = nullptr;
    bool zero = false;
    if (total > nextBlockSize / 4) {
        // A block of its own, linked behind the current one.
        RegionBlock* block = newHeapBlock(total);
        if (block == nullptr) return nullptr;
        block->next = blocks != nullptr ? blocks->next : nullptr;
        if (blocks != nullptr) {
            blocks->next = block;
        } else {
            blocks = block;
        }
        memory = usableBytes(block);
    } else {
        if (static_cast<std::size_t>(limit - cursor) < total) {
            RegionBlock* block = blockCache.take();
            blockIsZero = false;
            if (block == nullptr) {
                if (MapLargeBlocks && nextBlockSize >= HugePageSize) {
                    block = newMappedBlock(nextBlockSize);
                    blockIsZero = block != nullptr;
                }
                if (block == nullptr) block = newHeapBlock(nextBlockSize);
                if (block == nullptr) return nullptr;
                nextBlockSize = std::min(nextBlockSize * 2, LargestBlockSize);
            }
            block->next = blocks;
            blocks = block;
            cursor = usableBytes(block);
            limit = cursor + block->size;
            ASAN_POISON_MEMORY_REGION(cursor, block->size);
        }
        memory = cursor;
        cursor += total;
        zero = blockIsZero;
        ASAN_UNPOISON_MEMORY_REGION(memory, total);
    }
    // Blocks are reused, so each object is zeroed here, as the engine's objects must be; a fresh
    // mapping already is.
    if (!zero) std::memset(memory, 0, total);
    auto* header = reinterpret_cast<ObjectHeader*>(memory);
    header->region = this;
#ifdef SPRIG_REGION_POISONS
    header->size = size;
#endif
    livingObjects++;
    return header + 1;
}

void CompileRegion::objectDied() {
    livingObjects--;
    freeWhenDone();
}

void CompileRegion::end() {
    ended = true;
    freeWhenDone();
}

void CompileRegion::freeWhenDone() {
    if (ended && livingObjects == 0) delete this;
}

CompileRegion::~CompileRegion() {
    while (blocks != nullptr) {
        RegionBlock* next = blocks->next;
        blockCache.give(blocks);
        blocks = next;
    }
}

CompileRegionScope::CompileRegionScope()
    : region(new (std::nothrow) CompileRegion()), previous(currentRegion) {
    // Without memory for the region's record the compile's objects come from the heap.
    if (region != nullptr) currentRegion = region;
}

CompileRegionScope::~CompileRegionScope() {
    currentRegion = previous;
    if (region != nullptr) region->end();
}

CompileHeapScope::CompileHeapScope() : previous(currentRegion) {
    currentRegion = nullptr;
}

CompileHeapScope::~CompileHeapScope() {
    currentRegion = previous;
}

void* CompileObject::operator new(std::size_t size) noexcept {
    return allocateObject(size);
}

void CompileObject::operator delete(void* memory) noexcept {
    freeObject(memory);
}

void* allocateCompileMemory(std::size_t size) noexcept {
    return allocateObject(size);
}

void freeCompileMemory(void* memory) noexcept {
    freeObject(memory);
}

PuxString* newCompileString(const char* bytes, int32_t length) {
    if (bytes == nullptr || length < 0) length = 0;
    const void* nul = length > 0 ? std::memchr(bytes, 0, static_cast<std::size_t>(length)) : nullptr;
    if (nul != nullptr) length = static_cast<int32_t>(static_cast<const char*>(nul) - bytes);
    void* memory = allocateObject(sizeof(CompileString) + static_cast<std::size_t>(length) + 1);
    if (memory == nullptr) return nullptr;
    auto* string = ::new (memory) CompileString();
    char* text = static_cast<char*>(memory) + sizeof(CompileString);
    if (length > 0) std::memcpy(text, bytes, static_cast<std::size_t>(length));
    string->text = text;
    string->length = length;
    return PuxAutorelease(PuxTrackObject(static_cast<PuxString*>(string)));
}

PuxString* newCompileString(const char* text) {
    return newCompileString(text, text != nullptr ? static_cast<int32_t>(std::strlen(text)) : 0);
}

bool livesInCompileRegion(const CompileObject* object) {
    return object != nullptr && (reinterpret_cast<const ObjectHeader*>(object) - 1)->region != nullptr;
}

bool isCompileString(const PuxString* string) {
    return dynamic_cast<const CompileString*>(string) != nullptr &&
           (reinterpret_cast<const ObjectHeader*>(string) - 1)->region != nullptr;
}

} // namespace Sprig
