// Banks: loading (read and checked without the lock, then merged into the system's tables),
// unloading, and the lookups by path and audio key that the loaded banks serve. Buses, VCAs and
// global parameters may be held by several banks and go with the last; events belong to one.
#include "sys/fmod/FmodStudioState.h"

#include <cstring>

using namespace FmodStandIn;

namespace {

// Turns a bank parameter, whose name and labels are indexes into the content's string table, into
// the system's form with the strings resolved. Labels keep their order in the bank.
ParameterInfo parameterInfo(const BankContent& content, const BankParameter& parameter) {
    ParameterInfo info{
        content.strings[parameter.name], parameter.minimum, parameter.maximum, parameter.defaultValue, {}};
    for (uint32_t label : parameter.labels)
        info.labels.push_back(content.strings[label]);
    return info;
}

// Copies a bank event into a definition that no longer needs the content. The flag bits become
// booleans, and the bus index into content.buses becomes the bus's id, so the definition stays
// valid after merging with other banks.
EventDefinition eventDefinition(const BankContent& content, const BankEvent& event) {
    EventDefinition definition;
    definition.id = event.id;
    definition.is3D = (event.flags & BankEvent3D) != 0;
    definition.looping = (event.flags & BankEventLooping) != 0;
    definition.volume = event.volume;
    definition.minDistance = event.minDistance;
    definition.maxDistance = event.maxDistance;
    definition.bus = content.buses[event.bus].id;
    for (const BankParameter& parameter : event.parameters)
        definition.parameters.push_back(parameterInfo(content, parameter));
    for (const BankInstrument& instrument : event.instruments)
        definition.instruments.push_back({instrument.programmer, content.strings[instrument.text]});
    return definition;
}

} // namespace

