// TextureLoader: one load of one level set of a texture resource. Begin(s)
// makes the texture of level set s on the texture device (s = n, the base
// load, makes the persistent texture object without pixels), Read fills its
// levels face by face from a byte source, Commit installs it into the
// header's persistent texture (every holder of that object sees the new
// contents) and Abort drops it. Unload(s) lets a level set go again,
// shrinking the persistent texture to the next resident smaller version.
//
// Threads: locks and copies use the immediate context, so Read and Commit
// run on the device thread; textures released elsewhere take the device's
// deferred release. One loader per load; a header is loaded by one loader
// at a time.
// Bad input: every call checks the header (CheckTextureHeader) and refuses
// s > n; Read never reads beyond the byte count it is given: data that falls
// short aborts the level set with a note (false).
#pragma once

#include <cstdint>
#include <vector>

#include "src/core/text/string.h"

class o3dDevice;
class o3dSurface;
class o3dTexture;
struct TextureResourceHeader;

// Where Read takes its bytes from (the resource loader's step reader, or
// memory in tests and tools).
class TextureByteSource {
 public:
  virtual ~TextureByteSource() = default;
  virtual bool Read(void* buffer, uint64_t bytes) = 0;
  virtual bool Skip(uint64_t bytes) = 0;
};

// The device texture loaders make textures on (with a reference; null
// releases it). Set by RegisterTextureResourceTypes. A change aborts every
// load still building on the previous device (its texture and locked
// surfaces released before that device can go); called on the device
// thread, between the loads' steps.
void SetTextureDevice(o3dDevice* device);
o3dDevice* TextureDevice();

class TextureLoader {
 public:
  explicit TextureLoader(TextureResourceHeader* header) : header_(header) {}
  ~TextureLoader();
  TextureLoader(const TextureLoader&) = delete;
  TextureLoader& operator=(const TextureLoader&) = delete;

  bool Begin(uint32_t levelSet);
  bool Read(TextureByteSource& source, uint64_t byteCount);
  void Abort();
  bool Commit(uint32_t levelSet);
  bool Unload(uint32_t levelSet);

  // The texture under construction (null when none is built).
  o3dTexture* Building() const { return texture_; }
  // The reason of the last refusal or abort.
  const oStringA& Note() const { return note_; }

 private:
  struct Pending {
    uint32_t pitch;
    uint32_t rows;
    uint32_t rowBytes;
    uint8_t* mapped;
    std::vector<uint8_t> buffer;
  };
  bool Check(uint32_t levelSet);
  void ReleaseLocked();
  // Leaves the loaders a change of the texture device aborts.
  void Untrack();

  TextureResourceHeader* header_;
  o3dTexture* texture_ = nullptr;
  bool streamed_ = false;
  std::vector<o3dSurface*> locked_;
  std::vector<Pending> pending_;
  oStringA note_;
};
