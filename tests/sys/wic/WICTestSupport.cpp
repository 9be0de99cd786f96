// The files the imaging tests decode, written with libpng and libjpeg directly, and the decode
// the tests share.
#include "tests/sys/wic/WICTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <png.h>

namespace WICTest {

namespace {

// libpng's write callback: png_get_io_ptr returns the vector registered with png_set_write_fn, and
// each block libpng produces is appended to it.
void appendToVector(png_structp png, png_bytep bytes, size_t count) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), bytes, bytes + count);
}

// The bytes already sit in memory, so a flush has nothing to do.
void flushNothing(png_structp) {}

} // namespace

// CoCreateInstance clears made on failure (FactoryComesOnlyThroughItsClass), so a failed call
// returns null after recording the failure.
IWICImagingFactory2* createFactory() {
    void* made = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IWICImagingFactory2, &made),
              S_OK);
    return static_cast<IWICImagingFactory2*>(made);
}

std::vector<uint8_t> writePng(uint32_t width, uint32_t height, int colourType, int depth,
                              const std::vector<uint8_t>& rows, const PngPalette& palette, bool interlaced) {
    std::vector<uint8_t> file;
    // A palette holds at most one colour per index value.
    std::vector<png_color> colours;
    // Only whole RGB triples are read, so one or two trailing bytes are ignored; the cap is
    // 2^depth entries, for example 2 colours at depth 1 and 256 at depth 8.
    for (size_t i = 0; i + 2 < palette.rgb.size() && colours.size() < (size_t(1) << depth); i += 3) {
        colours.push_back(png_color{palette.rgb[i], palette.rgb[i + 1], palette.rgb[i + 2]});
    }
    // With null error handlers, libpng reports errors by longjmp to the buffer set below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // setjmp returns nonzero when libpng jumps back on an error; the test is then marked failed,
    // both structs are freed, and an empty file is returned.
    if (setjmp(png_jmpbuf(png))) {
        ADD_FAILURE() << "libpng could not write the test file";
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &file, appendToVector, flushNothing);
    png_set_IHDR(png, info, width, height, depth, colourType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // PLTE is written only when colours were given, and tRNS only when alphas were given, with no
    // single transparent colour.
    if (!colours.empty()) png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    if (!palette.alpha.empty()) {
        png_set_tRNS(png, info, palette.alpha.data(), static_cast<int>(palette.alpha.size()), nullptr);
    }
    png_write_info(png, info);
    // Every row is assumed to be the same length: the 2×1 palette image with rows {1, 0} gives a
    // stride of 2.
    const size_t stride = rows.size() / height;
    // png_set_interlace_handling returns 7 for Adam7 and 1 otherwise; each pass is given every
    // full row, and libpng takes from it the pixels that pass needs.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        for (uint32_t y = 0; y < height; ++y)
            png_write_row(png, rows.data() + y * stride);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return file;
}

std::vector<uint8_t> writeJpeg(uint32_t width, uint32_t height, int components,
                               const std::vector<uint8_t>& rows) {
    jpeg_compress_struct codec;
    jpeg_error_mgr errors;
    codec.err = jpeg_std_error(&errors);
    jpeg_create_compress(&codec);
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates and grows the output itself, and sets bytes and size once
    // compression finishes; the buffer is copied and then freed with free.
    jpeg_mem_dest(&codec, &bytes, &size);
    codec.image_width = width;
    codec.image_height = height;
    codec.input_components = components;
    // Any component count other than 1 or 3 is written as CMYK.
    codec.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&codec);
    // Quality 95, with TRUE forcing baseline-compatible quantization tables.
    jpeg_set_quality(&codec, 95, TRUE);
    jpeg_start_compress(&codec, TRUE);
    while (codec.next_scanline < codec.image_height) {
        // Rows are packed: row y starts at y × width × components, with no padding.
        JSAMPROW row = const_cast<JSAMPROW>(rows.data() + size_t(codec.next_scanline) * width * components);
        jpeg_write_scanlines(&codec, &row, 1);
    }
    jpeg_finish_compress(&codec);
    jpeg_destroy_compress(&codec);
    std::vector<uint8_t> file(bytes, bytes + size);
    std::free(bytes);
    return file;
}

