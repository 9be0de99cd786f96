// The outputs of read art: cell layout and pixels, the PNG encoded through the imaging
// interfaces into a memory stream, and the two description texts written out by hand (their
// forms are small and fixed; names are escaped for JSON).
#include "tools/assetgen/ArtOutputs.h"

#include "engine/scene/PuxSpriteSheet.h"
#include "sys/wic/WIC.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ArtText {

namespace {

// Holds one counted interface reference and releases it at the end of the scope.
template <typename Interface>
class Held {
public:
    Held() = default;
    // Copying is deleted so that each reference is released once, by the one Held that took it.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() {
        if (pointer != nullptr) pointer->Release();
    }
    // Hands a creation call the slot to fill. It does not release a pointer already in the slot,
    // so each Held below is filled by one call only.
    Interface** put() { return &pointer; }
    Interface* get() const { return pointer; }
    Interface* operator->() const { return pointer; }

private:
    Interface* pointer = nullptr;
};

// Grid cells touch (gap 0). Every other kind, Unknown included, keeps a 1-pixel gap.
int gapOf(ArtKind kind) {
    return kind == ArtKind::Grid ? 0 : 1;
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Compared as unsigned so that bytes above 0x7F, negative as plain char, do not fall into
        // the control range.
        const unsigned char byte = c;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(byte));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The fixed text and four ints of at most 11 characters each stay well under 96 bytes.
std::string rectText(int x, int y, int w, int h) {
    char text[96];
    std::snprintf(text, sizeof text, "{\"x\": %d, \"y\": %d, \"w\": %d, \"h\": %d}", x, y, w, h);
    return text;
}

} // namespace

bool layOutArt(const std::string& fileName, const Art& art, ArtImage& image, std::string& error) {
    // The image is reset first, so the vectors start empty and the cells are pushed fresh.
    image = ArtImage{};
    const int gap = gapOf(art.kind);
    const long long count = static_cast<long long>(art.frames.size());
    // Columns are capped by the frame count and kept at least 1. Five frames with columns 4 give 4
    // columns. Zero frames give 1 column and, below, 0 rows.
    const long long columns = std::min<long long>(art.columns, std::max<long long>(count, 1));
    // Ceiling division: 5 frames in 4 columns take 2 rows.
    const long long rows = (count + columns - 1) / columns;
    // Sizes are worked in long long so that large counts cannot overflow int before the
    // maximumImageSide check. With 4 columns of width 16 and gap 1, the width is 4*16 + 3*1 = 67.
    const long long width = columns * art.width + (columns - 1) * gap;
    // The rows > 0 guard keeps an empty layout at height 0 instead of -gap.
    const long long height = rows * art.height + (rows > 0 ? rows - 1 : 0) * gap;
    if (width > maximumImageSide || height > maximumImageSide) {
        error = fileName + ": the image would be " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels, more than " + std::to_string(maximumImageSide) + " on a side";
        return false;
    }
    image.width = int(width);
    image.height = int(height);
    // Zero-filled, so gaps and the unused cells of a short last row stay fully transparent.
    image.rgba.assign(size_t(width) * size_t(height) * 4, 0);
    const size_t frameRowBytes = size_t(art.width) * 4;
    for (long long index = 0; index < count; ++index) {
        // The column gives x and the row gives y, each step being a cell plus the gap. With width
        // 16 and gap 1, frame 5 in 4 columns sits at x = 17 on the second row.
        const int x = int(index % columns) * (art.width + gap);
        const int y = int(index / columns) * (art.height + gap);
        image.cells.emplace_back(x, y);
        const ArtFrame& frame = art.frames[size_t(index)];
        // The copy below reads art.height whole rows, so a frame must hold exactly width*height*4
        // bytes.
        if (frame.rgba.size() != frameRowBytes * size_t(art.height)) {
            error = fileName + ":" + std::to_string(frame.line) + ": frame '" + frame.name + "' is not whole";
            return false;
        }
        // The copy goes row by row because an image row is wider than a frame row. The destination
        // starts at pixel (y+row)*width + x.
        for (int row = 0; row < art.height; ++row)
            std::memcpy(&image.rgba[(size_t(y + row) * size_t(width) + size_t(x)) * 4],
                        &frame.rgba[size_t(row) * frameRowBytes], frameRowBytes);
    }
    return true;
}

