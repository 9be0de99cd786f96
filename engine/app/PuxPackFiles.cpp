// The pack directory and its opening, entry reads, the descrambler, keys and user data. Packs
// are opened on the main thread at launch; afterwards loads on any thread only read this state.
#include "engine/app/PuxPackFiles.h"

#include "engine/app/PuxPackedFile.h"
#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxDictionaryBinary.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxPaths.h"
#include "engine/foundation/PuxString.h"
#include "quib/PuxLanguages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// The compiled-in pack keys file: two 16-bit offsets, the 256-byte key table, then the 64 KB wide
// table; every table accessor below indexes into it.
extern const uint8_t PuxPackKeysData[];
extern const size_t PuxPackKeysDataSize;

namespace {

// PuxPackKeys.bin: two 16-bit offsets, the key table, then the 64 KB table.
constexpr size_t keyTableSize = 256;
constexpr size_t wideTableSize = 65536;
constexpr size_t keyTablePlace = 4;
constexpr size_t wideTablePlace = keyTablePlace + keyTableSize;
// Fails the build if the layout constants stop adding up to the keys file's size.
static_assert(wideTablePlace + wideTableSize == 65796, "the pack keys file's layout");

// Little-endian value from bytes 0 and 1; for example, bytes 0x34 and 0x12 give 0x1234. A
// scrambler's count is added to it to get its starting index.
uint16_t startOffset() {
    return uint16_t(PuxPackKeysData[0] | (PuxPackKeysData[1] << 8));
}
// Read from bytes 2 and 3 the same way. It is added to the running index to choose the key-table
// byte for each position.
uint16_t keyOffset() {
    return uint16_t(PuxPackKeysData[2] | (PuxPackKeysData[3] << 8));
}
// It is indexed by the full 16-bit running index, so every index value lands inside the table.
const uint8_t* wideTable() {
    return PuxPackKeysData + wideTablePlace;
}

// All loader state lives in one function-local static, built on first use by any pack or key call.
struct PackState {
    PuxRef<PuxDictionary> directory;
    int32_t packCount = 0;
    PuxRef<PuxData> cachedPack;
    PuxRef<PuxString> guid;
    PuxRef<PuxDictionary> userData;
    // One copy of every opened pack's path, shared by its entries.
    std::vector<std::unique_ptr<char[]>> packPaths;
    // Starts zeroed. It must be filled by PuxSetPackKeyTable or PuxSetupPackKeys before a pack is
    // opened, because each directory is descrambled with it.
    uint8_t keyTable[keyTableSize] = {};
    uint32_t traceFlags = 0;
    bool logPackHits = false;
};

PackState& state() {
    static PackState packState;
    return packState;
}

// Folds only A-Z, so other bytes compare exactly. Registration and lookup both use it, which makes
// the directory case-insensitive for ASCII letters.
std::string lowerCased(const char* name) {
    std::string lowered(name);
    for (char& character : lowered)
        if (character >= 'A' && character <= 'Z') character = char(character - 'A' + 'a');
    return lowered;
}

// Matches the extension anywhere in the lowered name, not only at its end. Entries that match are
// inflated after descrambling.
bool isCompressedName(const char* name) {
    return std::strstr(name, ".ktxbz") != nullptr || std::strstr(name, ".ktxaz") != nullptr;
}

// size bytes at offset of the file, as a new data; null when they are not all there.
PuxData* readFileRange(const char* path, int64_t offset, int64_t size) {
    // Sizes above UINT32_MAX are refused because the data length is 32-bit.
    if (offset < 0 || size < 0 || size > int64_t(UINT32_MAX)) return nullptr;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "rb"), std::fclose);
    if (file == nullptr || fseeko(file.get(), off_t(offset), SEEK_SET) != 0) return nullptr;
    PuxData* data = PuxDataWithLength(uint32_t(size));
    if (data == nullptr) return nullptr;
    // A short read, such as a range running past the end of the file, gives null.
    if (size > 0 && std::fread(data->bytes, 1, size_t(size), file.get()) != size_t(size)) return nullptr;
    return data;
}

// Created on the first registration. PuxFindPackedFile reads the field directly and treats a
// missing directory as empty.
PuxDictionary* directory() {
    PackState& packs = state();
    if (packs.directory.get() == nullptr) packs.directory.adopt(PuxNewKept<PuxDictionary>());
    return packs.directory.get();
}

// One checked directory item, held until the whole listing has passed its checks.
struct DirectoryEntry {
    PuxString* name;
    int64_t offset;
    int64_t size;
};

} // namespace

