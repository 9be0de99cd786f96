// Tab-separated tables: splitting lines into cells, deciding which header cells name columns,
// turning cell texts into values, and the three readers built from those steps.
#include "engine/foundation/PuxTextTable.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxNumber.h"
#include "engine/foundation/PuxString.h"

#include <vector>

namespace {

bool isBlank(char character) {
    return character == ' ' || character == '\t' || character == '\n' || character == '\r';
}

// Empty cells, cells of blanks only and cells beginning with '-' name no column.
bool namesColumn(const PuxString* cell) {
    if (cell->text == nullptr || cell->length == 0 || cell->text[0] == '-') return false;
    for (int32_t i = 0; i < cell->length; i++) {
        if (!isBlank(cell->text[i])) return true;
    }
    return false;
}

// The value of a cell's text (a string the caller owns), or the null object for none.
PuxObject* cellValue(PuxMutableString* cell, PuxDictionary* lookup, bool percent) {
    if (cell == nullptr || cell->length == 0) return PuxNull();
    if (lookup != nullptr) {
        PuxObject* replacement = lookup->objectForKey(cell);
        if (replacement != nullptr) return replacement;
    }
    PuxNumber* number = cell->toNumber();
    if (number != nullptr) return number;
    const char first = cell->text[0];
    if (percent && first >= '0' && first <= '9' && cell->text[cell->length - 1] == '%')
        return PuxNumberWithFloat(cell->floatValue() / 100.0f);
    return cell;
}

// A new mutable copy of the piece (count 1, the caller's), or null for a missing piece.
PuxMutableString* keptCopy(PuxString* piece) {
    return piece != nullptr ? PuxNewKept<PuxMutableString>(piece->cString()) : nullptr;
}

// A table cell: trailing blanks removed, then one pair of enclosing double quotes.
PuxMutableString* keptTableCell(PuxString* piece) {
    if (piece == nullptr) return nullptr;
    PuxMutableString* cell = keptCopy(piece->trimRight());
    if (cell != nullptr) cell->removeEnclosingCharacter('"');
    return cell;
}

// A table header: one pair of enclosing double quotes removed, then trailing blanks.
PuxString* tableHeaderKey(PuxString* cell) {
    PuxMutableString* copy = PuxString::mutableCopy(cell);
    if (copy == nullptr) return nullptr;
    copy->removeEnclosingCharacter('"');
    return copy->trimRight();
}

PuxString* headerLine(PuxArray<PuxString*>* lines) {
    return lines != nullptr ? lines->objectAtIndex(0) : nullptr;
}

} // namespace

PuxArray<PuxArray<PuxObject*>*>* PuxParseTSVArrays(PuxArray<PuxString*>* lines) {
    if (lines == nullptr) return nullptr;
    auto* rows = PuxNew<PuxArray<PuxArray<PuxObject*>*>>();
    if (rows == nullptr) return nullptr;
    for (PuxString* line : *lines) {
        auto* row = PuxNewKept<PuxArray<PuxObject*>>();
        if (row == nullptr) break;
        for (PuxString* piece : *line->splitByCharCollapsing('\t')) {
            row->addObject(piece->length == 0 ? static_cast<PuxObject*>(PuxNull()) : piece);
        }
        rows->addObject(row);
        PuxRelease(row);
    }
    return rows;
}

PuxArray<PuxDictionary*>* PuxParseTSVDictionaries(PuxArray<PuxString*>* lines, PuxDictionary* lookup,
                                                  bool percent) {
    PuxString* first = headerLine(lines);
    if (first == nullptr) return nullptr;
    PuxArray<PuxString*>* header = first->splitByCharCollapsing('\t');
    if (header == nullptr || header->count() == 0) return nullptr;
    std::vector<PuxString*> columns;
    columns.reserve(size_t(header->count()));
    for (PuxString* cell : *header) {
        columns.push_back(namesColumn(cell) ? cell : nullptr);
    }
    auto* result = PuxNew<PuxArray<PuxDictionary*>>();
    if (result == nullptr) return nullptr;
    for (int32_t i = 1; i < lines->count(); i++) {
        PuxArray<PuxString*>* pieces = lines->objectAtIndex(i)->splitByChar('\t');
        if (pieces == nullptr || pieces->count() == 0) continue;
        auto* row = PuxNewKept<PuxDictionary>();
        if (row == nullptr) break;
        for (int32_t j = 0; j < int32_t(columns.size()); j++) {
            if (columns[size_t(j)] == nullptr) continue;
            PuxMutableString* cell = keptCopy(pieces->objectAtIndex(j));
            row->set(columns[size_t(j)], cellValue(cell, lookup, percent));
            PuxRelease(cell);
        }
        result->addObject(row);
        PuxRelease(row);
    }
    return result;
}

PuxDictionary* PuxParseTSVTable(PuxArray<PuxString*>* lines, PuxDictionary* lookup, bool percent) {
    PuxString* first = headerLine(lines);
    if (first == nullptr) return nullptr;
    PuxArray<PuxString*>* header = first->splitByChar('\t');
    if (header == nullptr || header->count() == 0) return nullptr;
    // The header keys are the same in every row, so they are made once and shared by the rows.
    std::vector<PuxString*> columns;
    columns.reserve(size_t(header->count()));
    for (PuxString* cell : *header) {
        PuxString* key = tableHeaderKey(cell);
        columns.push_back(key != nullptr && namesColumn(key) ? key : nullptr);
    }
    PuxDictionary* result = PuxNew<PuxDictionary>();
    if (result == nullptr) return nullptr;
    for (int32_t i = 1; i < lines->count(); i++) {
        PuxArray<PuxString*>* pieces = lines->objectAtIndex(i)->splitByChar('\t');
        if (pieces == nullptr || pieces->count() == 0) continue;
        auto* row = PuxNewKept<PuxDictionary>();
        if (row == nullptr) break;
        PuxMutableString* rowKey = nullptr;
        for (int32_t j = 0; j < int32_t(columns.size()); j++) {
            if (columns[size_t(j)] == nullptr) continue;
            PuxMutableString* cell = keptTableCell(pieces->objectAtIndex(j));
            row->set(columns[size_t(j)], cellValue(cell, lookup, percent));
            if (j == 0) rowKey = PuxRetain(cell);
            PuxRelease(cell);
        }
        // The key is the first cell's text, whatever value that text became in the row.
        if (rowKey != nullptr && rowKey->length > 0 && rowKey->text[0] != '-') result->set(rowKey, row);
        PuxRelease(rowKey);
        PuxRelease(row);
    }
    return result;
}
