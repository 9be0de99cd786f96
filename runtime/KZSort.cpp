// One quicksort over three kinds of elements: integers of 1, 2, 4 or 8 bytes, held and swapped as
// such; any other size, moved through byte copies; and stored pointers compared by value. The
// partition keeps a copy of the pivot aside, so its exchanges cannot change what the scans
// compare against, and the median-of-three arrangement stops both scans inside the range.
#include "runtime/KZSort.h"

#include "runtime/KZAllocator.h"

#include <cstring>

namespace {

constexpr int64_t insertionSortLimit = 10; // hi - lo below this: insertion sort
constexpr size_t inlineElementBytes = 128;

// Elements that fit an integer of their width.
template <typename Word>
class WordElements {
public:
    WordElements(void* base, KZSortCompareFunction compare, void* context)
        : base_(static_cast<char*>(base)), compare_(compare), context_(context) {}

    int compare(int64_t a, int64_t b) { return compare_(at(a), at(b), context_); }
    void swap(int64_t a, int64_t b) {
        const Word held = load(a);
        store(a, load(b));
        store(b, held);
    }
    void holdPivot(int64_t index) { pivot_ = load(index); }
    int compareToPivot(int64_t index) { return compare_(at(index), &pivot_, context_); }
    void holdElement(int64_t index) { held_ = load(index); }
    int compareToHeld(int64_t index) { return compare_(at(index), &held_, context_); }
    void move(int64_t to, int64_t from) { store(to, load(from)); }
    void storeHeld(int64_t index) { store(index, held_); }

private:
    char* at(int64_t index) { return base_ + index * static_cast<int64_t>(sizeof(Word)); }
    Word load(int64_t index) {
        Word value;
        std::memcpy(&value, at(index), sizeof value);
        return value;
    }
    void store(int64_t index, Word value) { std::memcpy(at(index), &value, sizeof value); }

    char* base_;
    KZSortCompareFunction compare_;
    void* context_;
    Word pivot_{};
    Word held_{};
};

// Elements of any other size. The temporary serves the swaps and the insertion sort's held
// element, which are never needed at once; the pivot has a buffer of its own. Up to 128 bytes
// both live on the stack, beyond that in one allocation freed with the sort.
class ByteElements {
public:
    ByteElements(void* base, size_t size, KZSortCompareFunction compare, void* context)
        : base_(static_cast<char*>(base)), size_(size), compare_(compare), context_(context) {
        char* storage = size <= inlineElementBytes ? inline_ : static_cast<char*>(kz_malloc(2 * size));
        temporary_ = storage;
        pivot_ = size <= inlineElementBytes ? inline_ + inlineElementBytes : storage + size;
    }
    ByteElements(const ByteElements&) = delete;
    ByteElements& operator=(const ByteElements&) = delete;
    ~ByteElements() {
        if (temporary_ != inline_) kz_free(temporary_);
    }

    int compare(int64_t a, int64_t b) { return compare_(at(a), at(b), context_); }
    void swap(int64_t a, int64_t b) {
        std::memcpy(temporary_, at(a), size_);
        std::memcpy(at(a), at(b), size_);
        std::memcpy(at(b), temporary_, size_);
    }
    void holdPivot(int64_t index) { std::memcpy(pivot_, at(index), size_); }
    int compareToPivot(int64_t index) { return compare_(at(index), pivot_, context_); }
    void holdElement(int64_t index) { std::memcpy(temporary_, at(index), size_); }
    int compareToHeld(int64_t index) { return compare_(at(index), temporary_, context_); }
    void move(int64_t to, int64_t from) { std::memcpy(at(to), at(from), size_); }
    void storeHeld(int64_t index) { std::memcpy(at(index), temporary_, size_); }

private:
    char* at(int64_t index) { return base_ + index * static_cast<int64_t>(size_); }

