/*
 * Carries out the changes to a ship's cargo and keeps the entries, the used slots and the total
 * mass in step. Adding checks the item and the room, updates the figures, publishes the mass and
 * tells the listeners; removing goes through RemoveAt and publishes afterwards. A reservation
 * takes up a used slot without an entry, so the slot count can exceed the number of entries.
 * Adding and removing also set a flag that FlushChanges turns into replication marks. An inventory
 * that differs can replace the contents through the same add and remove paths.
 */
#include "game/cargo/cargo_hold.h"

#include <algorithm>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/systems/game_services.h"
#include "game/cargo/cargo_contents.h"
#include "game/cargo/inventory_lines.h"
#include "game/interfaces/ship_control.h"
#include "game/interfaces/ship_module.h"
#include "src/core/xml/xml_document.h"

namespace {

// Ids made while the game runs offline and no context is at hand.
LocalObjectIdCounter& FallbackCounter() {
  static LocalObjectIdCounter counter;
  return counter;
}

}  // namespace

// The placeholder mass_ starts with, so PublishMass can write without a null check. Unbound holds
// share it, so its value is just the last one written and says nothing about a particular hold.
const std::shared_ptr<MassContribution>& CargoHold::EmptyContribution() {
  // Never destroyed: its block comes from the engine heap, which a program
  // may have released before its statics go.
  static const auto* const empty = new std::shared_ptr<MassContribution>(std::make_shared<MassContribution>());
  return *empty;
}

CargoHold::CargoHold(GameObject* owner, const void* data) : ComponentBase(owner, data), mass_(EmptyContribution()) {
  items_ = static_cast<IItemDatabase*>(LookupInterface(InterfaceIdFor<IItemDatabase>()));
}

CargoHold::~CargoHold() = default;

bool CargoHold::ReadinessPhase4(ReadinessReporter& reporter) {
  if (reservationIds_.IsEmpty()) return true;
  return reporter.AddStillReferenced();
}

void CargoHold::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ICargoContainer>(registry, this, clearing);
  RegisterInterface<ICargoHoldEvents>(registry, this, clearing);
}

// Registers the members themselves. FlushChanges names the same three to MarkChanged, so a
// variable added here needs its mark there as well.
void CargoHold::RegisterVariables(MessageDispatcher& dispatcher) {
  dispatcher.AddVariable(&usedSlots_);
  dispatcher.AddVariable(&cargoMass_);
  dispatcher.AddVariable(MakeReplicatedVariable(&contents_));
}

void CargoHold::OnAttached() {
  if (items_ == nullptr) items_ = LookupInterface<IItemDatabase>();
  if (auto* masses = LookupInterface<IMassContributions>()) {
    std::shared_ptr<MassContribution> record = masses->AddContribution(cargoMass_, 4);
    if (record != nullptr) mass_ = std::move(record);
  }
}

// Sets the flag first because FlushChanges returns at once without it, and the listeners would not
// hear of the received values.
void CargoHold::OnVariablesReceived() {
  changed_ = true;
  FlushChanges();
}

// --- Looking things up ------------------------------------------------------------

ItemHandle CargoHold::FindItem(const oStringA& name) const {
  return items_ != nullptr ? items_->FindItemByName(name) : ItemHandle();
}

float CargoHold::UnitMass(const oStringA& itemName) const {
  const ItemHandle item = FindItem(itemName);
  return item.GetDefinition3() != nullptr ? item.GetMass() : 0.0f;
}

uint64_t CargoHold::NewUnitId() const {
  const auto* flow = LookupInterface<IMainGameFlow>();
  oNetObjectContext* context = GetOwner() != nullptr ? GetOwner()->GetContext() : nullptr;
  // An allocated id needs all of these: an online game, a context and a provider that can give
  // one. Otherwise the context's local ids serve, and the shared counter only when there is no
  // context.
  if (flow != nullptr && flow->IsOnline() && context != nullptr && context->GetIdProvider().CanAllocate()) {
    return context->GetIdProvider().AllocateId();
  }
  if (context != nullptr) return context->GetIdProvider().NextLocalId();
  return FallbackCounter().Next();
}

float CargoHold::ToxicInterval() const {
  if (Data() == nullptr || DataBytes() < 12) return 0.0f;
  float interval;
  std::memcpy(&interval, static_cast<const uint8_t*>(Data()) + 8, sizeof(interval));
  return interval;
}

