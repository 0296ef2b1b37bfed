// ShipLiveryComponent: a ship's paint job and decals (IShipLivery) through
// its paint node (ShipPaintParams), with the paint-job sound of an animated
// sweep. At attachment a ship without a paint job gets the settings'
// default at once, and each empty decal slot the default decal.
//
// Passes: the priority pass (GamePhaseHubB, read-only) hands the ship's
// priority to the node; the update (GamePhaseHubE) advances the node and
// the sweep's sound, which ends in the first update whose sweep position
// lies beyond the extent. Readiness phase 1 waits for the rig, then for
// the node's data.
//
// The node's parameter sources leave the rig's model when the component
// goes off (secondary off) and return when it is on again.
//
// Settings: the texts are checked to lie inside the settings block; a text
// that does not reads as empty (logged), a block shorter than the record
// reads as all defaults (logged).
//
// Pool block 32. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "game/audio/paint_job_sound.h"
#include "game/graphics/ship_paint_params.h"
#include "game/interfaces/ship_livery.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/ptr32.h"
#include "src/core/text/string.h"

class IKinematicRig;

struct ShipLiverySettings {
  Ptr32<const char> defaultPaintJob;
  Ptr32<const char> defaultLiverySlot;
  Ptr32<const char> defaultDecal;
  Ptr32<const char> decalPlacements[3];
  float sweepDirection[3];  // ship axes
  float sweepExtent;
  float sweepSpeed;      // per second
  float decalApplyTime;  // seconds
};
static_assert(sizeof(ShipLiverySettings) == 48);

class ShipLiveryComponent final : public ComponentBase, public IShipLivery {
 public:
  static constexpr const char* kClassName = "ShipLiveryComponent";
  static constexpr uint32_t kClassKey = 0x11656CA7u;
  static constexpr uint32_t kPoolElements = 32;
  static constexpr uint32_t kDecalSlots = 3;

  ShipLiveryComponent(GameObject* owner, const void* data);
  ~ShipLiveryComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  void OnSecondaryOn() override;
  void OnSecondaryOff() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;

  // IShipLivery.
  void ApplyDefaultPaintJob(bool atOnce) override;
  void ApplyPaintJob(const char* liverySlot, const char* paintJob, bool atOnce) override;
  void ApplyDefaultDecal(uint32_t slot, bool atOnce) override;
  void ApplyDecal(uint32_t slot, const char* placement, const char* decal, bool atOnce) override;

  bool Update(float dt);
  bool PassPriority(float dt);

  ShipPaintParams& Node() { return node_; }
  float NodePriority() const { return node_.priority; }
  const PaintJobSound& Sound() const { return sound_; }

  UpdateSlot prioritySlot_;
  UpdateSlot updateSlot_;

 private:
  // The settings as read: texts checked, "" for none.
  struct Settings {
    oStringA defaultPaintJob;
    oStringA defaultLiverySlot;
    oStringA defaultDecal;
    oStringA decalPlacements[3];
    float sweepDirection[3] = {};
    float sweepExtent = 0.0f;
    float sweepSpeed = 0.0f;
    float decalApplyTime = 0.0f;
  };
  // The node, answering its ship queries from the settings and the rig.
  class PaintNode final : public ShipPaintParams {
   public:
    PaintNode(ShipLiveryComponent& owner, const IItemDatabase* items, ShipPaintResources* resources)
        : ShipPaintParams(items, resources), owner_(owner) {}
    float priority = 0.0f;
    // The sources on the rig's model come off while the component is off
    // and go back when it is on again.
    void Park();
    void Unpark();
    size_t AttachedSources() const { return attached_.size(); }

   protected:
    void AttachSource(MaterialParameterSource* source) override;
    void DetachSource(MaterialParameterSource* source) override;
    float SweepExtent() const override { return owner_.settings_.sweepExtent; }
    float SweepSpeed() const override { return owner_.settings_.sweepSpeed; }
    MaterialParamVector LocalSweepDirection() const override;
    ShipPaintTransform Transform() const override;
    float DecalBlendDuration() const override { return owner_.settings_.decalApplyTime; }

   private:
    ShipLiveryComponent& owner_;
    std::vector<MaterialParameterSource*> attached_;
    std::vector<MaterialParameterSource*> parked_;
  };

  static Settings ReadSettings(const void* data, uint32_t bytes);
  IKinematicRig* Rig() const;

  Settings settings_;
  PaintNode node_;
  PaintJobSound sound_;
  bool prioritySubscribed_ = false;
  bool updateSubscribed_ = false;
};
