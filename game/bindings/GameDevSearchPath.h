// The compiler's folder callback for scripts loaded from the development folder: a folder named
// in a script's source becomes a resource search path, so that a developer's loose scripts find
// their neighbours without pack files.
#pragma once

class PuxString;

// Adds the path to the resource search paths: as it is when it starts with "/", else under the
// development folder ("%@/%s"). Nothing with pack files in use, for a null path or without a
// development folder.
void GameAddDevSearchPath(PuxString* path);

// The development folder: the one set here (retained), else the running game's (launch keeps it when
// running without pack files), or null.
void GameSetDevelopmentFolder(PuxString* folder);
PuxString* GameDevelopmentFolder();
