// Reading, preprocessing and compiling the sprig tool's source files, and the include loader and
// add-folder callback that a compile of a file uses.
#include "SprigSources.h"

#include "tools/common/ToolFiles.h"

#include "sprig/compiler/SprigParser.h"
#include "sprig/compiler/SprigUnitFormat.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxPreprocessor.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxTempBuffer.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace SprigTool {

namespace {

// Where imports are looked for: the main file's folder first, then each added folder in turn.
// A compile runs on the main thread and the loader has no context argument, hence the statics.
std::string mainFolder;
std::vector<std::string> addedFolders;

std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool isAbsolute(const std::string& path) {
    return !path.empty() && path[0] == '/';
}

// The preprocessed text as a new autoreleased string; null after a preprocessor error.
PuxString* preprocessedText(const std::string& source, const std::string& path) {
    char* result = PuxPreprocess(source.c_str(), nullptr, 0, path.c_str());
    if (result == nullptr) return nullptr;
    PuxString* text = PuxNew<PuxString>(result);
    PuxTempBufferFree(result);
    return text;
}

PuxObject* loadImport(PuxString* name) {
    const std::string wanted = name != nullptr ? name->cString() : "";
    std::vector<std::string> candidates;
    if (isAbsolute(wanted)) {
        candidates.push_back(wanted);
    } else {
        candidates.push_back(mainFolder + wanted);
        for (const std::string& folder : addedFolders)
            candidates.push_back(mainFolder + folder + "/" + wanted);
    }
    // A candidate that is not there is passed over; one that is there but cannot be read, or is
    // not text, ends the search with its reason, since a later candidate would hide the fault.
    for (const std::string& candidate : candidates) {
        struct stat status {};
        if (::stat(candidate.c_str(), &status) != 0) continue;
        std::string source;
        if (!readFile(candidate, source) || !checkSourceText(candidate, source)) return nullptr;
        return preprocessedText(source, candidate);
    }
    return nullptr;
}

void addFolder(PuxString* folder) {
    if (folder != nullptr) addedFolders.emplace_back(folder->cString());
}

PuxData* compileSource(const std::string& path, const std::string& source, Sprig::CompileErrorSink* errors) {
    if (!checkSourceText(path, source)) return nullptr;
    PuxString* text = preprocessedText(source, path);
    if (text == nullptr) return nullptr;
    mainFolder = folderOf(path);
    addedFolders.clear();
    Sprig::Compiler* compiler = PuxNew<Sprig::Compiler>(errors, loadImport, addFolder);
    compiler->setStages(Sprig::parserStages());
    return compiler->compile(text->cString(), path.c_str(), 1);
}

} // namespace

bool readFile(const std::string& path, std::string& bytes) {
    std::string error;
    if (Tools::readWholeFile(path, bytes, error)) return true;
    std::fprintf(stderr, "sprig: %s\n", error.c_str());
    return false;
}

bool checkSourceText(const std::string& path, const std::string& bytes) {
    std::string error;
    if (Tools::checkText(path, bytes, error)) return true;
    std::fprintf(stderr, "sprig: %s\n", error.c_str());
    return false;
}

bool writeFile(const std::string& path, const void* bytes, size_t length) {
    std::string error;
    if (Tools::writeWholeFile(path, bytes, length, error)) return true;
    std::fprintf(stderr, "sprig: %s\n", error.c_str());
    return false;
}

bool isCompiledUnit(const std::string& bytes) {
    if (bytes.size() < 4) return false;
    uint32_t magic = 0;
    for (int index = 3; index >= 0; index--)
        magic = magic << 8 | static_cast<uint8_t>(bytes[size_t(index)]);
    return magic == Sprig::UnitRecordMagic;
}

PuxData* unitFromBytes(const std::string& path, const std::string& bytes) {
    if (bytes.size() > PuxDataMaxLength) {
        std::fprintf(stderr, "sprig: %s is too large\n", path.c_str());
        return nullptr;
    }
    PuxData* unit = PuxDataWithLength(static_cast<uint32_t>(bytes.size()));
    if (unit == nullptr) {
        std::fprintf(stderr, "sprig: out of memory for %s\n", path.c_str());
        return nullptr;
    }
    std::memcpy(unit->bytes, bytes.data(), bytes.size());
    return unit;
}

PuxData* compileFile(const std::string& path, Sprig::CompileErrorSink* errors) {
    std::string source;
    if (!readFile(path, source)) return nullptr;
    return compileSource(path, source, errors);
}

PuxData* loadUnit(const std::string& path, Sprig::CompileErrorSink* errors) {
    std::string bytes;
    if (!readFile(path, bytes)) return nullptr;
    return isCompiledUnit(bytes) ? unitFromBytes(path, bytes) : compileSource(path, bytes, errors);
}

bool PrintingErrorSink::reportCompileError(const char* message, const char* fileName, int32_t line) {
    if (fileName != nullptr && fileName[0] != '\0') {
        std::fprintf(stderr, "%s(%d) %s\n", fileName, line, message);
    } else {
        std::fprintf(stderr, "%s\n", message);
    }
    return true;
}

} // namespace SprigTool
