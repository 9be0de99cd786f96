// The bank reader and writer. The reader trusts nothing: every count is checked against the bytes
// left before anything is reserved, every index against its table, every float for being finite
// and in range, and every chunk against the parts the header declares. The writer is its mirror.
#include "sys/fmod/FmodBankFormat.h"

#include <cmath>
#include <cstring>
#include <set>

namespace FmodStandIn {
namespace {

// Both magics are compared with memcmp and written as the first four bytes, with no terminator.
constexpr char BankMagic[4] = {'G', 'S', 'B', 'K'};
constexpr char SampleMagic[4] = {'G', 'S', 'M', 'P'};
// Magic 4, version 4, key digest 32, identity 8, parts 4 and chunk count 4 make 56 bytes before
// the first chunk.
constexpr size_t HeaderSize = 56;
// readVolume accepts volumes from 0 up to this bound, both inclusive.
constexpr float VolumeMaximum = 64.0f;

// Packs the first character into the lowest byte, so a tag written little-endian appears in the
// file with its characters in their written order.
constexpr uint32_t tagOf(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
           uint32_t(uint8_t(text[3])) << 24;
}

// Ties a chunk's tag to the header part bit that requires it. readBank refuses a chunk whose part
// is not declared, and refuses a bank that lacks a chunk whose part is declared.
struct ChunkKind {
    uint32_t tag;
    uint32_t part; // 0: the string table, which any part may need
};

constexpr ChunkKind StringsChunk{tagOf("STRS"), 0};
constexpr ChunkKind BusesChunk{tagOf("BUSS"), BankPartStructure};
constexpr ChunkKind VcasChunk{tagOf("VCAS"), BankPartStructure};
constexpr ChunkKind EventsChunk{tagOf("EVTS"), BankPartStructure};
constexpr ChunkKind GlobalParametersChunk{tagOf("GPRM"), BankPartStructure};
constexpr ChunkKind PathsChunk{tagOf("PATH"), BankPartPaths};
constexpr ChunkKind AudioChunk{tagOf("AUDI"), BankPartAudio};
constexpr ChunkKind SamplesChunk{tagOf("SMPL"), BankPartAudio};

// In reading order: the string table first, since the others refer to it; buses before the VCAs
// and events that name them; samples before the audio table.
constexpr ChunkKind ChunkOrder[] = {StringsChunk,          BusesChunk, VcasChunk,    EventsChunk,
                                    GlobalParametersChunk, PathsChunk, SamplesChunk, AudioChunk};

// Builds a four-character label for messages, lowest byte first, with '?' for any byte outside
// printable ASCII.
std::string hexTag(uint32_t tag) {
    char text[5];
    for (int i = 0; i < 4; ++i) {
        const char c = char(tag >> (8 * i));
        text[i] = (c >= 0x20 && c < 0x7f) ? c : '?';
    }
    text[4] = 0;
    return text;
}

// A cursor over a range of the file that fails, and stays failed, at the first problem.
class Reader {
public:
    // length covers only this range, so a chunk's reader cannot run into the next chunk. base is
    // used only to report offsets in the whole file.
    Reader(const uint8_t* bytes, size_t length, size_t base) : bytes(bytes), length(length), base(base) {}

    bool ok() const { return problem.empty(); }
    size_t remaining() const { return length - position; }
    bool atEnd() const { return position == length; }
    const std::string& failure() const { return problem; }

    bool fail(const std::string& what) {
        // Keeps only the first problem. Adding base makes the offset relative to the whole file.
        if (problem.empty()) problem = what + " at offset " + std::to_string(base + position);
        return false;
    }

    // Returns a pointer into the caller's buffer, so that buffer must outlive the pointer's use.
    const uint8_t* take(size_t count, const char* what) {
        if (!ok()) return nullptr;
        if (count > remaining()) {
            fail(std::string("truncated ") + what);
            return nullptr;
        }
        const uint8_t* at = bytes + position;
        position += count;
        return at;
    }

