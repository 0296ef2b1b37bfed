// CrimeAndLawComponent (class key 0x13938D68): a ship's criminal record and
// its law enforcement point, behind ICrimeAndLaw
// (game/interfaces/crime_and_law.h).
//
// Offences become fines and bounties by the laws of the polity that holds
// the location (ILocationInformation of the ancestors): a player's
// character (the pilot's IPlayerCharacter) records them and reports the
// crime to the server; a computer-controlled ship keeps its bounties per
// faction in a replicated map. The pilot is told what was earned
// ("$INFO_earned_..." on ICockpitMessages), the AI hears of the offence
// (IAICrimeListener) and the location's responders (ILawRegistry) of every
// hostile offence and of every offence with a bounty. Nothing happens while
// the location's crimes are suspended (a war zone).
//
// Offence detection: a hit (OnDamageDealt, run on the ship's authority) is
// an assault unless the victim is wanted and the ship a commander's or one
// that regards it as hostile; a destruction by this ship is a murder unless
// the victim was wanted and hostile (then a commander's pilot hears of the
// voucher); firing inside a station or in a no-fire zone is an offence at
// most once per cooldown; docking offences, cargo dumped near a station and
// hazardous cargo (a nonzero hazard value in its item's physical record)
// dumped where a watcher of the location notices it are offences too. The assault, murder, docking and dumping rules do
// nothing while the law is not enforced on the ship. Hits and shots arrive as the deeds of the ship's own publisher
// (DeedHubAll of the ship object itself, not of a parent, which relays other ships' deeds): "HardpointDamageDealtDeed"
// runs OnDamageDealt with its target, "HardpointFiredDeed" OnWeaponFired
// with its hardpoint. Destructions are heard on the ship-destroyed hub
// (gShipDestroyedHub, run for every ship destroyed) where this ship has
// authority: OnObjectDestroyed with the destroyed ship. A commander's
// pilot counts its assaults, murders and collected bounties in its
// "CharacterStats" group.
//
// No-fire zones: every 3 s the local player's ship looks for the objects
// beside it (same parent) with INoFireZone whose radius holds it; the last
// one found is the zone's station. Entering and leaving are told by the
// station ("$STATION_NoFireZone_entered;", "..._entered_deployed;",
// "$STATION_NoFireZone_exited;").
//
// Component data: byte 8 (32-bit) the law enforced at start (nonzero = 1),
// byte 12 (32-bit float) the fire offences' cooldown in seconds (a shorter
// block: enforced, no cooldown).
//
// Replicated, in this order: the protected-by-law flag ("bool"), the
// bounty map ("T_JurisdictionBounties"), the law-enforced flag ("bool").
// Three remote methods on the ship's authority: RequestShipScan (no
// argument), DamageDealt and AddLegitimateTarget (a handle), open to any
// machine as routed (the transport authenticates nobody); the victim sets
// they fill are bounded at 1024 entries.
//
// The police scan (RequestShipScan) runs on the machine of the ship's
// player: one PUT "1.5/vantor/ship/scan" at a time with "&factionId=" the
// jurisdiction (none when it is invalid; a scan asked for while one is
// pending is dropped); the reply's new fine and bounty go to the commander
// for the jurisdiction of the moment the reply arrives.
//
// A type above 15 counts as generic and is reported once; a generic
// offence's penalty is {0, 0}.
//
// Game thread; the update runs in the frame-update hub.
#pragma once

#include "game/kinematics/deeds.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <set>

#include "engine/objects/component_base.h"
#include "engine/replication/remote_method.h"
#include "game/interfaces/crime_and_law.h"
#include "game/interfaces/handle_argument.h"
#include "src/core/app/subscriber_hub.h"

class GameWebRequest;
struct ShipDestroyedEvent;
class IFactionRegistry;
class ILocationInformation;
class ILawRegistry;
class IPlayerCharacter;
class IShipControl;

