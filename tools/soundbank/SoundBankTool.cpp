// soundbank: builds the sound stand-in's banks and shows what they hold. `soundbank build DESC
// -o DIR/NAME [--key KEY]` reads a description (the engine's dictionary form) and the WAV files it
// names, and writes NAME.bank, or with --split the .bank, .strings.bank and .assets.bank trio.
// `soundbank list FILE` prints a bank's parts, buses, VCAs, events, parameters and audio. The key
// is never printed or stored: a bank holds only its digest. Errors: status 1, or 2 for a wrong
// command line.
#include "tools/common/ToolApp.h"
#include "tools/common/ToolArguments.h"
#include "tools/common/ToolFiles.h"
#include "tools/soundbank/SoundBankDescription.h"
#include "tools/soundbank/WaveFile.h"

#include "engine/app/PuxSoundBankKey.h"
#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxDictionaryBinary.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxLog.h"

#include "sys/fmod/FmodBankFormat.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using Tools::ToolArguments;
using Tools::ToolOption;

// Prints the help, including the description form, to standard output and returns 0.
int usage() {
    std::printf("usage: soundbank build DESC -o DIR/NAME [--key KEY] [--split]\n"
                "       soundbank list FILE\n"
                "build writes DIR/NAME.bank from the description DESC and the WAV files it names; with\n"
                "--split, the paths go to NAME.strings.bank and the audio to NAME.assets.bank instead.\n"
                "KEY must be the sound system's bank key (the program's own key when not given); the\n"
                "bank keeps only a digest of it.\n"
                "\n"
                "DESC is a dictionary file (every entry optional):\n"
                "  buses:      { \"bus:/sfx\": { volume: 1 } }        parents and \"bus:/\" are implied\n"
                "  vcas:       { \"vca:/master\": { buses: [\"bus:/\"] } }\n"
                "  events:     { \"event:/name\": { bus: \"bus:/sfx\", volume: 1, looping: 0, is3D: 0,\n"
                "                minDistance: 1, maxDistance: 20, instruments: [\"key\", \"programmer\"],\n"
                "                parameters: { speed: { min: 0, max: 2, default: 0, labels: [...] } } } }\n"
                "  parameters: { name: { min: 0, max: 1, default: 0, labels: [...] } }   global ones\n"
                "  audio:      { key: \"file.wav\" }   16-bit PCM, mono or stereo; paths from DESC's folder\n"
                "\n"
                "  -h, --help      this text\n"
                "  -v, --verbose   the engine's debug messages as well\n"
                "Exit status: 0 done, 1 failed (the reason on standard error), 2 a wrong command line.\n");
    return 0;
}

// Writes "soundbank: message" to standard error and returns status 1.
int fail(const std::string& message) {
    std::fprintf(stderr, "soundbank: %s\n", message.c_str());
    return 1;
}

// The folder keeps its trailing slash so a file name can be appended. For example, "sfx/desc.txt"
// gives "sfx/", and a bare name gives "", which leaves WAV paths relative to the working
// directory.
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// For example, "out/sfx" gives "sfx", while "out/" gives "", which build refuses.
std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The description as a dictionary; null after reporting why not.
PuxDictionary* readDescriptionFile(const std::string& path) {
    std::string bytes, error;
    if (!Tools::readWholeFile(path, bytes, error)) {
        fail(error);
        return nullptr;
    }
    // The size is bounded before it is narrowed to uint32_t for PuxDataWithLength.
    if (bytes.size() > PuxDataMaxLength) {
        fail(path + ": too large");
        return nullptr;
    }
    PuxData* data = PuxDataWithLength(uint32_t(bytes.size()));
    if (data == nullptr) {
        fail("out of memory");
        return nullptr;
    }
    // The copy is skipped for empty input, so no copy is made from an empty buffer.
    if (!bytes.empty()) std::memcpy(data->bytes, bytes.data(), bytes.size());
    // Parse failures come back as an error object, so the result is tested with PuxIsError before
    // its type is looked at.
    PuxObject* parsed = PuxParseData(data, nullptr);
    if (PuxIsError(parsed)) {
        fail(path + ": " + PuxErrorMessage(parsed));
        return nullptr;
    }
    // The top level must be a dictionary, because readDescription looks up its sections by key.
    if (parsed->typeId() != PuxTypeDictionary) {
        fail(path + ": not a dictionary");
        return nullptr;
    }
    return static_cast<PuxDictionary*>(parsed);
}

