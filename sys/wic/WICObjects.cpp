// The objects behind the imaging interfaces: the factory, the two memory streams, decoders and
// their frames, the format converter and the encoders. Each is counted on its own; an object
// that uses another (a frame its file, a converter its source, an encoder its stream, a frame
// encoder its encoder) holds a reference to it. No exception leaves an interface call.
#include "sys/wic/WIC.h"
#include "sys/wic/WICCodecs.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

// The class and interface identifiers that CoCreateInstance compares against, matched whole by
// IsEqualGUID.
const GUID CLSID_WICImagingFactory = {
    0xcacaf262, 0x9370, 0x4615, {0xa1, 0x3b, 0x9f, 0x55, 0x39, 0xda, 0x4c, 0x0a}};
const GUID CLSID_WICImagingFactory2 = {
    0x317d06e8, 0x5f24, 0x433d, {0xbd, 0xf7, 0x79, 0xce, 0x68, 0xd8, 0xab, 0xc2}};
const GUID IID_IWICImagingFactory = {
    0xec5ec8a9, 0xc395, 0x4314, {0x9c, 0x77, 0x54, 0xd7, 0xa9, 0x35, 0xff, 0x70}};
const GUID IID_IWICImagingFactory2 = {
    0x7b816b45, 0x1996, 0x4476, {0xb1, 0x32, 0xde, 0x9e, 0x24, 0x7c, 0x8a, 0xf0}};

// The two containers that CreateEncoder accepts.
const GUID GUID_ContainerFormatPng = {
    0x1b7cfaf4, 0x713f, 0x473c, {0xbb, 0xcd, 0x61, 0x37, 0x42, 0x5f, 0xae, 0xaf}};
const GUID GUID_ContainerFormatJpeg = {
    0x19e4a5aa, 0x5662, 0x4fc5, {0xa0, 0xc0, 0x17, 0x58, 0x02, 0x8e, 0x10, 0x57}};

// Most pixel formats share one GUID and differ in its last byte.
#define GLOAMRUN_WIC_FORMAT(last)                                                                            \
    {                                                                                                        \
        0x6fddc324, 0x4e03, 0x4bfe, {                                                                        \
            0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, last                                                   \
        }                                                                                                    \
    }
// bitsPerPixel, layoutOf and the encoders tell formats apart by comparing these values, so each
// format here needs a final byte of its own.
const GUID GUID_WICPixelFormatDontCare = GLOAMRUN_WIC_FORMAT(0x00);
const GUID GUID_WICPixelFormat1bppIndexed = GLOAMRUN_WIC_FORMAT(0x01);
const GUID GUID_WICPixelFormat2bppIndexed = GLOAMRUN_WIC_FORMAT(0x02);
const GUID GUID_WICPixelFormat4bppIndexed = GLOAMRUN_WIC_FORMAT(0x03);
const GUID GUID_WICPixelFormat8bppIndexed = GLOAMRUN_WIC_FORMAT(0x04);
const GUID GUID_WICPixelFormatBlackWhite = GLOAMRUN_WIC_FORMAT(0x05);
const GUID GUID_WICPixelFormat2bppGray = GLOAMRUN_WIC_FORMAT(0x06);
const GUID GUID_WICPixelFormat4bppGray = GLOAMRUN_WIC_FORMAT(0x07);
const GUID GUID_WICPixelFormat8bppGray = GLOAMRUN_WIC_FORMAT(0x08);
const GUID GUID_WICPixelFormat16bppGray = GLOAMRUN_WIC_FORMAT(0x0b);
const GUID GUID_WICPixelFormat24bppBGR = GLOAMRUN_WIC_FORMAT(0x0c);
const GUID GUID_WICPixelFormat24bppRGB = GLOAMRUN_WIC_FORMAT(0x0d);
const GUID GUID_WICPixelFormat32bppBGR = GLOAMRUN_WIC_FORMAT(0x0e);
const GUID GUID_WICPixelFormat32bppBGRA = GLOAMRUN_WIC_FORMAT(0x0f);
const GUID GUID_WICPixelFormat48bppRGB = GLOAMRUN_WIC_FORMAT(0x15);
const GUID GUID_WICPixelFormat64bppRGBA = GLOAMRUN_WIC_FORMAT(0x16);
const GUID GUID_WICPixelFormat32bppCMYK = GLOAMRUN_WIC_FORMAT(0x1c);
#undef GLOAMRUN_WIC_FORMAT
const GUID GUID_WICPixelFormat8bppAlpha = {
    0xe6cd0116, 0xeeba, 0x4161, {0xaa, 0x85, 0x27, 0xdd, 0x9f, 0xb3, 0xa8, 0x95}};
const GUID GUID_WICPixelFormat32bppRGB = {
    0xd98c6b95, 0x3efe, 0x47d6, {0xbb, 0x25, 0xeb, 0x17, 0x48, 0xab, 0x0c, 0xf1}};
const GUID GUID_WICPixelFormat32bppRGBA = {
    0xf5c7ad2d, 0x6a8d, 0x43dd, {0xa7, 0xa8, 0xa2, 0x99, 0x35, 0x26, 0x1a, 0xe9}};

