// A faction member for tests of the code that sets a ship's faction: it
// records the names it is given and answers as a member of no faction.
#pragma once

#include <string>
#include <vector>

#include "game/interfaces/faction_member.h"

// Lets a test see which faction names and hostile acts the code under test passed on. Setters
// without a record below are ignored, and the getters give fixed neutral answers, so nothing
// recorded changes what the member later replies, apart from the faction choices, which are handed
// back as they were set.
class RecordingFactionMember : public IFactionMember {
 public:
  // A null name is kept as an empty entry, because a std::string must not be built from null and
  // the call should still count.
  void SetFactionByName(const char* name) override { factions.push_back(name != nullptr ? name : ""); }
  void ChooseFaction(const char*) override {}
  FactionRecordWeak GetFaction() const override { return {}; }
  FactionID GetFactionId() const override { return kFactionIdNone; }
  FactionID GetMajorFactionId() const override { return kFactionIdNone; }
  oStringA GetFactionName() const override { return oStringA(); }
  void SetNeutral(bool) override {}
  bool IsNeutral() const override { return false; }
  bool IsHostileTo(const GameObjectHandle&) const override { return false; }
  void OnHostileAct(const GameObjectHandle& attacker, float amount, bool) override {
    hostileActs.push_back(attacker);
    hostileAmounts.push_back(amount);
  }
  FactionRelation RelationToFactionName(const oStringA&) const override { return FactionRelation(0.0f); }
  FactionRelation RelationToFactionText(const char*) const override { return FactionRelation(0.0f); }
  FactionRelation RelationToRecord(const FactionRecord*) const override { return FactionRelation(0.0f); }
  FactionRelation RelationToObject(const GameObjectHandle&) const override { return FactionRelation(0.0f); }
  void ForgiveObject(const GameObjectHandle&) override {}
  void ForgiveAll() override {}
  void SetFactionChoices(const std::vector<oStringA>& names) override { choices = names; }
  const std::vector<oStringA>& GetFactionChoices() const override { return choices; }
  void DeclareHostile(const GameObjectHandle&, FactionID) override {}
  // Adds to hostileActs but not to hostileAmounts, so the two lists match by index only while this
  // method has not been called.
  void ReportHostileAct(const GameObjectHandle& attacker, float, bool) override { hostileActs.push_back(attacker); }

  std::vector<std::string> factions;
  std::vector<GameObjectHandle> hostileActs;
  std::vector<float> hostileAmounts;  // what OnHostileAct was told
  std::vector<oStringA> choices;

 protected:
  // Protected and not virtual: a test derives its own class from this one, and nothing can delete
  // it through this type.
  ~RecordingFactionMember() = default;
};
