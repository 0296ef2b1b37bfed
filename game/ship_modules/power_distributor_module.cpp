/*
 * Divides twelve half-pips among three capacitor channels, recharges each channel by its share
 * every frame and lets consumers draw on the charge. ApplyItemData sets up the channels, resets a
 * split that does not add up and announces the module to the power plant. From activation on, the
 * frame hub drives Update, which applies the ruling request before it recharges, so a new split
 * counts in the same frame. Requests enter a shared list when built and leave it when destroyed.
 * The authority sends pips, capacities and charges, and a receiver checks them against the last
 * accepted values.
 */
#include "game/ship_modules/power_distributor_module.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/replicated_values.h"
#include "src/core/diagnostics/report_channel.h"

// The requests in force, shared with every request handed out, so that a
// request may outlive the distributor.
struct PowerDistributorModule::RequestList {
  // Plain pointers in order of creation, owned by whoever holds the request; the order settles
  // ties in ApplyRuling.
  std::vector<Request*> requests;
  Request* ruling = nullptr;
  bool rulingKnown = false;
};

class PowerDistributorModule::Request final : public PowerDistributionRequest {
 public:
  Request(std::shared_ptr<RequestList> list, int32_t priority, const PipDistribution& pips)
      : list_(std::move(list)), priority_(priority), pips_(pips) {
    list_->requests.push_back(this);
    list_->rulingKnown = false;
  }
  // The list must not keep a pointer to a dead object, so the request strikes itself out and drops
  // the cached ruling, which may be this one.
  ~Request() override {
    auto& all = list_->requests;
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    list_->rulingKnown = false;
    list_->ruling = nullptr;
  }
  int32_t Priority() const override { return priority_; }
  const PipDistribution& Distribution() const override { return pips_; }

 private:
  std::shared_ptr<RequestList> list_;
  int32_t priority_;
  PipDistribution pips_;
};

namespace {

const UpdatePass<PowerDistributorModule, &PowerDistributorModule::slot_, float, &PowerDistributorModule::FrameUpdate>
    kDistributorPass;

void Say(const oStringA& text) { ReportToChannel(kReportWarning, 0, text, "PowerDistributorModule"); }

}  // namespace

PowerDistributorModule::PowerDistributorModule(GameObject* owner, const void* data)
    : ComponentBase(owner, data), requests_(std::make_shared<RequestList>()) {
  if (owner != nullptr) {
    owner->ResolveInParents(plant_.ref);
    owner->Resolve(module_.ref);
    owner->Resolve(heat_.ref);
  }
}

PowerDistributorModule::~PowerDistributorModule() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kDistributorPass);
}

void PowerDistributorModule::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IPowerDistributor>(registry, this, clearing);
}

// Hands out addresses inside channels_, so that array must stay in place while the dispatcher uses
// it. GatherChangesAsAuthority later marks the same addresses.
void PowerDistributorModule::RegisterVariables(MessageDispatcher& dispatcher) {
  for (CapacitorChannel& channel : channels_) {
    dispatcher.AddVariable(MakeReplicatedVariable(&channel.halfPips));
    dispatcher.AddVariable(&channel.capacity);
    dispatcher.AddVariable(&channel.charge);
  }
  dispatcher_ = &dispatcher;
}

void PowerDistributorModule::OnAttached() {
  ReadItemData();
  if (GetOwner() != nullptr) isAuthority_ = GetOwnerHandle().HasLocalAuthority();
}

