// Images of the block codec: o3dImage (one 2D image, a view owning nothing),
// o3dImageLayout and o3dImageSet (an owning container of images laid out
// back to back in one 16-byte-aligned pixel block), with the pitch and size
// rules of the device (DXGI-numbered) formats.
//
// Threads: a set is used by one thread at a time; the format rules are pure.
// Bad input: unknown formats, zero sizes and mip counts beyond the chain are
// refused (E_INVALIDARG); palettised formats are not supported; pitches and
// totals are computed in 64 bits and sizes that cannot be allocated give
// E_OUTOFMEMORY, never a wrapped size.
#pragma once

#include <cstddef>
#include <cstdint>

namespace blockcodec {

// Result codes (the platform's values).
constexpr int32_t kResultOk = 0;
constexpr int32_t kResultInvalidArg = static_cast<int32_t>(0x80070057u);
constexpr int32_t kResultPointer = static_cast<int32_t>(0x80004003u);
constexpr int32_t kResultFail = static_cast<int32_t>(0x80004005u);
constexpr int32_t kResultOutOfMemory = static_cast<int32_t>(0x8007000Eu);
constexpr int32_t kResultNotSupported = static_cast<int32_t>(0x80070032u);

struct o3dImage {
  uint32_t width;
  uint32_t height;
  uint32_t format;
  uint32_t rowPitch;
  uint32_t slicePitch;
  uint8_t* pixels;
};

struct o3dImageLayout {
  uint32_t width, height, depth, arraySize, mipCount;
  uint32_t options[2];
  uint32_t format;
  uint32_t dimension;  // 2 one-dimensional, 3 two-dimensional, 4 volume
};

class o3dImageSet {
 public:
  o3dImageSet() = default;
  ~o3dImageSet() { Release(); }
  o3dImageSet(const o3dImageSet&) = delete;
  o3dImageSet& operator=(const o3dImageSet&) = delete;

  // Lays out a 2D set (array slice by slice, each with its mip chain; a mip
  // count of 0 asks for the whole chain) and allocates it.
  int32_t Allocate2D(uint32_t format, uint32_t width, uint32_t height, uint32_t arraySize, uint32_t mipCount,
                     uint32_t pitchFlags);
  void Release();
  // Null when the numbers are outside the set.
  const o3dImage* FindImage(uint32_t mip, uint32_t item, uint32_t slice) const;

  size_t ImageCount() const { return imageCount_; }
  uint64_t PixelBytes() const { return pixelBytes_; }
  const o3dImageLayout& Layout() const { return layout_; }
  const o3dImage* Images() const { return images_; }
  uint8_t* Pixels() const { return pixels_; }

 private:
  size_t imageCount_ = 0;
  uint64_t pixelBytes_ = 0;
  o3dImageLayout layout_{};
  o3dImage* images_ = nullptr;
  uint8_t* pixels_ = nullptr;
};

// Bits per pixel of a format, 0 for unknown ones.
uint32_t FormatBitsPerPixel(uint32_t format);
// Row and slice pitch of an image (pitchFlags: bit 0 rows to 4 bytes, bit 1
// to 16 bytes; 0x10000/0x20000/0x40000 take 24/16/8 bits per pixel).
void ComputeImagePitch(uint32_t format, uint32_t width, uint32_t height, uint32_t pitchFlags, uint64_t* rowPitch,
                       uint64_t* slicePitch);
// A count of 0 becomes the full chain length; larger counts must fit it.
bool CheckMipCount(uint32_t width, uint32_t height, uint32_t* mipCount);
bool IsBlockFormat(uint32_t format);
bool IsTypelessFormat(uint32_t format);
bool IsPlanarFormat(uint32_t format);
bool IsPalettisedFormat(uint32_t format);

}  // namespace blockcodec
