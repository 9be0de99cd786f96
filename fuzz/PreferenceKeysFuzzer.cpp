// Fuzzes the preference store's key paths ("group/key", with any number of further slashes, empty
// parts and top-level keys that clash with group names) with a sequence of sets, removals and
// saves read from the input, and checks every key used so far against a plain model of the
// rules after each step: what is stored where, which paths have no place, and when the store
// counts as changed.
#include "fuzz/support/FuzzSupport.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxGeometryObjects.h"
#include "engine/foundation/PuxNumber.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxUserPrefs.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr size_t MaxSteps = 64;
constexpr size_t MaxKeysChecked = 16;

void check(bool condition) {
    if (!condition) std::abort();
}

// One stored value as the model keeps it; a dictionary stored at the top level is a group.
struct Stored {
    enum Kind { Text, Integer, Real, Point, Group } kind = Text;
    std::string text;
    int32_t integer = 0;
    float real = 0;
    PuxPoint point{0, 0};
    std::map<std::string, Stored> entries; // of a group; always empty for a group stored in one

    // The store's own test for "the value did not change".
    bool same(const Stored& other) const {
        if (kind != other.kind) return false;
        switch (kind) {
        case Text:
            return text == other.text;
        case Integer:
            return integer == other.integer;
        case Real:
            return real == other.real;
        case Point:
            return point.x == other.point.x && point.y == other.point.y;
        case Group:
            return false; // a new dictionary is never the stored one
        }
        return false;
    }
};

class Model {
public:
    // Applies a set (a value) or a removal (none); true when the store must count as changed.
    bool apply(const std::string& key, const std::optional<Stored>& value) {
        const size_t slash = key.find('/');
        std::map<std::string, Stored>* place = &root;
        std::string name = key;
        if (slash != std::string::npos) {
            name = key.substr(slash + 1);
            auto group = root.find(key.substr(0, slash));
            if (group == root.end()) {
                if (!value) return false;
                Stored made;
                made.kind = Stored::Group;
                group = root.emplace(key.substr(0, slash), made).first;
            } else if (group->second.kind != Stored::Group) {
                return false; // the group's name holds a value: the path has no place
            }
            place = &group->second.entries;
        }
        auto found = place->find(name);
        if (!value) {
            if (found == place->end()) return false;
            place->erase(found);
            return true;
        }
        if (found != place->end() && found->second.same(*value)) return false;
        Stored stored = *value;
        // Only a top-level dictionary is a group; deeper ones are plain values.
        if (slash != std::string::npos && stored.kind == Stored::Group) stored.entries.clear();
        (*place)[name] = stored;
        return true;
    }

    const Stored* find(const std::string& key) const {
        const size_t slash = key.find('/');
        if (slash == std::string::npos) {
            auto found = root.find(key);
            return found != root.end() ? &found->second : nullptr;
        }
        auto group = root.find(key.substr(0, slash));
        if (group == root.end() || group->second.kind != Stored::Group) return nullptr;
        auto found = group->second.entries.find(key.substr(slash + 1));
        return found != group->second.entries.end() ? &found->second : nullptr;
    }

private:
    std::map<std::string, Stored> root;
};

bool samePoint(PuxPoint a, PuxPoint b) {
    const auto same = [](float x, float y) { return x == y || (std::isnan(x) && std::isnan(y)); };
    return same(a.x, b.x) && same(a.y, b.y);
}

void checkKey(PuxUserPrefs& store, const Model& model, const std::string& key) {
    const Stored* expected = model.find(key);
    check(store.hasKey(key.c_str()) == (expected != nullptr));
    PuxObject* found = store.getValue(key.c_str(), nullptr);
    check((found != nullptr) == (expected != nullptr));
    if (expected == nullptr) {
        check(store.getInt(key.c_str(), -7) == -7);
        return;
    }
    switch (expected->kind) {
    case Stored::Text:
        check(found->isString() && expected->text == found->cString());
        check(std::strcmp(store.getCString(key.c_str(), nullptr), found->cString()) == 0);
        break;
    case Stored::Integer:
        check(found->isIntegerNumber() && found->intValue() == expected->integer);
        check(store.getInt(key.c_str(), 0) == expected->integer);
        break;
    case Stored::Real:
        check(found->isFloatNumber());
        check(found->floatValue() == expected->real ||
              (std::isnan(found->floatValue()) && std::isnan(expected->real)));
        break;
    case Stored::Point:
        check(found->typeId() == PuxTypePointObject && samePoint(found->pointValue(), expected->point));
        break;
    case Stored::Group:
        check(found->typeId() == PuxTypeDictionary &&
              static_cast<PuxDictionary*>(found)->count() == int32_t(expected->entries.size()));
        break;
    }
}

// A text of up to 15 bytes, cut at a NUL as a C string is.
std::string cText(FuzzSupport::ByteReader& input) {
    return std::string(input.text(16).c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::start(FuzzSupport::FatalErrors::EndTheRun);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    PuxAutoreleaseScope scope;
    PuxUserPrefs store;
    Model model;
    bool changed = false;
    std::vector<std::string> keys;
    FuzzSupport::ByteReader input(bytes, size);
    for (size_t step = 0; step < MaxSteps && !input.done(); step++) {
        const uint8_t operation = input.byte() % 8;
        const std::string key = cText(input);
        std::optional<Stored> value = Stored{};
        switch (operation) {
        case 0:
            value->text = cText(input);
            store.setString(key.c_str(), PuxNew<PuxString>(value->text.c_str()));
            break;
        case 1:
            value->kind = Stored::Integer;
            value->integer = input.word();
            store.setInt(key.c_str(), value->integer);
            break;
        case 2:
            value->kind = Stored::Real;
            value->real = input.real();
            store.setFloat(key.c_str(), value->real);
            break;
        case 3:
            value->kind = Stored::Point;
            value->point = PuxPoint{input.real(), input.real()};
            store.setPoint(key.c_str(), value->point);
            break;
        case 4:
            value->kind = Stored::Group;
            store.setValue(key.c_str(), PuxNew<PuxDictionary>());
            break;
        case 5:
            value.reset();
            store.removeKey(key.c_str());
            break;
        case 6:
            value.reset();
            store.setString(key.c_str(), nullptr);
            break;
        case 7:
            check(store.save(0));
            changed = false;
            break;
        }
        if (operation != 7) changed = model.apply(key, value) || changed;
        check(store.changed() == changed);
        if (keys.size() < MaxKeysChecked) keys.push_back(key);
        for (const std::string& used : keys)
            checkKey(store, model, used);
    }
    return 0;
}