// A missing module or block leaves the channels as they were. A block without a readable entry
// array still reaches ApplyItemData: the heat is taken, the rates become 0 and the pips are reset.
void PowerDistributorModule::ReadItemData() {
  const IModule* module = module_.Get();
  if (module == nullptr) return;
  using namespace ModuleItemLayout;
  const ModuleItemRecord record(module->GetItem());
  const uint8_t* block = record.Block(kDistributorBlock, kDistributorBlockBytes);
  if (block == nullptr) return;
  uint32_t count = 0;
  float heat = 0.0f;
  std::memcpy(&count, block + kDistributorEntryCount, 4);
  std::memcpy(&heat, block + kDistributorHeatPerSecond, 4);
  // Only the three channel records take entries; more are not read.
  const uint32_t read = count < kChannels ? count : kChannels;
  const uint8_t* bytes = record.BlockArray(kDistributorBlock, kDistributorEntries, kDistributorBlockBytes,
                                           static_cast<uint64_t>(read) * kDistributorEntryBytes);
  ChannelEntry entries[kChannels] = {};
  if (bytes != nullptr) std::memcpy(entries, bytes, read * sizeof(ChannelEntry));
  if (count > kChannels && !extraEntriesSaid_) {
    extraEntriesSaid_ = true;
    Say(
        oStringA::FromFormat("%s: the distributor's item data has %u channel entries; the entries beyond %u are "
                             "ignored",
                             Who().Text(), count, kChannels));
  }
  ApplyItemData(bytes != nullptr ? entries : nullptr, bytes != nullptr ? read : 0u, heat);
}

void PowerDistributorModule::ApplyItemData(const ChannelEntry* entries, uint32_t count, float heatPerSecond) {
  // ReadItemData has said of entries beyond the three channels.
  if (count > kChannels) count = kChannels;
  if (entries == nullptr) count = 0;
  heatPerSecond_ = std::isfinite(heatPerSecond) ? heatPerSecond : 0.0f;
  uint32_t sum = 0;
  for (uint32_t i = 0; i < kChannels; ++i) {
    CapacitorChannel& channel = channels_[i];
    // A channel without an entry keeps its record and does not recharge.
    rechargePerSecond_[i] = 0.0f;
    if (i < count) {
      channel.channelId = entries[i].channelId;
      channel.exponent = entries[i].exponent;
      channel.capacity = entries[i].capacity;
      rechargePerSecond_[i] = entries[i].rechargePerSecond;
      // A charge below 0 marks a channel never filled, which starts full; later calls keep the
      // energy already there.
      if (channel.charge < 0.0f) channel.charge = channel.capacity;
      channel.shownCharge = channel.charge;
      sum += channel.halfPips;
    }
  }
  // Only channels with an entry are summed, so two entries at the starting 4 give 8, not 12, and
  // the split starts over at 4, 4, 4.
  if (count == 0 || sum != kTotalHalfPips) ResetPips();
  for (uint32_t i = 0; i < kChannels; ++i) {
    acceptedHalfPips_[i] = channels_[i].halfPips;
    acceptedCapacity_[i] = channels_[i].capacity;
    acceptedCharge_[i] = channels_[i].charge;
  }
  MarkForReplication();
  if (GetOwner() != nullptr) {
    if (IPowerPlant* plant = plant_.Get()) plant->SetDistributorModule(GetOwnerHandle());
    isAuthority_ = GetOwnerHandle().HasLocalAuthority();
  }
}

void PowerDistributorModule::OnActivated() {
  // The plant may resolve only after the item data was applied.
  if (IPowerPlant* plant = plant_.Get()) plant->SetDistributorModule(GetOwnerHandle());
  isAuthority_ = GetOwnerHandle().HasLocalAuthority();
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kDistributorPass) != nullptr;
}

void PowerDistributorModule::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kDistributorPass);
  subscribed_ = false;
  if (IPowerPlant* plant = plant_.Get()) plant->ClearDistributorModule(GetOwnerHandle());
}

void PowerDistributorModule::OnAuthorityChecked() {
  if (GetOwner() != nullptr) isAuthority_ = GetOwnerHandle().HasLocalAuthority();
}

// By accepting its own values here, a machine that later receives updates can fall back to what it
// last sent.
void PowerDistributorModule::GatherChangesAsAuthority() {
  for (uint32_t i = 0; i < kChannels; ++i) {
    acceptedHalfPips_[i] = channels_[i].halfPips;
    acceptedCapacity_[i] = channels_[i].capacity;
    acceptedCharge_[i] = channels_[i].charge;
  }
  if (dispatcher_ == nullptr) return;
  // Every send carries all nine values: the peers recharge on their own
  // between sends, so each one sets them back to the authority's.
  for (CapacitorChannel& channel : channels_) {
    dispatcher_->MarkChanged(&channel.halfPips);
    dispatcher_->MarkChanged(&channel.capacity);
    dispatcher_->MarkChanged(&channel.charge);
  }
}

