// PNG and JPEG textures through the imaging interfaces: the decoder's pixel format picks the
// texture format directly or through a converter row; encoding writes the RGBA8 base image in
// whichever of the RGB layouts the container's encoder settles on.
#include "platform/graphics/QYTextureWIC.h"

#include "platform/QYReport.h"
#include "runtime/KZAllocator.h"
#include "runtime/KZBuffer.h"
#include "runtime/KZData.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZObject.h"
#include "runtime/KZThreadContext.h"
#include "sys/wic/WIC.h"

#include <mutex>
#include <vector>

// A row of the conversion table: a decoder format that cannot be copied as it is, the format the
// converter is asked for, and the texture format those converted rows fill. QYWICDescribeFrame
// hands out pointers into the static table, so a row outlives every call.
struct QYWICConversion {
    const GUID* source;
    const GUID* target;
    QYPixelFormat format;
};

namespace {

// A format value kept apart from every format in the tables. It marks the conversion table's last
// row and, in QYWICDescribeFrame, means that no row has matched yet.
constexpr QYPixelFormat endOfTable = static_cast<QYPixelFormat>(0x110000);

struct DirectFormat {
    const GUID* source;
    QYPixelFormat format;
};

// Decoder formats whose rows go into the texture without a converter. The gray and alpha formats
// both map to the single-channel X8.
const DirectFormat directFormats[] = {
    {&GUID_WICPixelFormat32bppRGBA, QYPixelFormatRGBA8}, {&GUID_WICPixelFormat32bppBGRA, QYPixelFormatBGRA8},
    {&GUID_WICPixelFormat32bppRGB, QYPixelFormatBGRA8},  {&GUID_WICPixelFormat32bppBGR, QYPixelFormatBGRA8},
    {&GUID_WICPixelFormat24bppRGB, QYPixelFormatRGB8},   {&GUID_WICPixelFormat24bppBGR, QYPixelFormatBGR8},
    {&GUID_WICPixelFormat8bppGray, QYPixelFormatX8},     {&GUID_WICPixelFormat8bppAlpha, QYPixelFormatX8},
};

// Indexed formats are expanded to 32-bit RGBA and narrow gray formats to 8-bit gray. The last row
// holds only the end marker. The search stops on its format, so its GUIDs are never compared.
const QYWICConversion conversions[] = {
    {&GUID_WICPixelFormatBlackWhite, &GUID_WICPixelFormat8bppGray, QYPixelFormatX8},
    {&GUID_WICPixelFormat1bppIndexed, &GUID_WICPixelFormat32bppRGBA, QYPixelFormatRGBA8},
    {&GUID_WICPixelFormat2bppIndexed, &GUID_WICPixelFormat32bppRGBA, QYPixelFormatRGBA8},
    {&GUID_WICPixelFormat4bppIndexed, &GUID_WICPixelFormat32bppRGBA, QYPixelFormatRGBA8},
    {&GUID_WICPixelFormat8bppIndexed, &GUID_WICPixelFormat32bppRGBA, QYPixelFormatRGBA8},
    {&GUID_WICPixelFormat2bppGray, &GUID_WICPixelFormat8bppGray, QYPixelFormatX8},
    {&GUID_WICPixelFormat4bppGray, &GUID_WICPixelFormat8bppGray, QYPixelFormatX8},
    {&GUID_WICPixelFormatDontCare, &GUID_WICPixelFormatDontCare, endOfTable},
};

// Holds one reference and releases it on every path out, so the objects of one decode or encode
// go in reverse order of creation.
template <typename T>
class ComReference {
public:
    ComReference() = default;
    ComReference(const ComReference&) = delete;
    ComReference& operator=(const ComReference&) = delete;
    // Only a non-null reference is released, so a creating call that failed leaves nothing behind.
    ~ComReference() {
        if (object != nullptr) object->Release();
    }
    // Handed to the creating call, which stores the new reference in place.
    T** put() { return &object; }
    T* get() const { return object; }
    T* operator->() const { return object; }

private:
    T* object = nullptr;
};

// The runtime allocator's block for the decoded rows.
struct PixelBuffer {
    // kz_malloc may fail, so callers test bytes before use.
    explicit PixelBuffer(size_t size) : bytes(static_cast<BYTE*>(kz_malloc(size))) {}
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;
    ~PixelBuffer() { kz_free(bytes); }
    BYTE* bytes;
};

} // namespace

