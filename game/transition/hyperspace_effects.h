// HyperspaceEffects: the tunnel flight of a transition's copy ship. It owns
// an endless, randomly wandering path (a window of points made by a random
// walk inside a step box, scrolled on as the ship passes them), moves the
// copy ship along it every frame at the data speed times the object
// parameter "ShipSpeedProp", rolls the ship through the state machine
// "HyperspaceShipRoll" at random intervals (the roll animation drives the
// parameter "ShipRoll", in turns), and computes the path frames ahead of
// the ship as the rows of the small float texture the bent model's effect
// reads ("gHyperspaceTransformTexture", three texels a row, and
// "gHyperspaceModelZScaleOffset"). The tunnel's scenery rides the same
// path (IHyperspaceTunnel).
//
// Data (HyperspaceEffectsData): the point count and path capacity, the
// step box, the speed, the roll interval, the shader's Z offset and scale,
// the first-row parameter and span, the model item name and the row count.
// A block that is short, has a figure that is not a number, or a path
// capacity of 0 or above kMaxPathCapacity makes no path and keeps the
// object not ready, with the reason. A row count of 0 flies the path with
// no rows to draw (a tunnel without its bent model).
// Once the model item's data is loaded, the rows go to a float texture on
// the owner's device (three texels a row, one row a path frame), made once
// and rewritten in place every frame, its size charged to the current
// memory scope, and the bent model is made from the item's model (the
// model resource "<item>:mdl2" of its data, IModelService) with the two
// effect parameters as its parameter source. While enabled, the model is
// placed on the ship's frame and submitted to every view of the scene's
// render submission hub. Game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/activities/bound_interface.h"
#include "engine/modelparts/material_binding.h"
#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "engine/streaming/memory_charge.h"
#include "game/interfaces/item_database.h"
#include "game/travel/hyperspace/hyperspace_tunnel.h"
#include "game/travel/hyperspace/tunnel_spline.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/matrix.h"
#include "src/core/text/string.h"

class IModelService;
class ISceneModel;
class o3dTexture;

// The bent model's effect parameters: the transform texture and
// (1 / Z scale, Z offset / Z scale).
class TunnelShaderParameters final : public MaterialParameterSource {
 public:
  static constexpr const char* kTextureName = "gHyperspaceTransformTexture";
  static constexpr const char* kZScaleOffsetName = "gHyperspaceModelZScaleOffset";

  TunnelShaderParameters() : texture(kTextureName), zScaleOffset(kZScaleOffsetName) {}
  void Contribute(MaterialParamBindings& parameters) override {
    parameters.AddToAll<MaterialParamKind::kReference>(&texture);
    parameters.AddToAll<MaterialParamKind::kVectorA>(&zScaleOffset);
  }

  ReferenceParamValue texture;
  VectorParamValueA zScaleOffset;
};

struct HyperspaceEffectsData {
  uint32_t pointCount = 0;
  uint32_t pathCapacity = 0;
  float stepLow[4] = {};
  float stepHigh[4] = {};
  float speed = 0.0f;
  float rollMin = 0.0f;
  float rollMax = 0.0f;
  float zOffset = 0.0f;
  float zScale = 1.0f;
  float firstRow = 0.0f;
  float span = 1.0f;
  char modelItem[64] = {};
  uint8_t rowCount = 0;
  uint8_t pad[3] = {};
};

class IHyperspaceShipPath {
 public:
  static constexpr const char* kInterfaceName = "IHyperspaceShipPath";
  // The path frame at t of a segment counted from the oldest point
  // (fromOldest) or from the ship's segment, limited to the last one.
  virtual oMatrix44 SamplePath(float t, oMatrix44* out, bool fromOldest, uint32_t segment) const = 0;
  // (|a - b|, (a.y - b.y)^2, (a.z - b.z)^2, (a.w - b.w)^2) for a the ship's
  // position on the path and b the transform's position.
  virtual oVector4 Distance(oVector4* out, const oMatrix44& transform) const = 0;

 protected:
  ~IHyperspaceShipPath() = default;
};