namespace {

using WICStandIn::bitsPerPixel;
using WICStandIn::rowBytes;

// Adds reference counting to any interface: an object starts with one reference, owned by whoever
// made it, and deletes itself when Release takes the count to zero.
template <typename Interface>
class Counted : public Interface {
public:
    // Relaxed order is enough to add a reference, since the caller already holds one.
    ULONG AddRef() override { return references.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release() override {
        // Acquire-release makes every earlier use from other threads visible before the delete.
        const ULONG left = references.fetch_sub(1, std::memory_order_acq_rel) - 1;
        // After delete this the object is gone, so only the local count is returned.
        if (left == 0) delete this;
        return left;
    }

private:
    std::atomic<ULONG> references{1};
};

// Moves a stream position as Seek does; streams here end below 4 GiB.
HRESULT movePosition(uint64_t& position, uint64_t size, LARGE_INTEGER move, DWORD origin,
                     ULARGE_INTEGER* newPosition) {
    // Computes base plus move in 64 bits and accepts only results from 0 to 0xFFFFFFFF, leaving
    // the position unchanged on refusal. Example: size 100, STREAM_SEEK_END and move -30 give 70;
    // move -101 lands before the start and is refused.
    int64_t base = 0;
    switch (origin) {
    case STREAM_SEEK_SET:
        base = 0;
        break;
    case STREAM_SEEK_CUR:
        base = static_cast<int64_t>(position);
        break;
    case STREAM_SEEK_END:
        base = static_cast<int64_t>(size);
        break;
    default:
        return STG_E_INVALIDFUNCTION;
    }
    const int64_t limit = int64_t(0xFFFFFFFFu);
    // Compares move against bounds derived from base, so no sum overflows for any 64-bit move.
    if (move.QuadPart < -base || move.QuadPart > limit - base) return STG_E_INVALIDFUNCTION;
    position = static_cast<uint64_t>(base + move.QuadPart);
    if (newPosition != nullptr) newPosition->QuadPart = position;
    return S_OK;
}

// Copies whatever part of count lies past position and advances by that much; at or past the end
// it copies nothing. Example: size 10, position 8 and count 5 copy 2 bytes and return S_FALSE.
HRESULT readAt(const uint8_t* bytes, uint64_t size, uint64_t& position, void* out, ULONG count, ULONG* read) {
    if (out == nullptr && count > 0) return E_POINTER;
    const uint64_t available = position < size ? size - position : 0;
    const ULONG taken = static_cast<ULONG>(available < count ? available : count);
    if (taken > 0) std::memcpy(out, bytes + position, taken);
    position += taken;
    if (read != nullptr) *read = taken;
    return taken == count ? S_OK : S_FALSE;
}

// Clears the whole record, so the name stays null, then fills in type and size; neither stream
// passes on its flags.
HRESULT describe(STATSTG* stat, uint64_t size) {
    if (stat == nullptr) return E_INVALIDARG;
    *stat = STATSTG{};
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = size;
    return S_OK;
}

// Reads and writes the caller's buffer in place; every call but InitializeFromMemory fails with
// WINCODEC_ERR_NOTINITIALIZED until a buffer is given, and a second buffer is refused.
class MemoryStream final : public Counted<IWICStream> {
public:
    HRESULT InitializeFromMemory(BYTE* buffer, DWORD size) override {
        if (buffer == nullptr) return E_INVALIDARG;
        if (bytes != nullptr) return WINCODEC_ERR_WRONGSTATE;
        bytes = buffer;
        length = size;
        return S_OK;
    }
    HRESULT Read(void* out, ULONG count, ULONG* read) override {
        if (bytes == nullptr) return WINCODEC_ERR_NOTINITIALIZED;
        return readAt(bytes, length, position, out, count, read);
    }
    HRESULT Write(const void* in, ULONG count, ULONG* written) override {
        if (bytes == nullptr) return WINCODEC_ERR_NOTINITIALIZED;
        if (in == nullptr && count > 0) return E_POINTER;
        // Never grows the buffer: a write that would pass its end is refused whole, with nothing
        // written; the first test covers a position that Seek moved past the end.
        if (position > length || count > length - position) return STG_E_MEDIUMFULL;
        if (count > 0) std::memcpy(bytes + position, in, count);
        position += count;
        if (written != nullptr) *written = count;
        return S_OK;
    }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
        if (bytes == nullptr) return WINCODEC_ERR_NOTINITIALIZED;
        return movePosition(position, length, move, origin, newPosition);
    }
    HRESULT Stat(STATSTG* stat, DWORD flags) override {
        if (bytes == nullptr) return WINCODEC_ERR_NOTINITIALIZED;
        return describe(stat, length);
    }

private:
    BYTE* bytes = nullptr;
    uint64_t length = 0;
    uint64_t position = 0;
};

// Owns its bytes in a vector that grows on write; a write after a seek past the end leaves the gap
// zero-filled by resize.
class GrowingStream final : public Counted<IStream> {
public:
    HRESULT Read(void* out, ULONG count, ULONG* read) override {
        return readAt(bytes.data(), bytes.size(), position, out, count, read);
    }
    HRESULT Write(const void* in, ULONG count, ULONG* written) override {
        if (in == nullptr && count > 0) return E_POINTER;
        // The sum is taken in 64 bits, so it cannot wrap; the stream stays under 4 GiB, where
        // movePosition works.
        if (position + count > 0xFFFFFFFFu) return STG_E_MEDIUMFULL;
        // resize can throw; the exception becomes E_OUTOFMEMORY so that none leaves the interface
        // call.
        try {
            if (position + count > bytes.size()) bytes.resize(position + count);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        if (count > 0) std::memcpy(bytes.data() + position, in, count);
        position += count;
        if (written != nullptr) *written = count;
        return S_OK;
    }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
        return movePosition(position, bytes.size(), move, origin, newPosition);
    }
    HRESULT Stat(STATSTG* stat, DWORD flags) override { return describe(stat, bytes.size()); }

private:
    std::vector<uint8_t> bytes;
    uint64_t position = 0;
};

// Copies a rectangle out of whole rows held in memory, with the checks every CopyPixels makes.
HRESULT copyRectangle(const uint8_t* rows, size_t rowStride, UINT width, UINT height, uint32_t bits,
                      const WICRect* rectangle, UINT stride, UINT bufferSize, BYTE* buffer) {
    // Checks run in order: buffer, rectangle within the image, X on a byte, then buffer size;
    // nothing is copied until all pass, and an empty rectangle succeeds without touching the
    // buffer.
    if (buffer == nullptr) return E_INVALIDARG;
    const WICRect whole{0, 0, static_cast<INT>(width), static_cast<INT>(height)};
    const WICRect& area = rectangle != nullptr ? *rectangle : whole;
    // Sums are taken in 64 bits so that X + Width cannot overflow INT.
    if (area.X < 0 || area.Y < 0 || area.Width < 0 || area.Height < 0 ||
        int64_t(area.X) + area.Width > int64_t(width) || int64_t(area.Y) + area.Height > int64_t(height)) {
        return E_INVALIDARG;
    }
    // At 4 bits, X = 3 starts at bit 12 and is refused; X = 2 starts at byte 1.
    if ((uint64_t(area.X) * bits) % 8 != 0) return E_INVALIDARG;
    if (area.Width == 0 || area.Height == 0) return S_OK;
    const uint64_t bytesPerRow = rowBytes(bits, uint64_t(area.Width));
    // The last row needs only bytesPerRow, not a full stride. Example: 3 rows, stride 16 and 10
    // bytes a row need 2*16+10 = 42 bytes.
    if (stride < bytesPerRow || uint64_t(area.Height - 1) * stride + bytesPerRow > bufferSize)
        return E_INVALIDARG;
    // Whole bytes to skip at the start of each source row, exact because X falls on a byte.
    const size_t skip = size_t(uint64_t(area.X) * bits / 8);
    for (INT y = 0; y < area.Height; ++y) {
        std::memcpy(buffer + size_t(y) * stride, rows + size_t(area.Y + y) * rowStride + skip, bytesPerRow);
    }
    return S_OK;
}

enum class FileKind { Png, Jpeg };

// A file's bytes and what its header says, shared by the decoder and its frames.
struct DecodedFile {
    // Filled once by the factory, then shared read-only, so the file's bytes live as long as the
    // decoder or any of its frames.
    FileKind kind;
    std::vector<uint8_t> bytes;
    WICStandIn::ImageHeader header;
    // Count 0 for a file without a palette, every JPEG included.
    WICStandIn::Palette palette;
};

// One frame over a shared file; its pixels are decoded on the first copy and kept for later ones.
class Frame final : public Counted<IWICBitmapFrameDecode> {
public:
    explicit Frame(std::shared_ptr<const DecodedFile> file) : file(std::move(file)) {}

