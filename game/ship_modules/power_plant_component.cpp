/*
 * Shares the output of a ship's power sources among its consumers each frame and passes queued pip
 * commands to the distributor module that last announced itself. Consumers stand in a list sorted
 * by rising priority number, and each consumer's link holds the plant and its place in that list,
 * so changes to the list must renumber the links. Update runs the commands, then powers groups of
 * equal priority from the front until one no longer fits, and writes the resulting load back into
 * the source records.
 */
#include "game/ship_modules/power_plant_component.h"

#include <cmath>
#include <cstring>

#include "engine/objects/game_object.h"
#include "game/ship_modules/module_power_state.h"
#include "game/ship_modules/power_consumer_component.h"
#include "src/core/memory/resource_arena.h"

namespace {

const UpdatePass<PowerPlantComponent, &PowerPlantComponent::slot_, float, &PowerPlantComponent::FrameUpdate> kPlantPass;

constexpr float kSmallestCapacity = 1.1920929e-7f;

float ClampLoad(float value) { return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }

}  // namespace

PowerPlantComponent::PowerPlantComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  if (owner != nullptr) {
    owner->ResolveInHierarchy(control_.ref);
    owner->ResolveInHierarchy(fuel_.ref);
    owner->ResolveInHierarchy(messages_.ref);
  }
}

// Resets the consumers' links, which would otherwise keep pointing at a destroyed plant.
PowerPlantComponent::~PowerPlantComponent() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPlantPass);
  for (ConsumerEntry& entry : consumers_) {
    if (entry.consumer != nullptr) entry.consumer->Link() = PowerConsumerLink();
  }
}

void PowerPlantComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IPowerPlant>(registry, this, clearing);
  RegisterInterface<IPowerPlantOutput>(registry, this, clearing);
}

void PowerPlantComponent::SetOutputFactor(float factor) {
  // A factor that is no number at or above 0 would power everything or
  // nothing at random: it is not taken.
  if (std::isfinite(factor) && factor >= 0.0f) outputFactor_ = factor;
}

void PowerPlantComponent::OnAttached() { ReadSettings(); }

void PowerPlantComponent::ReadSettings() {
  channelNames_.clear();
  if (Data() == nullptr || DataBytes() < kSettingsBytes) {
    lastRaiseTime_ = -raiseWindow_;
    return;
  }
  const auto* bytes = static_cast<const uint8_t*>(Data());
  uint32_t namesSlot = 0, count = 0;
  std::memcpy(&namesSlot, bytes + kSettingsChannelNames, 4);
  std::memcpy(&count, bytes + kSettingsChannelCount, 4);
  std::memcpy(&raiseWindow_, bytes + kSettingsRaiseWindow, 4);
  std::memcpy(&raiseInterval_, bytes + kSettingsRaiseInterval, 4);
  // Has to follow the read of raiseWindow_, since it puts the last raise one whole window before
  // time 0: a window of 5 gives -5.
  lastRaiseTime_ = -raiseWindow_;
  const ResourceArena* arena = ResourceArena::Get();
  if (arena == nullptr || namesSlot == 0 || count == 0) return;
  const auto* list = static_cast<const uint8_t*>(arena->PointerAt(namesSlot));
  // The whole list is checked before the first read; widening the count first keeps the product
  // from wrapping at 32 bits.
  if (list == nullptr || !arena->Contains(list, static_cast<size_t>(count) * 4u)) return;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t slot = 0;
    std::memcpy(&slot, list + i * 4u, 4);
    const char* name = slot != 0 ? arena->TextAt(slot, kMaxChannelNameBytes) : nullptr;
    // An unreadable name keeps its place as empty text, so that the names behind it keep their
    // index.
    channelNames_.push_back(name != nullptr ? oStringA(name) : oStringA());
  }
}

void PowerPlantComponent::OnActivated() {
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kPlantPass) != nullptr;
}

void PowerPlantComponent::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPlantPass);
  subscribed_ = false;
}

bool PowerPlantComponent::FrameUpdate(float dt) {
  Update(dt);
  return false;
}

