// The developer windows. Each reads its figures afresh in every frame (the cache walk, a copy of
// the live-object table, the profiler's rings, the graphics statistics, the sound channels); only
// the filters and the performance scale live between frames.
#include "engine/app/PuxDebugWindows.h"

#include "engine/app/PuxSound.h"
#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxLiveObjects.h"
#include "engine/foundation/PuxNumber.h"
#include "engine/foundation/PuxObject.h"
#include "engine/foundation/PuxProfiler.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxCache.h"
#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/scene/PuxImage.h"
#include "sprig/vm/PuxSprigHost.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

// Implements the Cache, Live Objects, Performance, Render Statistics and Sounds windows, plus the
// helpers shared by the watch table and the texture colouring. Each window queries its source
// while drawing: the shared cache is enumerated once for totals and again for each listed section,
// the live-object table is copied and sorted, profiler slots are summed from their samples, the
// graphics statistics are printed field by field, and every sound channel is asked for its record.
// PuxDebugPerformanceScale is the Performance window's combo choice, an index from 0 to 4 into the
// scale names and into the full-bar times of PuxDebugPerformanceFraction; it starts at 2.
int32_t PuxDebugPerformanceScale = 2;

namespace {

constexpr size_t FilterSize = 256;
constexpr float ValueColumn = 240;
// Type id listed by the Spine Data section, matched against typeId() like the other sections.
constexpr uint32_t SpineDataType = 18;
const ImVec4 Heading(0, 1, 0.5f, 1);

// Lives between frames, so the Live Objects filter keeps its text.
char liveObjectsFilter[FilterSize] = {};

// A null or empty filter matches everything. Otherwise every start offset is tried and the bytes
// are compared through tolower on unsigned char, which keeps negative chars defined; "Texture2D"
// contains "XT" at offset 2.
bool containsIgnoringCase(const std::string& text, const char* filter) {
    if (filter == nullptr || filter[0] == '\0') return true;
    const size_t length = std::strlen(filter);
    if (length > text.size()) return false;
    for (size_t start = 0; start + length <= text.size(); start++) {
        size_t i = 0;
        while (i < length && std::tolower(static_cast<unsigned char>(text[start + i])) ==
                                 std::tolower(static_cast<unsigned char>(filter[i])))
            i++;
        if (i == length) return true;
    }
    return false;
}

// The label sits at the left and the value at x = ValueColumn, so rows line up.
void valueRow(const char* label, const char* text) {
    ImGui::TextUnformatted(label);
    ImGui::SameLine(ValueColumn);
    ImGui::TextUnformatted(text);
}

// Returns the retain count less one, so an object held only by the cache shows 0; immortal objects
// also show 0. A retain count of 3 shows refs: 2.
int32_t referencesOf(PuxObject* object) {
    return object->isImmortal() ? 0 : static_cast<int32_t>(object->retainCount()) - 1;
}

// Spine data and sprite sheets: the name and the references held beside the cache's.
void namedEntries(const char* heading, uint32_t typeId) {
    ImGui::Separator();
    ImGui::TextColored(Heading, "%s", heading);
    PuxSharedCache()->enumerate([typeId](PuxString* name, PuxObject* object) {
        if (object->typeId() != typeId) return;
        ImGui::TextUnformatted(name->cString());
        ImGui::SameLine(ValueColumn);
        ImGui::Text("refs: %d", referencesOf(object));
    });
}

void textureEntries() {
    ImGui::Separator();
    ImGui::TextColored(Heading, "Textures");
    // Texture rows add size, pixel format and GPU bytes at the fixed x offsets 320, 400 and 500.
    // The byte count is coloured by PuxDebugTextureMemoryColor and marked "*" when the texture is
    // resident.
    PuxSharedCache()->enumerate([](PuxString* name, PuxObject* object) {
        if (object->typeId() != PuxTypeTexture2D) return;
        auto* texture = static_cast<PuxGraphicsTexture*>(object);
        ImGui::TextUnformatted(name->cString());
        ImGui::SameLine(ValueColumn);
        ImGui::Text("refs: %d", referencesOf(object));
        ImGui::SameLine(320);
        ImGui::Text("%dx%d", texture->pixelWidth(), texture->pixelHeight());
        ImGui::SameLine(400);
        ImGui::TextUnformatted(texture->pixelFormatName());
        ImGui::SameLine(500);
        const uint64_t bytes = texture->gpuMemorySize();
        char size[32];
        PuxSprigFormatWithCommas(static_cast<int64_t>(bytes), size, sizeof size);
        const PuxColor colour = PuxDebugTextureMemoryColor(bytes);
        ImGui::TextColored(ImVec4(colour.r, colour.g, colour.b, colour.a), "%s %s", size,
                           texture->isResident() ? "*" : "");
    });
}

// One live object's line, as the tracker recorded it.
std::string liveObjectLine(const PuxLiveObjectRecord& record, int32_t age) {
    PuxObject* object = record.object;
    const char* className = object->className();
    const char* file = record.sourceFile != nullptr ? record.sourceFile : "";
    char line[512];
    // A nonzero tag is taken as the address of a C string and shown in place of the source
    // position.
    if (record.tag != 0) {
        std::snprintf(line, sizeof line, "%s age: %d (%s)", className, age,
                      reinterpret_cast<const char*>(static_cast<uintptr_t>(record.tag)));
    } else if (object->isString()) {
        const char* text = object->cString();
        // Leading blanks are skipped and at most 20 characters of the string are shown; snprintf
        // cuts the whole line at 511 characters.
        while (*text == ' ' || *text == '\t')
            text++;
        std::snprintf(line, sizeof line, "%s age: %d \"%.20s\" [%s:%d]", className, age, text, file,
                      record.line);
    } else if (object->typeId() == PuxTypeImage && static_cast<PuxImage*>(object)->textureName != nullptr) {
        std::snprintf(line, sizeof line, "%s age: %d (%s)", className, age,
                      static_cast<PuxImage*>(object)->textureName->cString());
    } else if (object->typeId() == PuxTypeNumber &&
               static_cast<PuxNumber*>(object)->kind == PuxNumber::Integer) {
        std::snprintf(line, sizeof line, "%s age: %d (%d)", className, age, object->intValue());
    } else if (object->typeId() == PuxTypeNumber) {
        std::snprintf(line, sizeof line, "%s age: %d (%f)", className, age,
                      static_cast<double>(object->floatValue()));
    } else {
        std::snprintf(line, sizeof line, "%s age: %d [%s:%d]", className, age, file, record.line);
    }
    return line;
}

int32_t ageOf(const PuxLiveObjectRecord& record) {
    // Gives whole units of PuxAppTotalTime since creation, truncated toward zero, so 12.9 gives
    // 12. A NaN, or a value outside int32_t, fails the negated range test and gives INT_MIN.
    const double age = std::trunc(PuxAppTotalTime - static_cast<double>(record.creationTime));
    if (!(age >= static_cast<double>(INT_MIN) && age <= static_cast<double>(INT_MAX))) return INT_MIN;
    return static_cast<int32_t>(age);
}

// A count row; with hiddenAtZero it is left out for 0.
void countRow(const char* label, uint64_t value, bool hiddenAtZero = false) {
    if (hiddenAtZero && value == 0) return;
    char text[32];
    std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(value));
    valueRow(label, text);
}

