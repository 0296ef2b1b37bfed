/*
 * Moves a ship's state into a ShipRecord from an XML element or from a live ship, and out of the
 * record into a flat text of key=value items. The XML path runs through ReadShipRecord, which
 * hands each list to a helper, carries on past missing fields and reports them in one flag at the
 * end. The live path is CaptureFromShip, which copies what the interfaces of the ship and its
 * modules answer. The record holds damage and a fuel fraction where the XML and the text hold
 * health and a fuel amount, so the reader and WriteShipStateText convert in opposite directions
 * and must change together.
 */
#include "game/commander/ship_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/objects/game_object.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/cockpit_state.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/faction_relations.h"
#include "game/interfaces/fire_groups.h"
#include "game/interfaces/fuel_manager.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/oxygen_supply.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/refinery.h"
#include "game/interfaces/repair.h"
#include "game/interfaces/ship_creation_record.h"
#include "game/interfaces/ship_heat.h"
#include "game/interfaces/ship_identity.h"
#include "game/interfaces/ship_loadout.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/unit_controller.h"
#include "game/interfaces/weapon_control.h"
#include "src/core/xml/xml_document.h"

// Both sets get their full 128 bits here because Set and Has ignore any index at or past Count();
// on an unsized set, Set would do nothing.
ShipFireGroup::ShipFireGroup() {
  primary.Resize(kWeapons);
  secondary.Resize(kWeapons);
}

void ShipFireGroup::Set(oBitField& set, uint32_t weapon) {
  // An index out of range is dropped without a report, and the null test covers a set that has no
  // words yet.
  if (weapon >= set.Count() || set.Words() == nullptr) return;
  // The words are 32 bits wide: weapon 37 lands in word 1 (37 / 32), bit 5 (37 % 32).
  set.Words()[weapon / 32] |= 1u << (weapon % 32);
}

bool ShipFireGroup::Has(const oBitField& set, uint32_t weapon) {
  if (weapon >= set.Count() || set.Words() == nullptr) return false;
  // The shift binds tighter than the &, so the weapon's bit moves down to bit 0 before it is
  // masked.
  return (set.Words()[weapon / 32] >> (weapon % 32) & 1u) != 0;
}