    uint16_t u16(const char* what) {
        const uint8_t* at = take(2, what);
        return at ? uint16_t(at[0] | at[1] << 8) : 0;
    }
    uint32_t u32(const char* what) {
        const uint8_t* at = take(4, what);
        return at ? uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24
                  : 0;
    }
    uint64_t u64(const char* what) {
        const uint64_t low = u32(what);
        return low | uint64_t(u32(what)) << 32;
    }
    float f32(const char* what) {
        const uint32_t bits = u32(what);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        // Rewinds over the value so the message's offset points at it rather than past it.
        // Infinities and NaNs both fail the reader.
        if (ok() && !std::isfinite(value)) {
            position -= 4;
            fail(std::string(what) + " that is not a finite number");
            return 0.0f;
        }
        return value;
    }

    // A count of entries of at least `entrySize` bytes each, which must all fit in what is left.
    uint32_t count(size_t entrySize, const char* what) {
        const uint32_t value = u32(what);
        // Example: with 100 bytes left and entrySize 16, a count of 6 passes and 7 fails. This
        // happens before any caller reserves or resizes.
        if (ok() && value > remaining() / entrySize) {
            position -= 4;
            fail(std::string(what) + " " + std::to_string(value) + " that the data cannot hold");
            return 0;
        }
        return value;
    }

    // An index below `limit`.
    uint32_t index(uint32_t limit, const char* what) {
        const uint32_t value = u32(what);
        // The same rewind as in f32, so the offset names the bad index itself.
        if (ok() && value >= limit) {
            position -= 4;
            fail(std::string(what) + " " + std::to_string(value) + " beyond its table of " +
                 std::to_string(limit));
            return 0;
        }
        return value;
    }

private:
    const uint8_t* bytes;
    size_t length;
    size_t base; // the range's offset in the file, for the messages
    size_t position = 0;
    std::string problem;
};

// Fills the referenced BankContent one chunk at a time. readBank calls readChunk in ChunkOrder, so
// the strings, buses and samples are in place before later chunks check indices against them.
class BankReader {
public:
    BankReader(BankContent& content) : content(content) {}

    bool readStrings(Reader& in) {
        // Each string costs at least its 4-byte length.
        const uint32_t count = in.count(4, "string count");
        content.strings.reserve(count);
        for (uint32_t i = 0; i < count && in.ok(); ++i) {
            const uint32_t length = in.count(1, "string length");
            const uint8_t* text = in.take(length, "string");
            if (text == nullptr) break;
            if (std::memchr(text, 0, length) != nullptr) return in.fail("a string holding a NUL byte");
            content.strings.emplace_back(reinterpret_cast<const char*>(text), length);
        }
        return in.ok();
    }

    // An index into the string table. Since that table is read first, every later chunk can refer
    // to any string in it.
    uint32_t stringIndex(Reader& in, const char* what) {
        return in.index(uint32_t(content.strings.size()), what);
    }

    bool readVolume(Reader& in, float& volume, const char* what) {
        volume = in.f32(what);
        if (in.ok() && (volume < 0.0f || volume > VolumeMaximum))
            return in.fail(std::string(what) + " out of range");
        return in.ok();
    }

    bool readParameter(Reader& in, BankParameter& parameter) {
        parameter.name = stringIndex(in, "parameter name");
        parameter.minimum = in.f32("parameter minimum");
        parameter.maximum = in.f32("parameter maximum");
        parameter.defaultValue = in.f32("parameter default");
        const uint32_t labels = in.count(4, "label count");
        if (!in.ok()) return false;
        // Both checks run only after every fixed field has been read successfully. Example: a
        // default of 5 in a range of 0 to 4 fails. Three labels set values 0, 1 and 2, so their
        // range must start at or below 0 and reach at least 2.
        if (!(parameter.minimum <= parameter.defaultValue && parameter.defaultValue <= parameter.maximum))
            return in.fail("a parameter whose default is outside its range");
        // Each label's index is the value it sets, so every index must lie in the range.
        if (labels > 0 && (parameter.minimum > 0.0f || parameter.maximum < float(labels - 1)))
            return in.fail("a parameter whose labels lie outside its range");
        parameter.labels.reserve(labels);
        for (uint32_t i = 0; i < labels && in.ok(); ++i)
            parameter.labels.push_back(stringIndex(in, "label"));
        return in.ok();
    }

