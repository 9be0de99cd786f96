// The imaging stand-in: the reference-counted imaging interfaces that texture files go through
// (PNG and JPEG decoding by signature, a format converter, PNG and JPEG encoders, streams over
// memory), in our own words with the platform's identifiers and values, over libpng and libjpeg.
#pragma once

#include "sys/win32/base/Win32Types.h"
#include "sys/win32/base/Win32Unknown.h"

typedef GUID WICPixelFormatGUID;
typedef const GUID& REFWICPixelFormatGUID;
typedef void* HGLOBAL;
typedef int32_t INT;

union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
};

constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001u);
constexpr HRESULT STG_E_MEDIUMFULL = static_cast<HRESULT>(0x80030070u);
constexpr HRESULT WINCODEC_ERR_WRONGSTATE = static_cast<HRESULT>(0x88982F04u);
constexpr HRESULT WINCODEC_ERR_VALUEOUTOFRANGE = static_cast<HRESULT>(0x88982F05u);
constexpr HRESULT WINCODEC_ERR_NOTINITIALIZED = static_cast<HRESULT>(0x88982F0Cu);
constexpr HRESULT WINCODEC_ERR_CODECTOOMANYSCANLINES = static_cast<HRESULT>(0x88982F46u);
constexpr HRESULT WINCODEC_ERR_COMPONENTNOTFOUND = static_cast<HRESULT>(0x88982F50u);
constexpr HRESULT WINCODEC_ERR_BADIMAGE = static_cast<HRESULT>(0x88982F60u);
constexpr HRESULT WINCODEC_ERR_BADHEADER = static_cast<HRESULT>(0x88982F61u);
constexpr HRESULT WINCODEC_ERR_FRAMEMISSING = static_cast<HRESULT>(0x88982F62u);
constexpr HRESULT WINCODEC_ERR_STREAMREAD = static_cast<HRESULT>(0x88982F72u);
constexpr HRESULT WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT = static_cast<HRESULT>(0x88982F80u);

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;

constexpr DWORD STREAM_SEEK_SET = 0;
constexpr DWORD STREAM_SEEK_CUR = 1;
constexpr DWORD STREAM_SEEK_END = 2;
constexpr DWORD STATFLAG_DEFAULT = 0;
constexpr DWORD STATFLAG_NONAME = 1;
constexpr DWORD STGTY_STREAM = 2;

enum WICDecodeOptions : uint32_t {
    WICDecodeMetadataCacheOnDemand = 0x0,
    WICDecodeMetadataCacheOnLoad = 0x1,
};

enum WICBitmapEncoderCacheOption : uint32_t {
    WICBitmapEncoderCacheInMemory = 0x0,
    WICBitmapEncoderCacheTempFile = 0x1,
    WICBitmapEncoderNoCache = 0x2,
};

// The converter copies exactly; dithering and palette choice have nothing to do in its conversions.
enum WICBitmapDitherType : uint32_t {
    WICBitmapDitherTypeNone = 0x0,
    WICBitmapDitherTypeErrorDiffusion = 0x8,
};

enum WICBitmapPaletteType : uint32_t {
    WICBitmapPaletteTypeCustom = 0x0,
    WICBitmapPaletteTypeMedianCut = 0x1,
};

// The rectangle of a copy, in pixels.
struct WICRect {
    INT X;
    INT Y;
    INT Width;
    INT Height;
};

// No stream here has a name: pwcsName is always null.
struct STATSTG {
    LPWSTR pwcsName;
    DWORD type;
    ULARGE_INTEGER cbSize;
};

extern const GUID CLSID_WICImagingFactory;
extern const GUID CLSID_WICImagingFactory2;
extern const GUID IID_IWICImagingFactory;
extern const GUID IID_IWICImagingFactory2;

extern const GUID GUID_ContainerFormatPng;
extern const GUID GUID_ContainerFormatJpeg;

extern const GUID GUID_WICPixelFormatDontCare;
extern const GUID GUID_WICPixelFormat1bppIndexed;
extern const GUID GUID_WICPixelFormat2bppIndexed;
extern const GUID GUID_WICPixelFormat4bppIndexed;
extern const GUID GUID_WICPixelFormat8bppIndexed;
extern const GUID GUID_WICPixelFormatBlackWhite;
extern const GUID GUID_WICPixelFormat2bppGray;
extern const GUID GUID_WICPixelFormat4bppGray;
extern const GUID GUID_WICPixelFormat8bppGray;
extern const GUID GUID_WICPixelFormat8bppAlpha;
extern const GUID GUID_WICPixelFormat16bppGray;
extern const GUID GUID_WICPixelFormat24bppBGR;
extern const GUID GUID_WICPixelFormat24bppRGB;
extern const GUID GUID_WICPixelFormat32bppBGR;
extern const GUID GUID_WICPixelFormat32bppRGB;
extern const GUID GUID_WICPixelFormat32bppBGRA;
extern const GUID GUID_WICPixelFormat32bppRGBA;
extern const GUID GUID_WICPixelFormat48bppRGB;
extern const GUID GUID_WICPixelFormat64bppRGBA;
extern const GUID GUID_WICPixelFormat32bppCMYK;

