// CharacterComponent: the commander component of the player character
// object (prototype "PlayerCharacter"). It holds the commander's name and
// 64-bit id, the character kind and player index, the current ship, the
// location with the ship's saved record, the owned ships, the bounties and
// fines factions hold against the commander, the hyperspace permits and
// the statistics read from the server, and implements IPlayerCharacter for
// the rest of the game.
//
// Replicated: the name, the commander id ("uint64"), both bounty maps
// ("T_JurisdictionBounties"), the player index, the accepted flag ("bool")
// and the second counter.
//
// Crimes: a commander with an id reports each crime with its own
// crime/commit request; the provisional fine and bounty are added at once
// and the reply ("value" and "type") corrects them: the amount is raised by
// the reply's value and lowered by the provisional one, never below 0.
// Statistics are fetched at most every 600 s (at once the first time, or
// when an update was asked for).
//
// Each frame the current ship's danger state is compared with the last one
// reported; a change is reported (PUT "1.5/vantor/commander", "inDanger="
// 1 or 0) for a commander with an id. Once the peer record of the owning
// machine is ready and the character has a ship, the peer's identity (name,
// commander id, permits) is adopted once; when it differs from the
// character's own, the mismatch goes to the telemetry under
// kPeerIdentityEventCode (PeerIdentityReport).
//
// Game thread; the per-frame update runs in the frame-update hub.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "engine/replication/remote_method.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/star_system.h"
#include "game/commander/commander_save_component.h"
#include "game/commander/jurisdiction_bounties.h"
#include "game/commander/location_record.h"
#include "game/commander/ship_builder.h"
#include "game/interfaces/commander_record.h"
#include "game/interfaces/commander_statistics.h"
#include "game/interfaces/owned_ships.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"

class CommanderDeathRequest;
class CommanderStatsRequest;
class CrimeCommitRequest;
namespace oWeb {
class IWebApiLogin;
class WebApiConnection;
}  // namespace oWeb
struct CommanderRecord;
struct PlayerPeerRecord;

// Reads the statistics reply ("stats" with its "group" elements) into the
// groups, emptied first; groups named "medals" and items of types other
// than "credits" and "number" are skipped. False when the reply does not
// parse or has no "stats".
bool ReadStatsReply(const oStringA& reply, std::vector<StatGroup>& groups);

// The text reporting a peer identity that differs from the character's:
// "&id1=" own id "&name1_16=" own name in hexadecimal "&id2=" peer id
// "&name2_16=" peer name in hexadecimal "&ip=" the peer machine's address
// "&srv=" the server's address (decimal numbers).
oStringA PeerIdentityReport(uint64_t ownId, const oStringA& ownName, uint64_t peerId, const oStringA& peerName,
                            uint32_t peerAddress, uint32_t serverAddress);

