// DutyParameters: the duty parameters an AI unit gives each ship it directs
// (its members), kept by the unit's tactic sets component: ten maps, one
// per parameterised duty kind, from the member's handle to its record; the
// mask of maps changed since the last replication write; a pending
// player-control request; and, per kind, the members whose record was
// removed since they last had one.
//
// The Set and Clear handlers run on the machine with authority over the
// unit's object (or where a state-transfer call arrives): nothing while
// the owner is not yet replicated (state 0); a weight of zero or less never
// creates a record; while the owner is fully live (state 8) the member's
// duty gets the values at once; then the record is written, the kind's
// change bit set and the owner marked dirty. Distribute hands every stored
// record to the members' duties (at activation and on gaining authority).
//
// The wire forms of the maps and of the twenty remote calls are part of
// the protocol between machines (field order and widths fixed). Readers
// check what peers send: counts against the bits left and at most 256
// members and 256 points, weights, distances, points and transforms
// finite (a cruise destination whose translation is all not-a-number means
// none), attack slots 0-2, docking stage 0-12, launch state 0 or 257-271;
// anything else is dropped (the map or call left as it was) and logged
// once per object.
//
// The duties themselves are the host's (DutyParameterHost): it reports the
// owner's lifecycle state, marks it dirty and hands records to the
// member's duty of a kind, creating it when absent.
//
// Game thread.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/tactic_sets.h"
#include "src/core/containers/array.h"
#include "src/core/containers/hash_map.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/matrix_double.h"

class oBitStream;

enum class DutyKind : uint32_t {
  kDocking = 0,
  kLaunch = 1,
  kFormation = 2,
  kAttack = 3,
  kWingman = 4,
  kPatrol = 5,
  kFlee = 6,
  kReact = 7,
  kMining = 8,
  kCruise = 9,
};
constexpr uint32_t kDutyKindCount = 10;
constexpr uint32_t DutyChangeBit(DutyKind kind) { return 1u << static_cast<uint32_t>(kind); }
// The replicated type name of the kind's map.
const char* DutyMapTypeName(DutyKind kind);

struct ParametersForDutiesForGroup_Docking {
  GameObjectHandle target;
  float weight = -1.0f;
  uint32_t stage = 0;
};
using ParametersForDutiesForGroup_Launch = ParametersForDutiesForGroup_Docking;

struct ParametersForDutiesForGroup_Attack {
  struct Slot {
    GameObjectHandle target;
    float weight = -1.0f;
  };
  static constexpr uint32_t kSlots = 3;
  Slot slots[kSlots];
};

struct ParametersForDutiesForGroup_Wingman {
  GameObjectHandle leader;
  float weight = -1.0f;
};

struct ParametersForDutiesForGroup_Formation {
  GameObjectHandle referenceObject;
  oMatrix44 offset = FormationIdentity();
  float weight = -1.0f;
  float referenceDistance = 0.0f;
  bool alignToTarget = false;
  bool holdDistance = false;
  float speed = -1.0f;

  // Identity rotation rows, translation row all zero.
  static oMatrix44 FormationIdentity() {
    oMatrix44 m = oMatrix44::Identity();
    m.translation = oVector4::Zero();
    return m;
  }
};

struct ParametersForDutiesForGroup_Patrol {
  GameObjectHandle referenceObject;
  oMatrix44 offset = ParametersForDutiesForGroup_Formation::FormationIdentity();
  float patrolRadii[2] = {0.0f, 0.0f};
  float patrolVector[3] = {0.0f, 0.0f, 0.0f};
  float patrolRate = 0.0f;
  float weight = -1.0f;
  oArray<PatrolPoint> points;
  // Not on the wire; a record read from it keeps 0 (the same rate).
  float patrolPhaseDivisor = 0.0f;
};

struct ParametersForDutiesForGroup_Flee {
  float weight = -1.0f;
  float away[3] = {0.0f, 0.0f, 0.0f};
};

struct ParametersForDutiesForGroup_React {
  float weight = -1.0f;
};

struct ParametersForDutiesForGroup_Mining {
  float weight = -1.0f;
  float miningValueA = 0.0f;
  float miningValueB = 0.0f;
};

