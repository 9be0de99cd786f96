// Inside the sound stand-in: the objects behind the handles (studio system, banks, event
// descriptions and instances, buses, VCAs, sounds, channels) and the studio system's state. Every
// field is guarded by the stand-in's lock (FmodHandles.h) unless its comment says otherwise.
#pragma once

#include "sys/fmod/FmodBankFormat.h"
#include "sys/fmod/FmodFileAccess.h"
#include "sys/fmod/FmodHandles.h"
#include "sys/fmod/FmodMemory.h"
#include "sys/fmod/FmodMixer.h"
#include "sys/fmod/FmodOutput.h"
#include "sys/fmod/FmodStandIn.h"
#include "sys/fmod/FmodStudio.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace FmodStandIn {

class StudioSystem;

struct Sound {
    Sound(StudioSystem* system, std::string name, SampleRef sample, bool ownedByBank);
    StudioSystem* system;
    uintptr_t handle = 0;
    std::string name;
    SampleRef sample;
    bool ownedByBank; // a sound of an audio table: its bank frees it, the caller may not
    CountedBytes counted;
};

struct ParameterInfo {
    std::string name;
    float minimum;
    float maximum;
    float defaultValue;
    std::vector<std::string> labels;
};

struct EventDefinition {
    struct Instrument {
        bool programmer;
        std::string text; // the audio key, or the programmer instrument's name
    };
    uint64_t id;
    bool is3D;
    bool looping;
    float volume;
    float minDistance;
    float maxDistance;
    uint64_t bus;
    std::vector<ParameterInfo> parameters;
    std::vector<Instrument> instruments;
};

// Shared with the instances, which may outlive the description's bank by the time their last
// callbacks take.
struct EventDescription {
    EventDescription(StudioSystem* system, EventDefinition definition);
    StudioSystem* system;
    uintptr_t handle = 0;
    EventDefinition definition;
    FMOD_STUDIO_EVENT_CALLBACK callback = nullptr;
    FMOD_STUDIO_EVENT_CALLBACK_TYPE callbackMask = 0;
    CountedBytes counted;
};

struct Bus {
    StudioSystem* system;
    uintptr_t handle = 0;
    uint64_t id;
    bool hasParent;
    uint64_t parent;
    float authoredVolume;
    float volume = 1.0f;
    bool paused = false;
    bool muted = false;
    int banks = 0; // the loaded banks that hold it; it goes with the last
};

struct Vca {
    StudioSystem* system;
    uintptr_t handle = 0;
    uint64_t id;
    std::set<uint64_t> buses;
    float volume = 1.0f;
    int banks = 0;
};

struct GlobalParameter {
    ParameterInfo info;
    float value;
    int banks = 0;
};

// One sounding instrument of an instance.
struct InstanceVoice {
    uint64_t id = 0; // the mixer's voice; 0 until the next update starts it
    SampleRef sample;
    uintptr_t sound = 0;
    bool finished = false;
};

// A programmer instrument of a started instance.
struct ProgrammerSlot {
    std::string name;
    bool pending = false;    // its create callback has not answered yet
    bool handedOver = false; // the create callback gave a sound, which the destroy callback gets back
    uintptr_t sound = 0;
};

struct EventInstance {
    EventInstance(StudioSystem* system, std::shared_ptr<EventDescription> description, uint64_t order);
    enum class State { Idle, Playing, Stopping };

    StudioSystem* system;
    uintptr_t handle = 0;
    std::shared_ptr<EventDescription> description;
    uint64_t order; // creation order, the order in which updates visit instances
    float volume = 1.0f;
    FMOD_3D_ATTRIBUTES attributes;
    void* userData = nullptr;
    std::vector<float> parameters; // by the index of the description's parameters
    State state = State::Idle;
    bool startRequested = false;
    bool stopRequested = false;
    FMOD_STUDIO_STOP_MODE stopMode = FMOD_STUDIO_STOP_ALLOWFADEOUT;
    bool released = false;
    bool dying = false; // its destruction is queued; it only waits for its last callbacks
    std::vector<InstanceVoice> voices;
    std::vector<ProgrammerSlot> programmerSlots;
    CountedBytes counted;
};

struct Bank {
    Bank(StudioSystem* system, uint64_t identity, uint32_t parts);
    StudioSystem* system;
    uintptr_t handle = 0;
    uint64_t identity;
    uint32_t parts;
    // What the bank lends to the system's tables, taken back when it unloads.
    std::vector<uint64_t> buses;
    std::vector<uint64_t> vcas;
    std::vector<uint64_t> events;
    std::vector<std::string> globalParameters;
    std::map<std::pair<BankPathKind, std::string>, uint64_t> paths;
    std::map<std::string, uintptr_t> audio; // key to the bank's sound
    CountedBytes counted;
};

struct Channel {
    StudioSystem* system;
    int index;
    uintptr_t handle = 0;
};

// A callback due, or only the freeing of an instance once its earlier callbacks have run (then
// `callback` is null).
struct PendingCallback {
    FMOD_STUDIO_EVENT_CALLBACK callback = nullptr;
    FMOD_STUDIO_EVENT_CALLBACK_TYPE type = 0;
    uintptr_t instance = 0;
    std::string name;    // programmer instrument
    uintptr_t sound = 0; // destroy-programmer-sound: the sound handed over
    size_t slot = 0;     // programmer slot of the instance
    bool freeAfter = false;
};

