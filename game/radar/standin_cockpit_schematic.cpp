/*
 * Shows the schematics of its object's children while it is active, and answers display mode and
 * direction queries from an optional data record. Activation subscribes a frame step that shows
 * the children again on each run; deactivation takes the step off the list before it hides them.
 * subscribed_ remembers whether the step is on the list, so repeated activation or deactivation
 * does nothing.
 */
#include "game/radar/standin_cockpit_schematic.h"

#include <cstddef>
#include <cstring>

#include "engine/objects/game_object.h"

const UpdatePass<StandInCockpitSchematic, &StandInCockpitSchematic::showSlot_, float,
                 &StandInCockpitSchematic::ShowUpdate>
    StandInCockpitSchematic::kShowPass;

StandInCockpitSchematic::StandInCockpitSchematic(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

StandInCockpitSchematic::~StandInCockpitSchematic() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(showSlot_, kShowPass);
}

void StandInCockpitSchematic::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ISchematicDisplayMode>(registry, this, clearing);
}

void StandInCockpitSchematic::OnActivated() {
  if (subscribed_) return;
  // A null result leaves subscribed_ false, so the next activation tries again.
  subscribed_ = SubscriberSlot::SubscribeFrameUpdate(showSlot_, kShowPass) != nullptr;
}

void StandInCockpitSchematic::OnDeactivated() {
  if (!subscribed_) return;
  SubscriberSlot::UnsubscribeFrameUpdate(showSlot_, kShowPass);
  subscribed_ = false;
  ShowChildren(false);
}

bool StandInCockpitSchematic::ShowUpdate(float) {
  ShowChildren(true);
  return false;  // stays on the list
}

void StandInCockpitSchematic::ShowChildren(bool shown) const {
  const GameObject* self = GetOwner();
  if (self == nullptr) return;
  for (const GameObject* child : self->Children()) {
    if (child == nullptr) continue;
    auto* schematic = static_cast<ILocationSchematic*>(child->LookupInterface(InterfaceIdFor<ILocationSchematic>()));
    if (schematic != nullptr) schematic->SetShown(shown);
  }
}

bool StandInCockpitSchematic::ReadWord(uint32_t offset, uint32_t* out) const {
  // The whole word must fit: direction z at offset 12 needs a record of 16 bytes.
  if (Data() == nullptr || DataBytes() < offset + 4) return false;
  std::memcpy(out, static_cast<const uint8_t*>(Data()) + offset, 4);
  return true;
}

uint32_t StandInCockpitSchematic::GetDisplayMode() const {
  uint32_t mode = 0;
  return ReadWord(offsetof(StandInCockpitSchematicRecord, displayMode), &mode) ? mode : 0;
}

oVector4 StandInCockpitSchematic::GetElementDirection(uint32_t) const {
  float lanes[3] = {0.0f, 0.0f, 1.0f};
  for (uint32_t i = 0; i < 3; ++i) {
    uint32_t word = 0;
    // The first missing lane ends the loop and the rest keep their defaults: an 8-byte record
    // gives its own x with y 0 and z 1.
    if (!ReadWord(offsetof(StandInCockpitSchematicRecord, direction) + 4 * i, &word)) break;
    float value = 0.0f;
    std::memcpy(&value, &word, 4);
    lanes[i] = value;
  }
  return oVector4(lanes[0], lanes[1], lanes[2], 0.0f);
}