// Each byte is XORed with the key-table byte at the low 8 bits of index + keyOffset and with the
// wide-table byte at index. The index then advances by the key-table byte at its own low 8 bits,
// wrapping at 65536. The advance ignores the data, so the same steps both scramble and descramble.
// For example, index 0x01FF with key offset 3 picks keys[0x02].
void PuxPackScrambler::apply(uint8_t* bytes, size_t count) {
    const uint8_t* keys = state().keyTable;
    const uint8_t* wide = wideTable();
    uint16_t key = keyOffset();
    for (size_t place = 0; place < count; ++place) {
        bytes[place] ^= keys[uint8_t(index + key)] ^ wide[index];
        index = uint16_t(index + keys[uint8_t(index)]);
    }
}

// Advances exactly as apply does, so skip(n) followed by apply gives the same bytes as applying
// over the first n as well.
void PuxPackScrambler::skip(size_t count) {
    const uint8_t* keys = state().keyTable;
    for (size_t place = 0; place < count; ++place)
        index = uint16_t(index + keys[uint8_t(index)]);
}

// The start index is count plus startOffset, modulo 65536; for example, count 70000 with a start
// offset of 16 gives 4480.
PuxPackScrambler PuxPackScramblerFor(int64_t count) {
    return PuxPackScrambler{uint16_t(uint64_t(count) + startOffset())};
}

// Takes the buffer's length as the count, so a buffer only matches when it is descrambled in one
// piece of its exact stored size.
void PuxDescramblePackData(uint8_t* bytes, size_t count) {
    PuxPackScramblerFor(int64_t(count)).apply(bytes, count);
}

const uint8_t* PuxBuiltInPackKeyTable() {
    return PuxPackKeysData + keyTablePlace;
}

// Copies all 256 bytes; a null table keeps the current one.
void PuxSetPackKeyTable(const uint8_t* table) {
    if (table != nullptr) std::memcpy(state().keyTable, table, keyTableSize);
}

PuxObject* PuxOpenPackFile(PuxString* path, bool cache) {
    return PuxOpenPackFileNamed(path != nullptr ? path->cString() : nullptr, cache);
}

