// StandInDockingStation: a stand-in for a station with its docking
// controller until the stations' own layout builds them (named as a
// stand-in; the location's pad reservation service that the real
// controllers wait for is not built either). One object holds what a
// docking ship asks of a station: the station (IStationDocking, its list
// of controllers ILaunchBayList, its location), one docking controller
// (ILaunchBay, with the bay's IDockingBay) with two landing pads
// (ILaunchPad), an interior box and an entrance volume (IEntranceVolume);
// a ship placed docked at "a pad" of it is given the station object, which
// names itself as the pad's station (IParentLink).
//
// Geometry in the station's frame (its transform, set with Place): pad 0
// at (-50, 0, 0) and pad 1 at (50, 0, 0), each with its landing and dock
// frame at the pad (the station's axes), a landing volume 30 m wide and
// deep from 5 m below to 30 m above the pad; the interior the box of half
// extents (150, 60, 150) about the centre; the entrance the box of half
// extents (30, 30, 10) centred at (0, 0, 160). The bay is open (ships land
// without entering): HasEntrance is false, unless SetEnclosed makes it an
// enclosed bay, where ships land only once inside its interior.
//
// A docking request (ILaunchBay::RegisterDockingRequest) is answered 1 s
// later (GamePhaseHubB) through the ship's ILaunchBayClient: granted with
// the first pad that has no owner or is the ship's (the pad is given to
// the ship), refused when both are taken; a ship gone by then is
// forgotten. Pad hangar states are reached at once.
//
// Its presentation (IStation) has no services machine, videos or screens
// of its own: PlayWelcome and SetIdle switch a welcome flag that IsBusy
// reads; video requests are only counted (a video "plays" while it has a
// request, and has no wrapper); the listener flag, the listeners and the
// presentation flag are kept as IStation describes them. Its menu host
// has no user interface: no menu movie is ever ready, and the input
// listeners follow the switch. Game thread.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/objects/component_base.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/docking_bay.h"
#include "game/interfaces/entrance_volume.h"
#include "game/interfaces/launch_bay.h"
#include "game/interfaces/launch_pad.h"
#include "game/interfaces/parent_link.h"
#include "game/interfaces/station.h"
#include "game/interfaces/station_docking.h"
#include "game/stations/modules/station_menu_host.h"
#include "src/core/app/subscriber_hub.h"

class StandInLaunchPad final : public ILaunchPad {
 public:
  void SetPadIndex(uint8_t index) override { index_ = index; }
  uint8_t GetPadIndex() const override { return index_; }
  bool IsAvailable() const override { return !owner_.IsSet(); }
  bool IsTaken() const override { return owner_.IsSet(); }
  bool IsOccupied() const override { return owner_.IsSet(); }
  GameObjectHandle GetOwner() const override { return owner_; }
  void SetOwner(const GameObjectHandle& ship) override { owner_ = ship; }
  void ClearOwner() override { owner_ = GameObjectHandle(); }
  bool HasHangar() const override { return true; }
  bool IsInsideHangar() const override { return hangar_ == 1; }
  bool IsReadyForLanding() const override { return hangar_ != 1; }
  bool IsOutsideHangar() const override { return hangar_ != 1; }
  void RequestHangarState(uint8_t state) override {
    hangar_ = state;
    ++requests_;
  }
  uint8_t GetEffectiveHangarState() const override { return hangar_; }
  uint8_t GetHangarStatus() const override { return hangar_ < 3 ? hangar_ : 3; }
  const char* GetHangarStateName() const override { return ""; }
  oMatrix44 GetLandingPointInStation() const override { return local_; }
  oMatrix44 GetLandingPointWorld() const override { return frame_; }
  const char* GetLandingNodeName() const override { return ""; }
  const KinematicOutput* GetLandingNode() const override { return nullptr; }
  IKinematicRig* GetPadRig() const override { return nullptr; }
  void GetPadSize(float* width, float* length) const override;
  float GetHeightOffset() const override { return 0.0f; }
  bool IsFootprintOnPad(float width, float length, const oMatrix44& ship) const override;
  bool Fits(const oVector4& size) const override;
  bool OverlapsPadVolume(const oVector4& halfExtents, const oMatrix44& ship) const override;
  oMatrix44 GetHeightOffsetTransform() const override { return oMatrix44::Identity(); }
  oMatrix44 GetRaisedPointWorld() const override { return frame_; }
  oMatrix44 GetMarkerOffsetTransform() const override { return oMatrix44::Identity(); }
  oMatrix44 GetMarkerPointWorld() const override { return frame_; }
  oStringA DescribeLandingState() const override { return oStringA(); }
  oStringA DescribeHangarState() const override { return oStringA(); }
  void SetOutfittingLights(uint8_t value) override { (void)value; }

  void SetFrames(const oMatrix44& local, const oMatrix44& world) {
    local_ = local;
    frame_ = world;
  }
  uint32_t HangarRequests() const { return requests_; }

 private:
  GameObjectHandle owner_;
  oMatrix44 local_ = oMatrix44::Identity();
  oMatrix44 frame_ = oMatrix44::Identity();
  uint8_t index_ = 0xFF;
  uint8_t hangar_ = 0;
  uint32_t requests_ = 0;
};