// Each value is checked on its own, so one bad field is put back while the rest of the channel is
// kept. With 6 accepted, a received 13 turns back into 6.
void PowerDistributorModule::OnVariablesReceived() {
  for (uint32_t i = 0; i < kChannels; ++i) {
    CapacitorChannel& channel = channels_[i];
    if (channel.halfPips > kTotalHalfPips) {
      Say(oStringA::FromFormat("%s: ignored %u half-pips received for channel %u", Who().Text(), channel.halfPips, i));
      channel.halfPips = acceptedHalfPips_[i];
    }
    if (!std::isfinite(channel.capacity)) {
      Say(oStringA::FromFormat("%s: ignored a capacity that is not finite for channel %u", Who().Text(), i));
      channel.capacity = acceptedCapacity_[i];
    }
    if (!std::isfinite(channel.charge)) {
      Say(oStringA::FromFormat("%s: ignored a charge that is not finite for channel %u", Who().Text(), i));
      channel.charge = acceptedCharge_[i];
    }
    acceptedHalfPips_[i] = channel.halfPips;
    acceptedCapacity_[i] = channel.capacity;
    acceptedCharge_[i] = channel.charge;
  }
}

oStringA PowerDistributorModule::Who() const {
  return GetOwner() != nullptr ? GetOwnerHandle().GetDebugName() : oStringA("a distributor");
}

void PowerDistributorModule::MarkForReplication() {
  if (GetOwner() != nullptr) GetOwner()->MarkDirty();
}

void PowerDistributorModule::RaiseUrgency(float amount) {
  if (GetOwner() != nullptr) GetOwner()->AddReplicationUrgency(amount, 1.0f);
}

// Strictly less, as in Consume: a charge of 10 cannot pay a cost of 10.
bool PowerDistributorModule::CanPay(int32_t channel, float cost) const {
  return Valid(channel) && cost < channels_[channel].charge;
}

bool PowerDistributorModule::Consume(int32_t channel, float amount) {
  if (!Valid(channel)) return false;
  CapacitorChannel& c = channels_[channel];
  // The negated comparison also refuses an amount that is NaN, which a plain "charge <= amount"
  // test would let through.
  if (!(c.charge > amount)) return false;
  c.charge -= amount;
  if (amount > 0.0f && isAuthority_) RaiseUrgency(amount);
  return true;
}

// The urgency follows what really went in: adding 10 to a charge of 95 with capacity 100 stores
// 100 and raises it by 5.
void PowerDistributorModule::AddCharge(int32_t channel, float amount) {
  if (!Valid(channel)) return;
  CapacitorChannel& c = channels_[channel];
  const float before = c.charge;
  c.charge = std::min(c.charge + amount, c.capacity);
  if (isAuthority_ && c.charge != before) RaiseUrgency(std::fabs(c.charge - before));
}

float PowerDistributorModule::Capacity(int32_t channel) const {
  return Valid(channel) ? channels_[channel].capacity : 0.0f;
}

float PowerDistributorModule::Charge(int32_t channel) const {
  return Valid(channel) ? channels_[channel].charge : 0.0f;
}

// Written by Update and ApplyItemData only, so energy consumed or added between frames shows here
// after the next Update.
float PowerDistributorModule::ShownCharge(int32_t channel) const {
  return Valid(channel) ? channels_[channel].shownCharge : 0.0f;
}

float PowerDistributorModule::ChargeFraction(int32_t channel) const {
  if (!Valid(channel)) return 0.0f;
  const CapacitorChannel& c = channels_[channel];
  return c.capacity > 0.0f ? c.charge / c.capacity : 0.0f;
}

// Stores the value as given; the next Update caps it at the capacity, and ShownCharge follows
// then.
void PowerDistributorModule::SetCharge(int32_t channel, float value) {
  if (Valid(channel)) channels_[channel].charge = value;
}

