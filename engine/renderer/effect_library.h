// EffectLibrary: the effects of the effects archive by name (the file title
// of each effect's name, interned; the first effect of a title wins), and
// the effects of images compiled into the program, loaded once and handed
// out as instances of their own. Reference counted.
//
// Threads: loaded and used on the device thread. Bad input: the archive is
// read through the effect system's checked loader; refused effects are
// left out.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>

#include "src/core/text/symbol.h"

class o3dxEffect;
class o3dxEffectSystem;
class PassKind;

class EffectLibrary {
 public:
  explicit EffectLibrary(o3dxEffectSystem* system);
  EffectLibrary(const EffectLibrary&) = delete;
  EffectLibrary& operator=(const EffectLibrary&) = delete;

  void AddRef() { references_.fetch_add(1, std::memory_order_relaxed); }
  // The last release destroys the library and its maps.
  void Release();

  // Reads every effect of the archive; false when it cannot be opened.
  bool Load(const char* path);
  // The effect stored under the name's file title, or null (no reference).
  o3dxEffect* Find(const char* name) const;
  // A new instance (one reference for the caller) of the effect of a
  // compiled-in image, loaded on first request; null when the image yields
  // none or memory ran out.
  o3dxEffect* GetBuiltInEffect(const void* image, uint64_t bytes);
  // The first "<effect name><technique name>" of the pass kind that is in
  // the library: its effect (flag false), or null with the flag true when
  // the entry holds none; null with the flag false when no name is there.
  o3dxEffect* FindPassEffect(bool* variantFlag, const PassKind* passKind, const char* materialEffectName) const;
  // Stores an effect under a name's file title, replacing the entry there
  // (a reference is taken). A null effect makes an entry that names no
  // effect: materials whose pass effect it is take over those of default
  // material 1.
  void Store(const char* name, o3dxEffect* effect);
  uint32_t Count() const { return static_cast<uint32_t>(effects_.size()); }

 private:
  struct Entry {
    oSymbol key;
    o3dxEffect* effect;
  };
  ~EffectLibrary();

  o3dxEffectSystem* system_;
  std::map<uint16_t, Entry> effects_;
  std::map<const void*, o3dxEffect*> builtIn_;
  std::atomic<int32_t> references_{1};
};
