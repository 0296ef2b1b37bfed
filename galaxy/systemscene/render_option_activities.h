// The render option activities that data-defined game flow starts:
// "SetEnvMapOptions" loads a named environment map and hands it to the
// location's lighting once it has loaded (blocking, counting the frames it
// has been applied); "SetPlanetTime" sets (or, with its flag, clears) the
// time at which the galaxy generator places the planets; "SetDustMoteOptions"
// hands the ten dust-mote settings to the galaxy generator service.
//
// Parameters: word 0 the value (a float, or the slot of a name text), word 1
// the flag; "SetDustMoteOptions" reads fourteen floats. Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "engine/objects/interface_names.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/resource/resource_ref.h"

class IKilnstar;
class ILocationLighting;
class IRenderModule;

class SetEnvMapOptions final : public Activity {
 public:
  static constexpr const char* kClassName = "SetEnvMapOptions";
  static constexpr uint32_t kClassKey = 0xF664CAC4u;

  SetEnvMapOptions(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~SetEnvMapOptions() override;
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  bool IsBlocking() const override { return true; }
  int32_t GetInt() const override { return static_cast<int32_t>(applied_); }
  // The per-frame update (stays listed until destroyed).
  bool Update(float frameTime);
  const ResourceRef& EnvironmentMapRef() const { return map_; }

 private:
  UpdateSlot slot_;
  IRenderModule* renderModule_ = nullptr;
  InterfaceRef<ILocationLighting> lighting_;
  ResourceRef map_;
  uint32_t applied_ = 0;

 public:
  static const UpdatePass<SetEnvMapOptions, &SetEnvMapOptions::slot_, float, &SetEnvMapOptions::Update> kPass;
};

class SetPlanetTime final : public Activity {
 public:
  static constexpr const char* kClassName = "SetPlanetTime";
  static constexpr uint32_t kClassKey = 0x48570CE4u;

  SetPlanetTime(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;

 private:
  IKilnstar* kilnstar_ = nullptr;
};

class SetDustMoteOptions final : public Activity {
 public:
  static constexpr const char* kClassName = "SetDustMoteOptions";
  static constexpr uint32_t kClassKey = 0x7277C6B2u;

  SetDustMoteOptions(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;

 private:
  IKilnstar* kilnstar_ = nullptr;
  IRenderModule* renderModule_ = nullptr;
};
