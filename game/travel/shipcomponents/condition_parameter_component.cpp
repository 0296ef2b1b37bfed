/*
 * Turns condition evaluators into three named parameters, in stages that depend on each other.
 * OnAttached finds the names and interfaces, ReadinessPhase1 waits for the item's data and calls
 * Build, and OnActivated subscribes the frame pass. Update does nothing until Build has set
 * built_, then hands dt and the input flag to Step. A reason left in refused_ by OnAttached or
 * Build is what later readiness checks report.
 */
#include "game/travel/shipcomponents/condition_parameter_component.h"

#include <algorithm>
#include <cstring>

#include "engine/objects/generic_param_table.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/condition_evaluators.h"
#include "src/core/resource/resource_ref.h"

const UpdatePass<ConditionParameterComponent, &ConditionParameterComponent::slot_, float,
                 &ConditionParameterComponent::Update>
    ConditionParameterComponent::kPass;

namespace condition_parameter {

constexpr const char* kBadRecord = "the condition record's names are not whole inside it";
constexpr const char* kBadResource = "the condition resource leaves its bytes";
constexpr const char* kBadBlock = "the evaluator service cannot make a condition block";
constexpr const char* kNoResource = "the condition resource has no data";

// The text at `offset` when it ends inside `bytes`; else null.
const char* TextAt(const uint8_t* base, uint32_t bytes, uint32_t offset) {
  // Must come first: it keeps bytes − offset from wrapping. The result points into the caller's
  // bytes, so it lasts only as long as they do.
  if (offset >= bytes) return nullptr;
  const void* end = std::memchr(base + offset, 0, bytes - offset);
  return end != nullptr ? reinterpret_cast<const char*>(base + offset) : nullptr;
}

}  // namespace condition_parameter

float ConditionParameterComponent::ConditionList::Run(float dt, bool input) {
  // Entries behind the first hit aren't asked in that frame, and the answer is 1 whatever the
  // value was. An entry is made active only here, and the mode returns to 0 only as that entry is
  // cleared, so at most one is active at a time.
  if (mode == 0) {
    for (Entry& entry : entries) {
      if (entry.evaluator->Value(dt, input) > 0.0f) {
        entry.active = true;
        mode = 1;
        return 1.0f;
      }
    }
    return 0.0f;
  }
  float sum = 0.0f;
  for (Entry& entry : entries) {
    if (!entry.active) {
      entry.evaluator->Advance(dt);
      continue;
    }
    const float value = entry.evaluator->Value(dt, input);
    // Starting takes a value above 0 but ending takes exactly 0, so an active entry that turns
    // negative stays active. Entries after the one that ends are neither asked nor advanced in
    // this frame.
    if (value == 0.0f) {
      entry.active = false;
      mode = 0;
      return sum;
    }
    sum += value;
  }
  return sum;
}

ConditionParameterComponent::ConditionParameterComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data) {}

ConditionParameterComponent::~ConditionParameterComponent() {
  // Covers destruction without a prior OnDeactivated, which would leave the slot subscribed.
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
}

void ConditionParameterComponent::OnAttached() {
  const auto* record = static_cast<const uint8_t*>(Data());
  const uint32_t bytes = DataBytes();
  uint32_t offsets[2] = {0, 0};
  if (record != nullptr && bytes >= sizeof offsets) std::memcpy(offsets, record, sizeof offsets);
  itemName_ = record != nullptr ? condition_parameter::TextAt(record, bytes, offsets[0]) : nullptr;
  resourceName_ = record != nullptr ? condition_parameter::TextAt(record, bytes, offsets[1]) : nullptr;
  // The refusal is just noted here; ReadinessPhase1 reports it.
  if (itemName_ == nullptr || resourceName_ == nullptr) refused_ = condition_parameter::kBadRecord;
  control_ = LookupInterface<IShipControl>();
  evaluators_ = LookupInterface<IConditionEvaluators>();
  target_ = LookupInterface<IFloatParams>();
  if (const auto* items = LookupInterface<IItemDatabase>(); items != nullptr && itemName_ != nullptr) {
    item_ = items->FindItem(itemName_);
    // Asks for the item's data.
    if (!item_.IsEmpty()) itemData_ = item_.GetDataRef();
  }
}

bool ConditionParameterComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  if (built_) return true;
  // A refusal is final for this path: a Build that failed once isn't tried again by later checks.
  if (refused_ != nullptr) return reporter.AddReasonText(refused_);
  if (evaluators_ == nullptr) {
    return reporter.AddReason(Reason::InterfaceNotBound(IConditionEvaluators::kInterfaceName));
  }
  // Not loaded yet is no refusal: nothing is recorded, so a later call can carry on from here.
  if (!itemData_.IsLoaded()) return false;
  ResourceObject* scope = itemData_.Unit() != nullptr ? itemData_.Unit()->DataScope() : nullptr;
  const ResourceRef resource(oStringA(resourceName_), scope);
  // This reason isn't stored in refused_, so the next call looks the resource up again.
  if (!resource.HasData()) return reporter.AddReasonText(condition_parameter::kNoResource);
  if (!Build(reinterpret_cast<const uint8_t*>(resource.DataAddress()), *evaluators_, target_)) {
    return reporter.AddReasonText(refused_);
  }
  return true;
}

void ConditionParameterComponent::OnActivated() {
  // The flag follows the result, so a subscription that gave null is tried again at the next
  // activation and never unsubscribed.
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kPass) != nullptr;
}

void ConditionParameterComponent::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  subscribed_ = false;
  itemData_ = ItemDataRef();
}

