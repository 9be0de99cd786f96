// The resource loader's six steps, the existence and hotload questions, the hotload folders and
// the installation under the foundation's interface. The pack half lives in PuxPackFiles.cpp.
#include "engine/app/PuxResourceLoader.h"

#include "engine/app/PuxPackFiles.h"
#include "engine/app/PuxPackedFile.h"
#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxCurrentLanguage.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxFileServices.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxPaths.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxUserPrefs.h"

#include <filesystem>
#include <mutex>
#include <string>

namespace {

// The hotload map is replaced on the main thread while the asset cache's workers load: readers
// take their own reference under the lock, so a replacement never frees a map in use.
std::mutex& hotloadLock() {
    // A function-local static, built on its first call, so loads on worker threads always find a
    // constructed lock.
    static std::mutex lock;
    return lock;
}

PuxRef<PuxDictionary>& hotloadSlot() {
    static PuxRef<PuxDictionary> map;
    return map;
}

// Returns the reference by value, so the copy is taken while the lock is held and keeps the map
// alive after the guard releases it.
PuxRef<PuxDictionary> hotloadMap() {
    std::lock_guard<std::mutex> guard(hotloadLock());
    return hotloadSlot();
}

// The old map ends up in replacement and is released when replacement leaves scope at the end of
// the function, after the guard is gone, so no map is torn down under the lock.
void replaceHotloadMap(PuxDictionary* map) {
    PuxRef<PuxDictionary> replacement(map);
    {
        std::lock_guard<std::mutex> guard(hotloadLock());
        std::swap(hotloadSlot(), replacement);
    }
}

// The extension may sit anywhere in the name, not only at its end, so "a.ktxbz.bak" also counts as
// compressed.
bool isCompressedName(PuxString* name) {
    return name->find(".ktxbz", false) >= 0 || name->find(".ktxaz", false) >= 0;
}

void traceLoad(PuxString* name, bool compressed) {
    if (PuxResourceTraceFlags() & PuxTraceLoads)
        PuxLogMessage("Loading %s%s", name->cString(), compressed ? " (unzipping)" : "");
}

// A missing file gives null without unzipping; for a compressed name the result is whatever gunzip
// returns.
PuxData* readWholeFile(PuxString* path, bool compressed) {
    PuxData* data = PuxLoadDataFromFile(path, nullptr, 0, -1);
    if (data == nullptr || !compressed) return data;
    return data->gunzip();
}

// 0 without a public store; 1 logs each folder, and above 1 each file is logged as well.
int32_t showHotload() {
    PuxUserPrefs* preferences = PuxPublicPreferences();
    return preferences != nullptr ? preferences->getInt("showHotload", 0) : 0;
}

} // namespace

PuxObject* PuxPackResourceLoader::loadResource(PuxString* name, int32_t flags) {
    if (name == nullptr) return nullptr;
    bool compressed = isCompressedName(name);
    bool packsOpen = PuxPackFileCount() > 0;

    std::string language = PuxCurrentLanguageCode();
    // The variant swaps every "_en." for the current code; with language "fr", "title_en.png"
    // becomes "title_fr.png". English or a name without "_en." goes straight to the steps below.
    if (!(flags & PuxLoadSkipLanguage) && language != "en" && name->find("_en.", false) >= 0) {
        PuxMutableString* variant = name->mutableCopy();
        variant->replaceAll("_en.", ("_" + language + ".").c_str());
        // With packs open the variant is loaded only when the index has it. Without packs it is
        // always tried first, and the original is loaded when that gives null or an error.
        PuxString* chosen = packsOpen && !resourceExists(variant) ? name : variant;
        // PuxLoadSkipLanguage stops the inner load from looking for a variant of the variant.
        PuxObject* result = loadResource(chosen, flags | PuxLoadSkipLanguage);
        if (!packsOpen && (result == nullptr || PuxIsError(result))) {
            chosen = name;
            result = loadResource(name, flags | PuxLoadSkipLanguage);
        }
        // A null result falls through to the steps below with the original name; an error object
        // is returned as it is.
        if (result != nullptr) {
            traceLoad(chosen, compressed);
            return result;
        }
    }

    // Absolute paths skip the hotload map and the packs; a missing file gives null, not an error
    // object.
    if (PuxIsAbsolutePath(name)) {
        traceLoad(name, compressed);
        return readWholeFile(name, compressed);
    }

    PuxRef<PuxDictionary> hotloadHeld = hotloadMap();
    if (PuxDictionary* hotload = hotloadHeld.get(); hotload != nullptr) {
        // Only string values are used. A failed read falls through to the packs or the loose file
        // instead of failing the load.
        if (PuxObject* path = hotload->objectForKey(name); path != nullptr && path->isString()) {
            traceLoad(name, compressed);
            if (PuxData* data = readWholeFile(static_cast<PuxString*>(path), compressed)) return data;
        }
    }

    // While any pack is open, loose files are never consulted: an entry that yields no data gives
    // an error object.
    if (packsOpen) {
        PuxPackedFile* entry = PuxFindPackedFile(name->cString());
        if (entry != nullptr && entry->compressed) traceLoad(name, true);
        PuxData* data = PuxReadPackedFile(entry);
        if (data == nullptr) return PuxErrorWithFormat("Packfile data %@ not found.", name);
        if (PuxLogPackHits()) PuxLogDebug("Found %s in puxpack file.", name->cString());
        return data;
    }

    // A file that cannot be found or read, and a failed unzip, all give the same "not found"
    // error.
    PuxString* path = PuxFindResource(name, nullptr);
    PuxData* data = path != nullptr ? PuxLoadDataFromFile(path, nullptr, 0, -1) : nullptr;
    if (data == nullptr) return PuxErrorWithFormat("File %@ not found.", name);
    traceLoad(name, compressed);
    if (compressed) data = data->gunzip();
    if (data == nullptr) return PuxErrorWithFormat("File %@ not found.", name);
    return data;
}