namespace FmodStandIn {

// Searches the loaded banks' path tables in load order, and the first bank holding the (kind,
// path) pair wins. A path can resolve while its object's part is not loaded, so callers must still
// look the id up in their own table.
bool StudioSystem::findPath(BankPathKind kind, const char* path, uint64_t& id) const {
    if (path == nullptr) return false;
    const std::pair<BankPathKind, std::string> key{kind, path};
    for (const std::unique_ptr<Bank>& bank : banks) {
        auto found = bank->paths.find(key);
        if (found == bank->paths.end()) continue;
        id = found->second;
        return true;
    }
    return false;
}

// Stops at the first bank whose audio table has the key. If that handle is no longer in `sounds`,
// the answer is null even if a later bank has the key.
Sound* StudioSystem::findAudio(const std::string& key) const {
    for (const std::unique_ptr<Bank>& bank : banks) {
        auto found = bank->audio.find(key);
        if (found == bank->audio.end()) continue;
        auto sound = sounds.find(found->second);
        return sound != sounds.end() ? sound->second.get() : nullptr;
    }
    return nullptr;
}

// Two steps: path to id, then id to description. A path known from a strings part whose events
// part is not loaded gives null.
EventDescription* StudioSystem::findEvent(const char* path) const {
    uint64_t id;
    if (!findPath(BankPathKind::Event, path, id)) return nullptr;
    auto found = descriptions.find(id);
    return found != descriptions.end() ? found->second.get() : nullptr;
}

// Every rejection happens before anything is registered, so a failed add leaves the system's
// tables as they were.
FMOD_RESULT StudioSystem::addBank(BankContent& content, Bank*& added) {
    // Parts are bits, so NAME.bank and NAME.strings.bank share an identity but not a part, and
    // both load. Loading either one a second time overlaps its own part and is refused.
    for (const std::unique_ptr<Bank>& bank : banks)
        if (bank->identity == content.identity && (bank->parts & content.parts) != 0)
            return FMOD_ERR_EVENT_ALREADY_LOADED;
    // Events belong to one bank, so an event id already held by any bank refuses the whole load.
    for (const BankEvent& event : content.events)
        if (descriptions.count(event.id) != 0) return FMOD_ERR_EVENT_ALREADY_LOADED;

    auto bank = std::make_unique<Bank>(this, content.identity, content.parts);
    bank->handle = registerHandle(HandleKind::Bank, bank.get());
    if (bank->handle == 0) return FMOD_ERR_MEMORY;

    // A bus can come from several banks: the first creates it, with that bank's volume and parent,
    // and each bank adds one to its count. A negative parent means none. Otherwise the parent
    // index is turned into the parent's id.
    for (const BankBus& source : content.buses) {
        std::unique_ptr<Bus>& bus = buses[source.id];
        if (bus == nullptr) {
            const bool hasParent = source.parent >= 0;
            bus.reset(new Bus{this, 0, source.id, hasParent,
                              hasParent ? content.buses[size_t(source.parent)].id : 0, source.volume});
            bus->handle = registerHandle(HandleKind::Bus, bus.get());
        }
        ++bus->banks;
        bank->buses.push_back(source.id);
    }
    // A VCA's bus set grows as the union over every bank naming it, stored as bus ids rather than
    // content indexes.
    for (const BankVca& source : content.vcas) {
        std::unique_ptr<Vca>& vca = vcas[source.id];
        if (vca == nullptr) {
            vca.reset(new Vca{this, 0, source.id, {}});
            vca->handle = registerHandle(HandleKind::Vca, vca.get());
        }
        for (uint32_t bus : source.buses)
            vca->buses.insert(content.buses[bus].id);
        ++vca->banks;
        bank->vcas.push_back(source.id);
    }
    // Descriptions are shared pointers, so instances that hold one keep it alive after the bank is
    // unloaded.
    for (const BankEvent& event : content.events) {
        auto description = std::make_shared<EventDescription>(this, eventDefinition(content, event));
        description->handle = registerHandle(HandleKind::EventDescription, description.get());
        descriptions[event.id] = std::move(description);
        bank->events.push_back(event.id);
    }
    // Globals are keyed by name, and the first bank's range and default are kept. Later banks only
    // add to the count.
    for (const BankParameter& source : content.globalParameters) {
        const std::string& name = content.strings[source.name];
        auto found = globals.find(name);
        if (found == globals.end())
            found =
                globals.emplace(name, GlobalParameter{parameterInfo(content, source), source.defaultValue})
                    .first;
        ++found->second.banks;
        bank->globalParameters.push_back(name);
    }
    for (const BankPath& path : content.paths)
        bank->paths[{path.kind, content.strings[path.text]}] = path.id;
    // Two keys may name one sample, which is then shared.
    std::vector<SampleRef> samples;
    // The sample blocks are moved out of `content`, which is left without them. The content is
    // consumed by this call.
    for (BankSample& source : content.samples)
        samples.push_back(std::make_shared<SampleData>(source.format, std::move(source.block)));
    // Each audio key gets its own Sound and handle, even when two keys point at one shared sample.
    // The bank maps key to handle, and the system maps handle to Sound.
    for (const BankAudioEntry& entry : content.audio) {
        const std::string& key = content.strings[entry.key];
        auto sound = std::make_unique<Sound>(this, key, samples[entry.sample], true);
        sound->handle = registerHandle(HandleKind::Sound, sound.get());
        bank->audio[key] = sound->handle;
        sounds[sound->handle] = std::move(sound);
    }
    // `added` stays valid after the move because `banks` owns the Bank through a unique_ptr.
    added = bank.get();
    banks.push_back(std::move(bank));
    return FMOD_OK;
}

// Events go first so that their instances are stopped and marked released while their descriptions
// are still found. Shared objects are then dropped only when their bank count reaches zero.
void StudioSystem::removeBank(Bank& bank) {
    for (uint64_t id : bank.events) {
        auto found = descriptions.find(id);
        if (found == descriptions.end()) continue;
        // Its instances stop at once and go at the next update, with their callbacks.
        for (auto& entry : instances) {
            EventInstance& instance = *entry.second;
            if (instance.description != found->second) continue;
            // Clearing startRequested keeps a start asked for before the unload from taking effect
            // at the next update.
            instance.released = true;
            instance.startRequested = false;
            requestStop(instance, FMOD_STUDIO_STOP_IMMEDIATE);
        }
        retireHandle(found->second->handle);
        descriptions.erase(found);
    }
    // The decrement happens only when the bus is found. The bus is erased only when the last bank
    // holding it is removed.
    for (uint64_t id : bank.buses) {
        auto found = buses.find(id);
        if (found == buses.end() || --found->second->banks > 0) continue;
        retireHandle(found->second->handle);
        buses.erase(found);
    }
    for (uint64_t id : bank.vcas) {
        auto found = vcas.find(id);
        if (found == vcas.end() || --found->second->banks > 0) continue;
        retireHandle(found->second->handle);
        vcas.erase(found);
    }
    for (const std::string& name : bank.globalParameters) {
        auto found = globals.find(name);
        if (found != globals.end() && --found->second.banks == 0) globals.erase(found);
    }
    // Voices keep their samples alive; only the sounds' handles go.
    for (const auto& entry : bank.audio) {
        retireHandle(entry.second);
        sounds.erase(entry.second);
    }
    retireHandle(bank.handle);
    // Erasing destroys the Bank that `bank` refers to, so this must stay the last step.
    for (auto it = banks.begin(); it != banks.end(); ++it) {
        if (it->get() != &bank) continue;
        banks.erase(it);
        break;
    }
}

} // namespace FmodStandIn

