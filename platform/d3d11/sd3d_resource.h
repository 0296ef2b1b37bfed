// Resources of the recording graphics device: buffers and 2D and 3D textures
// hold real bytes. Every sub-resource (mip m of array slice a is number
// m + a x levels) has a row pitch rounded up to the recorder's pitch
// alignment, so pitched copies behave as on hardware. Maps, updates, copies
// and clears of a context act on these bytes. Made only by a Device; the
// bytes are read and written by the context that uses them (tests may read
// them through Bytes/Subresource at any quiet point).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d11/sd3d_object.h"
#include "platform/d3d11/sd3d_types.h"

namespace sd3d {

struct SubresourceLayout {
  uint64_t offset;  // in Bytes()
  uint32_t width, height, depth;
  uint32_t rowPitch;
  uint32_t depthPitch;
  uint32_t rows;  // block rows per slice
};

// A resource's zeroed bytes. Large ones are fresh pages of the system,
// zero until written, so a render target that is only cleared and drawn to
// by a device that counts its calls costs no memory traffic; small ones
// come from the C library's zeroing allocator.
class ZeroedBytes {
 public:
  ZeroedBytes() = default;
  ~ZeroedBytes() { Reset(); }
  ZeroedBytes(const ZeroedBytes&) = delete;
  ZeroedBytes& operator=(const ZeroedBytes&) = delete;
  // Replaces the bytes with `size` zero bytes; false (left empty) when the
  // system has none to give.
  bool Assign(uint64_t size);
  void Reset();
  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  uint64_t size() const { return size_; }

 private:
  uint8_t* data_ = nullptr;
  uint64_t size_ = 0;
  bool mapped_ = false;
};

class Resource : public Object {
 public:
  // Common description: for buffers width = byte width, height = depth =
  // levels = slices = 1, format 0.
  uint32_t Usage() const { return usage_; }
  uint32_t BindFlags() const { return bindFlags_; }
  uint32_t CpuAccess() const { return cpuAccess_; }
  uint32_t MiscFlags() const { return miscFlags_; }
  uint32_t Format() const { return format_; }
  uint32_t Levels() const { return levels_; }
  uint32_t Slices() const { return slices_; }
  uint32_t SampleCount() const { return sampleCount_; }
  uint32_t SubresourceCount() const { return static_cast<uint32_t>(layouts_.size()); }
  const SubresourceLayout& Layout(uint32_t subresource) const { return layouts_[subresource]; }
  uint8_t* Bytes() { return bytes_.data(); }
  const uint8_t* Bytes() const { return bytes_.data(); }
  uint64_t ByteSize() const { return bytes_.size(); }
  uint8_t* SubresourceBytes(uint32_t subresource) { return bytes_.data() + layouts_[subresource].offset; }
  bool IsMapped(uint32_t subresource) const { return mapped_[subresource] != 0; }

 protected:
  Resource(Recorder& recorder, ObjectKind kind, Device* owner);
  ~Resource() override;
  // Lays out the sub-resources and allocates the bytes (zeroed). False when
  // the bytes cannot be reserved within the video-memory budget.
  bool Allocate(uint32_t width, uint32_t height, uint32_t depth);

  uint32_t usage_ = 0, bindFlags_ = 0, cpuAccess_ = 0, miscFlags_ = 0, format_ = 0;
  uint32_t levels_ = 1, slices_ = 1, sampleCount_ = 1;
  bool isBuffer_ = false;

 private:
  friend class DeviceContext;
  std::vector<SubresourceLayout> layouts_;
  ZeroedBytes bytes_;
  std::vector<uint8_t> mapped_;
  uint64_t reserved_ = 0;
};

class Buffer final : public Resource {
 public:
  const BufferDesc& Desc() const { return desc_; }

 private:
  friend class Device;
  Buffer(Recorder& recorder, Device* owner, const BufferDesc& desc);
  BufferDesc desc_;
};

class Texture2D final : public Resource {
 public:
  const Texture2DDesc& Desc() const { return desc_; }

 private:
  friend class Device;
  friend class SwapChain;
  Texture2D(Recorder& recorder, Device* owner, const Texture2DDesc& desc);
  Texture2DDesc desc_;
};

class Texture3D final : public Resource {
 public:
  const Texture3DDesc& Desc() const { return desc_; }

 private:
  friend class Device;
  Texture3D(Recorder& recorder, Device* owner, const Texture3DDesc& desc);
  Texture3DDesc desc_;
};

}  // namespace sd3d
