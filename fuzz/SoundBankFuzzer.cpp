// Loads arbitrary bytes as a sound bank: through the bank reader alone, then through a studio
// system on the null output, served by file callbacks. A bank that loads is then played: every
// event it names is started, its parameters set, its buses and VCAs moved, its sounds made, and
// a few updates mixed, before it is unloaded. The seeds are built with the fuzzing key.
#include "sys/fmod/FmodBankFormat.h"
#include "sys/fmod/FmodCore.h"
#include "sys/fmod/FmodStandIn.h"
#include "sys/fmod/FmodStudio.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The current input is served to the studio system through the file callbacks below; it is set
// before each load and points into the fuzzer's buffer only for that call.
const uint8_t* servedBytes = nullptr;
size_t servedLength = 0;

// A read position kept for each open handle.
struct ServedFile {
    size_t position;
};

// Ignores the name: every open serves the current input, with its length narrowed to unsigned.
FMOD_RESULT openServed(const char*, unsigned int* size, void** handle, void*) {
    *size = unsigned(servedLength);
    *handle = new ServedFile{0};
    return FMOD_OK;
}

FMOD_RESULT closeServed(void* handle, void*) {
    delete static_cast<ServedFile*>(handle);
    return FMOD_OK;
}

// Copies what is left from the position, at most size bytes. For example, with length 100,
// position 90 and size 32, count is 10, read is set to 10, and end-of-data is returned because 10
// < 32; a position at or past the end gives 0.
FMOD_RESULT readServed(void* handle, void* buffer, unsigned int size, unsigned int* read, void*) {
    ServedFile* file = static_cast<ServedFile*>(handle);
    const size_t count =
        file->position < servedLength ? std::min<size_t>(size, servedLength - file->position) : 0;
    if (count > 0) std::memcpy(buffer, servedBytes + file->position, count);
    file->position += count;
    *read = unsigned(count);
    return count < size ? FMOD_ERR_FILE_ENDOFDATA : FMOD_OK;
}

// The position may be set past the end; readServed then returns no bytes.
FMOD_RESULT seekServed(void* handle, unsigned int position, void*) {
    static_cast<ServedFile*>(handle)->position = position;
    return FMOD_OK;
}

void quiet(const char*) {}

// One system for the whole run, released at exit so that the leak check finds nothing held.
struct FuzzSystem {
    FuzzSystem();
    ~FuzzSystem() { FMOD_Studio_System_Release(system); }
    FMOD_STUDIO_SYSTEM* system = nullptr;
};

// The log function is set before anything can log. The output and the advanced settings, which
// carry the key that the seeds are built with, are given before Initialize, and the file callbacks
// are installed on the core system afterwards.
FuzzSystem::FuzzSystem() {
    FmodStandIn_SetLogFunction(quiet);
    if (FMOD_Studio_System_Create(&system, FMOD_VERSION) != FMOD_OK) std::abort();
    FmodStandIn_SetOutput(system, FmodStandInOutputNull);
    FMOD_STUDIO_ADVANCEDSETTINGS settings{};
    settings.cbsize = sizeof settings;
    settings.encryptionkey = "fuzz key";
    if (FMOD_Studio_System_SetAdvancedSettings(system, &settings) != FMOD_OK) std::abort();
    if (FMOD_Studio_System_Initialize(system, 4, FMOD_STUDIO_INIT_NORMAL, FMOD_INIT_NORMAL, nullptr) !=
        FMOD_OK)
        std::abort();
    FMOD_SYSTEM* core = nullptr;
    FMOD_Studio_System_GetCoreSystem(system, &core);
    FMOD_System_SetFileSystem(core, openServed, closeServed, readServed, seekServed, nullptr, nullptr, 64);
}

// Releases a sound only for the destroy-programmer-sound type; every call returns
// FMOD_ERR_EVENT_NOTFOUND.
FMOD_RESULT programmerSounds(FMOD_STUDIO_EVENT_CALLBACK_TYPE type, FMOD_STUDIO_EVENTINSTANCE*,
                             void* parameters) {
    auto* properties = static_cast<FMOD_STUDIO_PROGRAMMER_SOUND_PROPERTIES*>(parameters);
    if (type == FMOD_STUDIO_EVENT_CALLBACK_DESTROY_PROGRAMMER_SOUND) FMOD_Sound_Release(properties->sound);
    return FMOD_ERR_EVENT_NOTFOUND;
}