// Works in two locked sections: one to copy the file callbacks and the key digest, one to merge.
// Reading and checking the file happen between them, without the lock.
FMOD_RESULT FMOD_Studio_System_LoadBankFile(FMOD_STUDIO_SYSTEM* handle, const char* filename,
                                            FMOD_STUDIO_LOAD_BANK_FLAGS flags, FMOD_STUDIO_BANK** bank) {
    // The output is cleared before any check, so it is null on every failure.
    if (bank != nullptr) *bank = nullptr;
    if (filename == nullptr || bank == nullptr) return FMOD_ERR_INVALID_PARAM;
    if (flags != FMOD_STUDIO_LOAD_BANK_NORMAL) return FMOD_ERR_UNSUPPORTED;
    FileCallbacks files;
    bool keySet = false;
    Digest key{};
    FMOD_RESULT result = withInitialisedSystem(handle, HandleKind::StudioSystem, [&](StudioSystem& system) {
        files = system.files;
        keySet = system.keySet;
        key = system.key;
        return FMOD_OK;
    });
    if (result != FMOD_OK) return result;

    // The callbacks are the caller's code and the checks take time: neither holds the lock.
    std::vector<uint8_t> bytes;
    result = readFile(files, filename, 0, 0, bytes);
    if (result != FMOD_OK) return result;
    BankContent content;
    result = readBank(bytes.data(), bytes.size(), content, nullptr);
    if (result != FMOD_OK) return result;
    // Assigning an empty vector frees the file's bytes now, where clear() would keep the capacity
    // for the rest of the call.
    bytes = std::vector<uint8_t>();
    // With no key set, every bank is refused as FMOD_ERR_FORMAT, the same answer as a bank built
    // with another key.
    if (!keySet || content.keyDigest != key) return FMOD_ERR_FORMAT;

    // The system may have changed since the first section. addBank repeats its duplicate checks
    // under the lock, so of two loads of the same part racing here, one gets
    // FMOD_ERR_EVENT_ALREADY_LOADED.
    return withInitialisedSystem(handle, HandleKind::StudioSystem, [&](StudioSystem& system) {
        Bank* added = nullptr;
        const FMOD_RESULT addResult = system.addBank(content, added);
        if (addResult == FMOD_OK) *bank = asHandle<FMOD_STUDIO_BANK>(added->handle);
        return addResult;
    });
}