// A place in a frame: the frame's key and a transform whose translation is
// all not-a-number while there is no destination point.
struct DutyFrameTransform {
  uint64_t frameKey = 0;
  oMatrix44d transform = NoPoint();

  bool HasPoint() const { return !std::isnan(transform.rows[3][0]); }
  static oMatrix44d NoPoint() {
    oMatrix44d m = oMatrix44d::Identity();
    m.rows[3][0] = m.rows[3][1] = m.rows[3][2] = std::nan("");
    return m;
  }
};

struct ParametersForDutiesForGroup_Cruise {
  float weight = -1.0f;
  double cruiseDistance = 0.0;
  DutyFrameTransform destination;
  GameObjectHandle target;
  bool cruiseFlag = false;
};

// Field by field as the wire compares them: handles by identity, floats
// as floats, matrices by the x, y, z of their rows, points element by
// element; a patrol's phase divisor is not compared.
bool operator==(const ParametersForDutiesForGroup_Docking& a, const ParametersForDutiesForGroup_Docking& b);
bool operator==(const ParametersForDutiesForGroup_Attack& a, const ParametersForDutiesForGroup_Attack& b);
bool operator==(const ParametersForDutiesForGroup_Wingman& a, const ParametersForDutiesForGroup_Wingman& b);
bool operator==(const ParametersForDutiesForGroup_Formation& a, const ParametersForDutiesForGroup_Formation& b);
bool operator==(const ParametersForDutiesForGroup_Patrol& a, const ParametersForDutiesForGroup_Patrol& b);
bool operator==(const ParametersForDutiesForGroup_Flee& a, const ParametersForDutiesForGroup_Flee& b);
bool operator==(const ParametersForDutiesForGroup_React& a, const ParametersForDutiesForGroup_React& b);
bool operator==(const ParametersForDutiesForGroup_Mining& a, const ParametersForDutiesForGroup_Mining& b);
bool operator==(const ParametersForDutiesForGroup_Cruise& a, const ParametersForDutiesForGroup_Cruise& b);

// What a hand-off does about offering the duty to the member's unit.
enum class DutyOffer : uint8_t { kLeave, kOffer, kWithdraw };

class DutyParameterHost {
 public:
  // The owner's lifecycle state (0 not replicated yet, 8 fully live).
  virtual int32_t OwnerState() const = 0;
  virtual void MarkOwnerDirty() = 0;
  // Each gets or creates the member's duty of the kind and hands it the
  // values. Docking and Launch: ship, target, weight, apply, stage, with
  // the flag; Formation, Wingman: with the flag as their setters take it.
  virtual void HandDocking(DutyKind kind, const GameObjectHandle& member,
                           const ParametersForDutiesForGroup_Docking& values, bool disabled) = 0;
  virtual void HandFormation(const GameObjectHandle& member, const ParametersForDutiesForGroup_Formation& values,
                             bool disabled) = 0;
  // The slot's duty: its target (with the flag), then the weight.
  virtual void HandAttack(const GameObjectHandle& member, uint32_t slot, const GameObjectHandle& target, float weight,
                          bool disabled) = 0;
  virtual void HandWingman(const GameObjectHandle& member, const ParametersForDutiesForGroup_Wingman& values,
                           bool disabled) = 0;
  virtual void HandPatrol(const GameObjectHandle& member, const ParametersForDutiesForGroup_Patrol& values,
                          DutyOffer offer) = 0;
  virtual void HandFlee(const GameObjectHandle& member, const ParametersForDutiesForGroup_Flee& values,
                        DutyOffer offer) = 0;
  // reaction: null when the value is not handed over.
  virtual void HandReact(const GameObjectHandle& member, float weight, DutyOffer offer, const float* reaction) = 0;
  virtual void HandMining(const GameObjectHandle& member, const ParametersForDutiesForGroup_Mining& values,
                          DutyOffer offer, bool withValues) = 0;
  virtual void HandCruise(const GameObjectHandle& member, const ParametersForDutiesForGroup_Cruise& values,
                          DutyOffer offer) = 0;
  virtual void HandPlayerControl(const GameObjectHandle& member, float weight, DutyOffer offer) = 0;
  // Destroys the member's duty of the kind (Attack: of the slot).
  virtual void EraseDuty(DutyKind kind, const GameObjectHandle& member, uint32_t slot) = 0;