namespace {

// A fraction from a text of millionths.
float Millionths(const XmlElementRef& element) { return static_cast<float>(element.GetTextInt64(0) * 1e-6); }

// One set of a fire group: each child's text is a weapon index.
void ReadWeaponSet(const XmlElementRef& list, oBitField& set) {
  // ReadFireGroups passes its set elements here even after finding them invalid, so this relies on
  // CountChildren accepting an invalid reference.
  const uint32_t count = list.CountChildren(nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    // The default is itself out of range, so a text that is not a number fails the next test and
    // is dropped instead of being taken as weapon 0.
    const uint32_t weapon = list.GetChild(i).GetTextUInt(ShipFireGroup::kWeapons);
    if (weapon < ShipFireGroup::kWeapons) ShipFireGroup::Set(set, weapon);
  }
}

// The fire groups; false when a group lacks one of its sets.
bool ReadFireGroups(const XmlElementRef& list, std::vector<ShipFireGroup>& groups) {
  const uint32_t count = list.CountChildren(nullptr);
  // Every group element gets an entry, complete or not, so an entry's position stays the number
  // that selectedFireGroup refers to.
  groups.resize(count);
  bool complete = true;
  for (uint32_t i = 0; i < count; ++i) {
    const XmlElementRef group = list.GetChild(i);
    const XmlElementRef primary = group.FindChild("primary");
    const XmlElementRef secondary = group.FindChild("secondary");
    // A missing set marks the list incomplete, but the loop goes on so that the other set and the
    // later groups are still read.
    if (!primary.IsValid() || !secondary.IsValid()) complete = false;
    ReadWeaponSet(primary, groups[i].primary);
    ReadWeaponSet(secondary, groups[i].secondary);
  }
  return complete;
}

// Reads one capacitor per child and keeps the position of each. An incomplete one stays in the
// list with defaults for what it lacks, and the result turns false.
bool ReadCapacitors(const XmlElementRef& list, std::vector<ShipCapacitor>& capacitors) {
  const uint32_t count = list.CountChildren(nullptr);
  capacitors.resize(count);
  bool complete = true;
  for (uint32_t i = 0; i < count; ++i) {
    const XmlElementRef capacitor = list.GetChild(i);
    const XmlElementRef energy = capacitor.FindChild("energy");
    const XmlElementRef pips = capacitor.FindChild("pips");
    if (!energy.IsValid() || !pips.IsValid()) complete = false;
    // The energy is in millionths, so 250000 reads as 0.25; -1 marks a missing one.
    capacitors[i].energy = energy.IsValid() ? Millionths(energy) : -1.0f;
    capacitors[i].pips = static_cast<uint8_t>(pips.IsValid() ? pips.GetTextUInt(4) : 4);
  }
  return complete;
}

// The slots of one module list, appended to the block; false when a slot's
// module lacks one of the fields its list requires (every field for a
// fitted slot; name, id, value and health for a fixed one).
bool ReadModuleList(const XmlElementRef& list, uint32_t fitted, ShipModuleBlock& block) {
  oArray<ShipLoadoutEntry> slots;
  // The result is kept until the end, because the slots that were read are copied into the block
  // even when the list is incomplete.
  const bool complete = ReadShipModuleList(list, slots, fitted != 0 ? 1 : 0,
                                           fitted != 0 ? kModuleFieldsAll : kModuleFieldsBasic | kModuleFieldHealth);
  for (uint32_t i = 0; i < slots.Count(); ++i) {
    const ShipLoadoutEntry& slot = slots[i];
    ShipModuleEntry entry;
    entry.fitted = fitted;
    entry.slotName = slot.slotName;
    // A slot without a module still gets an entry. It keeps the defaults, and its empty moduleName
    // is what makes WriteShipStateText pass over it.
    if (slot.hasModule) {
      entry.moduleName = slot.itemName;
      entry.moduleId = slot.id;
      entry.value = slot.value;
      entry.excess = slot.excess;
      entry.on = slot.on;
      entry.priority = slot.priority;
      entry.free = slot.free;
      entry.ammoClip = slot.clip;
      entry.ammoHopper = slot.hopper;
      entry.health = slot.health;
    }
    block.entries.push_back(entry);
  }
  return complete;
}

// The cargo lines, one entry per unit; a line without its four fields, or
// of more units than the limit, stops the list and fails it.
bool ReadCargo(const XmlElementRef& list, std::vector<CargoEntry>& cargo, uint32_t unitLimit) {
  const uint32_t count = list.CountChildren(nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    const XmlElementRef line = list.GetChild(i);
    const XmlElementRef commodity = line.FindChild("commodity");
    const XmlElementRef qty = line.FindChild("qty");
    const XmlElementRef owner = line.FindChild("owner");
    const XmlElementRef value = line.FindChild("value");
    // Returning here leaves the entries of earlier lines in cargo, so after a failure the caller
    // has the list up to the bad line.
    if (!commodity.IsValid() || !qty.IsValid() || !owner.IsValid() || !value.IsValid()) return false;
    const uint32_t units = qty.GetTextUInt(0);
    // A line of no units is skipped without failing the list, and this must come before the
    // division by units below.
    if (units == 0) continue;
    // The second test counts the entries already held: with a limit of 100 and 90 held, 10 more
    // units pass and 11 fail. The first test alone would let many small lines add up past the
    // limit. Both must run before the insert, since each unit becomes an entry of its own.
    if (units > unitLimit || units > unitLimit - cargo.size()) return false;
    CargoEntry entry;
    entry.line.unitId = 0;
    entry.line.commodityName = commodity.GetText(oStringA());
    entry.line.itemName = entry.line.commodityName;
    // An owner element must be present but may be empty; all ones then stands for no owner id.
    entry.line.ownerId = owner.HasText() ? owner.GetTextUInt64(~0ull) : ~0ull;
    entry.line.secondaryId = ~0ull;
    // The document gives the value of the whole line, while an entry holds that of one unit. The
    // division drops the remainder: 1000 for 3 units gives 333 each.
    entry.line.value = static_cast<int32_t>(value.GetTextUInt(0) / units);
    entry.line.factor = 1.0f;
    // The mission is optional: it is not among the fields tested above, and 0 is the default.
    entry.line.missionId = line.FindChild("mission").GetTextUInt64(0);
    cargo.insert(cargo.end(), units, entry);
  }
  return true;
}

// Reads the "item" children up to the first one without a type or level. What came before it is
// kept: if item 2 is incomplete, buckets ends with items 0 and 1.
bool ReadRefinery(const XmlElementRef& list, std::vector<ShipRefineryBucket>& buckets) {
  XmlChildListRef items = list.GetChildren("item");
  const uint32_t count = items.Count();
  buckets.resize(count);
  bool complete = true;
  for (uint32_t i = 0; i < count && complete; ++i) {
    const XmlElementRef item = items.Get(i);
    const XmlElementRef type = item.FindChild("type");
    const XmlElementRef level = item.FindChild("level");
    if (!type.IsValid() || !level.IsValid()) {
      buckets.resize(i);
      complete = false;
      // The loop is left by a break, not a return, so that the child list is still destroyed
      // below.
      break;
    }
    buckets[i].type = type.GetText(oStringA());
    buckets[i].level = static_cast<uint8_t>(level.GetTextUInt(0));
  }
  items.Destroy();
  return complete;
}

void AppendItem(oStringA& out, const char* key, const oStringA& value) {
  // The separator goes in front of an item once the text holds something, so the result neither
  // starts nor ends with "&".
  if (!out.IsEmpty()) out.AppendChar('&');
  out.AppendCString(key);
  out.AppendChar('=');
  out.Append(value);
}

void AppendItem(oStringA& out, const oStringA& key, const oStringA& value) { AppendItem(out, key.Text(), value); }

oStringA Unsigned(uint32_t value) { return oStringA::FromFormat("%u", value); }

// Lists the indices in ascending order: bits 3 and 0 give "0,3". An empty set gives an empty text,
// so its item is written as a key with nothing after the "=".
oStringA WeaponList(const oBitField& set) {
  std::vector<uint32_t> weapons;
  for (uint32_t i = 0; i < ShipFireGroup::kWeapons; ++i) {
    if (ShipFireGroup::Has(set, i)) weapons.push_back(i);
  }
  return JoinUnsignedList(weapons.data(), weapons.data() + weapons.size(), ',');
}

oStringA SixDecimals(float value) {
  // Negative zero also compares equal to 0, so it is written without the minus sign that "%f"
  // would give it.
  if (value == 0.0f) return oStringA("0.000000");
  return oStringA::FromFormat("%f", static_cast<double>(value));
}

}  // namespace

