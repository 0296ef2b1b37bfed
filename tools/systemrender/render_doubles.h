// The services the system render tool gives the in-flight scene in place of
// the game's: IKilnstar over the one system the tool made ready, a
// recording rendering device, the location container naming where the
// tool puts the viewer, and a finder that puts services in front of the
// generation world's.
//
// Single-threaded (the tool's frame loop).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/startup_resources/rendering_service.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/star_system.h"
#include "src/core/serialisation/service_registry.h"

namespace systemrender {

// IKilnstar over one ready system: its reference, frames, rebasing and
// distances; the parameter sets stored; no other system is found.
class SingleSystemKilnstar final : public KilnstarParameters {
 public:
  explicit SingleSystemKilnstar(StarSystem* system) : system_(system) {}

  StarSystemRef FindStarSystem(SystemAddress address) override;
  StarSystemRef GetStarSystem(SystemAddress address, uint32_t mode, uint32_t parameter1, uint32_t parameter2) override;
  SystemBodyRef GetReferenceBody(SystemAddress address) override;
  void SetReference(const BodyReference& reference, oMatrix44d* result) override;
  void ResetReference(SystemAddress address) override;
  void AdvanceSimulationTime(float frameTime) override;
  SystemBodyRef FindBody(BodyAddress address) override;
  double DistanceBetween(const BodyReference& a, const BodyReference& b, oVector3d* direction) override;
  double DistanceToSystem(const BodyReference& a, SystemAddress b, oVector3d* direction) override;
  float LightYearsBetween(const SystemRequestRef&, const SystemRequestRef&) override { return 0.0f; }
  BodyReference RebaseToInfluence(const BodyReference& reference) override;
  oMatrix44d TransformBetween(const BodyReference& from, const BodyReference& to) override;
  BodyReference UprightReference(const BodyReference& reference) override;
  // The star-system layer's placement, with the body's radius as its
  // approach radius.
  BodyReference PlaceOutsideBody(const BodyReference& reference, float scale, float pitch) override;
  double ApproachRadius(const SystemBody& body) override { return body.GetRadius(); }
  RenderTransform GetRenderTransform(const BodyReference& reference) override;
  double GetSimulationTime() const override { return simulationTime_; }
  void SetSimulationTime(double seconds) override { simulationTime_ = seconds; }
  void ResetSimulationTime() override { simulationTime_ = 0.0; }
  void CollectDistantPlanets(SystemAddress, std::vector<DistantPlanet>*, const oVector3d&, float) override {}
  const void* GetSettingsList(uint32_t, uint32_t* count) const override;
  void AddSimulationUser(StarSystemSimulationRef*) override {}
  void RemoveSimulationUser(StarSystemSimulationRef*) override {}

 private:
  bool Holds(uint64_t address) const;

  StarSystem* system_;
  double simulationTime_ = 0.0;
};

// A rendering device that is ready at once and notes what it is handed.
class RecordingRenderDevice final : public IRenderingService {
 public:
  bool IsReady() const override { return true; }
  bool LetsResourcesGo() const override { return true; }
  // The render manager the body objects look their materials up in (none
  // unless the tool draws).
  oFragmentRenderManager* GetRenderManager() const override { return manager; }
  oFragmentRenderManager* manager = nullptr;
  void SetSettingsWord(uint32_t word, float value) override;
  bool AttachDustMoteField(DustMoteFieldRecord* field) override;
  void DetachDustMoteField(DustMoteFieldRecord* field) override;
  void SubmitDustMoteField(DustMoteFieldRecord* field, const void* renderContext) override;
  void RegisterSpeedParticles(SpeedParticleRecord* node, const void* renderContext) override;
  void RemoveSpeedParticles(SpeedParticleRecord* node) override;

  // One line per kind of call: its count (and the fields' materials).
  std::string Summary() const;

 private:
  uint32_t settingsWords_ = 0;
  std::vector<std::string> attached_;
  uint32_t detached_ = 0;
  uint32_t submitted_ = 0;
  uint32_t particleRegistrations_ = 0;
  uint32_t particleRemovals_ = 0;
};

// The game flow the scene asks whether to keep the start position: it does.
class KeptStart final : public IMainGameFlow {
 public:
  bool KeepsStartPosition() const override { return true; }
};

// The location container: the place the tool puts the viewer.
class ViewerPlace final : public ILocationContainer {
 public:
  BodyFrameLocation place;
  BodyFrameLocation GetCurrentLocation() const override { return place; }
};

}  // namespace systemrender