FMOD_RESULT FMOD_Studio_Bank_Unload(FMOD_STUDIO_BANK* handle) {
    return withObject<Bank>(handle, HandleKind::Bank, [](Bank& bank) {
        // removeBank destroys this Bank, so the lambda must touch nothing of it afterwards.
        bank.system->removeBank(bank);
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD_Studio_System_GetEvent(FMOD_STUDIO_SYSTEM* handle, const char* path,
                                        FMOD_STUDIO_EVENTDESCRIPTION** event) {
    // The output is cleared before the handle is checked, so it reads null on every failure, a bad
    // system handle included.
    if (event != nullptr) *event = nullptr;
    return withInitialisedSystem(handle, HandleKind::StudioSystem, [&](StudioSystem& system) {
        if (event == nullptr) return FMOD_ERR_INVALID_PARAM;
        if (path == nullptr) return FMOD_ERR_INVALID_STRING;
        EventDescription* description = system.findEvent(path);
        if (description == nullptr) return FMOD_ERR_EVENT_NOTFOUND;
        *event = asHandle<FMOD_STUDIO_EVENTDESCRIPTION>(description->handle);
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD_Studio_System_GetBus(FMOD_STUDIO_SYSTEM* handle, const char* path, FMOD_STUDIO_BUS** bus) {
    if (bus != nullptr) *bus = nullptr;
    return withInitialisedSystem(handle, HandleKind::StudioSystem, [&](StudioSystem& system) {
        if (bus == nullptr) return FMOD_ERR_INVALID_PARAM;
        if (path == nullptr) return FMOD_ERR_INVALID_STRING;
        uint64_t id;
        // Two misses answer the same code: a path no loaded bank names, and a path whose bus is
        // not loaded.
        if (!system.findPath(BankPathKind::Bus, path, id)) return FMOD_ERR_EVENT_NOTFOUND;
        auto found = system.buses.find(id);
        if (found == system.buses.end()) return FMOD_ERR_EVENT_NOTFOUND;
        *bus = asHandle<FMOD_STUDIO_BUS>(found->second->handle);
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD_Studio_System_GetVCA(FMOD_STUDIO_SYSTEM* handle, const char* path, FMOD_STUDIO_VCA** vca) {
    if (vca != nullptr) *vca = nullptr;
    return withInitialisedSystem(handle, HandleKind::StudioSystem, [&](StudioSystem& system) {
        if (vca == nullptr) return FMOD_ERR_INVALID_PARAM;
        if (path == nullptr) return FMOD_ERR_INVALID_STRING;
        uint64_t id;
        if (!system.findPath(BankPathKind::Vca, path, id)) return FMOD_ERR_EVENT_NOTFOUND;
        auto found = system.vcas.find(id);
        if (found == system.vcas.end()) return FMOD_ERR_EVENT_NOTFOUND;
        *vca = asHandle<FMOD_STUDIO_VCA>(found->second->handle);
        return FMOD_OK;
    });
}

// The info points into the sample's block in place, with its length. It stays usable only while
// the Sound, and so its sample, is loaded.
FMOD_RESULT FMOD_Studio_System_GetSoundInfo(FMOD_STUDIO_SYSTEM* handle, const char* key,
                                            FMOD_STUDIO_SOUND_INFO* info) {
    return withInitialisedSystem(handle, HandleKind::StudioSystem, [&](StudioSystem& system) {
        if (info == nullptr) return FMOD_ERR_INVALID_PARAM;
        if (key == nullptr) return FMOD_ERR_INVALID_STRING;
        const Sound* sound = system.findAudio(key);
        if (sound == nullptr) return FMOD_ERR_EVENT_NOTFOUND;
        *info = FMOD_STUDIO_SOUND_INFO{};
        info->name_or_data = reinterpret_cast<const char*>(sound->sample->block.data());
        info->mode = FMOD_OPENMEMORY_POINT;
        info->exinfo.cbsize = int(sizeof(FMOD_CREATESOUNDEXINFO));
        info->exinfo.length = unsigned(sound->sample->block.size());
        info->subsoundindex = 0;
        return FMOD_OK;
    });
}