// Gives other code the same cargo reader that ReadShipRecord uses. The list is not cleared first,
// so entries already in it count towards the limit.
bool ReadShipCargo(const XmlElementRef& list, std::vector<CargoEntry>& cargo, uint32_t unitLimit) {
  return ReadCargo(list, cargo, unitLimit);
}

bool ReadShipRecord(const XmlElementRef& element, ShipRecord& record, uint32_t cargoUnitLimit) {
  bool complete = true;
  // Marks the record incomplete when a required element is missing, and hands the element back so
  // that the read can follow in the same expression. Elements read without it are either optional
  // or checked through their children.
  const auto need = [&complete](const XmlElementRef& e) {
    if (!e.IsValid()) complete = false;
    return e;
  };
  record.hullName = need(element.FindChild("name")).GetText(oStringA());
  // A name element that is present but empty also makes the record incomplete.
  if (record.hullName.IsEmpty()) complete = false;
  record.excess = need(element.FindChild("excess")).GetTextUInt64(0);
  record.unloanedValue = need(element.FindChild("value").FindChild("unloaned")).GetTextUInt64(0);
  const XmlElementRef id = need(element.FindChild("id"));
  record.shipId = id.IsValid() ? id.GetTextUInt(~0u) : ~0u;

  // The health element itself is not checked; when it is missing, the hull and shield looked up
  // under it are what report it.
  const XmlElementRef health = element.FindChild("health");
  const XmlElementRef hull = need(health.FindChild("hull"));
  const XmlElementRef shield = need(health.FindChild("shield"));
  // The document stores health and the record stores damage: 750000 becomes 0.75, then a damage of
  // 0.25. A missing value counts as intact.
  record.hullDamage = hull.IsValid() ? 1.0f - Millionths(hull) : 0.0f;
  record.shieldDamage = shield.IsValid() ? 1.0f - Millionths(shield) : 0.0f;
  const XmlElementRef wear = element.FindChild("wear");
  record.wearGame = Millionths(need(wear.FindChild("game")));
  record.wearDirt = Millionths(need(wear.FindChild("dirt")));
  record.wearFade = Millionths(need(wear.FindChild("fade")));
  record.wearTear = Millionths(need(wear.FindChild("tear")));
  // No heat is read from the element, so a record that is filled again must lose the heat it had
  // before.
  record.heat = -1.0f;

  const XmlElementRef fireGroups = need(element.FindChild("firegroups"));
  if (!ReadFireGroups(fireGroups, record.fireGroups)) complete = false;
  // The selection is optional: without it the record stays complete and the index is all ones.
  const XmlElementRef selected = element.FindChild("firegroupSelected");
  record.selectedFireGroup = selected.IsValid() ? selected.GetTextUInt(~0u) : ~0u;

  const XmlElementRef modules = need(element.FindChild("modules"));
  const XmlElementRef fixedModules = need(element.FindChild("fixedModules"));
  // A new block is built instead of clearing the old one, because the old block may be shared and
  // its other holders must keep their entries.
  auto block = std::make_shared<ShipModuleBlock>();
  block->entries.reserve(modules.CountChildren(nullptr) + fixedModules.CountChildren(nullptr));
  // Fitted modules come before fixed ones in the block, and the state text lists them in the same
  // order.
  if (!ReadModuleList(modules, 1, *block)) complete = false;
  if (!ReadModuleList(fixedModules, 0, *block)) complete = false;
  record.modules = block;

  // ReadCargo appends and counts what is already there against the limit, so entries left from an
  // earlier read would use up part of it.
  record.cargo.clear();
  if (!ReadCargo(need(element.FindChild("cargo")), record.cargo, cargoUnitLimit)) complete = false;
  if (!ReadCapacitors(need(element.FindChild("capacitors")), record.capacitors)) complete = false;

  record.cockpitBreached = need(element.FindChild("cockpitBreached")).GetTextBool(false);
  // The document holds milliseconds and the record seconds: 300000 becomes 300.
  record.oxygenRemaining = static_cast<float>(need(element.FindChild("oxygenRemaining")).GetTextUInt64(0) * 0.001);
  const XmlElementRef fuel = element.FindChild("fuel");
  const XmlElementRef capacity = need(fuel.FindChild("capacity"));
  record.fuelCapacity = capacity.IsValid() ? capacity.GetTextFloat(1.0f) : 1.0f;
  const float amount = need(fuel.FindChild("lvl")).GetTextFloat(0.0f);
  // The document gives an amount and the record keeps a fraction: 16 in a capacity of 32 becomes
  // 0.5. A capacity of 0 would divide by zero, so it gives an empty tank.
  record.fuelLevel = record.fuelCapacity != 0.0f ? amount / record.fuelCapacity : 0.0f;
  // The rates and the scale are not taken from the element; they are set to the same values as the
  // defaults of the class.
  record.fuelRate = 90000.0f;
  record.fuelScale = 1.0f;
  const XmlElementRef reserve = need(element.FindChild("reserve").FindChild("lvl"));
  record.reserveLevel = reserve.IsValid() ? reserve.GetTextFloat(1.0f) : 1.0f;
  record.reserveRate = 90000.0f;
  record.radarRangeSelection = need(element.FindChild("radarRangeSelection")).GetTextUInt(0);
  const XmlElementRef weaponMode = need(element.FindChild("weaponMode"));
  record.weaponMode = weaponMode.IsValid() ? weaponMode.GetTextUInt(3) : 3;

  record.refinery.clear();
  // The result is ignored on purpose of completeness: a missing or incomplete refinery list does
  // not make the record incomplete.
  ReadRefinery(element.FindChild("refinery").FindChild("buckets"), record.refinery);
  return complete;
}