// Looks the interfaces up once per object and keeps them until current_ yields another one; a null
// object clears both. SetDistributorModule and ClearDistributorModule empty this cache when they
// change current_.
void PowerPlantComponent::BindDistributor() {
  const void* object = current_.GetObject();
  if (object == bound_.object) return;
  bound_.object = object;
  bound_.distributor = object != nullptr ? current_.GetInterfacePlain<IPowerDistributor>() : nullptr;
  bound_.state = object != nullptr ? current_.GetInterfacePlain<IModulePowerState>() : nullptr;
}

IPowerDistributor* PowerPlantComponent::GetDistributor() {
  if (!current_.IsGoingLiveOrLater()) return nullptr;
  BindDistributor();
  return bound_.distributor;
}

IPowerDistributor* PowerPlantComponent::LiveDistributor() {
  if (!current_.IsLive()) return nullptr;
  BindDistributor();
  return bound_.distributor;
}

void PowerPlantComponent::SetDistributorModule(const GameObjectHandle& module) {
  previous_ = current_;
  current_ = module;
  bound_ = DistributorBinding();
}

// The two handles are tested separately, as a module announced twice in a row stands in both. A
// module that is not the current one leaves the current one in place.
void PowerPlantComponent::ClearDistributorModule(const GameObjectHandle& module) {
  if (previous_ == module) previous_ = GameObjectHandle();
  if (current_ == module) {
    current_ = GameObjectHandle();
    bound_ = DistributorBinding();
  }
}

const char* PowerPlantComponent::ChannelName(uint32_t index) const {
  return index < channelNames_.size() ? channelNames_[index].Text() : nullptr;
}

// Compares whole names, case included. The first of duplicates wins, and -1 means no match or a
// null name.
int32_t PowerPlantComponent::FindChannel(const char* name) const {
  if (name == nullptr) return -1;
  for (uint32_t i = 0; i < channelNames_.size(); ++i) {
    if (std::strcmp(channelNames_[i].Text(), name) == 0) return static_cast<int32_t>(i);
  }
  return -1;
}

float PowerPlantComponent::Capacity() const {
  float sum = 0.0f;
  for (const PowerSourceRecord* source : sources_) sum += source->efficiency * source->output;
  return sum;
}

float PowerPlantComponent::MaxOutput() const {
  float sum = 0.0f;
  for (const PowerSourceRecord* source : sources_) sum += source->output;
  return sum;
}

float PowerPlantComponent::Demand() const {
  float sum = 0.0f;
  for (const ConsumerEntry& entry : consumers_) sum += entry.consumer->BaseDraw();
  return sum;
}

// Keeps the bare pointer: the record must stay alive until RemoveSource, as Update writes its load
// into it.
void PowerPlantComponent::AddSource(PowerSourceRecord* source) {
  if (source != nullptr) sources_.push_back(source);
}

// Takes out one match only, so a record added twice must be removed twice.
void PowerPlantComponent::RemoveSource(PowerSourceRecord* source) {
  for (auto it = sources_.begin(); it != sources_.end(); ++it) {
    if (*it == source) {
      sources_.erase(it);
      return;
    }
  }
}

uint32_t PowerPlantComponent::ConsumerEntry::OwnPriority() const { return ownPriority->GetPriority(); }

float PowerPlantComponent::ConsumerEntry::Draw() const {
  return ownConsumer != nullptr ? ownConsumer->Draw() : consumer->Draw();
}

PowerConsumerLink& PowerPlantComponent::ConsumerEntry::Link() const {
  return ownConsumer != nullptr ? ownConsumer->Link() : consumer->Link();
}

