/*
 * Reads the sensors' contacts through the own ship's interfaces and turns them into list entries,
 * texts and damage details. Listed walks the whole contact map and gives out object ids; Describe
 * and Details take such an id and search the map again. No contact is kept between calls, so one
 * that has left the map since it was listed is simply not found.
 */
#include "game/hud/ship_contact_source.h"

#include <cmath>
#include <limits>

#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/ship_control.h"
#include "game/frontend/contact_texts.h"
#include "game/hud/target_popup_page.h"
#include "game/interfaces/crime_and_law.h"
#include "game/interfaces/damage_summary.h"
#include "game/interfaces/faction_member.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/scanner_state.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/targeting.h"

namespace ship_contact_source {

// The comparison is made in 64 bits before the cast, so a bounty of 3,000,000,000 gives
// 2,147,483,647 instead of wrapping to a negative number.
int32_t HeldToInt(uint64_t bounty) {
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
  return static_cast<int32_t>(bounty < kMax ? bounty : kMax);
}

}  // namespace ship_contact_source

// The value depends on the crime scan, but the class depends on the local bounty alone. With a
// local bounty of 0 and a total of 900, a complete scan gives value 900 and class 2; an incomplete
// one gives 0 and class 2. The early returns leave value 0 and class 1.
ContactBounty ReadContactBounty(const GameObjectHandle& contact, const IScannerState* scanner, bool locationFlag) {
  ContactBounty out;
  const auto* control = contact.GetInterface<IShipControl>();
  if (control != nullptr && control->dockable) return out;
  const auto* law = contact.IsSet() ? contact.GetInterface<ICrimeAndLaw>() : nullptr;
  if (law == nullptr) return out;
  const int32_t scan = scanner != nullptr ? scanner->GetScanState(contact, IScannerState::kCrimeScan) : 0;
  const uint32_t local = law->GetLocalBounty();
  out.value = ship_contact_source::HeldToInt(scan < IScannerState::kComplete ? local : law->GetTotalBounty());
  out.bountyClass = locationFlag ? 1 : (local != 0 ? 4 : 2);
  return out;
}

// The output is cleared before the sensors are checked, so a caller's reused vector does not keep
// old contacts when there is no map.
void ShipContactListSource::Listed(std::vector<ListedContact>* out) const {
  out->clear();
  const RadarContactMap* map = sources_.sensors != nullptr ? sources_.sensors->GetContactMap() : nullptr;
  if (map == nullptr) return;
  for (const auto* node = map->First(); node != nullptr; node = map->Next(node)) {
    const GameObjectHandle& handle = node->key;
    // The negated comparison also skips a signal that is not a number, which a plain "less than 1"
    // test would let through.
    if (!handle.IsLive() || !(node->value.signal >= 1.0f)) continue;
    ListedContact c;
    c.id = handle.GetId();
    c.scanLevel = ScanLevel(handle);
    // The location flag affects only the class, which is dropped here, so passing false does not
    // change the value.
    c.bounty = ReadContactBounty(handle, sources_.scanner, false).value;
    c.hasRig = handle.GetInterface<IKinematicRig>() != nullptr;
    if (c.hasRig) {
      // A rig without bounds, or with a radius that is not finite, is still listed as having a
      // rig, with radius 0.
      const auto* bounds = handle.GetInterface<IKinematicRigBounds>();
      const float radius = bounds != nullptr ? bounds->GetBoundsRadius() : 0.0f;
      c.radius = std::isfinite(radius) ? radius : 0.0f;
    }
    out->push_back(c);
  }
}

// An unknown id gives default texts. The contact need only be set here, not live as Details
// demands.
ContactEntryTexts ShipContactListSource::Describe(uint64_t id) const {
  ContactEntryTexts t;
  GameObjectHandle contact;
  if (!Find(id, &contact)) return t;
  t.prototype = ContactTexts::GetPrototype(contact);
  t.texture = ContactTexts::GetTexture(contact);
  t.relationship = ContactRelationship(sources_.sensors, contact);
  t.pilotName = ContactTexts::GetName(contact);
  t.rank = ContactTexts::FormatPilotRankKey(contact, nullptr);
  if (const auto* member = contact.GetInterface<IFactionMember>()) {
    // The member holds the faction weakly. The name is read only while the lock keeps the faction
    // alive; otherwise hasFaction stays false.
    if (const auto faction = member->GetFaction().lock()) {
      t.hasFaction = true;
      t.factionName = member->GetFactionName();
    }
  }
  return t;
}

// On false neither output is written. True means only that the contact was found live: the details
// may still have present false when it has no health to read.
bool ShipContactListSource::Details(uint64_t id, int32_t* scanLevel, ContactDetails* out) const {
  GameObjectHandle contact;
  if (!Find(id, &contact) || !contact.IsLive()) return false;
  *scanLevel = ScanLevel(contact);
  ContactDetails::Collect(contact, out);
  return true;
}

// The output is reset first, so each early return leaves a record with present false and no
// shields instead of the caller's old values.
void ContactDetails::Collect(const GameObjectHandle& contact, ContactDetails* out) {
  *out = ContactDetails();
  if (!contact.IsLive()) return;
  const auto* damage = contact.GetInterface<IDamageSummary>();
  if (damage == nullptr) {
    // A module's health alone, without shields.
    if (const auto* health = contact.GetInterface<IModuleHealth>()) {
      out->present = true;
      out->hull = health->GetHealth();
    }
    return;
  }
  const DamageSummary summary = damage->GetDamageSummary();
  // A summary that is not valid counts as no reading, and its hull and entries are not copied.
  if (!summary.valid) return;
  out->present = true;
  out->hull = summary.hull;
  out->shields.reserve(summary.entries.size());
  for (const DamageSummaryEntry& e : summary.entries) {
    out->shields.push_back(ShieldEntry{static_cast<float>(e.value), e.index});
  }
}

// A linear walk over the map, made for each lookup. Id 0 stands for no object and is refused at
// once, and the output is written only on a match.
bool ShipContactListSource::Find(uint64_t id, GameObjectHandle* out) const {
  const RadarContactMap* map = sources_.sensors != nullptr ? sources_.sensors->GetContactMap() : nullptr;
  if (map == nullptr || id == 0) return false;
  for (const auto* node = map->First(); node != nullptr; node = map->Next(node)) {
    if (node->key.IsSet() && node->key.GetId() == id) {
      *out = node->key;
      return true;
    }
  }
  return false;
}

int32_t ShipContactListSource::ScanLevel(const GameObjectHandle& contact) const {
  return sources_.targeting != nullptr ? sources_.targeting->GetIdentificationLevel(contact) : 0;
}
