// Fuzzes the tab-separated table readers with spreadsheet text: rows of cells, one dictionary per
// row and the table keyed by first cell, with and without a lookup dictionary and percent cells;
// every cell is then read through the dictionary's typed getters and the keys are sorted.
#include "fuzz/support/FuzzSupport.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxTextTable.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Every typed getter over every key of a row.
void readEveryCell(PuxDictionary* row) {
    for (PuxString* key : *row->allKeys(false)) {
        const char* name = key->cString();
        row->intForKey(name, 0);
        row->floatForKey(name, 0);
        row->unsignedForKey(name, 0);
        row->boolForKey(name, false);
        row->stringForKey(name, nullptr);
        row->pointForKey(name, PuxPoint{});
        row->rectForKey(name, PuxRect{});
        row->quadForKey(name, PuxQuad{});
        row->vector2ForKey(name, PuxVector2{});
        row->vector3ForKey(name, PuxVector3{});
        row->vector4ForKey(name, PuxVector4{});
        row->colorForKey(name, PuxColor{});
        row->floatOrPercentForKey(name, 0);
    }
}

// The sorted keys must be in order by the comparison the sort used.
void checkSortedKeys(PuxDictionary* dictionary) {
    PuxArray<PuxString*>* keys = dictionary->allKeys(true);
    if (keys->count() != dictionary->count()) std::abort();
    for (int32_t i = 1; i < keys->count(); i++) {
        if (PuxStringCompareText(keys->objectAtIndex(i - 1), keys->objectAtIndex(i)) > 0) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::start(FuzzSupport::FatalErrors::EndTheRun);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte chooses the options; the rest is the table's text.
    const uint8_t options = data[0];
    const FuzzSupport::ExactText text(data + 1, size - 1);
    if (text.text() == nullptr) return 0;
    {
        PuxAutoreleaseScope scope;
        PuxArray<PuxString*>* lines = PuxNew<PuxString>(text.text())->splitLines();
        PuxDictionary* lookup = nullptr;
        if (options & 1) {
            lookup = PuxNew<PuxDictionary>();
            lookup->setIntForKey("ONE", 1);
            lookup->set(PuxNew<PuxString>("RED"), PuxNew<PuxString>("#FF0000"));
            lookup->setRectForKey("BOX", PuxRect{{0, 0}, {2, 1}});
        }
        const bool percent = (options & 2) != 0;

        auto* rows = PuxParseTSVArrays(lines);
        if (rows == nullptr || rows->count() != lines->count()) std::abort();
        PuxArray<PuxString*>* cells = PuxStringArrayNew();
        for (PuxArray<PuxObject*>* row : *rows) {
            for (PuxObject* cell : *row) {
                if (cell->isString()) cells->addObject(static_cast<PuxString*>(cell));
            }
        }
        cells->sortByText(options & 4 ? -1 : 1);
        for (int32_t i = 1; i < cells->count(); i++) {
            const int32_t order = PuxStringCompareText(cells->objectAtIndex(i - 1), cells->objectAtIndex(i));
            if (options & 4 ? order < 0 : order > 0) std::abort();
        }

        PuxArray<PuxDictionary*>* dictionaries = PuxParseTSVDictionaries(lines, lookup, percent);
        if (dictionaries != nullptr) {
            if (dictionaries->count() >= lines->count()) std::abort();
            for (PuxDictionary* row : *dictionaries) {
                readEveryCell(row);
            }
        }

        PuxDictionary* table = PuxParseTSVTable(lines, lookup, percent);
        if (table != nullptr) {
            checkSortedKeys(table);
            for (const auto& entry : *table) {
                const PuxString* key = entry.key();
                if (key->length == 0 || key->text[0] == '-') std::abort();
                if (entry.value()->typeId() != PuxTypeDictionary) std::abort();
                auto* row = static_cast<PuxDictionary*>(entry.value());
                readEveryCell(row);
                checkSortedKeys(row);
                row->copy();
            }
        }
    }
    return 0;
}
