// DroneLauncherComponent: the component of a ship's drone launcher module
// object. It launches the ship's limpet drones through the ship's cargo
// hatch (the module "CargoHatch"): a launch takes one unit of "drones" out
// of the hold, tells the web API ("cargo/eject") when the local commander
// flies the ship signed in, opens the hatch, spawns a "DroneBase" object at
// the hatch's first eject bone, sends it out at 50 m/s along the bone's Y
// axis on top of the ship's velocity and programs it from the launcher
// data; while the ship's IDroneLaunchMode says targeted launch the drone
// is released to drift instead, and while an IDroneLaunchBlocker above the
// module blocks no drone leaves. The launch states, malfunctions, limits
// and cooldown are DroneLauncher's (drone_launcher.h); this component
// binds them to the ship, the hold, the hatch, the web request and the
// drone objects.
//
// The launcher data is the further module record of the module's item:
//
//   0  DroneType      u32  (1: a targeted drone)
//   4  MaxDrones      u32
//   8  LaunchSettingA f32  (the drone's largest distance from its owner)
//   12 LaunchSettingB f32  (the drone's time limit, s)
//   16 Cooldown       f32  (s)
//   20 ProgramValue   f32  (pursue and approach speed, m/s)
//   24 ProgramCount   u32  (pursue and approach turn rate, degrees/s)
//   28 PayloadItem    u32  (item key of the debris a drone leaves)
//   32 PayloadText    text (the debris name)
//   36 Range          f32  (m, to the target of a targeted drone)
//   40 ProgramLinkA   text
//   44 ProgramLinkB   text
//   48 ProgramFlag    u32  (hold time, s)
//   52 RandomMin      i32  (units siphoned, the bounds in either order)
//   56 RandomMax      i32
//
// The list of live drones is replicated; the authority removes a drone
// from it (RemoveDroneRemote, route 8) whichever machine hears that the
// drone finished. Game thread: the launcher pass runs on GamePhaseHubA.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/objects/component_base.h"
#include "engine/replication/remote_method.h"
#include "game/interfaces/drone_tasks.h"
#include "game/interfaces/fire_groups.h"
#include "game/interfaces/item_database.h"
#include "game/ship/flight/drone_launcher.h"
#include "game/ship_modules/cargo_hatch_requests.h"
#include "src/core/app/subscriber_hub.h"

class ICargoHatch;
class ICargoContainer;

namespace DroneLauncherLayout {
inline constexpr uint32_t kDroneType = 0;
inline constexpr uint32_t kMaxDrones = 4;
inline constexpr uint32_t kLaunchSettingA = 8;
inline constexpr uint32_t kLaunchSettingB = 12;
inline constexpr uint32_t kCooldown = 16;
inline constexpr uint32_t kProgramValue = 20;
inline constexpr uint32_t kProgramCount = 24;
inline constexpr uint32_t kPayloadItem = 28;
inline constexpr uint32_t kPayloadText = 32;
inline constexpr uint32_t kRange = 36;
inline constexpr uint32_t kProgramLinkA = 40;
inline constexpr uint32_t kProgramLinkB = 44;
inline constexpr uint32_t kProgramFlag = 48;
inline constexpr uint32_t kRandomMin = 52;
inline constexpr uint32_t kRandomMax = 56;
inline constexpr uint32_t kRecordBytes = 60;
}  // namespace DroneLauncherLayout