void bytesRow(const char* label, uint64_t value, bool hiddenAtZero = false) {
    if (hiddenAtZero && value == 0) return;
    valueRow(label, PuxDebugFormatBytes(value).c_str());
}

void statistics(const QYRendererStatistics& s) {
    ImGui::TextColored(Heading, "Drawing");
    countRow("Draw Calls:", s.drawCalls);
    countRow("Vertices:", s.vertices);
    countRow("Points:", s.points);
    countRow("Lines:", s.lines);
    countRow("Triangles:", s.triangles);
    ImGui::Separator();
    ImGui::TextColored(Heading, "State Changes");
    countRow("Pipeline/Shader Changes:", s.pipelines);
    countRow("Texture Changes:", s.textures);
    countRow("Index Buffer Changes:", s.indexBuffers);
    countRow("Vertex Buffer Changes:", s.vertexBuffers);
    bytesRow("Command Buffer Bytes (OpenGL):", s.unused, true);
    ImGui::Separator();
    ImGui::TextColored(Heading, "Shader Parameters");
    countRow("Constant Buffer Descriptors:", s.constantBufferDescriptors);
    countRow("Texture Descriptors:", s.textureDescriptors);
    countRow("Sampler Descriptors:", s.samplerDescriptors);
    ImGui::Separator();
    ImGui::TextColored(Heading, "Video Memory");
    const QYGraphicsMemoryReport& memory = s.memory;
    bytesRow("GPU Bandwidth Used:", memory.uploadBytes);
    bytesRow("Dedicated VRAM Used:", static_cast<uint64_t>(memory.localUsage));
    bytesRow("Dedicated VRAM Available:", static_cast<uint64_t>(memory.localBudget), true);
    bytesRow("Shared VRAM Used:", static_cast<uint64_t>(memory.nonLocalUsage), true);
    bytesRow("Shared VRAM Available:", static_cast<uint64_t>(memory.nonLocalBudget), true);
    // The heap count is capped at the array size, so a larger recordCount never reads past
    // records.
    const uint64_t heaps = std::min<uint64_t>(memory.recordCount, std::size(memory.records));
    for (uint64_t i = 0; i < heaps; i++) {
        const QYGraphicsMemoryStatistics& heap = memory.records[i];
        ImGui::Separator();
        ImGui::TextColored(Heading, "%s", heap.name != nullptr ? heap.name : "");
        // The five counters are read in a fixed order: partitions, allocations, allocated bytes,
        // available bytes and fragmentation.
        countRow("Partitions:", heap.counters[0]);
        countRow("Allocations:", heap.counters[1]);
        bytesRow("Allocated Bytes:", heap.counters[2]);
        bytesRow("Available Bytes:", heap.counters[3]);
        countRow("Fragmentation:", heap.counters[4]);
    }
}

} // namespace

