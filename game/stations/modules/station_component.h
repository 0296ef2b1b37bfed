// StationComponent (key 0x948CF69A): the main component of a station
// object. It binds the station to its item, gives it its faction, makes the
// station's services object (the host of the docked-services machine
// "StationServicesRefName", asked only while that object exists and is not
// being torn down), turns the station's rig controls in step with
// the server clock so that every machine shows the same angle without
// traffic, keeps the rig at the station's location and plays the station's
// videos and hosts the docked services' menu movies and input listeners
// (IStation; the movies open through the user interface its object finds
// when the first one is asked for).
//
// Prototype data: two words, then the item name, the faction name
// (optional) and the services object's definition name (optional), three
// text slots at offsets 8, 12 and 16. Item record: see
// station_item_record.h.
//
// The turn: at the first frame the angle is (fmod(t, P) / P - 0.5) x 2 pi
// for the server time t and the period P of the item's revolutions per
// minute; from then on a local clock runs at a rate that moves towards 1.1
// or 0.9 (or in proportion within the tolerance) until it agrees with the
// server again (station_motion::StationClock). The server time is the
// network time, else the web API's whole seconds; without either the
// station does not turn that frame.
//
// Videos: counted requests by 16-bit symbol; each frame an entry with
// requests gets a wrapper (state 3 -> 0), starts once ready (0 -> 1) or
// again (2 -> 1); an entry without requests stops (1 -> 2), waits for its
// wrapper to stop (2 -> 3) and is dropped (0 or 3). At teardown every
// entry is stepped so, one step a pass, and the station waits ("Waiting for
// container 'm_movieWrappers' ...") until none is left.
//
// The station joins its location's station list (ISpaceLocationRegistry in
// its ancestors) when initialised and leaves it when stopped, or at
// teardown when it never went live. Each frame it tests the local
// player's ship against the nearest launch bay of its own ILaunchBayList:
// inside the entrance volume scaled by 1.05 and inside the inner region;
// the rig's shared flag is (not inside, or inner) and the location
// lighting's override is wanted while the ship is inside the unscaled
// volume. Locked, both flags read true, the shared flag is set and no
// override is wanted; with no ship the override is not wanted either; with
// no list, no entry or no bay nothing more happens. Game thread.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/activities/bound_interface.h"
#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/station.h"
#include "game/stations/modules/station_menu_host.h"
#include "game/stations/modules/station_motion_rules.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/text/string.h"

class StationComponent final : public ComponentBase, public IStation, public IStationRotation {
 public:
  static constexpr const char* kClassName = "StationComponent";
  static constexpr uint32_t kClassKey = 0x948CF69Au;
  static constexpr uint32_t kPoolElements = 20;
  // The docking volume the player's ship is tested against: the nearest
  // launch bay's entrance volume scaled by this (the lighting's override
  // takes the volume itself).
  static constexpr float kDockingVolumeScale = 1.05f;
  // "Station '<name>': modules <n>, pads <m>, ready" once the station is
  // live, at this log level.
  static constexpr uint32_t kReadyLogLevel = 2;

  enum VideoState : int32_t { kVideoCreated = 0, kVideoPlaying = 1, kVideoStopping = 2, kVideoToCreate = 3 };

  StationComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  ~StationComponent() override;

  // IStation.
  void PlayWelcome() override;
  void SetIdle() override;
  bool IsBusy() const override;
  void RequestVideo(uint16_t symbol) override;
  void ReleaseVideo(uint16_t symbol) override;
  bool IsVideoPlaying(uint16_t symbol) const override;
  VideoWrapper* GetVideo(uint16_t symbol) const override;
  void SetScreensShown(bool shown) override { screensShown_ = shown; }
  bool AnyListenerActive() const override;
  void SetListenerFlag(bool flag) override;
  void AddListener(IStationListener* listener) override;
  void RemoveListener(IStationListener* listener) override;
  void SetFlag(bool flag) override { flag_ = flag; }
  bool GetFlag() const override { return flag_; }
  void AddMovieReference(const oSymbol& movie) override;
  void ReleaseMovieReference(const oSymbol& movie) override { menu_.ReleaseMovieReference(movie); }
  bool IsMovieReady(const oSymbol& movie) const override { return menu_.IsMovieReady(movie); }
  UIInterfaceRef* GetMovie(const oSymbol& movie) const override { return menu_.GetMovie(movie); }
  bool AnyListenerHoldingFocus() const override { return menu_.AnyListenerHoldingFocus(); }
  void SetInputEnabled(bool enabled) override { menu_.SetInputEnabled(enabled); }
  void AddInputListener(MenuInputListener* listener) override { menu_.AddInputListener(listener); }
  void RemoveInputListener(MenuInputListener* listener) override { menu_.RemoveInputListener(listener); }

