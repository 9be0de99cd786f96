// The game settings object and the key bindings.
#include "game/Settings.h"

Settings GameSettings;
KeyBindings GameKeyBindings;

const char* Settings::className() { return "Settings"; }
