// Two atomic counters; the peak is raised with a compare-and-swap so that racing holders never
// lower it.
#include "sys/fmod/FmodMemory.h"

#include <atomic>

namespace FmodStandIn {
namespace {

std::atomic<size_t> currentBytes{0};
std::atomic<size_t> peakBytes{0};

} // namespace

void memoryFigures(size_t& current, size_t& peak) {
    current = currentBytes.load();
    peak = peakBytes.load();
}

CountedBytes::CountedBytes(size_t bytes) : bytes(bytes) {
    const size_t now = currentBytes.fetch_add(bytes) + bytes;
    size_t peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
}

CountedBytes::~CountedBytes() {
    currentBytes.fetch_sub(bytes);
}

} // namespace FmodStandIn
