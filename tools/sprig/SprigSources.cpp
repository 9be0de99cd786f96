// Reading, preprocessing and compiling the sprig tool's source files, and the include loader and
// add-folder callback that a compile of a file uses.
#include "SprigSources.h"

#include "sprig/compiler/SprigParser.h"
#include "sprig/compiler/SprigUnitFormat.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxPreprocessor.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxTempBuffer.h"

#include <cstdio>
#include <cstring>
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
    for (const std::string& candidate : candidates) {
        std::string source;
        if (readFile(candidate, source)) return preprocessedText(source, candidate);
    }
    return nullptr;
}

void addFolder(PuxString* folder) {
    if (folder != nullptr) addedFolders.emplace_back(folder->cString());
}

} // namespace

bool readFile(const std::string& path, std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.append(chunk, got);
    const bool read = std::ferror(file) == 0;
    std::fclose(file);
    return read;
}

bool writeFile(const std::string& path, const void* bytes, size_t length) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool written = length == 0 || std::fwrite(bytes, 1, length, file) == length;
    if (std::fclose(file) != 0) written = false;
    return written;
}

bool isCompiledUnit(const std::string& bytes) {
    if (bytes.size() < 4) return false;
    uint32_t magic = 0;
    for (int index = 3; index >= 0; index--)
        magic = magic << 8 | static_cast<uint8_t>(bytes[size_t(index)]);
    return magic == Sprig::UnitRecordMagic;
}

PuxData* compileFile(const std::string& path, Sprig::CompileErrorSink* errors) {
    std::string source;
    if (!readFile(path, source)) {
        std::fprintf(stderr, "sprig: cannot read %s\n", path.c_str());
        return nullptr;
    }
    PuxString* text = preprocessedText(source, path);
    if (text == nullptr) return nullptr;
    mainFolder = folderOf(path);
    addedFolders.clear();
    Sprig::Compiler* compiler = PuxNew<Sprig::Compiler>(errors, loadImport, addFolder);
    compiler->setStages(Sprig::parserStages());
    return compiler->compile(text->cString(), path.c_str(), 1);
}

PuxData* loadUnit(const std::string& path, Sprig::CompileErrorSink* errors) {
    std::string bytes;
    if (!readFile(path, bytes)) {
        std::fprintf(stderr, "sprig: cannot read %s\n", path.c_str());
        return nullptr;
    }
    if (!isCompiledUnit(bytes)) return compileFile(path, errors);
    if (bytes.size() > PuxDataMaxLength) {
        std::fprintf(stderr, "sprig: %s is too large\n", path.c_str());
        return nullptr;
    }
    PuxData* unit = PuxDataWithLength(static_cast<uint32_t>(bytes.size()));
    if (unit == nullptr) return nullptr;
    std::memcpy(unit->bytes, bytes.data(), bytes.size());
    return unit;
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
