/*
 * Keeps the weapon ring and the internal panel in step with the ship's modules, fire groups and
 * gunsights. Two paths run through it: Update rebuilds lists when a flag says they are due, and
 * UpdateHardpointMarkers refreshes states and markers per frame from the entries UpdateWeapons
 * made. Those entries are the shared state, and weaponsSent_ tells whether they match the rack.
 * Bind and OnModulesChanged only clear flags for the lists, and the next Update with a ready rack
 * does the work.
 */
#include "game/hud/weapons_display.h"

#include <algorithm>
#include <vector>

#include "engine/ui/ui_data_builders.h"
#include "engine/ui/ui_value.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/ship_control.h"
#include "game/frontend/ui_panel_rows.h"
#include "game/hud/gunsight_markers.h"
#include "game/hud/hud_movie_calls.h"
#include "game/hud/hud_options_panel.h"
#include "game/hud/weapon_states.h"
#include "game/interfaces/ammo_consumer.h"
#include "game/interfaces/fire_groups.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/location.h"
#include "game/interfaces/module_rack_records.h"
#include "game/interfaces/module_readouts.h"
#include "game/interfaces/player_options.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/scanner_state.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/supercruise_services.h"
#include "game/interfaces/targeting.h"
#include "game/interfaces/weapon_control.h"
#include "game/weapons/munitions/munition_item_record.h"

namespace WeaponEntries {

// Compares the whole word and does not test single bits, so a mix such as 1 and 4 together (5) has
// no gunsight.
int32_t GunsightKind(bool hasHardpoint, uint32_t kindBits, bool noGunsight) {
  if (!hasHardpoint || noGunsight) return -1;
  switch (kindBits) {
    case 1:
      return 0;
    case 2:
      return 1;
    case 4:
      return 2;
    case 1024:
      return 3;
    default:
      return -1;
  }
}

// Kinds 2 and 1024 get a gunsight but no target marker.
bool HasTargetMarker(int32_t gunsightKind, uint32_t kindBits, bool unguidedMunition) {
  if (gunsightKind == -1) return false;
  return kindBits == 1 || (kindBits == 4 && unguidedMunition);
}

UIValueRef ModuleRow(int32_t slot, int32_t slotSize, const GameObjectHandle& module,
                     const ModuleStatusReadout& readout) {
  return UIData::MakeModuleStatusFor(static_cast<uint32_t>(slot), static_cast<uint32_t>(slotSize), module,
                                     readout.text);
}

// The slot breaks ties, and UpdateWeapons gives each entry its own slot, so the order is fully
// determined although std::sort is not stable. Slots 0, 1 and 2 with sizes 1, 3 and 3 come out as
// 1, 2, 0.
void Sort(oArray<WeaponEntry>* entries) {
  std::sort(entries->begin(), entries->end(), [](const WeaponEntry& a, const WeaponEntry& b) {
    const auto sizeA = static_cast<uint32_t>(a.slotSize);
    const auto sizeB = static_cast<uint32_t>(b.slotSize);
    if (sizeA != sizeB) return sizeA > sizeB;
    return a.slot < b.slot;
  });
}

// Order carries meaning: a header applies to the category rows after it up to the next header, and
// UpdateFireGroups emits its rows in this order.
oArray<FireGroupSectionRow> SectionTable() {
  oArray<FireGroupSectionRow> table;
  const auto header = [&table](const char* label) { table.Append(FireGroupSectionRow{0, oStringA(label), -1}); };
  const auto category = [&table](int32_t value) { table.Append(FireGroupSectionRow{1, oStringA(), value}); };
  header("$INT_PANEL_firegroup_beam_weapons;");
  category(0);
  header("$INT_PANEL_firegroup_projectile_weapons;");
  category(3);
  category(4);
  header("$INT_PANEL_firegroup_launcher_weapons;");
  category(2);
  header("$INT_PANEL_firegroup_drones;");
  category(10);
  header("$INT_PANEL_firegroup_utility;");
  // These seven categories share one header, and the listing order here is the order of their rows
  // on the page.
  for (int32_t value : {7, 1, 5, 6, 8, 11, 12}) category(value);
  return table;
}

}  // namespace WeaponEntries

// The listener only stores the pointer here, so handing out this before construction ends is
// harmless. It is registered with the rack in Bind.
WeaponsDisplay::WeaponsDisplay(const Sources& sources)
    : sources_(sources), listener_(this), gunsight_(std::make_unique<GunsightMarkers>()) {}