// Adding 0.5 before truncating rounds positive values: 0.25 gives 250000. Negative values wrap
// around 32 bits: -1 becomes -999999.5, truncates to -999999 and returns 4293967297.
uint32_t ScaledValue(float x) {
  // NaN and the infinities must be caught before the conversion, which C++ leaves undefined for
  // them.
  if (!std::isfinite(x)) return 500000;
  const double scaled = static_cast<double>(x) * 1000000.0 + 0.5;
  // Out of the 64-bit range the conversion gives the integer indefinite
  // value, whose low 32 bits are 0.
  if (!(scaled > -9223372036854775808.0 && scaled < 9223372036854775808.0)) return 0;
  // The value goes through a signed 64-bit integer because converting a negative double straight
  // to an unsigned type is undefined; the narrowing then keeps the low 32 bits.
  return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(scaled)));
}

oStringA JoinUnsignedList(const uint32_t* first, const uint32_t* last, char separator) {
  oStringA out;
  // The range is half-open and may be empty, so equal pointers, even two null ones, give an empty
  // text.
  for (const uint32_t* p = first; p != last; ++p) {
    if (p != first) out.AppendChar(separator);
    out.AppendUInt(*p);
  }
  return out;
}

oStringA WriteShipStateText(const ShipRecord& record) {
  oStringA out;
  AppendItem(out, "wear.game", Unsigned(ScaledValue(record.wearGame)));
  AppendItem(out, "wear.dirt", Unsigned(ScaledValue(record.wearDirt)));
  AppendItem(out, "wear.fade", Unsigned(ScaledValue(record.wearFade)));
  AppendItem(out, "wear.tear", Unsigned(ScaledValue(record.wearTear)));
  // Turns the stored damage back into health: 0.25 is written as 750000.
  AppendItem(out, "health.hull", Unsigned(ScaledValue(1.0f - record.hullDamage)));
  AppendItem(out, "health.shield", Unsigned(ScaledValue(1.0f - record.shieldDamage)));
  static const ShipFireGroup kEmptyGroup;
  // Eight groups are written whatever the record holds. Missing ones appear with empty lists, and
  // groups from the ninth on are not written.
  for (uint32_t n = 0; n < 8; ++n) {
    const ShipFireGroup& group = n < record.fireGroups.size() ? record.fireGroups[n] : kEmptyGroup;
    AppendItem(out, oStringA::FromFormat("firegroups.%u.primary", n), WeaponList(group.primary));
    AppendItem(out, oStringA::FromFormat("firegroups.%u.secondary", n), WeaponList(group.secondary));
  }
  // A record without a selection writes all ones, 4294967295.
  AppendItem(out, "firegroupSelected", Unsigned(record.selectedFireGroup));
  for (size_t n = 0; n < record.capacitors.size(); ++n) {
    const ShipCapacitor& capacitor = record.capacitors[n];
    AppendItem(out, oStringA::FromFormat("capacitors.%zu.energy", n), Unsigned(ScaledValue(capacitor.energy)));
    // The pips are a uint8_t, which is promoted to int in the call, so "%d" prints a number and
    // not a character.
    AppendItem(out, oStringA::FromFormat("capacitors.%zu.pips", n), oStringA::FromFormat("%d", capacitor.pips));
  }
  AppendItem(out, "cockpitBreached", oStringA(record.cockpitBreached ? "1" : "0"));
  const double milliseconds = std::trunc(static_cast<double>(record.oxygenRemaining) * 1000.0 + 0.5);
  // The range is tested before the cast, which is undefined outside it. The -1 of a capture
  // without oxygen becomes -999 here and is written as 0, as is NaN.
  const uint32_t oxygen = milliseconds > 0.0 && milliseconds < 4294967296.0 ? static_cast<uint32_t>(milliseconds) : 0u;
  AppendItem(out, "oxygenRemaining", Unsigned(oxygen));
  AppendItem(out, "radarRangeSelection", Unsigned(record.radarRangeSelection));
  AppendItem(out, "weaponMode", Unsigned(record.weaponMode));
  // Multiplies the fraction by the capacity to get back the amount that ReadShipRecord divided.
  AppendItem(out, "fuel.lvl", SixDecimals(record.fuelLevel * record.fuelCapacity));
  AppendItem(out, "reserve.lvl", SixDecimals(record.reserveLevel));
  if (record.modules != nullptr) {
    for (const ShipModuleEntry& entry : record.modules->entries) {
      if (entry.moduleName.IsEmpty()) continue;
      // The slot name is part of the key: a fitted slot S gives "modules.S.module.health" and so
      // on.
      oStringA prefix(entry.fitted != 0 ? "modules." : "fixedModules.");
      prefix.Append(entry.slotName);
      prefix.AppendCString(".module.");
      AppendItem(out, prefix.PlusCString("health"), Unsigned(ScaledValue(entry.health)));
      AppendItem(out, prefix.PlusCString("on"), oStringA(entry.on ? "1" : "0"));
      AppendItem(out, prefix.PlusCString("priority"), Unsigned(entry.priority));
      // All ones means that the module keeps no such count, so the item is left out instead of
      // being written as a huge number.
      if (entry.ammoClip != ~0u) AppendItem(out, prefix.PlusCString("ammo.clip"), Unsigned(entry.ammoClip));
      if (entry.ammoHopper != ~0u) AppendItem(out, prefix.PlusCString("ammo.hopper"), Unsigned(entry.ammoHopper));
    }
  }
  return out;
}