class DroneLauncherComponent final : public ComponentBase,
                                     public IDroneController,
                                     public IFireGroupTrigger,
                                     private DroneLauncherWorld {
 public:
  static constexpr const char* kClassName = "DroneLauncherComponent";
  // DJB2 of the lower-cased class name.
  static constexpr uint32_t kClassKey = 0x9C79D842u;
  static constexpr uint32_t kPoolElements = 8;
  static constexpr const char* kDronePrototype = "DroneBase";
  static constexpr const char* kHatchModule = "CargoHatch";

  DroneLauncherComponent(GameObject* owner, const void* data);
  ~DroneLauncherComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void GatherChangesAsAuthority() override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  void OnAuthorityGained() override { launcher_.ResetAuthority(); }
  void OnAuthorityLost() override { launcher_.ResetAuthority(); }

  // The launcher pass (never leaves the list).
  bool LauncherPass(float dt);

  // IDroneController: a finished drone leaves the list on the authority;
  // a drone is programmed again after an authority change; a drone made
  // elsewhere gets its payload.
  void DroneFinished(const GameObjectHandle& drone) override;
  void ConfigureDrone(const GameObjectHandle& drone) override { launcher_.ConfigureDrone(drone, true); }
  void SetupRemoteDrone(const GameObjectHandle& drone) override { SetupDrone(drone); }
  uint32_t GetCarried() const override { return DroneUnits(); }
  uint32_t GetActive() const override { return launcher_.GetActiveCount(); }
  uint32_t GetMaximumActive() const override { return launcher_.GetMaxDrones(); }
  bool IsLaunching() const override { return launcher_.IsOpening(); }
  float GetLaunchRange() const override { return data_.range; }
  bool IsLaunchBlockedByFine() const { return launcher_.IsLaunchBlockedByFine(); }

  // IFireGroupTrigger.
  bool IsTriggerable() const override { return true; }
  void Fire(bool pressed) override { launcher_.Fire(pressed); }
  void SetInCurrentGroup(bool inGroup) override { (void)inGroup; }

  // The authority's removal of a listed drone.
  void RemoveDroneRemote(const GameObjectHandle& drone) { launcher_.RemoveDroneRemote(drone); }
  // The payload item and text handed to the drone.
  void SetupDrone(const GameObjectHandle& drone);

  const DroneLauncher& Launcher() const { return launcher_; }
  const DroneLauncherData& Data() const { return data_; }
  const ItemHandle& PayloadItem() const { return payloadItem_; }
  const oStringA& PayloadText() const { return payloadText_; }
  bool IsOffline() const { return offline_; }
  // The "cargo/eject" report is out and has not ended yet (advancing it;
  // the launcher reads its outcome in its next pass).
  bool AwaitsServer() {
    return requests_ != nullptr && requests_->IsPending(CargoHatchRequests::kEject) &&
           !requests_->HasEnded(CargoHatchRequests::kEject);
  }
  // The web request (tests give their own).
  void SetRequests(std::unique_ptr<CargoHatchRequests> requests) { requests_ = std::move(requests); }

  UpdateSlot slot_;

 private:
  // DroneLauncherWorld.
  bool HatchPresent() const override;
  bool HatchBusy() const override;
  bool HatchOpen() const override;
  void OpenHatch() override;
  void CloseHatch() override;
  uint32_t DroneUnits() const override;
  bool TakeDroneUnit() override;
  void ReturnDroneUnit() override;
  bool Offline() const override { return offline_; }
  bool SignedIn() const override;
  void SendEjectReport() override;
  Report PollEjectReport() override;
  void CancelEjectReport() override;
  bool ModuleWorking() const override;
  bool MalfunctionActive(const char* name) const override;
  GameObjectHandle TargetWithin(float range) const override;
  bool TargetedLaunch() const override;
  bool FineReported(int32_t check) const override;
  bool LaunchBlocked() const override;
  GameObjectHandle SpawnDrone() override;
  void ProgramDrone(const GameObjectHandle& drone, const DroneProgram& program,
                    const GameObjectHandle& target) override;
  void AimDrone(const GameObjectHandle& drone, const GameObjectHandle& target) override;
  void ShutDownDrone(const GameObjectHandle& drone) override;
  void DronesChanged() override;

  void ReadLauncherData();
  GameObjectHandle ShipHandle() const;
  ICargoHatch* Hatch() const;
  ICargoContainer* Hold() const;

  DroneLauncherData data_;
  DroneLauncher launcher_;
  ItemHandle payloadItem_;
  oStringA payloadText_;
  oStringA linkA_;
  oStringA linkB_;
  CargoEntry takenUnit_;
  std::unique_ptr<CargoHatchRequests> requests_;
  bool offline_ = false;
  bool subscribed_ = false;
  TypedRemoteMethod<GameObjectHandle>* removeMethod_ = nullptr;

  static const UpdatePass<DroneLauncherComponent, &DroneLauncherComponent::slot_, float,
                          &DroneLauncherComponent::LauncherPass>
      kPass;
};
