// The signature of a detectable object and its module-side providers:
//
//   SignatureComponent        (class key 0xc1574862) ISignature: once a
//                             frame (GamePhaseHubC) the six sums are set to 0
//                             and every provider's channels are added, in
//                             provider order, channel 0 to 5.
//   SignatureSourceComponent  (class key 0x118ad127) ISignatureSource: three
//                             values from its settings for channels 0, 1 and
//                             2; channels 3, 4 and 5 each answer channel 0.
//                             While active it is a provider of the ISignature
//                             of its object or the nearest ancestor with one.
//
// Settings records (prototype data, after an 8-byte header, little-endian):
//   SignatureComponent        i32 update placement (the list id of its update
//                             entry) at 8; from 12 the name text, up to its
//                             first NUL or the end of the block. A block
//                             shorter than 12 bytes keeps placement 0 and no
//                             name, reported once.
//   SignatureSourceComponent  three f32 at 8, 12 and 16. A shorter block or a
//                             value that is not finite leaves the source
//                             inert (it never registers), reported once.
//
// Game thread; the sums are read by sensors and weapons in other passes and
// ping jobs (see game/interfaces/signature.h).
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/signature.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/containers/array.h"
#include "src/core/text/string.h"

// The name and placement of a signature's settings record; false (and the
// defaults: placement 0, no name) when the block is shorter than its fixed
// part.
bool ReadSignatureSettings(const void* data, uint32_t bytes, int32_t* placement, oStringA* name);
// The three values of a source's record; false when the block is short or a
// value is not finite (the outputs are then left alone).
bool ReadSignatureSourceSettings(const void* data, uint32_t bytes, float values[3]);

class SignatureComponent final : public ComponentBase, public ISignature {
 public:
  static constexpr const char* kClassName = "SignatureComponent";
  static constexpr uint32_t kClassKey = 0xc1574862u;
  static constexpr uint32_t kPoolElements = 32;
  static constexpr uint32_t kChannels = 6;

  SignatureComponent(GameObject* owner, const void* data);
  ~SignatureComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  float GetChannel0() const override { return Sum(0); }
  float GetChannel3() const override { return Sum(3); }
  float GetChannel1() const override { return Sum(1); }
  float GetChannel4() const override { return Sum(4); }
  float GetChannel2() const override { return Sum(2); }
  float GetChannel5() const override { return Sum(5); }
  oStringA GetName() const override { return name_; }
  void AddProvider(ISignatureSource* source) override;
  void RemoveProvider(ISignatureSource* source) override;

  // The signature pass: sums every provider's channels; stays subscribed.
  bool Update(float dt);

  float Sum(uint32_t channel) const {
    return channel < kChannels ? sums_[channel].load(std::memory_order_relaxed) : 0.0f;
  }
  const oArray<ISignatureSource*>& Providers() const { return providers_; }
  int32_t Placement() const { return placement_; }

  static std::atomic<bool> gShortSettingsReported;

 private:
  UpdateSlot slot_;
  oStringA name_;
  int32_t placement_ = 0;
  oArray<ISignatureSource*> providers_;
  // Written by the pass, read by ping jobs on workers.
  std::atomic<float> sums_[kChannels] = {};

  static const UpdatePass<SignatureComponent, &SignatureComponent::slot_, float, &SignatureComponent::Update> kPass;
};

class SignatureSourceComponent final : public ComponentBase, public ISignatureSource {
 public:
  static constexpr const char* kClassName = "SignatureSourceComponent";
  static constexpr uint32_t kClassKey = 0x118ad127u;
  static constexpr uint32_t kPoolElements = 20;
  static constexpr uint32_t kSettingsBytes = 20;

  SignatureSourceComponent(GameObject* owner, const void* data);
  ~SignatureSourceComponent() override;

  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  float GetChannel0() const override { return values_[0]; }
  float GetChannel1() const override { return values_[1]; }
  float GetChannel2() const override { return values_[2]; }
  float GetChannel3() const override { return GetChannel0(); }
  float GetChannel4() const override { return GetChannel0(); }
  float GetChannel5() const override { return GetChannel0(); }

  // The signature it is registered with while active (null otherwise).
  ISignature* Registered() const { return registered_; }
  bool IsInert() const { return inert_; }

  static std::atomic<bool> gBadSettingsReported;

 private:
  float values_[3] = {0.0f, 0.0f, 0.0f};
  bool inert_ = true;
  ISignature* registered_ = nullptr;
};