// --- capture from a live ship --------------------------------------------------------

oStringA HullNameOfShipObject(const oStringA& objectName) {
  // A negative position means that the marker is absent and the name is used whole;
  // "abc_SuperCruise" gives "abc".
  const int32_t cut = objectName.FindCStringNoCase("_supercruise");
  return cut < 0 ? objectName : oStringA::Substring(objectName, 0, static_cast<uint32_t>(cut));
}

void ReadModuleRounds(const GameObjectHandle& module, uint32_t* clip, uint32_t* hopper) {
  // The first interface that answers wins. When neither does, the output is not written, so the
  // caller must set it beforehand; CaptureModule passes fields that start as all ones.
  if (const auto* ammo = module.GetInterfacePlain<IAmmoClip>()) {
    *clip = static_cast<uint32_t>(ammo->GetAmmo());
  } else if (const auto* magazine = module.GetInterfacePlain<IMagazine>()) {
    *clip = static_cast<uint32_t>(magazine->RoundsLoaded());
  }
  if (const auto* reserve = module.GetInterfacePlain<IAmmoReserve>()) {
    *hopper = static_cast<uint32_t>(reserve->GetRounds());
  } else if (const auto* store = module.GetInterfacePlain<IAmmoStore>()) {
    *hopper = store->TotalRounds();
  }
}