// Eight half-pips make a full channel, hence 0.125 each: 4 held read as 0.5.
float PowerDistributorModule::PipFraction(int32_t channel) const {
  return Valid(channel) ? static_cast<float>(channels_[channel].halfPips) * 0.125f : 0.0f;
}

uint32_t PowerDistributorModule::HalfPips(int32_t channel) const {
  return Valid(channel) ? channels_[channel].halfPips : 0u;
}

// Writes one channel alone; keeping the total at twelve is left to the caller.
void PowerDistributorModule::SetHalfPips(int32_t channel, uint32_t value) {
  if (Valid(channel)) channels_[channel].halfPips = static_cast<uint8_t>(value);
}

// The counts are unsigned bytes and could wrap, so callers first make sure that the giver holds at
// least one and the taker is below eight. The total stays the same.
void PowerDistributorModule::Move(uint32_t from, uint32_t to) {
  --channels_[from].halfPips;
  ++channels_[to].halfPips;
  MarkForReplication();
}

// Normally gains two half-pips, one from each other channel: 4, 4, 4 becomes 6, 3, 3 for channel
// 0.
void PowerDistributorModule::PipUp(int32_t channel) {
  if (!Valid(channel)) return;
  const uint32_t ch = static_cast<uint32_t>(channel);
  const uint8_t held = channels_[ch].halfPips;
  if (held >= kFullHalfPips) return;
  // Only one more fits. It comes from a channel with an odd count, which evens that one out: 7, 3,
  // 2 becomes 8, 2, 2. Without an odd one nothing moves.
  if (held == kFullHalfPips - 1) {
    for (uint32_t other = 0; other < kChannels; ++other) {
      if (other != ch && (channels_[other].halfPips & 1u) != 0) {
        Move(other, ch);
        return;
      }
    }
    return;
  }
  int moved = 0;
  // A second round lets one channel give both when the other is empty: 4, 8, 0 becomes 6, 6, 0.
  // The flag ends the loop when no other channel has a half-pip left.
  while (moved < 2) {
    bool any = false;
    for (uint32_t other = 0; other < kChannels && moved < 2; ++other) {
      if (other == ch || channels_[other].halfPips == 0) continue;
      Move(other, ch);
      ++moved;
      any = true;
    }
    if (!any) break;
  }
}

// Mirrors PipUp, giving one half-pip to each other channel: 4, 4, 4 becomes 2, 5, 5 for channel 0.
// A last single one goes to an odd channel, so 1, 4, 7 becomes 0, 4, 8.
void PowerDistributorModule::PipDown(int32_t channel) {
  if (!Valid(channel)) return;
  const uint32_t ch = static_cast<uint32_t>(channel);
  const uint8_t held = channels_[ch].halfPips;
  if (held == 0) return;
  if (held == 1) {
    for (uint32_t other = 0; other < kChannels; ++other) {
      if (other != ch && (channels_[other].halfPips & 1u) != 0) {
        Move(ch, other);
        return;
      }
    }
    return;
  }
  // A full channel takes no more: its share goes to the other one.
  for (uint32_t given = 0, other = 0; other < kChannels; ++other) {
    if (other == ch) continue;
    uint32_t to = other;
    if (channels_[to].halfPips >= kFullHalfPips) {
      // Exactly one of three channels is neither the giver nor the full one, and the search stops
      // there. From 4, 8, 0 channel 0 gives both to channel 2, ending at 2, 8, 2.
      to = 0;
      while (to == ch || to == other) ++to;
      if (channels_[to].halfPips >= kFullHalfPips) continue;
    }
    Move(ch, to);
    if (++given == 2) break;
  }
}

// Repeats PipUp until the channel is full: 4, 4, 4 goes to 6, 3, 3 and then 8, 2, 2. A step that
// moves nothing must end the loop, or it would never stop.
void PowerDistributorModule::MaxPips(int32_t channel) {
  if (!Valid(channel)) return;
  while (HalfPips(channel) < kFullHalfPips) {
    const uint32_t before = HalfPips(channel);
    PipUp(channel);
    if (HalfPips(channel) == before) break;
  }
}

