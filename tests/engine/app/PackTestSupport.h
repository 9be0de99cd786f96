// Shared set-up of the loader tests: a temporary resource folder on the search paths, the
// pack-aware loader installed with the built-in key table, and a writer of packs in the format
// puxpack writes (entries on 16-byte boundaries, each scrambled with its own size, the
// directory in the binary dictionary form at the end), with room to damage what it writes.
#pragma once

#include "tests/support/RecordingApp.h"
#include "tests/support/TemporaryFolder.h"

#include "engine/app/PuxPackFiles.h"
#include "engine/app/PuxResourceLoader.h"
#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxCurrentLanguage.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxDictionaryBinary.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxNumber.h"
#include "engine/foundation/PuxPaths.h"
#include "engine/foundation/PuxString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

// One entry for makePack. offsetUnits counts 16-byte units. If an offset lies behind the current
// end of the pack, or at 16 MiB or beyond, the entry is listed in the directory but its bytes are
// never written. Tests use this to point entries at wrong places.
struct PackEntrySpec {
    std::string name;
    std::string bytes;
    std::optional<int32_t> offsetUnits = std::nullopt;  // where to place it; next boundary when absent
    std::optional<int32_t> sizeOverride = std::nullopt; // a size to list instead of the real one
};

// Takes its argument by value and runs PuxDescramblePackData over that copy in place, so the
// caller's string is left unchanged. makePack passes every entry and the directory through it.
inline std::string scrambled(std::string bytes) {
    PuxDescramblePackData(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
    return bytes;
}

// The pack bytes; files null leaves the "files" key out.
inline std::string makePack(const std::vector<PackEntrySpec>& entries, const char* guid = nullptr,
                            bool withFiles = true) {
    // The first 16 bytes are kept for the header that is filled in at the end. Only its first 8
    // bytes get values, so the first entry starts at unit 1 unless told otherwise.
    std::string pack(16, '\0');
    PuxArray<PuxDictionary*>* files = PuxNew<PuxArray<PuxDictionary*>>();
    for (const PackEntrySpec& entry : entries) {
        // An absent offset takes the next boundary. For example, with a 16-byte pack the first
        // entry defaults to unit 1, and if it holds 5 bytes the pack grows to 21 and is padded to
        // 32, so the next default is unit 2.
        int32_t units = entry.offsetUnits.value_or(int32_t((pack.size() + 15) / 16));
        // Pads only forward and only below 16 MiB, so an offset far beyond the end is listed
        // without allocating room for it.
        if (size_t(units) * 16 > pack.size() && size_t(units) * 16 < (1u << 24))
            pack.resize(size_t(units) * 16, '\0');
        PuxDictionary* item = PuxNew<PuxDictionary>();
        item->set(PuxNew<PuxString>("filename"), PuxNew<PuxString>(entry.name.c_str()));
        // The offset is stored in 16-byte units, not bytes. The size is the real length unless
        // sizeOverride lists another.
        item->set(PuxNew<PuxString>("offset"), PuxNumberWithInt(units));
        item->set(PuxNew<PuxString>("size"),
                  PuxNumberWithInt(entry.sizeOverride.value_or(int32_t(entry.bytes.size()))));
        files->addObject(item);
        // Bytes are appended only when the entry lands exactly at the current end. An offset
        // pointing backwards leaves a listing whose data is some earlier entry's bytes or padding.
        if (size_t(units) * 16 == pack.size()) pack += scrambled(entry.bytes);
        // Rounds the pack up to the next 16-byte boundary after each entry, even one whose bytes
        // were skipped.
        pack.resize((pack.size() + 15) / 16 * 16, '\0');
    }
    PuxDictionary* listing = PuxNew<PuxDictionary>();
    if (withFiles) listing->set(PuxNew<PuxString>("files"), files);
    if (guid != nullptr) listing->set(PuxNew<PuxString>("guid"), PuxNew<PuxString>(guid));
    PuxData* directory = PuxDictionaryToBinaryData(listing, 100);
    std::string directoryBytes(reinterpret_cast<const char*>(directory->bytes), directory->length);
    // Measured before the directory is appended, so the first word is the directory's byte offset
    // and the second its length. Both are written in host byte order and are not scrambled, unlike
    // the directory itself.
    uint32_t header[2] = {uint32_t(pack.size()), uint32_t(directoryBytes.size())};
    std::memcpy(pack.data(), header, sizeof header);
    return pack + scrambled(directoryBytes);
}

// Turns a loader result into one comparable string: "(null)", "error: " followed by the message,
// or the raw bytes. Any other non-error result is read as PuxData.
inline std::string bytesOf(PuxObject* result) {
    if (result == nullptr) return "(null)";
    if (PuxIsError(result)) return std::string("error: ") + PuxErrorMessage(result);
    auto* data = static_cast<PuxData*>(result);
    return std::string(reinterpret_cast<const char*>(data->bytes), data->length);
}

// A function-local static, because the log listener installed in SetUp captures nothing and can
// reach the lines only through this.
inline std::vector<std::string>& heardLogs() {
    static std::vector<std::string> heard;
    return heard;
}

class PackTest : public ::testing::Test {
protected:
    // Resets every piece of loader state an earlier test could have changed (packs, hotload
    // folders, search paths, language), then makes this test's folder the only search path. The
    // recorded lines are cleared before the listener starts.
    void SetUp() override {
        PuxAutoreleasePoolSetUpThread();
        PuxSetPackKeyTable(PuxBuiltInPackKeyTable());
        PuxResetPackFiles();
        PuxSetHotloadFolders(nullptr);
        PuxInstallPackResourceLoader();
        PuxResetSearchPaths();
        PuxAddSearchPathCString(folder.path.c_str());
        PuxSetCurrentLanguage(nullptr);
        heardLogs().clear();
        PuxLogSetListener([](int32_t, const char* text) { heardLogs().emplace_back(text); });
    }
    // The listener is removed first, so nothing logged while the state is reset reaches heardLogs.
    // PuxSetResourceLoader(nullptr) takes out the pack-aware loader that SetUp installed.
    void TearDown() override {
        PuxLogSetListener(nullptr);
        PuxResetPackFiles();
        PuxSetHotloadFolders(nullptr);
        PuxSetResourceLoader(nullptr);
        PuxResetSearchPaths();
        PuxSetCurrentLanguage(nullptr);
        PuxAutoreleasePoolDrainAll();
    }

    PuxObject* open(const std::string& name) { return PuxOpenPackFileNamed(name.c_str(), false); }
    std::string load(const char* name) { return bytesOf(PuxLoadResource(PuxNew<PuxString>(name))); }
    bool exists(const char* name) { return PuxResourceExists(PuxNew<PuxString>(name)); }
    // Matches a substring anywhere in any recorded line, not the whole line.
    bool heard(const std::string& text) {
        for (const std::string& line : heardLogs())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    RecordingApp app;
    TemporaryFolder folder;
};
