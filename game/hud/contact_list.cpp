/*
 * Builds the external movie's contact entries and details from an IContactListSource and holds
 * them back while nothing relevant has changed. UpdateList refreshes the handles on every call,
 * but sorts, builds and sends entries only when it has to. UpdateDetails compares the requested
 * contact's damage with the last one it saw. Both keep that memory in ContactList until Reset
 * clears it.
 */
#include "game/hud/contact_list.h"

#include <algorithm>

#include "engine/ui/ui_data_builders.h"
#include "game/frontend/contact_texts.h"
#include "game/hud/hud_movie_calls.h"

namespace hud_contact_list {

// The id decides last, so contacts of equal size keep their order from one list to the next.
// Radius counts only between two contacts with a rig.
bool ComesFirst(const ListedContact& a, const ListedContact& b) {
  if (a.hasRig != b.hasRig) return a.hasRig;
  if (a.hasRig && a.radius != b.radius) return a.radius > b.radius;
  return a.id < b.id;
}

UIValueRef MakeEntry(const ListedContact& contact, const ContactEntryTexts& t) {
  switch (contact.scanLevel) {
    case 1:
    case 2:
      return UIData::MakeContactEntryNamed(contact.id, t.texture, t.prototype, t.relationship, t.pilotName, t.rank);
    case 3:
      return UIData::MakeContactEntryFull(
          contact.id, t.texture, t.prototype, t.relationship, t.pilotName, contact.bounty != 0, contact.bounty,
          t.hasFaction ? ContactTexts::SanitisedName(t.factionName) : oStringA("$faction_none;"), t.rank);
    default:
      return UIData::MakeContactEntry(contact.id, t.texture, t.prototype, t.relationship);
  }
}

bool SameDamage(const ContactDetails& a, const ContactDetails& b) {
  return a.present == b.present && a.hull == b.hull && a.shields == b.shields;
}

}  // namespace hud_contact_list

void ContactList::Reset() {
  // An empty list sums to 0, which differs from -1, so even an empty list is sent after a reset.
  checksum_ = -1;
  last_ = ContactDetails();
}

void ContactList::UpdateList(bool posted, const IContactListSource& source, ExternalDataPanelProxy* external) {
  source.Listed(&listed_);
  handles_.clear();
  // Sums wrap as the movie's checksum does.
  uint32_t sum = 0;
  for (const ListedContact& c : listed_) {
    // Filled before the early return, so Handles() is current even when no list goes out. It keeps
    // the source's order, not the sorted one.
    handles_.push_back(c.id);
    sum += static_cast<uint32_t>(c.scanLevel) + static_cast<uint32_t>(c.bounty);
  }
  const int32_t checksum = static_cast<int32_t>(sum);
  if (!posted && checksum == checksum_) return;
  std::sort(listed_.begin(), listed_.end(), hud_contact_list::ComesFirst);
  UIRef<UIValueArray> list = UIValueArray::Create(static_cast<uint32_t>(listed_.size()));
  if (!list) return;
  for (const ListedContact& c : listed_) list->Append(hud_contact_list::MakeEntry(c, source.Describe(c.id)));
  // Stored only once the array exists, so a changed checksum is tried again next update if
  // creation fails.
  checksum_ = checksum;
  if (external != nullptr) external->SetContactList(list);
}

void ContactList::UpdateDetails(int32_t tab, uint64_t requested, const IContactListSource& source,
                                ExternalDataPanelProxy* external) {
  if (tab != kDetailsTab) return;
  ContactDetails now;
  int32_t level = 0;
  if (requested != 0 && source.Details(requested, &level, &now)) {
    if (level != -1 && level != 2 && level != 3) now = ContactDetails();
  } else {
    now = ContactDetails();
  }
  // NaN never equals itself, so without this a bad reading would count as a change on every
  // update.
  now.hull = FiniteOrZero(now.hull);
  for (ShieldEntry& e : now.shields) e.value = FiniteOrZero(e.value);
  const bool changed = !hud_contact_list::SameDamage(now, last_);
  last_ = now;
  if (!changed || external == nullptr) return;
  if (now.present) {
    external->SetContactDetails(UIData::MakeContactDetails(now.hull, now.shields));
  } else {
    external->SetContactDetails(UIValueRef());
  }
}
