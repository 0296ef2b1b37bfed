// SurveyClientComponent (key 0x8E3D0D3C): the survey client on the
// player's game object. Its configuration names the two scan-target object
// templates (SurveyClientSettings: the body target's, then the surface
// point's). It owns the SurveyCache, registers the cache's
// ISurveyData on its owner, and, where the owner has local authority, runs
// the cache's update once a frame and takes the system of every location
// the player enters (the location-entered hub) as the current one; on
// other machines it stays passive and the interface answers from whatever
// records exist. Stopping clears the cache.
//
// SurveyLocationRelayComponent (key 0x1DFE6EDE), on location objects,
// hands the location switches it hears to the player's survey client: the
// location arrived from is left, the location departed to is entered. It finds the client once ready (the
// commander object's ISurveyData) and keeps each listener once. What the cache asks of its surroundings is looked up on
// the owner: the star-system manager (IKilnstar), the system metadata, the player character, the web request services,
// and the cockpit messages of the character's ship. Game thread.
#pragma once

#include <cstdint>

#include <vector>

#include "engine/objects/component_base.h"
#include "game/galaxyserver/survey_cache.h"
#include "game/interfaces/location_events.h"
#include "game/interfaces/location_manager.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/ptr32.h"

// The survey client's configuration record.
struct SurveyClientSettings {
  Ptr32<const char> bodyTargetTemplate;
  Ptr32<const char> pointTemplate;
};

class SurveyClientComponent final : public ComponentBase, public SurveyClientHost {
 public:
  static constexpr const char* kClassName = "SurveyClientComponent";
  static constexpr uint32_t kClassKey = 0x8E3D0D3Cu;
  static constexpr uint32_t kPoolElements = 1;

  static constexpr uint32_t kMaxTemplateText = 256;

  SurveyClientComponent(GameObject* owner, const void* data) : ComponentBase(owner, data), cache_(this) {}

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  bool Update(float dt);
  bool OnLocationEnteredEvent(const LocationEnteredEvent* event);
  SurveyCache& Cache() { return cache_; }

  // SurveyClientHost.
  IKilnstar* Kilnstar() override;
  const IPlayerCharacter* PlayerCharacter() override;
  const SystemMetaData* FindMetaData(uint64_t system) override;
  WebRequestContext RequestContext() override { return WebRequestContext(this); }
  void PostCockpitMessage(int32_t kind, const oStringA& token) override;
  bool OnRunLoopThread() override;
  void GetLocationObject(GameObjectHandle* out) override;
  IPrototypeSpawner* Spawner() override;

 private:
  SurveyCache cache_;
  SubscriberSlot slot_;
  SubscriberSlot enteredSlot_;
  bool subscribed_ = false;

  static const UpdatePass<SurveyClientComponent, &SurveyClientComponent::slot_, float, &SurveyClientComponent::Update>
      kPass;
  static const UpdatePass<SurveyClientComponent, &SurveyClientComponent::enteredSlot_, const LocationEnteredEvent*,
                          &SurveyClientComponent::OnLocationEnteredEvent>
      kEnteredPass;
};

// The relay's own marker (the common operations only).
class ISurveyLocationRelay {
 public:
  static constexpr const char* kInterfaceName = "ISurveyLocationRelay";

 protected:
  ~ISurveyLocationRelay() = default;
};

class SurveyLocationRelayComponent final : public ComponentBase,
                                           public ILocationTransitionListener,
                                           public ISurveyLocationRelay {
 public:
  static constexpr const char* kClassName = "SurveyLocationRelayComponent";
  static constexpr uint32_t kClassKey = 0x1DFE6EDEu;
  static constexpr uint32_t kPoolElements = 1;

  SurveyLocationRelayComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  void ArrivedFrom(const GameObjectHandle& other) override;
  void DepartedTo(const GameObjectHandle& other) override;

  void AddListener(ISurveyData* listener);
  size_t ListenerCount() const { return listeners_.size(); }

 private:
  std::vector<ISurveyData*> listeners_;
};

// The survey family's seven component types: the client, the relay, the
// two target components and the three scanners (counted: the first call
// registers, the last matching Unregister removes them).
void RegisterSurveyComponents();
void UnregisterSurveyComponents();
