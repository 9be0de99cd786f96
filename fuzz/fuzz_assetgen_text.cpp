// Fuzzes the text readers of the assetgen tool: arbitrary bytes, in a block of exactly their
// length, are read as each art kind, as a text that names its own kind, and as a tone. A read
// answers true, or false with a message naming the file; accepted art holds whole frames and tags
// inside the frames, lays out within the image limits, and gives its descriptions (and, for small
// images, a PNG file) without fault; an accepted tone keeps its values within their limits and
// (when short) renders to as many samples as its length asks, in a WAV file of the right size.
#include "fuzz/support/FuzzSupport.h"

#include "tools/assetgen/ArtOutputs.h"
#include "tools/assetgen/ArtText.h"
#include "tools/assetgen/ToneText.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// Images up to this many pixels are also encoded; larger ones would only slow the run down.
constexpr size_t encodedPixelLimit = 1 << 14;

void readAs(std::string_view text, ArtText::ArtKind kind) {
    ArtText::Art art;
    std::string error;
    if (!ArtText::readArtText("fuzz.txt", text, kind, art, error)) {
        check(error.rfind("fuzz.txt:", 0) == 0);
        return;
    }
    check(error.empty());
    check(art.kind != ArtText::ArtKind::Unknown && (kind == ArtText::ArtKind::Unknown || art.kind == kind));
    check(art.width >= 1 && art.width <= ArtText::maximumCellSide);
    check(art.height >= 1 && art.height <= ArtText::maximumCellSide);
    check(!art.frames.empty());
    for (const ArtText::ArtFrame& frame : art.frames)
        check(frame.rgba.size() == size_t(art.width) * size_t(art.height) * 4);
    for (const ArtText::ArtTag& tag : art.tags)
        check(tag.from >= 0 && tag.from <= tag.to && size_t(tag.to) < art.frames.size());

    ArtText::ArtImage image;
    if (!ArtText::layOutArt("fuzz.txt", art, image, error)) {
        check(error.rfind("fuzz.txt", 0) == 0);
        return;
    }
    check(image.width <= ArtText::maximumImageSide && image.height <= ArtText::maximumImageSide);
    check(image.cells.size() == art.frames.size());
    if (art.kind == ArtText::ArtKind::Sheet) check(!ArtText::sheetDescription(art, image, "fuzz").empty());
    if (art.kind == ArtText::ArtKind::Font)
        check(!ArtText::fontDescription(art, image, "fuzz", "fuzz.png").empty());
    if (size_t(image.width) * size_t(image.height) <= encodedPixelLimit) {
        std::string png;
        check(ArtText::encodePng(image, png, error) && png.size() > 8);
    }
}

// Tones up to this long are also rendered.
constexpr int renderedLengthMsLimit = 200;

void readAsTone(std::string_view text) {
    ToneText::Tone tone;
    std::string error;
    const bool marked = ToneText::isToneText(text);
    if (!ToneText::readToneText("fuzz.txt", text, tone, error)) {
        check(error.rfind("fuzz.txt:", 0) == 0);
        return;
    }
    check(marked && error.empty());
    check(tone.lengthMs >= 1 && tone.lengthMs <= ToneText::maximumLengthMs);
    check(tone.startHz >= ToneText::minimumPitchHz && tone.startHz <= ToneText::maximumPitchHz);
    check(tone.endHz >= ToneText::minimumPitchHz && tone.endHz <= ToneText::maximumPitchHz);
    check(tone.attackMs >= 0 && tone.decayMs >= 0 && tone.releaseMs >= 0);
    check(long(tone.attackMs) + tone.decayMs + tone.releaseMs <= tone.lengthMs);
    check(tone.sustain >= 0.0 && tone.sustain <= 1.0 && tone.volume >= 0.0 && tone.volume <= 1.0);
    if (tone.lengthMs > renderedLengthMsLimit) return;
    const std::vector<int16_t> samples = ToneText::renderTone(tone);
    check(samples.size() == size_t(tone.lengthMs) * ToneText::sampleRate / 1000);
    check(ToneText::encodeWave(samples).size() == 44 + samples.size() * 2);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > (1u << 20)) return 0;
    // A block of exactly the input's length, so that a read past the text is reported.
    std::unique_ptr<char[]> block(new char[size == 0 ? 1 : size]);
    if (size > 0) std::memcpy(block.get(), bytes, size);
    const std::string_view text(block.get(), size);
    for (const ArtText::ArtKind kind :
         {ArtText::ArtKind::Unknown, ArtText::ArtKind::Sheet, ArtText::ArtKind::Grid, ArtText::ArtKind::Font})
        readAs(text, kind);
    readAsTone(text);
    return 0;
}