// bytes is taken by value, so the memory the stream reads stays alive until the function returns.
Decoded decode(IWICImagingFactory* factory, std::vector<uint8_t> bytes, const GUID* target) {
    Decoded decoded;
    Held<IWICStream> stream;
    if (factory->CreateStream(stream.put()) != S_OK) return decoded;
    // An empty vector may have a null data(), which InitializeFromMemory refuses, so a one-byte
    // dummy with size 0 lets an empty file reach the decoder and report its error in created.
    uint8_t nothing = 0;
    if (stream->InitializeFromMemory(bytes.empty() ? &nothing : bytes.data(),
                                     static_cast<DWORD>(bytes.size())) != S_OK) {
        return decoded;
    }
    Held<IWICBitmapDecoder> decoder;
    // created holds the result of the latest stage reached; copied stays E_FAIL unless CopyPixels
    // runs.
    decoded.created = factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                                       decoder.put());
    if (decoded.created != S_OK) return decoded;
    Held<IWICBitmapFrameDecode> frame;
    decoded.created = decoder->GetFrame(0, frame.put());
    if (decoded.created != S_OK) return decoded;
    Held<IWICFormatConverter> converter;
    IWICBitmapSource* source = frame.get();
    if (target != nullptr) {
        if (factory->CreateFormatConverter(converter.put()) != S_OK) return decoded;
        decoded.created = converter->Initialize(frame.get(), *target, WICBitmapDitherTypeErrorDiffusion,
                                                nullptr, 0.0, WICBitmapPaletteTypeMedianCut);
        if (decoded.created != S_OK) return decoded;
        source = converter.get();
    }
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions that
    // return void.
    EXPECT_EQ(source->GetSize(&decoded.width, &decoded.height), S_OK);
    EXPECT_EQ(source->GetPixelFormat(&decoded.format), S_OK);
    // Bits per pixel of the reported format; any format not listed is taken as 32.
    uint32_t bits = 0;
    if (IsEqualGUID(decoded.format, GUID_WICPixelFormat1bppIndexed) ||
        IsEqualGUID(decoded.format, GUID_WICPixelFormatBlackWhite)) {
        bits = 1;
    } else if (IsEqualGUID(decoded.format, GUID_WICPixelFormat2bppIndexed) ||
               IsEqualGUID(decoded.format, GUID_WICPixelFormat2bppGray)) {
        bits = 2;
    } else if (IsEqualGUID(decoded.format, GUID_WICPixelFormat4bppIndexed) ||
               IsEqualGUID(decoded.format, GUID_WICPixelFormat4bppGray)) {
        bits = 4;
    } else if (IsEqualGUID(decoded.format, GUID_WICPixelFormat8bppIndexed) ||
               IsEqualGUID(decoded.format, GUID_WICPixelFormat8bppGray)) {
        bits = 8;
    } else if (IsEqualGUID(decoded.format, GUID_WICPixelFormat16bppGray)) {
        bits = 16;
    } else if (IsEqualGUID(decoded.format, GUID_WICPixelFormat24bppBGR) ||
               IsEqualGUID(decoded.format, GUID_WICPixelFormat24bppRGB)) {
        bits = 24;
    } else if (IsEqualGUID(decoded.format, GUID_WICPixelFormat48bppRGB)) {
        bits = 48;
    } else if (IsEqualGUID(decoded.format, GUID_WICPixelFormat64bppRGBA)) {
        bits = 64;
    } else {
        bits = 32;
    }
    // Rounds up to whole bytes: width 3 at 1 bit gives (3+7)/8 = 1, and width 2 at 24 bits gives
    // 6.
    const UINT stride = (decoded.width * bits + 7) / 8;
    // The 0xEE filler leaves any byte CopyPixels fails to write visible in comparisons.
    decoded.pixels.assign(size_t(stride) * decoded.height, 0xEE);
    decoded.copied =
        source->CopyPixels(nullptr, stride, static_cast<UINT>(decoded.pixels.size()), decoded.pixels.data());
    return decoded;
}

std::vector<uint8_t> readBack(IStream* stream) {
    STATSTG stat{};
    // With STATFLAG_NONAME, no name may be allocated, so pwcsName must stay null.
    EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.pwcsName, nullptr);
    std::vector<uint8_t> bytes(stat.cbSize.QuadPart);
    LARGE_INTEGER start{};
    // Reading from the start to the end leaves the position at the end, which
    // StreamsReadSeekAndGrow relies on.
    EXPECT_EQ(stream->Seek(start, STREAM_SEEK_SET, nullptr), S_OK);
    ULONG read = 0;
    EXPECT_EQ(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read), S_OK);
    EXPECT_EQ(read, bytes.size());
    return bytes;
}

} // namespace WICTest