    HRESULT GetSize(UINT* width, UINT* height) override {
        if (width == nullptr || height == nullptr) return E_INVALIDARG;
        *width = file->header.width;
        *height = file->header.height;
        return S_OK;
    }
    HRESULT GetPixelFormat(WICPixelFormatGUID* format) override {
        if (format == nullptr) return E_INVALIDARG;
        *format = file->header.format;
        return S_OK;
    }
    HRESULT CopyPixels(const WICRect* rectangle, UINT stride, UINT bufferSize, BYTE* buffer) override {
        // The lock lets concurrent first copies decode only once.
        std::lock_guard<std::mutex> lock(decoding);
        const HRESULT decoded = decode();
        if (decoded != S_OK) return decoded;
        const WICStandIn::ImageHeader& header = file->header;
        return copyRectangle(pixels.data(), rowStride(), header.width, header.height,
                             bitsPerPixel(header.format), rectangle, stride, bufferSize, buffer);
    }

    // The converter reads this to expand indexed pixels.
    const WICStandIn::Palette& palette() const { return file->palette; }

private:
    // Rows are packed with no padding, each starting on a byte.
    size_t rowStride() const {
        return size_t(rowBytes(bitsPerPixel(file->header.format), file->header.width));
    }

    // The image is decoded once, on the first copy; a damaged body fails that copy and every later one.
    HRESULT decode() {
        if (failed) return WINCODEC_ERR_BADIMAGE;
        if (!pixels.empty()) return S_OK;
        // A copy, because the readers take the header mutable and check it against the file.
        WICStandIn::ImageHeader header = file->header;
        try {
            // Zero-filled before decoding; the size fits, since the header passed the limits when
            // the file was opened.
            pixels.assign(rowStride() * header.height, 0);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        const bool read = file->kind == FileKind::Png
                              ? WICStandIn::readPng(file->bytes.data(), file->bytes.size(), &header, nullptr,
                                                    pixels.data(), rowStride())
                              : WICStandIn::readJpeg(file->bytes.data(), file->bytes.size(), &header,
                                                     pixels.data(), rowStride());
        if (read) return S_OK;
        failed = true;
        // Frees the failed decode's memory, leaving pixels empty with failed set.
        pixels = std::vector<uint8_t>();
        return WINCODEC_ERR_BADIMAGE;
    }

    const std::shared_ptr<const DecodedFile> file;
    std::mutex decoding;
    std::vector<uint8_t> pixels;
    bool failed = false;
};

// Each GetFrame call makes a new Frame over the same file, and each Frame decodes on its own.
class Decoder final : public Counted<IWICBitmapDecoder> {
public:
    explicit Decoder(std::shared_ptr<const DecodedFile> file) : file(std::move(file)) {}

