// The studio half of the sound stand-in: the studio system with its banks, events and event
// instances, buses, VCAs, parameters, the listener and the sounds of the banks' audio tables.
// Calls change the studio's state at once; the mixer hears of it, and callbacks are delivered, in
// FMOD_Studio_System_Update. Safe from any thread.
#pragma once

#include "sys/fmod/FmodCommon.h"

struct FMOD_STUDIO_SYSTEM;
struct FMOD_STUDIO_BANK;
struct FMOD_STUDIO_EVENTDESCRIPTION;
struct FMOD_STUDIO_EVENTINSTANCE;
struct FMOD_STUDIO_BUS;
struct FMOD_STUDIO_VCA;

typedef unsigned int FMOD_STUDIO_INITFLAGS;
typedef unsigned int FMOD_INITFLAGS;
typedef unsigned int FMOD_STUDIO_LOAD_BANK_FLAGS;
typedef unsigned int FMOD_STUDIO_EVENT_CALLBACK_TYPE;

#define FMOD_STUDIO_INIT_NORMAL 0x00000000u
// Accepted and ignored: the stand-in has no live update.
#define FMOD_STUDIO_INIT_LIVEUPDATE 0x00000001u
#define FMOD_INIT_NORMAL 0x00000000u
#define FMOD_STUDIO_LOAD_BANK_NORMAL 0x00000000u

// The event callbacks the stand-in delivers.
#define FMOD_STUDIO_EVENT_CALLBACK_DESTROYED 0x00000002u
#define FMOD_STUDIO_EVENT_CALLBACK_STOPPED 0x00000020u
#define FMOD_STUDIO_EVENT_CALLBACK_CREATE_PROGRAMMER_SOUND 0x00000080u
#define FMOD_STUDIO_EVENT_CALLBACK_DESTROY_PROGRAMMER_SOUND 0x00000100u

enum FMOD_STUDIO_STOP_MODE {
    FMOD_STUDIO_STOP_ALLOWFADEOUT = 0,
    FMOD_STUDIO_STOP_IMMEDIATE = 1,
};

// cbsize must be the size of this record (32 bytes). Only the encryption key has an effect: the
// system keeps a digest of it, never the text, so reading the settings back gives a null key.
struct FMOD_STUDIO_ADVANCEDSETTINGS {
    int cbsize;
    unsigned int commandqueuesize;
    unsigned int handleinitialsize;
    int studioupdateperiod;
    int idlesampledatapoolsize;
    unsigned int streamingscheduledelay;
    const char* encryptionkey;
};

// Where a sound of a bank's audio table lives: its sample block in memory, to hand to
// FMOD_System_CreateSound or FMOD_System_CreateStream with the mode and extra settings given.
struct FMOD_STUDIO_SOUND_INFO {
    const char* name_or_data;
    FMOD_MODE mode;
    FMOD_CREATESOUNDEXINFO exinfo;
    int subsoundindex;
};

// The parameters of the programmer-sound callbacks: the instrument's name, and the sound (with
// its subsound index) that the create callback hands over and the destroy callback gets back.
struct FMOD_STUDIO_PROGRAMMER_SOUND_PROPERTIES {
    const char* name;
    FMOD_SOUND* sound;
    int subsoundIndex;
};

// `parameters` is the programmer-sound properties for those two types and null otherwise. A
// create callback that answers other than FMOD_OK leaves its instrument silent.
typedef FMOD_RESULT (*FMOD_STUDIO_EVENT_CALLBACK)(FMOD_STUDIO_EVENT_CALLBACK_TYPE type,
                                                  FMOD_STUDIO_EVENTINSTANCE* event, void* parameters);

// System. Creation fails with FMOD_ERR_HEADER_MISMATCH for another header version.
FMOD_RESULT FMOD_Studio_System_Create(FMOD_STUDIO_SYSTEM** system, unsigned int headerversion);
FMOD_RESULT FMOD_Studio_System_GetAdvancedSettings(FMOD_STUDIO_SYSTEM* system,
                                                   FMOD_STUDIO_ADVANCEDSETTINGS* settings);
FMOD_RESULT FMOD_Studio_System_SetAdvancedSettings(FMOD_STUDIO_SYSTEM* system,
                                                   FMOD_STUDIO_ADVANCEDSETTINGS* settings);
