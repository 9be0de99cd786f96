// The studio system's life: creation, settings, start-up with the choice of output, the update,
// release, and the stand-in's own controls. Callbacks of an update are delivered after the lock
// is dropped, on the caller's thread or by the system's worker.
#include "sys/fmod/FmodStudioState.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace FmodStandIn;

namespace FmodStandIn {
namespace {

std::atomic<FmodStandInLogFunction> logFunction{nullptr};
// While this holds anything other than FMOD_OK, each FMOD_Studio_System_Create returns it before
// allocating anything; storing FMOD_OK again turns the injected failure off.
std::atomic<FMOD_RESULT> createFailure{FMOD_OK};
// Copied into workerRequested of each system created afterwards; systems that already exist keep
// their own setting, which FmodStandIn_SetCallbackThread can still change before Initialize.
std::atomic<bool> defaultWorker{false};

} // namespace

// The log function receives a pointer into line, valid only for the duration of the call; the
// stderr path appends the newline itself.
void logLine(const std::string& line) {
    if (FmodStandInLogFunction function = logFunction.load())
        function(line.c_str());
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

// Position and velocity stay zeroed, forward is +z and up is +y, giving two perpendicular unit
// axes; both the listener and every new event instance start from this.
FMOD_3D_ATTRIBUTES defaultAttributes() {
    FMOD_3D_ATTRIBUTES attributes{};
    attributes.forward = FMOD_VECTOR{0.0f, 0.0f, 1.0f};
    attributes.up = FMOD_VECTOR{0.0f, 1.0f, 0.0f};
    return attributes;
}

// counted is the object's size plus the name's byte length, so a 5-byte name adds 5; it reads
// this->name because the parameter has already been moved into the member.
Sound::Sound(StudioSystem* system, std::string name, SampleRef sample, bool ownedByBank)
    : system(system), name(std::move(name)), sample(std::move(sample)), ownedByBank(ownedByBank),
      counted(sizeof(Sound) + this->name.size()) {}

EventDescription::EventDescription(StudioSystem* system, EventDefinition definition)
    : system(system), definition(std::move(definition)), counted(sizeof(EventDescription)) {}

// this->description is read because the argument has been moved. Parameters are pushed in
// definition order, so instance parameter i always holds the value for definition.parameters[i],
// starting at its default.
EventInstance::EventInstance(StudioSystem* system, std::shared_ptr<EventDescription> description,
                             uint64_t order)
    : system(system), description(std::move(description)), order(order), attributes(defaultAttributes()),
      counted(sizeof(EventInstance)) {
    for (const ParameterInfo& parameter : this->description->definition.parameters)
        parameters.push_back(parameter.defaultValue);
}

Bank::Bank(StudioSystem* system, uint64_t identity, uint32_t parts)
    : system(system), identity(identity), parts(parts), counted(sizeof(Bank)) {}

// The thread starts in the initialiser list and waits in run() for batches; it uses the system
// reference, so it must be stopped before the system goes away, as Release does.
CallbackWorker::CallbackWorker(StudioSystem& system) : system(system), thread([this] { run(); }) {}

// stop() can run twice, once from Release and once here when the worker is reset; the second call
// finds the thread no longer joinable and skips the join.
CallbackWorker::~CallbackWorker() {
    stop();
}

// Each update's batch is queued whole, so deliver sees batches in the order they were posted;
// notifying after the guard is dropped lets the worker take the lock at once.
void CallbackWorker::post(std::vector<PendingCallback> batch) {
    {
        std::lock_guard<std::mutex> guard(queueLock);
        queue.push_back(std::move(batch));
    }
    wake.notify_one();
}

// Setting stopping under queueLock guarantees the wait predicate in run() sees it. Batches still
// queued are never delivered, because run() returns as soon as stopping is set.
void CallbackWorker::stop() {
    {
        std::lock_guard<std::mutex> guard(queueLock);
        stopping = true;
    }
    wake.notify_one();
    if (thread.joinable()) thread.join();
}

// A batch is taken off the queue under queueLock and delivered with the lock released, so post can
// keep queueing while callbacks run.
void CallbackWorker::run() {
    for (;;) {
        std::vector<PendingCallback> batch;
        {
            std::unique_lock<std::mutex> guard(queueLock);
            wake.wait(guard, [this] { return stopping || !queue.empty(); });
            // Stopping wins over pending work: if batches remain queued, they are discarded.
            if (stopping) return;
            batch = std::move(queue.front());
            queue.pop_front();
        }
        system.deliver(batch);
    }
}

// Every setting starts zeroed except cbsize, which is filled in so the size check in Get and Set
// matches this struct.
StudioSystem::StudioSystem() : settings{}, listener(defaultAttributes()) {
    settings.cbsize = int(sizeof(FMOD_STUDIO_ADVANCEDSETTINGS));
}

StudioSystem::~StudioSystem() = default;

// The handle is retired before the instance is erased by its order key, so no later call can look
// up an instance that is being destroyed.
void StudioSystem::freeInstance(EventInstance& instance) {
    retireHandle(instance.handle);
    instances.erase(instance.order);
}

// Instances go first, then banks, then sounds, then channels, with each object's handle retired.
// The bank loop only ends because removeBank takes each bank, always the last one, out of banks.
void StudioSystem::freeEverything() {
    for (auto& entry : instances)
        retireHandle(entry.second->handle);
    instances.clear();
    while (!banks.empty())
        removeBank(*banks.back());
    for (auto& entry : sounds)
        retireHandle(entry.second->handle);
    sounds.clear();
    for (auto& channel : channels)
        retireHandle(channel->handle);
    channels.clear();
}

} // namespace FmodStandIn

namespace {

// The output asked for: the stand-in call's, else the environment's, else automatic.
FmodStandInOutput chosenOutput(FmodStandInOutput requested, std::string& because) {
    // An explicit request wins outright. The environment variable is consulted only when the
    // request is automatic, and only the exact values "null" and "sdl" count; anything else, or no
    // variable, yields automatic.
    if (requested != FmodStandInOutputAutomatic) {
        because = "asked for by the caller";
        return requested;
    }
    const char* variable = std::getenv("GLOAMRUN_SOUND_OUTPUT");
    if (variable != nullptr && std::strcmp(variable, "null") == 0) {
        because = "GLOAMRUN_SOUND_OUTPUT=null";
        return FmodStandInOutputNull;
    }
    if (variable != nullptr && std::strcmp(variable, "sdl") == 0) {
        because = "GLOAMRUN_SOUND_OUTPUT=sdl";
        return FmodStandInOutputSDL;
    }
    return FmodStandInOutputAutomatic;
}

} // namespace

// Checks run in order: null out-pointer, header version, injected failure. Registration then
// happens under standInLock. On success, release() gives up the unique_ptr and the handle table
// becomes the only route back to the object until Release.
FMOD_RESULT FMOD_Studio_System_Create(FMOD_STUDIO_SYSTEM** system, unsigned int headerversion) {
    if (system == nullptr) return FMOD_ERR_INVALID_PARAM;
    *system = nullptr;
    if (headerversion != FMOD_VERSION) return FMOD_ERR_HEADER_MISMATCH;
    if (const FMOD_RESULT failure = createFailure.load(); failure != FMOD_OK) return failure;
    auto created = std::make_unique<StudioSystem>();
    created->workerRequested = defaultWorker.load();
    std::lock_guard<std::mutex> guard(standInLock());
    created->handle = registerHandle(HandleKind::StudioSystem, created.get());
    created->coreHandle = registerHandle(HandleKind::CoreSystem, created.get());
    // If either registration returned 0, both handles are retired and the unique_ptr frees the
    // system on return.
    if (created->handle == 0 || created->coreHandle == 0) {
        retireHandle(created->handle);
        retireHandle(created->coreHandle);
        return FMOD_ERR_MEMORY;
    }
    *system = asHandle<FMOD_STUDIO_SYSTEM>(created->handle);
    created.release();
    return FMOD_OK;
}

FMOD_RESULT FMOD_Studio_System_GetAdvancedSettings(FMOD_STUDIO_SYSTEM* handle,
                                                   FMOD_STUDIO_ADVANCEDSETTINGS* settings) {
    return withObject<StudioSystem>(handle, HandleKind::StudioSystem, [&](StudioSystem& system) {
        // cbsize must equal this build's struct size exactly, so both smaller and larger structs
        // are refused.
        if (settings == nullptr || settings->cbsize != int(sizeof(FMOD_STUDIO_ADVANCEDSETTINGS)))
            return FMOD_ERR_INVALID_PARAM;
        *settings = system.settings;
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD_Studio_System_SetAdvancedSettings(FMOD_STUDIO_SYSTEM* handle,
                                                   FMOD_STUDIO_ADVANCEDSETTINGS* settings) {
    return withObject<StudioSystem>(handle, HandleKind::StudioSystem, [&](StudioSystem& system) {
        if (settings == nullptr || settings->cbsize != int(sizeof(FMOD_STUDIO_ADVANCEDSETTINGS)))
            return FMOD_ERR_INVALID_PARAM;
        if (system.initialised) return FMOD_ERR_INITIALIZED;
        system.settings = *settings;
        // The caller's key pointer is never stored, only whether one was given and its digest. The
        // key memory therefore need not outlive the call, and Get always reports a null
        // encryptionkey.
        system.settings.encryptionkey = nullptr;
        system.keySet = settings->encryptionkey != nullptr;
        if (system.keySet) system.key = keyDigest(settings->encryptionkey);
        return FMOD_OK;
    });
}

// Both flag sets and extradriverdata are ignored. A second Initialize fails before anything is
// allocated, and so does a channel count outside 1 to 4095; 0 and 4096 are both refused.
FMOD_RESULT FMOD_Studio_System_Initialize(FMOD_STUDIO_SYSTEM* handle, int maxchannels, FMOD_STUDIO_INITFLAGS,
                                          FMOD_INITFLAGS, void*) {
    std::string report;
    const FMOD_RESULT result =
        withObject<StudioSystem>(handle, HandleKind::StudioSystem, [&](StudioSystem& system) {
            if (system.initialised) return FMOD_ERR_INITIALIZED;
            if (maxchannels < 1 || maxchannels > 4095) return FMOD_ERR_INVALID_PARAM;
            system.mixer = std::make_unique<Mixer>(maxchannels);
            // Each of the maxchannels channels gets its own handle and index, for example 0 to 31
            // for 32 channels.
            for (int index = 0; index < maxchannels; ++index) {
                auto channel = std::make_unique<Channel>(Channel{&system, index, 0});
                channel->handle = registerHandle(HandleKind::Channel, channel.get());
                system.channels.push_back(std::move(channel));
            }
            // Whether a worker exists is fixed here, which is why FmodStandIn_SetCallbackThread is
            // refused once initialised.
            if (system.workerRequested) system.worker = std::make_unique<CallbackWorker>(system);

            std::string because;
            const FmodStandInOutput wanted = chosenOutput(system.requestedOutput, because);
            std::string driver, reason;
            // Only an explicit null choice skips SDL: both automatic and sdl try to open the
            // device. A failed open falls back to null output, and the report carries SDL's
            // reason.
            if (wanted == FmodStandInOutputNull) {
                system.output = FmodStandInOutputNull;
                report = "sound: null output (" + because + ")";
            } else if (system.sdl.open(*system.mixer, driver, reason)) {
                system.output = FmodStandInOutputSDL;
                report = "sound: SDL audio output (driver " + driver + ")";
            } else {
                system.output = FmodStandInOutputNull;
                report = "sound: null output (SDL audio did not open: " + reason + ")";
            }
            system.initialised = true;
            return FMOD_OK;
        });
    // Logged after withObject returns, so the log function never runs under the lock; report stays
    // empty when Initialize failed.
    if (!report.empty()) logLine(report);
    return result;
}

FMOD_RESULT FMOD_Studio_System_GetCoreSystem(FMOD_STUDIO_SYSTEM* handle, FMOD_SYSTEM** coresystem) {
    return withObject<StudioSystem>(handle, HandleKind::StudioSystem, [&](StudioSystem& system) {
        if (coresystem == nullptr) return FMOD_ERR_INVALID_PARAM;
        *coresystem = asHandle<FMOD_SYSTEM>(system.coreHandle);
        return FMOD_OK;
    });
}

// step fills batch under the lock. With a worker, the batch is posted there; without one, it is
// delivered below on the caller's thread.
FMOD_RESULT FMOD_Studio_System_Update(FMOD_STUDIO_SYSTEM* handle) {
    std::vector<PendingCallback> batch;
    StudioSystem* stepped = nullptr;
    const FMOD_RESULT result =
        withInitialisedSystem(handle, HandleKind::StudioSystem, [&](StudioSystem& system) {
            system.step(batch);
            // Handed to the worker under the lock, so that batches of racing updates keep their order.
            if (system.worker != nullptr && !batch.empty()) system.worker->post(std::move(batch));
            stepped = &system;
            return FMOD_OK;
        });
    // stepped is set only when the lambda ran, which is exactly when result is FMOD_OK. Delivery
    // happens with the lock released, so callbacks may call back into the API.
    if (result == FMOD_OK && !batch.empty()) stepped->deliver(batch);
    return result;
}

FMOD_RESULT FMOD_Studio_System_FlushSampleLoading(FMOD_STUDIO_SYSTEM* handle) {
    // Returns only the validity check's result for the handle and its initialised state; no other
    // work is done.
    return withInitialisedSystem(handle, HandleKind::StudioSystem, [](StudioSystem&) { return FMOD_OK; });
}

FMOD_RESULT FMOD_Studio_System_Release(FMOD_STUDIO_SYSTEM* handle) {
    StudioSystem* released = nullptr;
    const FMOD_RESULT result =
        withObject<StudioSystem>(handle, HandleKind::StudioSystem, [&](StudioSystem& system) {
            // From here no call reaches the system; the worker and the device are stopped unlocked,
            // since a callback in flight may be waiting for the lock.
            retireHandle(system.handle);
            retireHandle(system.coreHandle);
            released = &system;
            return FMOD_OK;
        });
    if (result != FMOD_OK) return result;
    // Reclaims the ownership given up in Create. owned is declared before guard, so guard is
    // destroyed first and ~StudioSystem runs after the lock is released.
    std::unique_ptr<StudioSystem> owned(released);
    if (owned->worker != nullptr) owned->worker->stop();
    owned->sdl.close();
    std::lock_guard<std::mutex> guard(standInLock());
    // Capture is closed under the lock, unlike the worker and device, which were stopped before it
    // was taken.
    owned->capture.close();
    owned->freeEverything();
    // The worker's destructor calls stop() again, but the thread has already been joined.
    owned->worker.reset();
    return FMOD_OK;
}

FMOD_RESULT FmodStandIn_SetOutput(FMOD_STUDIO_SYSTEM* handle, FmodStandInOutput output) {
    return withObject<StudioSystem>(handle, HandleKind::StudioSystem, [&](StudioSystem& system) {
        if (system.initialised) return FMOD_ERR_INITIALIZED;
        // Only the three named outputs are accepted; any other value is refused even before
        // Initialize.
        if (output != FmodStandInOutputAutomatic && output != FmodStandInOutputSDL &&
            output != FmodStandInOutputNull)
            return FMOD_ERR_INVALID_PARAM;
        system.requestedOutput = output;
        return FMOD_OK;
    });
}

FMOD_RESULT FmodStandIn_GetOutputInfo(FMOD_STUDIO_SYSTEM* handle, FmodStandInOutputInfo* info) {
    return withObject<StudioSystem>(handle, HandleKind::StudioSystem, [&](StudioSystem& system) {
        if (info == nullptr) return FMOD_ERR_INVALID_PARAM;
        info->output = system.output;
        // Before Initialize there is no mixer, so framesMixed reads 0.
        info->framesMixed = system.mixer != nullptr ? system.mixer->framesMixed() : 0;
        return FMOD_OK;
    });
}

FMOD_RESULT FmodStandIn_SetUpdateStep(FMOD_STUDIO_SYSTEM* handle, float seconds) {
    return withObject<StudioSystem>(handle, HandleKind::StudioSystem, [&](StudioSystem& system) {
        // NaN and infinity give FMOD_ERR_INVALID_FLOAT, which is kept distinct from the range
        // error for finite values outside 0 to 10.
        if (!std::isfinite(seconds)) return FMOD_ERR_INVALID_FLOAT;
        if (seconds < 0.0f || seconds > 10.0f) return FMOD_ERR_INVALID_PARAM;
        system.updateStep = seconds;
        return FMOD_OK;
    });
}

FMOD_RESULT FmodStandIn_Advance(FMOD_STUDIO_SYSTEM* handle, float seconds) {
    return withInitialisedSystem(handle, HandleKind::StudioSystem, [&](StudioSystem& system) {
        if (!std::isfinite(seconds)) return FMOD_ERR_INVALID_FLOAT;
        if (seconds < 0.0f || seconds > 3600.0f) return FMOD_ERR_INVALID_PARAM;
        // Time can be advanced by hand only on null output, in steps of 0 to 3600 seconds.
        if (system.output != FmodStandInOutputNull) return FMOD_ERR_UNSUPPORTED;
        system.mixNullOutput(seconds);
        return FMOD_OK;
    });
}

FMOD_RESULT FmodStandIn_CaptureToFile(FMOD_STUDIO_SYSTEM* handle, const char* path) {
    return withInitialisedSystem(handle, HandleKind::StudioSystem, [&](StudioSystem& system) {
        if (system.output != FmodStandInOutputNull) return FMOD_ERR_UNSUPPORTED;
        // Any open capture is closed first. A null path therefore just stops capturing, and a
        // failed open leaves nothing open.
        system.capture.close();
        if (path != nullptr && !system.capture.open(path)) return FMOD_ERR_FILE_NOTFOUND;
        return FMOD_OK;
    });
}

FMOD_RESULT FmodStandIn_SetCallbackThread(FMOD_STUDIO_SYSTEM* handle, FMOD_BOOL worker) {
    return withObject<StudioSystem>(handle, HandleKind::StudioSystem, [&](StudioSystem& system) {
        if (system.initialised) return FMOD_ERR_INITIALIZED;
        // Any nonzero FMOD_BOOL counts as true.
        system.workerRequested = worker != 0;
        return FMOD_OK;
    });
}

void FmodStandIn_SetLogFunction(FmodStandInLogFunction function) {
    logFunction.store(function);
}

void FmodStandIn_SetCreateFailure(FMOD_RESULT result) {
    createFailure.store(result);
}

void FmodStandIn_SetDefaultCallbackThread(FMOD_BOOL worker) {
    defaultWorker.store(worker != 0);
}
