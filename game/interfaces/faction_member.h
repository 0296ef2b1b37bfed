// IFactionMember: a ship's faction and its standings: towards factions,
// towards other objects, the objects hostile to it, the factions its side
// treats as hostile, friendly fire and the factions offered to a player.
// FactionMemberComponent (game/factions/) implements it.
//
// Other names: the faction status update (its operation 18) is ForgiveAll;
// the faction setter of stations, arrivals and customisation is
// SetFactionByName; an aggressor noted by supercruise is ReportHostileAct.
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/faction_record.h"
#include "src/core/text/string.h"

class IFactionMember {
 public:
  static constexpr const char* kInterfaceName = "IFactionMember";

  // Stores the name; a live owner resolves it at once. Empties the choices.
  virtual void SetFactionByName(const char* name) = 0;
  // Takes one of the offered choices (compared by text) unless the ship is
  // hostile to that faction.
  virtual void ChooseFaction(const char* name) = 0;
  virtual FactionRecordWeak GetFaction() const = 0;
  // All ones while unresolved.
  virtual FactionID GetFactionId() const = 0;
  virtual FactionID GetMajorFactionId() const = 0;
  // The record's name, else the name given.
  virtual oStringA GetFactionName() const = 0;
  virtual void SetNeutral(bool neutral) = 0;
  virtual bool IsNeutral() const = 0;
  // RelationToObject at or below -80.
  virtual bool IsHostileTo(const GameObjectHandle& object) const = 0;
  // The local handling of an attack on this ship.
  virtual void OnHostileAct(const GameObjectHandle& attacker, float amount, bool direct) = 0;
  virtual FactionRelation RelationToFactionName(const oStringA& name) const = 0;
  virtual FactionRelation RelationToFactionText(const char* name) const = 0;
  virtual FactionRelation RelationToRecord(const FactionRecord* record) const = 0;
  virtual FactionRelation RelationToObject(const GameObjectHandle& object) const = 0;
  virtual void ForgiveObject(const GameObjectHandle& object) = 0;
  virtual void ForgiveAll() = 0;
  virtual void SetFactionChoices(const std::vector<oStringA>& names) = 0;
  virtual const std::vector<oStringA>& GetFactionChoices() const = 0;
  // Replicated: run on the authority of the ship.
  virtual void DeclareHostile(const GameObjectHandle& object, FactionID faction) = 0;
  virtual void ReportHostileAct(const GameObjectHandle& attacker, float amount, bool direct) = 0;
  // The faction's relation towards a ship moves by the amount (the police
  // letting a pirate's candidate go); the flag is the caller's.
  virtual void UpdateRelationFor(const GameObjectHandle& ship, float amount, bool flag) {
    (void)ship;
    (void)amount;
    (void)flag;
  }

 protected:
  ~IFactionMember() = default;
};

// What the member asks of the ship's sensors: its contacts, and a new
// judgement of them after standings changed (the sensors' owner extends
// this).
class IRadarContacts {
 public:
  static constexpr const char* kInterfaceName = "IRadarContacts";
  virtual void ListContacts(std::vector<GameObjectHandle>& out) const = 0;
  virtual void ReEvaluateContacts() = 0;
  // How fully the object is seen (1.0 or more: fully; 0 without a contact).
  virtual float GetContactLevel(const GameObjectHandle& object) const {
    (void)object;
    return 0.0f;
  }

 protected:
  ~IRadarContacts() = default;
};

// What the member asks of an attacker's combat awareness: its current
// target (the awareness' owner extends this).
class ICombatAwareness {
 public:
  static constexpr const char* kInterfaceName = "ICombatAwareness";
  virtual GameObjectHandle GetTarget() const = 0;
  // How threatening the object is judged (3 or more: hostile).
  virtual int32_t GetThreatLevel(const GameObjectHandle& object) const {
    (void)object;
    return 0;
  }
  // The object is being scanned by this ship.
  virtual bool IsScanning(const GameObjectHandle& object) const {
    (void)object;
    return false;
  }

 protected:
  ~ICombatAwareness() = default;
};