    char* base_;
    size_t size_;
    KZSortCompareFunction compare_;
    void* context_;
    char inline_[2 * inlineElementBytes];
    char* temporary_;
    char* pivot_;
};

// Stored pointers, compared by their values.
class PointerElements {
public:
    PointerElements(void** array, KZCompareFunction compare) : array_(array), compare_(compare) {}

    int compare(int64_t a, int64_t b) { return compare_(array_[a], array_[b]); }
    void swap(int64_t a, int64_t b) {
        void* held = array_[a];
        array_[a] = array_[b];
        array_[b] = held;
    }
    void holdPivot(int64_t index) { pivot_ = array_[index]; }
    int compareToPivot(int64_t index) { return compare_(array_[index], pivot_); }
    void holdElement(int64_t index) { held_ = array_[index]; }
    int compareToHeld(int64_t index) { return compare_(array_[index], held_); }
    void move(int64_t to, int64_t from) { array_[to] = array_[from]; }
    void storeHeld(int64_t index) { array_[index] = held_; }

private:
    void** array_;
    KZCompareFunction compare_;
    void* pivot_ = nullptr;
    void* held_ = nullptr;
};

// Arranges lo, mid and hi so that lo holds the largest sample, hi the median (the pivot) and
// mid the smallest; then the two-index scan. The split index j satisfies lo <= j < hi.
template <typename Elements>
int64_t partition(Elements& elements, int64_t lo, int64_t hi) {
    const int64_t mid = lo + (hi - lo) / 2;
    if (elements.compare(mid, lo) > 0) elements.swap(lo, mid);
    if (elements.compare(hi, lo) > 0) elements.swap(lo, hi);
    if (elements.compare(mid, hi) > 0) elements.swap(mid, hi);
    elements.holdPivot(hi);
    int64_t i = lo - 1;
    int64_t j = hi + 1;
    for (;;) {
        do {
            i++;
        } while (elements.compareToPivot(i) < 0);
        do {
            j--;
        } while (elements.compareToPivot(j) > 0);
        if (i >= j) return j;
        elements.swap(i, j);
    }
}

// Stable within the range: an element moves only past elements that compare greater.
template <typename Elements>
void insertionSort(Elements& elements, int64_t lo, int64_t hi) {
    for (int64_t k = lo + 1; k <= hi; k++) {
        elements.holdElement(k);
        int64_t j = k - 1;
        while (j >= lo && elements.compareToHeld(j) > 0) {
            elements.move(j + 1, j);
            j--;
        }
        elements.storeHeld(j + 1);
    }
}

// Recursion takes the lower part, the loop the upper one.
template <typename Elements>
void sortRange(Elements& elements, int64_t lo, int64_t hi) {
    while (hi - lo >= insertionSortLimit) {
        const int64_t split = partition(elements, lo, hi);
        sortRange(elements, lo, split);
        lo = split + 1;
    }
    insertionSort(elements, lo, hi);
}

template <typename Elements>
void sortAll(Elements& elements, uint64_t count) {
    sortRange(elements, 0, static_cast<int64_t>(count) - 1);
}

} // namespace

void KZSort(void* base, uint64_t count, uint64_t elementSize, KZSortCompareFunction compare, void* context) {
    if (count < 2) return;
    switch (elementSize) {
    case 1: {
        WordElements<uint8_t> elements(base, compare, context);
        sortAll(elements, count);
        break;
    }
    case 2: {
        WordElements<uint16_t> elements(base, compare, context);
        sortAll(elements, count);
        break;
    }
    case 4: {
        WordElements<uint32_t> elements(base, compare, context);
        sortAll(elements, count);
        break;
    }
    case 8: {
        WordElements<uint64_t> elements(base, compare, context);
        sortAll(elements, count);
        break;
    }
    default: {
        ByteElements elements(base, elementSize, compare, context);
        sortAll(elements, count);
        break;
    }
    }
}

void KZSortPointers(void** array, uint64_t count, KZCompareFunction compare) {
    if (count < 2) return;
    PointerElements elements(array, compare);
    sortAll(elements, count);
}