// --- Changes ------------------------------------------------------------------------

void CargoHold::PublishMass() {
  mass_->value = cargoMass_;
  if (mass_->owner != nullptr) mass_->owner->ContributionChanged(mass_->id);
}

void CargoHold::NotifyCargoListeners() {
  // Walks a copy, since a listener may add or remove listeners while it is called, and that would
  // invalidate the loop's iterators. A listener removed during the round is still called from the
  // copy, so it must live until the round ends.
  const std::vector<ICargoListener*> listeners = listeners_;
  for (ICargoListener* listener : listeners) listener->OnCargoChanged();
}

void CargoHold::AfterChange() {
  changed_ = true;
  if (GetOwner() != nullptr) GetOwner()->MarkDirty();
  NotifyCargoListeners();
}

void CargoHold::PostFullIfFull() {
  // Equality, not "at least": the notice goes out when a change lands exactly on the capacity, not
  // for a hold that is above it.
  if (usedSlots_ != capacity_) return;
  if (auto* messages = LookupInterface<IShipMessages>()) messages->Broadcast(1, oStringA(kFullText));
}

void CargoHold::FlushChanges() {
  if (!changed_) return;
  MessageDispatcher* dispatcher = GetNetObjectService();
  if (dispatcher != nullptr && GetOwner() != nullptr && GetOwner()->IsGathering()) {
    dispatcher->MarkChanged(&usedSlots_);
    dispatcher->MarkChanged(&cargoMass_);
    dispatcher->MarkChanged(&contents_);
  }
  NotifyCargoListeners();
  changed_ = false;
}

// --- Counting -----------------------------------------------------------------------

int32_t CargoHold::CountMatching(const CargoPredicate& predicate) const {
  int32_t count = 0;
  for (const CargoEntry& unit : contents_) count += predicate.Accept(unit) ? 1 : 0;
  return count;
}

int32_t CargoHold::CountItem(const ItemHandle& item) const {
  if (item.IsEmpty() || item.GetDefinition3() == nullptr) return 0;
  return CountMatching(ItemNamePredicate(item.GetName()));
}

bool CargoHold::HasUnit(uint64_t unitId) const {
  for (const CargoEntry& unit : contents_) {
    if (unit.line.unitId == unitId) return true;
  }
  return false;
}

uint32_t CargoHold::GetFreeSlots(const ItemHandle&, const CargoReservation& reservation) const {
  // Signed 64-bit arithmetic keeps an overfull hold from wrapping: capacity 4 with 6 used gives
  // -2, returned as 0. A valid reservation adds back the slot it already takes, so 8 of 8 used
  // leaves 1 for its holder.
  const int64_t free = static_cast<int64_t>(capacity_) - static_cast<int64_t>(usedSlots_) + (reservation.valid ? 1 : 0);
  return free > 0 ? static_cast<uint32_t>(free) : 0;
}

int32_t CargoHold::GetAverageValue(const CargoPredicate& predicate) const {
  int64_t sum = 0;
  int64_t count = 0;
  for (const CargoEntry& unit : contents_) {
    if (!predicate.Accept(unit)) continue;
    sum += unit.line.value;
    ++count;
  }
  return count != 0 ? static_cast<int32_t>(sum / count) : 0;
}

void CargoHold::CollectUnits(const CargoPredicate& predicate, oArray<CargoEntry>& out, bool includeEjecting) const {
  for (const CargoEntry& unit : contents_) {
    if (!predicate.Accept(unit)) continue;
    if (!includeEjecting && std::find(ejecting_.begin(), ejecting_.end(), unit.line.unitId) != ejecting_.end()) {
      continue;
    }
    out.Append(unit);
  }
}

// --- Adding and removing --------------------------------------------------------------

