// The PNG and JPEG codecs of the imaging stand-in. libpng and libjpeg report errors by a long
// jump, so each codec function sets its jump point before the first library call, keeps only
// plain C data in its frame, and returns false from the jump; nothing jumps out of this file.
#include "sys/wic/WICCodecs.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

namespace WICStandIn {

namespace {

// One row of the table that bitsPerPixel searches: a format's identifier and its packed bits per
// pixel.
struct KnownFormat {
    const GUID* format;
    uint32_t bits;
};

// A format missing from this table, DontCare among them, counts 0 bits, and callers that test for
// 0 treat it as unknown.
const KnownFormat knownFormats[] = {
    {&GUID_WICPixelFormat1bppIndexed, 1}, {&GUID_WICPixelFormat2bppIndexed, 2},
    {&GUID_WICPixelFormat4bppIndexed, 4}, {&GUID_WICPixelFormat8bppIndexed, 8},
    {&GUID_WICPixelFormatBlackWhite, 1},  {&GUID_WICPixelFormat2bppGray, 2},
    {&GUID_WICPixelFormat4bppGray, 4},    {&GUID_WICPixelFormat8bppGray, 8},
    {&GUID_WICPixelFormat8bppAlpha, 8},   {&GUID_WICPixelFormat16bppGray, 16},
    {&GUID_WICPixelFormat24bppBGR, 24},   {&GUID_WICPixelFormat24bppRGB, 24},
    {&GUID_WICPixelFormat32bppBGR, 32},   {&GUID_WICPixelFormat32bppRGB, 32},
    {&GUID_WICPixelFormat32bppBGRA, 32},  {&GUID_WICPixelFormat32bppRGBA, 32},
    {&GUID_WICPixelFormat48bppRGB, 48},   {&GUID_WICPixelFormat64bppRGBA, 64},
    {&GUID_WICPixelFormat32bppCMYK, 32},
};

// Widens to 64 bits before multiplying, so the products cannot wrap. Example: 65535 by 4096 at 64
// bits is 268,431,360 pixels, under the 2^28 cap, and 524,280 row bytes times 4096 rows is
// 2,147,450,880 bytes, under the 32-bit cap, so it passes; a zero side fails at once.
bool withinLimits(uint64_t width, uint64_t height, uint32_t bits) {
    return width > 0 && height > 0 && width <= maximumSide && height <= maximumSide &&
           width * height <= maximumPixels && rowBytes(bits, width) * height <= maximumImageBytes;
}

// libpng

// Text, profiles and other chunks beside the image are held whole; none this large is needed.
constexpr png_alloc_size_t ancillaryChunkLimit = 8 * 1024 * 1024;

// The source libpng reads from: the whole file in memory and how far libpng has read into it.
struct MemoryReader {
    const uint8_t* bytes;
    size_t size;
    size_t position;
};

void readFromMemory(png_structp png, png_bytep out, size_t count) {
    MemoryReader* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // The position never passes size, so the subtraction cannot wrap; a request past the end
    // raises a libpng error, which jumps back into readPng.
    if (count > reader->size - reader->position) png_error(png, "file ends early");
    std::memcpy(out, reader->bytes + reader->position, count);
    reader->position += count;
}

void writeToMemory(png_structp png, png_bytep bytes, size_t count) {
    // A failed append raises a libpng error, so writePng returns false through its jump point.
    if (!appendBytes(static_cast<GrowingBuffer*>(png_get_io_ptr(png)), bytes, count)) {
        png_error(png, "out of memory");
    }
}

// Nothing is held between writes, so a flush has nothing to do.
void flushNothing(png_structp) {}

// libpng prints and then jumps when the handler returns; jumping here keeps it quiet.
void jumpOnPngError(png_structp png, png_const_charp) {
    // png_longjmp goes back to the setjmp point of readPng or writePng, whichever made this
    // struct.
    png_longjmp(png, 1);
}

void ignorePngWarning(png_structp, png_const_charp) {}

// Chooses the reported format and the libpng transforms that give it; false for a combination
// PNG does not allow.
bool choosePngFormat(png_structp png, int colourType, int depth, WICPixelFormatGUID* format) {
    // The transforms chosen here change the rows libpng hands back, so this runs before
    // png_read_update_info, whose row size readPng then checks.
    switch (colourType) {
    case PNG_COLOR_TYPE_PALETTE:
        switch (depth) {
        case 1:
            *format = GUID_WICPixelFormat1bppIndexed;
            return true;
        case 2:
            *format = GUID_WICPixelFormat2bppIndexed;
            return true;
        case 4:
            *format = GUID_WICPixelFormat4bppIndexed;
            return true;
        case 8:
            *format = GUID_WICPixelFormat8bppIndexed;
            return true;
        }
        return false;
    case PNG_COLOR_TYPE_GRAY:
        switch (depth) {
        case 1:
            *format = GUID_WICPixelFormatBlackWhite;
            return true;
        case 2:
            *format = GUID_WICPixelFormat2bppGray;
            return true;
        case 4:
            *format = GUID_WICPixelFormat4bppGray;
            return true;
        case 8:
            *format = GUID_WICPixelFormat8bppGray;
            return true;
        case 16:
            // Swaps the byte order of each 16-bit sample from PNG's most-significant-first order.
            png_set_swap(png);
            *format = GUID_WICPixelFormat16bppGray;
            return true;
        }
        return false;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        // Grey is widened to three equal channels, so at 8 bits no B/R swap is needed for the rows
        // to be reported as 32bppBGRA.
        png_set_gray_to_rgb(png);
        if (depth == 16) {
            png_set_swap(png);
            *format = GUID_WICPixelFormat64bppRGBA;
        } else {
            *format = GUID_WICPixelFormat32bppBGRA;
        }
        // The format is written before the depth test, but a false return makes readPng fail, so
        // the format then goes unused.
        return depth == 8 || depth == 16;
    case PNG_COLOR_TYPE_RGB:
        if (depth == 16) {
            png_set_swap(png);
            *format = GUID_WICPixelFormat48bppRGB;
        } else {
            // Swaps the channels to B, G, R order to match 24bppBGR.
            png_set_bgr(png);
            *format = GUID_WICPixelFormat24bppBGR;
        }
        return depth == 8 || depth == 16;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        if (depth == 16) {
            png_set_swap(png);
            *format = GUID_WICPixelFormat64bppRGBA;
        } else {
            png_set_bgr(png);
            *format = GUID_WICPixelFormat32bppBGRA;
        }
        return depth == 8 || depth == 16;
    }
    return false;
}

// Pairs PLTE entry i with the i-th tRNS value when there is one, else opaque. Example: 3 colours
// and a 1-value tRNS give alphas t0, 255, 255. Without PLTE the count stays 0.
void readPngPalette(png_structp png, png_infop info, Palette* palette) {
    palette->count = 0;
    png_colorp colours = nullptr;
    int colourCount = 0;
    if (png_get_PLTE(png, info, &colours, &colourCount) == 0) return;
    png_bytep alphas = nullptr;
    int alphaCount = 0;
    if (png_get_tRNS(png, info, &alphas, &alphaCount, nullptr) == 0) alphaCount = 0;
    // Caps the count at the 256 entries the palette array holds.
    if (colourCount > 256) colourCount = 256;
    for (int i = 0; i < colourCount; ++i) {
        palette->rgba[i][0] = colours[i].red;
        palette->rgba[i][1] = colours[i].green;
        palette->rgba[i][2] = colours[i].blue;
        palette->rgba[i][3] = i < alphaCount ? alphas[i] : 0xFF;
    }
    palette->count = static_cast<uint32_t>(colourCount);
}

// libjpeg

struct JpegErrors {
    // First member, so the error manager's address is also the address of the whole JpegErrors
    // that the handlers below cast back to.
    jpeg_error_mgr manager;
    jmp_buf jump;
    // Set by noteJpegWarning when libjpeg reports that the file ended early; readJpeg fails on it.
    bool endedEarly;
};

void jumpOnJpegError(j_common_ptr codec) {
    longjmp(reinterpret_cast<JpegErrors*>(codec->err)->jump, 1);
}

// A file cut short reads as if it ended there, which libjpeg only warns about; it is a
// damaged file here.
void noteJpegWarning(j_common_ptr codec, int level) {
    // libjpeg passes a negative level for warnings; only the early-end warning is recorded, and
    // nothing is printed.
    if (level < 0 && codec->err->msg_code == JWRN_JPEG_EOF) {
        reinterpret_cast<JpegErrors*>(codec->err)->endedEarly = true;
    }
}

void printNothing(j_common_ptr) {}

// Starts from libjpeg's standard handlers, then replaces exit, message and output, so an error
// jumps to the caller's jump point instead of ending the process, and nothing reaches standard
// error.
void quietJpegErrors(JpegErrors* errors) {
    jpeg_std_error(&errors->manager);
    errors->manager.error_exit = jumpOnJpegError;
    errors->manager.emit_message = noteJpegWarning;
    errors->manager.output_message = printNothing;
    errors->endedEarly = false;
}

// libjpeg keeps no backing store here: beyond this its allocator fails the decode.
constexpr long jpegMemoryLimit = 768L * 1024 * 1024;

// The target libjpeg writes into: it fills chunk, and each full chunk, then the partial last one,
// is appended to out.
struct JpegDestination {
    jpeg_destination_mgr manager;
    GrowingBuffer* out;
    JOCTET chunk[4096];
};

// Offers libjpeg the whole chunk as free space; runs at the start and again after each flush.
void startChunk(j_compress_ptr codec) {
    JpegDestination* destination = reinterpret_cast<JpegDestination*>(codec->dest);
    destination->manager.next_output_byte = destination->chunk;
    destination->manager.free_in_buffer = sizeof destination->chunk;
}

boolean flushChunk(j_compress_ptr codec) {
    JpegDestination* destination = reinterpret_cast<JpegDestination*>(codec->dest);
    // libjpeg calls this only when the chunk is full, so all of it is appended.
    if (!appendBytes(destination->out, destination->chunk, sizeof destination->chunk)) {
        // Reports out of memory through the error handler, which jumps back to writeJpeg's jump
        // point, so the code below runs only after a successful append.
        codec->err->msg_code = JERR_OUT_OF_MEMORY;
        codec->err->error_exit(reinterpret_cast<j_common_ptr>(codec));
    }
    startChunk(codec);
    // TRUE tells libjpeg that the chunk was emptied and writing can go on.
    return TRUE;
}

void finishChunks(j_compress_ptr codec) {
    JpegDestination* destination = reinterpret_cast<JpegDestination*>(codec->dest);
    // The part of chunk written since the last flush, anywhere from 0 to 4096 bytes.
    const size_t used = sizeof destination->chunk - destination->manager.free_in_buffer;
    if (!appendBytes(destination->out, destination->chunk, used)) {
        codec->err->msg_code = JERR_OUT_OF_MEMORY;
        codec->err->error_exit(reinterpret_cast<j_common_ptr>(codec));
    }
}

} // namespace

// A linear search of the table; 0 for any format not listed.
uint32_t bitsPerPixel(REFWICPixelFormatGUID format) {
    for (const KnownFormat& known : knownFormats) {
        if (IsEqualGUID(*known.format, format)) return known.bits;
    }
    return 0;
}

bool appendBytes(GrowingBuffer* buffer, const void* bytes, size_t count) {
    // Refusing counts past half the address range keeps size + count, and the capacity that
    // doubles up to it, from wrapping.
    if (count > SIZE_MAX / 2 - buffer->size) return false;
    if (buffer->size + count > buffer->capacity) {
        // Starts at 4096 bytes and doubles until the new size fits. Example: an empty buffer
        // taking 5000 bytes grows to 4096, then 8192. realloc of a null pointer allocates afresh,
        // and on failure the old block and sizes stay as they were.
        size_t capacity = buffer->capacity < 4096 ? 4096 : buffer->capacity;
        while (capacity < buffer->size + count)
            capacity *= 2;
        uint8_t* grown = static_cast<uint8_t*>(std::realloc(buffer->bytes, capacity));
        if (grown == nullptr) return false;
        buffer->bytes = grown;
        buffer->capacity = capacity;
    }
    // Skips memcpy for an empty append, where bytes may be null.
    if (count > 0) std::memcpy(buffer->bytes + buffer->size, bytes, count);
    buffer->size += count;
    return true;
}

bool readPng(const uint8_t* bytes, size_t size, ImageHeader* header, Palette* palette, uint8_t* pixels,
             size_t stride) {
    // Called twice per file: first with pixels null to learn the header and palette, then with
    // pixels to decode into rows stride apart.
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, jumpOnPngError, ignorePngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    MemoryReader reader{bytes, size, 0};
    // Any libpng error after this point returns here and frees both structs.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Set before png_read_info, so an oversized header is refused while it is read.
    png_set_user_limits(png, maximumSide, maximumSide);
    png_set_chunk_malloc_max(png, ancillaryChunkLimit);
    png_set_read_fn(png, &reader, readFromMemory);
    png_read_info(png, info);

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colourType = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    WICPixelFormatGUID format{};
    if (!choosePngFormat(png, colourType, depth, &format)) png_error(png, "unknown colour type");
    const uint32_t bits = bitsPerPixel(format);
    if (!withinLimits(width, height, bits)) png_error(png, "image too large");
    // An interlaced file gives several passes; each pass below reads every row again, filling in
    // its own pixels over what earlier passes left.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The rows libpng writes after the transforms must be exactly as long as the rows the caller
    // allocated from the bit count. Example: a 4-bit indexed image 5 pixels wide has rows of
    // (5*4+7)/8 = 3 bytes.
    if (png_get_rowbytes(png, info) != rowBytes(bits, width)) png_error(png, "unexpected row size");

    if (pixels == nullptr) {
        header->width = width;
        header->height = height;
        header->format = format;
        readPngPalette(png, info, palette);
    } else {
        // The second read must match the header recorded by the first, so the caller's buffer,
        // sized from that header, is not overrun.
        if (header->width != width || header->height != height || !IsEqualGUID(header->format, format)) {
            png_error(png, "header changed");
        }
        for (int pass = 0; pass < passes; ++pass) {
            for (png_uint_32 y = 0; y < height; ++y)
                png_read_row(png, pixels + y * stride, nullptr);
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool readJpeg(const uint8_t* bytes, size_t size, ImageHeader* header, uint8_t* pixels, size_t stride) {
    // Same two-call pattern as readPng; the libjpeg structs sit in this frame as plain C data, so
    // the jump back to setjmp leaves nothing to unwind.
    jpeg_decompress_struct codec;
    JpegErrors errors;
    codec.err = &errors.manager;
    quietJpegErrors(&errors);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&codec);
        return false;
    }
    jpeg_create_decompress(&codec);
    // Caps libjpeg's own allocations; a decode needing more fails.
    codec.mem->max_memory_to_use = jpegMemoryLimit;
    jpeg_mem_src(&codec, bytes, static_cast<unsigned long>(size));
    jpeg_read_header(&codec, TRUE);

    WICPixelFormatGUID format{};
    // Grey stays grey, YCbCr and RGB come out as B, G, R, and CMYK and YCCK come out as CMYK; any
    // other colour space fails.
    switch (codec.jpeg_color_space) {
    case JCS_GRAYSCALE:
        codec.out_color_space = JCS_GRAYSCALE;
        format = GUID_WICPixelFormat8bppGray;
        break;
    case JCS_YCbCr:
    case JCS_RGB:
        codec.out_color_space = JCS_EXT_BGR;
        format = GUID_WICPixelFormat24bppBGR;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        codec.out_color_space = JCS_CMYK;
        format = GUID_WICPixelFormat32bppCMYK;
        break;
    default:
        jpeg_destroy_decompress(&codec);
        return false;
    }
    const uint32_t bits = bitsPerPixel(format);
    // endedEarly may already be set if the header itself ran into the end of the file.
    if (!withinLimits(codec.image_width, codec.image_height, bits) || errors.endedEarly) {
        jpeg_destroy_decompress(&codec);
        return false;
    }

    if (pixels == nullptr) {
        header->width = codec.image_width;
        header->height = codec.image_height;
        header->format = format;
    } else {
        if (header->width != codec.image_width || header->height != codec.image_height ||
            !IsEqualGUID(header->format, format)) {
            jpeg_destroy_decompress(&codec);
            return false;
        }
        // Fixes the output size and components, which are checked before any row is written into
        // the caller's buffer; B, G, R output is 3 components, 3*8 = 24 bits.
        jpeg_start_decompress(&codec);
        if (codec.output_width != header->width || codec.output_height != header->height ||
            static_cast<uint32_t>(codec.output_components) * 8 != bits) {
            jpeg_destroy_decompress(&codec);
            return false;
        }
        while (codec.output_scanline < codec.output_height) {
            JSAMPROW row = pixels + size_t(codec.output_scanline) * stride;
            jpeg_read_scanlines(&codec, &row, 1);
        }
    }
    // A file that ended early still yields every scanline, so the warning flag decides the result.
    const bool whole = !errors.endedEarly;
    jpeg_destroy_decompress(&codec);
    return whole;
}

// Always writes 8-bit samples, as RGB or as RGBA by withAlpha.
bool writePng(const uint8_t* pixels, UINT width, UINT height, size_t stride, bool withAlpha, bool bgr,
              GrowingBuffer* out) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, jumpOnPngError, ignorePngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, writeToMemory, flushNothing);
    png_set_IHDR(png, info, width, height, 8, withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Set after png_write_info, so libpng takes the rows that follow in B, G, R order.
    if (bgr) png_set_bgr(png);
    for (UINT y = 0; y < height; ++y)
        png_write_row(png, pixels + size_t(y) * stride);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool writeJpeg(const uint8_t* pixels, UINT width, UINT height, size_t stride, GrowingBuffer* out) {
    jpeg_compress_struct codec;
    JpegErrors errors;
    JpegDestination destination;
    codec.err = &errors.manager;
    quietJpegErrors(&errors);
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&codec);
        return false;
    }
    jpeg_create_compress(&codec);
    // The destination is installed before jpeg_start_compress, which calls startChunk.
    destination.manager.init_destination = startChunk;
    destination.manager.empty_output_buffer = flushChunk;
    destination.manager.term_destination = finishChunks;
    destination.out = out;
    codec.dest = &destination.manager;
    codec.image_width = width;
    codec.image_height = height;
    codec.input_components = 3;
    // Three components in the B, G, R colour space take 24bppBGR rows as they are.
    codec.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&codec);
    jpeg_set_quality(&codec, 90, TRUE);
    jpeg_start_compress(&codec, TRUE);
    while (codec.next_scanline < codec.image_height) {
        // libjpeg's row type is not const; the rows are only read.
        JSAMPROW row = const_cast<JSAMPROW>(pixels + size_t(codec.next_scanline) * stride);
        jpeg_write_scanlines(&codec, &row, 1);
    }
    // Flushes the last partial chunk through finishChunks before the struct is freed.
    jpeg_finish_compress(&codec);
    jpeg_destroy_compress(&codec);
    return true;
}

} // namespace WICStandIn