// The factory is created once per process and keeps its reference for the process's life. If the
// first creation fails, for example on a thread where COM is not initialised, every later call
// also gets null, and callers turn that into status 1002.
IWICImagingFactory2* QYWICCreateFactory() {
    static IWICImagingFactory2* factory = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        void* created = nullptr;
        if (CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory2,
                             &created) == S_OK)
            factory = static_cast<IWICImagingFactory2*>(created);
    });
    return factory;
}

// The direct table is searched first and the conversion table second. *conversion is set only when
// a converter row matched. Status 1002 means the frame's size or format could not be read, and
// 1007 means no row matched. The row pitch comes from the chosen texture format, not from the
// decoder's format.
uint32_t QYWICDescribeFrame(IWICBitmapFrameDecode* frame, QYImageDescription* description,
                            const QYWICConversion** conversion) {
    KZ_REQUIRE(frame != NULL && description != NULL && conversion != NULL);
    *conversion = nullptr;
    UINT width = 0;
    UINT height = 0;
    WICPixelFormatGUID source{};
    if (frame->GetSize(&width, &height) != S_OK || frame->GetPixelFormat(&source) != S_OK) return 1002;
    QYPixelFormat format = endOfTable;
    for (const DirectFormat& entry : directFormats) {
        if (IsEqualGUID(source, *entry.source)) {
            format = entry.format;
            break;
        }
    }
    if (format == endOfTable) {
        for (const QYWICConversion* row = conversions; row->format != endOfTable; row++) {
            if (IsEqualGUID(source, *row->source)) {
                format = row->format;
                *conversion = row;
                break;
            }
        }
    }
    if (format == endOfTable) {
        QYReport(QYReportLevelError, 4140, 0, "Only 8, 24 or 32-bit WIC bitmap formats are supported.");
        return 1007;
    }
    *description =
        QYImageDescription{format, width, height, QYPixelFormatGetRowPitch(format, width), false, false};
    return 0;
}

// Describes the frame again and reads all of its rows into one block. They pass through a
// converter when the description chose one, and the block is then written to the given level.
// Statuses: 1008 for an empty image or one over 32 bits, 1004 when allocation fails, 1007 when the
// conversion is refused, 1002 when an imaging call fails.
uint32_t QYTextureWriteWICFrame(QYTexture* texture, uint32_t level, IWICBitmapFrameDecode* frame) {
    KZ_REQUIRE(texture != NULL && frame != NULL);
    QYImageDescription description{};
    const QYWICConversion* conversion = nullptr;
    if (const uint32_t status = QYWICDescribeFrame(frame, &description, &conversion); status != 0)
        return status;
    // For example, 70000 rows with a pitch of 70000 give 4,900,000,000 bytes, which is over the
    // limit and returns 1008.
    const uint64_t size = uint64_t{description.height} * description.rowPitch;
    // The imaging calls take 32-bit sizes; a larger image cannot be copied in one call.
    if (size == 0 || size > 0xFFFFFFFFu) return 1008;
    PixelBuffer buffer(size);
    if (buffer.bytes == nullptr) return 1004;
    IWICImagingFactory2* factory = QYWICCreateFactory();
    if (factory == nullptr) return 1002;
    // Declared outside the branch because source may point at the converter until CopyPixels is
    // done. It is released only when the function returns.
    ComReference<IWICFormatConverter> converter;
    IWICBitmapSource* source = frame;
    if (conversion != nullptr) {
        if (factory->CreateFormatConverter(converter.put()) != S_OK) return 1002;
        BOOL can = FALSE;
        if (converter->CanConvert(*conversion->source, *conversion->target, &can) != S_OK) return 1002;
        if (!can) {
            QYReport(QYReportLevelError, 4141, 0, "Failed to convert a grayscale/indexed PNG format.");
            return 1007;
        }
        if (converter->Initialize(frame, *conversion->target, WICBitmapDitherTypeErrorDiffusion, nullptr, 0.0,
                                  WICBitmapPaletteTypeMedianCut) != S_OK)
            return 1002;
        source = converter.get();
    }
    // A null rectangle copies the whole frame at the texture's row pitch. The size cast keeps its
    // value because of the limit checked above.
    if (source->CopyPixels(nullptr, description.rowPitch, static_cast<UINT>(size), buffer.bytes) != S_OK)
        return 1002;
    return QYTextureWriteImage(texture, level, &description, buffer.bytes);
}

