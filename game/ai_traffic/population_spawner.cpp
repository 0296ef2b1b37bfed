/*
 * Turns one population entry into ships over time. Setup must run first, as it fills the cap, the
 * timer and the first choice; Update then counts the timer down, calls TrySpawn and acts on its
 * result. The current choice is either choice_, pointing into the resource data, or ownedChoice_,
 * made for a role. request_ carries an allocation across updates until it is answered, and
 * pending_ holds back the next spawn while a ship is being made.
 */
#include "game/ai_traffic/population_spawner.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "engine/replication/object_log.h"
#include "game/ai_pilots/record_text.h"
#include "src/core/memory/resource_arena.h"

namespace {

const char* TextOr(Ptr32<const char> slot, const char* otherwise) {
  const char* text = RecordText(slot);
  return text != nullptr ? text : otherwise;
}

// The choices of an entry when they lie wholly in the resource data.
const ShipPopulationChoice* ArenaChoices(const ShipPopulationEntry& entry) {
  const ShipPopulationChoice* choices = entry.choices.Get();
  ResourceArena* arena = ResourceArena::Get();
  if (choices == nullptr || entry.choiceCount == 0 || arena == nullptr) return nullptr;
  const uint64_t bytes = uint64_t{entry.choiceCount} * sizeof(ShipPopulationChoice);
  if (!arena->Contains(choices, static_cast<size_t>(bytes))) return nullptr;
  return choices;
}

}  // namespace

ShipPopulationSpawner::ShipPopulationSpawner(PopulationSpawnerWorld& world, const ShipPopulationEntry* entry,
                                             EncounterDraws& draws,
                                             std::function<void(const GameObjectHandle&)> listener)
    : world_(&world), entry_(entry), draws_(&draws), listener_(std::move(listener)) {
  baseCount_ = entry_->basePopulation;
  extraCount_ = entry_->randomPopulation;
  perCycle_ = entry_->spawnsPerCycle;
  interval_ = entry_->interval;
}

ShipPopulationSpawner::ShipPopulationSpawner(PopulationSpawnerWorld& world, std::unique_ptr<ShipPopulationEntry> entry,
                                             EncounterDraws& draws,
                                             std::function<void(const GameObjectHandle&)> listener)
    : ShipPopulationSpawner(world, entry.get(), draws, std::move(listener)) {
  // entry_ already holds this address; moving the unique_ptr leaves the entry where it is, so the
  // pointer stays valid.
  ownedEntry_ = std::move(entry);
}

void ShipPopulationSpawner::Setup() {
  groupName_ = oStringA(TextOr(entry_->groupName, ""));
  // The start delay is the plain interval: 5 stays 5 here, while EndCycle would raise it to 15.
  timer_ = entry_->startDelayed != 0 ? interval_ : 0.0f;
  if (entry_->startDelayed != 0) arrival_ = true;
  // A negative base counts as 0, and without a positive extra nothing is drawn: base 3 with a draw
  // of 2 gives 5, base -1 with extra 0 gives 0.
  cap_ = static_cast<uint32_t>(std::max(0, baseCount_) + (extraCount_ > 0 ? draws_->IntRange(0, extraCount_) : 0));
  const char* role = RecordText(entry_->role);
  if (role != nullptr && role[0] != '\0') {
    seed_ = draws_->Next();
    roleText_ = oStringA(role);
    roleWord_ = oStringA();
    for (const char* word : kRoleWords) {
      // Case-sensitive, anywhere in the text; the table's order decides, so "Pirate Police" gives
      // "Police".
      if (std::strstr(role, word) != nullptr) {
        roleWord_ = oStringA(word);
        break;
      }
    }
  }
  ChooseNext();
  world_->NotifyAmbientSpawner();
}