    HRESULT GetFrame(UINT index, IWICBitmapFrameDecode** frame) override {
        if (frame == nullptr) return E_INVALIDARG;
        *frame = nullptr;
        if (index != 0) return WINCODEC_ERR_FRAMEMISSING;
        *frame = new (std::nothrow) Frame(file);
        return *frame != nullptr ? S_OK : E_OUTOFMEMORY;
    }

private:
    const std::shared_ptr<const DecodedFile> file;
};

// How the converter reads a source format.
enum class Layout { Unknown, Indexed, Gray, BGR, RGB, BGRA, RGBA, BGRX, RGBX };

// Only formats that convertRow can read get a layout; the rest, 16-bit grey and CMYK among them,
// are Unknown.
Layout layoutOf(REFWICPixelFormatGUID format) {
    if (IsEqualGUID(format, GUID_WICPixelFormat1bppIndexed) ||
        IsEqualGUID(format, GUID_WICPixelFormat2bppIndexed) ||
        IsEqualGUID(format, GUID_WICPixelFormat4bppIndexed) ||
        IsEqualGUID(format, GUID_WICPixelFormat8bppIndexed)) {
        return Layout::Indexed;
    }
    if (IsEqualGUID(format, GUID_WICPixelFormatBlackWhite) ||
        IsEqualGUID(format, GUID_WICPixelFormat2bppGray) ||
        IsEqualGUID(format, GUID_WICPixelFormat4bppGray) ||
        IsEqualGUID(format, GUID_WICPixelFormat8bppGray)) {
        return Layout::Gray;
    }
    if (IsEqualGUID(format, GUID_WICPixelFormat24bppBGR)) return Layout::BGR;
    if (IsEqualGUID(format, GUID_WICPixelFormat24bppRGB)) return Layout::RGB;
    if (IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA)) return Layout::BGRA;
    if (IsEqualGUID(format, GUID_WICPixelFormat32bppRGBA)) return Layout::RGBA;
    if (IsEqualGUID(format, GUID_WICPixelFormat32bppBGR)) return Layout::BGRX;
    if (IsEqualGUID(format, GUID_WICPixelFormat32bppRGB)) return Layout::RGBX;
    return Layout::Unknown;
}

// Any format with a bit count converts to itself, every known layout to 32bppRGBA, and only the
// grey layouts to 8bppGray. Example: 32bppCMYK to itself is allowed; to 32bppRGBA it is not.
bool canConvert(REFWICPixelFormatGUID source, REFWICPixelFormatGUID target) {
    if (IsEqualGUID(source, target)) return bitsPerPixel(source) != 0;
    const Layout layout = layoutOf(source);
    if (IsEqualGUID(target, GUID_WICPixelFormat32bppRGBA)) return layout != Layout::Unknown;
    if (IsEqualGUID(target, GUID_WICPixelFormat8bppGray)) return layout == Layout::Gray;
    return false;
}

// The value of pixel x in a row packed most significant bits first.
uint32_t packedValue(const uint8_t* row, UINT x, uint32_t bits) {
    // Grey and indexed pixels here are 1, 2, 4 or 8 bits, all dividing 8, so no pixel spans two
    // bytes.
    if (bits == 8) return row[x];
    const uint64_t bit = uint64_t(x) * bits;
    // Example at 2 bits with x = 5: bit 10, byte 1, shift 8 - 2 - 2 = 4, so the value is bits 5
    // and 4 of that byte.
    const uint32_t shift = 8 - bits - uint32_t(bit % 8);
    return (row[bit / 8] >> shift) & ((1u << bits) - 1);
}

void convertRow(const uint8_t* in, uint8_t* out, UINT width, Layout layout, uint32_t bits, bool toGray,
                const WICStandIn::Palette& palette) {
    for (UINT x = 0; x < width; ++x) {
        // Starts as opaque black, which an index beyond the palette keeps.
        uint8_t rgba[4] = {0, 0, 0, 0xFF};
        switch (layout) {
        case Layout::Indexed: {
            const uint32_t index = packedValue(in, x, bits);
            if (index < palette.count) std::memcpy(rgba, palette.rgba[index], 4);
            break;
        }
        case Layout::Gray: {
            // Scales to 0..255 by the format's largest value. Example: 2-bit grey 2 gives 2*255/3
            // = 170.
            const uint32_t value = packedValue(in, x, bits) * 255 / ((1u << bits) - 1);
            rgba[0] = rgba[1] = rgba[2] = static_cast<uint8_t>(value);
            break;
        }
        case Layout::BGR:
            rgba[0] = in[3 * x + 2], rgba[1] = in[3 * x + 1], rgba[2] = in[3 * x];
            break;
        case Layout::RGB:
            std::memcpy(rgba, in + 3 * x, 3);
            break;
        case Layout::BGRA:
        case Layout::BGRX:
            rgba[0] = in[4 * x + 2], rgba[1] = in[4 * x + 1], rgba[2] = in[4 * x];
            // BGRX ignores its fourth byte and stays opaque.
            if (layout == Layout::BGRA) rgba[3] = in[4 * x + 3];
            break;
        case Layout::RGBA:
            std::memcpy(rgba, in + 4 * x, 4);
            break;
        case Layout::RGBX:
            std::memcpy(rgba, in + 4 * x, 3);
            break;
        case Layout::Unknown:
            break;
        }
        if (toGray) {
            // Grey output keeps the red channel, which equals green and blue because only grey
            // sources convert to grey.
            out[x] = rgba[0];
        } else {
            std::memcpy(out + 4 * size_t(x), rgba, 4);
        }
    }
}

// Wraps one source and needs Initialize first. A same-format conversion passes copies straight
// through; any other converts the whole source once into its own buffer and serves rectangles from
// it.
class Converter final : public Counted<IWICFormatConverter> {
public:
    ~Converter() override {
        if (source != nullptr) source->Release();
    }