class CrimeAndLawComponent final : public ComponentBase, public ICrimeAndLaw {
 public:
  static constexpr const char* kClassName = "CrimeAndLawComponent";
  static constexpr uint32_t kClassKey = 0x13938D68u;
  static constexpr float kZoneCheckPeriod = 3.0f;
  static constexpr uint32_t kMaxVictims = 1024;

  CrimeAndLawComponent(GameObject* owner, const void* data);
  ~CrimeAndLawComponent() override;

  // The message suffix of a kind ("" for generic); whether the location's
  // responders hear of it even without a bounty.
  static const char* MessageSuffix(int32_t type);
  static bool IsHostileKind(int32_t type);
  // The token a player is shown for an offence.
  static oStringA EarnedToken(int32_t type, uint32_t fine, uint32_t bounty, const oStringA& victimName);
  // Automatic bounties: an amount drawn from {minimum, maximum} in steps of
  // the granularity (0 counts as 1; the minimum itself when no step lies
  // between them); the pilot-skill index (8 for 1.0, for a skill above 1,
  // a negative result and NaN); the scaled amount (a nonzero one below 100
  // becomes 100); the superpower of one of the seven slots 0-6.
  static constexpr float kSkillMultipliers[9] = {0.3f, 0.45f, 0.6f, 0.75f, 0.9f, 1.05f, 1.2f, 1.35f, 1.5f};
  static constexpr uint32_t kMinimumAutoBounty = 100;
  static uint32_t DrawAmount(uint32_t minimum, uint32_t maximum, uint32_t granularity);
  static uint32_t SkillIndex(float skill);
  static uint32_t ScaleAutoBounty(uint32_t amount, uint32_t index);
  static const char* SuperpowerOfSlot(uint32_t slot);
  // The first object from the handle's upwards that has ICrimeAndLaw (empty
  // when none).
  static GameObjectHandle FindCrimeOwner(const GameObjectHandle& object);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;
  void GatherChangesAsAuthority() override;
  void OnAuthorityChecked() override { bountyMapDirty_ = true; }

  // --- ICrimeAndLaw ----------------------------------------------------------
  void CommitCrime(int32_t type, const GameObjectHandle& victim, const oStringA& victimName) override;
  uint32_t GetLocalBounty() const override;
  uint64_t GetTotalBounty() const override;
  uint64_t GetBountyForFaction(uint64_t faction) const override;
  void ListBountyFactions(std::vector<uint64_t>& ids) const override;
  void ListWantedFactionsFor(std::vector<uint64_t>& ids, const GameObjectHandle& observer) const override;
  CrimeBountyMap GetBountyMap() const override;
  void ReplaceBountyMap(CrimeBountyMap map) override { bountyMap_ = std::move(map); }
  void SetAutoBounty(uint32_t local, uint32_t superpower, float factor) override;
  void AddBountyForFaction(uint64_t faction, uint32_t amount) override;
  void SetLawEnforced(bool enforced) override { lawEnforced_ = enforced; }
  bool IsLawEnforced() const override { return lawEnforced_; }
  void AddLegitimateTarget(const GameObjectHandle& object) override;
  bool IsProtectedByLaw() const override { return protectedByLaw_; }
  GameObjectHandle GetNoFireZoneStation() const override { return zoneStation_; }
  void RequestShipScan() override;
  void OnDockingOffence(int32_t kind, bool major) override;
  void OnCargoDumped(const CargoEntry& unit) override;
  void OnDamageDealt(const GameObjectHandle& victim) override;
  void PushScanRecord(const ScanRecord& record) override { scanRecords_.push_back(record); }
  const ScanRecord* FrontScanRecord() const override;
  void PopScanRecord() override;
  bool HasScanRecords() const override { return !scanRecords_.empty(); }

