// libFuzzer target for texture resources: the input gives a texture header,
// its level-set descriptors, a list of loader operations and the pixel data
// they read, run through the texture loader on the recording device.
// Headers that lie about their format, kind, counts, sizes or levels must be
// refused; no operation may read beyond the byte count it is given.
//
// Input: header bytes 8-11 (format, kind, n, active), 6 x n descriptor
// bytes, one operation count k, k operation bytes (bits 0-5 the level set
// modulo n + 2, bits 6-7 the operation: load, unload, begin-and-abort, load
// with a short count), then the pixel data.
//
// Built with -DENGINE_FUZZ=ON and clang (see fuzz/CMakeLists.txt), then
//   ./texture_resource_fuzzer -max_total_time=30 -max_len=4096
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/d3d11/sd3d_recorder.h"
#include "src/core/memory/early_setup.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_system.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/resource/resource_system.h"
#include "src/core/texture_resources/texture_loader.h"
#include "src/core/texture_resources/texture_resource_header.h"

namespace {

o3dDevice* gDevice = nullptr;

class Source : public TextureByteSource {
 public:
  Source(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Read(void* buffer, uint64_t bytes) override {
    if (bytes > size_ - position_) return false;
    std::memcpy(buffer, data_ + position_, bytes);
    position_ += bytes;
    return true;
  }
  bool Skip(uint64_t bytes) override {
    if (bytes > size_ - position_) return false;
    position_ += bytes;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  auto* recorder = new sd3d::Recorder();
  recorder->SetCountersOnly(true);
  recorder->AddAdapter(sd3d::MakeAdapter("Fuzz", {sd3d::MakeOutput("D", 0, {{64, 64}})}));
  sd3d::Install(recorder);
  o3dSystem* system = o3dSystem::Create();
  o3dDisplayDesc desc{};
  desc.window = reinterpret_cast<void*>(uintptr_t{1});
  desc.windowed = 1;
  desc.format = o3dFormat_B8G8R8A8un_In8;
  desc.width = desc.height = 64;
  gDevice = o3dDevice::Create(system, 0, desc.window, desc);
  if (!ResourceSystem::Init(64)) gDevice = nullptr;
  SetTextureDevice(gDevice);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (gDevice == nullptr || size < 4) return 0;
  ResourceArena* arena = ResourceArena::Get();
  const uint32_t n = data[2];
  size_t at = 4;
  auto* header = static_cast<TextureResourceHeader*>(arena->Allocate(sizeof(TextureResourceHeader)));
  auto* sets = static_cast<TextureLevelSet*>(arena->Allocate(sizeof(TextureLevelSet) * std::max(1u, n)));
  std::memset(sets, 0, sizeof(TextureLevelSet) * std::max(1u, n));
  const size_t descriptorBytes = std::min<size_t>(sizeof(TextureLevelSet) * n, size - at);
  std::memcpy(sets, data + at, descriptorBytes);
  at += descriptorBytes;
  header->texture = nullptr;
  header->levelSets = n != 0 ? sets : nullptr;
  header->format = data[0];
  header->kind = data[1];
  header->levelSetCount = static_cast<uint8_t>(n);
  header->activeLevelSet = data[3];
  // Keep accepted textures small: the checks run on every header, the loader
  // only where a level set stays within 512 x 512.
  bool small = true;
  if (CheckTextureHeader(header, nullptr)) {
    for (uint32_t i = 0; i < n; ++i) small = small && sets[i].width <= 512 && sets[i].height <= 512;
  }
  const uint32_t k = at < size ? data[at++] : 0;
  const size_t ops = at;
  at = std::min(size, at + k);
  if (small) {
    for (size_t i = ops; i < at; ++i) {
      const uint32_t s = (data[i] & 63u) % (n + 2);
      const uint32_t op = data[i] >> 6;
      TextureLoader loader(header);
      Source source(data + at, size - at);
      switch (op) {
        case 0:
        case 3:
          if (loader.Begin(s)) {
            const uint64_t count = op == 0 ? size - at : (size - at) / 2;
            if (loader.Read(source, count)) loader.Commit(s);
          }
          break;
        case 1:
          loader.Unload(s);
          break;
        default:
          loader.Begin(s);
          loader.Abort();
          break;
      }
    }
  }
  if (o3dTexture* t = CheckTextureHeader(header, nullptr) ? header->Texture() : nullptr) {
    header->texture->object = nullptr;
    t->Release();
  }
  arena->Free(sets);
  arena->Free(header);
  return 0;
}