    HRESULT Initialize(IWICBitmapSource* from, REFWICPixelFormatGUID target, WICBitmapDitherType,
                       IWICPalette* givenPalette, double, WICBitmapPaletteType) override {
        // Only a null palette is accepted; dither, threshold and palette type go unread.
        if (from == nullptr || givenPalette != nullptr) return E_INVALIDARG;
        if (source != nullptr) return WINCODEC_ERR_WRONGSTATE;
        WICPixelFormatGUID format{};
        HRESULT result = from->GetPixelFormat(&format);
        if (result != S_OK) return result;
        if (!canConvert(format, target)) return WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
        result = from->GetSize(&width, &height);
        if (result != S_OK) return result;
        // An indexed source needs a palette, which only a Frame from this file can give; any other
        // indexed source is refused.
        if (layoutOf(format) == Layout::Indexed && !IsEqualGUID(format, target)) {
            const Frame* frame = dynamic_cast<const Frame*>(from);
            if (frame == nullptr) return WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
            palette = frame->palette();
        }
        sourceFormat = format;
        targetFormat = target;
        // Set last, so a failed Initialize leaves the converter uninitialized and open to another
        // try.
        source = from;
        // The converter keeps its source alive until the destructor releases it.
        source->AddRef();
        return S_OK;
    }
    HRESULT CanConvert(REFWICPixelFormatGUID from, REFWICPixelFormatGUID to, BOOL* answer) override {
        if (answer == nullptr) return E_INVALIDARG;
        *answer = canConvert(from, to) ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT GetSize(UINT* outWidth, UINT* outHeight) override {
        if (outWidth == nullptr || outHeight == nullptr) return E_INVALIDARG;
        if (source == nullptr) return WINCODEC_ERR_NOTINITIALIZED;
        *outWidth = width;
        *outHeight = height;
        return S_OK;
    }
    HRESULT GetPixelFormat(WICPixelFormatGUID* format) override {
        if (format == nullptr) return E_INVALIDARG;
        if (source == nullptr) return WINCODEC_ERR_NOTINITIALIZED;
        *format = targetFormat;
        return S_OK;
    }
    HRESULT CopyPixels(const WICRect* rectangle, UINT stride, UINT bufferSize, BYTE* buffer) override {
        if (source == nullptr) return WINCODEC_ERR_NOTINITIALIZED;
        // A same-format copy goes straight to the source, which keeps its own decoded pixels.
        if (IsEqualGUID(sourceFormat, targetFormat))
            return source->CopyPixels(rectangle, stride, bufferSize, buffer);
        // The lock lets concurrent first copies convert only once.
        std::lock_guard<std::mutex> lock(converting);
        const HRESULT converted = convert();
        if (converted != S_OK) return converted;
        const uint32_t bits = bitsPerPixel(targetFormat);
        return copyRectangle(pixels.data(), size_t(rowBytes(bits, width)), width, height, bits, rectangle,
                             stride, bufferSize, buffer);
    }

private:
    // The whole image is converted once, on the first copy.
    HRESULT convert() {
        if (!pixels.empty()) return S_OK;
        const uint32_t bits = bitsPerPixel(sourceFormat);
        // Example: a 4-bit indexed source 5 pixels wide has 3-byte input rows and 20-byte
        // 32bppRGBA output rows.
        const uint64_t inStride = rowBytes(bits, width);
        const bool toGray = IsEqualGUID(targetFormat, GUID_WICPixelFormat8bppGray);
        const uint64_t outStride = rowBytes(toGray ? 8 : 32, width);
        // Both buffers must fit the 32-bit byte counts; the input size is passed to the source's
        // CopyPixels as a UINT.
        if (inStride * height > WICStandIn::maximumImageBytes ||
            outStride * height > WICStandIn::maximumImageBytes) {
            return WINCODEC_ERR_VALUEOUTOFRANGE;
        }
        std::vector<uint8_t> in;
        try {
            in.resize(inStride * height);
            pixels.resize(outStride * height);
        } catch (const std::bad_alloc&) {
            // Empties pixels so the next copy tries again instead of taking a partial buffer as
            // converted.
            pixels = std::vector<uint8_t>();
            return E_OUTOFMEMORY;
        }
        const HRESULT copied =
            source->CopyPixels(nullptr, static_cast<UINT>(inStride), static_cast<UINT>(in.size()), in.data());
        if (copied != S_OK) {
            pixels = std::vector<uint8_t>();
            return copied;
        }
        const Layout layout = layoutOf(sourceFormat);
        for (UINT y = 0; y < height; ++y) {
            convertRow(in.data() + y * inStride, pixels.data() + y * outStride, width, layout, bits, toGray,
                       palette);
        }
        return S_OK;
    }

    IWICBitmapSource* source = nullptr;
    WICPixelFormatGUID sourceFormat{};
    WICPixelFormatGUID targetFormat{};
    UINT width = 0;
    UINT height = 0;
    WICStandIn::Palette palette{};
    std::mutex converting;
    std::vector<uint8_t> pixels;
};

// The empty options bag that CreateNewFrame hands out.
class PropertyBag final : public Counted<IPropertyBag2> {};

class Encoder;

// Collects every row of one frame; Commit then encodes them and has the encoder write the file.
class FrameEncoder final : public Counted<IWICBitmapFrameEncode> {
public:
    FrameEncoder(Encoder* encoder, bool jpeg);
    ~FrameEncoder() override;

