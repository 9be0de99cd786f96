// Costs of the dictionary file forms as saves and pack directories use them: a save-like
// dictionary (many records sharing their keys) read and written in the text form and in the
// binary form, with bytes per second so that sizes of different forms compare.
#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxDictionaryBinary.h"
#include "engine/foundation/PuxDictionaryText.h"
#include "engine/foundation/PuxGeometryObjects.h"
#include "engine/foundation/PuxNumber.h"
#include "engine/foundation/PuxString.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

// n records of an entity save: a name, numbers, a position and a short list.
PuxDictionary* saveLike(int64_t n) {
    PuxDictionary* save = PuxNewKept<PuxDictionary>();
    PuxAutoreleaseScope scope;
    for (int64_t i = 0; i < n; i++) {
        PuxDictionary* entity = PuxNew<PuxDictionary>();
        entity->set(PuxStringIntern("name"), PuxStringWithFormat("entity %d", int(i)));
        entity->setIntForKey("health", int32_t(i % 100));
        entity->setFloatForKey("speed", 1.5f + float(i) * 0.001f);
        entity->setPointForKey("position", PuxPoint{float(i * 16), float(i % 40) * 16});
        auto* items = PuxNew<PuxArray<PuxObject*>>();
        for (int k = 0; k < 3; k++)
            items->addObject(PuxStringWithFormat("item%d", int((i + k) % 50)));
        entity->set(PuxStringIntern("items"), items);
        save->set(PuxStringWithFormat("e%d", int(i)), entity);
    }
    return save;
}

// A buffer over a copy of the bytes, so that every read starts from its own data.
PuxData* dataCopy(const void* bytes, size_t length) {
    PuxData* data = PuxDataWithLength(uint32_t(length));
    std::memcpy(data->bytes, bytes, length);
    return data;
}

void BM_DictionaryTextWrite(benchmark::State& state) {
    PuxAutoreleasePoolSetUpThread();
    PuxDictionary* save = saveLike(state.range(0));
    int64_t bytes = 0;
    for (auto _ : state) {
        PuxAutoreleaseScope scope;
        PuxMutableString* text = save->textWithIndent(0, PuxTextNoEnclosing);
        bytes += text->length;
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(bytes);
    PuxRelease(save);
}
BENCHMARK(BM_DictionaryTextWrite)->Arg(16)->Arg(1024);

void BM_DictionaryTextRead(benchmark::State& state) {
    PuxAutoreleasePoolSetUpThread();
    PuxDictionary* save = saveLike(state.range(0));
    std::string text;
    {
        PuxAutoreleaseScope scope;
        text = save->textWithIndent(0, PuxTextNoEnclosing)->cString();
    }
    for (auto _ : state) {
        PuxAutoreleaseScope scope;
        benchmark::DoNotOptimize(PuxParseData(dataCopy(text.data(), text.size()), nullptr));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    PuxRelease(save);
}
BENCHMARK(BM_DictionaryTextRead)->Arg(16)->Arg(1024);

void BM_DictionaryBinaryWrite(benchmark::State& state) {
    PuxAutoreleasePoolSetUpThread();
    PuxDictionary* save = saveLike(state.range(0));
    int64_t bytes = 0;
    for (auto _ : state) {
        PuxAutoreleaseScope scope;
        PuxData* data = PuxDictionaryToBinaryData(save, 100);
        bytes += data->length;
        benchmark::DoNotOptimize(data);
    }
    state.SetBytesProcessed(bytes);
    PuxRelease(save);
}
BENCHMARK(BM_DictionaryBinaryWrite)->Arg(16)->Arg(1024);

void BM_DictionaryBinaryRead(benchmark::State& state) {
    PuxAutoreleasePoolSetUpThread();
    PuxDictionary* save = saveLike(state.range(0));
    std::string bytes;
    {
        PuxAutoreleaseScope scope;
        PuxData* data = PuxDictionaryToBinaryData(save, 100);
        bytes.assign(reinterpret_cast<const char*>(data->bytes), data->length);
    }
    for (auto _ : state) {
        PuxAutoreleaseScope scope;
        benchmark::DoNotOptimize(PuxParseData(dataCopy(bytes.data(), bytes.size()), nullptr));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    PuxRelease(save);
}
BENCHMARK(BM_DictionaryBinaryRead)->Arg(16)->Arg(1024);

} // namespace