int build(const ToolArguments& arguments) {
    const char* program = "soundbank build";
    if (arguments.operands.empty()) return Tools::reportUsageError(program, "missing DESC");
    if (arguments.operands.size() > 1)
        return Tools::reportUsageError(program, "unexpected argument '" + arguments.operands[1] + "'");
    const char* output = arguments.value("-o");
    // Both a missing -o and an empty one are usage errors, since the output needs a name.
    if (output == nullptr || *output == 0) return Tools::reportUsageError(program, "missing -o DIR/NAME");
    const char* key = arguments.value("--key");
    if (key == nullptr) key = PuxSoundDefaultBankKey;
    // A --key given with no characters is a usage error. Without --key, the program's own default
    // key is used.
    if (*key == 0) return Tools::reportUsageError(program, "missing --key KEY");
    // Only the last component is used. The identity depends on NAME alone, and DIR only sets where
    // the files go.
    const std::string name = baseName(output);
    if (name.empty()) return Tools::reportUsageError(program, "-o must end in the bank's NAME");

    const std::string& descriptionPath = arguments.operands[0];
    PuxDictionary* dictionary = readDescriptionFile(descriptionPath);
    if (dictionary == nullptr) return 1;
    SoundBank::Description description;
    std::string problem;
    if (!SoundBank::readDescription(dictionary, description, problem))
        return fail(descriptionPath + ": " + problem);

    std::vector<SoundBank::WaveSound> sounds;
    for (const SoundBank::AudioEntry& entry : description.audio) {
        // front() is defined because readDescription refuses empty file names. Absolute paths are
        // kept, and the rest are taken from the description's folder.
        const std::string path =
            entry.file.front() == '/' ? entry.file : folderOf(descriptionPath) + entry.file;
        std::string bytes, error;
        if (!Tools::readWholeFile(path, bytes, error)) return fail(error);
        SoundBank::WaveSound sound;
        // `problem` is reused for the WAV reader's message. The sounds keep the audio table's
        // order, which encodeBank indexes by position.
        if (!SoundBank::readWave(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), sound,
                                 problem))
            return fail(path + ": " + problem);
        sounds.push_back(std::move(sound));
    }

    // Only the digest goes into the bank, and the key itself is not passed on.
    const FmodStandIn::Digest digest = FmodStandIn::keyDigest(key);
    // All three split files get the same identity, because it comes from NAME only.
    const uint64_t identity = FmodStandIn::bankIdentity(name);
    struct OutputFile {
        const char* suffix;
        uint32_t parts;
    };
    // With --split there are three files, each with one part. Otherwise a single .bank holds all
    // of them.
    const std::vector<OutputFile> files =
        arguments.has("--split") ? std::vector<OutputFile>{{".bank", FmodStandIn::BankPartStructure},
                                                           {".strings.bank", FmodStandIn::BankPartPaths},
                                                           {".assets.bank", FmodStandIn::BankPartAudio}}
                                 : std::vector<OutputFile>{{".bank", FmodStandIn::BankPartsAll}};
    for (const OutputFile& file : files) {
        const std::vector<uint8_t> bytes =
            FmodStandIn::writeBank(SoundBank::encodeBank(description, sounds, file.parts, digest, identity));
        std::string error;
        // A failure here stops the loop, and files already written stay on disk.
        if (!Tools::writeWholeFile(std::string(output) + file.suffix, bytes.data(), bytes.size(), error))
            return fail(error);
    }
    return 0;
}

