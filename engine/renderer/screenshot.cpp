/*
 * Turns a surface into a complete image file held in memory and then writes that in a single call.
 * WriteImage first settles the extension, the source pixel size and the exact file size, so one
 * zeroed block can hold the header and the pixels. The header goes in first, then ConvertPixels
 * fills the area behind it from the locked rows. The file system is touched only after a
 * successful conversion, so a failed lock leaves neither a file nor a new directory.
 */
#include "engine/renderer/screenshot.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "src/core/file/buffered_file.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/memory/allocator.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_log.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/serialisation/bit_stream.h"

namespace {

// Writes the header bytes straight into the image.
class ImageHeaderWriter final : public ByteWriter {
 public:
  explicit ImageHeaderWriter(uint8_t* image) : ByteWriter(image, false, false, false) {}
  uint8_t* WriteByte(uint8_t* running, uint8_t byte) override {
    *running = byte;
    return running + 1;
  }
};

// A BMP starts with a 14-byte file header and a 40-byte info header, together 54; the same number
// is written below as the offset of the pixels.
constexpr uint32_t kBmpHeaderBytes = 54;
constexpr uint32_t kTgaHeaderBytes = 18;

// Bytes of one pixel of an uncompressed format, 0 for block-compressed
// formats and "Unknown".
uint32_t PixelBytes(uint32_t format) {
  const o3dFormatInfo& info = o3dGetFormatInfo(format);
  // A block of 1 x 1 pixels has both logarithms 0, and only then are the bytes of a block the
  // bytes of a pixel.
  if (info.blockWidthLog2 != 0 || info.blockHeightLog2 != 0) return 0;
  return info.bytesPerBlock;
}

// The source bytes a writer reads per pixel, 0 when it cannot read the
// format.
uint32_t SourceBytes(uint32_t kind, uint32_t format) {
  const uint32_t bytes = PixelBytes(format);
  switch (kind) {
    case Screenshot::kBmp:
      return bytes == 4 ? 4 : 0;
    case Screenshot::kTga:
      return bytes;
    case Screenshot::kHdr:
      // Half floats are recognised by format because their 8 bytes per pixel alone would not
      // identify them; anything with 16 bytes is read as four floats.
      if (format == o3dFormat_R16G16B16A16f_In16) return 8;
      return bytes == 16 ? 16 : 0;
    default:
      return 0;
  }
}

// Widens a half float by rebuilding its bits: the exponent bias goes from 15 to 127, hence + 112,
// and the 10 mantissa bits move up 13 places to fill 23. For example 0x3C00 has exponent 15, which
// becomes 127 and gives 1.0. Zero and denormals, both with exponent 0, come out as 0.
float HalfToFloat(uint16_t half) {
  const uint32_t sign = static_cast<uint32_t>(half & 0x8000u) << 16;
  const uint32_t exponent = (half >> 10) & 31u;
  if (exponent == 0) return 0.0f;
  const uint32_t bits = sign | ((exponent + 112u) << 23) | (static_cast<uint32_t>(half & 0x3FFu) << 13);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Packs a colour into three mantissa bytes that share the exponent of the largest component. frexp
// yields a mantissa from 0.5 up to 1, so the largest byte lands in 128 to 255. For (1.0, 0.5,
// 0.25) the mantissa is 0.5 and the exponent 1, the scale is 128, and the bytes are 128, 64, 32
// and 129.
void EncodeRgbe(float r, float g, float b, uint8_t* out) {
  // Negative and non-finite components are black.
  r = r > 0.0f && std::isfinite(r) ? r : 0.0f;
  g = g > 0.0f && std::isfinite(g) ? g : 0.0f;
  b = b > 0.0f && std::isfinite(b) ? b : 0.0f;
  float m = r > g ? r : g;
  if (b > m) m = b;
  int exponent = 0;
  const float mantissa = m > 0.0f ? std::frexp(m, &exponent) : 0.0f;
  const float scale = m > 0.0f && exponent >= -128 ? mantissa * 256.0f / m : 0.0f;
  out[0] = static_cast<uint8_t>(static_cast<int32_t>(r * scale));
  out[1] = static_cast<uint8_t>(static_cast<int32_t>(g * scale));
  out[2] = static_cast<uint8_t>(static_cast<int32_t>(b * scale));
  out[3] = static_cast<uint8_t>((exponent + 128) & 255);
}

// Converts the locked rows into the image's pixel area.
void ConvertPixels(uint32_t kind, uint32_t format, uint32_t width, uint32_t height, const uint8_t* bits, uint32_t pitch,
                   uint8_t* pixels) {
  switch (kind) {
    case Screenshot::kBmp: {
      // BMP rows are padded to a multiple of 4 bytes, and width & 3 is exactly the padding needed:
      // width 5 gives 15 + 1 = 16. WriteImage sizes the pixel area with the same formula, so the
      // two must change together.
      const uint32_t rowBytes = 3 * width + (width & 3);
      const bool swap = format == o3dFormat_R8G8B8A8un_In8;
      for (uint32_t y = 0; y < height; ++y) {
        // The file's first row is the bottom one, so rows are read from the last upwards.
        const uint8_t* source = bits + static_cast<size_t>(height - 1 - y) * pitch;
        uint8_t* row = pixels + static_cast<size_t>(y) * rowBytes;
        for (uint32_t x = 0; x < width; ++x, source += 4, row += 3) {
          // The file wants blue first. Only the red-first format needs the swap, and the fourth
          // source byte is dropped.
          row[0] = swap ? source[2] : source[0];
          row[1] = source[1];
          row[2] = swap ? source[0] : source[2];
        }
      }
      break;
    }
    case Screenshot::kTga: {
      const uint32_t bytes = PixelBytes(format);
      for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* source = bits + static_cast<size_t>(height - 1 - y) * pitch;
        uint8_t* row = pixels + static_cast<size_t>(y) * width * bytes;
        switch (format) {
          case o3dFormat_R8G8B8A8un_In8:
            for (uint32_t x = 0; x < width; ++x, source += 4, row += 4) {
              row[0] = source[2];
              row[1] = source[1];
              row[2] = source[0];
              row[3] = source[3];
            }
            break;
          case o3dFormat_B8G8R8A8un_In8:
          case o3dFormat_R8u_In8:
          case o3dFormat_L8un_In8:
            // These formats already have the file's byte order, so a row is copied whole, without
            // the padding that the pitch may add.
            std::memcpy(row, source, static_cast<size_t>(width) * bytes);
            break;
          default:
            break;  // not converted: the pixel area stays zero
        }
      }
      break;
    }
    case Screenshot::kHdr: {
      const bool half = format == o3dFormat_R16G16B16A16f_In16;
      for (uint32_t y = 0; y < height; ++y) {
        // Rows stay top-down here, matching the "-Y" in the header.
        const uint8_t* source = bits + static_cast<size_t>(y) * pitch;
        uint8_t* row = pixels + static_cast<size_t>(y) * width * 4;
        for (uint32_t x = 0; x < width; ++x, row += 4) {
          float rgb[3];
          if (half) {
            uint16_t h[3];
            // Copying through memcpy puts no alignment demand on the locked bytes; the fourth
            // component is skipped by the source step.
            std::memcpy(h, source, sizeof h);
            for (int c = 0; c < 3; ++c) rgb[c] = HalfToFloat(h[c]);
            source += 8;
          } else {
            std::memcpy(rgb, source, sizeof rgb);
            source += 16;
          }
          EncodeRgbe(rgb[0], rgb[1], rgb[2], row);
        }
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace

void Screenshot::WriteImage(o3dSurface* surface, const oStringA& path, uint32_t kind, bool appendExtension) {
  const char* extension = nullptr;
  switch (kind) {
    case kBmp:
      extension = ".bmp";
      break;
    case kTga:
      extension = ".tga";
      break;
    case kHdr:
      extension = ".hdr";
      break;
    default:
      return;
  }
  if (surface == nullptr) return;
  const uint32_t width = surface->Width();
  const uint32_t height = surface->Height();
  const uint32_t format = surface->Format();
  const uint32_t sourceBytes = SourceBytes(kind, format);
  if (sourceBytes == 0) {
    o3dLog("SCREENSHOT: unsupported format %s", o3dFormatName(format));
    return;
  }

  // The header, then the pixel area (width and height are below 65536).
  char hdrHeader[96] = {};
  // Sizes are 64-bit because 65535 x 65535 x 4 does not fit in 32 bits.
  uint64_t headerBytes = 0;
  uint64_t pixelBytes = 0;
  if (kind == kBmp) {
    headerBytes = kBmpHeaderBytes;
    pixelBytes = static_cast<uint64_t>(height) * (3 * width + (width & 3));
  } else if (kind == kTga) {
    headerBytes = kTgaHeaderBytes;
    pixelBytes = static_cast<uint64_t>(height) * width * sourceBytes;
  } else {
    // snprintf returns the length without the terminator, so the pixels begin right after the last
    // newline. The text is at most 63 characters even with ten-digit sizes and cannot be cut short
    // by the buffer.
    headerBytes = static_cast<uint64_t>(
        snprintf(hdrHeader, sizeof hdrHeader, "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y %u +X %u\n", height, width));
    pixelBytes = static_cast<uint64_t>(height) * width * 4;
  }
  const uint64_t fileBytes = headerBytes + pixelBytes;
  auto* image = static_cast<uint8_t*>(EngineHeapAlloc(16, static_cast<size_t>(fileBytes), 0));
  if (image == nullptr) return;
  // The zero fill also supplies the BMP row padding, which ConvertPixels skips over.
  std::memset(image, 0, static_cast<size_t>(fileBytes));

  ImageHeaderWriter header(image);
  if (kind == kBmp) {
    // Written low byte first, this is the "BM" signature.
    header.WriteU16(0x4D42);
    header.WriteU32(static_cast<uint32_t>(fileBytes));
    header.WriteU16(0);
    header.WriteU16(0);
    header.WriteU32(kBmpHeaderBytes);
    header.WriteU32(40);
    header.WriteU32(width);
    header.WriteU32(height);
    header.WriteU16(1);
    header.WriteU16(24);
    header.WriteU32(0);
    header.WriteU32(static_cast<uint32_t>(pixelBytes));
    for (int i = 0; i < 4; ++i) header.WriteU32(0);
  } else if (kind == kTga) {
    header.WriteU8(0);
    header.WriteU8(0);
    // Type 3 is uncompressed greyscale and type 2 uncompressed true colour, so one-byte formats
    // are stored as grey.
    header.WriteU8(sourceBytes == 1 ? 3 : 2);
    for (int i = 0; i < 5; ++i) header.WriteU8(0);
    header.WriteU16(0);
    header.WriteU16(0);
    header.WriteU16(static_cast<uint16_t>(width));
    header.WriteU16(static_cast<uint16_t>(height));
    header.WriteU8(static_cast<uint8_t>(sourceBytes * 8));
    // A zero descriptor puts the origin at the bottom left, which is why ConvertPixels flips the
    // rows.
    header.WriteU8(0);
  } else {
    header.WriteString(oStringA(hdrHeader));
  }

  // A lock whose rows are shorter than the pixels the writer reads converts
  // nothing, like a failed one.
  bool converted = false;
  const o3dLockedRect lock = surface->Lock(nullptr, 0);
  if (lock.bits != nullptr) {
    if (lock.pitch >= width * sourceBytes) {
      ConvertPixels(kind, format, width, height, static_cast<const uint8_t*>(lock.bits), lock.pitch,
                    image + headerBytes);
      converted = true;
    }
    // Every successful lock is undone here, including one whose pitch was too short to convert.
    surface->Unlock();
  }

  if (converted) {
    oStringA directory;
    GetDirectoryPart(directory, path);
    if (!directory.IsEmpty() && !oFileSystem::IsDirectory(directory)) oFileSystem::CreateDirectory(directory);
    oStringA finalPath = path;
    if (appendExtension) finalPath.AppendCString(extension);
    oFile file(finalPath, kFileWrite | kFileTruncate, nullptr, 0);
    if (file.IsGood() && file.IsOpen()) {
      const bool written = file.Write(image, fileBytes) == static_cast<int64_t>(fileBytes);
      // Close runs first so that the file is closed even after a short write; the log line needs
      // both to have succeeded.
      if (file.Close() && written) {
        o3dLog("SCREENSHOT: Saved %s , w:%i, h:%i, pitch:%i, sourceFormat:%s", finalPath.Text(),
               static_cast<int>(width), static_cast<int>(height), static_cast<int>(lock.pitch), o3dFormatName(format));
      }
    }
  }
  EngineHeapFree(image);
}
