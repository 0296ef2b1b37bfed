// A station's landing pads as ships, pilots, the HUD and the docking
// controller reach them: ILaunchPad (one pad), ILaunchPadOwner (who owns
// it, for the lights) and ILaunchPadRegistry (the station's pads by index), and
// ITextureParams (an object's named texture parameters, declared minimal
// for the model layer to extend). Owner changes run on the pad's authority.
// Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/kinematic_rig.h"
#include "src/core/maths/matrix.h"

class ILaunchPad {
 public:
  static constexpr const char* kInterfaceName = "ILaunchPad";

  virtual void SetPadIndex(uint8_t index) = 0;
  // 0xFF until the registry assigns one.
  virtual uint8_t GetPadIndex() const = 0;
  virtual bool IsAvailable() const = 0;
  virtual bool IsTaken() const = 0;
  virtual bool IsOccupied() const = 0;
  virtual GameObjectHandle GetOwner() const = 0;
  virtual void SetOwner(const GameObjectHandle& ship) = 0;
  virtual void ClearOwner() = 0;
  virtual bool HasHangar() const = 0;
  virtual bool IsInsideHangar() const = 0;
  virtual bool IsReadyForLanding() const = 0;
  virtual bool IsOutsideHangar() const = 0;
  virtual void RequestHangarState(uint8_t state) = 0;
  virtual uint8_t GetEffectiveHangarState() const = 0;
  // 0 ready for landing, 1 inside, 2 outside the hangar, 3 otherwise.
  virtual uint8_t GetHangarStatus() const = 0;
  virtual const char* GetHangarStateName() const = 0;
  virtual oMatrix44 GetLandingPointInStation() const = 0;
  virtual oMatrix44 GetLandingPointWorld() const = 0;
  virtual const char* GetLandingNodeName() const = 0;
  // The pad rig's landing node, or the station node (null when neither).
  virtual const KinematicOutput* GetLandingNode() const = 0;
  virtual IKinematicRig* GetPadRig() const = 0;
  // {width, length}.
  virtual void GetPadSize(float* width, float* length) const = 0;
  virtual float GetHeightOffset() const = 0;
  virtual bool IsFootprintOnPad(float width, float length, const oMatrix44& ship) const = 0;
  virtual bool Fits(const oVector4& size) const = 0;
  virtual bool OverlapsPadVolume(const oVector4& halfExtents, const oMatrix44& ship) const = 0;
  virtual oMatrix44 GetHeightOffsetTransform() const = 0;
  virtual oMatrix44 GetRaisedPointWorld() const = 0;
  virtual oMatrix44 GetMarkerOffsetTransform() const = 0;
  virtual oMatrix44 GetMarkerPointWorld() const = 0;
  virtual oStringA DescribeLandingState() const = 0;
  virtual oStringA DescribeHangarState() const = 0;
  virtual void SetOutfittingLights(uint8_t value) = 0;

 protected:
  ~ILaunchPad() = default;
};

class ILaunchPadOwner {
 public:
  static constexpr const char* kInterfaceName = "ILaunchPadOwner";
  // Empty when the pad has no owner.
  virtual GameObjectHandle GetPadOwner() const = 0;

 protected:
  ~ILaunchPadOwner() = default;
};

class ILaunchPadRegistry {
 public:
  static constexpr const char* kInterfaceName = "ILaunchPadRegistry";
  // Lists the pad object (the registry assigns its index).
  virtual void Register(const GameObjectHandle& pad) = 0;
  virtual void Unregister(const GameObjectHandle& pad) = 0;
  // The pad of that index (null when none or not going live yet).
  virtual ILaunchPad* GetPad(uint8_t index) const = 0;
  // The pad object of that index (empty when none).
  virtual GameObjectHandle GetPadHandle(uint8_t index) const {
    (void)index;
    return GameObjectHandle();
  }
  virtual uint32_t GetPadCount() const = 0;

 protected:
  ~ILaunchPadRegistry() = default;
};

class ITextureParams {
 public:
  static constexpr const char* kInterfaceName = "ITextureParams";
  virtual void SetTexture(const char* parameter, const char* textureName) = 0;

 protected:
  ~ITextureParams() = default;
};