// Walks the thresholds from largest down and returns the first one the size reaches. For example,
// 40000000 bytes first passes 37748736 and gets {1, 0.6, 0.5, 1}, and anything under 4194304 is
// white.
PuxColor PuxDebugTextureMemoryColor(uint64_t bytes) {
    static const struct {
        uint64_t atLeast;
        PuxColor colour;
    } Table[] = {
        {67108864, {1, 0, 0.5f, 1}},    {50724864, {1, 0.5f, 0.5f, 1}}, {37748736, {1, 0.6f, 0.5f, 1}},
        {25165824, {1, 0.7f, 0.5f, 1}}, {16777216, {1, 0.8f, 0.5f, 1}}, {8388608, {1, 0.9f, 0.5f, 1}},
        {4194304, {1, 1, 0.5f, 1}},
    };
    for (const auto& row : Table)
        if (bytes >= row.atLeast) return row.colour;
    return PuxColor{1, 1, 1, 1};
}

std::string PuxDebugFormatBytes(uint64_t bytes) {
    char text[64];
    // Values up to and including 1048576 bytes print as KB with one decimal, so 1048576 is "1024.0
    // KB" and 1048577 is "1.0 MB".
    if (bytes <= 1048576) {
        std::snprintf(text, sizeof text, "%.1lf KB", static_cast<double>(bytes) / 1024.0);
    } else {
        std::snprintf(text, sizeof text, "%.1lf MB", static_cast<double>(bytes) / 1048576.0);
    }
    return text;
}

// Out-of-range choices are clamped to 0..4. The average is then divided by that choice's full-bar
// milliseconds and capped at 1: 3 ms at choice 2 (5 ms) gives 0.6, and 8 ms gives 1.
float PuxDebugPerformanceFraction(float averageMilliseconds, int32_t scaleChoice) {
    static constexpr float FullBar[] = {1, 2, 5, 10, 16};
    const float full = FullBar[std::clamp(scaleChoice, 0, 4)];
    return std::min(1.0f, averageMilliseconds / full);
}

PuxWatchTableLayout PuxWatchTableLayoutOf(const char* firstLine) {
    PuxWatchTableLayout layout;
    // A null line, or one not starting with '|', returns the layout as default-constructed.
    if (firstLine == nullptr || firstLine[0] != '|') return layout;
    // Columns are the '|' count less one, so "|name|value|" has 3 bars and 2 columns. Each width
    // is 10 per character of its header field, here 40 and 50.
    layout.columns = static_cast<int32_t>(std::count(firstLine, firstLine + std::strlen(firstLine), '|')) - 1;
    for (const std::string& field : PuxWatchRowFields(firstLine, layout.columns))
        layout.widths.push_back(10.0f * static_cast<float>(field.size()));
    return layout;
}

