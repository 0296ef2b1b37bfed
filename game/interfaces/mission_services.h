// The interfaces around a mission's progression elements: the mission
// registry that sends their reports to the server and lists the player's
// missions, a listed mission's panel entry, the hand-in offers a station
// shows with the station interaction that hands a mission in, and the
// player event overrides a mission supplies. The missions subsystem
// (game/missions/) implements the registry, the entries and the offers;
// the stations implement the hand-in points and interactions, the player
// event code the override service.
//
// Game thread.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "game/interfaces/mission_records.h"
#include "src/core/text/string.h"

class MissionProgressionElement;
class MissionPanelEntry;

// What the registry answers when a panel entry is added: the entry's serial
// and whether an entry of the same mission was already listed.
struct MissionPanelListing {
  uint64_t serial = 0;
  bool alreadyListed = false;
};

class IMissionRegistry {
 public:
  static constexpr const char* kInterfaceName = "IMissionRegistry";
  // The element's report joins the mission's queue of progression updates.
  virtual void QueueMissionUpdate(uint64_t missionId, MissionProgressionElement* element) = 0;
  // Withdraws one report of the element from the mission's in-flight slot
  // or queue.
  virtual void WithdrawMissionUpdate(uint64_t missionId, MissionProgressionElement* element) = 0;
  // Appends the entry to the missions list (also when its mission is
  // listed already) with the next serial.
  virtual MissionPanelListing AddPanelEntry(MissionPanelEntry* entry) = 0;
  // Removes the entry's first occurrence.
  virtual void RemovePanelEntry(MissionPanelEntry* entry) = 0;

 protected:
  ~IMissionRegistry() = default;
};

// One mission in the player's missions list: a running or a failed mission.
class MissionPanelEntry {
 public:
  virtual uint64_t GetPanelSerial() const = 0;
  // "$" + the mission's key parts + ";".
  virtual oStringA GetTitleToken() const = 0;
  virtual uint64_t GetMissionId() const = 0;
  // Reports to the server (the player gives the mission up).
  virtual void NotifyProgress() = 0;
  // True when the entry names exactly this text.
  virtual bool MentionsName(const oStringA& name) const = 0;
  // Set while the mission was listed already when the entry was added,
  // until the player opens the entry's details.
  virtual bool IsChanged() const = 0;
  virtual void SetChanged(bool changed) = 0;

 protected:
  ~MissionPanelEntry() = default;
};

class IMissionHandInOffer;

// The station interaction that hands a mission in and waits for the
// server's verdict: accepted with the final answer's reply entries (null
// for none), or refused.
class IMissionHandInInteraction {
 public:
  virtual void SetHandInResult(IMissionHandInOffer* offer, bool accepted,
                               const std::vector<MissionReplyEntry>* reply) = 0;

 protected:
  ~IMissionHandInInteraction() = default;
};

// A mission that can be handed in where it is offered; the station's mission
// screens read its values, which the server gave and the client carries
// unchanged.
class IMissionHandInOffer {
 public:
  static constexpr const char* kInterfaceName = "IMissionHandInOffer";
  // Reports the hand-in (while the mission is live) and makes the
  // interaction the one waiting for the verdict (the latest call wins).
  virtual void HandIn(IMissionHandInInteraction* interaction) = 0;
  virtual uint8_t KindByte() const = 0;
  virtual const oStringA& Text1() const = 0;
  virtual const oStringA& Text2() const = 0;
  virtual const oStringA& Text3() const = 0;
  virtual const oStringA& Text4() const = 0;
  virtual const oStringA& Text5() const = 0;
  virtual uint64_t Value1() const = 0;
  virtual uint64_t Value2() const = 0;
  virtual bool Flag() const = 0;
  virtual const std::vector<MissionTextParameter>& TextParams() const = 0;
  virtual uint64_t Value3() const = 0;

 protected:
  ~IMissionHandInOffer() = default;
};

// A station's missions as its mission screens see them: the hand-in offers
// made there.
class IStationMissions {
 public:
  static constexpr const char* kInterfaceName = "IStationMissions";
  virtual void AddHandInOffer(IMissionHandInOffer* offer) = 0;
  virtual void RemoveHandInOffer(IMissionHandInOffer* offer) = 0;

 protected:
  ~IStationMissions() = default;
};

// What FindOverride answers: the value, a copy of the entry's items and the
// supplier's tag; value 0 and no items when no entry matches.
struct MissionOverrideLookup {
  uint32_t value = 0;
  std::vector<MissionOverrideItem> items;
  uint64_t tag = 0;
};

// A supplier of named values for player events.
class IPlayerEventOverrideSource {
 public:
  // Sets values[name] = value for every entry in order (a later entry of
  // the same name wins).
  virtual void FillOverrideValues(std::unordered_map<std::string, uint32_t>& values) const = 0;
  // The first entry whose name equals the text ignoring case.
  virtual MissionOverrideLookup FindOverride(const oStringA& name) const = 0;

 protected:
  ~IPlayerEventOverrideSource() = default;
};

class IPlayerEventOverrides {
 public:
  static constexpr const char* kInterfaceName = "IPlayerEventOverrides";
  virtual void AddOverrideSource(IPlayerEventOverrideSource* source) = 0;
  virtual void RemoveOverrideSource(IPlayerEventOverrideSource* source) = 0;

 protected:
  ~IPlayerEventOverrides() = default;
};