    HRESULT Initialize(IPropertyBag2*) override {
        if (initialized) return WINCODEC_ERR_WRONGSTATE;
        initialized = true;
        return S_OK;
    }
    HRESULT SetSize(UINT newWidth, UINT newHeight) override {
        // The size is fixed once rows are written, because the row buffer is allocated from it.
        if (!initialized || rowsWritten > 0 || committed) return WINCODEC_ERR_WRONGSTATE;
        if (newWidth == 0 || newHeight == 0 || newWidth > WICStandIn::maximumSide ||
            newHeight > WICStandIn::maximumSide ||
            uint64_t(newWidth) * newHeight > WICStandIn::maximumPixels) {
            return E_INVALIDARG;
        }
        width = newWidth;
        height = newHeight;
        return S_OK;
    }
    HRESULT SetPixelFormat(WICPixelFormatGUID* format) override {
        if (format == nullptr) return E_INVALIDARG;
        if (!initialized || rowsWritten > 0 || committed) return WINCODEC_ERR_WRONGSTATE;
        // JPEG answers 24bppBGR whatever was asked; PNG keeps 32bppRGBA, 24bppRGB and 24bppBGR and
        // turns anything else into 32bppBGRA.
        if (jpeg) {
            *format = GUID_WICPixelFormat24bppBGR;
        } else if (!IsEqualGUID(*format, GUID_WICPixelFormat32bppRGBA) &&
                   !IsEqualGUID(*format, GUID_WICPixelFormat24bppRGB) &&
                   !IsEqualGUID(*format, GUID_WICPixelFormat24bppBGR)) {
            *format = GUID_WICPixelFormat32bppBGRA;
        }
        pixelFormat = *format;
        return S_OK;
    }
    HRESULT WritePixels(UINT lineCount, UINT stride, UINT bufferSize, BYTE* in) override {
        // Needs a size and a format with a bit count, which every format SetPixelFormat hands back
        // has.
        if (!initialized || width == 0 || bitsPerPixel(pixelFormat) == 0 || committed) {
            return WINCODEC_ERR_WRONGSTATE;
        }
        // Zero lines succeed before any buffer check.
        if (lineCount == 0) return S_OK;
        if (in == nullptr) return E_INVALIDARG;
        // height - rowsWritten cannot wrap, since rowsWritten only grows through this check and
        // SetSize changes height only while it is 0.
        if (lineCount > height - rowsWritten) return WINCODEC_ERR_CODECTOOMANYSCANLINES;
        const uint64_t bytesPerRow = rowBytes(bitsPerPixel(pixelFormat), width);
        if (stride < bytesPerRow || uint64_t(lineCount - 1) * stride + bytesPerRow > bufferSize)
            return E_INVALIDARG;
        try {
            // Allocated on the first write, sized for the whole frame.
            if (pixels.empty()) pixels.resize(bytesPerRow * height);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        for (UINT y = 0; y < lineCount; ++y) {
            std::memcpy(pixels.data() + (rowsWritten + y) * bytesPerRow, in + size_t(y) * stride,
                        bytesPerRow);
        }
        rowsWritten += lineCount;
        return S_OK;
    }
    HRESULT Commit() override;

private:
    // A reference taken in the constructor and dropped in the destructor keeps the encoder alive
    // as long as its frame.
    Encoder* const encoder;
    const bool jpeg;
    bool initialized = false;
    bool committed = false;
    UINT width = 0;
    UINT height = 0;
    WICPixelFormatGUID pixelFormat{};
    UINT rowsWritten = 0;
    std::vector<uint8_t> pixels;
};

// Holds the target stream and allows one frame; its own Commit succeeds only after that frame has
// written its file.
class Encoder final : public Counted<IWICBitmapEncoder> {
public:
    explicit Encoder(bool jpeg) : jpeg(jpeg) {}
    ~Encoder() override {
        if (stream != nullptr) stream->Release();
    }

