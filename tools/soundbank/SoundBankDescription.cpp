// Reading a description: every entry is taken in key order, so that the same description always
// gives the same bank, and every mistake is reported with the entry it was found in. Buses that a
// path implies ("bus:/a" for "bus:/a/b", and always the master bus) are added by themselves.
#include "tools/soundbank/SoundBankDescription.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxString.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace SoundBank {
namespace {

using FmodStandIn::BankContent;

// The root bus. It is also the prefix that every bus path must carry, and the point where the walk
// up to ancestors stops.
const char* const MasterBus = "bus:/";
// The instrument name for programmer instruments. readDescription refuses it as an audio key so
// the two cannot collide.
const char* const Programmer = "programmer";

// Reads typed values out of one entry, remembering the first mistake with the entry's name.
class EntryReader {
public:
    // `problem` refers to the caller's string, so every reader made during one readDescription
    // shares it. The first failure anywhere is the one kept.
    EntryReader(PuxDictionary* entry, std::string where, std::string& problem)
        : entry(entry), where(std::move(where)), problem(problem) {}

    // Later failures do not overwrite an earlier message. The result is always false, so callers
    // can `return in.fail(...)`.
    bool fail(const std::string& what) {
        if (problem.empty()) problem = where + ": " + what;
        return false;
    }

    // A null entry makes every getter behave as if the key were missing.
    PuxObject* value(const char* key) { return entry != nullptr ? entry->objectForCStringKey(key) : nullptr; }

    // A missing key succeeds and leaves `out` unchanged, which is how the struct defaults apply.
    // For example, an event without "volume" keeps 1.0.
    bool number(const char* key, float& out) {
        PuxObject* found = value(key);
        if (found == nullptr) return true;
        if (found->typeId() != PuxTypeNumber) return fail(std::string("'") + key + "' is not a number");
        out = found->floatValue();
        // `out` already holds the rejected value when this fails, but the caller then stops
        // anyway.
        if (!std::isfinite(out)) return fail(std::string("'") + key + "' is not a finite number");
        return true;
    }

    // Numbers and strings are both accepted. boolForKey converts the value, with the current `out`
    // as its fallback.
    bool flag(const char* key, bool& out) {
        PuxObject* found = value(key);
        if (found == nullptr) return true;
        if (found->typeId() != PuxTypeNumber && !found->isString())
            return fail(std::string("'") + key + "' is not a number or a yes or no");
        out = entry->boolForKey(key, out);
        return true;
    }

    bool text(const char* key, std::string& out) {
        PuxObject* found = value(key);
        if (found == nullptr) return true;
        if (!found->isString()) return fail(std::string("'") + key + "' is not a text");
        out = found->cString();
        return true;
    }

    // Items are appended and `out` is not cleared. A bad item stops the read after the earlier
    // items are already in.
    bool texts(const char* key, std::vector<std::string>& out) {
        PuxObject* found = value(key);
        if (found == nullptr) return true;
        if (found->typeId() != PuxTypeArray) return fail(std::string("'") + key + "' is not a list");
        for (PuxObject* item : *static_cast<PuxArray<PuxObject*>*>(found)) {
            if (item == nullptr || !item->isString())
                return fail(std::string("'") + key + "' holds something not a text");
            out.push_back(item->cString());
        }
        return true;
    }

    // The result is null both when the key is missing and when it has the wrong type. Only the
    // recorded problem tells the two apart.
    PuxDictionary* dictionary(const char* key) {
        PuxObject* found = value(key);
        if (found == nullptr) return nullptr;
        if (found->typeId() != PuxTypeDictionary) {
            fail(std::string("'") + key + "' is not a dictionary");
            return nullptr;
        }
        return static_cast<PuxDictionary*>(found);
    }

private:
    PuxDictionary* entry;
    std::string where;
    std::string& problem;
};

// Each entry of a dictionary of entries, in key order: the key and the entry (null when it is
// not itself a dictionary, which is reported).
template <class Visit>
bool forEachEntry(PuxDictionary* table, const char* tableName, std::string& problem, Visit visit) {
    // A null table stands for an absent section and succeeds, unless a problem is already
    // recorded. This makes a wrongly typed "parameters" reported by in.dictionary stop
    // readParameters here.
    if (table == nullptr) return problem.empty();
    // The keys are walked sorted, so the order of the results and the first error reported do not
    // depend on how the dictionary stores them.
    for (PuxString* key : *table->allKeys(true)) {
        PuxObject* value = table->objectForKey(key);
        if (value == nullptr || value->typeId() != PuxTypeDictionary) {
            problem = std::string(tableName) + ": '" + key->cString() + "' is not a dictionary";
            return false;
        }
        // A visitor returning false stops the walk at once, with the problem it recorded.
        if (!visit(std::string(key->cString()), static_cast<PuxDictionary*>(value))) return false;
    }
    return true;
}

bool hasPrefix(const std::string& text, const char* prefix) {
    // rfind from position 0 can only match at the start, so this is a prefix test.
    return text.rfind(prefix, 0) == 0;
}

// "kind:/a/b": the prefix, then names without empty parts; the prefix alone only for buses.
bool validPath(const std::string& path, const char* prefix, bool bare) {
    if (!hasPrefix(path, prefix)) return false;
    const std::string rest = path.substr(std::string(prefix).size());
    if (rest.empty()) return bare;
    if (rest.front() == '/' || rest.back() == '/') return false;
    return rest.find("//") == std::string::npos;
}

// For example, "bus:/a/b" gives "bus:/a", and "bus:/a" gives "bus:", which is mapped to the master
// bus. This expects a valid bus path other than "bus:/".
std::string parentPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string parent = path.substr(0, slash);
    return parent == "bus:" ? MasterBus : parent;
}

