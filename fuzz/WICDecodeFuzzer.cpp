// Decodes arbitrary bytes through the imaging stand-in as textures are read: a stream over the
// bytes, a decoder chosen by signature, frame 0, its size and format, a copy of the whole frame
// and of an inner rectangle, and a conversion to 32bppRGBA where the converter offers one. A
// damaged file must fail a call, never crash, and a copy never writes past its buffer.
#include "sys/wic/WIC.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Larger images are decodable but would make each run slow; their headers are still read.
constexpr uint64_t copiedPixels = 1u << 22;

IWICImagingFactory2* factory() {
    static IWICImagingFactory2* made = [] {
        void* created = nullptr;
        if (CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory2,
                             &created) != S_OK) {
            std::abort();
        }
        return static_cast<IWICImagingFactory2*>(created);
    }();
    return made;
}

// Bytes per row of the formats a decoder can report.
uint64_t rowBytes(REFWICPixelFormatGUID format, UINT width) {
    struct Bits {
        const GUID* format;
        uint32_t bits;
    };
    const Bits table[] = {
        {&GUID_WICPixelFormat1bppIndexed, 1}, {&GUID_WICPixelFormat2bppIndexed, 2},
        {&GUID_WICPixelFormat4bppIndexed, 4}, {&GUID_WICPixelFormat8bppIndexed, 8},
        {&GUID_WICPixelFormatBlackWhite, 1},  {&GUID_WICPixelFormat2bppGray, 2},
        {&GUID_WICPixelFormat4bppGray, 4},    {&GUID_WICPixelFormat8bppGray, 8},
        {&GUID_WICPixelFormat16bppGray, 16},  {&GUID_WICPixelFormat24bppBGR, 24},
        {&GUID_WICPixelFormat32bppBGRA, 32},  {&GUID_WICPixelFormat32bppRGBA, 32},
        {&GUID_WICPixelFormat48bppRGB, 48},   {&GUID_WICPixelFormat64bppRGBA, 64},
        {&GUID_WICPixelFormat32bppCMYK, 32},
    };
    for (const Bits& entry : table) {
        if (IsEqualGUID(format, *entry.format)) return (uint64_t(width) * entry.bits + 7) / 8;
    }
    std::abort();
}

// Copies the whole source into a block of exactly its size, then an inner rectangle.
void copyAll(IWICBitmapSource* source, REFWICPixelFormatGUID format, UINT width, UINT height) {
    const uint64_t stride = rowBytes(format, width);
    std::vector<BYTE> pixels(stride * height);
    source->CopyPixels(nullptr, static_cast<UINT>(stride), static_cast<UINT>(pixels.size()), pixels.data());
    if (width > 2 && height > 2) {
        const WICRect inner{0, 1, static_cast<INT>(width - 1), static_cast<INT>(height - 2)};
        source->CopyPixels(&inner, static_cast<UINT>(stride), static_cast<UINT>(stride * (height - 2)),
                           pixels.data());
    }
}

void decode(const uint8_t* data, size_t size) {
    IWICStream* stream = nullptr;
    if (factory()->CreateStream(&stream) != S_OK) std::abort();
    std::vector<BYTE> bytes(data, data + size);
    BYTE nothing = 0;
    if (stream->InitializeFromMemory(bytes.empty() ? &nothing : bytes.data(),
                                     static_cast<DWORD>(bytes.size())) != S_OK) {
        std::abort();
    }
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    if (factory()->CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnDemand, &decoder) ==
            S_OK &&
        decoder->GetFrame(0, &frame) == S_OK) {
        UINT width = 0;
        UINT height = 0;
        WICPixelFormatGUID format{};
        if (frame->GetSize(&width, &height) != S_OK || frame->GetPixelFormat(&format) != S_OK) std::abort();
        if (width == 0 || height == 0) std::abort();
        if (uint64_t(width) * height <= copiedPixels) {
            copyAll(frame, format, width, height);
            IWICFormatConverter* converter = nullptr;
            BOOL can = FALSE;
            if (factory()->CreateFormatConverter(&converter) != S_OK) std::abort();
            if (converter->CanConvert(format, GUID_WICPixelFormat32bppRGBA, &can) == S_OK && can &&
                converter->Initialize(frame, GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeErrorDiffusion,
                                      nullptr, 0.0, WICBitmapPaletteTypeMedianCut) == S_OK) {
                copyAll(converter, GUID_WICPixelFormat32bppRGBA, width, height);
            }
            converter->Release();
        }
        frame->Release();
    }
    if (decoder != nullptr) decoder->Release();
    stream->Release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    decode(data, size);
    return 0;
}