void RestoreModuleRounds(const GameObjectHandle& module, uint32_t clip, uint32_t hopper) {
  if (clip != ~0u) {
    if (auto* ammo = module.GetInterfacePlain<IAmmoClip>()) {
      ammo->SetAmmo(clip);
    } else if (auto* magazine = module.GetInterfacePlain<IMagazine>()) {
      // SetRounds takes a signed count, so a larger clip is capped first to keep the cast from
      // turning negative.
      magazine->SetRounds(static_cast<int32_t>(std::min<uint32_t>(clip, INT32_MAX)));
    }
  }
  // The clip and the hopper are restored independently, so a missing clip does not stop the
  // reserve from being set.
  if (hopper == ~0u) return;
  if (auto* reserve = module.GetInterfacePlain<IAmmoReserve>()) {
    reserve->ResetRounds(hopper);
  } else if (auto* store = module.GetInterfacePlain<IAmmoStore>()) {
    uint32_t left = hopper;
    // With two slots of capacity 30, a hopper of 40 gives 30 and 10. The loop does not stop when
    // the rounds run out, because the later slots must still be emptied; rounds beyond the total
    // capacity are dropped.
    for (uint32_t slot = 0; slot < store->SlotCount(); ++slot) {
      store->EmptySlot(slot);
      const uint32_t rounds = std::min(left, store->GetCapacity(slot));
      store->AddRounds(slot, rounds);
      left -= rounds;
    }
  }
}

