// Event descriptions, event instances and parameters (an event's own and the global ones). The
// calls only change state; the next update carries starts, stops and levels to the mixer.
#include "sys/fmod/FmodStudioState.h"

#include <cmath>
#include <cstring>

using namespace FmodStandIn;

namespace FmodStandIn {

// Scans in order and compares the std::string name with the C string by content, so the match is
// exact and case-sensitive and the first of any duplicates wins. `*index` is written only on a
// match, so a caller must not read it after a null return. The returned pointer points into
// `parameters` and stays valid only while that vector is unchanged.
const ParameterInfo* findParameter(const std::vector<ParameterInfo>& parameters, const char* name,
                                   size_t* index) {
    for (size_t i = 0; i < parameters.size(); ++i) {
        if (parameters[i].name != name) continue;
        if (index != nullptr) *index = i;
        return &parameters[i];
    }
    return nullptr;
}

// A value that is not finite is rejected before any clamping and leaves `stored` untouched. For a
// range of 0 to 10, a value of 12 becomes fmin(fmax(12, 0), 10) = 10, and -3 becomes 0. If minimum
// were above maximum, the result would be maximum.
FMOD_RESULT setParameterValue(const ParameterInfo& parameter, float value, float& stored) {
    if (!std::isfinite(value)) return FMOD_ERR_INVALID_FLOAT;
    stored = std::fmin(std::fmax(value, parameter.minimum), parameter.maximum);
    return FMOD_OK;
}

// The label's position in `labels` becomes the value. With labels {"Low", "High"}, "High" sets
// 1.0, which is then clamped to the range like any other value. The first equal label wins. An
// unknown label answers FMOD_ERR_INVALID_PARAM and leaves `stored` as it was.
FMOD_RESULT setParameterLabel(const ParameterInfo& parameter, const char* label, float& stored) {
    for (size_t i = 0; i < parameter.labels.size(); ++i)
        if (parameter.labels[i] == label) return setParameterValue(parameter, float(i), stored);
    return FMOD_ERR_INVALID_PARAM;
}

bool finiteVector(const FMOD_VECTOR& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Every component of all four vectors must be finite; one NaN anywhere rejects the whole set.
bool finiteAttributes(const FMOD_3D_ATTRIBUTES& a) {
    return finiteVector(a.position) && finiteVector(a.velocity) && finiteVector(a.forward) &&
           finiteVector(a.up);
}

} // namespace FmodStandIn

// The callback and mask live on the description, which all its instances share. `wants` and
// `queue` read them when an update queues a callback, so a change affects only callbacks queued
// after it. Already queued entries keep the pointer they copied. A null callback silences every
// type.
FMOD_RESULT FMOD_Studio_EventDescription_SetCallback(FMOD_STUDIO_EVENTDESCRIPTION* handle,
                                                     FMOD_STUDIO_EVENT_CALLBACK callback,
                                                     FMOD_STUDIO_EVENT_CALLBACK_TYPE callbackmask) {
    return withObject<EventDescription>(handle, HandleKind::EventDescription,
                                        [&](EventDescription& description) {
                                            description.callback = callback;
                                            description.callbackMask = callbackmask;
                                            return FMOD_OK;
                                        });
}

// The handle is checked before the body runs, so a bad handle answers FMOD_ERR_INVALID_HANDLE even
// when `is3D` is null.
FMOD_RESULT FMOD_Studio_EventDescription_Is3D(FMOD_STUDIO_EVENTDESCRIPTION* handle, FMOD_BOOL* is3D) {
    return withObject<EventDescription>(handle, HandleKind::EventDescription,
                                        [&](EventDescription& description) {
                                            if (is3D == nullptr) return FMOD_ERR_INVALID_PARAM;
                                            *is3D = description.definition.is3D ? 1 : 0;
                                            return FMOD_OK;
                                        });
}

FMOD_RESULT FMOD_Studio_EventDescription_CreateInstance(FMOD_STUDIO_EVENTDESCRIPTION* handle,
                                                        FMOD_STUDIO_EVENTINSTANCE** instance) {
    // Cleared before the handle check, so every failing call leaves the caller's pointer null.
    if (instance != nullptr) *instance = nullptr;
    return withObject<EventDescription>(
        handle, HandleKind::EventDescription, [&](EventDescription& description) {
            if (instance == nullptr) return FMOD_ERR_INVALID_PARAM;
            StudioSystem& system = *description.system;
            // The instance takes the shared pointer from the system's table, not from this object.
            // If the id is no longer in the table, creation fails as an invalid handle. Once
            // created, the instance keeps the description alive by itself.
            auto shared = system.descriptions.find(description.definition.id);
            if (shared == system.descriptions.end()) return FMOD_ERR_INVALID_HANDLE;
            // The counter advances even when registration then fails, so orders can have gaps.
            // They stay increasing, which fixes the order in which updates visit instances.
            const uint64_t order = system.nextInstanceOrder++;
            auto created = std::make_unique<EventInstance>(&system, shared->second, order);
            created->handle = registerHandle(HandleKind::EventInstance, created.get());
            // Returning here destroys `created` through the unique_ptr, so nothing is stored.
            if (created->handle == 0) return FMOD_ERR_MEMORY;
            *instance = asHandle<FMOD_STUDIO_EVENTINSTANCE>(created->handle);
            // Kept by creation order; the map's iteration order is the update's visiting order.
            system.instances[order] = std::move(created);
            return FMOD_OK;
        });
}

FMOD_RESULT FMOD_Studio_EventInstance_Set3DAttributes(FMOD_STUDIO_EVENTINSTANCE* handle,
                                                      const FMOD_3D_ATTRIBUTES* attributes) {
    return withObject<EventInstance>(handle, HandleKind::EventInstance, [&](EventInstance& instance) {
        if (attributes == nullptr) return FMOD_ERR_INVALID_PARAM;
        if (!finiteAttributes(*attributes)) return FMOD_ERR_INVALID_FLOAT;
        // Stored as given, without normalising; only the listener's vectors are normalised when
        // levels are worked out.
        instance.attributes = *attributes;
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD_Studio_EventInstance_Get3DAttributes(FMOD_STUDIO_EVENTINSTANCE* handle,
                                                      FMOD_3D_ATTRIBUTES* attributes) {
    return withObject<EventInstance>(handle, HandleKind::EventInstance, [&](EventInstance& instance) {
        if (attributes == nullptr) return FMOD_ERR_INVALID_PARAM;
        *attributes = instance.attributes;
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD_Studio_EventInstance_SetVolume(FMOD_STUDIO_EVENTINSTANCE* handle, float volume) {
    return withObject<EventInstance>(handle, HandleKind::EventInstance, [&](EventInstance& instance) {
        if (!std::isfinite(volume)) return FMOD_ERR_INVALID_FLOAT;
        // Zero is allowed and silences the instance; there is no upper bound. The value multiplies
        // into the gain at the next update.
        if (volume < 0.0f) return FMOD_ERR_INVALID_PARAM;
        instance.volume = volume;
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD_Studio_EventInstance_Start(FMOD_STUDIO_EVENTINSTANCE* handle) {
    return withObject<EventInstance>(handle, HandleKind::EventInstance, [&](EventInstance& instance) {
        // Only its last callbacks are still to come: for everything else it is gone.
        if (instance.dying) return FMOD_ERR_INVALID_HANDLE;
        // Only recorded here. The next update's `begin` starts the voices, and on an instance that
        // is already playing it stops them and starts them afresh.
        instance.startRequested = true;
        // A start overrides a stop still waiting from before it in the same update.
        instance.stopRequested = false;
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD_Studio_EventInstance_Stop(FMOD_STUDIO_EVENTINSTANCE* handle, FMOD_STUDIO_STOP_MODE mode) {
    return withObject<EventInstance>(handle, HandleKind::EventInstance, [&](EventInstance& instance) {
        if (mode != FMOD_STUDIO_STOP_ALLOWFADEOUT && mode != FMOD_STUDIO_STOP_IMMEDIATE)
            return FMOD_ERR_INVALID_PARAM;
        // `requestStop` does nothing for an idle instance with no start pending, and an immediate
        // stop already asked for is not replaced by a fading one.
        instance.system->requestStop(instance, mode);
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD_Studio_EventInstance_Release(FMOD_STUDIO_EVENTINSTANCE* handle) {
    return withObject<EventInstance>(handle, HandleKind::EventInstance, [&](EventInstance& instance) {
        // Only marks the instance. An update frees it once it is idle and no start is pending,
        // after the callbacks queued before it.
        instance.released = true;
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD_Studio_EventInstance_SetUserData(FMOD_STUDIO_EVENTINSTANCE* handle, void* userdata) {
    return withObject<EventInstance>(handle, HandleKind::EventInstance, [&](EventInstance& instance) {
        instance.userData = userdata;
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD_Studio_EventInstance_GetUserData(FMOD_STUDIO_EVENTINSTANCE* handle, void** userdata) {
    // Cleared up front so a bad handle also leaves null behind.
    if (userdata != nullptr) *userdata = nullptr;
    return withObject<EventInstance>(handle, HandleKind::EventInstance, [&](EventInstance& instance) {
        if (userdata == nullptr) return FMOD_ERR_INVALID_PARAM;
        *userdata = instance.userData;
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD_Studio_EventInstance_SetParameterByName(FMOD_STUDIO_EVENTINSTANCE* handle, const char* name,
                                                         float value, FMOD_BOOL) {
    return withObject<EventInstance>(handle, HandleKind::EventInstance, [&](EventInstance& instance) {
        if (name == nullptr) return FMOD_ERR_INVALID_STRING;
        size_t index;
        const ParameterInfo* parameter =
            findParameter(instance.description->definition.parameters, name, &index);
        if (parameter == nullptr) return FMOD_ERR_EVENT_NOTFOUND;
        // The index into the description's parameter list also indexes the instance's own values.
        // The trailing FMOD_BOOL is ignored.
        return setParameterValue(*parameter, value, instance.parameters[index]);
    });
}

FMOD_RESULT FMOD_Studio_EventInstance_SetParameterByNameWithLabel(FMOD_STUDIO_EVENTINSTANCE* handle,
                                                                  const char* name, const char* label,
                                                                  FMOD_BOOL) {
    return withObject<EventInstance>(handle, HandleKind::EventInstance, [&](EventInstance& instance) {
        // Both strings are checked before the lookup, so a null label answers
        // FMOD_ERR_INVALID_STRING even for an unknown parameter name.
        if (name == nullptr || label == nullptr) return FMOD_ERR_INVALID_STRING;
        size_t index;
        const ParameterInfo* parameter =
            findParameter(instance.description->definition.parameters, name, &index);
        if (parameter == nullptr) return FMOD_ERR_EVENT_NOTFOUND;
        return setParameterLabel(*parameter, label, instance.parameters[index]);
    });
}

FMOD_RESULT FMOD_Studio_EventInstance_GetParameterByName(FMOD_STUDIO_EVENTINSTANCE* handle, const char* name,
                                                         float* value, float* finalvalue) {
    return withObject<EventInstance>(handle, HandleKind::EventInstance, [&](EventInstance& instance) {
        if (name == nullptr) return FMOD_ERR_INVALID_STRING;
        size_t index;
        if (findParameter(instance.description->definition.parameters, name, &index) == nullptr)
            return FMOD_ERR_EVENT_NOTFOUND;
        if (value != nullptr) *value = instance.parameters[index];
        // Both outputs get the same stored value; either pointer may be null.
        if (finalvalue != nullptr) *finalvalue = instance.parameters[index];
        return FMOD_OK;
    });
}

namespace {

// Takes the lock and requires an initialised system, then finds the global by exact name. A null
// name answers FMOD_ERR_INVALID_STRING and an unknown one FMOD_ERR_EVENT_NOTFOUND. `body` runs
// under the lock.
template <class Body>
FMOD_RESULT withGlobal(FMOD_STUDIO_SYSTEM* handle, const char* name, Body body) {
    return withInitialisedSystem(handle, HandleKind::StudioSystem, [&](StudioSystem& system) {
        if (name == nullptr) return FMOD_ERR_INVALID_STRING;
        auto found = system.globals.find(name);
        if (found == system.globals.end()) return FMOD_ERR_EVENT_NOTFOUND;
        return body(found->second);
    });
}

} // namespace

FMOD_RESULT FMOD_Studio_System_SetParameterByName(FMOD_STUDIO_SYSTEM* handle, const char* name, float value,
                                                  FMOD_BOOL) {
    return withGlobal(handle, name, [&](GlobalParameter& parameter) {
        // Clamped to the range the same way as an event's own parameter. The one stored value is
        // seen by every reader of the global.
        return setParameterValue(parameter.info, value, parameter.value);
    });
}

FMOD_RESULT FMOD_Studio_System_SetParameterByNameWithLabel(FMOD_STUDIO_SYSTEM* handle, const char* name,
                                                           const char* label, FMOD_BOOL) {
    return withGlobal(handle, name, [&](GlobalParameter& parameter) {
        // Checked inside the body, so an uninitialised system or an unknown name is reported ahead
        // of a null label.
        if (label == nullptr) return FMOD_ERR_INVALID_STRING;
        return setParameterLabel(parameter.info, label, parameter.value);
    });
}

FMOD_RESULT FMOD_Studio_System_GetParameterByName(FMOD_STUDIO_SYSTEM* handle, const char* name, float* value,
                                                  float* finalvalue) {
    return withGlobal(handle, name, [&](GlobalParameter& parameter) {
        if (value != nullptr) *value = parameter.value;
        if (finalvalue != nullptr) *finalvalue = parameter.value;
        return FMOD_OK;
    });
}