// A module lacking either interface is passed over. A new consumer goes behind its equals:
// priority 2 joining 1, 2, 2, 5 lands at index 3, and the entries from there on are renumbered.
void PowerPlantComponent::RegisterConsumer(const GameObjectHandle& module) {
  auto* consumer = module.GetInterfacePlain<IPowerConsumer>();
  auto* priority = module.GetInterfacePlain<IModulePriority>();
  if (consumer == nullptr || priority == nullptr) return;
  PowerConsumerLink& link = consumer->Link();
  link.plant = this;
  const uint32_t p = priority->GetPriority();
  size_t at = 0;
  while (at < consumers_.size() && consumers_[at].priority->GetPriority() <= p) ++at;
  consumers_.insert(consumers_.begin() + static_cast<std::ptrdiff_t>(at),
                    ConsumerEntry{module, consumer, priority, dynamic_cast<PowerConsumerComponent*>(consumer),
                                  dynamic_cast<const ModulePowerStateComponent*>(priority)});
  for (size_t i = at; i < consumers_.size(); ++i) consumers_[i].consumer->Link().index = static_cast<int32_t>(i);
}

int32_t PowerPlantComponent::FindEntry(const GameObjectHandle& module) const {
  for (size_t i = 0; i < consumers_.size(); ++i) {
    if (consumers_[i].module == module) return static_cast<int32_t>(i);
  }
  return -1;
}

// The index in the link saves a search; FindEntry covers a stale index and a module that no longer
// gives its consumer interface.
void PowerPlantComponent::UnregisterConsumer(const GameObjectHandle& module) {
  auto* consumer = module.GetInterfacePlain<IPowerConsumer>();
  int32_t at = -1;
  if (consumer != nullptr) {
    const int32_t stored = consumer->Link().index;
    // The stored place is trusted only when it holds this module.
    if (stored >= 0 && static_cast<size_t>(stored) < consumers_.size() && consumers_[stored].module == module) {
      at = stored;
    }
  }
  if (at < 0) at = FindEntry(module);
  if (at < 0) return;
  // The link is cleared before the erase, which moves the following entry into this place.
  PowerConsumerLink& link = consumers_[at].consumer->Link();
  link.plant = nullptr;
  link.index = -1;
  consumers_.erase(consumers_.begin() + at);
  for (size_t i = static_cast<size_t>(at); i < consumers_.size(); ++i) {
    consumers_[i].consumer->Link().index = static_cast<int32_t>(i);
  }
}

// Steps the priority around a ring that ends one past the highest of the other consumers, capped
// at kHighestPriority. With 3 as that highest, going up leads from 3 to 4 and then to 0, and going
// down from 0 leads to 4.
void PowerPlantComponent::ChangePriority(const GameObjectHandle& module, bool up) {
  const int32_t at = FindEntry(module);
  if (at < 0) return;
  uint32_t highest = 0;
  for (size_t i = 0; i < consumers_.size(); ++i) {
    if (static_cast<int32_t>(i) == at) continue;
    const uint32_t p = consumers_[i].priority->GetPriority();
    if (p > highest) highest = p;
  }
  // A copy, because UnregisterConsumer erases the element while the entry is still needed to
  // register again.
  ConsumerEntry entry = consumers_[at];
  const uint32_t c = entry.priority->GetPriority();
  uint32_t next;
  if (up) {
    next = c <= highest && c < kHighestPriority ? c + 1 : 0;
  } else if (c > 0) {
    next = c - 1;
  } else {
    next = highest < kHighestPriority ? highest + 1 : highest;
  }
  // The new number must be set before registering again, as RegisterConsumer reads it to find the
  // place; the module ends up behind its new equals.
  entry.priority->SetPriority(next);
  if (entry.consumer->Link().plant != nullptr && entry.module != GameObjectHandle()) {
    UnregisterConsumer(entry.module);
    RegisterConsumer(entry.module);
  }
}

void PowerPlantComponent::IncrementPriority(const GameObjectHandle& module) { ChangePriority(module, true); }

void PowerPlantComponent::DecrementPriority(const GameObjectHandle& module) { ChangePriority(module, false); }