namespace ship_record_capture {

// Fills the entry from whichever interfaces the module answers, leaving defaults for the others. A
// refinery is the exception: its bins go to the record, not to the entry.
void CaptureModule(const GameObjectHandle& module, bool withCondition, ShipModuleEntry& entry, ShipRecord& record) {
  if (!module.IsLive()) return;
  if (const auto* identity = module.GetInterfacePlain<IModule>()) {
    const ItemHandle item = identity->GetItem();
    if (!item.IsEmpty()) entry.moduleName = item.GetName();
    entry.excess = identity->GetValue();
  }
  if (withCondition) {
    if (const auto* health = module.GetInterfacePlain<IModuleHealth>()) entry.health = health->GetHealth();
    if (const auto* power = module.GetInterfacePlain<IModulePowerState>()) entry.on = power->IsSwitchedOn();
  }
  if (const auto* priority = module.GetInterfacePlain<IModulePriority>()) entry.priority = priority->GetPriority();
  ReadModuleRounds(module, &entry.ammoClip, &entry.ammoHopper);
  if (const auto* refinery = module.GetInterfacePlain<IRefinery>()) {
    const oArray<RefineryBin> bins = refinery->GetProjectedBins();
    // The buckets are replaced, not added to, so with several refineries in the rack the last one
    // is kept.
    record.refinery.clear();
    for (uint32_t i = 0; i < bins.Count(); ++i) {
      ShipRefineryBucket bucket;
      if (!bins[i].material.IsEmpty()) bucket.type = bins[i].material.GetName();
      bucket.level = bins[i].fill;
      record.refinery.push_back(bucket);
    }
  }
}

void CaptureModules(const IModuleProvider& rack, bool withCondition, ShipRecord& record) {
  auto block = std::make_shared<ShipModuleBlock>();
  for (uint32_t slot = rack.FirstSlot(); slot < rack.EndSlot(); ++slot) {
    const uint32_t flags = rack.SlotFlags(slot);
    // Slots with neither bit 0 nor bit 3 set are left out. Bit 0 makes the entry fitted, so flags
    // of 0x8 alone give a fixed one.
    if ((flags & 0x9u) == 0) continue;
    ShipModuleEntry entry;
    entry.fitted = flags & 1u;
    entry.slotName = rack.SlotName(slot);
    CaptureModule(rack.ModuleInSlot(slot), withCondition, entry, record);
    // The entry is added even if the slot turned out to hold no live module; its name is then
    // empty.
    block->entries.push_back(entry);
  }
  record.modules = block;
}

// The last module of the rack that distributes power.
const IPowerDistributor* FindDistributor(const IModuleProvider& rack) {
  const IPowerDistributor* distributor = nullptr;
  for (uint32_t slot = rack.FirstSlot(); slot < rack.EndSlot(); ++slot) {
    if (const auto* found = rack.ModuleInSlot(slot).GetInterfacePlain<IPowerDistributor>()) distributor = found;
  }
  return distributor;
}

// The mode of the first hardpoint in its weapon mode (turreted).
bool FindWeaponMode(const IModuleProvider& rack, uint32_t* mode) {
  // When no hardpoint matches, the mode is not touched, so the caller's value stands.
  for (uint32_t slot = rack.FirstSlot(); slot < rack.EndSlot(); ++slot) {
    const auto* hardpoint = rack.ModuleInSlot(slot).GetInterfacePlain<IHardpoint>();
    if (hardpoint != nullptr && hardpoint->IsTurreted()) {
      *mode = static_cast<uint32_t>(hardpoint->GetTurretMode()) & 0xFFu;
      return true;
    }
  }
  return false;
}

void CaptureComputerPilot(const GameObjectHandle& ship, const IShipControl& control, ShipRecord& record) {
  if (const auto* law = ship.GetInterfacePlain<ICrimeAndLaw>()) {
    record.crimeMap = law->GetBountyMap();
    record.crimeFlag = law->IsLawEnforced() ? 1 : 0;
  }
  record.pilotName = control.GetPilotName();
  UnitProfile profile;
  const auto* unit = ship.GetInterfacePlain<IUnitController>();
  if (unit != nullptr && unit->GetProfile(&profile)) {
    // The generated name is the fallback for a unit that has no name of its own.
    record.unitName = profile.name.IsEmpty() ? profile.generatedName : profile.name;
    record.unitValueA = profile.valueA;
    record.unitValueB = profile.valueB;
    record.unitText = profile.text;
  }
  if (const auto* faction = ship.GetInterfacePlain<IFactionRelations>()) {
    oStringA name;
    // The name is read into a local first, so a failed call cannot disturb factionText.
    if (faction->GetFactionName(&name)) record.factionText = name;
  }
  if (const auto* spaceShip = ship.GetInterfacePlain<ISpaceShip>()) record.roleText = spaceShip->GetRoleText();
}

}  // namespace ship_record_capture

