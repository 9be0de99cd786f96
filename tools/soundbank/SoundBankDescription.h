// A sound bank's description as the `soundbank` tool reads it from a dictionary file, and its
// encoding into the parts of a bank. The description names buses, VCAs, events, global
// parameters and the audio table (key to WAV file); see the tool's help for the form.
#pragma once

#include "sys/fmod/FmodBankFormat.h"
#include "tools/soundbank/WaveFile.h"

#include <string>
#include <vector>

class PuxDictionary;

namespace SoundBank {

struct ParameterEntry {
    std::string name;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float defaultValue = 0.0f;
    std::vector<std::string> labels;
};

struct BusEntry {
    std::string path;
    std::string parent; // empty for the master bus "bus:/"
    float volume = 1.0f;
};

struct VcaEntry {
    std::string path;
    std::vector<std::string> buses;
};

struct EventEntry {
    std::string path;
    bool is3D = false;
    bool looping = false;
    float volume = 1.0f;
    float minDistance = 1.0f;
    float maxDistance = 20.0f;
    std::string bus = "bus:/";
    std::vector<ParameterEntry> parameters;
    std::vector<std::string> instruments; // audio keys, or "programmer"
};

struct AudioEntry {
    std::string key;
    std::string file; // as written, relative to the description's folder
};

struct Description {
    std::vector<BusEntry> buses; // the master bus first, every parent before its children
    std::vector<VcaEntry> vcas;
    std::vector<EventEntry> events;
    std::vector<ParameterEntry> parameters;
    std::vector<AudioEntry> audio;
};

// Reads and checks a description. False, with what was wrong and where in `problem`.
bool readDescription(PuxDictionary* dictionary, Description& description, std::string& problem);

// The content of the parts asked for (FmodStandIn::BankPart bits), with the sounds of the audio
// table in its order.
FmodStandIn::BankContent encodeBank(const Description& description, const std::vector<WaveSound>& sounds,
                                    uint32_t parts, const FmodStandIn::Digest& keyDigest, uint64_t identity);

} // namespace SoundBank