void ShipPopulationSpawner::Update(float dt) {
  if (pending_.IsSet()) {
    // A ship still being made holds the timer; it is let go once live, or
    // once it is dying or gone.
    if (pending_.IsLive() || pending_.GetState() < 2) pending_ = GameObjectHandle();
  } else {
    timer_ -= dt;
  }
  // After a ship made within a cycle the timer is still at or below zero, so the next try comes in
  // the same update that lets the pending ship go.
  if (pending_.IsSet() || timer_ > 0.0f) return;
  const SpawnResult result = TrySpawn();
  // The choice must stay while its allocation is pending, because the request was made for that
  // choice's ship count.
  if (result == kPending) return;
  ChooseNext();
  if (result == kSpawned) {
    // Zero sets no limit: spawning goes on until TrySpawn finds nothing to do. With 3 the cycle
    // ends after the third ship; a negative value becomes 0 below and ends it after the first.
    if (perCycle_ == 0) return;
    ++cycleCount_;
    if (cycleCount_ < static_cast<uint32_t>(std::max(0, perCycle_))) return;
  }
  EndCycle();
}

void ShipPopulationSpawner::EndCycle() {
  cycleCount_ = 0;
  timer_ = std::max(interval_, kShortestCycle);
  arrival_ = true;
}

void ShipPopulationSpawner::ChooseNext() {
  if (const ShipPopulationChoice* choices = ArenaChoices(*entry_)) {
    float total = 0.0f;
    for (uint32_t i = 0; i < entry_->choiceCount; ++i) total += std::max(0.0f, choices[i].weight);
    // Weights 1, 0, 3 with a draw of 2.5 run 1, 1, 4 and give the third choice. When all weights
    // are zero or less the draw is 0 and the first choice wins.
    const float c = total > 0.0f ? draws_->FloatRange(0.0f, total) : 0.0f;
    float running = 0.0f;
    choice_ = nullptr;
    for (uint32_t i = 0; i < entry_->choiceCount && choice_ == nullptr; ++i) {
      running += std::max(0.0f, choices[i].weight);
      if (running >= c) choice_ = &choices[i];
    }
    return;
  }
  if (roleText_.IsEmpty()) return;
  // The role's own choice: one ship of a model the role's table gives.
  choice_ = nullptr;
  ownedChoice_.emplace();
  const ShipModelEligibility where = world_->ModelEligibility();
  if (!modelsBuilt_) {
    // The table is built once, with the supercruise flag of that moment; the eligibility itself is
    // read afresh for each draw.
    models_ = ChooseShipModelsForRole(roleText_.Text(), where.supercruise);
    modelsBuilt_ = true;
  }
  if (!explicitModel_.IsEmpty()) {
    ownedChoice_->model = explicitModel_;
    return;
  }
  const float eligible = EligibleShipModelWeight(models_, where);
  if (eligible > 0.0f) ownedChoice_->model = PickShipModel(models_, where, draws_->FloatRange(0.0f, eligible));
}

oStringA ShipPopulationSpawner::ChoiceModel() const {
  if (choice_ != nullptr) return oStringA(TextOr(choice_->model, ""));
  return ownedChoice_ ? ownedChoice_->model : oStringA();
}

uint32_t ShipPopulationSpawner::ChoiceShips() const {
  if (choice_ != nullptr) return choice_->shipCount;
  return ownedChoice_ ? ownedChoice_->shipCount : 0;
}

ShipPopulationSpawner::SpawnResult ShipPopulationSpawner::GiveUp() {
  request_.reset();
  return kNothing;
}

void ShipPopulationSpawner::LogOnce(const char* what) {
  // One flag serves all messages, so a later, different reason is not logged either.
  if (logged_) return;
  logged_ = true;
  ObjectLogFormat(0, "ShipPopulationSpawner '%s': %s", groupName_.Text(), what);
}

