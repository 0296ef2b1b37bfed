// ShipTargetSource: the target panel's view of the own ship's target. It
// follows the targeting's target: its id, its hardpoints, the scan level
// and progress the targeting holds for it, and the facts the details show
// (the contact texts, the damage summary, the bounty class, a mining
// chunk's contents, the sensors' standing, its frame shift drive and its
// distance). While the ship is in supercruise and the target is a frame
// shift cloud that is not a hyperspace departure's, the target is shown as
// a place named by the cloud. The place
// and cruise data are the current destination's record and the
// supercruise's cruise record; the audio conditions are told the target.
// The sub-target modules are the targeting's; the compass reads the own
// drive, destinations and cockpit. For the markers it gives the own position, the combat's tracked object,
// the targeting's picked object and the target's bounding sphere; for the
// cargo list the target's hold as the own ship's cargo scan shows it.
//
// Any interface may be missing: no targeting means no target. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "game/hud/selected_target.h"
#include "game/hud/target_cargo_list.h"
#include "game/hud/target_compass.h"
#include "game/hud/target_markers.h"
#include "game/hud/target_modules.h"

class BodyScanProvider;
class IAudioConditionData;
class ICockpitUI;
class IFrameShiftDrive;
class IItemDatabase;
class ILocation;
class IScannerState;
class ISensorContacts;
class IShipCombat;
class ISupercruise;
class ISystemLocations;
class ITargeting;

struct ShipTargetSources {
  GameObjectHandle ship;
  ITargeting* targeting = nullptr;
  const ISensorContacts* sensors = nullptr;
  const IScannerState* scanner = nullptr;
  const ISupercruise* supercruise = nullptr;
  const ILocation* location = nullptr;
  const IShipCombat* combat = nullptr;
  const IItemDatabase* items = nullptr;
  IAudioConditionData* audio = nullptr;
  // The destinations and the texts their records are built with.
  const ISystemLocations* locations = nullptr;
  LocationTextServices texts;
  const BodyScanProvider* scans = nullptr;
  // The own drive and cockpit, for the compass.
  const IFrameShiftDrive* drive = nullptr;
  const ICockpitUI* cockpit = nullptr;
};

class ShipTargetSource final : public ISelectedTargetSource,
                               public ITargetMarkerSource,
                               public ITargetCargoSource,
                               public ITargetModuleSource,
                               public ICompassSource {
 public:
  static constexpr uint32_t kMiningElements = 4;

  explicit ShipTargetSource(ShipTargetSources sources) : sources_(std::move(sources)) {}

  // ISelectedTargetSource.
  uint64_t Target() const override;
  bool IsLocalWakeInSupercruise() const override;
  bool HardpointsDeployed() const override;
  float ScanProgress() const override;
  int32_t ScanLevel() const override;
  void Gather(TargetFacts* out) const override;
  void CruiseData(LocationInfo* location, CruiseRecord* cruise) const override;
  void TellAudioTarget(uint64_t target) override;

  // ITargetMarkerSource.
  oVector3d OwnPosition() const override;
  bool TrackedObject(int32_t* relationship, oVector3d* position) const override;
  bool PickedObject(int32_t* relationship, oVector3d* position) const override;
  bool TargetSphere(oVector3d* centre, double* radius) const override;

  // ITargetCargoSource: the current target's hold.
  bool HasListableHold() const override;
  int32_t ScanState() const override;
  float Total() const override;
  void Units(std::vector<TargetCargoUnit>* out) const override;

  // ITargetModuleSource: the targeting's sub-target modules by object id;
  // a module's type key is its item's key, its label its item's name key,
  // its power state whether it is on, its health what the contact details
  // collect. The list is read anew by each Modules call.
  bool HasTarget() const override;
  int32_t TargetScanLevel() const override { return ScanLevel(); }
  uint64_t PickedObject() const override;
  const std::vector<uint64_t>& Modules() const override;
  TargetModuleFacts Describe(uint64_t module) const override;

  // ICompassSource, in world space. The drive is engaged from state 3 on
  // unless it leaves supercruise (jump kind 3); its jump destination and
  // local destination lie where the destinations place them (the jump
  // destination counts as loaded once it can be placed); the destination
  // is the selected one, along its bearing (never arriving: the selection
  // has no approach state); the cockpit's target object is the
  // targeting's target; the star is the record of the ship's system.
  bool DriveEngaged() const override;
  int32_t DriveState() const override;
  bool DriveDestinationFlag(int32_t which) const override;
  bool JumpDestination(oVector3d* position) override;
  bool LocalDestination(oVector3d* position) const override;
  bool Destination(bool* arriving, oVector3d* position) const override;
  bool CockpitTargetPosition(oVector3d* position, bool* flag) const override;
  bool CockpitTargetObject(oVector3d* position) const override;
  int32_t OwnLocationKind() const override;
  oVector3d StarPosition() const override;
  void OwnFrame(oVector3d* position, oVector3d rows[3]) const override;

 private:
  GameObjectHandle TargetHandle() const;
  bool InSupercruise() const;
  ShipCargoSource Cargo() const;
  // A place given relative to the ship along its axes, in world space.
  bool PlaceInWorld(const BodyFrameLocation& place, oVector3d* position) const;
  // The record's place along its bearing; false without a bearing.
  bool AlongBearing(uint32_t id, oVector3d* position) const;

  ShipTargetSources sources_;
  mutable std::vector<GameObjectHandle> moduleHandles_;
  mutable std::vector<uint64_t> moduleIds_;
};
