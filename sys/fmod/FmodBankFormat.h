// The sound stand-in's own bank format, its careful reader and its writer (used by the
// `soundbank` tool). A bank file is little-endian: a header (magic "GSBK", format version, the
// digest of the key it was built with, the bank's identity, the parts it holds, the chunk
// count), then chunks of {tag, length, payload}. The parts are the structure (buses, VCAs,
// events, global parameters), the paths of its buses, VCAs and events, and the audio (the audio
// table and the sample blocks); one file may hold any of them. Objects are known by the 64-bit
// identity of their path, so a part finds the others of its bank in whatever order they load.
#pragma once

#include "sys/fmod/FmodCommon.h"
#include "sys/fmod/FmodDigest.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace FmodStandIn {

constexpr uint32_t BankFormatVersion = 1;

enum BankPart : uint32_t {
    BankPartStructure = 1,
    BankPartPaths = 2,
    BankPartAudio = 4,
    BankPartsAll = 7,
};

// A bus, VCA, event or parameter refers to texts by their index in the file's string table.
struct BankParameter {
    uint32_t name;
    float minimum;
    float maximum;
    float defaultValue;
    std::vector<uint32_t> labels; // label i sets the value i
};

struct BankBus {
    uint64_t id;
    int32_t parent; // an earlier bus of the table; -1 only for the first, the master bus
    float volume;
};

struct BankVca {
    uint64_t id;
    std::vector<uint32_t> buses; // indices into the bus table
};

enum BankEventFlag : uint32_t {
    BankEvent3D = 1,
    BankEventLooping = 2,
};

struct BankInstrument {
    bool programmer; // true: the text is the instrument's name; false: an audio table key
    uint32_t text;
};

struct BankEvent {
    uint64_t id;
    uint32_t flags;
    float volume;
    float minDistance; // above 0
    float maxDistance; // at least minDistance
    uint32_t bus;      // index into the bus table
    std::vector<BankParameter> parameters;
    std::vector<BankInstrument> instruments;
};

enum class BankPathKind : uint32_t { Bus = 0, Vca = 1, Event = 2 };

struct BankPath {
    BankPathKind kind;
    uint64_t id;
    uint32_t text;
};

struct BankAudioEntry {
    uint32_t key;
    uint32_t sample; // index into the samples
};

// A sample block: "GSMP", channels (u16, 1 or 2), bits per sample (u16, 16), frame rate (u32),
// frame count (u32), then the interleaved 16-bit frames, and nothing after them.
constexpr size_t SampleBlockHeaderSize = 16;
constexpr uint32_t SampleRateMinimum = 1000;
constexpr uint32_t SampleRateMaximum = 384000;

struct SampleFormat {
    uint16_t channels;
    uint32_t rate;
    uint32_t frames;
};

struct BankSample {
    SampleFormat format;
    std::vector<uint8_t> block; // the whole sample block, header included
};

struct BankContent {
    uint32_t version = BankFormatVersion;
    Digest keyDigest{};
    uint64_t identity = 0;
    uint32_t parts = 0;
    std::vector<std::string> strings;
    std::vector<BankBus> buses;
    std::vector<BankVca> vcas;
    std::vector<BankEvent> events;
    std::vector<BankParameter> globalParameters;
    std::vector<BankPath> paths;
    std::vector<BankAudioEntry> audio;
    std::vector<BankSample> samples;
};

// Reads a bank file's bytes, checking every count, index, offset and length against the data.
// FMOD_OK fills the content; FMOD_ERR_FORMAT means not a bank, FMOD_ERR_VERSION another format
// version, FMOD_ERR_FILE_BAD a damaged bank. On failure, `problem` (when given) says what was
// wrong and where.
FMOD_RESULT readBank(const uint8_t* bytes, size_t length, BankContent& content, std::string* problem);

// Checks one sample block as above; true fills the format.
bool readSampleBlock(const uint8_t* bytes, size_t length, SampleFormat& format);

// The file bytes of the content, holding the chunks of its parts. The content must be one that
// readBank accepts back (the tool builds it so).
std::vector<uint8_t> writeBank(const BankContent& content);

// A sample block of interleaved 16-bit frames.
std::vector<uint8_t> makeSampleBlock(uint16_t channels, uint32_t rate, const int16_t* frames,
                                     uint32_t frameCount);

// The 16-bit value of channel `channel` of frame `frame` of a checked block.
inline int16_t sampleValue(const uint8_t* block, uint16_t channels, uint32_t frame, uint16_t channel) {
    const uint8_t* at = block + SampleBlockHeaderSize + (size_t(frame) * channels + channel) * 2;
    return int16_t(uint16_t(at[0] | (at[1] << 8)));
}

} // namespace FmodStandIn