bool readParameter(const std::string& name, PuxDictionary* entry, const std::string& where,
                   ParameterEntry& parameter, std::string& problem) {
    // The label names the parameter in its scope, for example "event:/x parameter 'speed'", so
    // messages say where they come from.
    EntryReader in(entry, where + " parameter '" + name + "'", problem);
    parameter.name = name;
    if (!in.texts("labels", parameter.labels)) return false;
    // A labelled parameter runs over its labels' indices unless the range is given.
    if (!parameter.labels.empty()) parameter.maximum = float(parameter.labels.size() - 1);
    if (!in.number("min", parameter.minimum) || !in.number("max", parameter.maximum)) return false;
    // The default falls back to the minimum read just before, whether that minimum was given or
    // left at its default.
    parameter.defaultValue = parameter.minimum;
    if (!in.number("default", parameter.defaultValue)) return false;
    // For example, min 0, max 2 and default 3 fail. The numbers are already known to be finite
    // here.
    if (!(parameter.minimum <= parameter.defaultValue && parameter.defaultValue <= parameter.maximum))
        return in.fail("needs min <= default <= max");
    // The range must cover indices 0 to count-1. With three labels, max 1 fails, while min -1 and
    // max 5 pass.
    if (!parameter.labels.empty() &&
        (parameter.minimum > 0.0f || parameter.maximum < float(parameter.labels.size() - 1)))
        return in.fail("its range must hold every label's index");
    std::set<std::string> seen;
    for (const std::string& label : parameter.labels)
        if (!seen.insert(label).second) return in.fail("label '" + label + "' given twice");
    return true;
}

bool readParameters(PuxDictionary* table, const std::string& where, std::vector<ParameterEntry>& parameters,
                    std::string& problem) {
    // The temporary table name lives until forEachEntry returns, because it belongs to the same
    // full expression.
    return forEachEntry(table, (where + " parameters").c_str(), problem,
                        [&](const std::string& name, PuxDictionary* entry) {
                            ParameterEntry parameter;
                            if (!readParameter(name, entry, where, parameter, problem)) return false;
                            parameters.push_back(std::move(parameter));
                            return true;
                        });
}

bool checkVolume(EntryReader& in, float volume) {
    // The bounds 0 and 64 are both allowed. The failure goes through the reader so that the
    // message names the entry.
    return volume >= 0.0f && volume <= 64.0f ? true : in.fail("'volume' must lie between 0 and 64");
}

} // namespace

