// The runtime's two clocks: the wall clock as seconds since 2001-01-01 00:00:00 UTC, and a
// monotonic elapsed time in seconds from the performance counter.
#pragma once

double KZTimeSinceReferenceDate();
// Arbitrary origin; follows the stand-in's virtual counter when a test turns it on.
double KZGetElapsedTime();
