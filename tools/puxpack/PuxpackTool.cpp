// puxpack: pack files on the command line. `puxpack build DIR -o FILE [--guid TEXT]` stores every
// file under DIR; `puxpack list FILE` prints name, offset, size and a compressed mark; `puxpack
// extract FILE DIR` writes the entries back out; `puxpack cat FILE NAME` prints one entry as the
// game's loader reads it. Errors go to standard error: status 1, or 2 for a wrong command line.
#include "tools/common/ToolApp.h"
#include "tools/common/ToolArguments.h"
#include "tools/common/ToolFiles.h"

#include "engine/app/PuxPackFiles.h"
#include "engine/app/PuxResourceLoader.h"
#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxDictionaryBinary.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxNumber.h"
#include "engine/foundation/PuxString.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Tools::ToolArguments;
using Tools::ToolOption;
namespace fs = std::filesystem;

int usage() {
    // Prints to standard output and returns 0, so help counts as a finished run; runCommandLine
    // reaches it from options before or after the command word.
    std::printf("usage: puxpack build DIR -o FILE [--guid TEXT]  a pack of every file under DIR\n"
                "       puxpack list FILE                        name, offset, size, compressed mark\n"
                "       puxpack extract FILE DIR                 the entries written under DIR\n"
                "       puxpack cat FILE NAME                    one entry as the game loads it\n"
                "Names holding \".ktxbz\" or \".ktxaz\" must hold zlib or gzip data; they are stored as\n"
                "they are and inflated when loaded.\n"
                "  -h, --help      this text\n"
                "  -v, --verbose   the engine's debug messages as well\n"
                "Exit status: 0 done, 1 failed (the reason on standard error), 2 a wrong command line.\n");
    return 0;
}

int fail(const std::string& message) {
    // Reports with the tool's name in front and returns 1; readDirectory pairs it with false
    // through the comma operator.
    std::fprintf(stderr, "puxpack: %s\n", message.c_str());
    return 1;
}

bool isCompressedName(const std::string& name) {
    // The mark may stand anywhere in the name, so "a.ktxbz.bak" counts as compressed too; build
    // requires such entries to inflate, and list marks them.
    return name.find(".ktxbz") != std::string::npos || name.find(".ktxaz") != std::string::npos;
}

void appendUInt32(std::string& bytes, uint32_t value) {
    // Little-endian: 0x12345678 appends the bytes 78 56 34 12, the order readDirectory's field
    // lambda reads back.
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(char((value >> shift) & 0xFF));
}

// Packs keep 32-bit signed offsets and sizes.
constexpr uint64_t packLimit = 0x7FFFFFFF;

