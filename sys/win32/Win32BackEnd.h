// The choice of back end behind the Win32 stand-in's windows, made once at start-up by an explicit
// call: SDL2 for programs, headless for tests. Until one is started the performance counter is the
// real clock and no window can be created.
#pragma once

#include "sys/win32/base/Win32Types.h"

struct SDL_Window;
struct SDL_ControllerDeviceEvent;

// SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER), with SDL's quit on closing the last window
// turned off (quitting belongs to the main loop) and game-controller events allowed without focus,
// and text input on. FALSE when a back end runs already or SDL fails; SDL_GetError says why.
BOOL Win32StartSdlBackEnd();
// Windows are records, one 1920 x 1080 monitor sits at (0, 0), and the performance counter turns
// virtual at 0 (Win32Time.h moves it). Input comes from the calls of Win32Headless.h. FALSE when a
// back end runs already.
BOOL Win32StartHeadlessBackEnd();
// Forgets every window without sending it anything, every queued message and the input state, and
// shuts the back end down (SDL_Quit; the real clock again). Window classes stay registered.
void Win32StopBackEnd();

// The SDL window behind a window of the SDL back end (for SDL_Vulkan_CreateSurface); null for an
// unknown window or under the headless back end.
SDL_Window* Win32GetSdlWindow(HWND hwnd);

// Stand-in controls for the game-controller stand-ins (sys/xinput, sys/gameinput), not Win32.
// The number of back-end starts so far: a holder of SDL controllers compares it to learn that a
// stop closed them under it (SDL_Quit), and a fake that a new run began.
UINT Win32BackEndStartCount();
BOOL Win32SdlBackEndRunning();
// Called on the pump thread with each SDL_CONTROLLERDEVICEADDED and SDL_CONTROLLERDEVICEREMOVED
// event the SDL back end's pump takes from SDL's queue. Adding a listener twice keeps one.
using Win32ControllerListener = void (*)(const SDL_ControllerDeviceEvent& event);
void Win32AddControllerListener(Win32ControllerListener listener);
