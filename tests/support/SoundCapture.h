// Reading back what the sound stand-in's null output captured to a file.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

// The largest magnitude of a capture of the null output (32-bit float stereo WAV).
inline float SoundCapturePeak(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_GT(bytes.size(), 44u) << path;
    float peak = 0.0f;
    for (size_t at = 44; at + 4 <= bytes.size(); at += 4) {
        float sample;
        std::memcpy(&sample, bytes.data() + at, 4);
        peak = std::max(peak, std::fabs(sample));
    }
    return peak;
}
