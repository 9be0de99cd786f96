// The debugger output stream: a Stream whose writes go to the attached debugger's output, so that
// the formatter and the diagnostic channels can write there like anywhere else.
#pragma once

// The one shared stream of class "QYDebuggerOutputStream", made on first call and never freed.
// A write while a debugger is attached passes at most 1,023 bytes on; every write answers the
// element count it was given. Its other Stream slots do nothing and answer 0.
void* QYGetDebuggerOutputStream();
