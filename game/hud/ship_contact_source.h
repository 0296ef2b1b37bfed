// ShipContactListSource: the contact list's view of the own ship's
// sensors. The listed contacts are the sensors' contacts whose object is
// live and whose signal is fully resolved (at least 1), each with the
// targeting's scan level, its bounty value, and its rig's bounding radius
// when it has a rig. An entry's texts are the contact texts; its
// relationship is the sensors' standing of it; a faction comes from the
// contact's faction member. A contact's details (hull and shields) are
// its damage summary (a module: its health), looked up by object id among
// the sensors' contacts.
//
// ReadContactBounty gives the bounty value a panel shows for a contact:
// 0 for a dockable contact or one without a crime record; else, by the
// own ship's crime scan of it, the bounty in the current jurisdiction
// (scan not complete) or its total bounty (complete), held to the int32
// range. Its class (for the target's legal status) is 1 with the own
// ship's location flag set or no bounty to read, else 4 when the
// jurisdiction bounty is not 0, else 2.
//
// Any of the own ship's interfaces may be missing: no sensors list
// nothing, no targeting gives scan level 0, no scanner a crime scan of 0.
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "game/hud/contact_list.h"

class GameObjectHandle;
class IScannerState;
class ISensorContacts;
class ITargeting;

struct ContactBounty {
  int32_t value = 0;
  int32_t bountyClass = 1;
};

ContactBounty ReadContactBounty(const GameObjectHandle& contact, const IScannerState* scanner, bool locationFlag);

// The own ship's interfaces the list reads.
struct ShipContactSources {
  const ISensorContacts* sensors = nullptr;
  ITargeting* targeting = nullptr;
  const IScannerState* scanner = nullptr;
};

class ShipContactListSource final : public IContactListSource {
 public:
  explicit ShipContactListSource(ShipContactSources sources) : sources_(sources) {}

  void Listed(std::vector<ListedContact>* out) const override;
  ContactEntryTexts Describe(uint64_t id) const override;
  bool Details(uint64_t id, int32_t* scanLevel, ContactDetails* out) const override;

 private:
  // The sensors' contact of that object id; false for none.
  bool Find(uint64_t id, GameObjectHandle* out) const;
  int32_t ScanLevel(const GameObjectHandle& contact) const;

  ShipContactSources sources_;
};
