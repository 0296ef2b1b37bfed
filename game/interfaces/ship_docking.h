// IShipDocking: a ship's docking state as the flight components ask it
// (declared minimal here for the docking component to extend). Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

class IDockingBay;
class ILaunchPad;

class IShipDocking {
 public:
  static constexpr const char* kInterfaceName = "IShipDocking";

  // Settled on a pad (docking states 4 to 8).
  virtual bool IsLanded() const = 0;
  virtual bool IsInsideStation() const = 0;
  // Flying the approach to an assigned pad.
  virtual bool IsApproaching() const = 0;
  // Leaving the pad (docking states 8 and 9).
  virtual bool IsLaunching() const = 0;
  // The docking state (0: not docking; 5 to 8 while docked or about to
  // be: the landing gear is held down).
  virtual int32_t GetDockingState() const { return 0; }
  // The ship holds a pad of its station.
  virtual bool HasPadAssignment() const { return false; }
  // Where the ship sits docked (the pad's transform); false when unknown.
  virtual bool GetDockedTransform(oMatrix44* out) const {
    (void)out;
    return false;
  }
  // The object the ship is docked with (empty: none).
  virtual GameObjectHandle GetStation() const { return GameObjectHandle(); }
  // The ship's surroundings hold air (its cockpit breathes whatever its
  // life support does), and the flag of the station it is docked with
  // (set: the ship counts as docked while landed, else only in docking
  // states 6 and 7).
  virtual bool IsInSealedSurroundings() const { return false; }
  virtual bool GetStationFlag() const { return false; }
  // The station nearest the ship that accepts docking and its docking bay
  // nearest the ship; false (both left as they are) when there is none.
  virtual bool FindNearestStation(GameObjectHandle* station, GameObjectHandle* bay) const {
    (void)station;
    (void)bay;
    return false;
  }
  // Passing through the pad's hangar without settling on it.
  virtual bool IsSkipping() const { return false; }
  // Inside a station's docking area (where ships neither flee nor
  // retaliate).
  virtual bool IsInsideStationZone() const { return false; }
  // The pad the ship's docking holds (0xFF: none).
  virtual uint8_t GetAssignedPadIndex() const { return 0xFF; }
  // The notice that other traffic waits for the ship to move off its pad.
  virtual bool HasTrafficNotice() const { return false; }
  virtual void SetTrafficNotice(bool on) { (void)on; }
  // The pad under the ship is about to move into or out of its hangar.
  virtual void OnPadMoveImminent() {}
  // What the cockpit shows of the docking: the mode (1 none, 2 the
  // approach, 3 docked with services), the seconds left of the approach
  // and of leaving, the two approach figures (the closing speed and its
  // share of the allowed speed) and the pad's position relative to the
  // ship, and the services state (0 or 2 on the surface, 1 in the hangar,
  // others moving).
  virtual int32_t GetDockingMode() const { return 0; }
  virtual float GetApproachTimeLeft() const { return 0.0f; }
  virtual float GetLeaveTimeLeft() const { return 0.0f; }
  virtual void GetApproachFigures(float* speed, float* share) const {
    *speed = 0.0f;
    *share = 0.0f;
  }
  virtual void GetPadPosition(float out[3]) const { out[0] = out[1] = out[2] = 0.0f; }
  virtual int32_t GetServicesState() const { return 0; }
  // The pilot asks for the station's services to open (or to close them).
  virtual void RequestOpenServices(bool open) { (void)open; }
  // The station's landing light is on (the cockpit counts it as a popup)
  // and its welcome message shows.
  virtual bool IsStationLightOn() const { return false; }
  virtual bool IsStationWelcomeShowing() const { return false; }
  // A spawned ship starts in the hangar of the pad (the docking owner
  // builds it; a ship without one stays where it is).
  virtual void PlaceDockedAtPad(const GameObjectHandle& pad) { (void)pad; }
  // While docked: the market id of the station the ship is docked at (0:
  // none known), and the bytes of the docked state that a save carries for
  // the docking to restore (the docking alone reads them; none here).
  virtual uint64_t GetDockedMarketId() const { return 0; }
  virtual std::vector<uint8_t> GetDockedStateBytes() const { return {}; }

  // The docking component's own operations (the names above stand for
  // the state, the pad number, the time left to land and to leave, the
  // landing speed with the descent ratio, the pad-space position and the
  // docking status).
  // Docked on the pad (states 5 to 8).
  virtual bool IsDocked() const { return false; }
  // The flight state as the cockpit's focus keys ask it: busy (a docking
  // step runs, the focus keys wait) and ready (the ship takes panel
  // states).
  virtual bool IsFlightStateBusy() const { return false; }
  virtual bool IsFlightStateReady() const { return true; }
  virtual bool IsInsideAnyStation() const { return false; }
  // The station's object id (0 when it is not live).
  virtual uint64_t GetStationId() const { return 0; }
  virtual ILaunchPad* GetPad() const { return nullptr; }
  virtual IDockingBay* GetDockingBay() const { return nullptr; }
  // Sets the ship to launch from a pad of the station that has a free
  // hangar; false unless the station is live.
  virtual bool PrepareLaunchFrom(const GameObjectHandle& station) {
    (void)station;
    return false;
  }
  // Asks the station for permission at once (no checks); false unless the
  // station is live and takes requests.
  virtual bool RequestDockingAt(const GameObjectHandle& station) {
    (void)station;
    return false;
  }
  // Back to no docking: the pad released, the request dropped.
  virtual void ClearDockingState() {}
  // The ship flies inside the station (its interior's rules apply).
  virtual void SetInteriorFlight(bool inside) { (void)inside; }
  virtual uint8_t GetHeldFlag() const { return 0; }
  virtual void SetHeldFlag(uint8_t flag) { (void)flag; }
  // The world transform of the ship's docking reference point.
  virtual void GetReferenceTransform(oMatrix44* out) const { *out = oMatrix44::Identity(); }
  // Where the approach heads: the pad (isPad) or the station's entrance.
  virtual bool GetApproachTarget(oVector4* position, bool* isPad) const {
    (void)position;
    *isPad = false;
    return false;
  }
  virtual bool GetLandingGearWarned() const { return false; }
  virtual void SetStationLightA(bool on) { (void)on; }
  virtual void SetStationLightB(bool on) { (void)on; }
  virtual void RequestWelcome(bool on) { (void)on; }
  // The assigned pad's state; 3 when there is none.
  virtual int32_t GetPadState() const { return 3; }
  virtual bool HasRequest() const { return false; }
  // Sends a byte to the ship's authority (kept here too when it was sent).
  virtual bool SetRemoteByte(uint8_t value) {
    (void)value;
    return false;
  }
  virtual uint8_t GetRemoteByte() const { return 0; }
  virtual void AckGrantNotice() {}
  // (largest request distance, 0, 0, 0).
  virtual void GetMaxRequestDistance(oVector4* out) const { *out = oVector4(0.0f, 0.0f, 0.0f, 0.0f); }

 protected:
  ~IShipDocking() = default;
};
