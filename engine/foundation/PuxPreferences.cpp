// The in-memory default of the public preference store. It keeps plain texts, so it holds no
// engine objects when the process ends; every read hands out a new autoreleased string.
#include "engine/foundation/PuxPreferences.h"

#include "engine/foundation/PuxString.h"

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

class MemoryPreferences : public PuxPreferences {
public:
    PuxString* getString(const char* key, PuxString* defaultValue) override {
        if (key == nullptr) return defaultValue;
        std::lock_guard<std::mutex> lock(mutex);
        auto found = values.find(key);
        if (found == values.end()) return defaultValue;
        return PuxNew<PuxString>(found->second.c_str());
    }

    PuxString* setString(const char* key, PuxString* value) override {
        if (key == nullptr) return value;
        std::lock_guard<std::mutex> lock(mutex);
        if (value == nullptr) {
            values.erase(key);
        } else {
            values[key] = value->cString();
        }
        return value;
    }

private:
    std::mutex mutex;
    std::unordered_map<std::string, std::string> values;
};

PuxPreferences& memoryPreferences() {
    static MemoryPreferences store;
    return store;
}

std::atomic<PuxPreferences*> publicPreferences{nullptr};

} // namespace

PuxPreferences* PuxPublicPreferences() {
    PuxPreferences* store = publicPreferences.load(std::memory_order_acquire);
    return store != nullptr ? store : &memoryPreferences();
}

void PuxSetPublicPreferences(PuxPreferences* store) {
    publicPreferences.store(store, std::memory_order_release);
}
