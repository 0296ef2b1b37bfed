/*
 * Lets a piloted ship speak lines from its pilot's chatter table, now or from a queue. Prepare
 * takes the table name from the pilot and sizes the per-category counts and timers, Say tests them
 * and uses them up, and Update advances the timers and retries the queued request. The table is
 * looked up again by name on each call, while uses_ and timers_ keep the size they got in Prepare;
 * all are indexed by the record number the directory returns.
 */
#include "game/ship/cockpit/chatter_component.h"

#include <cmath>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/startup_resources/resource_directory.h"
#include "game/interfaces/ai_pilot.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/text_chat.h"
#include "game/interfaces/unit_controller.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/serialisation/random.h"

const UpdatePass<ChatterComponent, &ChatterComponent::slot_, float, &ChatterComponent::Update> ChatterComponent::kPass;

const char* ChatterComponent::LineKey(const ChatterCategoryRecord& category, uint32_t index) {
  const ResourceArena* arena = ResourceArena::Get();
  const Ptr32<const char>* lines = category.lines.Get();
  if (arena == nullptr || lines == nullptr || index >= category.lineCount) return nullptr;
  // The size is computed in 64 bits because a 32-bit product could wrap: with 4-byte entries,
  // 0x40000001 lines would come out as 4 bytes and pass the check.
  if (!arena->Contains(lines, uint64_t{category.lineCount} * sizeof(Ptr32<const char>))) return nullptr;
  return SlotText(lines[index], kMaxLineKey);
}

float ChatterComponent::GlobalGap(const ChatterTableHeader& table) {
  // The gap word exists only when the header leaves room for it before its
  // records; a table whose records follow its two words has no gap.
  const auto header = reinterpret_cast<uintptr_t>(&table);
  const auto records = reinterpret_cast<uintptr_t>(table.records.Get());
  // Records at header + 8 leave no gap word and answer 0; at header + 12 the word is read. A null
  // records pointer counts as address 0 and also answers 0.
  if (records < header + sizeof(ChatterTableHeader)) return 0.0f;
  return std::isfinite(table.globalGap) ? table.globalGap : 0.0f;
}

bool ChatterComponent::LinesUsable(const ChatterCategoryRecord& category) {
  if (category.lineCount == 0) return false;
  for (uint32_t i = 0; i < category.lineCount; ++i) {
    if (LineKey(category, i) == nullptr) return false;
  }
  return true;
}

ChatterComponent::ChatterComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  slot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubA>());
  if (owner != nullptr) owner->ResolveInParents(slot_.hub);
}

// Repeats the unsubscribe of OnDeactivated, so that a component destroyed while active does not
// leave its slot with the hub.
ChatterComponent::~ChatterComponent() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }

void ChatterComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IChatter>(registry, this, clearing);
}

void ChatterComponent::OnActivated() {
  Prepare();
  SubscriberSlot::SubscribeLocal(slot_, kPass);
}

void ChatterComponent::OnDeactivated() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }

const IAIPilot* ChatterComponent::Pilot() const {
  GameObject* owner = GetOwner();
  const auto* unit =
      owner != nullptr ? static_cast<const IUnitController*>(owner->LookupInterface(InterfaceIdFor<IUnitController>()))
                       : nullptr;
  return unit != nullptr ? unit->GetPilot() : nullptr;
}

const ChatterTableHeader* ChatterComponent::Table() const {
  if (tableName_.IsEmpty()) return nullptr;
  const IResourceDirectory* directory = LookupInterface<IResourceDirectory>();
  const auto* table = directory != nullptr
                          ? static_cast<const ChatterTableHeader*>(directory->FindChatterTable(tableName_.Text()))
                          : nullptr;
  const ResourceArena* arena = ResourceArena::Get();
  if (table == nullptr || arena == nullptr || !arena->Contains(table, sizeof(ChatterTableHeader))) return nullptr;
  return table;
}

