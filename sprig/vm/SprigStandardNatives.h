// The standard natives by family. Each family's file lists its natives as plain records; the
// registrar (SprigStandardNatives.cpp) registers them all in the language's fixed order, which
// interleaves the families.
#pragma once

#include "sprig/vm/SprigVM.h"

#include <cstdint>
#include <span>

namespace Sprig {

struct StandardNative {
    const char* name;
    int32_t minimumArguments;
    int32_t maximumArguments;
    NativeCallback callback;
};

std::span<const StandardNative> mathNatives();
std::span<const StandardNative> stringNatives();
std::span<const StandardNative> formatNatives();
std::span<const StandardNative> arrayNatives();
std::span<const StandardNative> motorNatives();
std::span<const StandardNative> regexNatives();
std::span<const StandardNative> serviceNatives();

} // namespace Sprig
