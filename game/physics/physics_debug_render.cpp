/*
 * Binds a named input control on attachment and holds a place in the frame-end hub between
 * activation and deactivation. The subscribed_ flag pairs the two hub calls, so a repeated hook
 * changes nothing.
 */
#include "game/physics/physics_debug_render.h"

#include <atomic>

#include "engine/input/input_manager_interface.h"
#include "src/core/diagnostics/report_channel.h"

namespace {

std::atomic<bool> gNoInputReported{false};

const UpdatePass<PhysicsDebugRender, &PhysicsDebugRender::slot_, float, &PhysicsDebugRender::Update> kPass;

}  // namespace

PhysicsDebugRender::PhysicsDebugRender(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

PhysicsDebugRender::~PhysicsDebugRender() {
  // Destruction may come without a deactivation; the hub must not keep a slot that dies with this
  // object.
  if (subscribed_) SubscriberSlot::UnsubscribeHub(slot_, gFrameEndHub, kPass);
  control_ = InputControlRef();
}

void PhysicsDebugRender::OnAttached() {
  auto* input = LookupInterface<IInputManager>();
  if (input == nullptr) {
    // exchange returns the old value, so only the first component in the process to get here
    // reports.
    if (!gNoInputReported.exchange(true)) {
      ReportToChannel(kReportWarning, static_cast<uint32_t>(-1),
                      oStringA("PhysicsDebugRender: no input system; the control is not bound"), nullptr);
    }
    control_ = InputControlRef();
    return;
  }
  control_ = input->GetControl(kControlName);
}

void PhysicsDebugRender::OnActivated() {
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeHub(slot_, gFrameEndHub, kPass) != nullptr;
}

void PhysicsDebugRender::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeHub(slot_, gFrameEndHub, kPass);
  subscribed_ = false;
  control_ = InputControlRef();
}

bool PhysicsDebugRender::Update(float) { return false; }