// Only the first frame is decoded. Storage is set with edge replication added to the caller's
// flags, then level 0 is written. Failures before QYTextureSetImage return with the storage
// already released. Later failures release it again, so no half-written image remains.
uint32_t QYTextureSetFromWICImageData(QYTexture* texture, void* data, uint32_t flags) {
    KZ_REQUIRE(texture != NULL);
    // A failed decode leaves the texture without storage, whatever it held before.
    QYTextureReleaseStorage(texture);
    if (data == nullptr) return 1006;
    const int64_t length = KZBufferGetLength(data);
    // The memory stream takes a 32-bit length, so longer buffers are refused as not an image.
    if (length <= 0 || length > 0xFFFFFFFF) return 1006;
    const auto* bytes = static_cast<const BYTE*>(KZBufferGetBytePtr(data, 0));
    if (bytes == nullptr) return 1006;
    IWICImagingFactory2* factory = QYWICCreateFactory();
    if (factory == nullptr) return 1002;
    ComReference<IWICStream> stream;
    ComReference<IWICBitmapDecoder> decoder;
    ComReference<IWICBitmapFrameDecode> frame;
    // The stream only reads: the cast meets the interface's signature, nothing writes through it.
    if (factory->CreateStream(stream.put()) != S_OK ||
        stream->InitializeFromMemory(const_cast<BYTE*>(bytes), static_cast<DWORD>(length)) != S_OK ||
        factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                         decoder.put()) != S_OK ||
        decoder->GetFrame(0, frame.put()) != S_OK)
        return 1002;
    QYImageDescription description{};
    const QYWICConversion* conversion = nullptr;
    if (const uint32_t status = QYWICDescribeFrame(frame.get(), &description, &conversion); status != 0)
        return status;
    uint32_t status = QYTextureSetImage(texture, &description, flags | QYTextureStorageReplicateEdges);
    if (status == 0) status = QYTextureWriteWICFrame(texture, 0, frame.get());
    if (status != 0) QYTextureReleaseStorage(texture);
    return status;
}

// With no vendor given, the decoder is chosen from the bytes. The PNG and JPEG entries therefore
// accept the same data.
uint32_t QYTextureSetFromPNGImageData(QYTexture* texture, void* data, uint32_t flags) {
    return QYTextureSetFromWICImageData(texture, data, flags);
}

uint32_t QYTextureSetFromJPEGImageData(QYTexture* texture, void* data, uint32_t flags) {
    return QYTextureSetFromWICImageData(texture, data, flags);
}

// Turns the RGBA8 base image into 3-byte pixels, one row per write. The offsets place red, green
// and blue, and alpha is dropped. With offsets 2, 1, 0, a pixel of 10, 20, 30, 255 becomes the
// bytes 30, 20, 10. The first failing result is returned.
int32_t QYTextureWriteWICRows(QYTexture* texture, IWICBitmapFrameEncode* frame, uint32_t redOffset,
                              uint32_t greenOffset, uint32_t blueOffset) {
    KZ_REQUIRE(texture != NULL && frame != NULL);
    const QYImageRecord& base = texture->baseImage;
    // The row holds the 4-byte source pitch, which leaves room for the 3-byte output.
    std::vector<BYTE> row(base.rowPitch);
    for (uint32_t y = 0; y < texture->height; y++) {
        const uint8_t* in = base.data + uint64_t{y} * base.rowPitch;
        BYTE* out = row.data();
        for (uint32_t x = 0; x < texture->width; x++, in += 4, out += 3) {
            out[redOffset] = in[0];
            out[greenOffset] = in[1];
            out[blueOffset] = in[2];
        }
        const HRESULT result = frame->WritePixels(1, base.rowPitch, base.rowPitch, row.data());
        if (result != S_OK) return result;
    }
    return S_OK;
}

namespace {

// Branches on the format the encoder settled on, which may differ from the one asked for. Formats
// not handled here give false.
bool writePixels(QYTexture* texture, IWICBitmapFrameEncode* frame, const WICPixelFormatGUID& format) {
    const QYImageRecord& base = texture->baseImage;
    const uint32_t pitch = base.rowPitch;
    // One write covers the whole image. The 32-bit product fits because QYTextureEncodeWIC refuses
    // larger images.
    if (IsEqualGUID(format, GUID_WICPixelFormat32bppRGBA))
        return frame->WritePixels(texture->height, pitch, pitch * texture->height, base.data) == S_OK;
    // Red and blue swap and alpha stays: 10, 20, 30, 255 is written as 30, 20, 10, 255.
    if (IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA)) {
        std::vector<BYTE> row(pitch);
        for (uint32_t y = 0; y < texture->height; y++) {
            const uint8_t* in = base.data + uint64_t{y} * pitch;
            for (uint32_t x = 0; x < texture->width; x++) {
                row[x * 4 + 0] = in[x * 4 + 2];
                row[x * 4 + 1] = in[x * 4 + 1];
                row[x * 4 + 2] = in[x * 4 + 0];
                row[x * 4 + 3] = in[x * 4 + 3];
            }
            if (frame->WritePixels(1, pitch, pitch, row.data()) != S_OK) return false;
        }
        return true;
    }
    if (IsEqualGUID(format, GUID_WICPixelFormat24bppRGB))
        return QYTextureWriteWICRows(texture, frame, 0, 1, 2) == S_OK;
    if (IsEqualGUID(format, GUID_WICPixelFormat24bppBGR))
        return QYTextureWriteWICRows(texture, frame, 2, 1, 0) == S_OK;
    return false;
}

} // namespace

