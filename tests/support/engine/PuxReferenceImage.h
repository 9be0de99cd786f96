// Reference pictures for the engine's lavapipe tests: RGBA8 PNG files read and written whole, and
// a comparison that counts the pixels off by more than a tolerance in any channel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The file's pixels as RGBA8 rows, top row first; empty when it cannot be read.
std::vector<uint8_t> PuxReadReferencePNG(const std::string& path);
// Writes width x height RGBA8 pixels (used to keep a mismatching picture for a look).
void PuxWriteReferencePNG(const std::string& path, int32_t width, int32_t height,
                          const std::vector<uint8_t>& pixels);
// Pixels further than the tolerance from the expectation in any channel; `first` describes the
// first of them (or the sizes, when they differ).
size_t PuxDifferingPixels(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected,
                          int tolerance, std::string* first);
