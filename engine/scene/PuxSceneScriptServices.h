// The scene graph's start-up call for the script host: it puts the scene graph's own answers
// behind the host's narrow interfaces (the motors that "motor" starts, and more as they come).
// The application's start-up, the tools and the tests call it once before running scripts.
#pragma once

void PuxSceneInstallScriptServices();
