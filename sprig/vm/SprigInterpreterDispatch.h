// Which instruction loop a build of the interpreter holds. Both loops run the same instructions
// with the same results; a build chooses the portable switch with -DSPRIG_COMPUTED_GOTO=0.
#pragma once

namespace Sprig {

// True when the loop dispatches through its label table (computed goto), false for the switch.
bool interpreterUsesComputedGoto();

} // namespace Sprig