// `maxchannels` (1 to 4095) is the number of voices that sound at once; the output opens here.
FMOD_RESULT FMOD_Studio_System_Initialize(FMOD_STUDIO_SYSTEM* system, int maxchannels,
                                          FMOD_STUDIO_INITFLAGS studioflags, FMOD_INITFLAGS flags,
                                          void* extradriverdata);
FMOD_RESULT FMOD_Studio_System_GetCoreSystem(FMOD_STUDIO_SYSTEM* system, FMOD_SYSTEM** coresystem);
// Starts and stops what was asked, hands the mixer its new state (with the null output, mixes
// the update step), moves instances on and delivers the callbacks that are due.
FMOD_RESULT FMOD_Studio_System_Update(FMOD_STUDIO_SYSTEM* system);
// Samples load with their bank, so there is never anything to wait for.
FMOD_RESULT FMOD_Studio_System_FlushSampleLoading(FMOD_STUDIO_SYSTEM* system);
// Stops everything, closes the output and frees every object of the system; no callbacks follow.
FMOD_RESULT FMOD_Studio_System_Release(FMOD_STUDIO_SYSTEM* system);

// Banks. A bank file holds any of a bank's three parts (its events, buses, VCAs and parameters;
// its paths; its audio), so NAME.bank, NAME.strings.bank and NAME.assets.bank may split one bank
// and load in any order. A damaged file gives FMOD_ERR_FILE_BAD, one that is not a bank or was
// built with another key FMOD_ERR_FORMAT, another format version FMOD_ERR_VERSION, and a part
// already loaded FMOD_ERR_EVENT_ALREADY_LOADED.
FMOD_RESULT FMOD_Studio_System_LoadBankFile(FMOD_STUDIO_SYSTEM* system, const char* filename,
                                            FMOD_STUDIO_LOAD_BANK_FLAGS flags, FMOD_STUDIO_BANK** bank);
// Instances of the bank's events stop at once and are released.
FMOD_RESULT FMOD_Studio_Bank_Unload(FMOD_STUDIO_BANK* bank);

// Events, found by path once both the event and its path are loaded.
FMOD_RESULT FMOD_Studio_System_GetEvent(FMOD_STUDIO_SYSTEM* system, const char* pathOrID,
                                        FMOD_STUDIO_EVENTDESCRIPTION** event);
FMOD_RESULT FMOD_Studio_EventDescription_SetCallback(FMOD_STUDIO_EVENTDESCRIPTION* eventdescription,
                                                     FMOD_STUDIO_EVENT_CALLBACK callback,
                                                     FMOD_STUDIO_EVENT_CALLBACK_TYPE callbackmask);
FMOD_RESULT FMOD_Studio_EventDescription_Is3D(FMOD_STUDIO_EVENTDESCRIPTION* eventdescription,
                                              FMOD_BOOL* is3D);
FMOD_RESULT FMOD_Studio_EventDescription_CreateInstance(FMOD_STUDIO_EVENTDESCRIPTION* eventdescription,
                                                        FMOD_STUDIO_EVENTINSTANCE** instance);

// Instances. A started and released instance frees itself once it has stopped; a released one
// that is not playing frees itself at the next update.
FMOD_RESULT FMOD_Studio_EventInstance_Set3DAttributes(FMOD_STUDIO_EVENTINSTANCE* eventinstance,
                                                      const FMOD_3D_ATTRIBUTES* attributes);
FMOD_RESULT FMOD_Studio_EventInstance_Get3DAttributes(FMOD_STUDIO_EVENTINSTANCE* eventinstance,
                                                      FMOD_3D_ATTRIBUTES* attributes);
FMOD_RESULT FMOD_Studio_EventInstance_SetVolume(FMOD_STUDIO_EVENTINSTANCE* eventinstance, float volume);
// Starting a playing instance starts it again from the beginning.
FMOD_RESULT FMOD_Studio_EventInstance_Start(FMOD_STUDIO_EVENTINSTANCE* eventinstance);
FMOD_RESULT FMOD_Studio_EventInstance_Stop(FMOD_STUDIO_EVENTINSTANCE* eventinstance,
                                           FMOD_STUDIO_STOP_MODE mode);
FMOD_RESULT FMOD_Studio_EventInstance_Release(FMOD_STUDIO_EVENTINSTANCE* eventinstance);
FMOD_RESULT FMOD_Studio_EventInstance_SetUserData(FMOD_STUDIO_EVENTINSTANCE* eventinstance, void* userdata);
FMOD_RESULT FMOD_Studio_EventInstance_GetUserData(FMOD_STUDIO_EVENTINSTANCE* eventinstance, void** userdata);