    HRESULT Initialize(IStream* target, WICBitmapEncoderCacheOption) override {
        if (target == nullptr) return E_INVALIDARG;
        if (stream != nullptr) return WINCODEC_ERR_WRONGSTATE;
        stream = target;
        stream->AddRef();
        return S_OK;
    }
    // The out pointers are cleared first, so a caller sees null on every failure.
    HRESULT CreateNewFrame(IWICBitmapFrameEncode** frame, IPropertyBag2** options) override {
        if (frame == nullptr) return E_INVALIDARG;
        *frame = nullptr;
        if (options != nullptr) *options = nullptr;
        if (stream == nullptr) return WINCODEC_ERR_NOTINITIALIZED;
        // A second frame is refused even after the first is released.
        if (frameMade) return WINCODEC_ERR_WRONGSTATE;
        FrameEncoder* made = new (std::nothrow) FrameEncoder(this, jpeg);
        if (made == nullptr) return E_OUTOFMEMORY;
        if (options != nullptr) {
            *options = new (std::nothrow) PropertyBag();
            if (*options == nullptr) {
                // This Release deletes the frame made above, which drops its reference to this
                // encoder.
                made->Release();
                return E_OUTOFMEMORY;
            }
        }
        frameMade = true;
        *frame = made;
        return S_OK;
    }
    HRESULT Commit() override {
        // The writing happens in the frame's Commit; this only checks that it did.
        if (!frameCommitted || committed) return WINCODEC_ERR_WRONGSTATE;
        committed = true;
        return S_OK;
    }