// The worker that delivers callbacks in the order the updates queued them, when asked to.
class CallbackWorker {
public:
    explicit CallbackWorker(StudioSystem& system);
    ~CallbackWorker();
    CallbackWorker(const CallbackWorker&) = delete;
    CallbackWorker& operator=(const CallbackWorker&) = delete;

    void post(std::vector<PendingCallback> batch);
    // Finishes the batch in hand and ends; batches not begun are dropped.
    void stop();

private:
    void run();

    StudioSystem& system;
    std::mutex queueLock;
    std::condition_variable wake;
    std::deque<std::vector<PendingCallback>> queue; // guarded by queueLock
    bool stopping = false;                          // guarded by queueLock
    std::thread thread;
};

class StudioSystem {
public:
    StudioSystem();
    ~StudioSystem();

    // Lookups by path, in the order the banks loaded; null when unknown.
    bool findPath(BankPathKind kind, const char* path, uint64_t& id) const;
    Sound* findAudio(const std::string& key) const;
    EventDescription* findEvent(const char* path) const;

    // Banks (FmodStudioBanks.cpp).
    // Takes the content's sample blocks.
    FMOD_RESULT addBank(BankContent& content, Bank*& bank);
    void removeBank(Bank& bank);

    // Playback (FmodStudioPlayback.cpp): one update's work under the lock, and the callbacks it
    // queued, delivered without it.
    void step(std::vector<PendingCallback>& batch);
    void mixNullOutput(double seconds);
    void deliver(std::vector<PendingCallback>& batch);
    // The gain a bus chain gives, whether it is paused, whether muted.
    float busGain(uint64_t bus, bool* paused, bool* muted) const;
    bool busIsBelow(uint64_t bus, uint64_t ancestor) const;
    void requestStop(EventInstance& instance, FMOD_STUDIO_STOP_MODE mode);

    // Frees an instance now: its handle answers FMOD_ERR_INVALID_HANDLE from here on.
    void freeInstance(EventInstance& instance);
    // Frees every object at release.
    void freeEverything();

    uintptr_t handle = 0;
    uintptr_t coreHandle = 0;
    bool initialised = false;
    bool keySet = false;
    Digest key{};
    FMOD_STUDIO_ADVANCEDSETTINGS settings;
    FileCallbacks files;

    FmodStandInOutput requestedOutput = FmodStandInOutputAutomatic;
    FmodStandInOutput output = FmodStandInOutputAutomatic;
    float updateStep = 1.0f / 60.0f;
    double nullSeconds = 0.0; // time the null output was told to mix, in total
    uint64_t nullFrames = 0;  // frames it mixed for it
    bool workerRequested = false;

    std::unique_ptr<Mixer> mixer;
    SdlOutput sdl;
    WavCapture capture;
    std::unique_ptr<CallbackWorker> worker;

    std::vector<std::unique_ptr<Bank>> banks; // in load order
    std::map<uint64_t, std::shared_ptr<EventDescription>> descriptions;
    std::map<uint64_t, std::unique_ptr<Bus>> buses;
    std::map<uint64_t, std::unique_ptr<Vca>> vcas;
    std::map<std::string, GlobalParameter> globals;
    std::map<uintptr_t, std::unique_ptr<Sound>> sounds;
    std::map<uint64_t, std::unique_ptr<EventInstance>> instances; // by creation order
    std::vector<std::unique_ptr<Channel>> channels;
    uint64_t nextInstanceOrder = 1;
    uint64_t nextVoice = 1;

    FMOD_3D_ATTRIBUTES listener;

    float updateUsage = 0.0f;
    bool updatedBefore = false;
    std::chrono::steady_clock::time_point lastUpdate;
};

// Defaults of 3-D attributes: at the origin, facing +z with +y up.
FMOD_3D_ATTRIBUTES defaultAttributes();

// Sends a one-line report to the installed log function, or standard error. Never call it with
// the stand-in's lock held: the function is the caller's.
void logLine(const std::string& line);

bool finiteVector(const FMOD_VECTOR& vector);
bool finiteAttributes(const FMOD_3D_ATTRIBUTES& attributes);

// The parameter of that name, or null.
const ParameterInfo* findParameter(const std::vector<ParameterInfo>& parameters, const char* name,
                                   size_t* index);
// Sets a value, clamped to the parameter's range; FMOD_ERR_INVALID_FLOAT for one not finite.
FMOD_RESULT setParameterValue(const ParameterInfo& parameter, float value, float& stored);
FMOD_RESULT setParameterLabel(const ParameterInfo& parameter, const char* label, float& stored);

// Runs `body` on the object behind a live handle of that kind, under the stand-in's lock; an
// unknown or freed handle answers FMOD_ERR_INVALID_HANDLE.
template <class Object, class Handle, class Body>
FMOD_RESULT withObject(Handle* handle, HandleKind kind, Body body) {
    std::lock_guard<std::mutex> guard(standInLock());
    Object* object = lookup<Object>(handle, kind);
    if (object == nullptr) return FMOD_ERR_INVALID_HANDLE;
    return body(*object);
}

// The same for a studio or core system, which must also be initialised.
template <class Handle, class Body>
FMOD_RESULT withInitialisedSystem(Handle* handle, HandleKind kind, Body body) {
    return withObject<StudioSystem>(handle, kind, [&](StudioSystem& system) {
        if (!system.initialised) return FMOD_ERR_STUDIO_UNINITIALIZED;
        return body(system);
    });
}

} // namespace FmodStandIn
