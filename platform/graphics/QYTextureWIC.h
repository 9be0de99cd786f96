// PNG and JPEG for textures through the imaging interfaces: decoding a file's bytes into a
// texture's base image (with format conversion where the decoder's format has no texture format)
// and encoding an RGBA8 texture's base image back into a PNG or JPEG file.
#pragma once

#include "platform/graphics/QYTexture.h"

#include <cstdint>

struct KZData;
struct QYWICConversion;
class IWICBitmapFrameDecode;
class IWICBitmapFrameEncode;
class IWICImagingFactory2;
struct GUID;

// The shared imaging factory, created on first use and never released; NULL when it cannot be made.
IWICImagingFactory2* QYWICCreateFactory();

// Any file the imaging layer decodes, from a data object (anything with the Buffer interface).
// 1006 for no or empty bytes, 1002 for a failing imaging call, 1007 for a pixel format without a
// texture format; the texture is left without storage on failure.
uint32_t QYTextureSetFromWICImageData(QYTexture* texture, void* data, uint32_t flags);
uint32_t QYTextureSetFromPNGImageData(QYTexture* texture, void* data, uint32_t flags);
uint32_t QYTextureSetFromJPEGImageData(QYTexture* texture, void* data, uint32_t flags);

// The description of a frame and the conversion it needs (NULL when it needs none).
uint32_t QYWICDescribeFrame(IWICBitmapFrameDecode* frame, QYImageDescription* description,
                            const QYWICConversion** conversion);
// Copies the frame's pixels, converted where needed, into the level.
uint32_t QYTextureWriteWICFrame(QYTexture* texture, uint32_t level, IWICBitmapFrameDecode* frame);

// Autoreleased file bytes, or NULL; only RGBA8 textures are encoded.
KZData* QYTextureEncodePNG(QYTexture* texture, bool withAlpha);
KZData* QYTextureEncodeJPEG(QYTexture* texture);
KZData* QYTextureEncodeWIC(QYTexture* texture, bool withAlpha, const GUID& container);
// Writes the base image row by row as three-byte pixels, red, green and blue at the offsets.
int32_t QYTextureWriteWICRows(QYTexture* texture, IWICBitmapFrameEncode* frame, uint32_t redOffset,
                              uint32_t greenOffset, uint32_t blueOffset);
