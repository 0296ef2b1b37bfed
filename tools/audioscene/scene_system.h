// SceneSystem: the star system of the sound scenes' nav beacon: one star of
// the name given, and the star system service over it, which finds that
// star's body and nothing else (every other answer neutral: no systems,
// references unchanged, identity transforms, time 0).
//
// Single-threaded; the objects that hold its body go before it.
#pragma once

#include <cstdint>
#include <vector>

#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/star_system.h"

class SceneSystem final : public KilnstarParameters {
 public:
  explicit SceneSystem(const char* starName);
  ~SceneSystem();
  SceneSystem(const SceneSystem&) = delete;
  SceneSystem& operator=(const SceneSystem&) = delete;

  // The star's body address; 0 when the star could not be made.
  uint64_t StarAddress() const;

  SystemBodyRef FindBody(BodyAddress address) override { return system_.FindBody(address); }
  StarSystemRef FindStarSystem(SystemAddress) override { return StarSystemRef(); }
  StarSystemRef GetStarSystem(SystemAddress, uint32_t, uint32_t, uint32_t) override { return StarSystemRef(); }
  SystemBodyRef GetReferenceBody(SystemAddress) override { return SystemBodyRef(); }
  void SetReference(const BodyReference&, oMatrix44d*) override {}
  void ResetReference(SystemAddress) override {}
  void AdvanceSimulationTime(float) override {}
  double DistanceBetween(const BodyReference&, const BodyReference&, oVector3d*) override { return 0.0; }
  double DistanceToSystem(const BodyReference&, SystemAddress, oVector3d*) override { return 0.0; }
  float LightYearsBetween(const SystemRequestRef&, const SystemRequestRef&) override { return 0.0f; }
  BodyReference RebaseToInfluence(const BodyReference& reference) override { return reference; }
  oMatrix44d TransformBetween(const BodyReference&, const BodyReference&) override { return oMatrix44d::Identity(); }
  BodyReference UprightReference(const BodyReference& reference) override { return reference; }
  BodyReference PlaceOutsideBody(const BodyReference& reference, float, float) override { return reference; }
  double ApproachRadius(const SystemBody&) override { return 0.0; }
  RenderTransform GetRenderTransform(const BodyReference&) override { return RenderTransform{}; }
  double GetSimulationTime() const override { return 0.0; }
  void SetSimulationTime(double) override {}
  void ResetSimulationTime() override {}
  void CollectDistantPlanets(SystemAddress, std::vector<DistantPlanet>*, const oVector3d&, float) override {}
  const void* GetSettingsList(uint32_t, uint32_t* count) const override {
    *count = 0;
    return nullptr;
  }
  void AddSimulationUser(StarSystemSimulationRef*) override {}
  void RemoveSimulationUser(StarSystemSimulationRef*) override {}

 private:
  StarSystem system_{nullptr, SystemRequestRef(), 0};
  StarBody* star_ = nullptr;
};