// The paths, events and audio entries found by the bank reader drive the calls; a name the system
// does not find is skipped.
void play(FMOD_STUDIO_SYSTEM* system, const FmodStandIn::BankContent& content) {
    using FmodStandIn::BankPathKind;
    FMOD_SYSTEM* core = nullptr;
    FMOD_Studio_System_GetCoreSystem(system, &core);
    for (const FmodStandIn::BankPath& path : content.paths) {
        const char* text = content.strings[path.text].c_str();
        if (path.kind == BankPathKind::Event) {
            FMOD_STUDIO_EVENTDESCRIPTION* description = nullptr;
            if (FMOD_Studio_System_GetEvent(system, text, &description) != FMOD_OK) continue;
            FMOD_Studio_EventDescription_SetCallback(description, programmerSounds, 0x180);
            FMOD_STUDIO_EVENTINSTANCE* instance = nullptr;
            FMOD_Studio_EventDescription_CreateInstance(description, &instance);
            // Position (3, 0, 4), no velocity, forward +z and up +y, which are orthogonal unit
            // vectors.
            FMOD_3D_ATTRIBUTES attributes{{3, 0, 4}, {}, {0, 0, 1}, {0, 1, 0}};
            FMOD_Studio_EventInstance_Set3DAttributes(instance, &attributes);
            for (const FmodStandIn::BankEvent& event : content.events)
                for (const FmodStandIn::BankParameter& parameter : event.parameters) {
                    // Only the parameters of the event whose id matches this path are set; a
                    // labelled parameter is also set by its last label.
                    if (event.id != path.id) continue;
                    const char* name = content.strings[parameter.name].c_str();
                    FMOD_Studio_EventInstance_SetParameterByName(instance, name, 0.5f, 0);
                    if (!parameter.labels.empty())
                        FMOD_Studio_EventInstance_SetParameterByNameWithLabel(
                            instance, name, content.strings[parameter.labels.back()].c_str(), 0);
                }
            FMOD_Studio_EventInstance_Start(instance);
            // Releasing right after starting leaves the instance to the system, which frees it
            // once it ends.
            FMOD_Studio_EventInstance_Release(instance);
        } else if (path.kind == BankPathKind::Bus) {
            FMOD_STUDIO_BUS* bus = nullptr;
            if (FMOD_Studio_System_GetBus(system, text, &bus) != FMOD_OK) continue;
            FMOD_Studio_Bus_SetVolume(bus, 0.5f);
            float volume, final;
            FMOD_Studio_Bus_GetVolume(bus, &volume, &final);
        } else {
            FMOD_STUDIO_VCA* vca = nullptr;
            if (FMOD_Studio_System_GetVCA(system, text, &vca) == FMOD_OK)
                FMOD_Studio_VCA_SetVolume(vca, 0.5f);
        }
    }
    for (const FmodStandIn::BankParameter& parameter : content.globalParameters)
        FMOD_Studio_System_SetParameterByName(system, content.strings[parameter.name].c_str(), 1.0f, 0);
    for (const FmodStandIn::BankAudioEntry& entry : content.audio) {
        FMOD_STUDIO_SOUND_INFO info;
        // Each audio key is looked up, and a sound is made from its info and released at once;
        // keys without info are skipped.
        if (FMOD_Studio_System_GetSoundInfo(system, content.strings[entry.key].c_str(), &info) != FMOD_OK)
            continue;
        FMOD_SOUND* sound = nullptr;
        if (FMOD_System_CreateSound(core, info.name_or_data, info.mode, &info.exinfo, &sound) == FMOD_OK)
            FMOD_Sound_Release(sound);
    }
    // Three updates let the started events, parameters and volumes be mixed on the null output.
    for (int i = 0; i < 3; ++i)
        FMOD_Studio_System_Update(system);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzSystem fuzzSystem;
    FMOD_STUDIO_SYSTEM* system = fuzzSystem.system;
    FmodStandIn::BankContent content;
    std::string problem;
    const FMOD_RESULT read = FmodStandIn::readBank(data, size, content, &problem);
    // The reader's result and its problem text must agree: success with no text, and failure with
    // text.
    if ((read == FMOD_OK) != problem.empty()) std::abort();

    // Set before the load, since the load opens and reads through the served callbacks.
    servedBytes = data;
    servedLength = size;
    FMOD_STUDIO_BANK* bank = nullptr;
    const FMOD_RESULT loaded =
        FMOD_Studio_System_LoadBankFile(system, "fuzz.bank", FMOD_STUDIO_LOAD_BANK_NORMAL, &bank);
    // The system reads with the same reader: it may refuse a bank the reader took (another key,
    // already loaded), never take one the reader refused.
    if (loaded == FMOD_OK && read != FMOD_OK) std::abort();
    if (loaded != FMOD_OK) return 0;
    play(system, content);
    // Unloading a bank that loaded must succeed; the update that follows processes the unload
    // before the next input.
    if (FMOD_Studio_Bank_Unload(bank) != FMOD_OK) std::abort();
    FMOD_Studio_System_Update(system);
    return 0;
}
