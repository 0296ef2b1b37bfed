// StarTextureGenerator: the game-object component that animates the
// surface texture of the star in view. Its data record (star_texgen_data.h)
// gives the size of the star texture targets and the particle sets; it
// offers IStarTextureGeneration on its object (the star render objects'
// selection and flow maps), sets the rendering service's star texture size
// when attached, makes the sets in its readiness phase and steps them every
// frame from the frame-update list (Simulate). The star texture pass takes
// the sets through Submit.
//
// Hooks: RegisterInterfaces (IStarTextureGeneration), OnAttached (record
// read, SetStarTextureSize), OnSecondaryOn (the simulation joins the frame
// update), OnDeactivated ("MainView", the view-name stack emptied),
// OnSecondaryOff (teardown). Readiness phase 1 waits for a whole record and
// for the rendering service's shader globals.
//
// Game thread (hooks, readiness); the frame update's thread (Simulate).
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/objects/prototype_item.h"
#include "galaxy/bodyrender/star_texture_generation.h"
#include "src/core/app/subscriber_hub.h"

class IRenderingService;
class o3dxEffect;
struct o3dxEffectParam;

// The four globals in the renderer's global effect (handles looked up once;
// a parameter the effect lacks is not written).
class EffectStarTextureGlobals final : public IStarTextureGlobals {
 public:
  void Bind(o3dxEffect* globalEffect);
  bool IsBound() const { return effect_ != nullptr; }
  void SetBurnTextureAvailable(float value) override;
  void SetCameraPosition(const oVector4& value) override;
  void SetStarPosition(const oVector4& value) override;
  void SetBillboardUp(const oVector4& value) override;

 private:
  void SetVector(const o3dxEffectParam* param, const oVector4& value);

  o3dxEffect* effect_ = nullptr;
  const o3dxEffectParam* burnAvailable_ = nullptr;
  const o3dxEffectParam* cameraPosition_ = nullptr;
  const o3dxEffectParam* starPosition_ = nullptr;
  const o3dxEffectParam* billboardUp_ = nullptr;
};

class StarTextureGenerator final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "StarTextureGenerator";
  static constexpr uint32_t kClassKey = 0xD613B91Du;

  StarTextureGenerator(GameObject* owner, const void* data);
  ~StarTextureGenerator() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnSecondaryOn() override;
  void OnDeactivated() override;
  void OnSecondaryOff() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;

  // Reads the record at an arena offset (what OnAttached does with the
  // component's data and the blocks of its overlay) and, when it is whole,
  // gives the rendering service the star texture size.
  bool ReadRecordAt(uint32_t offset, const ArenaItemChecker& checker);
  // The frame-update entry: always stays subscribed.
  bool Simulate(float dt);
  // The star texture pass's entry (pass flags of the pass being recorded).
  void Submit(uint32_t passFlags);

  StarTextureGeneration& Generation() { return generation_; }
  const star_texgen::Config& Config() const { return config_; }
  bool RecordRead() const { return recordRead_; }
  bool Subscribed() const { return subscribed_; }

  SubscriberSlot simulationSlot_;

 private:
  StarTextureTargets Targets();
  void Teardown();

  StarTextureGeneration generation_;
  EffectStarTextureGlobals globals_;
  star_texgen::Config config_;
  oStringA recordReason_ = "Star texture data: the component has no loaded record.";
  bool recordRead_ = false;
  bool subscribed_ = false;
};