// Relies on bound_.state, which GetDistributor has brought up to date just before in Update.
// Commands run in queue order, and an unknown kind does nothing.
void PowerPlantComponent::RunCommands(IShipControl* control, IPowerDistributor* distributor) {
  // Most frames carry no command: nothing to look up.
  if (control == nullptr || control->powerCommands.Count() == 0) return;
  if (distributor == nullptr) return;
  const IModulePowerState* state = bound_.state;
  if (state == nullptr || !state->IsOn()) return;
  for (uint32_t i = 0; i < control->powerCommands.Count(); ++i) {
    const IShipControl::PowerCommand command = control->powerCommands[i];
    const int32_t channel = MapChannel(command.channel);
    switch (command.kind) {
      case 0:
        distributor->ResetPips();
        break;
      case 1:
        distributor->PipDown(channel);
        break;
      case 2:
        distributor->PipUp(channel);
        break;
      default:
        break;
    }
  }
}

void PowerPlantComponent::Update(float dt) {
  clock_ += dt;
  IShipControl* control = control_.Get();
  if (current_.IsGoingLiveOrLater()) {
    IPowerDistributor* distributor = GetDistributor();
    RunCommands(control, distributor);
    if (distributor != nullptr && dt > 0.0f) {
      const float x = distributor->PipFraction(1);
      if (clock_ - lastRaiseTime_ >= raiseInterval_ && x > lastWatchedFraction_) lastRaiseTime_ = clock_;
      // Stored even when the interval held the raise back, so that such a raise is not counted
      // later without a further rise.
      lastWatchedFraction_ = x;
    }
  }
  // Commands are dropped when the distributor is missing or off.
  if (control != nullptr) control->powerCommands.Clear();

  const float capacity = Capacity();
  // A ship without a fuel manager counts as fuelled, because only an amount of exactly 0 cuts the
  // supply.
  const IFuelManager* fuel = fuel_.Get();
  // What the consumers share: the sources' capacity times the output
  // factor, nothing without fuel. The load below stays a fraction of the
  // sources' own capacity, so they burn and heat for the power used.
  const float effective = fuel != nullptr && fuel->FuelAmount() == 0.0f ? 0.0f : capacity * outputFactor_;
  const bool exempt = control != nullptr && control->IsOwned();

  float used = 0.0f;
  bool shed = false;
  size_t group = 0;
  // Each priority is read once: the entry that ends a group starts the next.
  uint32_t next = consumers_.empty() ? 0u : consumers_[0].Priority();
  while (group < consumers_.size()) {
    const uint32_t p = next;
    size_t end = group;
    float draw = 0.0f;
    // Adds up the draw of one priority, as its members are powered or shed together.
    while (end < consumers_.size()) {
      if (end > group) {
        next = consumers_[end].Priority();
        if (next != p) break;
      }
      draw += consumers_[end].Draw();
      ++end;
    }
    // The draw must stay strictly below what is left: with 100 to share and 60 used, a group
    // drawing 40 is shed. A group drawing nothing also fails when nothing is left, and the loop
    // below then powers it by its BaseDraw.
    if (effective - used > draw || exempt) {
      used += draw;
      for (size_t i = group; i < end; ++i) {
        PowerConsumerLink& link = consumers_[i].Link();
        link.powered = true;
        link.evaluated = true;
      }
      group = end;
      continue;
    }
    // Over the limit: this group and every one behind it go without,
    // but for modules that draw nothing.
    for (size_t i = group; i < consumers_.size(); ++i) {
      PowerConsumerLink& link = consumers_[i].consumer->Link();
      link.evaluated = true;
      link.powered = consumers_[i].consumer->BaseDraw() <= 0.0f;
    }
    shed = true;
    // Warns once per overload. The flag is set only when a message went out, so without a receiver
    // the next frame tries again; a frame without shedding clears it.
    if (!overLimitWarned_) {
      if (IShipMessages* messages = messages_.Get()) {
        messages->Broadcast(kOverLimitKind, oStringA(kOverLimitText));
        overLimitWarned_ = true;
      }
    }
    break;
  }
  if (!shed) overLimitWarned_ = false;

  // Only powered groups count as used: 60 of 100 gives 0.6. The clamp matters when an exempt ship
  // or an output factor above 1 uses more than the capacity, and a plant with practically no
  // capacity reports full load.
  const float load = capacity > kSmallestCapacity ? ClampLoad(used / capacity) : 1.0f;
  for (PowerSourceRecord* source : sources_) source->load = load;
}