    // The file of the committed frame, written where the stream stands.
    HRESULT writeFile(const uint8_t* bytes, size_t size) {
        while (size > 0) {
            // Each Write is capped at 0x10000000 bytes so its count fits a ULONG; a short write
            // counts as a full medium.
            const ULONG chunk = size > 0x10000000u ? 0x10000000u : static_cast<ULONG>(size);
            ULONG written = 0;
            const HRESULT result = stream->Write(bytes, chunk, &written);
            if (result != S_OK) return result;
            if (written != chunk) return STG_E_MEDIUMFULL;
            bytes += chunk;
            size -= chunk;
        }
        // Set only once every byte is written.
        frameCommitted = true;
        return S_OK;
    }

private:
    const bool jpeg;
    IStream* stream = nullptr;
    bool frameMade = false;
    bool frameCommitted = false;
    bool committed = false;
};

FrameEncoder::FrameEncoder(Encoder* encoder, bool jpeg) : encoder(encoder), jpeg(jpeg) {
    encoder->AddRef();
}

FrameEncoder::~FrameEncoder() {
    encoder->Release();
}

HRESULT FrameEncoder::Commit() {
    // Refuses a second commit, a frame with no size and a frame with rows missing.
    if (committed || width == 0 || rowsWritten != height) return WINCODEC_ERR_WRONGSTATE;
    const size_t stride = size_t(rowBytes(bitsPerPixel(pixelFormat), width));
    WICStandIn::GrowingBuffer file{nullptr, 0, 0};
    // alpha and bgr tell writePng how to read the rows: 24bppRGB is neither, 32bppBGRA is both;
    // the JPEG path reads neither.
    const bool alpha = IsEqualGUID(pixelFormat, GUID_WICPixelFormat32bppRGBA) ||
                       IsEqualGUID(pixelFormat, GUID_WICPixelFormat32bppBGRA);
    const bool bgr = IsEqualGUID(pixelFormat, GUID_WICPixelFormat32bppBGRA) ||
                     IsEqualGUID(pixelFormat, GUID_WICPixelFormat24bppBGR);
    const bool encoded = jpeg ? WICStandIn::writeJpeg(pixels.data(), width, height, stride, &file)
                              : WICStandIn::writePng(pixels.data(), width, height, stride, alpha, bgr, &file);
    HRESULT result = encoded ? encoder->writeFile(file.bytes, file.size) : E_FAIL;
    // Freed on every path; free of a null pointer does nothing.
    std::free(file.bytes);
    if (result == S_OK) {
        committed = true;
        // Drops the rows once the file is written; a failed commit keeps them so Commit can run
        // again.
        pixels = std::vector<uint8_t>();
    }
    return result;
}

// Reads a stream from its position to its end.
HRESULT readWholeStream(IStream* stream, std::vector<uint8_t>& bytes) {
    // Reads 64 KiB at a time; both S_OK and S_FALSE count as a successful read.
    uint8_t chunk[65536];
    for (;;) {
        ULONG read = 0;
        const HRESULT result = stream->Read(chunk, sizeof chunk, &read);
        if (result != S_OK && result != S_FALSE) return result;
        // Refuses a read count above the chunk size and caps the file at the 32-bit byte limit.
        if (read > sizeof chunk || bytes.size() + read > WICStandIn::maximumImageBytes)
            return WINCODEC_ERR_STREAMREAD;
        bytes.insert(bytes.end(), chunk, chunk + read);
        // A short read marks the end; a stream of an exact multiple of 64 KiB takes one more read,
        // which returns 0 bytes.
        if (read < sizeof chunk) return S_OK;
    }
}

// Keeps no state of its own, so each call stands alone.
class Factory final : public Counted<IWICImagingFactory2> {
public:
    HRESULT CreateStream(IWICStream** stream) override {
        if (stream == nullptr) return E_INVALIDARG;
        *stream = new (std::nothrow) MemoryStream();
        return *stream != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT CreateDecoderFromStream(IStream* stream, const GUID*, WICDecodeOptions,
                                    IWICBitmapDecoder** decoder) override {
        if (stream == nullptr || decoder == nullptr) return E_INVALIDARG;
        *decoder = nullptr;
        // make_shared, vector growth and plain new can throw bad_alloc, which the catch turns into
        // E_OUTOFMEMORY.
        try {
            auto file = std::make_shared<DecodedFile>();
            const HRESULT read = readWholeStream(stream, file->bytes);
            if (read != S_OK) return read;
            static const uint8_t pngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
            static const uint8_t jpegSignature[3] = {0xFF, 0xD8, 0xFF};
            const std::vector<uint8_t>& bytes = file->bytes;
            // Set before reading, so a JPEG, whose reader fills no palette, keeps count 0.
            file->palette.count = 0;
            bool known = false;
            // Only the leading bytes decide the decoder, and PNG is tried first.
            if (bytes.size() >= sizeof pngSignature && std::memcmp(bytes.data(), pngSignature, 8) == 0) {
                file->kind = FileKind::Png;
                known = WICStandIn::readPng(bytes.data(), bytes.size(), &file->header, &file->palette,
                                            nullptr, 0);
            } else if (bytes.size() >= sizeof jpegSignature &&
                       std::memcmp(bytes.data(), jpegSignature, 3) == 0) {
                file->kind = FileKind::Jpeg;
                known = WICStandIn::readJpeg(bytes.data(), bytes.size(), &file->header, nullptr, 0);
            } else {
                return WINCODEC_ERR_COMPONENTNOTFOUND;
            }
            // The signature matched but the header could not be read or broke the limits.
            if (!known) return WINCODEC_ERR_BADHEADER;
            *decoder = new Decoder(std::move(file));
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    HRESULT CreateFormatConverter(IWICFormatConverter** converter) override {
        if (converter == nullptr) return E_INVALIDARG;
        *converter = new (std::nothrow) Converter();
        return *converter != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT CreateEncoder(REFGUID container, const GUID*, IWICBitmapEncoder** encoder) override {
        if (encoder == nullptr) return E_INVALIDARG;
        *encoder = nullptr;
        const bool png = IsEqualGUID(container, GUID_ContainerFormatPng);
        // The encoder's flag is true for JPEG and false for PNG.
        if (!png && !IsEqualGUID(container, GUID_ContainerFormatJpeg)) return WINCODEC_ERR_COMPONENTNOTFOUND;
        *encoder = new (std::nothrow) Encoder(!png);
        return *encoder != nullptr ? S_OK : E_OUTOFMEMORY;
    }
};

} // namespace

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    // Aggregation is refused.
    if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;
    if ((!IsEqualGUID(rclsid, CLSID_WICImagingFactory2) && !IsEqualGUID(rclsid, CLSID_WICImagingFactory)) ||
        (dwClsContext & CLSCTX_INPROC_SERVER) == 0) {
        return REGDB_E_CLASSNOTREG;
    }
    // One Factory object serves either interface; the cast matches the interface asked for.
    const bool second = IsEqualGUID(riid, IID_IWICImagingFactory2);
    if (!second && !IsEqualGUID(riid, IID_IWICImagingFactory)) return E_NOINTERFACE;
    Factory* factory = new (std::nothrow) Factory();
    if (factory == nullptr) return E_OUTOFMEMORY;
    if (second) {
        *ppv = static_cast<IWICImagingFactory2*>(factory);
    } else {
        *ppv = static_cast<IWICImagingFactory*>(factory);
    }
    return S_OK;
}

// The stream starts empty at position 0; fDeleteOnRelease is not read.
HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, IStream** ppstm) {
    if (ppstm == nullptr) return E_INVALIDARG;
    *ppstm = nullptr;
    if (hGlobal != nullptr) return E_INVALIDARG;
    *ppstm = new (std::nothrow) GrowingStream();
    return *ppstm != nullptr ? S_OK : E_OUTOFMEMORY;
}
