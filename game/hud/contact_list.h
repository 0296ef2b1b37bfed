// ContactList: the external movie's list of sensor contacts and the full
// details of the one contact the movie asked for. The list is rebuilt
// every update from the contacts fully resolved by the sensors and sent
// when its checksum (the sum of each contact's scan level and bounty)
// changes, or whenever a contact message went out in the same update.
// Contacts with a rig come first, larger ones first; the rest, and equal
// sizes, go by object id. What an entry shows depends on the contact's
// scan level: partly scanned ones add name and rank, fully scanned ones
// also whether they can be attacked, their bounty and faction.
//
// On the details tab (tab 2) the requested contact's hull and shields go
// when they change; a contact that leaves the sensors sends an empty
// value once. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "game/hud/target_shields.h"
#include "src/core/text/string.h"

class GameObjectHandle;

class ExternalDataPanelProxy;

// A contact as the checksum and the sort read it.
struct ListedContact {
  uint64_t id = 0;
  int32_t scanLevel = 0;
  int32_t bounty = 0;
  bool hasRig = false;
  float radius = 0.0f;
};

// The texts of one entry (the contact texts, names already cleaned).
struct ContactEntryTexts {
  oStringA texture;  // the rig's texture, or the prototype without a rig
  oStringA prototype;
  int32_t relationship = 3;
  oStringA pilotName;
  oStringA rank;
  bool hasFaction = false;
  oStringA factionName;
};

// What the contact information collector gives for one contact.
struct ContactDetails {
  // The contact's damage summary (not present without a valid summary); an
  // object without a summary that answers a module's health is present
  // with that health as its hull and no shields. `out` is reset first.
  static void Collect(const GameObjectHandle& contact, ContactDetails* out);

  bool present = false;
  float hull = 0.0f;
  std::vector<ShieldEntry> shields;
};

class IContactListSource {
 public:
  virtual ~IContactListSource() = default;
  // The valid, live contacts whose signal is fully resolved, in map order.
  virtual void Listed(std::vector<ListedContact>* out) const = 0;
  virtual ContactEntryTexts Describe(uint64_t id) const = 0;
  // The sensors' contact of that id; false when they list none. Its scan
  // level and, for levels -1, 2 and 3, what the collector gives.
  virtual bool Details(uint64_t id, int32_t* scanLevel, ContactDetails* out) const = 0;
};

class ContactList {
 public:
  static constexpr int32_t kDetailsTab = 2;

  // After binding: the list goes with the next update, the details are
  // forgotten.
  void Reset();
  void UpdateList(bool posted, const IContactListSource& source, ExternalDataPanelProxy* external);
  void UpdateDetails(int32_t tab, uint64_t requested, const IContactListSource& source,
                     ExternalDataPanelProxy* external);

  const std::vector<uint64_t>& Handles() const { return handles_; }

 private:
  std::vector<ListedContact> listed_;
  std::vector<uint64_t> handles_;
  int32_t checksum_ = -1;
  ContactDetails last_;
};
