// The class effects of the body-class generators: IGeneratorEffectCache,
// what generators ask for their class effect by key, and AstroEffectCache,
// the loader behind it. The 39 effects are built into the program (one
// image "<key>Generator" per class key); a key that is not loaded yet is
// queued and the generator asks again on a later preparation step. The
// cache's owner steps it once a frame: Update loads the oldest queued name,
// UpdateAndPreload also, when nothing was queued, the next class of
// kGeneratorClassList. At most one effect is inflated and made per step.
//
// Threads: the device thread; GetEffect and the steps never run at once.
// Bad input: a name that is none of the 39 keys is refused at request time
// (reported once per name) and never queued; a queued name whose effect
// cannot be made moves to the back of the queue, so it never blocks the
// names behind it.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "galaxy/bodytextures/noise_effects.h"

class o3dTexture;
class o3dxEffect;
class o3dxEffectSystem;

class IGeneratorEffectCache {
 public:
  static constexpr const char* kInterfaceName = "IGeneratorEffectCache";
  // The loaded effect of a class key, without a reference for the caller;
  // null while it is queued (or refused).
  virtual o3dxEffect* GetEffect(const char* name) = 0;
  // The next step also advances the preload by one class.
  virtual void RequestPreloadStep() = 0;

 protected:
  ~IGeneratorEffectCache() = default;
};

class AstroEffectCache final : public IGeneratorEffectCache {
 public:
  AstroEffectCache() = default;
  // Releases the cache's reference of every loaded effect.
  ~AstroEffectCache();
  AstroEffectCache(const AstroEffectCache&) = delete;
  AstroEffectCache& operator=(const AstroEffectCache&) = delete;

  // The built-in effect of the class key whose hash `name` has, made by the
  // device's effect system with one reference for the caller and every
  // texture parameter on the default texture; null for an empty name, any
  // other name, or an effect that cannot be made.
  static o3dxEffect* LoadEmbeddedEffect(const NoisePassDevice& device, const char* name);

  o3dxEffect* GetEffect(const char* name) override;
  void RequestPreloadStep() override { preloadRequested_ = true; }

  // Loads the oldest queued name; true when it loaded.
  bool ResolvePending(const NoisePassDevice& device);
  void Update(const NoisePassDevice& device) { (void)ResolvePending(device); }
  // ResolvePending, else the next listed class not loaded yet; false once
  // every class is loaded (or nothing could be).
  bool PreloadNext(const NoisePassDevice& device);
  void UpdateAndPreload(const NoisePassDevice& device) { (void)PreloadNext(device); }
  // One frame's step: UpdateAndPreload when a preload step was requested
  // (clearing the request), Update otherwise.
  void Step(const NoisePassDevice& device);

  // Inspection.
  const std::vector<std::string>& Pending() const { return pending_; }
  uint32_t PreloadCursor() const { return preloadCursor_; }
  bool Holds(const char* name) const { return effects_.count(name) != 0; }
  uint32_t LoadedCount() const { return static_cast<uint32_t>(effects_.size()); }

 private:
  std::unordered_map<std::string, o3dxEffect*> effects_;
  std::vector<std::string> pending_;
  std::unordered_set<std::string> refused_;
  uint32_t preloadCursor_ = 0;
  bool preloadRequested_ = false;
};
