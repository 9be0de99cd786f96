// The game's debug-console command handler, which launch installs on the console: a line ending
// in a question mark lists the console's commands, any other line goes to the script host's
// console interpreter.
#pragma once

#include "engine/foundation/PuxStatus.h"

class PuxString;

// Always PuxStatusOk.
puxstatus gameConsoleCommand(PuxString* line);