// Holds no properties: the encoders take none.
class IPropertyBag2 : public IUnknown {};

// Only null is accepted where a palette may be given.
class IWICPalette;

class IStream : public IUnknown {
public:
    // Reads up to cb bytes from the position; fewer at the end, which is S_FALSE.
    virtual HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
    virtual HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;
    // A position before the start is STG_E_INVALIDFUNCTION; past the end is allowed.
    virtual HRESULT Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) = 0;
    virtual HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) = 0;
};

// A stream over memory the caller keeps alive; writes stay within it.
class IWICStream : public IStream {
public:
    virtual HRESULT InitializeFromMemory(BYTE* pbBuffer, DWORD cbBufferSize) = 0;
};

class IWICBitmapSource : public IUnknown {
public:
    virtual HRESULT GetSize(UINT* puiWidth, UINT* puiHeight) = 0;
    virtual HRESULT GetPixelFormat(WICPixelFormatGUID* pPixelFormat) = 0;
    // Rows of the rectangle (the whole image when null), cbStride apart. Formats below a byte per
    // pixel start each row on a byte: X must fall on one.
    virtual HRESULT CopyPixels(const WICRect* prc, UINT cbStride, UINT cbBufferSize, BYTE* pbBuffer) = 0;
};

// Decoded on the first CopyPixels: a damaged image body fails there, a damaged header earlier.
class IWICBitmapFrameDecode : public IWICBitmapSource {};

class IWICBitmapDecoder : public IUnknown {
public:
    // Every file has a single frame, 0.
    virtual HRESULT GetFrame(UINT index, IWICBitmapFrameDecode** ppIBitmapFrame) = 0;
};

// Indexed formats and grey formats to 32bppRGBA (a palette's transparency as alpha), grey of
// fewer bits to 8bppGray, 24- and 32-bit colour to 32bppRGBA, and any format to itself.
class IWICFormatConverter : public IWICBitmapSource {
public:
    virtual HRESULT Initialize(IWICBitmapSource* pISource, REFWICPixelFormatGUID dstFormat,
                               WICBitmapDitherType dither, IWICPalette* pIPalette,
                               double alphaThresholdPercent, WICBitmapPaletteType paletteTranslate) = 0;
    virtual HRESULT CanConvert(REFWICPixelFormatGUID srcPixelFormat, REFWICPixelFormatGUID dstPixelFormat,
                               BOOL* pfCanConvert) = 0;
};

// Initialize, SetSize and SetPixelFormat come before the rows; Commit once every row is written.
class IWICBitmapFrameEncode : public IUnknown {
public:
    virtual HRESULT Initialize(IPropertyBag2* pIEncoderOptions) = 0;
    virtual HRESULT SetSize(UINT uiWidth, UINT uiHeight) = 0;
    // Settles on the nearest format the container writes and returns it in place: PNG keeps
    // 32bppRGBA, 32bppBGRA, 24bppRGB and 24bppBGR (others become 32bppBGRA); JPEG always takes
    // 24bppBGR.
    virtual HRESULT SetPixelFormat(WICPixelFormatGUID* pPixelFormat) = 0;
    virtual HRESULT WritePixels(UINT lineCount, UINT cbStride, UINT cbBufferSize, BYTE* pbPixels) = 0;
    // Encodes the frame and writes the file to the encoder's stream.
    virtual HRESULT Commit() = 0;
};

class IWICBitmapEncoder : public IUnknown {
public:
    virtual HRESULT Initialize(IStream* pIStream, WICBitmapEncoderCacheOption cacheOption) = 0;
    // One frame per file; the property bag may be left out (null).
    virtual HRESULT CreateNewFrame(IWICBitmapFrameEncode** ppIFrameEncode,
                                   IPropertyBag2** ppIEncoderOptions) = 0;
    virtual HRESULT Commit() = 0;
};

class IWICImagingFactory : public IUnknown {
public:
    virtual HRESULT CreateStream(IWICStream** ppIWICStream) = 0;
    // Reads the stream from its position to its end and picks the decoder by the file's
    // signature: WINCODEC_ERR_COMPONENTNOTFOUND for anything but PNG and JPEG.
    virtual HRESULT CreateDecoderFromStream(IStream* pIStream, const GUID* pguidVendor,
                                            WICDecodeOptions metadataOptions,
                                            IWICBitmapDecoder** ppIDecoder) = 0;
    virtual HRESULT CreateFormatConverter(IWICFormatConverter** ppIFormatConverter) = 0;
    // PNG or JPEG; WINCODEC_ERR_COMPONENTNOTFOUND for other containers.
    virtual HRESULT CreateEncoder(REFGUID guidContainerFormat, const GUID* pguidVendor,
                                  IWICBitmapEncoder** ppIEncoder) = 0;
};

class IWICImagingFactory2 : public IWICImagingFactory {};

// The imaging factory is the one class there is: CLSID_WICImagingFactory or ...Factory2, in process,
// for either factory interface. A new factory with one reference each call.
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv);

// A growable stream in memory of its own, starting empty; hGlobal must be null, and the memory
// goes with the stream's last reference whatever fDeleteOnRelease says.
HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, IStream** ppstm);
