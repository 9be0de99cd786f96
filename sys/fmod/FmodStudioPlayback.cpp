// What an update does: starts and stops what callers asked for, works out every voice's levels
// (instance, event, bus chain, VCAs, distance and pan), hands them to the mixer, mixes the null
// output's step, and moves instances on from what the mixer reports, queueing their callbacks.
// The callbacks run afterwards without the lock; what they answer is applied under it again.
#include "sys/fmod/FmodStudioState.h"

#include <algorithm>
#include <cmath>

namespace FmodStandIn {
namespace {

// Frames per render call in `mixNullOutput`, which bounds its buffer to 4096 frames of two floats
// each.
constexpr uint32_t NullMixChunk = 4096;

float length(const FMOD_VECTOR& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

float dot(const FMOD_VECTOR& a, const FMOD_VECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

FMOD_VECTOR normalised(const FMOD_VECTOR& v, const FMOD_VECTOR& fallback) {
    const float size = length(v);
    // The negated comparison also sends a NaN length to the fallback, not only a near-zero one. A
    // zero forward vector becomes (0, 0, 1).
    if (!(size > 1e-6f)) return fallback;
    return FMOD_VECTOR{v.x / size, v.y / size, v.z / size};
}

// Left-handed coordinates: the listener's right is up crossed with forward.
FMOD_VECTOR rightOf(const FMOD_VECTOR& up, const FMOD_VECTOR& forward) {
    // With up (0, 1, 0) and forward (0, 0, 1), this gives (1·1 − 0·0, 0·0 − 0·1, 0·0 − 1·0) = (1,
    // 0, 0).
    return FMOD_VECTOR{up.y * forward.z - up.z * forward.y, up.z * forward.x - up.x * forward.z,
                       up.x * forward.y - up.y * forward.x};
}

// Inverse distance: full level up to the minimum distance, falling as minimum / distance, and
// held at minimum / maximum beyond the maximum.
float attenuation(float distance, float minimum, float maximum) {
    if (distance <= minimum) return 1.0f;
    // With minimum 1 and maximum 20, a distance of 5 gives 0.2, and a distance of 40 is held at
    // 1/20 = 0.05.
    return minimum / std::min(distance, maximum);
}

bool wants(const EventDescription& description, FMOD_STUDIO_EVENT_CALLBACK_TYPE type) {
    return description.callback != nullptr && (description.callbackMask & type) != 0;
}

// Copies the description's callback at queue time, so a later SetCallback leaves entries already
// queued unchanged.
void queue(std::vector<PendingCallback>& batch, const EventInstance& instance,
           FMOD_STUDIO_EVENT_CALLBACK_TYPE type) {
    PendingCallback pending;
    pending.callback = instance.description->callback;
    pending.type = type;
    pending.instance = instance.handle;
    batch.push_back(std::move(pending));
}

} // namespace

// Walks from the bus to the root and multiplies authored volume by set volume at each link,
// together with the volume of every VCA that lists that bus. For example, a child bus at 0.5 under
// a VCA at 0.5, with a parent at 0.8, gives 0.2. `paused` and `muted` are only ever set to true,
// so callers start them at false. An unknown first id gives 1.
float StudioSystem::busGain(uint64_t id, bool* paused, bool* muted) const {
    float gain = 1.0f;
    // A chain never has more links than there are buses; the bound also stops a loop that banks
    // loaded and unloaded in an odd order could leave among the parents.
    for (size_t links = 0; links <= buses.size(); ++links) {
        auto found = buses.find(id);
        if (found == buses.end()) break;
        const Bus& bus = *found->second;
        gain *= bus.authoredVolume * bus.volume;
        for (const auto& entry : vcas)
            if (entry.second->buses.count(bus.id) != 0) gain *= entry.second->volume;
        if (paused != nullptr && bus.paused) *paused = true;
        if (muted != nullptr && bus.muted) *muted = true;
        if (!bus.hasParent) break;
        id = bus.parent;
    }
    return gain;
}

// A bus counts as below itself. An unknown bus, or reaching the root without meeting `ancestor`,
// gives false.
bool StudioSystem::busIsBelow(uint64_t id, uint64_t ancestor) const {
    for (size_t links = 0; links <= buses.size(); ++links) {
        if (id == ancestor) return true;
        auto found = buses.find(id);
        if (found == buses.end() || !found->second->hasParent) return false;
        id = found->second->parent;
    }
    return false;
}

void StudioSystem::requestStop(EventInstance& instance, FMOD_STUDIO_STOP_MODE mode) {
    // An idle instance with no start pending is left alone, so no stop request is stored on it.
    if (instance.state == EventInstance::State::Idle && !instance.startRequested) return;
    // A stop already asked for at once is not softened by a later one that allows a fade.
    if (instance.stopRequested && instance.stopMode == FMOD_STUDIO_STOP_IMMEDIATE) return;
    instance.stopRequested = true;
    instance.stopMode = mode;
}

namespace {

// One update's work. Mixer commands are gathered in order and applied in one call, and due
// callbacks go into `batch` for delivery after the lock is dropped.
class Update {
public:
    Update(StudioSystem& system, std::vector<PendingCallback>& batch) : system(system), batch(batch) {}

    // The voices of the event's instruments; a programmer instrument asks its callback for a
    // sound when the instance starts afresh, and plays the sound it already has on a restart.
    void begin(EventInstance& instance) {
        // On a restart, voices the mixer already has are stopped before the list is rebuilt.
        for (const InstanceVoice& voice : instance.voices)
            if (voice.id != 0)
                commands.push_back(MixerCommand{MixerCommand::Stop, voice.id, {}, {}, false, false, 0});
        instance.voices.clear();
        // Only a start from Idle asks the callbacks for sounds again. A restart from Playing or
        // Stopping keeps the slots and replays the sounds already handed over.
        const bool fresh = instance.state == EventInstance::State::Idle;
        if (fresh) instance.programmerSlots.clear();
        const EventDescription& description = *instance.description;
        // Counts programmer instruments only. It is each slot's index, and the create callback
        // carries it so `finishCallback` finds its slot.
        size_t slot = 0;
        for (const EventDefinition::Instrument& instrument : description.definition.instruments) {
            if (!instrument.programmer) {
                // An audio key with no sound is skipped without any error.
                if (const Sound* sound = system.findAudio(instrument.text))
                    instance.voices.push_back(InstanceVoice{0, sound->sample, sound->handle, false});
                continue;
            }
            if (fresh) {
                ProgrammerSlot programmer;
                programmer.name = instrument.text;
                if (wants(description, FMOD_STUDIO_EVENT_CALLBACK_CREATE_PROGRAMMER_SOUND)) {
                    programmer.pending = true;
                    PendingCallback pending;
                    pending.callback = description.callback;
                    pending.type = FMOD_STUDIO_EVENT_CALLBACK_CREATE_PROGRAMMER_SOUND;
                    pending.instance = instance.handle;
                    pending.name = instrument.text;
                    pending.slot = slot;
                    batch.push_back(std::move(pending));
                }
                instance.programmerSlots.push_back(std::move(programmer));
            } else if (slot < instance.programmerSlots.size() && instance.programmerSlots[slot].handedOver) {
                const uintptr_t handle = instance.programmerSlots[slot].sound;
                // Looked up again because the sound handle may have been freed since it was handed
                // over.
                if (const Sound* sound = lookup<Sound>(reinterpret_cast<void*>(handle), HandleKind::Sound))
                    instance.voices.push_back(InstanceVoice{0, sound->sample, handle, false});
            }
            ++slot;
        }
        instance.state = EventInstance::State::Playing;
        instance.startRequested = false;
    }

    void stop(EventInstance& instance) {
        // Cleared first, so an Idle or Stopping instance simply loses the request. Only a Playing
        // one sends fade or stop commands.
        instance.stopRequested = false;
        if (instance.state != EventInstance::State::Playing) return;
        const bool fade = instance.stopMode == FMOD_STUDIO_STOP_ALLOWFADEOUT;
        // Voices not yet handed to the mixer have nothing to fade.
        std::vector<InstanceVoice> kept;
        // Voices with id 0 are dropped, so a start and a stop in the same update leave no voices,
        // and `settle` can end the instance at once.
        for (InstanceVoice& voice : instance.voices) {
            if (voice.id == 0) continue;
            commands.push_back(MixerCommand{
                fade ? MixerCommand::FadeOut : MixerCommand::Stop, voice.id, {}, {}, false, false, 0});
            kept.push_back(std::move(voice));
        }
        instance.voices = std::move(kept);
        instance.state = EventInstance::State::Stopping;
    }

    // Gain is instance volume × event volume × bus chain gain, and a muted chain forces 0.
    // Example: listener at the origin facing +z with +y up, source at (3, 0, 4), range 1 to 20.
    // The distance is 5, giving 0.2; across is 3, ahead is 4, planar is 5, so pan is 0.6. Then
    // left = 0.4 and right = min(1, 1.6) = 1, which yields levels 0.08 and 0.2.
    VoiceLevels levels(const EventInstance& instance) const {
        const EventDefinition& definition = instance.description->definition;
        VoiceLevels levels;
        bool muted = false;
        float gain =
            instance.volume * definition.volume * system.busGain(definition.bus, &levels.paused, &muted);
        if (muted) gain = 0.0f;
        float left = 1.0f, right = 1.0f;
        if (definition.is3D) {
            const FMOD_3D_ATTRIBUTES& listener = system.listener;
            const FMOD_VECTOR& position = instance.attributes.position;
            const FMOD_VECTOR relative{position.x - listener.position.x, position.y - listener.position.y,
                                       position.z - listener.position.z};
            gain *= attenuation(length(relative), definition.minDistance, definition.maxDistance);
            const FMOD_VECTOR forward = normalised(listener.forward, FMOD_VECTOR{0.0f, 0.0f, 1.0f});
            const FMOD_VECTOR right3 =
                normalised(rightOf(listener.up, forward), FMOD_VECTOR{1.0f, 0.0f, 0.0f});
            // The pan comes from where the source lies in the horizontal plane around the listener.
            const float across = dot(relative, right3);
            const float ahead = dot(relative, forward);
            const float planar = std::sqrt(across * across + ahead * ahead);
            // Only the horizontal components decide the pan, so a source straight above the
            // listener pans to the centre but is still attenuated by its full distance.
            const float pan = planar > 1e-6f ? std::clamp(across / planar, -1.0f, 1.0f) : 0.0f;
            left = std::min(1.0f, 1.0f - pan);
            right = std::min(1.0f, 1.0f + pan);
        }
        levels.left = gain * left;
        levels.right = gain * right;
        // The unpanned gain.
        levels.volume = gain;
        return levels;
    }

    void publish(EventInstance& instance) {
        if (instance.voices.empty()) return;
        // Levels are worked out once per instance, and every voice of it gets the same values.
        const VoiceLevels voiceLevels = levels(instance);
        const EventDefinition& definition = instance.description->definition;
        for (InstanceVoice& voice : instance.voices) {
            if (voice.finished) continue;
            if (voice.id != 0) {
                commands.push_back(
                    MixerCommand{MixerCommand::Levels, voice.id, voiceLevels, {}, false, false, 0});
                continue;
            }
            // Ids are never reused, so 0 keeps meaning "not yet started".
            voice.id = system.nextVoice++;
            commands.push_back(MixerCommand{MixerCommand::Start, voice.id, voiceLevels, voice.sample,
                                            definition.looping, definition.is3D, voice.sound});
        }
    }

    // Ends a playing instance once nothing of it sounds any more, and frees a released one once
    // it is idle, each with its callbacks.
    void settle(EventInstance& instance) {
        const EventDescription& description = *instance.description;
        if (instance.state != EventInstance::State::Idle) {
            bool sounding = false;
            for (const InstanceVoice& voice : instance.voices)
                sounding = sounding || !voice.finished;
            bool waiting = false;
            for (const ProgrammerSlot& slot : instance.programmerSlots)
                waiting = waiting || slot.pending;
            const bool ends =
                instance.state == EventInstance::State::Stopping || !description.definition.looping;
            // An instance stays active while any voice still sounds, any create callback is
            // unanswered, or it loops and has not been stopped. A non-looping instance with no
            // voices therefore ends in the same update that started it.
            if (sounding || waiting || !ends) return;
            for (ProgrammerSlot& slot : instance.programmerSlots) {
                if (!slot.handedOver) continue;
                // Cleared even when no destroy callback is wanted, so a sound is never handed back
                // twice.
                slot.handedOver = false;
                if (!wants(description, FMOD_STUDIO_EVENT_CALLBACK_DESTROY_PROGRAMMER_SOUND)) continue;
                PendingCallback pending;
                pending.callback = description.callback;
                pending.type = FMOD_STUDIO_EVENT_CALLBACK_DESTROY_PROGRAMMER_SOUND;
                pending.instance = instance.handle;
                pending.name = slot.name;
                pending.sound = slot.sound;
                batch.push_back(std::move(pending));
            }
            instance.programmerSlots.clear();
            instance.voices.clear();
            instance.state = EventInstance::State::Idle;
            if (wants(description, FMOD_STUDIO_EVENT_CALLBACK_STOPPED))
                queue(batch, instance, FMOD_STUDIO_EVENT_CALLBACK_STOPPED);
        }
        // Reached for instances that were already idle too. A pending start keeps a released
        // instance alive.
        if (!instance.released || instance.startRequested) return;
        // From here on, updates and Start skip it. The free entry is queued even without a
        // DESTROYED callback, after any STOPPED entry from this same call.
        instance.dying = true;
        PendingCallback pending;
        if (wants(description, FMOD_STUDIO_EVENT_CALLBACK_DESTROYED)) {
            pending.callback = description.callback;
            pending.type = FMOD_STUDIO_EVENT_CALLBACK_DESTROYED;
        }
        pending.instance = instance.handle;
        pending.freeAfter = true;
        batch.push_back(std::move(pending));
    }

    // Requests and levels for all instances come first, then one `apply`. Finished voices are read
    // only after that, and after any null-output mixing, so `settle` sees what this update's
    // mixing ended.
    void run() {
        for (auto& entry : system.instances) {
            EventInstance& instance = *entry.second;
            if (instance.dying) continue;
            if (instance.startRequested) begin(instance);
            if (instance.stopRequested) stop(instance);
            publish(instance);
        }
        system.mixer->apply(commands);
        // Only the null output is mixed by the update itself, one `updateStep` of time per update.
        if (system.output == FmodStandInOutputNull) system.mixNullOutput(system.updateStep);

        const std::vector<uint64_t> finished = system.mixer->takeFinished();
        const std::set<uint64_t> ended(finished.begin(), finished.end());
        for (auto& entry : system.instances) {
            EventInstance& instance = *entry.second;
            if (instance.dying) continue;
            for (InstanceVoice& voice : instance.voices)
                if (voice.id != 0 && ended.count(voice.id) != 0) voice.finished = true;
            settle(instance);
        }
    }

private:
    StudioSystem& system;
    std::vector<PendingCallback>& batch;
    std::vector<MixerCommand> commands;
};

// Applies what a callback answered, under the lock.
void finishCallback(StudioSystem& system, const PendingCallback& pending, FMOD_RESULT result,
                    const FMOD_STUDIO_PROGRAMMER_SOUND_PROPERTIES& properties) {
    // Looked up again because the instance may have been freed while the callback ran without the
    // lock; an instance of another system is ignored.
    EventInstance* instance =
        lookup<EventInstance>(reinterpret_cast<void*>(pending.instance), HandleKind::EventInstance);
    if (instance == nullptr || instance->system != &system) return;
    if (pending.freeAfter) {
        system.freeInstance(*instance);
        return;
    }
    if (pending.type != FMOD_STUDIO_EVENT_CALLBACK_CREATE_PROGRAMMER_SOUND) return;
    // The slots may have been cleared by `settle` while the callback ran, so the index is checked
    // again.
    if (pending.slot >= instance->programmerSlots.size()) return;
    ProgrammerSlot& slot = instance->programmerSlots[pending.slot];
    slot.pending = false;
    // `pending` is cleared on every answer so `settle` can still end the instance. A failure or a
    // null sound leaves the slot with nothing handed over.
    if (result != FMOD_OK || properties.sound == nullptr) return;
    slot.handedOver = true;
    slot.sound = reinterpret_cast<uintptr_t>(properties.sound);
    // When the instance is not playing, the sound is only kept on the slot, for a restart to reuse
    // or for the destroy callback to get back.
    if (instance->state != EventInstance::State::Playing) return;
    const Sound* sound = lookup<Sound>(properties.sound, HandleKind::Sound);
    if (sound == nullptr || sound->system != &system) return;
    // The next update hands the voice to the mixer.
    instance->voices.push_back(InstanceVoice{0, sound->sample, slot.sound, false});
}

} // namespace

// `updateUsage` is a moving average of the share of time between the ends of consecutive updates
// that was spent inside one. For example, 2 ms spent in a 16 ms interval is 12.5 %, which moves a
// usage of 0 to 1.25. The first call only records its end time.
void StudioSystem::step(std::vector<PendingCallback>& batch) {
    const auto began = std::chrono::steady_clock::now();
    Update(*this, batch).run();
    const auto ended = std::chrono::steady_clock::now();
    if (updatedBefore) {
        const double interval = std::chrono::duration<double>(ended - lastUpdate).count();
        const double spent = std::chrono::duration<double>(ended - began).count();
        if (interval > 0.0)
            updateUsage = 0.9f * updateUsage + 0.1f * float(100.0 * std::min(spent / interval, 1.0));
    }
    updatedBefore = true;
    lastUpdate = ended;
}

// Renders up to the rounded total of all time asked for so far, not the rounded share of this
// call, so fractional frames carry over instead of drifting. Each chunk is rendered into an
// interleaved buffer of two floats per frame and written to the capture.
void StudioSystem::mixNullOutput(double seconds) {
    nullSeconds += seconds;
    const uint64_t target = uint64_t(std::llround(nullSeconds * MixRate));
    std::vector<float> frames;
    while (nullFrames < target) {
        const uint32_t count = uint32_t(std::min<uint64_t>(NullMixChunk, target - nullFrames));
        frames.resize(size_t(count) * 2);
        mixer->render(frames.data(), count);
        capture.write(frames.data(), count);
        nullFrames += count;
    }
}

// Runs without the lock, so a callback may call back into the API. Only the two programmer types
// get the properties, which the create callback fills in. Entries without a callback skip straight
// to their locked follow-up. Entries are handled strictly in batch order.
void StudioSystem::deliver(std::vector<PendingCallback>& batch) {
    for (const PendingCallback& pending : batch) {
        FMOD_STUDIO_PROGRAMMER_SOUND_PROPERTIES properties{pending.name.c_str(),
                                                           asHandle<FMOD_SOUND>(pending.sound), 0};
        const bool programmer = pending.type == FMOD_STUDIO_EVENT_CALLBACK_CREATE_PROGRAMMER_SOUND ||
                                pending.type == FMOD_STUDIO_EVENT_CALLBACK_DESTROY_PROGRAMMER_SOUND;
        FMOD_RESULT result = FMOD_OK;
        if (pending.callback != nullptr)
            result = pending.callback(pending.type, asHandle<FMOD_STUDIO_EVENTINSTANCE>(pending.instance),
                                      programmer ? &properties : nullptr);
        // Taken again for each entry and released at the end of the iteration, so the lock is
        // never held while a callback runs.
        std::lock_guard<std::mutex> guard(standInLock());
        finishCallback(*this, pending, result, properties);
    }
}

} // namespace FmodStandIn
