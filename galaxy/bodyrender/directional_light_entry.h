// DirectionalLightEntry: a directional light of a location's list. It owns
// its first light object; while the entry holds a shadow slot a second,
// shadow-casting light object (the shadow assigner's) stands in for it.
// Exactly one of the two is registered with the environments the entry is
// registered in: the second when present, else the first. Colour and
// direction are pushed into the light objects by the per-frame update when
// they changed. Destroying the entry unregisters it and destroys its first
// light object.
//
// Threads: the kernel thread.
#pragma once

#include <cstdint>

#include "galaxy/bodyrender/light_entries.h"

class LightParamObject;
class LightRegistrar;

class DirectionalLightEntry final : public LightEntry {
 public:
  DirectionalLightEntry(LightRegistrar* registrar, bool castsShadow);
  ~DirectionalLightEntry() override;

  // Registers (or unregisters) the entry's current light object for objects
  // and for bodies.
  void SetRegistration(bool forObjects, bool forBodies);
  // Unregisters, stores the new object (or none), copies the first object's
  // colour and direction into it and registers again where it was.
  void SetShadowLightObject(LightParamObject* light);

  void SetColour(const float colour[4]);
  void SetDirection(const float direction[4]);
  // Pushes a changed colour or direction into the light objects.
  void Update(float dt);

  LightParamObject* FirstLight() const { return first_; }
  LightParamObject* ShadowLight() const { return second_; }
  LightParamObject* RegisteredLight() const { return second_ != nullptr ? second_ : first_; }
  bool CastsShadow() const { return castsShadow_ != 0; }
  bool RegisteredForObjects() const { return forObjects_ != 0; }
  bool RegisteredForBodies() const { return forBodies_ != 0; }

  float direction[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  float further[4] = {};
  float colour[4] = {};

 private:
  void Register(LightParamObject* light);
  void Unregister(LightParamObject* light);
  void CopyInto(LightParamObject* light) const;

  LightParamObject* first_;
  LightParamObject* second_ = nullptr;
  LightRegistrar* registrar_;
  uint8_t castsShadow_;
  uint8_t forObjects_ = 0;
  uint8_t forBodies_ = 0;
  bool colourDirty_ = true;
  bool directionDirty_ = true;
};