bool readDescription(PuxDictionary* dictionary, Description& description, std::string& problem) {
    // The outputs are reset so nothing is left from an earlier call. On failure the description
    // may be partly filled.
    description = Description{};
    problem.clear();
    EntryReader top(dictionary, "description", problem);
    // All five sections are fetched before the check. The shared problem keeps the first wrong
    // type found.
    PuxDictionary* buses = top.dictionary("buses");
    PuxDictionary* vcas = top.dictionary("vcas");
    PuxDictionary* events = top.dictionary("events");
    PuxDictionary* parameters = top.dictionary("parameters");
    PuxDictionary* audio = top.dictionary("audio");
    if (!problem.empty()) return false;
    // This dereferences `dictionary`, so it must not be null. Because keys are sorted, the first
    // unknown name in that order is the one reported.
    for (PuxString* key : *dictionary->allKeys(true)) {
        const std::string name = key->cString();
        if (name != "buses" && name != "vcas" && name != "events" && name != "parameters" && name != "audio")
            return top.fail("unknown entry '" + name + "'");
    }

    // Buses: the given ones with their volumes, then every ancestor their paths imply.
    std::map<std::string, float> busVolumes{{MasterBus, 1.0f}};
    // operator[] lets an explicit "bus:/" entry replace the master's default volume of 1.
    if (!forEachEntry(buses, "buses", problem, [&](const std::string& path, PuxDictionary* entry) {
            EntryReader in(entry, path, problem);
            if (!validPath(path, MasterBus, true)) return in.fail("not a bus path (\"bus:/name\")");
            float volume = 1.0f;
            if (!in.number("volume", volume) || !checkVolume(in, volume)) return false;
            busVolumes[path] = volume;
            return true;
        }))
        return false;

    // Audio keys, needed to check the instruments.
    std::set<std::string> keys;
    // A wrongly typed "audio" was already reported above, so null here means the section is
    // absent.
    if (audio != nullptr) {
        for (PuxString* key : *audio->allKeys(true)) {
            PuxObject* file = audio->objectForKey(key);
            const std::string name = key->cString();
            // Each value must be a non-empty string. Later, build relies on this when it looks at
            // the file name's first character.
            if (file == nullptr || !file->isString() || *file->cString() == 0)
                return top.fail("audio '" + name + "' does not name a WAV file");
            if (name == Programmer)
                return top.fail("audio key '" + name + "' is reserved for programmer instruments");
            // This sorted-key order is also the order of the sounds that build reads and
            // encodeBank indexes by position.
            description.audio.push_back(AudioEntry{name, file->cString()});
            // Audio is read before events because the set of keys is needed to check each event's
            // instruments.
            keys.insert(name);
        }
    }

    if (!forEachEntry(events, "events", problem, [&](const std::string& path, PuxDictionary* entry) {
            EntryReader in(entry, path, problem);
            if (!validPath(path, "event:/", false)) return in.fail("not an event path (\"event:/name\")");
            EventEntry event;
            event.path = path;
            if (!in.flag("is3D", event.is3D) || !in.flag("looping", event.looping) ||
                !in.number("volume", event.volume) || !in.number("minDistance", event.minDistance) ||
                !in.number("maxDistance", event.maxDistance) || !in.text("bus", event.bus) ||
                !in.texts("instruments", event.instruments) || !checkVolume(in, event.volume))
                return false;
            // This check applies even to 2-D events, so the distances must always satisfy 0 < min
            // <= max.
            if (!(event.minDistance > 0.0f && event.maxDistance >= event.minDistance))
                return in.fail("needs 0 < minDistance <= maxDistance");
            if (!validPath(event.bus, MasterBus, true))
                return in.fail("bus '" + event.bus + "' is not a bus path");
            // emplace does not overwrite, so a bus given in "buses" keeps its volume. That is why
            // buses are read first.
            busVolumes.emplace(event.bus, 1.0f);
            // Instruments keep their given order, and repeats are not refused.
            for (const std::string& instrument : event.instruments)
                if (instrument != Programmer && keys.count(instrument) == 0)
                    return in.fail("instrument '" + instrument +
                                   "' is neither an audio key nor \"programmer\"");
            // When "parameters" has the wrong type, in.dictionary records the problem and returns
            // null, and readParameters then fails through forEachEntry.
            if (!readParameters(in.dictionary("parameters"), path, event.parameters, problem)) return false;
            description.events.push_back(std::move(event));
            return true;
        }))
        return false;

    if (!forEachEntry(vcas, "vcas", problem, [&](const std::string& path, PuxDictionary* entry) {
            EntryReader in(entry, path, problem);
            if (!validPath(path, "vca:/", false)) return in.fail("not a VCA path (\"vca:/name\")");
            VcaEntry vca{path, {}};
            if (!in.texts("buses", vca.buses)) return false;
            for (const std::string& bus : vca.buses) {
                if (!validPath(bus, MasterBus, true)) return in.fail("bus '" + bus + "' is not a bus path");
                // A bus named only by a VCA exists with volume 1, exactly like one named only by
                // an event.
                busVolumes.emplace(bus, 1.0f);
            }
            description.vcas.push_back(std::move(vca));
            return true;
        }))
        return false;

    // Global parameters are checked last, under the scope name "global".
    if (!readParameters(parameters, "global", description.parameters, problem)) return false;

    // Every ancestor of a named bus exists; sorted paths put each parent before its children.
    std::vector<std::string> named;
    // The names are copied first, so the walk covers only the named buses while ancestors are
    // inserted into the same map.
    for (const auto& entry : busVolumes)
        named.push_back(entry.first);
    for (const std::string& path : named)
        for (std::string current = path; current != MasterBus;) {
            current = parentPath(current);
            busVolumes.emplace(current, 1.0f);
        }
    for (const auto& entry : busVolumes)
        description.buses.push_back(
            BusEntry{entry.first, entry.first == MasterBus ? "" : parentPath(entry.first), entry.second});
    return true;
}