std::vector<std::string> PuxWatchRowFields(const char* line, int32_t columns) {
    std::vector<std::string> all;
    std::string field;
    // Every '|' closes a field, so text before the first bar is field 0 and text after the last
    // bar adds one more. Only fields 1 to columns are returned, padded with empty strings: "|a|b"
    // with 3 columns gives all = "", "a", "b" and returns "a", "b", "".
    for (const char* c = line != nullptr ? line : ""; *c != '\0'; c++) {
        if (*c == '|') {
            all.push_back(field);
            field.clear();
        } else {
            field += *c;
        }
    }
    all.push_back(field);
    std::vector<std::string> fields;
    for (int32_t i = 1; i <= columns; i++)
        fields.push_back(static_cast<size_t>(i) < all.size() ? all[static_cast<size_t>(i)] : std::string());
    return fields;
}

bool PuxWatchRowShown(size_t row, const std::vector<std::string>& fields, const char* filter) {
    // Row 0 is the header and is always shown, as is every row when the filter is null or empty;
    // otherwise a row shows if any field contains the filter, ignoring case.
    if (row == 0 || filter == nullptr || filter[0] == '\0') return true;
    return std::any_of(fields.begin(), fields.end(),
                       [filter](const std::string& field) { return containsIgnoringCase(field, filter); });
}

void PuxDrawCacheWindow(bool* open) {
    ImGui::SetNextWindowSize(ImVec2(480, 540), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Cache", open)) {
        int32_t sheets = 0;
        int32_t textures = 0;
        uint64_t textureBytes = 0;
        uint64_t residentBytes = 0;
        // One pass gathers the totals: sprite sheets are counted, textures are counted and their
        // GPU bytes summed, and resident textures are summed separately. The listings below walk
        // the cache again for each section.
        PuxSharedCache()->enumerate([&](PuxString*, PuxObject* object) {
            if (object->typeId() == PuxTypeSpriteSheet) sheets++;
            if (object->typeId() != PuxTypeTexture2D) return;
            textures++;
            auto* texture = static_cast<PuxGraphicsTexture*>(object);
            const uint64_t bytes = texture->gpuMemorySize();
            textureBytes += bytes;
            if (texture->isResident()) residentBytes += bytes;
        });
        ImGui::TextColored(Heading, "Cache Summary");
        char text[128];
        std::snprintf(text, sizeof text, "%d entries", 0);
        valueRow("Spine Data:", text);
        std::snprintf(text, sizeof text, "%d entries", sheets);
        valueRow("Sprite Sheets:", text);
        // Byte totals are divided by 1048576 and printed with two decimals.
        std::snprintf(text, sizeof text, "%d entries, %0.2lfMB, %0.2lfMB on GPU", textures,
                      static_cast<double>(textureBytes) / 1048576.0,
                      static_cast<double>(residentBytes) / 1048576.0);
        valueRow("Textures:", text);
        namedEntries("Spine Data", SpineDataType);
        namedEntries("Sprite Sheets", PuxTypeSpriteSheet);
        textureEntries();
    }
    ImGui::End();
}

void PuxDrawLiveObjectsWindow(bool* open) {
    ImGui::SetNextWindowSize(ImVec2(300, 200), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Live Objects", open)) {
        // Records are copied out of the table and sorted newest first by creationTime; stable_sort
        // keeps table order among equal times.
        const PuxLiveObjectTable table = PuxLiveObjectsTable();
        std::vector<PuxLiveObjectRecord> records;
        records.reserve(table.size());
        for (const auto& entry : table)
            records.push_back(entry.second);
        std::stable_sort(records.begin(), records.end(),
                         [](const PuxLiveObjectRecord& a, const PuxLiveObjectRecord& b) {
                             return a.creationTime > b.creationTime;
                         });
        ImGui::InputText("Filter", liveObjectsFilter, FilterSize);
        ImGui::Text("Live objects: %d", static_cast<int32_t>(records.size()));
        ImGui::Separator();
        ImGui::BeginChild("list", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar);
        // The count is always shown, but lines are built and listed only while the filter holds
        // text, and only those that match it.
        if (liveObjectsFilter[0] != '\0') {
            for (const PuxLiveObjectRecord& record : records) {
                const std::string line = liveObjectLine(record, ageOf(record));
                if (containsIgnoringCase(line, liveObjectsFilter)) ImGui::TextUnformatted(line.c_str());
            }
        }
        ImGui::EndChild();
    }
    ImGui::End();
}

