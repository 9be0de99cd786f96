// Texture contents from KTX image files: the entry that recognises the file by its identifier and
// the reader of version 1 files holding block-compressed (BC or ASTC) levels of one face.
// Version 2 files are recognised and refused; the imaging entries for PNG and JPEG live apart.
#pragma once

#include <cstdint>

struct QYTexture;

// The data object's bytes (any object with the Buffer interface). The texture's storage is freed
// first; status 0, 1006 not a KTX file or a damaged one, 1007 an unsupported internal format,
// 1008 a version 2 file or a layout other than one 2D face, or the texture's own statuses.
uint32_t QYTextureSetFromImageData(QYTexture* texture, void* data, uint32_t flags);
// A KTX 1 file, identifier included; the flags go to QYTextureSetCompressedImage.
uint32_t QYTextureSetFromKTX1ImageData(QYTexture* texture, const uint8_t* bytes, uint64_t length,
                                       uint32_t flags);