// Encodes the RGBA8 base image into a memory stream, then copies the stream into a new data
// object. Any failure returns null, and so does an encoder that produced no bytes. The frame is
// committed before the encoder, and only after both commits is the stream's size read.
KZData* QYTextureEncodeWIC(QYTexture* texture, bool withAlpha, const GUID& container) {
    KZ_REQUIRE(texture != NULL);
    IWICImagingFactory2* factory = QYWICCreateFactory();
    if (factory == nullptr) return nullptr;
    const QYImageRecord* base = QYTextureGetImage(texture, 0);
    if (base == nullptr || base->data == nullptr || uint64_t{base->rowPitch} * texture->height == 0)
        return nullptr;
    if (texture->pixelFormat != QYPixelFormatRGBA8) {
        QYReport(QYReportLevelWarning, 4142, 0, "Only RGBA8 images are supported for WIC encoding.");
        return nullptr;
    }
    // The encoder's sizes are 32-bit; the whole image goes through one write in the RGBA case.
    if (uint64_t{base->rowPitch} * texture->height > 0xFFFFFFFFu) return nullptr;
    ComReference<IStream> stream;
    ComReference<IWICBitmapEncoder> encoder;
    ComReference<IWICBitmapFrameEncode> frame;
    ComReference<IPropertyBag2> properties;
    // Passed by pointer, so SetPixelFormat may replace it with the format the encoder accepts.
    // writePixels then receives that replacement.
    WICPixelFormatGUID format = withAlpha ? GUID_WICPixelFormat32bppRGBA : GUID_WICPixelFormat24bppRGB;
    // The stream owns its memory, which is freed when the last reference goes.
    if (CreateStreamOnHGlobal(nullptr, TRUE, stream.put()) != S_OK ||
        factory->CreateEncoder(container, nullptr, encoder.put()) != S_OK ||
        encoder->Initialize(stream.get(), WICBitmapEncoderNoCache) != S_OK ||
        encoder->CreateNewFrame(frame.put(), properties.put()) != S_OK ||
        frame->Initialize(properties.get()) != S_OK ||
        frame->SetSize(texture->width, texture->height) != S_OK || frame->SetPixelFormat(&format) != S_OK)
        return nullptr;
    if (!writePixels(texture, frame.get(), format)) return nullptr;
    STATSTG statistics{};
    if (frame->Commit() != S_OK || encoder->Commit() != S_OK ||
        stream->Stat(&statistics, STATFLAG_NONAME) != S_OK)
        return nullptr;
    const ULONGLONG size = statistics.cbSize.QuadPart;
    if (size > 0xFFFFFFFFu) return nullptr;
    auto* data = static_cast<KZData*>(
        KZAutorelease(KZDataInitWithLength(KZAlloc(KZMutableDataClass(), 0), static_cast<int64_t>(size))));
    LARGE_INTEGER start{};
    ULONG read = 0;
    // An empty result leaves bytes null, and that path returns null.
    void* bytes = size == 0 ? nullptr : KZDataGetMutableBytePtr(data, 0);
    // The encoder leaves the stream positioned at its end, so it is rewound before reading. A
    // short read is refused like a failed one.
    if (data == nullptr || bytes == nullptr || stream->Seek(start, STREAM_SEEK_SET, nullptr) != S_OK ||
        stream->Read(bytes, static_cast<ULONG>(size), &read) < 0 || read != size)
        return nullptr;
    return data;
}

KZData* QYTextureEncodePNG(QYTexture* texture, bool withAlpha) {
    return QYTextureEncodeWIC(texture, withAlpha, GUID_ContainerFormatPng);
}

// Always asks for 24-bit RGB, so the base image's alpha is dropped.
KZData* QYTextureEncodeJPEG(QYTexture* texture) {
    return QYTextureEncodeWIC(texture, false, GUID_ContainerFormatJpeg);
}