// Writes "#" and 16 lowercase hex digits, for example 255 as "#00000000000000ff". The 20-byte
// buffer holds these 17 characters and the terminating zero.
std::string hexId(uint64_t id) {
    char text[20];
    std::snprintf(text, sizeof text, "#%016" PRIx64, id);
    return text;
}

void printParameter(const FmodStandIn::BankContent& content, const FmodStandIn::BankParameter& parameter,
                    const char* indent) {
    // The name and labels are indices into the file's string table.
    std::printf("%sparameter %s: %g to %g, default %g", indent, content.strings[parameter.name].c_str(),
                double(parameter.minimum), double(parameter.maximum), double(parameter.defaultValue));
    if (!parameter.labels.empty()) {
        std::printf(", labels");
        for (uint32_t label : parameter.labels)
            std::printf(" %s", content.strings[label].c_str());
    }
    std::printf("\n");
}

void printContent(const FmodStandIn::BankContent& content) {
    using namespace FmodStandIn;
    // Objects are shown by path when the file holds the paths, else by identity.
    std::map<std::pair<BankPathKind, uint64_t>, std::string> paths;
    // Entries are keyed by kind and identity together, so a bus and an event with equal identities
    // stay apart.
    for (const BankPath& path : content.paths)
        paths[{path.kind, path.id}] = content.strings[path.text];
    auto nameOf = [&](BankPathKind kind, uint64_t id) {
        auto found = paths.find({kind, id});
        return found != paths.end() ? found->second : hexId(id);
    };
    std::string digest;
    // Only the first 8 bytes of the digest are shown, as 16 hex digits, followed by "...".
    for (size_t i = 0; i < 8; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", content.keyDigest[i]);
        digest += pair;
    }
    std::printf("format %u, identity %s, key digest %s...\n", content.version,
                hexId(content.identity).c_str(), digest.c_str());
    std::printf("parts:%s%s%s\n", (content.parts & BankPartStructure) ? " structure" : "",
                (content.parts & BankPartPaths) ? " paths" : "",
                (content.parts & BankPartAudio) ? " audio" : "");
    if (content.parts & BankPartStructure) {
        std::printf("buses: %zu\n", content.buses.size());
        for (const BankBus& bus : content.buses) {
            std::printf("  %s volume %g", nameOf(BankPathKind::Bus, bus.id).c_str(), double(bus.volume));
            // A parent of -1 marks the master bus, which has no "in" clause.
            if (bus.parent >= 0)
                std::printf(", in %s",
                            nameOf(BankPathKind::Bus, content.buses[size_t(bus.parent)].id).c_str());
            std::printf("\n");
        }
        std::printf("vcas: %zu\n", content.vcas.size());
        for (const BankVca& vca : content.vcas) {
            std::printf("  %s:", nameOf(BankPathKind::Vca, vca.id).c_str());
            for (uint32_t bus : vca.buses)
                std::printf(" %s", nameOf(BankPathKind::Bus, content.buses[bus].id).c_str());
            std::printf("\n");
        }
        std::printf("events: %zu\n", content.events.size());
        for (const BankEvent& event : content.events) {
            std::printf("  %s: %s, %s, volume %g, bus %s", nameOf(BankPathKind::Event, event.id).c_str(),
                        (event.flags & BankEvent3D) ? "3-D" : "2-D",
                        (event.flags & BankEventLooping) ? "looping" : "one-shot", double(event.volume),
                        nameOf(BankPathKind::Bus, content.buses[event.bus].id).c_str());
            // The distances are shown only for 3-D events.
            if (event.flags & BankEvent3D)
                std::printf(", distance %g to %g", double(event.minDistance), double(event.maxDistance));
            std::printf("\n");
            for (const BankParameter& parameter : event.parameters)
                printParameter(content, parameter, "    ");
            for (const BankInstrument& instrument : event.instruments)
                std::printf("    %s %s\n", instrument.programmer ? "programmer instrument" : "instrument",
                            content.strings[instrument.text].c_str());
        }
        std::printf("global parameters: %zu\n", content.globalParameters.size());
        for (const BankParameter& parameter : content.globalParameters)
            printParameter(content, parameter, "  ");
    }
    if (content.parts & BankPartPaths) {
        // Names are looked up by the kind's numeric value, so this array follows the order Bus,
        // Vca, Event.
        static const char* const kinds[] = {"bus", "vca", "event"};
        std::printf("paths: %zu\n", content.paths.size());
        for (const BankPath& path : content.paths)
            std::printf("  %s %s %s\n", kinds[size_t(path.kind)], content.strings[path.text].c_str(),
                        hexId(path.id).c_str());
    }
    if (content.parts & BankPartAudio) {
        std::printf("audio: %zu\n", content.audio.size());
        for (const BankAudioEntry& entry : content.audio) {
            const SampleFormat& format = content.samples[entry.sample].format;
            // A channel count other than 1 is printed as stereo. The duration is frames divided by
            // rate, so 44100 frames at 22050 Hz show "2.000 s".
            std::printf("  %s: %s, %u Hz, %u frames (%.3f s)\n", content.strings[entry.key].c_str(),
                        format.channels == 1 ? "mono" : "stereo", format.rate, format.frames,
                        double(format.frames) / double(format.rate));
        }
    }
}