// The rack holds the address of the listener_ member, so it has to be removed before the member
// goes.
WeaponsDisplay::~WeaponsDisplay() { Unbind(); }

void WeaponsDisplay::Bind(InternalDataPanelProxy* internal, HUDRingProxy* ring) {
  internal_ = internal;
  ring_ = ring;
  page_ = 0;
  pageChanged_ = false;
  moduleListSent_ = false;
  weaponsSent_ = false;
  fireGroupsSent_ = false;
  // Updates compare against group 0 without a warning. A first group of 2 therefore counts as a
  // change and, with the hardpoints stowed, starts the timer.
  lastFireGroup_ = 0;
  lastWarning_ = false;
  fireGroupTimer_ = 0.0f;
  entries_.Clear();
  sections_ = WeaponEntries::SectionTable();
  // Drops an earlier registration first, so binding twice does not add the listener twice, and the
  // gunsight is unbound before it is bound again below.
  Unbind();
  if (sources_.rack != nullptr) {
    sources_.rack->AddListener(&listener_);
    listening_ = true;
  }
  gunsight_->Bind(sources_.markers);
  eye_ = sources_.ship != nullptr ? sources_.ship->GetCockpitObject() : GameObjectHandle();
}

// May be called repeatedly: listening_ limits the removal to a listener that was added.
void WeaponsDisplay::Unbind() {
  if (listening_ && sources_.rack != nullptr) sources_.rack->RemoveListener(&listener_);
  listening_ = false;
  if (gunsight_ != nullptr) gunsight_->Unbind();
}

void WeaponsDisplay::SetPage(int32_t page) {
  page_ = page;
  // Set even when the page is the same as before, so reopening a page counts as a visit. It lasts
  // until the end of the next Update.
  pageChanged_ = true;
}

// Only marks the work, which the next Update does once the rack is ready. Until then the cleared
// weaponsSent_ also stops UpdateHardpointMarkers, so entries made for the old modules are not read
// against the new ones.
void WeaponsDisplay::OnModulesChanged() {
  weaponsSent_ = false;
  fireGroupsSent_ = false;
}

// The weapons come before the fire groups because the group rows are built from the entries.
// pageChanged_ is cleared last because both fire group steps read it.
void WeaponsDisplay::Update(float elapsed) {
  UpdateModuleList();
  UpdateWeapons();
  UpdateFireGroups();
  UpdateActiveFireGroup(elapsed);
  pageChanged_ = false;
}

void WeaponsDisplay::UpdateHardpointMarkers(float frameTime) {
  (void)frameTime;
  // Until the entries have been built for the present modules there is nothing valid to walk.
  if (!weaponsSent_) return;
  // The frame's convergence point: the own axes and place, the eye in the
  // cockpit object and the weapons target.
  oMatrix44 own = oMatrix44::Identity();
  if (sources_.ship != nullptr) LocationTransformOf(sources_.ship->GetHandle(), &own);
  // Starts at the ship's own place, which serves as the eye before the cockpit object is looked
  // up.
  oVector4 eye = own.translation;
  LocationPositionOf(eye_, &eye);
  oVector4 target(0.0f, 0.0f, 0.0f);
  const bool targetPlaced =
      sources_.targeting != nullptr && LocationPositionOf(sources_.targeting->GetWeaponsTarget(), &target);
  // Opens the marker frame. PlaceMarkers must run between this call and Finish.
  gunsight_->BeginFrame(eye, own, targetPlaced, target);

  WeaponStates::Sources sources;
  sources.rack = sources_.rack;
  sources.fireGroups = sources_.fireGroups;
  sources.targeting = sources_.targeting;
  sources.ship = sources_.ship;
  sources.readouts.rack = sources_.rack;
  sources.readouts.plant = sources_.plant;
  sources.readouts.targeting = sources_.targeting;
  sources.readouts.scans = sources_.scans;
  // Has to run before PlaceMarkers: it copies current to previous, and markers placed earlier
  // would land in both, hiding their change.
  WeaponStates::Update(&entries_, fireGroupTimer_, sources, ring_);
  // The trailing parentheses set each flag to false, and the extra element keeps the array
  // non-empty when there are no entries.
  std::unique_ptr<bool[]> updated(new bool[entries_.Count() + 1]());
  for (uint32_t i = 0; i < entries_.Count(); ++i) {
    const GameObjectHandle module = sources_.rack != nullptr
                                        ? sources_.rack->ModuleInSlot(static_cast<uint32_t>(entries_[i].slot))
                                        : GameObjectHandle();
    // The same test as in WeaponStates::Update, so the flags mark the entries whose values were
    // moved on in this frame.
    if (!module.IsSet()) continue;
    updated[i] = true;
    PlaceMarkers(&entries_[i], module);
  }
  gunsight_->Finish(&entries_, updated.get());
}