// Starts each timer 1.0 beyond its limit so the first line is not held back: a gap of 5 starts
// globalTimer_ at 6. A pilot without a table still gives true, and Say then refuses for want of
// the table.
bool ChatterComponent::Prepare() {
  const IAIPilot* pilot = Pilot();
  if (pilot == nullptr) return false;
  tableName_ = pilot->GetChatterTable();
  if (const ChatterTableHeader* table = Table()) {
    globalTimer_ = GlobalGap(*table) + 1.0f;
    // resize zeroes only new entries, so use counts survive a second Prepare; the timers below are
    // set afresh.
    uses_.resize(table->count, 0);
    timers_.resize(table->count);
    const ChatterCategoryRecord* records = table->records.Get();
    for (uint32_t i = 0; i < table->count && records != nullptr; ++i) timers_[i] = records[i].minimumInterval + 1.0f;
  }
  return true;
}

// Every refusal comes before anything is changed, so a refused request can be tried again with the
// same counts and running timers.
bool ChatterComponent::Say(const char* category, const GameObjectHandle& target) {
  if (Pilot() == nullptr || category == nullptr) return false;
  if (!prepared_) {
    prepared_ = true;
    if (!Prepare()) return false;
  }
  if (tableName_.IsEmpty()) return false;
  const IResourceDirectory* directory = LookupInterface<IResourceDirectory>();
  const ChatterTableHeader* table = Table();
  if (directory == nullptr || table == nullptr) return false;
  const int32_t found = directory->FindChatterRecord(tableName_.Text(), category);
  // The index must fit both the table found now and the counters sized earlier in Prepare; timers_
  // has the size of uses_.
  if (found < 0 || static_cast<uint32_t>(found) >= table->count || static_cast<size_t>(found) >= uses_.size()) {
    return false;
  }
  const auto k = static_cast<uint32_t>(found);
  const ChatterCategoryRecord& record = table->records.Get()[k];
  if (GlobalGap(*table) > globalTimer_ && record.ignoreGap == 0) return false;
  if (record.maximumUses != 0 && uses_[k] >= record.maximumUses) return false;
  if (record.minimumInterval > timers_[k]) return false;
  // A category with no usable line never speaks: it fails like a refused
  // roll, before anything is counted.
  if (!LinesUsable(record)) return false;
  // Written as a negated "less than" so that a probability that is not a number refuses.
  if (!(RandomUnit() < record.probability)) return false;
  // From here the line counts as said, even if the ship has no text chat. A category that ignores
  // the gap still restarts it for the others.
  globalTimer_ = 0.0f;
  timers_[k] = 0.0f;
  ++uses_[k];
  const int32_t line = RandomIntRange(0, static_cast<int32_t>(record.lineCount) - 1);
  const oStringA text = oStringA::FromFormat("$%s;", LineKey(record, static_cast<uint32_t>(line)));
  if (auto* chat = GetOwner()->LookupInterface(InterfaceIdFor<ITextChat>()); chat != nullptr) {
    auto* textChat = static_cast<ITextChat*>(chat);
    if (!target.IsSet()) {
      textChat->SendToParticipants(ITextChat::kChatterKind, text, GameObjectHandle());
    } else if (target.IsFullyLive()) {
      textChat->SendTo(target, ITextChat::kChatterKind, text, GameObjectHandle());
    }
  }
  return true;
}

void ChatterComponent::QueueSay(const char* category, const GameObjectHandle& target) {
  // A null category is stored as empty text, which Update reads as nothing queued, so it cancels a
  // waiting request.
  queuedCategory_ = oStringA(category != nullptr ? category : "");
  queuedTarget_ = target;
}

bool ChatterComponent::Update(float dt) {
  globalTimer_ += dt;
  for (float& timer : timers_) timer += dt;
  // The probability is rolled again each frame, so for a queued line it sets a delay rather than a
  // refusal: 0.1 takes about ten eligible frames on average.
  if (!queuedCategory_.IsEmpty() && Say(queuedCategory_.Text(), queuedTarget_)) queuedCategory_ = oStringA();
  return false;
}