  // IStationRotation.
  bool IsShipInDockingVolume() const override { return inDockingVolume_; }
  bool IsShipInInnerRegion() const override { return inInnerRegion_; }
  bool IsUnlocked() const override { return lockCount_ == 0; }
  void LimitSpeed(float revolutionsPerMinute) override;
  float GetSpeed() const override { return speed_; }
  float GetEffectiveSpeed() const override { return speed_ * clock_.Rate(); }
  float GetAngle() const override { return angle_; }
  void Lock(bool lock) override;
  // The item's listed names in turn, wrapping to the first; null when the
  // list is empty.
  const char* NextListedName();
  // The item's vector, (1, 1, 1, 1) when it has none.
  oVector4 GetItemVector() const;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  void OnSecondaryOn() override;
  void OnSecondaryOff() override;
  void OnAuthorityChecked() override;
  void OnAuthorityLost() override { localAuthority_ = false; }
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  bool ReadinessPhase3(ReadinessReporter& reporter) override;

  bool RotationUpdate(float dt);
  bool ScreensUpdate(float dt);
  bool ProximityUpdate(float dt);
  bool RigUpdate(float dt);

  const ItemHandle& Item() const { return item_; }
  const GameObjectHandle& ServicesObject() const { return services_; }
  uint32_t RotationControlCount() const { return static_cast<uint32_t>(controls_.size()); }
  const station_motion::StationClock& Clock() const { return clock_; }
  // The video entry's state (-1 when there is none) and request count.
  int32_t VideoStateOf(uint16_t symbol) const;
  int32_t VideoRequests(uint16_t symbol) const;

 private:
  struct Video {
    VideoWrapper* wrapper = nullptr;
    int32_t count = 0;
    int32_t state = kVideoToCreate;
  };
  const char* DataText(uint32_t offset) const;
  // The services machine while its object is there; null otherwise.
  const BoundInterface* ServicesMachine() const;
  // Seconds of the server clock; false when no clock is there.
  bool ServerSeconds(double* out) const;
  void PlaceRig();
  // One step of every video entry (drain: as though none had requests).
  void StepVideos(bool drain);
  void DropVideos();
  // Takes the station off the location's station list (once).
  void LeaveLocation();
  void LogReady() const;

  SubscriberSlot rotationSlot_;
  SubscriberSlot screensSlot_;
  SubscriberSlot proximitySlot_;
  SubscriberSlot rigSlot_;
  bool subscribed_ = false;
  bool proximitySubscribed_ = false;

  ItemHandle item_;
  ItemDataRef itemData_;
  uint32_t lockCount_ = 0;
  BoundInterface stationMachine_;
  BoundInterface servicesMachine_;
  GameObjectHandle services_;
  bool localAuthority_ = false;
  bool rigReady_ = false;
  float angle_ = 0.0f;
  station_motion::StationClock clock_;
  std::vector<float*> controls_;
  std::vector<oStringA> listedNames_;
  uint32_t nextListed_ = 0;
  oVector4 itemVector_ = oVector4(1.0f, 1.0f, 1.0f, 1.0f);
  float speed_ = 0.0f;
  bool inDockingVolume_ = true;
  bool inInnerRegion_ = true;
  std::map<uint16_t, Video> videos_;
  bool screensShown_ = false;
  bool listenerFlag_ = false;
  std::vector<IStationListener*> listeners_;
  bool flag_ = false;
  StationMenuHost menu_{nullptr};
  bool registered_ = false;

  using Pass = UpdatePass<StationComponent, &StationComponent::rotationSlot_, float, &StationComponent::RotationUpdate>;
  static const Pass kRotationPass;
  static const UpdatePass<StationComponent, &StationComponent::screensSlot_, float, &StationComponent::ScreensUpdate>
      kScreensPass;
  static const UpdatePass<StationComponent, &StationComponent::proximitySlot_, float,
                          &StationComponent::ProximityUpdate>
      kProximityPass;
  static const UpdatePass<StationComponent, &StationComponent::rigSlot_, float, &StationComponent::RigUpdate> kRigPass;
};