 protected:
  ~DutyParameterHost() = default;
};

// The remote methods in registration order (their method indices).
enum class DutyMethod : uint32_t {
  kSetLaunch = 0,
  kClearLaunch,
  kSetDocking,
  kClearDocking,
  kSetFormation,
  kClearFormation,
  kSetAttack,
  kClearAttackSlot,
  kSetWingman,
  kClearWingman,
  kSetPatrol,
  kClearPatrol,
  kSetFlee,
  kClearFlee,
  kSetReact,
  kClearReact,
  kSetMining,
  kClearMining,
  kSetCruise,
  kClearCruise,
};
constexpr uint32_t kDutyMethodCount = 20;
// The kind a method sets or clears.
DutyKind DutyKindOfMethod(DutyMethod method);

// One call's arguments; a method reads the fields it carries.
struct DutyCall {
  DutyMethod method = DutyMethod::kSetDocking;
  GameObjectHandle member;
  GameObjectHandle target;  // also the wingman's leader
  float weight = -1.0f;
  uint32_t stageOrSlot = 0;
  bool disabled = false;
  float reaction = 0.0f;
  float away[3] = {0.0f, 0.0f, 0.0f};
  float miningValueA = 0.0f;
  float miningValueB = 0.0f;
  ParametersForDutiesForGroup_Formation formation;
  ParametersForDutiesForGroup_Patrol patrol;
  ParametersForDutiesForGroup_Cruise cruise;
};

class DutyParameters {
 public:
  static constexpr int32_t kStateNotReplicated = 0;
  static constexpr int32_t kStateFullyLive = 8;
  static constexpr uint32_t kMaxMembers = 256;
  static constexpr uint32_t kMaxPoints = 256;

  template <class Record>
  using Map = oHashMap<GameObjectHandle, Record, ContactHandleTraits>;
  using MemberSet = oHashSet<GameObjectHandle, ContactHandleTraits>;

  explicit DutyParameters(DutyParameterHost* host) : host_(host) {}
  DutyParameters(const DutyParameters&) = delete;
  DutyParameters& operator=(const DutyParameters&) = delete;

  // Set handlers; Docking and Launch share one (kind kDocking or kLaunch).
  void SetDocking(DutyKind kind, float weight, const GameObjectHandle& member, const GameObjectHandle& target,
                  uint32_t stage, bool disabled);
  void SetFormation(const GameObjectHandle& member, const ParametersForDutiesForGroup_Formation& values, bool disabled);
  // A slot outside 0-2 writes nothing but still makes the member's record.
  void SetAttack(float weight, const GameObjectHandle& member, const GameObjectHandle& target, uint32_t slot,
                 bool disabled);
  void SetWingman(float weight, const GameObjectHandle& member, const GameObjectHandle& leader, bool disabled);
  void SetPatrol(const GameObjectHandle& member, const ParametersForDutiesForGroup_Patrol& values, bool disabled);
  void SetFlee(float weight, const float away[3], const GameObjectHandle& member, bool disabled);
  // The reaction value reaches the duty only; the record keeps the weight.
  void SetReact(float weight, float reaction, const GameObjectHandle& member, bool disabled);
  void SetMining(float weight, float valueA, float valueB, const GameObjectHandle& member, bool disabled);
  void SetCruise(const GameObjectHandle& member, const ParametersForDutiesForGroup_Cruise& values, bool disabled);

  // Clear handlers: every kind but Attack.
  void Clear(DutyKind kind, const GameObjectHandle& member);
  // Empties the slot (0-2) and its duty; the record goes when no slot
  // weight is above 0, whatever the slot.
  void ClearAttackSlot(const GameObjectHandle& member, uint32_t slot);

  // Local player control: state 0 nothing, state 8 at once, otherwise
  // kept (a later request replaces it) for Distribute.
  void SetPlayerControlWeight(float weight, const GameObjectHandle& member);
  bool IsPlayerControlPending() const { return playerControlPending_; }

  bool IsAttacking(const GameObjectHandle& member) const;

  // Every record to its member's duty, in map order, then the pending
  // player control.
  void Distribute();