class HyperspaceEffects final : public ComponentBase, public IHyperspaceShipPath, public IHyperspaceTunnel {
 public:
  static constexpr const char* kClassName = "HyperspaceEffects";
  static constexpr uint32_t kClassKey = 0x80DA02F9u;
  static constexpr const char* kRollMachine = "HyperspaceShipRoll";
  // The largest path and row count taken from the data.
  static constexpr uint32_t kMaxPathCapacity = 4096;

  HyperspaceEffects(GameObject* owner, const void* data);
  ~HyperspaceEffects() override;

  void OnAttached() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  bool ReadinessPhase3(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnSecondaryOn() override;
  void OnSecondaryOff() override;
  void OnDeactivated() override;
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;

  // IHyperspaceShipPath.
  oMatrix44 SamplePath(float t, oMatrix44* out, bool fromOldest, uint32_t segment) const override;
  oVector4 Distance(oVector4* out, const oMatrix44& transform) const override;
  // IHyperspaceTunnel: followers of the scenery on the ship's path.
  TunnelFollower CreateFollower(float speed, bool startAtFirst, uint32_t startOffset) override;
  float GetDistanceToShip(const TunnelFollower& follower) const override;

  // The motion update (done when the ship has no link) and the shader-row
  // update (never done).
  bool MotionUpdate(float dt);
  bool RowUpdate(float dt);
  // The drawing: the model submitted to the view being drawn.
  bool Draw(const void* view);

  const TunnelSpline* Path() const { return path_.get(); }
  float PathT() const { return t_; }
  uint32_t PathSegment() const { return segment_; }
  const oMatrix44& ShipFrame() const { return frame_; }
  float RollTimer() const { return rollTimer_; }
  bool Rolling() const { return rolling_; }
  // Three texels (x, y, z, 1) a row, one row a path frame.
  const std::vector<oVector4>& Rows() const { return rows_; }
  oVector4 ZScaleOffset() const { return zScaleOffset_; }
  const oMatrix44& ModelWorld() const { return modelWorld_; }
  // The transform texture (null before the model's data is loaded, without
  // a device, or without rows) and its charge.
  o3dTexture* TransformTexture() const { return texture_; }
  uint64_t ChargedBytes() const { return charge_.Amount(); }
  // The bent model (null before the item's data is loaded, without a model
  // service, or headless) and its parameters.
  ISceneModel* Model() const { return model_; }
  const TunnelShaderParameters& ShaderParameters() const { return shader_; }

  SubscriberSlot motionSlot_;
  SubscriberSlot rowSlot_;
  UpdateSlot drawSlot_;

 private:
  void ReadData();
  void FillPath();
  void ScrollOne();
  void ApplySpeed();
  float Speed() const;
  void MakeTexture();
  void WriteTexture();
  void ReleaseTexture();
  void MakeModel();
  void ReleaseModel();

  HyperspaceEffectsData data_;
  // Why the data cannot be flown (empty when it can): the first readiness
  // phase reports it and waits.
  oStringA refusal_;
  oVector4 stepLow_ = oVector4::Zero();
  oVector4 stepHigh_ = oVector4::Zero();
  std::unique_ptr<TunnelSpline> path_;
  float t_ = 0.0f;
  uint32_t segment_ = 0;
  oMatrix44 frame_ = oMatrix44::Identity();
  oMatrix44 modelWorld_ = oMatrix44::Identity();
  GameObjectHandle ship_;
  float* shipSpeed_ = nullptr;
  float* shipRoll_ = nullptr;
  BoundInterface roll_;
  float rollTimer_ = 0.0f;
  bool rolling_ = false;
  std::vector<oVector4> rows_;
  oVector4 zScaleOffset_ = oVector4::Zero();
  oStringA modelItem_;
  ItemHandle item_;
  ItemDataRef itemData_;
  o3dTexture* texture_ = nullptr;
  MemoryCharge charge_;
  IModelService* models_ = nullptr;
  ISceneModel* model_ = nullptr;
  TunnelShaderParameters shader_;
  bool motionSubscribed_ = false;
  bool rowsSubscribed_ = false;
  bool drawSubscribed_ = false;
};
