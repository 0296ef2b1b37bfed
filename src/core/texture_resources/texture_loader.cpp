#include "src/core/texture_resources/texture_loader.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "src/core/diagnostics/report_channel.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/platform/locks.h"
#include "src/core/platform/scoped_lock.h"
#include "src/core/texture_resources/texture_resource_header.h"

namespace {
std::atomic<o3dDevice*> gTextureDevice{nullptr};

// The loaders holding a texture of the texture device (and its locked
// surfaces) between Begin and Commit or Abort. The device destroys every
// object still on it when it goes, so a change of the texture device lets
// these go first, while the old device still lives.
oCriticalSection gBuildingLock;
std::vector<TextureLoader*> gBuilding;

void AddNote(oStringA& note, const oStringA& text) {
  note = text;
  ReportToChannel(kReportWarning, 0, text, "TextureLoader");
}
}  // namespace

void SetTextureDevice(o3dDevice* device) {
  if (device != nullptr) device->AddRef();
  o3dDevice* previous = gTextureDevice.exchange(device);
  if (previous != device) {
    oScopedLock<oCriticalSection> guard(gBuildingLock);
    const std::vector<TextureLoader*> building = std::move(gBuilding);
    gBuilding.clear();
    for (TextureLoader* loader : building) loader->Abort();
  }
  if (previous != nullptr) previous->Release();
}

o3dDevice* TextureDevice() { return gTextureDevice.load(); }

bool CheckTextureHeader(const TextureResourceHeader* header, oStringA* error) {
  auto fail = [&](const oStringA& text) {
    if (error != nullptr) *error = text;
    return false;
  };
  ResourceArena* arena = ResourceArena::Get();
  if (header == nullptr || arena == nullptr || !arena->Contains(header, sizeof(TextureResourceHeader))) {
    return fail(oStringA("texture header outside the resource arena"));
  }
  if (o3dFormatResourceFormat(header->format) == 0) {
    return fail(oStringA::FromFormat("texture format %u has no resource format", header->format));
  }
  if (header->kind != o3dTexture2D && header->kind != o3dTextureCube) {
    return fail(oStringA::FromFormat("texture kind %u is neither 2D nor cube", header->kind));
  }
  const uint32_t n = header->levelSetCount;
  if (n == 0) return fail(oStringA("texture without level sets"));
  if (header->activeLevelSet > n) {
    return fail(oStringA::FromFormat("active level set %u beyond the %u level sets", header->activeLevelSet, n));
  }
  if (!header->texture.IsNull() && !arena->IsCell(header->texture.Offset())) {
    return fail(oStringA("texture slot names no texture cell"));
  }
  const TextureLevelSet* sets = header->levelSets.Get();
  if (sets == nullptr || !arena->Contains(sets, sizeof(TextureLevelSet) * n)) {
    return fail(oStringA("level-set descriptors outside the resource arena"));
  }
  for (uint32_t i = 0; i < n; ++i) {
    const TextureLevelSet& d = sets[i];
    if (d.width == 0 || d.height == 0 || d.width > kTextureMaxEdge || d.height > kTextureMaxEdge ||
        (header->kind == o3dTextureCube && d.width != d.height)) {
      return fail(oStringA::FromFormat("level set %u has size %u x %u", i, d.width, d.height));
    }
    uint32_t chain = 1;
    for (uint32_t edge = std::max(d.width, d.height); edge > 1; edge >>= 1) ++chain;
    if (d.levels < 1 || d.levels > 15 || d.levels > chain) {
      return fail(oStringA::FromFormat("level set %u has %u levels for %u x %u", i, d.levels, d.width, d.height));
    }
  }
  return true;
}

TextureLoader::~TextureLoader() { Abort(); }

bool TextureLoader::Check(uint32_t levelSet) {
  oStringA error;
  if (!CheckTextureHeader(header_, &error)) {
    AddNote(note_, error);
    return false;
  }
  if (levelSet > header_->levelSetCount) {
    AddNote(note_, oStringA::FromFormat("level set %u beyond the %u level sets", levelSet, header_->levelSetCount));
    return false;
  }
  return true;
}

bool TextureLoader::Begin(uint32_t levelSet) {
  if (!Check(levelSet)) return false;
  Abort();
  const uint32_t n = header_->levelSetCount;
  // The texture already holds a larger version: nothing to build.
  if (header_->activeLevelSet < levelSet) return true;
  const TextureLevelSet& d = *header_->LevelSet(levelSet == n ? n - 1 : levelSet);
  streamed_ = levelSet != n;
  o3dDevice* device = TextureDevice();
  if (device == nullptr) return true;
  texture_ = header_->kind == o3dTexture2D ? device->CreateTexture(header_->format, d.width, d.height, d.levels, 0)
                                           : device->CreateCubeTexture(header_->format, d.width, d.levels, 0);
  if (texture_ != nullptr && streamed_ && !texture_->EnsureResource()) {
    texture_->Release();
    texture_ = nullptr;
  }
  if (texture_ != nullptr) {
    oScopedLock<oCriticalSection> guard(gBuildingLock);
    gBuilding.push_back(this);
  }
  return true;
}

void TextureLoader::Untrack() {
  oScopedLock<oCriticalSection> guard(gBuildingLock);
  gBuilding.erase(std::remove(gBuilding.begin(), gBuilding.end(), this), gBuilding.end());
}