PuxObject* PuxOpenPackFileNamed(const char* path, bool cache) {
    if (path == nullptr) return PuxErrorWithFormat("nullptr filename");
    PuxString* resolved = PuxFindResourceCString(path, nullptr);
    if (resolved == nullptr) return PuxErrorWithFormat("Packfile %s not found", path);

    // This overload of file_size fills the error code instead of throwing, and on failure no
    // header read is tried.
    std::error_code failure;
    auto fileSize = int64_t(std::filesystem::file_size(resolved->cString(), failure));
    PuxData* header = failure ? nullptr : readFileRange(resolved->cString(), 0, 8);
    if (header == nullptr) return PuxErrorWithFormat("Packfile %@ corrupt.", resolved);
    // Read as signed, so a word with its top bit set turns negative and is rejected as corrupt
    // below.
    auto directoryOffset = int64_t(int32_t(header->readUInt32At(0)));
    auto directorySize = int64_t(int32_t(header->readUInt32At(4)));
    // For example, offset 100 with size 50 in a 120-byte file is corrupt.
    if (directoryOffset < 0 || directorySize < 0 || directoryOffset + directorySize > fileSize)
        return PuxErrorWithFormat("Packfile %@ corrupt.", resolved);

    PuxData* directoryBytes = readFileRange(resolved->cString(), directoryOffset, directorySize);
    if (directoryBytes == nullptr) return PuxErrorWithFormat("Packfile %@ read error", resolved);
    // The directory is descrambled as one block whose count is its own size.
    PuxDescramblePackData(directoryBytes->bytes, directoryBytes->length);
    PuxDictionary* listing = PuxParseBinaryDictionary(directoryBytes, nullptr);
    if (listing == nullptr) return PuxErrorWithFormat("Packfile %@ read error", resolved);

    PackState& packs = state();
    // A pack without a string guid leaves the previous pack's guid in place.
    if (PuxObject* guid = listing->objectForCStringKey("guid"); guid != nullptr && guid->isString())
        packs.guid = PuxRef<PuxString>(static_cast<PuxString*>(guid));

    PuxArray<PuxObject*>* files = listing->arrayForKey("files", nullptr);
    // Returns before the pack is counted or its path is kept.
    if (files == nullptr || files->count() == 0) {
        PuxLogError(PuxErrorMessageForCode(-1001), resolved->cString());
        return PuxErrorWithFormat("Packfile %@ is empty", resolved);
    }

    // Every range is checked before anything is registered, so a damaged pack leaves no entry.
    std::vector<DirectoryEntry> entries;
    for (int32_t index = 0; index < files->count(); ++index) {
        auto* item = static_cast<PuxDictionary*>(files->objectAtIndex(index));
        // Items that are not dictionaries, or that lack a filename, are skipped without failing
        // the pack.
        if (item == nullptr || item->typeId() != PuxTypeDictionary) continue;
        PuxObject* filename = item->objectForCStringKey("filename");
        if (filename == nullptr || filename->typeId() == PuxTypeNullObject) continue;
        PuxObject* offset = item->objectForCStringKey("offset");
        PuxObject* size = item->objectForCStringKey("size");
        // Stored offsets count 16-byte units, so 3 becomes byte 48. A missing offset or size reads
        // as 0.
        DirectoryEntry entry{filename->stringValue(),
                             int64_t(offset != nullptr ? offset->intValue() : 0) * 16,
                             int64_t(size != nullptr ? size->intValue() : 0)};
        if (entry.name == nullptr || entry.offset < 0 || entry.size < 0 ||
            entry.offset + entry.size > fileSize)
            return PuxErrorWithFormat("Packfile %@ corrupt.", resolved);
        entries.push_back(entry);
    }

    // The path is copied once and kept in the state, so every entry of this pack can point at that
    // one copy.
    size_t pathLength = std::strlen(resolved->cString());
    auto pathCopy = std::make_unique<char[]>(pathLength + 1);
    std::memcpy(pathCopy.get(), resolved->cString(), pathLength + 1);
    const char* packPath = pathCopy.get();
    packs.packPaths.push_back(std::move(pathCopy));
    // Pack numbers start at 1 and are only given to packs that passed every check.
    int32_t packNumber = ++packs.packCount;
    // Only one pack may be held in memory; a second cache request gets a warning and falls back to
    // file reads.
    if (cache && packs.cachedPack.get() != nullptr) {
        PuxLogWarning("Trying to cache multi packfiles.");
        cache = false;
    }
    // Entries are marked cached only once the whole pack is held, so a failed read leaves them
    // reading from the file and never from another pack's bytes cached later.
    if (cache) {
        // If the whole-pack read fails, cache becomes false and the entries read from the file.
        PuxData* whole = readFileRange(packPath, 0, fileSize);
        if (whole != nullptr)
            packs.cachedPack = PuxRef<PuxData>(whole);
        else
            cache = false;
    }
    PuxDictionary* names = directory();
    for (const DirectoryEntry& entry : entries) {
        std::string lowered = lowerCased(entry.name->cString());
        PuxString* key = PuxNew<PuxString>(lowered.c_str());
        if (packs.traceFlags & PuxTracePackEntries) {
            if (names->objectForKey(key) != nullptr)
                PuxLogDebug("Updating packed file %s from %s", lowered.c_str(), packPath);
            else
                PuxLogDebug("Adding packed file %s", lowered.c_str());
        }
        // Setting the key replaces any entry with the same lowered name, so the pack opened later
        // wins.
        PuxPackedFile* packed = PuxNew<PuxPackedFile>(packPath, entry.offset, entry.size, packNumber, cache);
        packed->compressed = isCompressedName(lowered.c_str());
        names->set(key, packed);
    }
    return PuxErrorFromStatus(PuxStatusOk);
}

PuxPackedFile* PuxFindPackedFile(const char* name) {
    PuxDictionary* names = state().directory.get();
    // A null name or an empty directory gives null; nothing outside the directory is searched.
    if (name == nullptr || names == nullptr || names->count() == 0) return nullptr;
    std::string lowered = lowerCased(name);
    return static_cast<PuxPackedFile*>(names->objectForCStringKey(lowered.c_str()));
}

int32_t PuxPackFileCount() {
    return state().packCount;
}

PuxString* PuxPackGuid() {
    return state().guid.get();
}

void PuxEnumeratePackedFiles(std::function<void(PuxString*)> function) {
    PuxDictionary* names = state().directory.get();
    if (names != nullptr && function) {
        PuxArray<PuxString*>* keys = names->allKeys(false);
        for (int32_t index = 0; keys != nullptr && index < keys->count(); ++index)
            function(keys->objectAtIndex(index));
    }
    // Releases anything the function captured before returning.
    function = nullptr;
}