// The order mirrors loadResource: hotload first, then the pack index when packs are open, else the
// resource search. Language variants are not considered.
bool PuxPackResourceLoader::resourceExists(PuxString* name) {
    if (name == nullptr) return false;
    if (isHotloadFile(name)) return true;
    if (PuxPackFileCount() == 0 || PuxIsAbsolutePath(name)) return PuxFindResource(name, nullptr) != nullptr;
    return PuxFindPackedFile(name->cString()) != nullptr;
}

bool PuxPackResourceLoader::isHotloadFile(PuxString* name) {
    PuxRef<PuxDictionary> hotload = hotloadMap();
    return name != nullptr && hotload.get() != nullptr && hotload->objectForKey(name) != nullptr;
}

bool PuxPackResourceLoader::usingPackFiles() {
    return PuxPackFileCount() > 0;
}

// One loader for the process; the interface keeps its address, and calling again installs the same
// object.
void PuxInstallPackResourceLoader() {
    static PuxPackResourceLoader loader;
    PuxSetResourceLoader(&loader);
}

PuxArray<PuxString*>* PuxLoadResourceLines(PuxString* name) {
    PuxString* text = PuxLoadResourceText(name);
    return text != nullptr ? text->splitLines() : nullptr;
}

// The old map is dropped first, so null or empty input leaves no map. The new map is filled
// off-lock and installed whole.
void PuxSetHotloadFolders(PuxString* folders) {
    replaceHotloadMap(nullptr);
    if (folders == nullptr) return;
    PuxArray<PuxString*>* pieces = folders->splitByChar(';');
    if (pieces == nullptr || pieces->count() == 0) return;
    // All folders share one map keyed by bare file name, so files with the same name in different
    // folders land on one key.
    PuxDictionary* map = PuxNew<PuxDictionary>();
    for (int32_t index = 0; index < pieces->count(); ++index)
        PuxScanHotloadFolder(pieces->objectAtIndex(index), map);
    replaceHotloadMap(map);
}

namespace {

// Errors arrive as error codes, never as exceptions. An unreadable folder stops only its own walk,
// and what was added before stays in the map.
void scanFolder(const std::filesystem::path& folder, PuxDictionary* map, int32_t show) {
    std::error_code failure;
    std::filesystem::directory_iterator entries(folder, failure);
    if (failure) {
        PuxLogWarning("Hotload folder %s can't be read: %s", folder.c_str(), failure.message().c_str());
        return;
    }
    for (; entries != std::filesystem::directory_iterator(); entries.increment(failure)) {
        if (failure) {
            PuxLogWarning("Hotload folder %s can't be read: %s", folder.c_str(), failure.message().c_str());
            return;
        }
        const std::filesystem::directory_entry& entry = *entries;
        std::error_code statusFailure;
        // status follows links, so a link to a file is added like a file and a link to a folder is
        // seen as a folder.
        std::filesystem::file_status status = entry.status(statusFailure);
        if (statusFailure) {
            PuxLogWarning("Hotload entry %s can't be read: %s", entry.path().c_str(),
                          statusFailure.message().c_str());
            continue;
        }
        if (std::filesystem::is_directory(status)) {
            // A linked folder is not entered: a link to a parent would make the walk endless.
            std::error_code linkFailure;
            // A folder whose link check itself fails is skipped as well.
            if (!entry.is_symlink(linkFailure) && !linkFailure) scanFolder(entry.path(), map, show);
        } else if (std::filesystem::is_regular_file(status)) {
            std::string fileName = entry.path().filename().string();
            std::string fullPath = entry.path().string();
            if (show > 1) PuxLogMessage("Adding hotload file %s -> %s", fileName.c_str(), fullPath.c_str());
            PuxString* path = PuxNew<PuxString>(fullPath.c_str());
            map->set(PuxNew<PuxString>(fileName.c_str()), path);
            // "hero.png" also answers as "hero". A name of just ".png" gets no second key. The
            // match is case-sensitive, so ".PNG" is not shortened.
            if (fileName.size() > 4 && fileName.ends_with(".png"))
                map->set(PuxNew<PuxString>(fileName.substr(0, fileName.size() - 4).c_str()), path);
        }
    }
}

} // namespace

void PuxScanHotloadFolder(PuxString* folder, PuxDictionary* map) {
    if (folder == nullptr || map == nullptr) return;
    int32_t show = showHotload();
    if (show != 0) PuxLogInfoToFile("Adding hotload folder %s", folder->cString());
    PuxString* trimmed = folder->trim(" \t\r\n");
    std::error_code failure;
    // Surrounding whitespace is trimmed first, so "a; b" finds "b". An error while testing
    // existence counts as missing.
    if (trimmed == nullptr || !std::filesystem::exists(trimmed->cString(), failure)) {
        PuxLogMessage("Hotload folder %s doesn't exist.", trimmed != nullptr ? trimmed->cString() : "");
        return;
    }
    scanFolder(trimmed->cString(), map, show);
}