bool TextureLoader::Read(TextureByteSource& source, uint64_t byteCount) {
  if (byteCount == 0) return true;
  if (texture_ == nullptr || !streamed_) return source.Skip(byteCount);
  const o3dFormatInfo& info = o3dGetFormatInfo(texture_->Format());
  const uint32_t faces = texture_->Kind() == o3dTextureCube ? 6 : 1;
  uint64_t left = byteCount;
  bool locking = true;
  for (uint32_t level = 0; level < texture_->Levels(); ++level) {
    const uint32_t w = std::max(1u, texture_->Width() >> level);
    const uint32_t h = std::max(1u, texture_->Height() >> level);
    const uint32_t rowBytes = info.bytesPerBlock * std::max(1u, w >> info.blockWidthLog2);
    const uint32_t rows = std::max(1u, h >> info.blockHeightLog2);
    const uint64_t levelBytes = uint64_t{rowBytes} * rows;
    for (uint32_t face = 0; face < faces; ++face) {
      if (levelBytes > left) {
        AddNote(note_, oStringA::FromFormat("texture data ends inside level %u face %u (%llu of %llu bytes)", level,
                                            face, static_cast<unsigned long long>(left),
                                            static_cast<unsigned long long>(levelBytes)));
        Abort();
        return false;
      }
      o3dSurface* surface = texture_->GetSurface(face, level);
      o3dLockedRect rect{0, nullptr};
      if (locking && surface != nullptr) rect = surface->Lock(nullptr, 3);
      if (rect.bits == nullptr) {
        // This and every later surface of this read is skipped.
        locking = false;
        if (surface != nullptr) surface->Release();
        if (!source.Skip(levelBytes)) {
          AddNote(note_, oStringA("texture data could not be skipped"));
          Abort();
          return false;
        }
      } else {
        locked_.push_back(surface);
        bool ok;
        if (rect.pitch == rowBytes) {
          ok = source.Read(rect.bits, levelBytes);
        } else {
          Pending p{rect.pitch, rows, rowBytes, static_cast<uint8_t*>(rect.bits), {}};
          p.buffer.resize(levelBytes);
          ok = source.Read(p.buffer.data(), levelBytes);
          pending_.push_back(std::move(p));
        }
        if (!ok) {
          AddNote(note_, oStringA::FromFormat("texture data could not be read at level %u face %u", level, face));
          Abort();
          return false;
        }
      }
      left -= levelBytes;
    }
  }
  return left == 0 || source.Skip(left);
}

void TextureLoader::ReleaseLocked() {
  for (o3dSurface* s : locked_) {
    s->Unlock();
    s->Release();
  }
  locked_.clear();
  pending_.clear();
}

void TextureLoader::Abort() {
  Untrack();
  ReleaseLocked();
  if (texture_ != nullptr) texture_->Release();
  texture_ = nullptr;
}

bool TextureLoader::Commit(uint32_t levelSet) {
  if (!Check(levelSet)) {
    Abort();
    return false;
  }
  const uint32_t n = header_->levelSetCount;
  const bool built = texture_ != nullptr;
  if (built) {
    if (streamed_) {
      for (Pending& p : pending_) {
        const uint32_t bytes = std::min(p.pitch, p.rowBytes);
        for (uint32_t row = 0; row < p.rows; ++row) {
          std::memcpy(p.mapped + size_t{row} * p.pitch, p.buffer.data() + size_t{row} * p.rowBytes, bytes);
        }
      }
    }
    ReleaseLocked();
    o3dTexture* persistent = header_->Texture();
    if (persistent == nullptr) {
      OutsideCell<o3dTexture>* cell = header_->texture.Get();
      if (cell == nullptr) {
        header_->texture = ResourceArena::Get()->NewCell(texture_);
        cell = header_->texture.Get();
      }
      if (cell == nullptr) {
        AddNote(note_, oStringA("no arena cell for the texture"));
        Abort();
        return false;
      }
      cell->object = texture_;
    } else {
      persistent->AdoptResource(texture_);
      texture_->Release();
    }
    texture_ = nullptr;
    Untrack();
    header_->activeLevelSet = static_cast<uint8_t>(levelSet);
  }
  if (levelSet != n) header_->LevelSet(levelSet)->resident = 1;
  return true;
}

bool TextureLoader::Unload(uint32_t levelSet) {
  if (!Check(levelSet)) return false;
  const uint32_t n = header_->levelSetCount;
  if (levelSet == n) {
    if (o3dTexture* persistent = header_->Texture()) {
      header_->texture->object = nullptr;
      persistent->Release();
    }
    // Nothing of the texture is left: the next base load starts afresh.
    header_->activeLevelSet = static_cast<uint8_t>(n);
    return true;
  }
  if (levelSet == header_->activeLevelSet) {
    uint32_t next = levelSet + 1;
    while (next < n && header_->LevelSet(next)->resident == 0) ++next;
    if (next < n) {
      if (o3dTexture* persistent = header_->Texture()) {
        const uint32_t have = persistent->Levels();
        const uint32_t want = header_->LevelSet(next)->levels;
        if (have > want) persistent->DropTopLevels(have - want);
      }
    }
    header_->activeLevelSet = static_cast<uint8_t>(next);
  }
  header_->LevelSet(levelSet)->resident = 0;
  return true;
}