bool ConditionParameterComponent::Build(const uint8_t* resource, IConditionEvaluators& evaluators,
                                        GenericParamTable* target) {
  using condition_parameter::kBadBlock;
  using condition_parameter::kBadResource;
  // Cleared first, so a Build that fails halfway leaves Update idle instead of running a partial
  // set.
  built_ = false;
  if (resource == nullptr) return Refuse(kBadResource);
  ConditionResourceHead head;
  // The byte count is copied alone first; the other fields may be read only once it is known to
  // cover the whole 52-byte head.
  std::memcpy(&head, resource, sizeof head.bytes);
  if (head.bytes < sizeof head) return Refuse(kBadResource);
  std::memcpy(&head, resource, sizeof head);
  const uint32_t size = head.bytes;

  // A block at an offset (0: none); false for one outside or unmade.
  auto make = [&](uint32_t offset, std::unique_ptr<IConditionEvaluator>* out) {
    out->reset();
    if (offset == 0) return true;
    // Also keeps size − offset, the room passed to Make, above 0.
    if (offset >= size) return false;
    *out = evaluators.Make(resource + offset, size - offset);
    return *out != nullptr;
  };
  auto add = [&](uint32_t offset, ConditionList* list) {
    std::unique_ptr<IConditionEvaluator> evaluator;
    if (!make(offset, &evaluator)) return false;
    // An absent block adds no entry at all, so Run and Step can call the evaluators in a list
    // without a null check.
    if (evaluator != nullptr) list->entries.push_back({std::move(evaluator), false});
    return true;
  };

  // Summed in 64 bits: offset 0xFFFFFFF0 with 4 entries gives 0x100000010, which fails the size
  // check, where 32 bits would wrap to 0x10 and pass.
  const uint64_t furtherEnd = static_cast<uint64_t>(head.furtherOffset) + static_cast<uint64_t>(head.furtherCount) * 8u;
  const char* fadeName = condition_parameter::TextAt(resource, size, head.fadeName);
  const char* changeName = condition_parameter::TextAt(resource, size, head.changeName);
  const char* idleName = condition_parameter::TextAt(resource, size, head.idleName);
  if ((head.furtherCount != 0 && furtherEnd > size) || fadeName == nullptr || changeName == nullptr ||
      idleName == nullptr) {
    return Refuse(kBadResource);
  }

  // Emptied before filling, so that a second Build doesn't append to the entries of the first.
  groupA_ = ConditionList();
  groupB_ = ConditionList();
  if (!add(head.tickedBlock, &groupA_) || !make(head.idleBlock, &idle_) || !make(head.mainBlock, &main_) ||
      !add(head.groupBBlocks[0], &groupB_) || !add(head.groupBBlocks[1], &groupB_)) {
    return Refuse(kBadBlock);
  }
  for (uint32_t i = 0; i < head.furtherCount; ++i) {
    uint32_t block;
    // Entries are 8 bytes apart, and just the first 4 are read. The copy makes no demand on
    // alignment.
    std::memcpy(&block, resource + head.furtherOffset + i * 8u, 4);
    if (!add(block, &groupB_)) return Refuse(kBadBlock);
  }
  steadyLimit_ = head.steadyLimit;
  idleLimit_ = head.idleLimit;
  // The pointers are kept and written through at each Step, so the table must keep these entries
  // in place. Without a target all three are null, and Step still advances its timers but writes
  // nothing.
  changeParam_ = target != nullptr ? target->GetOrInsertBool(changeName) : nullptr;
  idleParam_ = target != nullptr ? target->GetOrInsertBool(idleName) : nullptr;
  fadeParam_ = target != nullptr ? target->GetOrInsertFloat(fadeName) : nullptr;
  refused_ = nullptr;
  built_ = true;
  return true;
}

bool ConditionParameterComponent::Update(float dt) {
  if (!built_) return false;
  // Without a ship control the input is false.
  Step(dt, control_ != nullptr && control_->state == kInputState);
  return false;
}

void ConditionParameterComponent::Step(float dt, bool input) {
  // Without a main evaluator the value is a constant 0. As previous_ starts at 0.5, the first
  // frame then counts as a change.
  const float value = main_ != nullptr ? main_->Value(dt, input) : 0.0f;
  changed_ = value != previous_;
  bool steady = false;
  if (!changed_) {
    steadyTime_ += dt;
    fade_ = std::max(fade_ - dt, 0.0f);
    // Strictly longer than the limit: with limit 1 and dt 0.25, the fourth unchanged frame reaches
    // 1.0 and the fifth is the first steady one.
    steady = steadyTime_ > steadyLimit_;
  } else {
    steadyTime_ = 0.0f;
    fade_ = std::min(fade_ + dt, 1.0f);
  }
  // Run before the test below and not inside it: the call moves the list's mode and evaluators on,
  // and the && would skip it while the value isn't steady.
  const float a = groupA_.Run(dt, input);
  if (changeParam_ != nullptr) *changeParam_ = !(steady && a == 0.0f);
  if (fadeParam_ != nullptr) *fadeParam_ = fade_;
  previous_ = value;
  // Ticks active and inactive entries alike, after Run has used their values for this frame.
  for (ConditionList::Entry& entry : groupA_.entries) entry.evaluator->Tick(dt);

  const float b = groupB_.Run(dt, input);
  const float idle = idle_ != nullptr ? idle_->Value(dt, input) : 0.0f;
  if (b + idle != 0.0f) {
    idleTime_ = 0.0f;
  } else {
    idleTime_ += dt;
  }
  // With limit 2 the parameter stays true up to and including 2 idle seconds, and the first frame
  // beyond that turns it false.
  if (idleParam_ != nullptr) *idleParam_ = idleTime_ <= idleLimit_;
}