// Fills in one entry's markers for the frame. Modules that are dead, have no hardpoint or have no
// gunsight leave early, after the weights have been reset.
void WeaponsDisplay::PlaceMarkers(WeaponEntry* entry, const GameObjectHandle& module) {
  WeaponDisplayState& now = entry->current;
  // Comes before the early returns, so a weight raised by merging in the last frame does not carry
  // over.
  now.lead.weight = now.target.weight = now.range.weight = 1.0f;
  if (!module.IsLive()) return;
  const IHardpoint* hardpoint = module.GetInterfacePlain<IHardpoint>();
  if (hardpoint == nullptr) return;
  GameObjectHandle aim = sources_.targeting != nullptr ? sources_.targeting->GetAimTarget() : GameObjectHandle();
  GameObjectHandle weaponsTarget =
      sources_.targeting != nullptr ? sources_.targeting->GetWeaponsTarget() : GameObjectHandle();
  const IScanner* scanner = module.GetInterfacePlain<IScanner>();
  // A completed scan replaces both targets with the scanner's own, so the lead and the charge
  // below refer to the scanned object and not to the ship's current selection.
  if (scanner != nullptr && scanner->GetState() == IScanner::kComplete) aim = weaponsTarget = scanner->GetTarget();
  if (entry->gunsightKind == -1) return;

  oMatrix44 own = oMatrix44::Identity();
  oVector4 ownVelocity(0.0f, 0.0f, 0.0f);
  if (sources_.ship != nullptr) {
    LocationTransformOf(sources_.ship->GetHandle(), &own);
    // The position is needed just to make the call. The velocity is what is used below.
    oVector4 ownPosition;
    LocationPositionOf(sources_.ship->GetHandle(), &ownPosition, &ownVelocity);
  }
  Gunsight::LeadPoints points;
  const IWeaponControl* weapon = hardpoint->GetWeapon();
  // In any other mode the points keep their defaults, yet Place is still called with them, the
  // charge and the hit flag.
  if (weapon != nullptr && weapon->GetWeaponMode() == kWeaponFireAtWill) {
    Gunsight::LeadInputs in;
    in.eye = own.translation;
    LocationPositionOf(eye_, &in.eye);
    in.ownForward = own.rows[2];
    in.ownVelocity = ownVelocity;
    // Starts from the ship's transform and is then looked up for the module itself, since a weapon
    // sits away from the ship's centre and may point elsewhere.
    oMatrix44 at = own;
    LocationTransformOf(module, &at);
    in.weaponPosition = at.translation;
    in.weaponForward = at.rows[2];
    in.aimHasLocation = LocationPositionOf(aim, &in.aimPosition, &in.aimVelocity);
    const IAmmoConsumer* ammunition = module.GetInterfacePlain<IAmmoConsumer>();
    if (ammunition != nullptr) {
      const MunitionItemRecord record(ammunition->GetAmmunition());
      in.hasProjectile = record.IsPresent();
      const uint32_t guidance = record.Word(MunitionLayout::kGuidanceKind);
      in.guided = guidance > 0;
      MunitionFlightData flight;
      // The shot speed is filled in for an unguided munition with flight data. For a guided one,
      // or without a record, it keeps the default of LeadInputs.
      if (in.hasProjectile && guidance == 0 && record.Flight(&flight)) in.shotSpeed = flight.cruiseSpeed;
    }
    in.hasScanner = scanner != nullptr;
    const HardpointFiringDefinition* firing = hardpoint->GetFiringDefinition();
    // A scanner's live charge takes precedence over the fixed value of the firing definition. With
    // neither it is 0.
    in.charge = scanner != nullptr ? scanner->GetCharge() : (firing != nullptr ? firing->charge : 0.0f);
    in.trailing = sources_.options != nullptr &&
                  sources_.options->GetGunsightMode() == oStringA(HudOptionsPanel::kTrailingGunsights);
    points = Gunsight::Lead(in);
  }

  const float percent = Gunsight::Charge(module, own, weaponsTarget, sources_.scans);
  const IModuleActivation* activation = module.GetInterfacePlain<IModuleActivation>();
  const bool hit = activation != nullptr && activation->IsFiring();
  gunsight_->Place(entry, points, percent, hit, sources_.view);
}

