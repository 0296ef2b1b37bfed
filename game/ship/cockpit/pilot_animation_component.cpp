/*
 * Feeds input controls into motion graph variables once a frame. The constructor ties the update
 * slot to its hub, readiness resolves the names and builds the two drivers, and activation
 * subscribes UpdateVariables. HasDrivers links these stages: it stops readiness from building
 * twice and keeps the pass idle until both drivers exist. Names from the settings block reach the
 * drivers only through SettingText.
 */
#include "game/ship/cockpit/pilot_animation_component.h"

#include <cstring>

#include "engine/input/input_manager_interface.h"
#include "engine/motiongraph/motion_graph_services.h"
#include "engine/objects/game_object.h"
#include "engine/replication/object_log.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/game_phase_hubs.h"

// Shared by all instances and by both kinds of settings fault; exchange returns the old value, so
// only the first fault found is logged.
std::atomic<bool> PilotAnimationComponent::gBadSettingsReported{false};

const UpdatePass<PilotAnimationComponent, &PilotAnimationComponent::slot_, float,
                 &PilotAnimationComponent::UpdateVariables>
    PilotAnimationComponent::kPass;

PilotAnimationComponent::PilotAnimationComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  // The subscribe calls below name no hub, so the slot has to carry it from here on.
  slot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubB>());
  if (owner != nullptr) owner->ResolveInParents(slot_.hub);
}

PilotAnimationComponent::~PilotAnimationComponent() {
  // Leaves the pass first, so that it cannot run while the drivers are being destroyed.
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  // The stick driver goes before the throttle driver, then the direct input.
  stick_.reset();
  throttle_.reset();
  directInput_.Reset();
}

// Returns the slot's text only if it starts inside the settings block and its terminating zero
// also lies inside. In a 64-byte block, text starting at offset 60 needs its zero within bytes 60
// to 63. A null slot is a legal "no name" and is not reported.
const char* PilotAnimationComponent::SettingText(Ptr32<const char> slot) const {
  const char* text = slot.Get();
  if (text == nullptr) return nullptr;
  const auto* begin = static_cast<const char*>(Data());
  const char* end = begin + DataBytes();
  if (text >= begin && text < end && std::memchr(text, '\0', static_cast<size_t>(end - text)) != nullptr) return text;
  if (!gBadSettingsReported.exchange(true)) {
    ObjectLogFormat(1, "%s: a name slot points outside its settings block; the name is left out", kClassName);
  }
  return nullptr;
}

bool PilotAnimationComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  GameObject* owner = GetOwner();
  const auto* graph =
      owner != nullptr
          ? static_cast<const IQuorlanMotiongraph*>(owner->LookupInterface(InterfaceIdFor<IQuorlanMotiongraph>()))
          : nullptr;
  // A null owner leaves graph null and returns here, which is why owner can be used without a test
  // further down.
  if (graph == nullptr || !graph->IsMotionGraphReady()) {
    return ReportText::AppendNamed(reporter, IQuorlanMotiongraph::kInterfaceName, nullptr);
  }
  // A repeated readiness call ends here and keeps the existing drivers with their smoothing
  // history.
  if (HasDrivers()) return true;
  variables_ = static_cast<IMotionGraphVariables*>(owner->LookupInterface(InterfaceIdFor<IMotionGraphVariables>()));
  IInputManager* input = LookupInterface<IInputManager>();
  // Zeroed, so an absent or short block leaves eight null slots, which SettingText turns into null
  // names without a second report.
  PilotAnimationSettings names{};
  if (Data() != nullptr && DataBytes() >= sizeof names) {
    // Copies only the slots; the texts stay in the settings block, which SettingText checks them
    // against.
    std::memcpy(&names, Data(), sizeof names);
  } else if (Data() != nullptr && !gBadSettingsReported.exchange(true)) {
    ObjectLogFormat(1, "%s: settings block of %u bytes is shorter than its %u; no names are read", kClassName,
                    DataBytes(), static_cast<uint32_t>(sizeof names));
  }
  const char* directVariable = SettingText(names.directVariable);
  const char* directInput = SettingText(names.directInput);
  // The direct pair has no driver, so its variable and control are resolved here; a missing name
  // or service leaves an empty handle or reference.
  direct_ = variables_ != nullptr && directVariable != nullptr ? variables_->Find(directVariable)
                                                               : MotionGraphVariableHandle{};
  directInput_ = input != nullptr && directInput != nullptr ? input->GetControl(directInput) : InputControlRef();
  AxisDriverDescriptor throttle;
  throttle.variable = SettingText(names.throttleVariable);
  throttle.input = SettingText(names.throttleInput);
  StickDriverDescriptor stick;
  stick.input1 = SettingText(names.stickInput1);
  stick.input2 = SettingText(names.stickInput2);
  stick.magnitude = SettingText(names.magnitudeVariable);
  stick.angle = SettingText(names.angleVariable);
  // Built last, because their existence marks the setup as complete for HasDrivers.
  throttle_ = std::make_unique<SmoothedAxisDriver>(variables_, input, throttle);
  stick_ = std::make_unique<StickDriver>(variables_, input, stick);
  return true;
}

void PilotAnimationComponent::OnActivated() { SubscriberSlot::SubscribeLocal(slot_, kPass); }

void PilotAnimationComponent::OnDeactivated() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }

bool PilotAnimationComponent::UpdateVariables(float dt) {
  (void)dt;
  if (!HasDrivers()) return false;
  const IShipControl* control = LookupInterface<IShipControl>();
  // Without a ship control the throttle takes its normal, smoothed path.
  throttle_->Update(control != nullptr && control->state == kResetFlightMode);
  stick_->Update();
  // A missing control writes 0 each frame instead of leaving the variable at its last value.
  if (variables_ != nullptr) variables_->SetFloat(direct_, directInput_ ? directInput_->value : 0.0f);
  return false;
}
