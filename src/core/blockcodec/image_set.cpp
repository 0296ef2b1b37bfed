#include "src/core/blockcodec/image_set.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

namespace blockcodec {

bool IsBlockFormat(uint32_t f) { return (f >= 70 && f <= 84) || (f >= 94 && f <= 99); }

bool IsTypelessFormat(uint32_t f) {
  static constexpr uint32_t kTypeless[] = {1,  5,  9,  15, 19, 21, 22, 23, 27, 33, 39, 44, 46,  47,
                                           48, 53, 60, 70, 73, 76, 79, 82, 90, 92, 94, 97, 119, 120};
  return std::find(std::begin(kTypeless), std::end(kTypeless), f) != std::end(kTypeless);
}

bool IsPlanarFormat(uint32_t f) {
  return f == 103 || f == 104 || f == 105 || f == 106 || f == 110 || f == 118 || f == 119 || f == 120;
}

bool IsPalettisedFormat(uint32_t f) { return f >= 111 && f <= 114; }

uint32_t FormatBitsPerPixel(uint32_t f) {
  if (f < 1 || f > 120) return 0;
  if (f <= 4) return 128;
  if (f <= 8) return 96;
  if (f <= 22 || f == 102 || f == 108 || f == 109) return 64;
  if ((f >= 48 && f <= 59) || f == 85 || f == 86 || f == 114 || f == 115) return 16;
  if ((f >= 60 && f <= 65) || (f >= 73 && f <= 78) || (f >= 82 && f <= 84) || (f >= 94 && f <= 99) ||
      (f >= 111 && f <= 113)) {
    return 8;
  }
  if ((f >= 70 && f <= 72) || (f >= 79 && f <= 81)) return 4;
  if (f == 66) return 1;
  if (f == 103 || f == 106 || f == 110) return 12;
  if (f == 104 || f == 105 || (f >= 118 && f <= 120)) return 24;
  return 32;
}

void ComputeImagePitch(uint32_t f, uint32_t width, uint32_t height, uint32_t pitchFlags, uint64_t* rowPitch,
                       uint64_t* slicePitch) {
  const uint64_t w = width, h = height;
  uint64_t row, slice;
  if ((f >= 70 && f <= 72) || (f >= 79 && f <= 81)) {
    row = std::max<uint64_t>(1, (w + 3) / 4) * 8;
    slice = row * std::max<uint64_t>(1, (h + 3) / 4);
  } else if (IsBlockFormat(f)) {
    row = std::max<uint64_t>(1, (w + 3) / 4) * 16;
    slice = row * std::max<uint64_t>(1, (h + 3) / 4);
  } else if (f == 68 || f == 69 || f == 107) {
    row = ((w + 1) / 2) * 4;
    slice = row * h;
  } else if (f == 108 || f == 109) {
    row = ((w + 1) / 2) * 8;
    slice = row * h;
  } else if (f == 110) {
    row = (w + 3) / 4 * 4;
    slice = row * h * 2;
  } else if (IsPlanarFormat(f)) {
    const uint64_t e = (f == 104 || f == 105 || f == 118 || f == 119 || f == 120) ? 4 : 2;
    row = ((w + 1) / 2) * e;
    slice = row * (h + (h + 1) / 2);
  } else {
    uint64_t bits = (pitchFlags & 0x10000)   ? 24
                    : (pitchFlags & 0x20000) ? 16
                    : (pitchFlags & 0x40000) ? 8
                                             : FormatBitsPerPixel(f);
    row = (w * bits + 7) / 8;
    if (pitchFlags & 1) {
      row = (row + 3) / 4 * 4;
    } else if (pitchFlags & 2) {
      row = (row + 15) / 16 * 16;
    }
    slice = row * h;
  }
  *rowPitch = row;
  *slicePitch = slice;
}

bool CheckMipCount(uint32_t width, uint32_t height, uint32_t* mipCount) {
  uint32_t full = 1;
  for (uint32_t w = width, h = height; w > 1 || h > 1; ++full) {
    w = std::max(1u, w / 2);
    h = std::max(1u, h / 2);
  }
  if (*mipCount == 0) {
    *mipCount = full;
    return true;
  }
  return *mipCount == 1 || *mipCount <= full;
}

void o3dImageSet::Release() {
  delete[] images_;
  images_ = nullptr;
  if (pixels_ != nullptr) ::operator delete[](pixels_, std::align_val_t{16});
  pixels_ = nullptr;
  imageCount_ = 0;
  pixelBytes_ = 0;
  layout_ = o3dImageLayout{};
}

int32_t o3dImageSet::Allocate2D(uint32_t format, uint32_t width, uint32_t height, uint32_t arraySize, uint32_t mipCount,
                                uint32_t pitchFlags) {
  if (format < 1 || format > 120 || width == 0 || height == 0 || arraySize == 0) return kResultInvalidArg;
  if (IsPalettisedFormat(format)) return kResultNotSupported;
  if (!CheckMipCount(width, height, &mipCount)) return kResultInvalidArg;
  Release();
  layout_ = o3dImageLayout{width, height, 1, arraySize, mipCount, {0, 0}, format, 3};
  const uint64_t count = uint64_t{arraySize} * mipCount;
  uint64_t total = 0;
  for (uint32_t mip = 0; mip < mipCount; ++mip) {
    uint64_t row, slice;
    ComputeImagePitch(format, std::max(1u, width >> mip), std::max(1u, height >> mip), pitchFlags, &row, &slice);
    if (row > 0xFFFFFFFFu || slice > 0xFFFFFFFFu) {
      Release();
      return kResultOutOfMemory;
    }
    total += slice;
  }
  // Per array slice the same chain; beyond what can be addressed is out of memory.
  if (total > (uint64_t{1} << 62) / arraySize || count * sizeof(o3dImage) > 0xFFFFFFFFu) {
    Release();
    return kResultOutOfMemory;
  }
  total *= arraySize;
  images_ = new (std::nothrow) o3dImage[count]();
  pixels_ = total <= SIZE_MAX
                ? static_cast<uint8_t*>(::operator new[](static_cast<size_t>(std::max<uint64_t>(total, 1)),
                                                         std::align_val_t{16}, std::nothrow))
                : nullptr;
  if (images_ == nullptr || pixels_ == nullptr) {
    Release();
    layout_ = o3dImageLayout{};
    return kResultOutOfMemory;
  }
  imageCount_ = static_cast<size_t>(count);
  pixelBytes_ = total;
  uint64_t offset = 0;
  size_t index = 0;
  for (uint32_t item = 0; item < arraySize; ++item) {
    for (uint32_t mip = 0; mip < mipCount; ++mip) {
      const uint32_t w = std::max(1u, width >> mip), h = std::max(1u, height >> mip);
      uint64_t row, slice;
      ComputeImagePitch(format, w, h, pitchFlags, &row, &slice);
      if (index >= imageCount_ || offset + slice > pixelBytes_) {
        Release();
        return kResultFail;
      }
      images_[index++] =
          o3dImage{w, h, format, static_cast<uint32_t>(row), static_cast<uint32_t>(slice), pixels_ + offset};
      offset += slice;
    }
  }
  return kResultOk;
}

const o3dImage* o3dImageSet::FindImage(uint32_t mip, uint32_t item, uint32_t slice) const {
  if (images_ == nullptr || mip >= layout_.mipCount) return nullptr;
  uint64_t index;
  if (layout_.dimension == 4) {
    if (item != 0) return nullptr;
    index = 0;
    uint32_t depth = layout_.depth;
    for (uint32_t m = 0; m < mip; ++m) {
      index += depth;
      depth = std::max(1u, depth / 2);
    }
    if (slice >= depth) return nullptr;
    index += slice;
  } else if (layout_.dimension == 2 || layout_.dimension == 3) {
    if (slice != 0 || item >= layout_.arraySize) return nullptr;
    index = uint64_t{item} * layout_.mipCount + mip;
  } else {
    return nullptr;
  }
  return index < imageCount_ ? &images_[index] : nullptr;
}

}  // namespace blockcodec
