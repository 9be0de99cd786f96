// Pack files: numbered archives beside the program, each with a scrambled directory that maps
// file names to byte ranges. This module opens them into one process-wide directory, looks names
// up, reads and descrambles entries, streams them, and keeps the key table and user data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

class PuxObject;
class PuxString;
class PuxData;
class PuxDictionary;
class PuxPackedFile;

// Opens one pack and registers its entries; later entries replace earlier ones of the same name.
// Gives the ok status object or an error object ("nullptr filename", "Packfile %s not found",
// "Packfile %@ corrupt.", "Packfile %@ read error", "Packfile %@ is empty"). A header or entry
// whose range lies outside the file, or whose size is negative, is "corrupt" and nothing of
// that pack is registered. With the cache flag the whole pack is kept in memory (one pack only).
PuxObject* PuxOpenPackFile(PuxString* path, bool cache);
PuxObject* PuxOpenPackFileNamed(const char* path, bool cache);

// The entry of a name, compared with ASCII case folded; null when there is none.
PuxPackedFile* PuxFindPackedFile(const char* name);
// The count of opened packs (those whose directory listed at least one file).
int32_t PuxPackFileCount();
// The "guid" of the last opened pack that had one, or null.
PuxString* PuxPackGuid();
// Calls the function once with every directory entry's name, then lets it go.
void PuxEnumeratePackedFiles(std::function<void(PuxString*)> function);
// The entry's stored bytes, descrambled and (for compressed names) inflated; null when they
// cannot be read.
PuxData* PuxReadPackedFile(PuxPackedFile* entry);
// Forgets every pack, entry, identifier and cached pack, so that tests start from an empty loader.
void PuxResetPackFiles();

// The 256-byte key table that packs are scrambled with, compiled into the program. The launch
// hands it to PuxSetPackKeyTable before it opens any pack.
const uint8_t* PuxBuiltInPackKeyTable();
void PuxSetPackKeyTable(const uint8_t* table);
// Scrambles or descrambles in place; count is also the starting value of the running index.
void PuxDescramblePackData(uint8_t* bytes, size_t count);
// The descrambler's running state, so that a stream can descramble an entry piece by piece:
// apply works on the next bytes, skip moves past bytes without touching any.
struct PuxPackScrambler {
    uint16_t index;
    void apply(uint8_t* bytes, size_t count);
    void skip(size_t count);
};
// The state at the first byte of data scrambled with its own size as count.
PuxPackScrambler PuxPackScramblerFor(int64_t count);
// Derives the key table from two key texts of at least 32 hexadecimal digits (the second may be
// null) and keeps the dictionary as the user data. Nothing in the game calls it.
void PuxSetupPackKeys(const char* key, const char* secondKey, PuxDictionary* userData);
PuxDictionary* PuxGetUserData();

// Logging: "Found %s in puxpack file." for every load served from a pack when set.
void PuxSetLogPackHits(bool on);
bool PuxLogPackHits();
// The loader's trace flags: bit 0 logs every load, bit 2 every entry as it is registered.
constexpr uint32_t PuxTraceLoads = 0x1;
constexpr uint32_t PuxTracePackEntries = 0x4;
uint32_t PuxResourceTraceFlags();
void PuxSetResourceTraceFlags(uint32_t flags);

// Streaming an entry (or, without packs, a loose file) for the sound system: status 0 ok, 1
// failure. Bytes come out exactly as PuxLoadResource gives them (descrambled; no inflating).
struct PuxPackFileHandle;
int32_t PuxPackFileOpen(const char* name, uint32_t* size, PuxPackFileHandle** handle, void* userValue);
int32_t PuxPackFileRead(PuxPackFileHandle* handle, void* buffer, uint32_t count, uint32_t* countRead);
int32_t PuxPackFileSeek(PuxPackFileHandle* handle, uint32_t position);
int32_t PuxPackFileClose(PuxPackFileHandle* handle);
