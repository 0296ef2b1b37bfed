// What a cinematic rig does with the messages its scenes send: messages to
// one of its attachments are scripted ship actions (the attached ship's
// control switches, its damage immunity, an explosion, a paint job);
// messages to the rig itself reset the scene's trails or take over the
// attached ships' heat vents. The action table lives from the rig module's
// start-up to its shutdown. Game thread.
#pragma once

#include <cstdint>
#include <map>

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/cinematic_actors.h"
#include "src/core/text/string.h"

class ITrailService;

// The scripted ship actions, by the codes of the action table.
enum class RigShipAction : uint32_t {
  kDeployHardpoints = 0,
  kFirePrimaryWeapon = 1,
  kFireSecondaryWeapon = 2,
  kLowerCargoScoop = 3,
  kLowerLandingGear = 4,
  kOpenCargoDoors = 5,
  kAllowDamage = 6,
  kExplodeShip = 7,
  kChangePaintJob = 8,
  kActivateBoost = 9,
  kNone = 10,
};

// Fills and clears the action table (names compared byte for byte).
void RegisterRigShipActions();
void ClearRigShipActions();
// The action a name stands for; kNone for names outside the table (and for
// every name while the table is empty).
RigShipAction LookupAction(const char* name);
// True for "true", "1" and "on" in any case; false for anything else.
bool ParseBool(const char* text);
// A paint-job value "<job>/<variant>" (without a "/" both are the whole
// value), each with its blanks removed.
void SplitPaintJob(const char* value, oStringA* paintJob, oStringA* variant);
// Carries the named action out on an attached object; a missing interface
// leaves the object as it is.
void ApplyShipAction(const GameObjectHandle& object, const char* message, const char* value);

// The rig's side of its messages: the rig's attachments by name, its trail
// service (null while unresolved) and the heat-vent switch.
class CinematicRigMessageHandler final : public ICinematicRigMessages {
 public:
  using Attachments = std::map<oStringA, GameObjectHandle>;

  explicit CinematicRigMessageHandler(const Attachments& attachments) : attachments_(attachments) {}
  CinematicRigMessageHandler(const CinematicRigMessageHandler&) = delete;
  CinematicRigMessageHandler& operator=(const CinematicRigMessageHandler&) = delete;

  void SetTrailService(ITrailService* trails) { trails_ = trails; }

  // To an attachment (target non-empty, an empty value does nothing) or to
  // the rig itself: "ResetPolyTrails" and "ControlShipHeatVents" in any case.
  void OnMessage(const char* target, const char* message, const char* value) override;

  // The rig's heat-vent pass: once the vents are taken over, every attached
  // ship holds its heat sink and presses its radiator toggle each frame.
  void ApplyHeatVents() const;
  bool HeatVents() const { return heatVents_; }

 private:
  const Attachments& attachments_;
  ITrailService* trails_ = nullptr;
  bool heatVents_ = false;
};
