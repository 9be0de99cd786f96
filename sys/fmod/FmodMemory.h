// The stand-in's memory figures: the bytes its banks, samples and objects hold now and at most
// so far, over every system of the process. Holders count their bytes with a CountedBytes member.
#pragma once

#include <cstddef>

namespace FmodStandIn {

void memoryFigures(size_t& current, size_t& peak);

// Counts `bytes` while it lives.
class CountedBytes {
public:
    explicit CountedBytes(size_t bytes);
    ~CountedBytes();
    CountedBytes(const CountedBytes&) = delete;
    CountedBytes& operator=(const CountedBytes&) = delete;

private:
    size_t bytes;
};

} // namespace FmodStandIn
