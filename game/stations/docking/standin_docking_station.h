// StandInDockingStation: a stand-in for a station's docking service until
// the station's own docking owner answers ships (named as a stand-in). One
// object holds everything a docking ship asks of a station: the station
// (IStationDocking, its location), one docking bay (IDockingBay) with two
// landing pads, an interior box and an entrance volume (IEntranceVolume),
// and the clearance service (IDockingClearance), which the owner of the
// scene registers where ships look it up.
//
// Geometry in the station's frame (its transform, set with Place; axes as
// the location's): pad 0 at (-50, 0, 0) and pad 1 at (50, 0, 0), each with
// its landing and dock frame at the pad (axes of the station), a landing
// volume 30 m wide and deep from 5 m below to 30 m above the pad; the interior the
// box of half extents (150, 60, 150) about the centre; the entrance the
// box of half extents (30, 30, 10) centred at (0, 0, 160). The bay is open
// (ships land without entering): HasEntrance is false.
//
// A request is answered 1 s after it was made (GamePhaseHubB): granted
// with the first pad that has no owner (the pad is claimed for the ship),
// denied when both are taken. A request dropped before then is forgotten.
// Pad commands take effect at once. Game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/objects/component_base.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/docking_bay.h"
#include "game/interfaces/docking_clearance.h"
#include "game/interfaces/entrance_volume.h"
#include "game/interfaces/landing_pad.h"
#include "game/interfaces/station_docking.h"
#include "src/core/app/subscriber_hub.h"

class StandInLandingPad final : public LandingPad {
 public:
  GameObjectHandle GetOwner() const override { return owner_; }
  void Claim(const GameObjectHandle& ship) override { owner_ = ship; }
  void Release() override { owner_ = GameObjectHandle(); }
  int32_t GetState() const override { return command_; }
  oMatrix44 GetTransform() const override { return frame_; }
  oMatrix44 GetLandingFrame() const override { return frame_; }
  oMatrix44 GetDockFrame() const override { return frame_; }
  bool FitsLandingVolume(const oMatrix44& box, const oVector4& halfExtents) const override;
  void Command(int32_t command) override {
    command_ = command;
    ++commands_;
  }
  bool IsInPosition() const override { return true; }
  bool IsReadyForLaunch() const override { return command_ != 1; }

  void SetFrame(const oMatrix44& frame) { frame_ = frame; }
  uint32_t CommandCount() const { return commands_; }

 private:
  GameObjectHandle owner_;
  oMatrix44 frame_ = oMatrix44::Identity();
  int32_t command_ = 0;
  uint32_t commands_ = 0;
};

class StandInDockingStation final : public ComponentBase,
                                    public IStationDocking,
                                    public IDockingBay,
                                    public IDockingClearance,
                                    public IEntranceVolume,
                                    public ILocation {
 public:
  static constexpr const char* kClassName = "StandInDockingStation";
  static constexpr uint32_t kPoolElements = 8;
  static constexpr uint32_t kPadCount = 2;
  static constexpr float kAnswerDelay = 1.0f;

  StandInDockingStation(GameObject* owner, const void* data);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnDeactivated() override;
  bool Update(float dt);

  // The station's transform (the pads follow).
  void Place(const oMatrix44& transform);
  void SetAcceptsDocking(bool accepts) { accepts_ = accepts; }
  StandInLandingPad& Pad(uint32_t index) { return pads_[index]; }
  uint32_t PendingRequests() const { return static_cast<uint32_t>(pending_.size()); }

  // IStationDocking.
  GameObjectHandle TakePadWithFreeHangar() override;
  bool AcceptsDocking() const override { return accepts_; }
  GameObjectHandle FindNearestBay(const oMatrix44& shipTransform) const override;
  bool IsReady() const override { return true; }

  // IDockingBay.
  bool IsInsideInterior(const oVector4& position) const override;
  oVector4 GetVelocityAt(const oVector4& point) const override;
  oVector4 GetAngularVelocity() const override { return oVector4::Zero(); }
  void GetRailShape(float* radius, float* coneAngle) const override;
  float GetClosestRailPoint(const oVector4& position, oVector4* point) const override;
  GameObjectHandle GetEntranceMarker(const oMatrix44& shipTransform) const override;
  oVector4 GetDistanceTo(const oMatrix44& shipTransform) const override;
  LandingPad* GetPad(uint8_t number) const override;
  uint8_t GetNearestPadNumber(const oMatrix44& shipTransform) const override;

  // IDockingClearance.
  std::shared_ptr<DockingRequest> RequestDocking(const GameObjectHandle& station,
                                                 IDockingRequestListener* listener) override;

  // IEntranceVolume.
  oVector4 OffsetFrom(const oVector4& position) const override;

  // ILocation.
  bool IsValid() const override { return true; }
  void GetTransform(oMatrix44* out) const override { *out = transform_; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }

 private:
  struct Pending {
    std::weak_ptr<DockingRequest> request;
    IDockingRequestListener* listener = nullptr;
    GameObjectHandle ship;
    float elapsed = 0.0f;
  };
  void Answer(const Pending& pending);

  UpdateSlot slot_;
  oMatrix44 transform_ = oMatrix44::Identity();
  mutable StandInLandingPad pads_[kPadCount];
  std::vector<Pending> pending_;
  bool accepts_ = true;

  static const UpdatePass<StandInDockingStation, &StandInDockingStation::slot_, float, &StandInDockingStation::Update>
      kPass;
};