    // A parameter's smallest record is five 4-byte values, hence 20. Names are compared by text,
    // so two parameters pointing at different string entries with equal text still count as
    // duplicates. The set is local, so the same name may appear in another event or among the
    // global parameters.
    bool readParameters(Reader& in, std::vector<BankParameter>& parameters) {
        const uint32_t count = in.count(20, "parameter count");
        parameters.resize(count);
        std::set<std::string> names;
        for (BankParameter& parameter : parameters) {
            if (!readParameter(in, parameter)) return false;
            if (!names.insert(content.strings[parameter.name]).second)
                return in.fail("a parameter named twice");
        }
        return in.ok();
    }

    bool readBuses(Reader& in) {
        const uint32_t count = in.count(16, "bus count");
        // The count check runs first. An empty table then fails because bus 0 must be the master.
        if (in.ok() && count == 0) return in.fail("a structure without a master bus");
        content.buses.resize(count);
        std::set<uint64_t> ids;
        for (uint32_t i = 0; i < count && in.ok(); ++i) {
            BankBus& bus = content.buses[i];
            bus.id = in.u64("bus id");
            // The parent is stored as signed, so -1, the only value bus 0 may have, survives the
            // u32 round trip. Bus 3 may name 0, 1 or 2.
            bus.parent = int32_t(in.u32("bus parent"));
            // Breaking here leaves the reader failed, so the final ok() returns false.
            if (!readVolume(in, bus.volume, "bus volume")) break;
            // Parents come first, so the buses form a tree with the first at its root.
            if (i == 0 ? bus.parent != -1 : (bus.parent < 0 || uint32_t(bus.parent) >= i))
                return in.fail("bus " + std::to_string(i) + " with a parent that is not an earlier bus");
            if (!ids.insert(bus.id).second) return in.fail("a bus listed twice");
        }
        return in.ok();
    }

    // A VCA is at least its 8-byte id and 4-byte bus count. Its bus indices are checked against
    // the bus chunk, which has already been read.
    bool readVcas(Reader& in) {
        const uint32_t count = in.count(12, "VCA count");
        content.vcas.resize(count);
        std::set<uint64_t> ids;
        for (BankVca& vca : content.vcas) {
            vca.id = in.u64("VCA id");
            const uint32_t buses = in.count(4, "VCA bus count");
            vca.buses.reserve(buses);
            for (uint32_t i = 0; i < buses && in.ok(); ++i)
                vca.buses.push_back(in.index(uint32_t(content.buses.size()), "VCA bus"));
            if (!in.ok()) return false;
            if (!ids.insert(vca.id).second) return in.fail("a VCA listed twice");
        }
        return in.ok();
    }