int build(const ToolArguments& arguments) {
    if (arguments.operands.size() != 1) return Tools::reportUsageError("puxpack build", "wants one DIR");
    const char* output = arguments.value("-o");
    if (output == nullptr) return Tools::reportUsageError("puxpack build", "missing -o FILE");
    const fs::path root = arguments.operands[0];
    std::error_code failure;
    // The error code keeps a filesystem failure from throwing; such a failure here is reported as
    // not a folder.
    if (!fs::is_directory(root, failure)) return fail("not a folder: " + root.string());

    std::vector<std::string> names;
    // The walk also reports through failure: an error ends the loop and is reported right after
    // it.
    for (fs::recursive_directory_iterator walk(root, failure), end; !failure && walk != end;
         walk.increment(failure)) {
        // A link to nothing is no file to pack; any other stat failure stops the build by name.
        std::error_code statFailure;
        bool regular = walk->is_regular_file(statFailure);
        if (statFailure && statFailure != std::errc::no_such_file_or_directory)
            return fail("cannot read " + walk->path().string() + ": " + statFailure.message());
        // Names are kept relative to DIR with forward slashes, the form in which they are stored
        // in the pack.
        if (regular) names.push_back(walk->path().lexically_relative(root).generic_string());
    }
    if (failure) return fail("cannot read " + root.string() + ": " + failure.message());
    // Sorting makes the entry order, and so every offset, independent of the order the filesystem
    // lists files in.
    std::sort(names.begin(), names.end());

    // The first 16 bytes are reserved for the header, so the first entry starts at byte 16; the
    // first 8 later take the directory's place and length, the rest stay zero.
    std::string pack(16, '\0');
    PuxArray<PuxDictionary*>* files = PuxNew<PuxArray<PuxDictionary*>>();
    for (const std::string& name : names) {
        std::string bytes, error;
        if (!Tools::readWholeFile((root / name).string(), bytes, error)) return fail(error);
        // An entry with a compressed mark has to inflate here, and an empty one is refused
        // outright; its bytes are still stored as read.
        if (isCompressedName(name)) {
            PuxData* stored = PuxDataWithLength(uint32_t(bytes.size()));
            if (!bytes.empty()) std::memcpy(stored->bytes, bytes.data(), bytes.size());
            if (bytes.empty() || stored->gunzip() == nullptr) return fail(name + ": not zlib or gzip data");
        }
        // Checked before the entry is added, so the offsets and sizes written below fit the signed
        // 32-bit fields.
        if (pack.size() + bytes.size() > packLimit) return fail("the pack would pass 2 GiB at " + name);
        PuxDictionary* entry = PuxNew<PuxDictionary>();
        entry->set(PuxNew<PuxString>("filename"), PuxNew<PuxString>(name.c_str()));
        // The offset is stored in 16-byte units: an entry at byte 16 stores 1, and readDirectory
        // multiplies by 16 again.
        entry->set(PuxNew<PuxString>("offset"), PuxNumberWithInt(int32_t(pack.size() / 16)));
        entry->set(PuxNew<PuxString>("size"), PuxNumberWithInt(int32_t(bytes.size())));
        files->addObject(entry);
        // The bytes are transformed only after their size is recorded; extract applies the same
        // call to the stored bytes to get them back.
        PuxDescramblePackData(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
        pack += bytes;
        // Each entry is padded with zeros to the next multiple of 16: a 5-byte entry at 16 ends at
        // 21 and is padded to 32, so the next entry stores offset 2.
        pack.resize((pack.size() + 15) / 16 * 16, '\0');
    }
    PuxDictionary* listing = PuxNew<PuxDictionary>();
    listing->set(PuxNew<PuxString>("files"), files);
    if (const char* guid = arguments.value("--guid"))
        listing->set(PuxNew<PuxString>("guid"), PuxNew<PuxString>(guid));
    PuxData* directory = PuxDictionaryToBinaryData(listing, 100);
    if (directory == nullptr) return fail("cannot write the directory");
    // The directory follows the last padded entry, so its place is pack.size(), a multiple of 16.
    if (pack.size() + directory->length > packLimit) return fail("the pack would pass 2 GiB");
    // The directory goes through the same transform as the entries, and readDirectory applies it
    // again before parsing.
    PuxDescramblePackData(directory->bytes, directory->length);
    std::string header;
    // The header holds the directory's byte place, then its length, each four bytes little-endian,
    // over the first eight reserved bytes.
    appendUInt32(header, uint32_t(pack.size()));
    appendUInt32(header, directory->length);
    pack.replace(0, 8, header);
    pack.append(reinterpret_cast<const char*>(directory->bytes), directory->length);
    std::string error;
    return Tools::writeWholeFile(output, pack.data(), pack.size(), error) ? 0 : fail(error);
}

// One listed entry, its offset already converted from 16-byte units to bytes; the 64-bit fields
// keep offset plus size from overflowing in the bounds checks.
struct Entry {
    std::string name;
    int64_t offset;
    int64_t size;
};

// The entries of a pack with their names as stored; false after the reason was reported.
bool readDirectory(const std::string& path, std::string& pack, std::vector<Entry>& entries) {
    std::string error;
    if (!Tools::readWholeFile(path, pack, error)) return fail(error), false;
    // Reads four bytes little-endian and sign-extends: the bytes 00 00 00 80 give -2147483648,
    // which the checks below refuse as negative.
    auto field = [&](size_t place) {
        uint32_t value = 0;
        for (int index = 3; index >= 0; --index)
            value = value << 8 | uint8_t(pack[place + index]);
        return int64_t(int32_t(value));
    };
    // Checked before field reads bytes 0 to 7.
    if (pack.size() < 8) return fail(path + ": not a pack (too short)"), false;
    int64_t offset = field(0), size = field(4);
    if (offset < 0 || size < 0 || offset + size > int64_t(pack.size()))
        return fail(path + ": the directory lies outside the file"), false;
    // The directory is copied out before its transform, so pack keeps the stored bytes that
    // extract reads.
    PuxData* directory = PuxDataWithLength(uint32_t(size));
    if (size > 0) std::memcpy(directory->bytes, pack.data() + offset, size_t(size));
    PuxDescramblePackData(directory->bytes, directory->length);
    PuxDictionary* listing = PuxParseBinaryDictionary(directory, nullptr);
    // A directory that is missing, does not parse or lacks a files array is reported the same way.
    PuxArray<PuxObject*>* files = listing != nullptr ? listing->arrayForKey("files", nullptr) : nullptr;
    if (files == nullptr) return fail(path + ": no directory of files"), false;
    for (PuxObject* item : *files) {
        // Items that are not dictionaries, or whose filename is missing or null, are skipped
        // without a message.
        if (item == nullptr || item->typeId() != PuxTypeDictionary) continue;
        auto* file = static_cast<PuxDictionary*>(item);
        PuxObject* name = file->objectForCStringKey("filename");
        if (name == nullptr || name->typeId() == PuxTypeNullObject) continue;
        // A missing offset or size reads as 0.
        Entry entry{name->stringValue()->cString(), int64_t(file->intForKey("offset", 0)) * 16,
                    int64_t(file->intForKey("size", 0))};
        // Every entry is checked against the file size, so list and extract never reach past the
        // pack; the first bad entry fails the whole directory.
        if (entry.offset < 0 || entry.size < 0 || entry.offset + entry.size > int64_t(pack.size()))
            return fail(path + ": entry " + entry.name + " lies outside the file"), false;
        entries.push_back(entry);
    }
    return true;
}

int list(const ToolArguments& arguments) {
    if (arguments.operands.size() != 1) return Tools::reportUsageError("puxpack list", "wants one FILE");
    std::string pack;
    std::vector<Entry> entries;
    if (!readDirectory(arguments.operands[0], pack, entries)) return 1;
    // One line per entry, tab-separated: name, byte offset, size as stored, and "compressed" for
    // marked names.
    for (const Entry& entry : entries)
        std::printf("%s\t%lld\t%lld%s\n", entry.name.c_str(), static_cast<long long>(entry.offset),
                    static_cast<long long>(entry.size), isCompressedName(entry.name) ? "\tcompressed" : "");
    return std::fflush(stdout) == 0 ? 0 : fail("cannot write standard output");
}

// A stored name that would leave the target folder is refused rather than written.
bool isSafeName(const std::string& name) {
    fs::path path(name);
    // An empty or absolute name is refused.
    if (name.empty() || path.is_absolute()) return false;
    // Any ".." component is refused, even one that stays inside, as in a/../b.
    for (const fs::path& part : path)
        if (part == "..") return false;
    return true;
}

int extract(const ToolArguments& arguments) {
    if (arguments.operands.size() != 2)
        return Tools::reportUsageError("puxpack extract", "wants FILE and DIR");
    std::string pack;
    std::vector<Entry> entries;
    if (!readDirectory(arguments.operands[0], pack, entries)) return 1;
    const fs::path target = arguments.operands[1];
    // Entries are written in directory order; the first refused name stops the run, with the
    // earlier entries already on disk.
    for (const Entry& entry : entries) {
        if (!isSafeName(entry.name))
            return fail("refusing to write entry " + entry.name + " outside " + target.string());
        // The bounds were checked in readDirectory, so substr stays inside the pack.
        std::string bytes = pack.substr(size_t(entry.offset), size_t(entry.size));
        // The same transform build applied gives back the original bytes; entries with a
        // compressed mark stay compressed here.
        PuxDescramblePackData(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
        fs::path path = target / entry.name;
        std::error_code failure;
        // A folder that cannot be made leaves failure set but unreported; the write below then
        // fails and reports.
        fs::create_directories(path.parent_path(), failure);
        std::string error;
        if (!Tools::writeWholeFile(path.string(), bytes.data(), bytes.size(), error)) return fail(error);
    }
    return 0;
}

int cat(const ToolArguments& arguments) {
    if (arguments.operands.size() != 2) return Tools::reportUsageError("puxpack cat", "wants FILE and NAME");
    std::error_code failure;
    fs::path path = fs::absolute(arguments.operands[0], failure);
    // The pack is opened by its absolute path; an error object from opening is reported by its
    // message.
    PuxObject* opened = PuxOpenPackFileNamed(path.c_str(), false);
    if (PuxIsError(opened)) return fail(PuxErrorMessage(opened));
    // NAME goes through the resource loader set up by installPackServices, not through the
    // directory read above.
    PuxObject* loaded = PuxLoadResource(PuxNew<PuxString>(arguments.operands[1].c_str()));
    if (loaded == nullptr || PuxIsError(loaded)) return fail(PuxErrorMessage(loaded));
    auto* data = static_cast<PuxData*>(loaded);
    // The loaded bytes go out raw, with no line end added.
    std::fwrite(data->bytes, 1, data->length, stdout);
    return std::fflush(stdout) == 0 ? 0 : fail("cannot write standard output");
}

// The options go to Tools::parseToolArguments; run receives only the parsed arguments, so each
// command checks its own operand count.
struct Command {
    const char* name;
    std::vector<ToolOption> options;
    int (*run)(const ToolArguments&);
};

int runCommandLine(int argc, char** argv) {
    // Built once; only build declares options, and both take values.
    static const std::vector<Command> commands = {
        {"build", {{"-o", nullptr, true}, {"--guid", nullptr, true}}, build},
        {"list", {}, list},
        {"extract", {}, extract},
        {"cat", {}, cat},
    };
    ToolArguments leading;
    int index = Tools::findToolCommand(argc, argv, leading);
    if (leading.verbose) PuxLogSetDebugEnabled(true);
    if (leading.help) return usage();
    if (!leading.error.empty()) return Tools::reportUsageError("puxpack", leading.error);
    if (index >= argc) return Tools::reportUsageError("puxpack", "missing command");
    const std::string name = argv[index++];
    const Command* command = nullptr;
    for (const Command& candidate : commands)
        if (name == candidate.name) command = &candidate;
    if (command == nullptr) return Tools::reportUsageError("puxpack", "unknown command '" + name + "'");
    const std::string program = "puxpack " + name;
    const ToolArguments arguments =
        Tools::parseToolArguments(argc, argv, index, command->options.data(), command->options.size());
    // Options after the command word are honoured as well as those before it.
    if (arguments.verbose) PuxLogSetDebugEnabled(true);
    if (arguments.help) return usage();
    if (!arguments.error.empty()) return Tools::reportUsageError(program.c_str(), arguments.error);
    return command->run(arguments);
}

// The pack key table and the pack resource loader, which the packing commands read through.
void installPackServices() {
    PuxSetPackKeyTable(PuxBuiltInPackKeyTable());
    PuxInstallPackResourceLoader();
}

} // namespace

int main(int argc, char** argv) {
    // runCommandLine runs inside Tools::RunEngineTool, which is also handed installPackServices.
    return Tools::RunEngineTool("puxpack", argc, argv, runCommandLine, installPackServices);
}
