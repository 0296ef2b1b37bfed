// LocationParticlesComponent: puts a LocationParticleService on a location's
// game object. It offers ILocationParticles to the objects below it and runs
// the service's passes in the frame: the release pass in the frame-update
// hub, the create-and-apply pass in list 1 of the graphics manager's general
// effects hub, the collision pass in its first and the advance pass in its
// second effects hub (collision corrects the previous step before the
// advance), the view submission pass in list 10000 of the view-list hub
// (GamePhaseHubG, run with the frame's view list), and the restart-by-name
// pass in the global restart hub. Its readiness (third phase) waits until
// no handle is left.
//
// At log level 2 it writes the service's summary line once a second (in
// the release pass) and, when its object is killed, the "Particles" table.
//
// Factory key 0xC1D2BAC5, pool of 20. Component data: one byte at offset 8
// that, when not zero, keeps the component from following origin shifts.
//
// Threads: the hooks and passes on the game thread; handles may be made on
// the "Render" thread as well (the service's own rule).
#pragma once

#include <cstdint>

#include "engine/graphics/graphics_manager.h"
#include "engine/objects/component_base.h"
#include "game/particles/location_particle_service.h"
#include "src/core/app/subscriber_hub.h"

class GameObject;
class IStellarResourceGroups;
class ResourceObject;

// The global hub of restart-by-name requests; its argument is the effect
// name (const char*).
extern SubscriberHub gParticleRestartHub;
// Asks every active location to restart the effects of the name.
void RestartParticleEffects(const char* effectName);

class LocationParticlesComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "LocationParticlesComponent";
  static constexpr uint32_t kClassKey = 0xC1D2BAC5u;
  static constexpr uint32_t kPoolElements = 20;
  static constexpr int32_t kApplyList = 1;
  static constexpr int32_t kViewList = 10000;
  static constexpr uint32_t kNoFrameShiftOffset = 8;

  LocationParticlesComponent(GameObject* owner, const void* data);
  ~LocationParticlesComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnSecondaryOn() override;
  void OnSecondaryOff() override;
  // The location is being killed: the "Particles" table goes to the log.
  void OnDeactivated() override;
  bool ReadinessPhase3(ReadinessReporter& reporter) override;

  LocationParticleService& Service() { return service_; }
  ParticleStatisticsValue& StatisticsValue() { return statisticsValue_; }
  // The data's no-frame-shift byte.
  bool FollowsOriginShifts() const;

 private:
  bool RunRelease(float seconds);
  bool RunApply(const EffectsHubArgument& argument);
  bool RunCollision(const EffectsHubArgument& argument);
  bool RunAdvance(const EffectsHubArgument& argument);
  bool RunRestart(const char* effectName);
  // The frame's view list (a FrameViewList, or null: no views).
  bool RunView(const void* viewList);
  void BindServices();
  void RefreshManager();
  void Unsubscribe();

  LocationParticleService service_;
  ParticleStatisticsValue statisticsValue_{service_};
  // Seconds since the last summary line.
  float summaryClock_ = 0.0f;
  SubscriberSlot releaseSlot_;
  SubscriberSlot applySlot_;
  SubscriberSlot collisionSlot_;
  SubscriberSlot advanceSlot_;
  SubscriberSlot restartSlot_;
  SubscriberSlot viewSlot_;
  IParticleRenderAccess* particleAccess_ = nullptr;
  IStellarResourceGroups* resourceGroups_ = nullptr;
  ResourceObject* coreNode_ = nullptr;
  SubscriberHub* generalHub_ = nullptr;
  SubscriberHub* firstHub_ = nullptr;
  SubscriberHub* secondHub_ = nullptr;
  SubscriberHub* viewHub_ = nullptr;

  static const UpdatePass<LocationParticlesComponent, &LocationParticlesComponent::releaseSlot_, float,
                          &LocationParticlesComponent::RunRelease>
      kReleasePass;
  static const UpdatePass<LocationParticlesComponent, &LocationParticlesComponent::applySlot_,
                          const EffectsHubArgument&, &LocationParticlesComponent::RunApply>
      kApplyPass;
  static const UpdatePass<LocationParticlesComponent, &LocationParticlesComponent::collisionSlot_,
                          const EffectsHubArgument&, &LocationParticlesComponent::RunCollision>
      kCollisionPass;
  static const UpdatePass<LocationParticlesComponent, &LocationParticlesComponent::advanceSlot_,
                          const EffectsHubArgument&, &LocationParticlesComponent::RunAdvance>
      kAdvancePass;
  static const UpdatePass<LocationParticlesComponent, &LocationParticlesComponent::restartSlot_, const char*,
                          &LocationParticlesComponent::RunRestart>
      kRestartPass;
  static const UpdatePass<LocationParticlesComponent, &LocationParticlesComponent::viewSlot_, const void*,
                          &LocationParticlesComponent::RunView>
      kViewPass;
};
