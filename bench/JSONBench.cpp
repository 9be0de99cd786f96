// The JSON reader and writer over a 1 MB document of entity records as a settings or asset file
// holds them: nested dictionaries and lists, strings with escapes, integers, reals, booleans,
// nulls and number vectors. Reading and writing are timed apart, and in bytes per second.
#include "runtime/KZJSON.h"
#include "runtime/KZObject.h"
#include "runtime/KZRuntime.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

// Number vectors let the reader accept the #[...] literals in the records; the writer also sorts
// keys and pretty-prints.
constexpr uint32_t readOptions = KZJSONNumberVectors;
constexpr uint32_t writeOptions = KZJSONPrettyPrint | KZJSONSortedKeys | KZJSONNumberVectors;

const std::string& documentText() {
    // Built once on the first call and shared by both benchmarks.
    static const std::string text = [] {
        std::string built = "{\"version\": 3, \"entities\": [\n";
        char record[512];
        // Records are appended until the text reaches 1 MiB, so it ends just past that size.
        for (int index = 0; built.size() < (1u << 20); index++) {
            // For index 3 this gives id 3, name "entity \"3\"\n", position #[3.5, 3.25], scale
            // 3.125, visible false, tag layer3 and hp 21.
            std::snprintf(record, sizeof record,
                          "  {\"id\": %d, \"name\": \"entity \\\"%d\\\"\\n\", \"position\": #[%d.5, %d.25],"
                          " \"scale\": %d.125, \"visible\": %s, \"parent\": null,"
                          " \"tags\": [\"prop\", \"layer%d\"], \"extra\": {\"hp\": %d, \"speed\": 0.75}},\n",
                          index, index, index % 640, index % 480, index % 4,
                          index % 2 == 0 ? "true" : "false", index % 8, index * 7);
            built += record;
        }
        built += "]}\n";
        return built;
    }();
    return text;
}

KZString* newDocument() {
    // The runtime is started before the string is allocated.
    KZRuntimeInit(1);
    const std::string& text = documentText();
    return KZStringInitWithBytes(KZAlloc(KZStringClass(), 0), text.data(), static_cast<int64_t>(text.size()));
}

void BM_JSONParse1MB(benchmark::State& state) {
    KZString* document = newDocument();
    for (auto _ : state) {
        // A pool for each iteration drains the parsed tree, so memory stays level across
        // iterations.
        KZPushAutoreleasePool();
        benchmark::DoNotOptimize(KZJSONParse(document, readOptions, nullptr));
        KZPopAutoreleasePool();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * KZStringGetByteLength(document));
    KZRelease(document);
}
BENCHMARK(BM_JSONParse1MB)->Unit(benchmark::kMillisecond);

void BM_JSONWrite1MB(benchmark::State& state) {
    KZString* document = newDocument();
    // This outer pool holds the parsed value for every iteration and is popped only after the
    // loop.
    KZPushAutoreleasePool();
    void* value = KZJSONParse(document, readOptions, nullptr);
    int64_t written = 0;
    for (auto _ : state) {
        KZPushAutoreleasePool();
        // A fresh string with zero capacity each time, so buffer growth is timed along with the
        // writing.
        KZString* out = KZStringInitWithCapacity(KZAlloc(KZMutableStringClass(), 0), 0);
        KZJSONWrite(out, value, writeOptions);
        written = KZStringGetByteLength(out);
        KZRelease(out);
        KZPopAutoreleasePool();
    }
    // Throughput uses the last output length; every iteration writes the same value with the same
    // options.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * written);
    KZPopAutoreleasePool();
    KZRelease(document);
}
BENCHMARK(BM_JSONWrite1MB)->Unit(benchmark::kMillisecond);

} // namespace
