// AICruisePatrol: the supercruise behaviour of traffic, police, bounty
// hunters, pirates and the military. The ship cruises from one destination
// of the system's navigation list to the next, a drawn number of times
// (1 to 3; none for the military) before its last destination, which it
// keeps; once a second it may take up the pursuit of a commander's ship
// it meets instead. Record, all f32 from +4:
//
//   +4 detection range (m)      commanders nearer are considered
//   +8 forget distance (m)      a considered ship farther is forgotten
//   +12 certain distance (m)    nearer: considered every second, and a
//                               chance above 0 becomes certain
//   +16 pursuit range (m)       the pursuit ends beyond it
//   +20, +24 base chance in a lawful and in a lawless system
//   +28, +32 chance against a ship without and with a bounty (police and
//                               bounty hunters)
//   +36 delay (s) before the first contact check
//   +40 chance taken off per ship already pursuing the commander
//   +44 chance taken off per interdiction the commander has won
//
// The pilot's role is its default state's name ("*Police*", "*Military*",
// "*Pirate*", "*Bounty Hunter*", any case). The behaviour runs only where
// this machine has authority over the pilot object and the ship is in
// supercruise; it never finishes by itself. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "game/ai_pilots/updating_activity.h"
#include "src/core/maths/matrix_double.h"
#include "src/core/maths/vector.h"

class IAIPilot;
class ICommanderDataService;
class IFactionMember;
class IFrameService;
class ILocationInformation;
class IMainGameFlow;
class ISpaceLocationAdmin;
class ITacticSets;
class ITargetState;
class IThreatAssessment;
struct LocationPlayerEntry;

class AICruisePatrol final : public UpdatingActivity<AICruisePatrol> {
 public:
  static constexpr const char* kClassName = "AICruisePatrol";
  static constexpr float kCheckPeriod = 1.0f;
  // Destinations nearer than this are not chosen (m).
  static constexpr double kMinimumDestinationDistance = 3.0e9;

  AICruisePatrol(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~AICruisePatrol() override;
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
  bool Update(float dt);

  const GameObjectHandle& Pursued() const { return pursued_; }
  bool PursuitDisabled() const { return pursuitDisabled_; }
  uint32_t DestinationsReached() const { return reached_; }
  uint32_t DestinationLimit() const { return limit_; }
  bool HasDestination() const { return destinationKey_ != 0; }
  double ArrivalDistance() const { return arrival_; }
  const std::vector<GameObjectHandle>& Considered() const { return considered_; }

 private:
  enum Role : uint32_t { kPolice = 1, kMilitary = 2, kPirate = 4, kBountyHunter = 8 };
  uint32_t Roles() const;
  GameObjectHandle OwnObject() const;
  bool OwnPosition(oVector4* out) const;
  // Steps of the once-a-second pass.
  void CheckPursuit(const oVector4& here);
  void CheckContacts(const oVector4& here);
  // The chance of pursuing the entry's ship, or false when the entry is
  // passed over without being considered.
  bool PursuitChance(const LocationPlayerEntry& entry, float distance, uint32_t roles, float* chance);
  void Pursue(const GameObjectHandle& ship);
  void Consider(const GameObjectHandle& ship);
  void HandleDestination();
  void ChooseDestination(uint32_t roles);

  IAIPilot* pilot_ = nullptr;
  ITacticSets* tactics_ = nullptr;
  ISpaceLocationAdmin* admin_ = nullptr;
  ILocationInformation* law_ = nullptr;
  IThreatAssessment* threat_ = nullptr;
  IFactionMember* faction_ = nullptr;
  IMainGameFlow* flow_ = nullptr;
  ICommanderDataService* commanders_ = nullptr;
  IFrameService* frames_ = nullptr;
  ITargetState* tracker_ = nullptr;

  GameObjectHandle pursued_;
  // The destination: its frame key (0: none) and the place in that frame.
  uint64_t destinationKey_ = 0;
  oMatrix44d destination_ = oMatrix44d::Identity();
  double arrival_ = 0.0;
  float checkTimer_ = -1.0f;
  std::vector<GameObjectHandle> considered_;
  bool pursuitDisabled_ = false;
  uint32_t reached_ = 0;
  uint32_t limit_ = 0;
  float contactDelay_ = 0.0f;
};