    bool readEvents(Reader& in) {
        // An event's fixed part is 36 bytes: the 8-byte id, then flags, volume, two distances,
        // bus, parameter count and instrument count at 4 bytes each.
        const uint32_t count = in.count(36, "event count");
        content.events.resize(count);
        std::set<uint64_t> ids;
        for (BankEvent& event : content.events) {
            event.id = in.u64("event id");
            event.flags = in.u32("event flags");
            // Only the 3D and looping bits may be set. Any other bit fails the whole bank.
            if (in.ok() && (event.flags & ~uint32_t(BankEvent3D | BankEventLooping)) != 0)
                return in.fail("unknown event flags");
            if (!readVolume(in, event.volume, "event volume")) return false;
            event.minDistance = in.f32("minimum distance");
            event.maxDistance = in.f32("maximum distance");
            // Needs a positive minimum and a maximum no smaller than it: 1 and 1 pass, while 0 and
            // 10 fail.
            if (in.ok() && !(event.minDistance > 0.0f && event.maxDistance >= event.minDistance))
                return in.fail("event distances out of order");
            event.bus = in.index(uint32_t(content.buses.size()), "event bus");
            if (!readParameters(in, event.parameters)) return false;
            const uint32_t instruments = in.count(8, "instrument count");
            event.instruments.resize(instruments);
            for (BankInstrument& instrument : event.instruments) {
                const uint32_t kind = in.u32("instrument kind");
                // Kind 1 sets programmer and kind 0 clears it. In either case the text is an index
                // into the string table.
                if (in.ok() && kind > 1) return in.fail("an unknown instrument kind");
                instrument.programmer = kind == 1;
                instrument.text = stringIndex(in, "instrument text");
            }
            if (!in.ok()) return false;
            // Duplicate ids are checked only after the whole event is read, so an earlier problem
            // in it is reported first.
            if (!ids.insert(event.id).second) return in.fail("an event listed twice");
        }
        return in.ok();
    }

    // Duplicates are keyed on kind and id together, so one id may carry one path per kind.
    bool readPaths(Reader& in) {
        const uint32_t count = in.count(16, "path count");
        content.paths.resize(count);
        std::set<std::pair<uint32_t, uint64_t>> seen;
        for (BankPath& path : content.paths) {
            const uint32_t kind = in.u32("path kind");
            if (in.ok() && kind > uint32_t(BankPathKind::Event)) return in.fail("an unknown path kind");
            path.kind = BankPathKind(kind);
            path.id = in.u64("path id");
            path.text = stringIndex(in, "path text");
            if (!in.ok()) return false;
            if (!seen.insert({kind, path.id}).second) return in.fail("a path listed twice");
        }
        return in.ok();
    }

    bool readSamples(Reader& in) {
        // Each sample needs its 4-byte length plus at least a block header. The block is validated
        // by readSampleBlock and then copied whole, header included.
        const uint32_t count = in.count(4 + SampleBlockHeaderSize, "sample count");
        content.samples.resize(count);
        for (BankSample& sample : content.samples) {
            const uint32_t length = in.count(1, "sample length");
            const uint8_t* block = in.take(length, "sample");
            if (block == nullptr) return false;
            if (!readSampleBlock(block, length, sample.format)) return in.fail("a damaged sample block");
            sample.block.assign(block, block + length);
        }
        return in.ok();
    }

    // Keys are compared by text, like parameter names. Several keys may point at the same sample.
    bool readAudio(Reader& in) {
        const uint32_t count = in.count(8, "audio table size");
        content.audio.resize(count);
        std::set<std::string> keys;
        for (BankAudioEntry& entry : content.audio) {
            entry.key = stringIndex(in, "audio key");
            entry.sample = in.index(uint32_t(content.samples.size()), "audio sample");
            if (!in.ok()) return false;
            if (!keys.insert(content.strings[entry.key]).second) return in.fail("an audio key listed twice");
        }
        return in.ok();
    }