void PowerDistributorModule::ResetPips() {
  for (CapacitorChannel& channel : channels_) channel.halfPips = kStartHalfPips;
  MarkForReplication();
}

// The request is in force while the caller keeps the pointer. Dropping it does not bring back the
// earlier split, since ApplyRuling leaves the pips alone when nothing rules.
std::shared_ptr<PowerDistributionRequest> PowerDistributorModule::AddRequest(int32_t priority,
                                                                             const PipDistribution& pips) {
  return std::make_shared<Request>(requests_, priority, pips);
}

uint32_t PowerDistributorModule::RequestCount() const { return static_cast<uint32_t>(requests_->requests.size()); }

// Returns whether a count changed, so that Update can mark the object for replication. Running
// every frame, it writes the ruling split again over what the pilot moved in between.
bool PowerDistributorModule::ApplyRuling() {
  RequestList& list = *requests_;
  if (!list.rulingKnown) {
    list.ruling = nullptr;
    for (Request* request : list.requests) {
      // The >= lets the later of equals win: priorities 5, 9, 9 pick the third request.
      if (list.ruling == nullptr || request->Priority() >= list.ruling->Priority()) list.ruling = request;
    }
    list.rulingKnown = true;
  }
  if (list.ruling == nullptr) return false;
  const PipDistribution want = list.ruling->Distribution();
  // Each value is read unsigned, and summed wide so that no sum wraps
  // back into range.
  uint64_t sum = 0;
  uint32_t unset = 0;
  for (uint32_t i = 0; i < kChannels; ++i) {
    if (want.set[i]) {
      // A negative count becomes huge this way: -1 adds 4294967295, and the whole request is
      // refused below without trying a lower one.
      sum += static_cast<uint32_t>(want.halfPips[i]);
    } else {
      ++unset;
    }
  }
  if (sum > kTotalHalfPips) return false;
  bool changed = false;
  for (uint32_t i = 0; i < kChannels; ++i) {
    if (!want.set[i]) continue;
    const uint8_t value = static_cast<uint8_t>(want.halfPips[i]);
    changed |= channels_[i].halfPips != value;
    channels_[i].halfPips = value;
  }
  uint32_t rest = kTotalHalfPips - static_cast<uint32_t>(sum);
  // Dividing by the channels still open spends the rest to the last half-pip: with 5 set for one
  // channel, 7 remain, and the others get 7 / 2 = 3 and then 4 / 1 = 4.
  for (uint32_t i = 0; i < kChannels && unset > 0; ++i) {
    if (want.set[i]) continue;
    const uint8_t value = static_cast<uint8_t>(rest / unset);
    changed |= channels_[i].halfPips != value;
    channels_[i].halfPips = value;
    --unset;
    rest -= value;
  }
  return changed;
}

bool PowerDistributorModule::FrameUpdate(float dt) {
  Update(dt);
  return false;
}

void PowerDistributorModule::Update(float dt) {
  const bool pipsChanged = ApplyRuling();
  float largest = 0.0f;
  for (uint32_t i = 0; i < kChannels; ++i) {
    CapacitorChannel& c = channels_[i];
    // With 4 half-pips and exponent 2 the factor is 0.5 squared, 0.25, so a rate of 8 per second
    // adds 2 per second.
    const float f = std::pow(static_cast<float>(c.halfPips) * 0.125f, c.exponent);
    const float before = c.charge;
    // Until item data arrives the rate is 0, so the initial charge of -1 stays below 0 and
    // ApplyItemData still sees an unfilled channel.
    c.charge = std::min(c.capacity, c.charge + rechargePerSecond_[i] * f * dt);
    const float change = std::fabs(c.charge - before);
    if (change > largest) largest = change;
    c.shownCharge = c.charge;
  }
  if (IModuleHeat* heat = heat_.Get()) heat->AddHeat(heatPerSecond_ * dt);
  // Other machines recharge in the same way but ask for no sending. The largest change of a single
  // channel, not the sum, sets the urgency.
  if (isAuthority_) {
    if (pipsChanged) MarkForReplication();
    if (largest > 0.0f) RaiseUrgency(largest);
  }
}
