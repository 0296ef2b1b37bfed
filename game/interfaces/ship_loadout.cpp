/*
 * Turns a module list in XML into entries and wraps them in a counted holder. CreateShipLoadout
 * allocates the list, fills it through ParseShipLoadout and ReadShipModuleList, then gives it to
 * ShipLoadout::Create, whose one strong count the returned reference adopts.
 */
#include "game/interfaces/ship_loadout.h"

#include <new>

namespace {

// "true" or "1" without regard to case.
bool ReadOn(const XmlElementRef& on) {
  const oStringA text = on.GetText(oStringA());
  return text.CompareNoCaseCString("true") == 0 || text.CompareNoCaseCString("1") == 0;
}

}  // namespace

// Owns the list from the call on: when the holder can't be allocated, the list is deleted here, so
// the caller must not touch it afterwards.
ShipLoadout* ShipLoadout::Create(oArray<ShipLoadoutEntry>* list) {
  if (list == nullptr) return Empty();
  ShipLoadout* holder = new (std::nothrow) ShipLoadout(list);
  if (holder == nullptr) {
    delete list;
    return Empty();
  }
  return holder;
}

ShipLoadout* ShipLoadout::Empty() {
  static ShipLoadout* empty = [] {
    ShipLoadout* holder = new ShipLoadout(nullptr);
    holder->shared_ = true;
    return holder;
  }();
  empty->AddStrong();
  return empty;
}

void ShipLoadout::ReleaseStrong() {
  // The shared holder's count still moves, but its flag stops the release at any count.
  if (--strong_ > 0 || shared_) return;
  delete list_;
  list_ = nullptr;
  // Drops the weak count held for all strong references; the holder outlives its list while other
  // weak references remain.
  ReleaseWeak();
}

void ShipLoadout::ReleaseWeak() {
  if (--weak_ > 0 || shared_) return;
  delete this;
}

bool ParseShipLoadout(const XmlElementRef& element, oArray<ShipLoadoutEntry>& list, uint8_t source) {
  return ReadShipModuleList(element, list, source, source != 0 ? kModuleFieldsAll : kModuleFieldsBasic);
}

bool ReadShipModuleList(const XmlElementRef& element, oArray<ShipLoadoutEntry>& list, uint8_t source,
                        uint32_t required) {
  const uint32_t count = element.CountChildren(nullptr);
  // Checked before the list is touched, so a refusal leaves it as it was.
  if (count > ShipLoadout::kMaxSlots) return false;
  if (count == 0) return true;
  list.Reserve(list.Count() + count);
  bool complete = true;
  for (uint32_t i = 0; i < count; ++i) {
    const XmlElementRef child = element.GetChild(i);
    ShipLoadoutEntry entry;
    entry.source = source;
    entry.slotName = child.GetName();
    const XmlElementRef module = child.FindChild("module");
    if (module.IsValid()) {
      entry.hasModule = true;
      const XmlElementRef name = module.FindChild("name");
      const XmlElementRef id = module.FindChild("id");
      const XmlElementRef value = module.FindChild("value");
      const XmlElementRef excess = module.FindChild("excess");
      const XmlElementRef on = module.FindChild("on");
      const XmlElementRef priority = module.FindChild("priority");
      const XmlElementRef health = module.FindChild("health");
      const XmlElementRef ammo = module.FindChild("ammo");
      entry.itemName = name.GetText(oStringA());
      entry.id = id.GetTextUInt(0);
      entry.value = value.GetTextUInt64(0);
      entry.excess = excess.GetTextUInt64(0);
      // A missing element means on, but one with other text, such as "0", means off.
      entry.on = on.IsValid() ? ReadOn(on) : true;
      entry.priority = priority.GetTextUInt(1);
      entry.free = module.FindChild("free").GetTextUInt(0) != 0;
      // Missing rounds read as kNoRounds, distinct from a real 0; a slot without a module keeps
      // the entry's default 0.
      entry.clip = ammo.FindChild("clip").GetTextUInt(ShipLoadout::kNoRounds);
      entry.hopper = ammo.FindChild("hopper").GetTextUInt(ShipLoadout::kNoRounds);
      const uint32_t millionths = health.GetTextUInt(1000000);
      // Millionths to a fraction: 750000 gives 0.75.
      entry.health = millionths >= 1000000 ? 1.0f : static_cast<float>(millionths) * 1e-6f;
      const XmlElementRef* const fields[] = {&name, &id, &value, &excess, &on, &priority, &health};
      for (uint32_t f = 0; f < 7; ++f) {
        // Bit f stands for fields[f], so the array must keep the order of ShipModuleField. With
        // kModuleFieldsBasic (7) only name, id and value are tested. The entry is appended even
        // when a field is missing.
        if ((required & (1u << f)) != 0 && !fields[f]->IsValid()) complete = false;
      }
    }
    list.Append(static_cast<ShipLoadoutEntry&&>(entry));
  }
  return complete;
}

ShipLoadoutRef CreateShipLoadout(const XmlElementRef& element) {
  auto* list = new (std::nothrow) oArray<ShipLoadoutEntry>();
  // The answer is ignored: entries with missing fields stay, holding defaults.
  if (list != nullptr) ParseShipLoadout(element, *list, 1);
  return ShipLoadoutRef(ShipLoadout::Create(list));
}