uint32_t CargoHold::AddMissionUnits(const ItemHandle& item, uint32_t count, int32_t value, bool unowned,
                                    uint64_t missionId, CargoReservation& reservation) {
  if (item.IsEmpty() || item.GetDefinition3() == nullptr) return 0;
  // Adds what fits instead of refusing: 10 asked with 3 free adds 3. With no room the method
  // returns before the reservation is released, so the caller still holds it.
  const uint32_t n = std::min(count, GetFreeSlots(item, reservation));
  if (n == 0) return 0;
  const auto* control = LookupInterface<IShipControl>();
  const uint64_t ownerId = unowned ? ~0ull : ShipControlRef::GetCommanderId(control);
  for (uint32_t i = 0; i < n; ++i) {
    CargoEntry entry;
    entry.line.unitId = NewUnitId();
    entry.line.ownerId = ownerId;
    entry.line.secondaryId = ~0ull;
    entry.line.commodityName = item.GetName();
    entry.line.itemName = item.GetName();
    entry.line.value = value;
    entry.line.missionId = missionId;
    if (control != nullptr) entry.ownerObject = control->pilot;
    contents_.Append(entry);
  }
  cargoMass_ += item.GetMass() * static_cast<float>(n);
  PublishMass();
  usedSlots_ += n;
  // Released before the full check, which compares for equality: with 8 of 8 used, one of them
  // reserved, the new unit makes 9 and the release brings it back to 8.
  if (reservation.valid) reservation.Release();
  PostFullIfFull();
  AfterChange();
  return n;
}

bool CargoHold::InsertEntry(const CargoEntry& entry, CargoReservation& reservation) {
  const ItemHandle item = FindItem(entry.line.itemName);
  // The reservation's own slot is counted in usedSlots: it is room.
  const uint32_t reserved = reservation.valid ? 1u : 0u;
  // The room test applies only to a live owner, so entries can be loaded before that whatever the
  // capacity. Taking the smaller of the two keeps the unsigned subtraction from wrapping at 0 used
  // slots.
  if (GetOwnerHandle().IsLive() && usedSlots_ - std::min(reserved, usedSlots_) >= capacity_) return false;
  if (item.IsEmpty() || item.GetDefinition3() == nullptr) return false;
  contents_.Append(entry);
  cargoMass_ += item.GetMass();
  PublishMass();
  usedSlots_ += 1;
  if (reservation.valid) reservation.Release();
  changed_ = true;
  if (GetOwner() != nullptr) GetOwner()->MarkDirty();
  PostFullIfFull();
  NotifyCargoListeners();
  return true;
}

void CargoHold::RemoveAt(uint32_t index) {
  // A reference into the array: the item name and the id must be read before EraseAt shifts the
  // entries. Publishing the mass and telling the listeners is left to the caller, which lets a
  // bulk removal do it once.
  const CargoEntry& unit = contents_[index];
  usedSlots_ -= usedSlots_ != 0 ? 1 : 0;
  cargoMass_ -= UnitMass(unit.line.itemName);
  ejecting_.Remove(unit.line.unitId);
  contents_.EraseAt(index);
}

uint32_t CargoHold::RemoveUnitsWhere(const CargoPredicate& predicate, uint32_t max) {
  uint32_t removed = 0;
  // The index stays put after a removal, because the next unit has moved into that place.
  for (uint32_t i = 0; i < contents_.Count() && removed < max;) {
    if (predicate.Accept(contents_[i])) {
      RemoveAt(i);
      ++removed;
    } else {
      ++i;
    }
  }
  changed_ = true;
  PublishMass();
  if (GetOwner() != nullptr) GetOwner()->MarkDirty();
  NotifyCargoListeners();
  return removed;
}

bool CargoHold::RemoveUnitById(uint64_t unitId) {
  for (uint32_t i = 0; i < contents_.Count(); ++i) {
    if (contents_[i].line.unitId != unitId) continue;
    RemoveAt(i);
    changed_ = true;
    PublishMass();
    if (GetOwner() != nullptr) GetOwner()->MarkDirty();
    NotifyCargoListeners();
    return true;
  }
  return false;
}

// Slots and mass are not worked out again, so the visitor must return an entry whose item has the
// same mass.
void CargoHold::RewriteUnits(const std::function<CargoEntry(const CargoEntry&)>& visitor) {
  for (CargoEntry& unit : contents_) unit = visitor(unit);
  NotifyCargoListeners();
}

// --- Reservations -------------------------------------------------------------------------

int32_t CargoHold::Reserve() {
  usedSlots_ += 1;
  int32_t id = 0;
  while (std::find(reservationIds_.begin(), reservationIds_.end(), id) != reservationIds_.end()) ++id;
  reservationIds_.Append(id);
  return id;
}

