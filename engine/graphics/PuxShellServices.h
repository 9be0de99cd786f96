// What the graphics state reads of the application shell above it: the application's window
// controller and whether the process runs under Wine. The shell installs its own answers at
// start-up; until then the defaults here serve tools and tests.
#pragma once

#include <cstdint>

struct QYWindowController;

// The window controller of the native application (retained); null clears it. The back ends take
// its module instance and window handle; without one Vulkan is not tried.
void PuxSetGraphicsWindowController(QYWindowController* controller);
QYWindowController* PuxGraphicsWindowController();

// True when the dynamic linker finds a process-wide "wine_get_version".
bool PuxIsRunningUnderWine();
// Makes PuxIsRunningUnderWine answer as told (0 false, positive true); negative restores the
// linker's answer.
void PuxSetRunningUnderWineAnswer(int32_t answer);