std::shared_ptr<ShipRecord> ShipRecord::CaptureFromShip(const GameObjectHandle& ship, bool withCondition,
                                                        bool withCargo) {
  if (!ship.IsLive()) return nullptr;
  auto record = std::make_shared<ShipRecord>();
  if (const GameObject* object = GameObject::FromHandle(ship)) record->hullName = HullNameOfShipObject(object->Name());
  if (const auto* identity = ship.GetInterfacePlain<IShipIdentity>()) {
    record->excess = identity->GetExcess();
    record->unloanedValue = identity->GetUnloanedValue();
    record->shipId = identity->GetShipId();
  }
  if (withCondition) {
    if (const auto* status = ship.GetInterfacePlain<IDamageStatus>()) {
      // The hull interface reports health, which is inverted here, while the shield figure is
      // already damage and is copied as it is.
      record->hullDamage = 1.0f - status->GetHealth();
      record->shieldDamage = status->GetAverageShieldDamage();
    }
    if (const auto* regions = ship.GetInterfacePlain<IDamageRegions>())
      regions->GetRegionStates(&record->damageRegions);
  }
  if (const auto* defence = ship.GetInterfacePlain<IDefenceSystem>()) {
    record->wearGame = defence->GetWearTotalFraction();
    record->wearDirt = defence->GetWearKind(0);
    record->wearFade = defence->GetWearKind(1);
    record->wearTear = defence->GetWearKind(2);
  }
  record->heat = -1.0f;
  if (withCondition) {
    if (const auto* heat = ship.GetInterfacePlain<ShipHeatState>()) record->heat = heat->GetHeat();
  }
  if (const auto* groups = ship.GetInterfacePlain<IFireGroups>()) {
    oArray<FireGroup> copied;
    uint32_t current = ~0u;
    groups->CopyTo(&copied, &current);
    // The groups are sized before the loop; each new one has its 128 bits from the constructor, so
    // the Set calls below find room.
    record->fireGroups.resize(copied.Count());
    for (uint32_t g = 0; g < copied.Count(); ++g) {
      for (uint32_t slot = 0; slot < ShipFireGroup::kWeapons; ++slot) {
        if (copied[g].primary.Test(slot)) ShipFireGroup::Set(record->fireGroups[g].primary, slot);
        if (copied[g].secondary.Test(slot)) ShipFireGroup::Set(record->fireGroups[g].secondary, slot);
      }
    }
    record->selectedFireGroup = current;
  }
  const auto* rack = ship.GetInterfacePlain<IModuleProvider>();
  // Besides the module block, this call fills the refinery buckets, which have no step of their
  // own here.
  if (rack != nullptr) ship_record_capture::CaptureModules(*rack, withCondition, *record);
  if (const auto* traffic = ship.GetInterfacePlain<IShipCreationRecord>()) record->trafficValue = traffic->GetValue();
  if (withCargo) {
    if (const auto* hold = ship.GetInterfacePlain<ICargoContainer>()) {
      const oArray<CargoEntry>& entries = hold->GetContents();
      record->cargo.resize(entries.Count());
      for (uint32_t i = 0; i < entries.Count(); ++i) record->cargo[i].line = entries[i].line;
    }
  }
  if (rack != nullptr) {
    if (const IPowerDistributor* distributor = ship_record_capture::FindDistributor(*rack)) {
      // One entry per channel is made first, and the loop then fills each from the distributor.
      record->capacitors.assign(distributor->ChannelCount(), ShipCapacitor{0.0f, 0});
      for (uint32_t i = 0; i < record->capacitors.size(); ++i) {
        const int32_t channel = static_cast<int32_t>(i);
        record->capacitors[i].energy = distributor->Charge(channel);
        record->capacitors[i].pips = static_cast<uint8_t>(distributor->HalfPips(channel));
      }
    }
  }
  const auto* control = ship.GetInterfacePlain<IShipControl>();
  // A ship without a control interface counts as not computer-piloted, and control is known to be
  // non-null wherever this flag is true.
  const bool computerPiloted = control != nullptr && control->aiPiloted;
  record->cockpitBreached = false;
  // The class default is 0, which would read as no oxygen left; -1 says that none was captured.
  record->oxygenRemaining = -1.0f;
  if (withCondition && !computerPiloted && rack != nullptr) {
    if (const auto* cockpit = rack->ModuleInSlotByName("ShipCockpit").GetInterfacePlain<ICockpit>()) {
      record->cockpitBreached = cockpit->IsBreached();
    }
    if (const auto* oxygen = rack->ModuleInSlotByName("LifeSupport").GetInterfacePlain<IOxygenSupply>()) {
      // Negative times are raised to 0 so that they cannot be mistaken for the -1 set above.
      record->oxygenRemaining = std::max(0.0f, oxygen->GetRemainingSeconds());
    }
  }
  if (withCondition) {
    // When the ship has no fuel interface, the record keeps the class defaults, not the -1 figures
    // of the other branch.
    if (const auto* fuel = ship.GetInterfacePlain<IFuelManager>()) {
      fuel->GetState(&record->fuelLevel, &record->fuelCapacity, &record->fuelRate, &record->fuelScale,
                     &record->reserveLevel, &record->reserveRate);
    }
  } else {
    record->fuelLevel = record->fuelCapacity = record->fuelRate = -1.0f;
    record->fuelScale = record->reserveLevel = record->reserveRate = -1.0f;
  }
  // The result can be ignored: without a turreted hardpoint weaponMode keeps its default of 3.
  if (rack != nullptr) ship_record_capture::FindWeaponMode(*rack, &record->weaponMode);
  if (computerPiloted) ship_record_capture::CaptureComputerPilot(ship, *control, *record);
  return record;
}