int list(const ToolArguments& arguments) {
    const char* program = "soundbank list";
    if (arguments.operands.empty()) return Tools::reportUsageError(program, "missing FILE");
    if (arguments.operands.size() > 1)
        return Tools::reportUsageError(program, "unexpected argument '" + arguments.operands[1] + "'");
    const std::string& path = arguments.operands[0];
    std::string bytes, error;
    if (!Tools::readWholeFile(path, bytes, error)) return fail(error);
    FmodStandIn::BankContent content;
    std::string problem;
    // Anything but success leaves the reason in `problem`, and nothing is printed to standard
    // output.
    if (FmodStandIn::readBank(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), content,
                              &problem) != FMOD_OK)
        return fail(path + ": " + problem);
    printContent(content);
    // The status comes from fflush, so an error in the buffered output becomes status 1.
    return std::fflush(stdout) == 0 ? 0 : fail("cannot write standard output");
}

int runCommandLine(int argc, char** argv) {
    ToolArguments leading;
    const int index = Tools::findToolCommand(argc, argv, leading);
    if (leading.verbose) PuxLogSetDebugEnabled(true);
    // Here a leading error is reported before help is considered.
    if (!leading.error.empty()) return Tools::reportUsageError("soundbank", leading.error);
    if (leading.help) return usage();
    if (index >= argc) return Tools::reportUsageError("soundbank", "missing command; use build or list");
    const std::string command = argv[index];
    // -o and --key take a value, while --split takes none. list is parsed with no options at all.
    static const ToolOption buildOptions[] = {
        {"-o", nullptr, true}, {"--key", nullptr, true}, {"--split", nullptr, false}};
    if (command == "build" || command == "list") {
        const bool building = command == "build";
        const ToolArguments arguments = Tools::parseToolArguments(
            argc, argv, index + 1, building ? buildOptions : nullptr, building ? std::size(buildOptions) : 0);
        if (arguments.verbose) PuxLogSetDebugEnabled(true);
        if (arguments.help) return usage();
        if (!arguments.error.empty())
            return Tools::reportUsageError(("soundbank " + command).c_str(), arguments.error);
        // parseToolArguments has already started after the command word, at index + 1.
        return building ? build(arguments) : list(arguments);
    }
    return Tools::reportUsageError("soundbank", "unknown command '" + command + "'");
}

} // namespace

int main(int argc, char** argv) {
    // The engine's runner is handed runCommandLine, and its status becomes the exit status.
    return Tools::RunEngineTool("soundbank", argc, argv, runCommandLine);
}
