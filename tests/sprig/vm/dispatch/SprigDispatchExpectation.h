// The instruction loop a test program means to run on. Each program that takes the shared
// interpreter tests links one definition: the goto loop's (ExpectGoto.cpp) or the switch's
// (ExpectSwitch.cpp), so that a program linked against the wrong library fails a test.
#pragma once

bool sprigTestsExpectComputedGoto();