class CharacterComponent final : public ComponentBase,
                                 public IPlayerCharacter,
                                 public IOwnedShips,
                                 public ICommanderStatistics,
                                 public ICommanderRecordSubscriber {
 public:
  static constexpr const char* kInterfaceName = "CharacterComponent";
  static constexpr const char* kClassName = "CharacterComponent";
  static constexpr uint32_t kClassKey = 0x7DE0DB45;
  static constexpr const char* kUndefinedName = "--UndefinedCharacterName--";
  static constexpr float kStatsNeverFetched = 3.4028235e38f;
  static constexpr float kStatsInterval = 600.0f;
  static constexpr uint32_t kFineLifetime = 86400;
  static constexpr const char* kFocusPrototype = "PointOfFocus";
  static constexpr uint32_t kPeerIdentityEventCode = 0xF4F1818E;

  CharacterComponent(GameObject* owner, const void* data);
  ~CharacterComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnAttached() override;
  // Going live: joins the record events of the save component above, sends
  // the commander login (a commander character held by the host) and takes
  // the user id as player index, or, as another player's copy, joins the
  // host's known characters.
  void OnActivated() override;
  // Shutdown: the logout of the local commander, then leaves the host's
  // known characters and the record events.
  void OnDeactivated() override;
  // The logout's reply is not used, but the object stays until it is in (or
  // the request failed), so the connection is not closed under it.
  bool ReadinessPhase4(ReadinessReporter& reporter) override;
  // The commander login was sent from here (the local commander).
  bool IsCommanderLoggedIn() const { return loggedIn_; }

  // --- the commander record events ---------------------------------------------
  void OnCommanderRecord(Event event, CommanderRecord& record) override;
  // Fills a record from the character before a save: id and name, then
  // the position, dock, market and docked-state bytes. A live current ship
  // gives them (its physics' place, its docking's dock, market and bytes,
  // its danger flag), and they are kept; without one the values kept from
  // the last load or capture go out (the live ship's are kept each frame,
  // so a save after the ship has gone holds where it last was). The ship
  // record is the kept one.
  void CaptureSaveState(CommanderRecord& record);

  // --- IPlayerCharacter ----------------------------------------------------
  GameObjectHandle GetCurrentShip() const override { return currentShip_; }
  void SetCurrentShip(const GameObjectHandle& ship) override { currentShip_ = ship; }
  bool HasCommanderId() const override { return commanderId_ != ~0ull; }
  // The peer's id once adopted, else the own one.
  uint64_t GetCommanderId() const override { return peerCommanderId_ != ~0ull ? peerCommanderId_ : commanderId_; }
  // The display name: the peer name once adopted, else the name.
  const oStringA& GetCommanderName() const override { return peerName_.IsEmpty() ? name_ : peerName_; }
  int32_t GetCharacterNumber() const override { return playerIndex_; }
  bool IsServerCommander() const override { return kind_ != 0 && HasCommanderId(); }
  bool IsLocalCharacter() const override;
  uint8_t GetKind() const override { return kind_; }
  // The data block's two 32-bit voice values (0 when the block is
  // shorter): the second when the player options say the pilot is female.
  uint32_t GetVoice() const override;
  void SetKind(uint8_t kind) override { kind_ = kind; }
  void SetName(const oStringA& name) override;
  void SetCommanderId(uint64_t id) override;
  bool GetInDangerOrDead() const override { return inDangerOrDead_; }
  void SetInDangerOrDead(bool value) override { inDangerOrDead_ = value; }
  void CommitCrime(const oStringA& crimeType, uint32_t fine, uint32_t bounty, uint64_t factionId,
                   uint64_t minorFactionId, uint64_t victimFactionId) override;
  void AddBountyAndFine(uint64_t factionId, uint32_t fine, uint32_t bounty) override;
  uint32_t GetBounty(uint64_t factionId, bool active) const override;
  void RemoveBounty(uint64_t factionId, bool active) override;
  uint64_t GetTotalBounty() const override;
  void ClearActiveBounties() override;
  void CollectWantedFactions(std::vector<uint64_t>& ids) const override;
  CharacterFine GetFine(uint64_t factionId, bool active) const override;
  void RemoveFine(uint64_t factionId, bool active) override;
  uint32_t GetFineTotal() const override { return fineTotal_; }
  void ClearOnDeath() override;
  void AddSystemPermit(uint16_t permit) override;
  void AddRegionPermit(uint16_t permit) override;
  const std::vector<uint16_t>* GetSystemPermits() const override { return &systemPermits_; }
  const std::vector<uint16_t>* GetRegionPermits() const override { return &regionPermits_; }
  // The law-enforcement scan mark is the replicated accepted flag: a set
  // goes to the character's authority as a remote call (stored here too
  // when this machine is on the call's route).
  void SetLawEnforcementScanMark(bool marked) override;
  bool GetLawEnforcementScanMark() const override { return acceptedValue_; }
  // The interdiction count is the replicated second counter: a raise goes
  // to the authority as a remote call, which raises both counters.
  void AddInterdictionCount() override;
  uint32_t GetInterdictionCount() const override { return counterB_; }
  // Clears the interdiction count, by the same route.
  void ClearInterdictionCount();
  // The two notices the ship's drive sends once the ship arrives in normal
  // space: the state value is the scan mark (0 clears it), the reset clears
  // the interdiction count (the drive skips it after an interdiction).
  void SendStateValue(int32_t value) override { SetLawEnforcementScanMark(value != 0); }
  void SendStateReset() override { ClearInterdictionCount(); }
  // The commander's standing and combat rank come from the reputation on
  // the character's object (rank index 0; a query names no linked
  // faction): no reputation there, no standing and rank 0.
  int32_t GetCombatRank() const override;
  bool GetFactionStanding(uint64_t faction, float* standing) const override;

  // --- the game flow's start of play ---------------------------------------
  // Ready once the location is complete (placed, with a hull to fly).
  bool IsReady() const override { return location_.IsComplete(); }
  // The start: the location from the record's frame (undocked, no items,
  // no body), and the hull and second names of the starting ship.
  // The start place is also the jump destination: the place the next
  // location opens at (the arrival customiser gives it to the container).
  void SetStartingLocation(const StartingLocationRecord& record, uint32_t flag) override;
  // The jump destination: set by the start place or a jump request; false
  // while none was set.
  bool GetJumpDestination(BodyReference* out) const override;
  void SetJumpDestination(const BodyReference& destination) override;
  void SetStartingShip(const oStringA& first, const oStringA& second) override { SetShipNames(first, second); }
  uint64_t GetCurrentSystemAddress() const override {
    return location_.BodyAddress() & commander::LocationRecord::kSystemMask;
  }
  // Builds the commander's ship with the character's ship builder: from the
  // pending spawn data (position, orientation, speed, health fraction -1.0
  // and spawn value -1 unless set), the location as the plan and the
  // supercruise flag. The builder's ship becomes the current ship at once
  // and joins every session of the point of focus; the pending spawn data
  // is reset.
  void SpawnShip(const GameObjectHandle& link, const GameObjectHandle& owner, const GameObjectHandle& pilot,
                 bool goLiveHold);
  const ShipBuilder* GetShipBuilder() const { return builder_.get(); }
  // Entering a location: the point of focus ("PointOfFocus") is made with
  // no parent, local-only while the flow is offline; its location gets this
  // character as its player and the destination as its anchor with the
  // commander's frame, the body key, the cruising and docked flags and the
  // docking list. Then the ship is launched: an object of the hull's
  // prototype under the destination (SpawnShip with the destination as the
  // owner and this character as the pilot), equipped from the saved ship
  // record or its loadout, placed at the commander's frame and made live by
  // the ship builder in the frames that follow. Without a prototype of the
  // hull's name the point of focus stands for the ship (said once).
  void SetFocusDestination(const GameObjectHandle& location) override;
  void SetShipDestination(const GameObjectHandle& location) override;
  GameObjectHandle GetFocusObject() const override { return focus_; }
  GameObjectHandle GetPointOfFocus() const override { return focus_; }
  // Kills the point of focus and lets go of its handle.
  void DestroyPointOfFocus() { ReleaseInFlightState(); }
  // Leaving: the builder's ship and the current ship are let go; a live
  // point of focus is killed.
  void ReleaseShip() override;
  void ReleaseInFlightState() override;
  // Cancels the death request.
  void ClearInGameData() override;
  uint8_t StartFlag() const { return startFlag_; }

  // --- location ---------------------------------------------------------------
  const commander::LocationRecord& GetLocation() const { return location_; }
  void SetLocation(const commander::LocationRecord& location) { location_ = location; }
  void ResetLocation() { location_.Reset(); }
  // Online only: each of x, y and z of the frame's origin moves by
  // -r + 2r * u, u drawn from the character's xorshift32 generator (shifts
  // 13, 17, 5; u = (state >> 1) * 2^-31).
  void RandomiseStartLocation(float radius) override;
  // The generator's state (never 0).
  void SetRandomSeed(uint32_t seed) { seed_ = seed != 0 ? seed : 1; }
  // Sets the hull and second names and drops the ship record.
  void SetShipNames(const oStringA& hullName, const oStringA& secondName);
  // Holds a copy of the record: its hull name and shared module block.
  void SetShipRecord(const ShipRecord& record);
  const std::shared_ptr<ShipRecord>& GetShipRecord() const { return location_.shipRecord; }
  // A place at a body of a star system (by the system's address and key and
  // the body's key): identity frame, the docked flag and the items handed
  // over (none: emptied). The frame follows the body once the galaxy gives
  // it.
  void SetLocationToBody(uint64_t systemAddress, uint64_t systemKey, uint64_t bodyKey, bool docked,
                         const std::vector<uint8_t>* items);
  uint64_t BodySystemAddress() const { return bodySystem_; }
  uint64_t BodySystemKey() const { return bodySystemKey_; }

  // --- owned ships ------------------------------------------------------------
  // IOwnedShips.
  const std::vector<ShipSummary>& GetOwnedShips() const override { return ownedShips_; }
  void SetOwnedShips(const std::vector<ShipSummary>& ships) { ownedShips_ = ships; }
  void AddOwnedShip(const ShipSummary& ship) override { ownedShips_.push_back(ship); }
  bool RemoveOwnedShip(uint32_t shipId) override;
  bool UpdateOwnedShip(uint32_t shipId, uint64_t marketId, uint64_t systemAddress) override;
  // After a shipyard trade: the record becomes the ship record, docked at
  // the station's place (the commander's frame stays when the station has
  // none), and the builder makes its ship in the location object the last
  // ship was made in; that ship is the current ship at once. The old ship
  // is let go, not killed (the shipyard kills it). False, with the current
  // ship and the location unchanged, without a record, a station place, a
  // location object still there or a ship of the record's hull.
  bool TakeNewShip(const std::shared_ptr<ShipRecord>& record, const GameObjectHandle& station) override;
  // The location object the builder last made a ship in.
  const GameObjectHandle& GetShipLocationObject() const { return shipLocation_; }

  // --- records ------------------------------------------------------------------
  // Takes the loaded commander's maps, ships and permits (the fine total
  // becomes the sum of the active fines).
  void TakeRecordTables(const CommanderRecord& record);

  // --- crimes --------------------------------------------------------------------
  // Corrects the provisional amounts of one crime by the server's reply;
  // false when the reply does not parse.
  bool ApplyCrimeReply(const oStringA& reply, uint64_t factionId, uint32_t provisionalFine, uint32_t provisionalBounty);
  size_t PendingCrimeCount() const { return pendingCrimes_.size(); }

  // --- danger and the peer identity ---------------------------------------------
  // The danger state last reported to the server.
  bool GetReportedDanger() const { return inDanger_; }
  // The record of the machine that owns this character (null: none yet);
  // its identity is adopted by a later frame.
  void SetPeerRecord(std::shared_ptr<const PlayerPeerRecord> record) { peerRecord_ = std::move(record); }
  const std::shared_ptr<const PlayerPeerRecord>& GetPeerRecord() const { return peerRecord_; }
  bool GetIdentityFlag() const { return identityFlag_; }
  const std::vector<oSymbol>& GetPeerPermits() const { return peerPermits_; }

  // --- deaths ---------------------------------------------------------------------
  // Reports the commander's death (PUT "1.5/vantor/commander/death"): the
  // killer's commander id when the killer answers IPlayerCharacter, and the
  // factions in which the killer sees the commander wanted (none until the
  // crime and law module answers them). Only with a commander id.
  void ReportDeath(const GameObjectHandle& killer);
  // True without a commander id, or when the death request is idle or
  // finished (its success in *succeeded).
  bool PollDeathRequest(bool* succeeded);

  // --- statistics ----------------------------------------------------------------
  void RequestStatsUpdate();
  void AskForStatsUpdate() { statsUpdateWanted_ = true; }
  bool StatsAgeValid() const { return statsAge_ >= 0.0f && statsAge_ < kStatsNeverFetched; }
  float StatsAge() const { return statsAge_; }
  const std::vector<StatGroup>& GetStatGroups() const { return statGroups_; }
  const std::vector<StatGroup>& GetMedals() const { return medals_; }

  // --- ICommanderStatistics --------------------------------------------------
  void AskForRenewal() override { AskForStatsUpdate(); }
  void PollRenewal() override { RequestStatsUpdate(); }
  bool HasData() const override { return StatsAgeValid(); }
  float GetDataAge() const override { return StatsAge(); }
  const std::vector<StatGroup>& GetStatisticsGroups() const override { return statGroups_; }

  bool Update(float seconds);

  SubscriberSlot slot_;
  static const UpdatePass<CharacterComponent, &CharacterComponent::slot_, float, &CharacterComponent::Update> kPass;

 private:
  void MarkDirty();
  void PollStats(float seconds);
  void PollDanger();
  void AdoptPeerIdentity();

  // Takes the place, dock, market and docked-state bytes of the current
  // ship, and a record captured from it, into kept_; a place the ship does
  // not know leaves the kept one.
  void KeepShipState();

  // What the last load or capture gave, for a save without a live ship.
  // Its transform is always finite (the unplaced frame until a place is
  // known).
  struct KeptState {
    KeptState();
    DoubleTransform transform;
    bool docked = false;
    uint64_t market = 0;
    std::vector<uint8_t> dockedState;
    std::shared_ptr<ShipRecord> ship;
  };

  uint32_t seed_ = 1;
  KeptState kept_;
  bool authority_ = false;
  bool loggedIn_ = false;
  oWeb::IWebApiLogin* shutdownLogin_ = nullptr;
  // The logout sent at shutdown, with a reference to its connection.
  oWeb::WebApiConnection* logoutConnection_ = nullptr;
  uint32_t logoutHandle_ = 0;
  uint8_t kind_ = 0;
  commander::LocationRecord location_;
  uint64_t bodySystem_ = 0;
  uint64_t bodySystemKey_ = 0;
  bool inDangerOrDead_ = false;
  int32_t playerIndex_ = -1;
  oStringA name_;
  uint64_t commanderId_ = ~0ull;
  oStringA peerName_;
  uint64_t peerCommanderId_ = ~0ull;
  GameObjectHandle currentShip_;
  GameObjectHandle shipLocation_;
  GameObjectHandle focus_;
  uint8_t startFlag_ = 0;
  BodyReference jumpDestination_;
  bool hasJumpDestination_ = false;
  bool focusStandsForShipSaid_ = false;
  std::vector<ShipSummary> ownedShips_;
  std::vector<std::unique_ptr<CrimeCommitRequest>> pendingCrimes_;
  JurisdictionBounties activeBounties_;
  JurisdictionBounties inactiveBounties_;
  std::map<uint64_t, CharacterFine> activeFines_;
  std::map<uint64_t, CharacterFine> inactiveFines_;
  uint32_t fineTotal_ = 0;
  std::vector<uint16_t> systemPermits_;
  std::vector<uint16_t> regionPermits_;
  void StoreAccepted(bool value);
  void RaiseCounters();
  void ClearCounter();

  bool acceptedValue_ = false;
  uint32_t counterA_ = 0;
  uint32_t counterB_ = 0;
  TypedRemoteMethod<uint32_t>* acceptMethod_ = nullptr;
  TypedRemoteMethod<>* raiseMethod_ = nullptr;
  TypedRemoteMethod<>* clearMethod_ = nullptr;
  std::unique_ptr<ShipBuilder> builder_;
  oVector4 spawnPosition_ = oVector4::Zero();
  oVector4 spawnOrientation_ = oVector4::Zero();
  float spawnSpeed_ = 0.0f;
  float spawnScale_ = -1.0f;
  int32_t spawnValue_ = -1;
  std::unique_ptr<CommanderDeathRequest> deathRequest_;
  std::unique_ptr<CommanderStatsRequest> statsRequest_;
  bool inDanger_ = false;
  std::shared_ptr<const PlayerPeerRecord> peerRecord_;
  bool identityFlag_ = false;
  std::vector<oSymbol> peerPermits_;
  float statsAge_ = kStatsNeverFetched;
  bool statsUpdateWanted_ = false;
  std::vector<StatGroup> statGroups_;
  std::vector<StatGroup> medals_;
};

// Hands a loaded commander record to the character: its location (the
// saved transform when it lies in the current system), docked-state bytes
// and ship, the docked place, the danger flag, and the record's tables.
void ApplyCommanderRecord(CharacterComponent& character, const CommanderRecord& record);
// The docked place (without docked-state bytes), the ship record and the
// tables of a record loaded again.
void ReapplyCommanderRecord(CharacterComponent& character, const CommanderRecord& record);