    // Any tag not matched above is read as the audio table. readBank passes only tags from
    // ChunkOrder, whose last entry is the audio chunk.
    bool readChunk(uint32_t tag, Reader& in) {
        if (tag == StringsChunk.tag) return readStrings(in);
        if (tag == BusesChunk.tag) return readBuses(in);
        if (tag == VcasChunk.tag) return readVcas(in);
        if (tag == EventsChunk.tag) return readEvents(in);
        if (tag == GlobalParametersChunk.tag) return readParameters(in, content.globalParameters);
        if (tag == PathsChunk.tag) return readPaths(in);
        if (tag == SamplesChunk.tag) return readSamples(in);
        return readAudio(in);
    }

private:
    BankContent& content;
};

// Where a chunk's payload starts in the file and how long it is. present tells a found chunk apart
// from the zeroed default.
struct ChunkPlace {
    size_t offset;
    uint32_t length;
    bool present;
};

// Stores the message only when the caller asked for one, and passes the result code through.
FMOD_RESULT failWith(FMOD_RESULT result, std::string* problem, const std::string& what) {
    if (problem != nullptr) *problem = what;
    return result;
}

// The little-endian writer's helpers.
void putU16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}
void putU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}
void putU64(std::vector<uint8_t>& out, uint64_t value) {
    putU32(out, uint32_t(value));
    putU32(out, uint32_t(value >> 32));
}
void putF32(std::vector<uint8_t>& out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putU32(out, bits);
}

void putParameters(std::vector<uint8_t>& out, const std::vector<BankParameter>& parameters) {
    putU32(out, uint32_t(parameters.size()));
    for (const BankParameter& parameter : parameters) {
        putU32(out, parameter.name);
        putF32(out, parameter.minimum);
        putF32(out, parameter.maximum);
        putF32(out, parameter.defaultValue);
        putU32(out, uint32_t(parameter.labels.size()));
        for (uint32_t label : parameter.labels)
            putU32(out, label);
    }
}

// Writes one chunk's payload in the exact field order that its BankReader function reads. Any tag
// not matched is written as the audio table. Nothing is validated here, so content that breaks the
// reader's rules yields a bank that readBank refuses.
std::vector<uint8_t> chunkPayload(const BankContent& content, uint32_t tag) {
    std::vector<uint8_t> out;
    if (tag == StringsChunk.tag) {
        putU32(out, uint32_t(content.strings.size()));
        for (const std::string& text : content.strings) {
            putU32(out, uint32_t(text.size()));
            out.insert(out.end(), text.begin(), text.end());
        }
    } else if (tag == BusesChunk.tag) {
        putU32(out, uint32_t(content.buses.size()));
        for (const BankBus& bus : content.buses) {
            putU64(out, bus.id);
            putU32(out, uint32_t(bus.parent));
            putF32(out, bus.volume);
        }
    } else if (tag == VcasChunk.tag) {
        putU32(out, uint32_t(content.vcas.size()));
        for (const BankVca& vca : content.vcas) {
            putU64(out, vca.id);
            putU32(out, uint32_t(vca.buses.size()));
            for (uint32_t bus : vca.buses)
                putU32(out, bus);
        }
    } else if (tag == EventsChunk.tag) {
        putU32(out, uint32_t(content.events.size()));
        for (const BankEvent& event : content.events) {
            putU64(out, event.id);
            putU32(out, event.flags);
            putF32(out, event.volume);
            putF32(out, event.minDistance);
            putF32(out, event.maxDistance);
            putU32(out, event.bus);
            putParameters(out, event.parameters);
            putU32(out, uint32_t(event.instruments.size()));
            for (const BankInstrument& instrument : event.instruments) {
                putU32(out, instrument.programmer ? 1 : 0);
                putU32(out, instrument.text);
            }
        }
    } else if (tag == GlobalParametersChunk.tag) {
        putParameters(out, content.globalParameters);
    } else if (tag == PathsChunk.tag) {
        putU32(out, uint32_t(content.paths.size()));
        for (const BankPath& path : content.paths) {
            putU32(out, uint32_t(path.kind));
            putU64(out, path.id);
            putU32(out, path.text);
        }
    } else if (tag == SamplesChunk.tag) {
        putU32(out, uint32_t(content.samples.size()));
        for (const BankSample& sample : content.samples) {
            putU32(out, uint32_t(sample.block.size()));
            out.insert(out.end(), sample.block.begin(), sample.block.end());
        }
    } else {
        putU32(out, uint32_t(content.audio.size()));
        for (const BankAudioEntry& entry : content.audio) {
            putU32(out, entry.key);
            putU32(out, entry.sample);
        }
    }
    return out;
}

} // namespace