  // --- Offence detection ----------------------------------------------------
  // A hardpoint of the ship fired.
  void OnWeaponFired(const GameObjectHandle& hardpoint);
  // An object was destroyed (murder or voucher when this ship killed it).
  void OnObjectDestroyed(const GameObjectHandle& victim);
  // The assault evaluation (DamageDealt's body).
  void EvaluateAssault(const GameObjectHandle& victim);
  // One frame: the fire cooldowns, the zone check, the pilot's option and
  // the scan reply.
  void Tick(float seconds);
  // The scan's body where the routing runs it, and the reply's handling.
  void LocalRequestShipScan();
  void HandleShipScanReply(const oStringA& text);
  bool IsShipScanPending() const;

  uint32_t LocalAutoBounty() const { return localAutoBounty_; }
  uint32_t SuperpowerAutoBounty() const { return superpowerAutoBounty_; }
  float AutoBountyFactor() const { return autoBountyFactor_; }
  bool IsVictimAssaulted(const GameObjectHandle& object) const { return assaulted_.count(object) != 0; }
  bool IsVictimKilled(const GameObjectHandle& object) const { return killed_.count(object) != 0; }

 private:
  void ReadConfig();
  IPlayerCharacter* Player() const;
  const IShipControl* Control() const;
  bool PilotedByLocalPlayer() const;
  ILocationInformation* LocationInfo() const;
  ILawRegistry* LawRegistry() const;
  uint64_t JurisdictionId() const;
  uint64_t ControllingId() const;
  uint64_t VictimFaction(const GameObjectHandle& victim) const;
  bool IsHostileTowards(const GameObjectHandle& object) const;
  void AddToBountyMap(uint64_t faction, uint32_t amount);
  void ApplyAutoBounty();
  void CheckZones();
  void LocalAddLegitimateTarget(const GameObjectHandle& object);
  bool Update(float seconds);

  bool configRead_ = false;
  float cooldown_ = 0.0f;
  const IFactionRegistry* registry_ = nullptr;
  GameObjectHandle pilot_;
  uint32_t localAutoBounty_ = 0;
  uint32_t superpowerAutoBounty_ = 0;
  float autoBountyFactor_ = 1.0f;
  bool protectedByLaw_ = true;
  CrimeBountyMap bountyMap_;
  bool bountyMapDirty_ = false;
  bool lawEnforced_ = true;
  std::set<GameObjectHandle> assaulted_;
  std::set<GameObjectHandle> killed_;
  float fireInStationTimer_ = 0.0f;
  float fireInZoneTimer_ = 0.0f;
  GameObjectHandle zoneStation_;
  std::deque<ScanRecord> scanRecords_;
  float zoneCheckTimer_ = 0.0f;
  std::unique_ptr<GameWebRequest> scanRequest_;
  TypedRemoteMethod<>* requestShipScan_ = nullptr;
  TypedRemoteMethod<GameObjectHandle>* damageDealt_ = nullptr;
  TypedRemoteMethod<GameObjectHandle>* addLegitimateTarget_ = nullptr;
  SubscriberSlot slot_;
  static const UpdatePass<CrimeAndLawComponent, &CrimeAndLawComponent::slot_, float, &CrimeAndLawComponent::Update>
      kPass;
  // The deeds of the ship's own publisher: a hardpoint that fired or dealt
  // damage.
  bool OnDeed(const Deed& deed);
  void StopHearingDeeds();
  // One more of the pilot's "CharacterStats" counts (nothing without the
  // group).
  void CountPilotStat(uint32_t index) const;
  // A ship was destroyed (the hub's run; null when nothing is carried).
  bool OnShipDestroyed(const ShipDestroyedEvent* event);
  SubscriberSlot destroyedSlot_;
  static const UpdatePass<CrimeAndLawComponent, &CrimeAndLawComponent::destroyedSlot_, const ShipDestroyedEvent*,
                          &CrimeAndLawComponent::OnShipDestroyed>
      kDestroyedPass;
  DeedHubAll* deedHub_ = nullptr;
  SubscriberSlot deedSlot_;
  static const UpdatePass<CrimeAndLawComponent, &CrimeAndLawComponent::deedSlot_, const Deed&,
                          &CrimeAndLawComponent::OnDeed>
      kDeedPass;
};