ShipPopulationSpawner::SpawnResult ShipPopulationSpawner::TrySpawn() {
  if (choice_ == nullptr && !ownedChoice_) return kNothing;
  if (!world_->PlayerHasFocus()) return kNothing;
  // A choice without a model has nothing to make: no allocation is asked
  // for it.
  const oStringA model = ChoiceModel();
  if (model.IsEmpty()) {
    LogOnce("the choice names no ship model");
    return GiveUp();
  }
  const uint32_t ships = ChoiceShips();
  if (request_ == nullptr) {
    const char* tag = RecordText(entry_->limitTag);
    const uint32_t count = tag != nullptr && tag[0] != '\0' ? world_->CountTagged(tag) : 0;
    // The first test keeps the unsigned subtraction from wrapping. Cap 5 with 3 counted leaves
    // room for 2 ships: a choice of 2 goes on, one of 3 gives up.
    if (cap_ < count || cap_ - count < ships) return GiveUp();
    request_ = world_->RequestAllocation(groupName_, ships, cap_ - count);
    if (request_ == nullptr) return GiveUp();
  }
  if (request_->state == 1) return kPending;
  if (request_->state == 0) return GiveUp();

  const GameObjectHandle ship = world_->MakeShip(model.Text());
  if (!ship.IsSet()) {
    LogOnce("no ship could be made from its model");
    return GiveUp();
  }
  pending_ = ship;
  // The listener gets the ship before it is customised, placed or live.
  if (listener_) listener_(ship);

  bool missing[kPopulationCustomisationKinds];
  // ApplyList only clears flags, so the entry's and the choice's lists add up; the dressing below
  // needs both done first.
  std::fill(std::begin(missing), std::end(missing), true);
  ApplyList(ship, entry_->customisations, entry_->customisationCount, missing);
  if (choice_ != nullptr) ApplyList(ship, choice_->customisations, choice_->customisationCount, missing);
  if (!roleText_.IsEmpty()) {
    dressName_ = world_->DressForRole(ship, roleText_, missing);
    world_->GiveGroupSeed(ship, seed_);
  } else if (missing[static_cast<uint32_t>(PopulationCustomisation::kShipName)]) {
    world_->ApplyDefaultName(ship);
  }
  world_->MarkCreator(ship);

  // A point on the ellipsoid: a uniform draw in the box of the semi-axes,
  // normalised, times the semi-axes.
  double v[3];
  double length = 0.0;
  for (int axis = 0; axis < 3; ++axis) {
    const float s = std::fabs(entry_->ellipsoid[axis]);
    v[axis] = s > 0.0f ? draws_->FloatRange(-s, s) : 0.0f;
    length += v[axis] * v[axis];
  }
  length = std::sqrt(length);
  double offset[3] = {0.0, 0.0, 0.0};
  // Axes 100, 200, 50 with v = (60, 80, 0): length 100, offset (60, 160, 0). A zero length leaves
  // the offset at zero instead of dividing by it.
  for (int axis = 0; axis < 3 && length > 0.0; ++axis) offset[axis] = v[axis] / length * entry_->ellipsoid[axis];
  world_->Place(ship, offset, 100.0f * entry_->clearance);

  if (arrival_ || entry_->hyperspaceArrival != 0) world_->StartArrival(ship);
  world_->GoLive(ship, request_);
  request_.reset();
  ObjectLogFormat(2, "Traffic: '%s' spawned '%s' (%s)", groupName_.Text(), model.Text(),
                  roleText_.IsEmpty() ? "" : roleText_.Text());
  return kSpawned;
}

void ShipPopulationSpawner::ApplyList(const GameObjectHandle& ship, Ptr32<const Ptr32<const uint32_t>> list,
                                      uint32_t count, bool (&missing)[kPopulationCustomisationKinds]) {
  ResourceArena* arena = ResourceArena::Get();
  const Ptr32<const uint32_t>* slots = list.Get();
  if (slots == nullptr || count == 0 || arena == nullptr) return;
  if (!arena->Contains(slots, static_cast<size_t>(uint64_t{count} * sizeof(uint32_t)))) {
    LogOnce("its customisation list lies outside the resource data");
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t* record = slots[i].Get();
    if (record == nullptr || !arena->Contains(record, sizeof(uint32_t))) continue;
    const PopulationCustomisation kind = world_->ApplyCustomisation(ship, record);
    // kCount is one past the last flag and must not be used as an index.
    if (kind != PopulationCustomisation::kCount) missing[static_cast<uint32_t>(kind)] = false;
  }
}
