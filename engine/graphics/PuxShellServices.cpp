// The application shell's answers to the graphics state.
#include "engine/graphics/PuxShellServices.h"

void PuxSetGraphicsWindowController(QYWindowController*) {}
QYWindowController* PuxGraphicsWindowController() {
    return nullptr;
}
bool PuxIsRunningUnderWine() {
    return false;
}
void PuxSetRunningUnderWineAnswer(int32_t) {}