  // The change bits since the last flush; Flush returns and clears them.
  uint32_t ChangedMaps() const { return changedMaps_; }
  uint32_t Flush() {
    const uint32_t changed = changedMaps_;
    changedMaps_ = 0;
    return changed;
  }
  // Members whose record of the kind was removed (Attack: of the slot)
  // since they last had one.
  bool WasRemoved(DutyKind kind, const GameObjectHandle& member, uint32_t slot = 0) const;

  const Map<ParametersForDutiesForGroup_Docking>& Docking() const { return docking_; }
  const Map<ParametersForDutiesForGroup_Launch>& Launch() const { return launch_; }
  const Map<ParametersForDutiesForGroup_Formation>& Formation() const { return formation_; }
  const Map<ParametersForDutiesForGroup_Attack>& Attack() const { return attack_; }
  const Map<ParametersForDutiesForGroup_Wingman>& Wingman() const { return wingman_; }
  const Map<ParametersForDutiesForGroup_Patrol>& Patrol() const { return patrol_; }
  const Map<ParametersForDutiesForGroup_Flee>& Flee() const { return flee_; }
  const Map<ParametersForDutiesForGroup_React>& React() const { return react_; }
  const Map<ParametersForDutiesForGroup_Mining>& Mining() const { return mining_; }
  const Map<ParametersForDutiesForGroup_Cruise>& Cruise() const { return cruise_; }
  uint32_t RecordCount(DutyKind kind) const;
  // The kind's map: the address its replicated variable is filed under.
  const void* MapAddress(DutyKind kind) const;

  // The kind's map on the wire; Read replaces the map only when every
  // entry checks (a repeated key keeps the first record).
  void WriteMap(DutyKind kind, oBitStream& stream) const;
  bool ReadMap(DutyKind kind, oBitStream& stream);
  // The same without the log: null when the map was replaced, else why not.
  const char* ReadMapQuietly(DutyKind kind, oBitStream& stream);
  // Exchanges the kind's map with the other's; Copy makes it a copy.
  void SwapMap(DutyKind kind, DutyParameters& other);
  void CopyMap(DutyKind kind, const DutyParameters& other);
  // Maps of the kind equal as their snapshots compare.
  bool MapEquals(DutyKind kind, const DutyParameters& other) const;
  // Empties every map (and the removal sets and the pending request).
  void ClearAll();

  // A call's arguments on the wire (after the call header).
  static void WriteCall(const DutyCall& call, oBitStream& stream);
  // Null when the arguments check; else the reason (the call is dropped).
  static const char* ReadCall(DutyMethod method, oBitStream& stream, DutyCall* call);
  // Runs a call's handler.
  void RunCall(const DutyCall& call);
  // Logs a dropped map or call once for this unit ("<what>: <reason>").
  void ReportDropped(const char* what, const char* reason);
  bool ReportedDropped() const { return reportedDropped_; }

 private:
  bool Gate(float weight, bool hasRecord) const;
  void Changed(DutyKind kind);
  MemberSet& Removed(DutyKind kind, uint32_t slot);
  const MemberSet& Removed(DutyKind kind, uint32_t slot) const;

  DutyParameterHost* host_;
  Map<ParametersForDutiesForGroup_Docking> docking_;
  Map<ParametersForDutiesForGroup_Launch> launch_;
  Map<ParametersForDutiesForGroup_Formation> formation_;
  Map<ParametersForDutiesForGroup_Attack> attack_;
  Map<ParametersForDutiesForGroup_Wingman> wingman_;
  Map<ParametersForDutiesForGroup_Patrol> patrol_;
  Map<ParametersForDutiesForGroup_Flee> flee_;
  Map<ParametersForDutiesForGroup_React> react_;
  Map<ParametersForDutiesForGroup_Mining> mining_;
  Map<ParametersForDutiesForGroup_Cruise> cruise_;
  // One per kind, Attack's three slots after the ten.
  MemberSet removed_[kDutyKindCount + 2];
  uint32_t changedMaps_ = 0;
  GameObjectHandle pendingPlayerControlMember_;
  float pendingPlayerControlWeight_ = 0.0f;
  bool playerControlPending_ = false;
  bool reportedDropped_ = false;
};
