// The formatter behind KZVSPrintf, writing to any byte sink: a Stream, or the plain buffer the
// diagnostic channels fall back on while no string can be made (before the runtime starts, or
// while a channel message is already being formatted on the thread).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

struct KZFormatSink {
    // Writes count bytes and answers how many were written.
    size_t (*write)(void* context, const void* bytes, size_t count);
    void* context;
    // "%@" writes the object's description; otherwise its address, as "%p" would, so that a
    // message about a failing description cannot call it again.
    bool describeObjects;
};

// Formats into the sink and returns the number of bytes produced, as KZVSPrintf does.
int32_t KZFormatToSink(const KZFormatSink& sink, const char* format, va_list arguments);
