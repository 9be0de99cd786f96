// Buses, VCAs and the listener. A bus's state reaches the voices below it at the next update,
// when the mixer gets every voice's levels anew.
#include "sys/fmod/FmodStudioState.h"

#include <cmath>

using namespace FmodStandIn;

namespace {

// NaN and infinity answer FMOD_ERR_INVALID_FLOAT, and negatives answer FMOD_ERR_INVALID_PARAM.
// Zero is allowed, and there is no upper bound.
FMOD_RESULT checkVolume(float volume) {
    if (!std::isfinite(volume)) return FMOD_ERR_INVALID_FLOAT;
    return volume < 0.0f ? FMOD_ERR_INVALID_PARAM : FMOD_OK;
}

} // namespace

// The mode is checked only after the handle, under the lock. Every instance whose event's bus
// busIsBelow puts under this bus is asked to stop, released or not.
FMOD_RESULT FMOD_Studio_Bus_StopAllEvents(FMOD_STUDIO_BUS* handle, FMOD_STUDIO_STOP_MODE mode) {
    return withObject<Bus>(handle, HandleKind::Bus, [&](Bus& bus) {
        if (mode != FMOD_STUDIO_STOP_ALLOWFADEOUT && mode != FMOD_STUDIO_STOP_IMMEDIATE)
            return FMOD_ERR_INVALID_PARAM;
        StudioSystem& system = *bus.system;
        for (auto& entry : system.instances) {
            EventInstance& instance = *entry.second;
            if (system.busIsBelow(instance.description->definition.bus, bus.id))
                system.requestStop(instance, mode);
        }
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD_Studio_Bus_SetPaused(FMOD_STUDIO_BUS* handle, FMOD_BOOL paused) {
    return withObject<Bus>(handle, HandleKind::Bus, [&](Bus& bus) {
        // Any nonzero value pauses. Only the flag changes here.
        bus.paused = paused != 0;
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD_Studio_Bus_SetMute(FMOD_STUDIO_BUS* handle, FMOD_BOOL mute) {
    return withObject<Bus>(handle, HandleKind::Bus, [&](Bus& bus) {
        bus.muted = mute != 0;
        return FMOD_OK;
    });
}

// `volume` is the caller's own setting. For `finalvolume`, busGain gives the chain's gain and
// whether anything in it is muted, and a mute makes the final volume 0 whatever the gain.
FMOD_RESULT FMOD_Studio_Bus_GetVolume(FMOD_STUDIO_BUS* handle, float* volume, float* finalvolume) {
    return withObject<Bus>(handle, HandleKind::Bus, [&](Bus& bus) {
        if (volume != nullptr) *volume = bus.volume;
        if (finalvolume != nullptr) {
            bool muted = false;
            const float gain = bus.system->busGain(bus.id, nullptr, &muted);
            *finalvolume = muted ? 0.0f : gain;
        }
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD_Studio_Bus_SetVolume(FMOD_STUDIO_BUS* handle, float volume) {
    return withObject<Bus>(handle, HandleKind::Bus, [&](Bus& bus) {
        const FMOD_RESULT result = checkVolume(volume);
        if (result == FMOD_OK) bus.volume = volume;
        return result;
    });
}

// A VCA's final volume is always the volume set on it: nothing scales a VCA.
FMOD_RESULT FMOD_Studio_VCA_GetVolume(FMOD_STUDIO_VCA* handle, float* volume, float* finalvolume) {
    return withObject<Vca>(handle, HandleKind::Vca, [&](Vca& vca) {
        if (volume != nullptr) *volume = vca.volume;
        if (finalvolume != nullptr) *finalvolume = vca.volume;
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD_Studio_VCA_SetVolume(FMOD_STUDIO_VCA* handle, float volume) {
    return withObject<Vca>(handle, HandleKind::Vca, [&](Vca& vca) {
        const FMOD_RESULT result = checkVolume(volume);
        if (result == FMOD_OK) vca.volume = volume;
        return result;
    });
}

// The checks run in order: index and null attributes, then the unsupported attenuation position,
// then non-finite values. A refused call leaves the listener unchanged.
FMOD_RESULT FMOD_Studio_System_SetListenerAttributes(FMOD_STUDIO_SYSTEM* handle, int index,
                                                     const FMOD_3D_ATTRIBUTES* attributes,
                                                     const FMOD_VECTOR* attenuationposition) {
    return withInitialisedSystem(handle, HandleKind::StudioSystem, [&](StudioSystem& system) {
        if (index != 0 || attributes == nullptr) return FMOD_ERR_INVALID_PARAM;
        if (attenuationposition != nullptr) return FMOD_ERR_UNSUPPORTED;
        if (!finiteAttributes(*attributes)) return FMOD_ERR_INVALID_FLOAT;
        system.listener = *attributes;
        return FMOD_OK;
    });
}

// There is no separate attenuation position, so it reports the listener's own position.
FMOD_RESULT FMOD_Studio_System_GetListenerAttributes(FMOD_STUDIO_SYSTEM* handle, int index,
                                                     FMOD_3D_ATTRIBUTES* attributes,
                                                     FMOD_VECTOR* attenuationposition) {
    return withInitialisedSystem(handle, HandleKind::StudioSystem, [&](StudioSystem& system) {
        if (index != 0 || attributes == nullptr) return FMOD_ERR_INVALID_PARAM;
        *attributes = system.listener;
        if (attenuationposition != nullptr) *attenuationposition = system.listener.position;
        return FMOD_OK;
    });
}