// Parameters: the event's own on an instance, the global ones on the system. A value is clamped
// to the parameter's range; a label sets its index. An unknown name answers
// FMOD_ERR_EVENT_NOTFOUND, an unknown label FMOD_ERR_INVALID_PARAM. The seek speed is not
// modelled: values apply at once.
FMOD_RESULT FMOD_Studio_EventInstance_SetParameterByName(FMOD_STUDIO_EVENTINSTANCE* eventinstance,
                                                         const char* name, float value,
                                                         FMOD_BOOL ignoreseekspeed);
FMOD_RESULT FMOD_Studio_EventInstance_SetParameterByNameWithLabel(FMOD_STUDIO_EVENTINSTANCE* eventinstance,
                                                                  const char* name, const char* label,
                                                                  FMOD_BOOL ignoreseekspeed);
FMOD_RESULT FMOD_Studio_EventInstance_GetParameterByName(FMOD_STUDIO_EVENTINSTANCE* eventinstance,
                                                         const char* name, float* value, float* finalvalue);
FMOD_RESULT FMOD_Studio_System_SetParameterByName(FMOD_STUDIO_SYSTEM* system, const char* name, float value,
                                                  FMOD_BOOL ignoreseekspeed);
FMOD_RESULT FMOD_Studio_System_SetParameterByNameWithLabel(FMOD_STUDIO_SYSTEM* system, const char* name,
                                                           const char* label, FMOD_BOOL ignoreseekspeed);
FMOD_RESULT FMOD_Studio_System_GetParameterByName(FMOD_STUDIO_SYSTEM* system, const char* name, float* value,
                                                  float* finalvalue);

// Buses ("bus:/" is the master bus) and VCAs. Pausing, muting, volume and stopping act on a bus
// and every bus below it; a VCA scales the buses it names. GetVolume gives the volume set by the
// caller and, in finalvolume, the gain that results from the whole chain.
FMOD_RESULT FMOD_Studio_System_GetBus(FMOD_STUDIO_SYSTEM* system, const char* pathOrID,
                                      FMOD_STUDIO_BUS** bus);
FMOD_RESULT FMOD_Studio_Bus_StopAllEvents(FMOD_STUDIO_BUS* bus, FMOD_STUDIO_STOP_MODE mode);
FMOD_RESULT FMOD_Studio_Bus_SetPaused(FMOD_STUDIO_BUS* bus, FMOD_BOOL paused);
FMOD_RESULT FMOD_Studio_Bus_SetMute(FMOD_STUDIO_BUS* bus, FMOD_BOOL mute);
FMOD_RESULT FMOD_Studio_Bus_GetVolume(FMOD_STUDIO_BUS* bus, float* volume, float* finalvolume);
FMOD_RESULT FMOD_Studio_Bus_SetVolume(FMOD_STUDIO_BUS* bus, float volume);
FMOD_RESULT FMOD_Studio_System_GetVCA(FMOD_STUDIO_SYSTEM* system, const char* pathOrID,
                                      FMOD_STUDIO_VCA** vca);
FMOD_RESULT FMOD_Studio_VCA_GetVolume(FMOD_STUDIO_VCA* vca, float* volume, float* finalvolume);
FMOD_RESULT FMOD_Studio_VCA_SetVolume(FMOD_STUDIO_VCA* vca, float volume);

// Listener 0 only; a separate attenuation position is not offered (it must be null).
FMOD_RESULT FMOD_Studio_System_SetListenerAttributes(FMOD_STUDIO_SYSTEM* system, int index,
                                                     const FMOD_3D_ATTRIBUTES* attributes,
                                                     const FMOD_VECTOR* attenuationposition);
// The listener's attributes; attenuationposition, when given, receives the listener's position.
FMOD_RESULT FMOD_Studio_System_GetListenerAttributes(FMOD_STUDIO_SYSTEM* system, int index,
                                                     FMOD_3D_ATTRIBUTES* attributes,
                                                     FMOD_VECTOR* attenuationposition);

// A key of the loaded banks' audio tables. The info stays usable while the bank's audio is loaded.
FMOD_RESULT FMOD_Studio_System_GetSoundInfo(FMOD_STUDIO_SYSTEM* system, const char* key,
                                            FMOD_STUDIO_SOUND_INFO* info);