// After the magic it reads channels, bits, rate and frames, with base 4 so offsets stay relative
// to the block. It accepts only one or two channels of 16-bit samples at a rate in range. The
// payload must be exactly frames × channels × 2 bytes: stereo with 100 frames needs 400. The
// 64-bit product cannot overflow, since its largest value is about 2^34.
bool readSampleBlock(const uint8_t* bytes, size_t length, SampleFormat& format) {
    if (length < SampleBlockHeaderSize || std::memcmp(bytes, SampleMagic, 4) != 0) return false;
    Reader in(bytes + 4, SampleBlockHeaderSize - 4, 4);
    format.channels = in.u16("channels");
    const uint16_t bits = in.u16("bits");
    format.rate = in.u32("rate");
    format.frames = in.u32("frames");
    if (format.channels < 1 || format.channels > 2 || bits != 16) return false;
    if (format.rate < SampleRateMinimum || format.rate > SampleRateMaximum) return false;
    return uint64_t(format.frames) * format.channels * 2 == length - SampleBlockHeaderSize;
}

// Fails with FMOD_ERR_FORMAT for a wrong magic, FMOD_ERR_VERSION for another format version and
// FMOD_ERR_FILE_BAD for anything else, with the message in problem when one is given. content is
// reset first. On failure it holds whatever was read before the problem.
FMOD_RESULT readBank(const uint8_t* bytes, size_t length, BankContent& content, std::string* problem) {
    content = BankContent{};
    if (length < 4 || std::memcmp(bytes, BankMagic, 4) != 0)
        return failWith(FMOD_ERR_FORMAT, problem, "not a sound bank");
    if (length < HeaderSize) return failWith(FMOD_ERR_FILE_BAD, problem, "truncated header");
    Reader header(bytes + 4, HeaderSize - 4, 4);
    content.version = header.u32("version");
    if (content.version != BankFormatVersion)
        return failWith(FMOD_ERR_VERSION, problem,
                        "format version " + std::to_string(content.version) + ", not " +
                            std::to_string(BankFormatVersion));
    // The header length was checked above, so this take cannot return null.
    std::memcpy(content.keyDigest.data(), header.take(32, "key digest"), 32);
    content.identity = header.u64("identity");
    content.parts = header.u32("parts");
    const uint32_t chunkCount = header.u32("chunk count");
    // Parts must be a non-empty subset of BankPartsAll.
    if (content.parts == 0 || (content.parts & ~uint32_t(BankPartsAll)) != 0)
        return failWith(FMOD_ERR_FILE_BAD, problem, "unknown parts in the header");

    // Find every chunk first; the payloads are read afterwards in dependency order.
    ChunkPlace places[std::size(ChunkOrder)] = {};
    Reader chunks(bytes + HeaderSize, length - HeaderSize, HeaderSize);
    for (uint32_t i = 0; i < chunkCount; ++i) {
        const uint32_t tag = chunks.u32("chunk tag");
        const uint32_t chunkLength = chunks.count(1, "chunk length");
        // The payload's offset in the file is the header size plus what the chunk reader has
        // consumed, which already includes this chunk's tag and length. Example: the first chunk's
        // payload starts at 56 + 8 = 64.
        const size_t offset = HeaderSize + (length - HeaderSize - chunks.remaining());
        // A failed take ends the loop, and the ok() check below reports the problem.
        if (chunks.take(chunkLength, "chunk") == nullptr) break;
        size_t kind = 0;
        while (kind < std::size(ChunkOrder) && ChunkOrder[kind].tag != tag)
            ++kind;
        if (kind == std::size(ChunkOrder))
            return failWith(FMOD_ERR_FILE_BAD, problem, "unknown chunk " + hexTag(tag));
        if (ChunkOrder[kind].part != 0 && (content.parts & ChunkOrder[kind].part) == 0)
            return failWith(FMOD_ERR_FILE_BAD, problem, "chunk " + hexTag(tag) + " of a part the bank lacks");
        if (places[kind].present)
            return failWith(FMOD_ERR_FILE_BAD, problem, "chunk " + hexTag(tag) + " twice");
        places[kind] = ChunkPlace{offset, chunkLength, true};
    }
    if (!chunks.ok()) return failWith(FMOD_ERR_FILE_BAD, problem, chunks.failure());
    // The chunk count must account for every byte after the header.
    if (!chunks.atEnd()) return failWith(FMOD_ERR_FILE_BAD, problem, "bytes after the last chunk");

    BankReader reader(content);
    // This second pass follows ChunkOrder rather than file order, so chunks may appear in the file
    // in any order. Each chunk must also be consumed exactly, with no bytes left over.
    for (size_t kind = 0; kind < std::size(ChunkOrder); ++kind) {
        const uint32_t part = ChunkOrder[kind].part;
        const bool needed = part == 0 || (content.parts & part) != 0;
        if (needed && !places[kind].present)
            return failWith(FMOD_ERR_FILE_BAD, problem, "missing chunk " + hexTag(ChunkOrder[kind].tag));
        if (!needed) continue;
        Reader in(bytes + places[kind].offset, places[kind].length, places[kind].offset);
        if (!reader.readChunk(ChunkOrder[kind].tag, in))
            return failWith(FMOD_ERR_FILE_BAD, problem, in.failure());
        if (!in.atEnd()) {
            in.fail("bytes after the end of chunk " + hexTag(ChunkOrder[kind].tag));
            return failWith(FMOD_ERR_FILE_BAD, problem, in.failure());
        }
    }
    return FMOD_OK;
}

