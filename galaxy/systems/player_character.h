// IPlayerCharacter: a player character object as the scene, the
// customisation commands and the game's subsystems see it: its ship, its
// placement, its commander (id, name, whether the web API knows it) and its
// character number. One declaration for the galaxy band and the game; the
// commander subsystem implements it (game/commander's CharacterComponent):
// besides the above, its kind (0 = the local placeholder, not yet ready),
// its identity setters, the bounties and fines that factions hold against
// the commander (kept by faction id, active and inactive), the crimes it
// reports and its hyperspace permits. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/body_frame_location.h"
#include "src/core/maths/vector.h"
#include "src/core/text/string.h"

// A fine a faction holds against the commander: its value, a flag word and
// its expiry in server seconds.
struct CharacterFine {
  static constexpr uint64_t kNoExpiry = 4294967295ull;
  uint32_t value = 0;
  uint32_t word = 0;
  uint64_t expiry = kNoExpiry;
};

// Where the player starts: the body's address and a second word, then three
// rotation rows and a position row (doubles, metres from the body).
struct StartingLocationRecord {
  uint64_t words[2] = {0, 0};
  double rows[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

class IPlayerCharacter {
 public:
  static constexpr const char* kInterfaceName = "IPlayerCharacter";

  // The character's ship; false, leaving *out, when it has none.
  virtual bool GetShip(GameObjectHandle* out) const {
    const GameObjectHandle ship = GetCurrentShip();
    if (!ship.IsSet()) return false;
    *out = ship;
    return true;
  }
  // Set while the character enters a location with its ship, and the
  // motion its ship is to enter with (x: the distance the ship glides in);
  // false, leaving *out, when there is none.
  virtual bool GetEntryFlag() const { return false; }
  virtual bool GetPendingEntryMotion(oVector4* out) const {
    (void)out;
    return false;
  }
  // The character's ship arrives from a hyperspace jump (its supercruise
  // form bursts in).
  virtual bool GetHyperspaceArrivalFlag() const { return false; }
  // The character's current ship (empty when none).
  virtual GameObjectHandle GetCurrentShip() const { return GameObjectHandle(); }
  // The character's "PointOfFocus" object in the location it is in (empty
  // when none).
  virtual GameObjectHandle GetPointOfFocus() const { return GameObjectHandle(); }
  // Tells the character which ship it is in (a ship's control announces
  // itself to its pilot's character on the other machines).
  virtual void SetCurrentShip(const GameObjectHandle& ship) { (void)ship; }
  // Places the character (and its ship) at a location.
  virtual void PlaceAt(const BodyFrameLocation& location) { (void)location; }
  // Whether the commander id is known yet, and the id.
  virtual bool HasCommanderId() const { return false; }
  // The user id of the player behind the character (-1: none known).
  virtual int32_t GetUserId() const { return -1; }
  virtual uint64_t GetCommanderId() const { return ~0ull; }
  // The commander's name (empty until known).
  virtual const oStringA& GetCommanderName() const {
    static const oStringA empty;
    return empty;
  }
  // The character's replicated number; -1 until set.
  virtual int32_t GetCharacterNumber() const { return -1; }
  // The web API keeps this commander (its changes are confirmed there).
  virtual bool IsServerCommander() const { return false; }
  // The replication sessions the character shares with the peers of its
  // location, to which objects created there are added; null when the
  // character keeps none.
  virtual const std::vector<SessionHandle>* GetSessionMap() const { return nullptr; }
  // Where the character's ship record places its ship (unset when it has
  // no place).
  virtual BodyFrameLocation GetShipLocation() const { return BodyFrameLocation(); }
  // The hull item names of the character's ship record: its name and its
  // second name (empty when the character keeps no record).
  virtual void GetShipRecordNames(oStringA* name, oStringA* secondName) const {
    (void)name;
    (void)secondName;
  }
  // The jump destination: the target system's address (the low 55 bits
  // used) and the arrival frame. False, leaving *out, while the character
  // keeps none.
  virtual bool GetJumpDestination(BodyReference* out) const {
    (void)out;
    return false;
  }
  virtual void SetJumpDestination(const BodyReference& destination) { (void)destination; }

  // Whether this is the character the host holds for the local player.
  virtual bool IsLocalCharacter() const { return false; }
  // Whether the local player's completed scans are reported to the law.
  virtual bool AllowsScanReports() const { return true; }
  // The character kind; 0 is the local placeholder, which is not ready.
  virtual uint8_t GetKind() const { return 0; }
  virtual void SetKind(uint8_t kind) { (void)kind; }
  // The pilot's voice: one of the character's two voice values, chosen by
  // the player's "pilot is female" option.
  virtual uint32_t GetVoice() const { return 0; }
  // In a multiplayer game, moves the start place's origin by up to the
  // radius along each axis.
  virtual void RandomiseStartLocation(float radius) { (void)radius; }
  virtual void SetName(const oStringA& name) { (void)name; }
  virtual void SetCommanderId(uint64_t id) { (void)id; }
  // The danger-or-death flag of the commander record.
  virtual bool GetInDangerOrDead() const { return false; }
  // The character's flag its ship shows to every machine.
  virtual bool GetStatusFlag() const { return false; }
  virtual void SetInDangerOrDead(bool value) { (void)value; }
  // The flag that lets ambient interdictions come after the character's
  // ship (set elsewhere; false until then).
  virtual bool GetInterdictionFlag() const { return false; }
  virtual void SetInterdictionFlag(bool value) { (void)value; }

  // Reports a crime (to the server, for a commander with an id) and adds its
  // provisional fine and bounty; the server's reply corrects them.
  virtual void CommitCrime(const oStringA& crimeType, uint32_t fine, uint32_t bounty, uint64_t factionId,
                           uint64_t minorFactionId, uint64_t victimFactionId) {
    (void)crimeType;
    (void)fine;
    (void)bounty;
    (void)factionId;
    (void)minorFactionId;
    (void)victimFactionId;
  }
  virtual void AddBountyAndFine(uint64_t factionId, uint32_t fine, uint32_t bounty) {
    (void)factionId;
    (void)fine;
    (void)bounty;
  }
  // A faction's bounty in the active (or inactive) map; 0 when absent.
  virtual uint32_t GetBounty(uint64_t factionId, bool active) const {
    (void)factionId;
    (void)active;
    return 0;
  }
  virtual void RemoveBounty(uint64_t factionId, bool active) {
    (void)factionId;
    (void)active;
  }
  virtual uint64_t GetTotalBounty() const { return 0; }
  virtual void ClearActiveBounties() {}
  // Appends the factions of the active bounties not already in ids.
  virtual void CollectWantedFactions(std::vector<uint64_t>& ids) const { (void)ids; }
  virtual CharacterFine GetFine(uint64_t factionId, bool active) const {
    (void)factionId;
    (void)active;
    return CharacterFine();
  }
  virtual void RemoveFine(uint64_t factionId, bool active) {
    (void)factionId;
    (void)active;
  }
  virtual uint32_t GetFineTotal() const { return 0; }
  // Moves the active bounties and fines into the inactive ones.
  virtual void ClearOnDeath() {}
  virtual void AddSystemPermit(uint16_t permit) { (void)permit; }
  virtual void AddRegionPermit(uint16_t permit) { (void)permit; }
  virtual const std::vector<uint16_t>* GetSystemPermits() const { return nullptr; }
  virtual const std::vector<uint16_t>* GetRegionPermits() const { return nullptr; }

  // What the game flow asks of the player's character (the commander
  // subsystem answers; these defaults are a character without a flow).
  // Ready once its commander's data have loaded.
  virtual bool IsReady() const { return true; }
  // Whether the commander can be saved now.
  virtual bool CanBeSaved() const { return false; }
  // Where and with which ship the player starts.
  virtual void SetStartingLocation(const StartingLocationRecord& record, uint32_t flag) {
    (void)record;
    (void)flag;
  }
  virtual void SetStartingShip(const oStringA& first, const oStringA& second) {
    (void)first;
    (void)second;
  }
  virtual void ApplyStartRandomness(const float randomness[4]) { (void)randomness; }
  // The travel flags: in supercruise, just out of a jump, arrived from
  // supercruise.
  virtual bool IsInSupercruise() const { return false; }
  virtual bool IsJumpExit() const { return false; }
  virtual bool IsArrivedFromSupercruise() const { return false; }
  // The star system the character is in (55 bits, 0 when none).
  virtual uint64_t GetCurrentSystemAddress() const { return 0; }
  // Entering a location: the previous one is shut down, the character's
  // ship and its point of focus are given the destination.
  virtual void OnPreviousLocationShutdown() {}
  virtual void SetShipDestination(const GameObjectHandle& location) { (void)location; }
  virtual void SetFocusDestination(const GameObjectHandle& location) { (void)location; }
  // The character's point of focus (empty when none).
  virtual GameObjectHandle GetFocusObject() const { return GameObjectHandle(); }
  // Leaving: the ship begins to leave, then the ship and the in-flight
  // state are let go.
  virtual void BeginLeaving() {}
  virtual void ReleaseShip() {}
  virtual void ReleaseInFlightState() {}
  virtual void ClearInGameData() {}
  // The character's ship was destroyed (1), and by whose pilot (empty:
  // no killer recorded); told by the ship on its authority.
  virtual void SetShipDestroyed(int32_t value) { (void)value; }
  virtual void SetKilledBy(const GameObjectHandle& killer) { (void)killer; }

  // Leaving supercruise: the velocity, spin and shake the ship comes out
  // with, the character's events and saved ship state, the last location
  // record (-1: none), the character's location object, the object it
  // dropped at (and one offered to drop at), the transition to the exit
  // frame (its destination id, the three values and the flag, whether an
  // interdiction pulled it out), the emergency flag and the distance kept
  // from the body it came out at.
  virtual void SetExitVelocity(const oVector3d& velocity) { (void)velocity; }
  virtual void SetExitSpin(const oVector3d& spin) { (void)spin; }
  virtual void SetExitShake(float shake) { (void)shake; }
  virtual void OnEvent(const char* name) { (void)name; }
  virtual void SaveShipState(int32_t reason) { (void)reason; }
  virtual void SetLastLocationId(int32_t id) { (void)id; }
  virtual GameObjectHandle GetLocationHandle() const { return GameObjectHandle(); }
  virtual void SetDropTarget(const GameObjectHandle& target) { (void)target; }
  virtual void OfferDropTarget(const GameObjectHandle& wake) { (void)wake; }
  virtual void EnterTransition(const BodyFrameLocation& exitFrame, uint64_t id, const float values[3], int32_t kind,
                               bool interdicted) {
    (void)exitFrame;
    (void)id;
    (void)values;
    (void)kind;
    (void)interdicted;
  }
  virtual void SetEmergencyExit(bool emergency) { (void)emergency; }
  // An interdiction the character's ship won.
  virtual void AddInterdictionCount() {}
  // The interdictions counted since the commander's ship last arrived from
  // hyperspace.
  virtual uint32_t GetInterdictionCount() const { return 0; }
  // The mark an interdicting police or military scanner leaves on the
  // commander (the hyperspace arrival of the commander's ship clears it).
  virtual void SetLawEnforcementScanMark(bool marked) { (void)marked; }
  virtual bool GetLawEnforcementScanMark() const { return false; }
  // The commander's combat rank (0 for none).
  virtual int32_t GetCombatRank() const { return 0; }
  // The standing towards a faction (-100 to 100); false without faction
  // data.
  virtual bool GetFactionStanding(uint64_t faction, float* standing) const {
    (void)faction;
    (void)standing;
    return false;
  }
  virtual void SetExitDistance(double distance, int32_t kind) {
    (void)distance;
    (void)kind;
  }

  // The frame shift drive's calls: the longer cooldown after an arrival;
  // the place saved at a departure (the destination, its system address,
  // a text and the four travel flags: in supercruise, out of a jump,
  // entering, last); the object an arrival refers to (a wake of the ship
  // the character followed); the character's own wake; and the two state
  // notices sent once the ship is in normal space.
  virtual bool GetSecondCooldownFlag() const { return false; }
  virtual void SetSavedLocation(const BodyFrameLocation& location, uint64_t address, const oStringA& text,
                                bool inSupercruise, bool hyperspaceArrival, bool entry, bool last) {
    (void)location, (void)address, (void)text, (void)inSupercruise, (void)hyperspaceArrival, (void)entry, (void)last;
  }
  virtual GameObjectHandle GetArrivalObject() const { return GameObjectHandle(); }
  virtual void SetArrivalObject(const GameObjectHandle& object) { (void)object; }
  virtual GameObjectHandle GetOwnWake() const { return GameObjectHandle(); }
  virtual void SetOwnWake(const GameObjectHandle& wake) { (void)wake; }
  virtual void SendStateValue(int32_t value) { (void)value; }
  virtual void SendStateReset() {}
  // The prototype of the character's crew figure in a cockpit: one of the
  // two named by the character's definition, as the character's flag
  // chooses (empty when it names none).
  virtual oStringA GetCrewPrototype() const { return oStringA(); }

 protected:
  ~IPlayerCharacter() = default;
};