bool encodePng(const ArtImage& image, std::string& png, std::string& error) {
    // The error is set before any step, so every early false carries it. It is cleared only on
    // success.
    error = "cannot encode the PNG image";
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != size_t(image.width) * size_t(image.height) * 4)
        return false;
    // The Helds are destroyed in reverse order: properties, frame, encoder, stream, then factory.
    Held<IWICImagingFactory2> factory;
    Held<IStream> stream;
    Held<IWICBitmapEncoder> encoder;
    Held<IWICBitmapFrameEncode> frame;
    Held<IPropertyBag2> properties;
    // In and out: SetPixelFormat may replace it with the nearest format the encoder takes, and the
    // check after it rejects any replacement.
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppRGBA;
    // Rows are tightly packed, 4 bytes per pixel.
    const UINT stride = UINT(image.width) * 4;
    // Short-circuit stops at the first call that does not return S_OK. The frame is committed
    // before the encoder. The stream owns its memory (TRUE), so releasing it frees the bytes.
    if (CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory2,
                         reinterpret_cast<void**>(factory.put())) != S_OK ||
        CreateStreamOnHGlobal(nullptr, TRUE, stream.put()) != S_OK ||
        factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.put()) != S_OK ||
        encoder->Initialize(stream.get(), WICBitmapEncoderNoCache) != S_OK ||
        encoder->CreateNewFrame(frame.put(), properties.put()) != S_OK ||
        frame->Initialize(properties.get()) != S_OK ||
        frame->SetSize(UINT(image.width), UINT(image.height)) != S_OK ||
        frame->SetPixelFormat(&format) != S_OK || !IsEqualGUID(format, GUID_WICPixelFormat32bppRGBA) ||
        frame->WritePixels(UINT(image.height), stride, stride * UINT(image.height),
                           const_cast<BYTE*>(image.rgba.data())) != S_OK ||
        frame->Commit() != S_OK || encoder->Commit() != S_OK)
        return false;
    STATSTG statistics{};
    // The size is capped so that it fits the ULONG count given to Read.
    if (stream->Stat(&statistics, STATFLAG_NONAME) != S_OK || statistics.cbSize.QuadPart > 0x7FFFFFFF)
        return false;
    png.assign(size_t(statistics.cbSize.QuadPart), '\0');
    LARGE_INTEGER start{};
    ULONG read = 0;
    // Encoding leaves the stream position at the end, so it is moved back to the start. A short
    // read counts as failure.
    if (stream->Seek(start, STREAM_SEEK_SET, nullptr) != S_OK ||
        stream->Read(png.data(), ULONG(png.size()), &read) != S_OK || read != png.size())
        return false;
    error.clear();
    return true;
}

// Runs over the lesser of frame and cell counts. Each frame is keyed by its name, with its cell as
// the frame rectangle, untrimmed and at full size.
std::string sheetDescription(const Art& art, const ArtImage& image, const std::string& sheetName) {
    std::string json = "{\n \"sheet\": " + jsonString(sheetName) + ",\n \"frames\": {";
    for (size_t index = 0; index < art.frames.size() && index < image.cells.size(); ++index) {
        const ArtFrame& frame = art.frames[index];
        json += index == 0 ? "\n" : ",\n";
        json += "  " + jsonString(frame.name) + ": {\"frame\": " +
                rectText(image.cells[index].first, image.cells[index].second, art.width, art.height) +
                ", \"rotated\": false, \"trimmed\": false, \"spriteSourceSize\": " +
                rectText(0, 0, art.width, art.height) +
                ", \"sourceSize\": {\"w\": " + std::to_string(art.width) +
                ", \"h\": " + std::to_string(art.height) +
                "}, \"duration\": " + std::to_string(frame.durationMs) + "}";
    }
    // The meta block names the texture as sheetName.png, so the description and the PNG must be
    // written under the same base name.
    json += "\n },\n \"meta\": {\n  \"app\": " + jsonString(PuxSpriteSheetEditorApp) +
            ",\n  \"image\": " + jsonString(sheetName + ".png") +
            ",\n  \"size\": {\"w\": " + std::to_string(image.width) +
            ", \"h\": " + std::to_string(image.height) + "},\n  \"scale\": \"1\"";
    // frameTags is written only when there are tags. Its from and to are frame indices, and every
    // tag runs forward.
    if (!art.tags.empty()) {
        json += ",\n  \"frameTags\": [";
        for (size_t index = 0; index < art.tags.size(); ++index) {
            const ArtTag& tag = art.tags[index];
            json += index == 0 ? "\n" : ",\n";
            // The animation reader loops a tag whose user data holds "loop".
            json += "   {\"name\": " + jsonString(tag.name) + ", \"from\": " + std::to_string(tag.from) +
                    ", \"to\": " + std::to_string(tag.to) + ", \"direction\": \"forward\"" +
                    (tag.loop ? ", \"data\": \"loop\"" : "") + "}";
        }
        json += "\n  ]";
    }
    return json + "\n }\n}\n";
}

// faceName and imageFile go between quotes as given. The line height and base are both the cell
// height.
std::string fontDescription(const Art& art, const ArtImage& image, const std::string& faceName,
                            const std::string& imageFile) {
    std::string text = "info face=\"" + faceName + "\" size=" + std::to_string(art.height) +
                       " bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=0 aa=1 padding=0,0,0,0 "
                       "spacing=1,1\n";
    text += "common lineHeight=" + std::to_string(art.height) + " base=" + std::to_string(art.height) +
            " scaleW=" + std::to_string(image.width) + " scaleH=" + std::to_string(image.height) +
            " pages=1 packed=0\n";
    text += "page id=0 file=\"" + imageFile + "\"\n";
    // The count is the frame count, while the char lines stop at the lesser of frames and cells.
    text += "chars count=" + std::to_string(art.frames.size()) + "\n";
    for (size_t index = 0; index < art.frames.size() && index < image.cells.size(); ++index) {
        // 200 bytes hold the fixed text and six numbers.
        char line[200];
        std::snprintf(
            line, sizeof line,
            "char id=%u x=%d y=%d width=%d height=%d xoffset=0 yoffset=0 xadvance=%d page=0 chnl=15\n",
            unsigned(art.frames[index].code), image.cells[index].first, image.cells[index].second, art.width,
            art.height, art.width);
        text += line;
    }
    return text;
}

} // namespace ArtText