// Mirrors readBank: the header, then one chunk per included part in ChunkOrder. The string table
// is always written, since its part is 0. The version is written as stored, so content with
// another version produces a bank that readBank refuses.
std::vector<uint8_t> writeBank(const BankContent& content) {
    std::vector<uint8_t> out(BankMagic, BankMagic + 4);
    putU32(out, content.version);
    out.insert(out.end(), content.keyDigest.begin(), content.keyDigest.end());
    putU64(out, content.identity);
    putU32(out, content.parts);
    // The chunk count is unknown until the loop ends. A zero therefore goes in right after the
    // parts field and is overwritten little-endian afterwards.
    const size_t chunkCountAt = out.size();
    putU32(out, 0);
    uint32_t chunkCount = 0;
    for (const ChunkKind& kind : ChunkOrder) {
        if (kind.part != 0 && (content.parts & kind.part) == 0) continue;
        const std::vector<uint8_t> payload = chunkPayload(content, kind.tag);
        putU32(out, kind.tag);
        putU32(out, uint32_t(payload.size()));
        out.insert(out.end(), payload.begin(), payload.end());
        ++chunkCount;
    }
    for (int i = 0; i < 4; ++i)
        out[chunkCountAt + i] = uint8_t(chunkCount >> (8 * i));
    return out;
}

// frames must hold frameCount × channels values, which are read in order. Mono with 100 frames
// writes 200 bytes after the 16-byte header.
std::vector<uint8_t> makeSampleBlock(uint16_t channels, uint32_t rate, const int16_t* frames,
                                     uint32_t frameCount) {
    std::vector<uint8_t> out(SampleMagic, SampleMagic + 4);
    putU16(out, channels);
    putU16(out, 16);
    putU32(out, rate);
    putU32(out, frameCount);
    const size_t values = size_t(frameCount) * channels;
    out.reserve(out.size() + values * 2);
    for (size_t i = 0; i < values; ++i)
        putU16(out, uint16_t(frames[i]));
    return out;
}

} // namespace FmodStandIn