void PuxDrawPerformanceWindow(bool* open) {
    if (ImGui::Begin("Performance", open, ImGuiWindowFlags_AlwaysAutoResize)) {
        static const char* const Scales[] = {"1ms", "2ms", "5ms", "10ms", "60fps"};
        ImGui::Combo("scale", &PuxDebugPerformanceScale, Scales, 5);
        PuxProfiler* profiler = PuxGetProfiler();
        for (int32_t slot = 0; slot < PuxProfilerSlotCount; slot++) {
            if (!profiler->active[slot]) continue;
            float sum = 0;
            // The slot's samples are summed. peak keeps the largest sum seen, and the average
            // scales the sum by 1/16, so a sum of 48 shows 3 and fills 0.6 of the bar at the 5ms
            // scale.
            for (float sample : profiler->samples[slot])
                sum += sample;
            profiler->peak[slot] = std::max(profiler->peak[slot], sum);
            const float average = sum * 0.0625f;
            char overlay[32];
            std::snprintf(overlay, sizeof overlay, "%g", static_cast<double>(average));
            ImGui::TextUnformatted(profiler->name[slot] != nullptr ? profiler->name[slot] : "");
            ImGui::ProgressBar(PuxDebugPerformanceFraction(average, PuxDebugPerformanceScale), ImVec2(-1, 0),
                               overlay);
        }
    }
    ImGui::End();
}

void PuxDrawRenderStatsWindow(bool* open) {
    ImGui::SetNextWindowSize(ImVec2(320, 480), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Render Statistics", open)) {
        if (ImGui::BeginTabBar("RenderStatsTabBar")) {
            PuxGraphics* graphics = PuxGetGraphics();
            if (ImGui::BeginTabItem("Current Frame")) {
                // Both tabs go through the same statistics routine, reading currentStatistics and
                // previousStatistics respectively.
                statistics(graphics->currentStatistics);
                ImGui::EndTabItem();
            }
            if (ImGui::BeginTabItem("Worst Case")) {
                statistics(graphics->previousStatistics);
                ImGui::EndTabItem();
            }
            ImGui::EndTabBar();
        }
    }
    ImGui::End();
}

void PuxDrawSoundsWindow(bool* open) {
    ImGui::SetNextWindowSize(ImVec2(300, 200), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Sounds", open)) {
        if (ImGui::BeginPopupContextWindow()) {
            // The level read with -1 sets the check mark; a click sets it to 0 when it is on and
            // to 1 when it is off.
            const int32_t level = PuxSoundLogLevel(-1);
            if (ImGui::MenuItem("Show sound logging", nullptr, level != 0))
                PuxSoundLogLevel(level != 0 ? 0 : 1);
            ImGui::EndPopup();
        }
        PuxSoundChannelRecord figures;
        // Channel -1 fills the totals shown above the table, the CPU parts and the memory. The cpu
        // figure is the sum of all six CPU fields.
        PuxSoundChannelStats(-1, &figures);
        const FMOD_CPU_USAGE& cpu = figures.cpu;
        const double total =
            double(cpu.update) + cpu.dsp + cpu.stream + cpu.geometry + cpu.convolution1 + cpu.convolution2;
        ImGui::Text("cpu: %.1f, dps: %.1f, update: %.1f, stream: %.1f, geometry: %.1f", total,
                    double(cpu.dsp), double(cpu.update), double(cpu.stream), double(cpu.geometry));
        ImGui::Text("mem: %d, max: %d", figures.memory, figures.memoryMax);
        ImGui::Columns(3, "channels");
        ImGui::SetColumnWidth(0, 28);
        ImGui::SetColumnWidth(1, 60);
        ImGui::TextUnformatted("#");
        ImGui::NextColumn();
        ImGui::TextUnformatted("Status");
        ImGui::NextColumn();
        ImGui::TextUnformatted("Name");
        ImGui::NextColumn();
        ImGui::Separator();
        // Channels are listed from the highest index down to 0; the status column stays empty for
        // a channel that is not playing.
        for (int32_t channel = PuxGetSoundMaxChannels() - 1; channel >= 0; channel--) {
            PuxSoundChannelRecord record;
            PuxSoundChannelStats(channel, &record);
            ImGui::Text("%02d", channel);
            ImGui::NextColumn();
            if (record.playing) ImGui::TextUnformatted(record.paused ? "PAUSED" : "PLAYING");
            ImGui::NextColumn();
            ImGui::TextUnformatted(record.soundName);
            ImGui::NextColumn();
        }
        ImGui::Columns(1);
    }
    ImGui::End();
}