class StandInDockingStation final : public ComponentBase,
                                    public IStationDocking,
                                    public ILaunchBayList,
                                    public ILaunchBay,
                                    public IDockingBay,
                                    public IEntranceVolume,
                                    public IParentLink,
                                    public IStation,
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
  void SetEnclosed(bool enclosed) { enclosed_ = enclosed; }
  void SetAcceptsDocking(bool accepts) { accepts_ = accepts; }
  StandInLaunchPad& Pad(uint32_t index) { return pads_[index]; }
  uint32_t PendingRequests() const { return static_cast<uint32_t>(pending_.size()); }

  // IStationDocking.
  GameObjectHandle TakePadWithFreeHangar() override;
  bool AcceptsDocking() const override { return accepts_; }
  GameObjectHandle FindNearestBay(const oMatrix44& shipTransform) const override;
  bool IsReady() const override { return true; }

  // ILaunchBayList.
  GameObjectHandle FirstWithAvailablePad() const override;

  // ILaunchBay.
  void RegisterDockingRequest(const GameObjectHandle& ship, uint32_t requestId) override;
  oMatrix44 GetPadWorldTransform(uint8_t pad) const override;
  bool HasEntrance() const override { return enclosed_; }
  bool IsInsideEntranceVolume(const oVector4& point) const override;
  uint8_t NearestPad(const oMatrix44& transform) const override;
  uint8_t FirstAvailablePad() const override;
  bool IsFullyReady() const override { return true; }
  ILaunchPad* GetPad(uint8_t pad) const override;

  // IDockingBay.
  bool IsInsideInterior(const oVector4& position) const override;
  oVector4 GetVelocityAt(const oVector4& point) const override;
  oVector4 GetAngularVelocity() const override { return oVector4::Zero(); }
  void GetRailShape(float* radius, float* coneAngle) const override;
  float GetClosestRailPoint(const oVector4& position, oVector4* point) const override;
  GameObjectHandle GetEntranceMarker(const oMatrix44& shipTransform) const override;
  oVector4 GetDistanceTo(const oMatrix44& shipTransform) const override;

  // IEntranceVolume.
  oVector4 OffsetFrom(const oVector4& position) const override;
  bool OverlapsBox(const oVector4& halfExtents, const oMatrix44& box) const override;

  // IParentLink: the object stands for its pads' objects too, whose
  // station it is.
  GameObjectHandle GetParent() const override { return GetOwnerHandle(); }

  // IStation.
  void PlayWelcome() override { welcome_ = true; }
  void SetIdle() override { welcome_ = false; }
  bool IsBusy() const override { return welcome_; }
  void RequestVideo(uint16_t symbol) override { ++videoRequests_[symbol]; }
  void ReleaseVideo(uint16_t symbol) override;
  bool IsVideoPlaying(uint16_t symbol) const override { return videoRequests_.count(symbol) != 0; }
  VideoWrapper* GetVideo(uint16_t symbol) const override {
    (void)symbol;
    return nullptr;
  }
  void SetScreensShown(bool shown) override { screensShown_ = shown; }
  bool AnyListenerActive() const override;
  void SetListenerFlag(bool flag) override;
  void AddListener(IStationListener* listener) override;
  void RemoveListener(IStationListener* listener) override;
  void SetFlag(bool flag) override { flag_ = flag; }
  bool GetFlag() const override { return flag_; }
  void AddMovieReference(const oSymbol& movie) override { menu_.AddMovieReference(movie); }
  void ReleaseMovieReference(const oSymbol& movie) override { menu_.ReleaseMovieReference(movie); }
  bool IsMovieReady(const oSymbol& movie) const override { return menu_.IsMovieReady(movie); }
  UIInterfaceRef* GetMovie(const oSymbol& movie) const override { return menu_.GetMovie(movie); }
  bool AnyListenerHoldingFocus() const override { return menu_.AnyListenerHoldingFocus(); }
  void SetInputEnabled(bool enabled) override { menu_.SetInputEnabled(enabled); }
  void AddInputListener(MenuInputListener* listener) override { menu_.AddInputListener(listener); }
  void RemoveInputListener(MenuInputListener* listener) override { menu_.RemoveInputListener(listener); }
  bool ScreensShown() const { return screensShown_; }

  // ILocation.
  bool IsValid() const override { return true; }
  void GetTransform(oMatrix44* out) const override { *out = transform_; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }

 private:
  struct Pending {
    GameObjectHandle ship;
    uint32_t id = 0;
    float elapsed = 0.0f;
  };
  void Answer(const Pending& pending);

  UpdateSlot slot_;
  oMatrix44 transform_ = oMatrix44::Identity();
  bool enclosed_ = false;
  mutable StandInLaunchPad pads_[kPadCount];
  std::vector<Pending> pending_;
  bool accepts_ = true;
  bool welcome_ = false;
  bool screensShown_ = false;
  bool listenerFlag_ = false;
  bool flag_ = false;
  std::map<uint16_t, uint32_t> videoRequests_;
  std::vector<IStationListener*> listeners_;
  StationMenuHost menu_{nullptr};

  static const UpdatePass<StandInDockingStation, &StandInDockingStation::slot_, float, &StandInDockingStation::Update>
      kPass;
};