// Uses the rack without a check, so callers must have one. UpdateWeapons tests it first, and
// UpdateFireGroups gets here only after weaponsSent_ was set, which needs a rack. A dead module or
// one without IModule gives kNoItemKey.
uint32_t WeaponsDisplay::ItemHashOfSlot(int32_t slot) const {
  const GameObjectHandle module = sources_.rack->ModuleInSlot(static_cast<uint32_t>(slot));
  const IModule* item = module.IsLive() ? module.GetInterfacePlain<IModule>() : nullptr;
  return item != nullptr ? item->GetItem().GetNameHash() : kNoItemKey;
}

void WeaponsDisplay::UpdateModuleList() {
  const IModuleProvider* rack = sources_.rack;
  if (rack == nullptr || !rack->IsReady()) return;
  // The first pass goes out whatever page is shown. After that the rows are rebuilt in each update
  // while page 1 is open, which keeps health and power current.
  if (moduleListSent_ && page_ != kModuleListPage) return;
  moduleListSent_ = true;
  UIRef<UIValueArray> rows = UIValueArray::Create(rack->SlotCount());
  ModuleReadouts::Sources readouts;
  readouts.rack = rack;
  readouts.plant = sources_.plant;
  readouts.targeting = sources_.targeting;
  readouts.scans = sources_.scans;
  const uint32_t slots = rack->SlotCount();
  for (uint32_t i = 0; i < slots; ++i) {
    const GameObjectHandle module = rack->ModuleInSlot(i);
    if (!module.IsLive()) continue;
    const IModule* item = module.GetInterfacePlain<IModule>();
    if (item == nullptr || !item->IsListed()) continue;
    const ModuleSlotDefinition* definition = rack->SlotDefinition(i);
    // A slot without a definition is listed with size 0.
    const int32_t size = definition != nullptr ? static_cast<int32_t>(definition->largestClass) : 0;
    if (rows) {
      rows->Append(
          WeaponEntries::ModuleRow(static_cast<int32_t>(i), size, module, ModuleReadouts::Read(module, readouts)));
    }
  }
  if (internal_ == nullptr) return;
  const IPowerPlant* plant = sources_.plant;
  // Without a power plant both figures are sent as 0.
  internal_->SetModuleList(UIValueRef(rows), UIValue::MakeFloat(plant != nullptr ? plant->MaxOutput() : 0.0f),
                           UIValue::MakeFloat(plant != nullptr ? plant->Capacity() : 0.0f));
}

void WeaponsDisplay::UpdateWeapons() {
  const IModuleProvider* rack = sources_.rack;
  // While the rack is not ready the flag stays false, so the attempt repeats in the next update.
  if (weaponsSent_ || rack == nullptr || !rack->IsReady()) return;
  weaponsSent_ = true;
  // Must come before Clear: the marker ids are stored in the entries and would be lost with them.
  gunsight_->ReleaseEntries(&entries_);
  entries_.Clear();
  UIRef<UIValueArray> weapons = UIValueArray::Create();
  const uint32_t slots = rack->SlotCount();
  for (uint32_t i = 0; i < slots; ++i) {
    const GameObjectHandle module = rack->ModuleInSlot(i);
    if (!module.IsLive()) continue;
    const IModuleStatus* status = module.GetInterfacePlain<IModuleStatus>();
    if (status == nullptr) continue;
    const IHardpoint* hardpoint = module.GetInterfacePlain<IHardpoint>();
    // Without a hardpoint the kind bits are 0, and the entry is still made, with no gunsight and
    // no target marker.
    const uint32_t kindBits = hardpoint != nullptr ? hardpoint->GetKindBits() : 0;
    const ModuleSlotDefinition* definition = rack->SlotDefinition(i);
    WeaponEntry entry;
    entry.slot = static_cast<int32_t>(i);
    entry.slotSize = definition != nullptr ? static_cast<int32_t>(definition->largestClass) : 0;
    entry.category = status->GetHudCategory();
    entry.gunsightKind = WeaponEntries::GunsightKind(hardpoint != nullptr, kindBits, status->HasNoGunsight());
    entry.hasTargetMarker =
        WeaponEntries::HasTargetMarker(entry.gunsightKind, kindBits, status->FiresUnguidedMunition());
    entries_.Append(entry);
    if (weapons) {
      weapons->Append(UIData::MakeDeployableWeapon(i, ItemHashOfSlot(entry.slot), kDeployDuration, kRetractDuration,
                                                   entry.category));
    }
  }
  if (ring_ != nullptr) ring_->SetWeapons(weapons);
  // Sorting waits until the ring has its list, which was gathered in slot order. From here on the
  // entries are in size order, so code must find a weapon by entry.slot and not by its index.
  WeaponEntries::Sort(&entries_);
}