void CargoHold::ReleaseReservation(int32_t id) {
  for (uint32_t i = 0; i < reservationIds_.Count(); ++i) {
    if (reservationIds_[i] != id) continue;
    // Fills the gap with the last id, which works for the last one too; the ids are therefore in
    // no particular order. An unknown id changes nothing.
    reservationIds_[i] = reservationIds_.Back();
    reservationIds_.EraseAt(reservationIds_.Count() - 1);
    usedSlots_ -= usedSlots_ != 0 ? 1 : 0;
    return;
  }
}

// --- Listeners and racks ------------------------------------------------------------------

void CargoHold::RemoveListener(ICargoListener* listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void CargoHold::NotifyListeners() {
  const std::vector<ICargoEventListener*> listeners = eventListeners_;
  for (ICargoEventListener* listener : listeners) listener->OnCargoEvent();
}

void CargoHold::RemoveListener(ICargoEventListener* listener) {
  auto it = std::find(eventListeners_.begin(), eventListeners_.end(), listener);
  if (it == eventListeners_.end()) return;
  *it = eventListeners_.back();
  eventListeners_.pop_back();
}

void CargoHold::AttachRack(const GameObjectHandle& rack) {
  racks_.Append(rack);
  RecalculateCapacity();
}

void CargoHold::DetachRack(const GameObjectHandle& rack) {
  racks_.Remove(rack);
  RecalculateCapacity();
}

// A rack that has not reached the awaiting state adds nothing, and counts only from the next
// recalculation after it gets there.
void CargoHold::RecalculateCapacity() {
  uint32_t capacity = 0;
  for (const GameObjectHandle& rack : racks_) {
    if (rack.GetState() < NetObjectRecord::kAwaitingReadyToGoLive) continue;
    if (auto* r = static_cast<ICargoRack*>(rack.QueryInterface(InterfaceIdFor<ICargoRack>()))) {
      capacity += r->GetCapacity();
    }
  }
  capacity_ = capacity;
  NotifyCargoListeners();
}

// --- The inventory check ----------------------------------------------------------------

void CargoHold::SyncWithInventoryText(const oStringA& xml, bool replace, bool report) {
  XmlDocument document;
  if (!document.Parse(xml, nullptr) || document.Root() == nullptr) return;
  const XmlElement* inventory = document.Root()->FindChild("inventory");
  if (inventory == nullptr) return;
  oArray<CommodityLine> lines;
  // More lines than this change no outcome: the comparison sees a longer
  // list either way and the replacement stops at the capacity.
  const uint32_t most = std::max(capacity_, contents_.Count());
  // One line above the larger count is enough to show a longer list: capacity 16 with 10 held
  // gives 17. The top value is left alone, since adding 1 would wrap to 0.
  const uint32_t limit = most == UINT32_MAX ? most : most + 1;
  if (!ReadInventoryLines(*inventory, limit, lines)) return;
  SyncWithInventory(lines, replace, report);
}

void CargoHold::SyncWithInventory(const oArray<CommodityLine>& lines, bool replace, bool report) {
  oArray<CommodityLine> held;
  held.Reserve(contents_.Count());
  for (const CargoEntry& unit : contents_) held.Append(unit.line);
  oArray<CommodityLine> given(lines);
  const uint32_t heldCount = held.Count();
  const uint32_t givenCount = given.Count();
  if (InventoriesMatch(held, given)) return;
  if (report) {
    if (auto* telemetry = LookupInterface<oWeb::ITelemetry>()) {
      const char* what = heldCount == givenCount ? "different" : heldCount < givenCount ? "too small" : "too big";
      telemetry->PostEventCode(kInventoryEventKey, oStringA::FromFormat("error=%s", what));
    }
  }
  // Replacing empties the hold unit by unit, so that slots, mass and the ejecting list follow, and
  // then inserts the given lines in their order.
  if (!replace) return;
  while (!contents_.IsEmpty()) RemoveUnitById(contents_[0].line.unitId);
  const auto* control = LookupInterface<IShipControl>();
  const uint64_t commander = ShipControlRef::GetCommanderId(control);
  for (const CommodityLine& line : lines) {
    CargoEntry entry;
    entry.line = line;
    if (entry.line.unitId == 0) entry.line.unitId = NewUnitId();
    if (control != nullptr && entry.line.ownerId == commander) entry.ownerObject = control->pilot;
    CargoReservation none;
    // InsertEntry can still refuse a line, for an unknown item or a full hold on a live owner;
    // that line is left out.
    InsertEntry(entry, none);
  }
}