PuxData* PuxReadPackedFile(PuxPackedFile* entry) {
    if (entry == nullptr || entry->packPath == nullptr || entry->packPath[0] == '\0') return nullptr;
    PackState& packs = state();
    PuxData* stored = nullptr;
    PuxData* cached = packs.cachedPack.get();
    // Cached entries are copied from the held pack after a bounds check against its length; all
    // others read their range from disk.
    if (entry->cached && cached != nullptr) {
        if (entry->offset + entry->size > int64_t(cached->length)) return nullptr;
        stored = PuxDataWithLength(uint32_t(entry->size));
        if (stored != nullptr && entry->size > 0)
            std::memcpy(stored->bytes, cached->bytes + entry->offset, size_t(entry->size));
    } else {
        stored = readFileRange(entry->packPath, entry->offset, entry->size);
    }
    if (stored == nullptr) return nullptr;
    // The count is the stored length, matching how the entry was scrambled. Compressed entries
    // then give gunzip's result in place of the stored data.
    PuxDescramblePackData(stored->bytes, stored->length);
    return entry->compressed ? stored->gunzip() : stored;
}

// The pack path copies and the key table are kept, so an entry still referenced elsewhere keeps a
// readable path.
void PuxResetPackFiles() {
    PackState& packs = state();
    packs.directory = PuxRef<PuxDictionary>();
    packs.packCount = 0;
    packs.cachedPack = PuxRef<PuxData>();
    packs.guid = PuxRef<PuxString>();
    packs.userData = PuxRef<PuxDictionary>();
    packs.traceFlags = 0;
    packs.logPackHits = false;
}

void PuxSetupPackKeys(const char* key, const char* secondKey, PuxDictionary* userData) {
    auto longEnough = [](const char* text) { return text != nullptr && std::strlen(text) >= 32; };
    // Both texts need at least 32 characters; otherwise nothing changes, not even the user data.
    if (!longEnough(key) || (secondKey != nullptr && !longEnough(secondKey))) return;
    // Our own constants: the key bytes are the hexadecimal pairs of the key text(s), each mixed
    // with a fixed byte, then spread over the key table and stirred with the wide table.
    static const uint8_t mixing[16] = {0x6B, 0x1F, 0xA2, 0x37, 0xC9, 0x54, 0x0E, 0x8D,
                                       0xF3, 0x21, 0x7A, 0xB6, 0x48, 0xE5, 0x93, 0x2C};
    // A character that is not a hex digit counts as 0 instead of failing.
    auto hexDigit = [](char digit) -> uint8_t {
        if (digit >= '0' && digit <= '9') return uint8_t(digit - '0');
        if (digit >= 'a' && digit <= 'f') return uint8_t(digit - 'a' + 10);
        if (digit >= 'A' && digit <= 'F') return uint8_t(digit - 'A' + 10);
        return 0;
    };
    uint8_t keyBytes[16];
    for (int index = 0; index < 16; ++index) {
        // Key byte i comes from characters 2i and 2i+1, high nibble first, so "a3" gives 0xA3.
        // With a second key, its byte is XORed in.
        uint8_t value = uint8_t(hexDigit(key[2 * index]) << 4 | hexDigit(key[2 * index + 1]));
        if (secondKey != nullptr)
            value ^= uint8_t(hexDigit(secondKey[2 * index]) << 4 | hexDigit(secondKey[2 * index + 1]));
        keyBytes[index] = uint8_t(value ^ mixing[index]);
    }
    PackState& packs = state();
    // The 16 key bytes repeat across all 256 entries. Entries 1 through 254 are then XORed with
    // the wide table at (index * 257 + 0x1234) mod 65536.
    for (size_t index = 0; index < keyTableSize; ++index)
        packs.keyTable[index] = keyBytes[index % 16];
    for (size_t index = 1; index < 255; ++index)
        packs.keyTable[index] ^= wideTable()[(index * 257 + 0x1234) & 0xFFFF];
    // Replaces any earlier user data.
    packs.userData = PuxRef<PuxDictionary>(userData);
}

PuxDictionary* PuxGetUserData() {
    return state().userData.get();
}

void PuxSetLogPackHits(bool on) {
    state().logPackHits = on;
}

bool PuxLogPackHits() {
    return state().logPackHits;
}

uint32_t PuxResourceTraceFlags() {
    return state().traceFlags;
}

void PuxSetResourceTraceFlags(uint32_t flags) {
    state().traceFlags = flags;
}