void WeaponsDisplay::UpdateFireGroups() {
  // A page change overrides the sent flag, which is how each visit to page 2 gets fresh rows.
  if (fireGroupsSent_ && !pageChanged_) return;
  if (!weaponsSent_) {
    // Returns without setting fireGroupsSent_, so the empty list is sent again in later updates,
    // on whatever page, until the weapons are known.
    if (internal_ != nullptr) internal_->SetFireGroups(UIValueArray::Create());
    return;
  }
  if (page_ != kFireGroupsPage) return;
  const IFireGroups* groups = sources_.fireGroups;
  const uint32_t groupCount = groups != nullptr ? groups->GetGroupCount() : 0;
  UIRef<UIValueArray> rows = UIValueArray::Create();
  oStringA pending;
  for (const FireGroupSectionRow& section : sections_) {
    if (section.isCategoryRow == 0) {
      // The header is held back until an entry needs it. If no weapon has category 0, the beam
      // header is simply overwritten by the projectile one and does not appear.
      pending = section.label;
      continue;
    }
    // Scans the entries once per category, so rows follow the section table first and the size
    // order of the entries within a category.
    for (const WeaponEntry& entry : entries_) {
      if (entry.category != section.category) continue;
      if (!pending.IsEmpty()) {
        if (rows) rows->Append(UIData::MakeListHeading(0, pending.Text()));
        pending = oStringA();
      }
      UIRef<UIValueArray> triggers = UIValueArray::Create(groupCount);
      // groups is safe to use here because groupCount is 0 without it and the loop does not run.
      for (uint32_t g = 0; triggers && g < groupCount; ++g) {
        triggers->Append(UIValue::MakeInt(groups->GetAssignment(g, static_cast<uint32_t>(entry.slot))));
      }
      if (rows) {
        rows->Append(UIData::MakeFireGroupSlot(static_cast<uint32_t>(entry.slot), ItemHashOfSlot(entry.slot), triggers,
                                               static_cast<uint32_t>(entry.slotSize)));
      }
    }
  }
  if (internal_ != nullptr) internal_->SetFireGroups(rows);
  fireGroupsSent_ = true;
}

void WeaponsDisplay::UpdateActiveFireGroup(float elapsed) {
  const IFireGroups* groups = sources_.fireGroups;
  const int32_t group = groups != nullptr ? groups->GetCurrentGroup() : 0;
  const bool deployed = sources_.control != nullptr && sources_.control->hardpointsDeployed;
  // With the hardpoints out, having no fire groups at all also counts as an empty group.
  const bool warning = deployed && (groups == nullptr || !groups->HasWeapons(group));
  // Deploying ends the timer at once. A group change while deployed is still recorded below, so
  // stowing later does not start it.
  if (deployed) {
    fireGroupTimer_ = 0.0f;
  } else if (group != lastFireGroup_) {
    fireGroupTimer_ = kFireGroupTime;
  } else if (fireGroupTimer_ > 0.0f) {
    // Counts down from the update after the change and may end slightly below zero, which is why
    // readers test for above zero. At 30 updates a second the 5 s last about 150 updates.
    fireGroupTimer_ -= elapsed;
  }
  if (page_ == kFireGroupsPage && (group != lastFireGroup_ || pageChanged_) && internal_ != nullptr) {
    internal_->SetActiveFireGroup(UIValue::MakeInt(group));
  }
  if ((group != lastFireGroup_ || warning != lastWarning_) && ring_ != nullptr) {
    // The ring counts groups from 1, so group 0 is sent as 1, while the panel above gets the
    // number as it is.
    ring_->SetCurrentFiregroup(UIValue::MakeInt(group + 1), UIValue::MakeBool(warning));
  }
  // Stored last, since the timer and both messages compare against the values of the update
  // before.
  lastFireGroup_ = group;
  lastWarning_ = warning;
}