namespace {

// Builds one file's string table: each text once, in the order first used.
class StringTable {
public:
    // `strings` belongs to the BankContent being built, and the table must not outlive it. Each
    // encodeBank call has its own table, so every split file numbers its own strings.
    explicit StringTable(std::vector<std::string>& strings) : strings(strings) {}
    // For example, interning "a", "b", "a" returns 0, 1, 0, and the list is left as ["a", "b"].
    uint32_t operator()(const std::string& text) {
        auto found = indices.find(text);
        if (found != indices.end()) return found->second;
        strings.push_back(text);
        return indices[text] = uint32_t(strings.size() - 1);
    }

private:
    std::vector<std::string>& strings;
    std::map<std::string, uint32_t> indices;
};

FmodStandIn::BankParameter encodeParameter(const ParameterEntry& entry, StringTable& intern) {
    // The name is interned first, then the labels in order. So interning order, and with it the
    // index values, follows the order of encoding.
    FmodStandIn::BankParameter parameter{
        intern(entry.name), entry.minimum, entry.maximum, entry.defaultValue, {}};
    for (const std::string& label : entry.labels)
        parameter.labels.push_back(intern(label));
    return parameter;
}

} // namespace

BankContent encodeBank(const Description& description, const std::vector<WaveSound>& sounds, uint32_t parts,
                       const FmodStandIn::Digest& keyDigest, uint64_t identity) {
    using namespace FmodStandIn;
    BankContent content;
    content.keyDigest = keyDigest;
    content.identity = identity;
    content.parts = parts;
    StringTable intern(content.strings);

    std::map<std::string, uint32_t> busIndex;
    // The indices are taken from the order of description.buses, so they match the positions in
    // content.buses whenever the structure part is written.
    for (size_t i = 0; i < description.buses.size(); ++i)
        busIndex[description.buses[i].path] = uint32_t(i);
    if (parts & BankPartStructure) {
        for (const BusEntry& bus : description.buses)
            content.buses.push_back(BankBus{pathIdentity(bus.path),
                                            bus.parent.empty() ? -1 : int32_t(busIndex.at(bus.parent)),
                                            bus.volume});
        for (const VcaEntry& entry : description.vcas) {
            BankVca vca{pathIdentity(entry.path), {}};
            for (const std::string& bus : entry.buses)
                vca.buses.push_back(busIndex.at(bus));
            content.vcas.push_back(std::move(vca));
        }
        for (const EventEntry& entry : description.events) {
            BankEvent event{};
            event.id = pathIdentity(entry.path);
            event.flags =
                (entry.is3D ? uint32_t(BankEvent3D) : 0u) | (entry.looping ? uint32_t(BankEventLooping) : 0u);
            event.volume = entry.volume;
            event.minDistance = entry.minDistance;
            event.maxDistance = entry.maxDistance;
            event.bus = busIndex.at(entry.bus);
            for (const ParameterEntry& parameter : entry.parameters)
                event.parameters.push_back(encodeParameter(parameter, intern));
            for (const std::string& instrument : entry.instruments)
                event.instruments.push_back(BankInstrument{instrument == Programmer, intern(instrument)});
            content.events.push_back(std::move(event));
        }
        for (const ParameterEntry& parameter : description.parameters)
            content.globalParameters.push_back(encodeParameter(parameter, intern));
    }
    if (parts & BankPartPaths) {
        for (const BusEntry& bus : description.buses)
            content.paths.push_back(BankPath{BankPathKind::Bus, pathIdentity(bus.path), intern(bus.path)});
        for (const VcaEntry& vca : description.vcas)
            content.paths.push_back(BankPath{BankPathKind::Vca, pathIdentity(vca.path), intern(vca.path)});
        for (const EventEntry& event : description.events)
            content.paths.push_back(
                BankPath{BankPathKind::Event, pathIdentity(event.path), intern(event.path)});
    }
    if (parts & BankPartAudio) {
        for (size_t i = 0; i < description.audio.size(); ++i) {
            // `sounds` must hold at least one sound per audio entry, in the same order, as build
            // prepares them.
            const WaveSound& sound = sounds[i];
            // The samples are counted over all channels. For example, 2000 values in stereo make
            // 1000 frames. `channels` must not be 0.
            const uint32_t frames = uint32_t(sound.samples.size() / sound.channels);
            content.samples.push_back(
                BankSample{SampleFormat{sound.channels, sound.rate, frames},
                           makeSampleBlock(sound.channels, sound.rate, sound.samples.data(), frames)});
            // The audio entry points at the sample just pushed, so each entry's index equals its
            // position.
            content.audio.push_back(BankAudioEntry{intern(description.audio[i].key), uint32_t(i)});
        }
    }
    return content;
}

} // namespace SoundBank
