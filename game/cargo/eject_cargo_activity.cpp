/*
 * Start settles how many units to throw, asks the hatch for its malfunction state and joins the
 * frame hub; Update then queues one random unit at a time until the count is used up, the hold has
 * nothing left to offer or the module is switched. Stop withdraws the state request and leaves the
 * hub. All of it works through interfaces looked up once in the constructor, and remaining_ is
 * what decides whether the activity still blocks.
 */
#include "game/cargo/eject_cargo_activity.h"

#include "game/cargo/cargo_rounding.h"
#include "game/interfaces/cargo_hatch.h"
#include "game/interfaces/ship_module.h"
#include "src/core/serialisation/random.h"

namespace {

const UpdatePass<EjectCargoActivity, &EjectCargoActivity::slot_, float, &EjectCargoActivity::Update> kEjectPass;

constexpr float kDegreesToRadians = 0.017453292f;

}  // namespace

EjectCargoActivity::EjectCargoActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  if (owner != nullptr) {
    cargo_ = owner->LookupInterface<ICargoContainer>();
    hatch_ = owner->LookupInterface<ICargoHatch>();
    state_ = owner->LookupInterface<IModuleState>();
  }
}

// The slot knows whether it is listed (leaving is nothing for an idle
// slot), so the activity leaves the frame hub however its throw ended.
EjectCargoActivity::~EjectCargoActivity() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kEjectPass); }

void EjectCargoActivity::Start() {
  if (hatch_ == nullptr || cargo_ == nullptr) return;
  const int32_t pending = hatch_->GetPendingEjectCount();
  if (pending >= 0) {
    remaining_ = static_cast<uint32_t>(pending);
    // The pending count is used once: -1 marks it as taken, so the next Start draws from the block
    // instead. A pending 0 is still a count and throws nothing.
    hatch_->SetPendingEjectCount(-1);
  } else {
    // The block stores the maximum before the minimum, hence index 1 for lo and 0 for hi.
    int32_t lo = static_cast<int32_t>(Param(1));
    int32_t hi = static_cast<int32_t>(Param(0));
    if ((Param(2) & 0xFFu) != 0) {
      const float units = static_cast<float>(cargo_->GetContents().Count());
      // 30 units with fractions 0.25 and 0.5 give 7.5 and 15, so the draw runs from 8 to 15.
      lo = RoundHalfEven(units * ParamFloat(3));
      hi = RoundHalfEven(units * ParamFloat(4));
    }
    const int32_t count = RandomIntRange(lo, hi);
    // A negative draw becomes 0; cast directly it would turn into a huge unsigned count.
    remaining_ = count > 0 ? static_cast<uint32_t>(count) : 0;
  }
  lastOn_ = state_ != nullptr && state_->IsOn();
  if (remaining_ != 0) {
    hatch_->RequestState(6);
    SubscriberSlot::SubscribeFrameUpdate(slot_, kEjectPass);
  }
}

bool EjectCargoActivity::Update(float dt) {
  if (cargo_ == nullptr || hatch_ == nullptr) return true;
  // Switching the module either way since Start cancels the remaining throws. A missing module
  // state counts as off in both places, so it never cancels.
  if ((state_ != nullptr && state_->IsOn()) != lastOn_) remaining_ = 0;
  // The hatch stands in the malfunction state this activity asked for:
  // the hatch throws through it as through open doors.
  if (timer_ <= 0.0f && remaining_ > 0 && hatch_->IsOpenOrMalfunctioning()) {
    oArray<CargoEntry> units;
    cargo_->CollectUnits(NoMissionPredicate(), units, false);
    if (units.IsEmpty()) {
      remaining_ = 0;
      return true;
    }
    const int32_t pick = RandomIntRange(0, static_cast<int32_t>(units.Count()) - 1);
    const CargoEntry& unit = units[static_cast<uint32_t>(pick) % units.Count()];
    hatch_->QueueEject(ParamFloat(7) * kDegreesToRadians, Param(5), Param(6), unit, 0, Param(8));
    // The timer is set afresh, not added to, so time spent waiting for the hatch isn't made up by
    // a burst: at most one unit leaves per update.
    timer_ = ParamFloat(9);
    remaining_ -= 1;
  }
  timer_ -= dt;
  return remaining_ == 0;
}

void EjectCargoActivity::Stop() {
  if (hatch_ != nullptr) hatch_->ClearStateRequest();
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kEjectPass);
}
