#include "platform/d3d11/sd3d_resource.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/d3d11/sd3d_format.h"
#include "platform/d3d11/sd3d_recorder.h"
#include "platform/d3d11/sd3d_view.h"

namespace sd3d {

namespace {

// Sizes from which resources take fresh pages of their own.
constexpr uint64_t kOwnPagesFrom = 256 * 1024;

}  // namespace

bool ZeroedBytes::Assign(uint64_t size) {
  Reset();
  if (size == 0) return true;
  if (size > static_cast<uint64_t>(SIZE_MAX)) return false;
  if (size >= kOwnPagesFrom) {
    void* pages = mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) return false;
    data_ = static_cast<uint8_t*>(pages);
    mapped_ = true;
  } else {
    data_ = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size), 1));
    if (data_ == nullptr) return false;
    mapped_ = false;
  }
  size_ = size;
  return true;
}

void ZeroedBytes::Reset() {
  if (data_ != nullptr) {
    if (mapped_) {
      munmap(data_, static_cast<size_t>(size_));
    } else {
      std::free(data_);
    }
  }
  data_ = nullptr;
  size_ = 0;
  mapped_ = false;
}

Resource::Resource(Recorder& recorder, ObjectKind kind, Device* owner) : Object(recorder, kind, owner) {}

Resource::~Resource() {
  if (reserved_ != 0) GetRecorder().Unreserve(reserved_);
}

bool Resource::Allocate(uint32_t width, uint32_t height, uint32_t depth) {
  const uint64_t alignment = isBuffer_ ? 1 : GetRecorder().PitchAlignment();
  uint64_t total = 0;
  layouts_.clear();
  for (uint32_t slice = 0; slice < slices_; ++slice) {
    for (uint32_t level = 0; level < levels_; ++level) {
      SubresourceLayout l{};
      l.width = std::max(1u, width >> level);
      l.height = std::max(1u, height >> level);
      l.depth = std::max(1u, depth >> level);
      const uint64_t row = isBuffer_ ? width : RowBytes(format_, l.width);
      const uint64_t pitch = (row + alignment - 1) / alignment * alignment;
      l.rows = isBuffer_ ? 1 : BlockRows(format_, l.height);
      const uint64_t slicePitch = pitch * l.rows * sampleCount_;
      if (pitch > 0xFFFFFFFFu || slicePitch > 0xFFFFFFFFu) return false;
      l.rowPitch = static_cast<uint32_t>(pitch);
      l.depthPitch = static_cast<uint32_t>(slicePitch);
      l.offset = total;
      total += slicePitch * l.depth;
      layouts_.push_back(l);
    }
  }
  if (!GetRecorder().Reserve(total)) return false;
  reserved_ = total;
  if (!bytes_.Assign(total)) {
    GetRecorder().Unreserve(total);
    reserved_ = 0;
    return false;
  }
  mapped_.assign(layouts_.size(), 0);
  return true;
}

Buffer::Buffer(Recorder& recorder, Device* owner, const BufferDesc& desc)
    : Resource(recorder, ObjectKind::Buffer, owner), desc_(desc) {
  usage_ = desc.usage;
  bindFlags_ = desc.bindFlags;
  cpuAccess_ = desc.cpuAccessFlags;
  miscFlags_ = desc.miscFlags;
  isBuffer_ = true;
}

Texture2D::Texture2D(Recorder& recorder, Device* owner, const Texture2DDesc& desc)
    : Resource(recorder, ObjectKind::Texture2D, owner), desc_(desc) {
  usage_ = desc.usage;
  bindFlags_ = desc.bindFlags;
  cpuAccess_ = desc.cpuAccessFlags;
  miscFlags_ = desc.miscFlags;
  format_ = desc.format;
  levels_ = desc.mipLevels;
  slices_ = desc.arraySize;
  sampleCount_ = desc.sampleDesc.count;
}

Texture3D::Texture3D(Recorder& recorder, Device* owner, const Texture3DDesc& desc)
    : Resource(recorder, ObjectKind::Texture3D, owner), desc_(desc) {
  usage_ = desc.usage;
  bindFlags_ = desc.bindFlags;
  cpuAccess_ = desc.cpuAccessFlags;
  miscFlags_ = desc.miscFlags;
  format_ = desc.format;
  levels_ = desc.mipLevels;
}

View::View(Recorder& recorder, ObjectKind kind, Device* owner, Resource* resource, const ViewDesc& desc)
    : Object(recorder, kind, owner), resource_(resource), desc_(desc) {
  resource_->AddRef();
}

View::~View() { resource_->Release(); }

bool View::Covers(uint32_t subresource) const {
  const uint32_t levels = resource_->Levels();
  const uint32_t level = subresource % levels;
  const uint32_t slice = subresource / levels;
  const bool targetView = Kind() != ObjectKind::ShaderResourceView;
  const bool levelIn = targetView ? level == desc_.mipSlice
                                  : level >= desc_.mostDetailedMip && level < desc_.mostDetailedMip + desc_.mipLevels;
  if (!levelIn) return false;
  if (desc_.dimension == kViewTexture2DArray)
    return slice >= desc_.firstSlice && slice < desc_.firstSlice + desc_.sliceCount;
  return true;
}

}  // namespace sd3d
