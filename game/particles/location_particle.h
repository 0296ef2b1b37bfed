// LocationParticle: the handle through which game code drives one particle
// effect of a location. The location particle service (ILocationParticles)
// owns the record; holders write the value fields and then raise the
// matching dirty bits with an interlocked OR (value first, bit second).
// Once a frame the service creates the ParticleEffectInstance behind the
// handle when one is wanted and applies every raised bit to it in one step
// (Apply). A handle whose holders have all let go lives on until its effect
// has finished, so a stopped effect fades out naturally.
//
// Threads: holders write values and raise bits from any thread; the
// instance pointer, wants-instance and the apply step belong to the thread
// that runs the service's passes. The holder count is interlocked; a holder
// never frees the record.
#pragma once

#include <atomic>
#include <cstdint>

#include "src/core/maths/matrix.h"
#include "src/core/text/symbol.h"

class ParticleEffectInstance;

class LocationParticle {
 public:
  // Dirty bits, raised by holders (or the service) and taken by Apply.
  enum Dirty : uint32_t {
    kPosition = 0x1,
    kOrientation = 0x2,
    kVelocity = 0x4,
    kScale = 0x8,
    kSpawnRate = 0x10,
    kGap = 0x20,
    kSpeed = 0x40,
    kEmitting = 0x80,
    kResetPosition = 0x100,
    kTimeScale = 0x200,
    kTint = 0x800,
    kFirstFactor = 0x1000,
    kSecondFactor = 0x2000,
    kThirdFactor = 0x4000,
    kAllState = 0xFFFF,
    kRestart = 0x10000,
  };
  // The instance flag that keeps velocity from the instance.
  static constexpr uint32_t kNoVelocityFlag = 0x80;

  // A record for the effect name: alive, no holders, wants an instance,
  // dirty 0x100 (the first position is applied twice).
  explicit LocationParticle(const char* name);
  ~LocationParticle();
  LocationParticle(const LocationParticle&) = delete;
  LocationParticle& operator=(const LocationParticle&) = delete;

  // Holder counts.
  void AddHolder() { holders.fetch_add(1, std::memory_order_acq_rel); }
  void ReleaseHolder() { holders.fetch_sub(1, std::memory_order_acq_rel); }
  int32_t Holders() const { return holders.load(std::memory_order_acquire); }

  // Publishes changed values.
  void Raise(uint32_t bits) { dirty.fetch_or(bits, std::memory_order_acq_rel); }
  uint32_t PendingBits() const { return dirty.load(std::memory_order_acquire); }

  // The common holder writes (value, then bit).
  void SetTransform(const oMatrix44& world);
  void SetTransformAndVelocity(const oMatrix44& world, const oVector4& speed);
  void SetVelocity(const oVector4& speed);
  void SetEmitting(bool on);
  void SetFirstScale(float value);
  void SetSecondScale(float value);
  void SetSpawnRateScale(float value);
  void SetGapScale(float value);
  void SetSpeedScale(float value);
  void SetTimeScale(float value);
  // Channels in the order red, green, blue, alpha; all zero: no tint.
  void SetTint(const uint8_t rgba[4]);
  // Read directly by the view submission: no dirty bit.
  void SetCullingFlag(uint8_t flag) { culling = flag; }

  // The service's apply step: nothing without an instance (the bits wait);
  // otherwise takes every pending bit at once and applies it.
  void Apply();
  // The service's destruction: alive -= 1; a running instance is stopped
  // and every instance handed to its manager for release.
  void Destroy();
  // Stops a running instance and hands it to its manager (the instance
  // pointer is cleared).
  void ReleaseInstance();

  int32_t alive = 1;
  std::atomic<int32_t> holders{0};
  oSymbol effectName;
  ParticleEffectInstance* instance = nullptr;
  oMatrix44 transform = TransformStart();
  oVector4 velocity = oVector4::Zero();
  float appliedTimeScale[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  float timeScale = 1.0f;
  float firstScale = 1.0f;
  float secondScale = 1.0f;
  float spawnRateScale = 1.0f;
  float gapScale = 1.0f;
  float speedScale = 1.0f;
  float preWarmScale = 1.0f;
  // The level of detail a holder asks for (1 full, 0.5, 0.25), for the
  // particle system to thin the effect out with.
  float detailFactor = 1.0f;
  uint8_t tint[4] = {};
  float distanceFactors[3] = {1.0f, 1.0f, 1.0f};
  uint8_t culling = 1;
  std::atomic<uint32_t> dirty{kResetPosition};
  bool wantsInstance = true;
  bool emitting = false;
  uint16_t instancesCreated = 0;

 private:
  // Rows 0-2 the identity rotation, row 3 all zero.
  static oMatrix44 TransformStart() {
    oMatrix44 m = oMatrix44::Identity();
    m.translation = oVector4::Zero();
    return m;
  }
};

// One holder count on a handle, given back when the holder goes.
class LocationParticleRef {
 public:
  LocationParticleRef() = default;
  // Takes over a count the caller already holds (CreateHandle's).
  static LocationParticleRef Adopt(LocationParticle* handle) {
    LocationParticleRef r;
    r.handle_ = handle;
    return r;
  }
  // Takes a new count.
  explicit LocationParticleRef(LocationParticle* handle) : handle_(handle) {
    if (handle_ != nullptr) handle_->AddHolder();
  }
  LocationParticleRef(const LocationParticleRef& other) : LocationParticleRef(other.handle_) {}
  LocationParticleRef(LocationParticleRef&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  LocationParticleRef& operator=(LocationParticleRef other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  ~LocationParticleRef() { Reset(); }

  void Reset() {
    if (handle_ != nullptr) handle_->ReleaseHolder();
    handle_ = nullptr;
  }
  LocationParticle* Get() const { return handle_; }
  LocationParticle* operator->() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  LocationParticle* handle_ = nullptr;
};
