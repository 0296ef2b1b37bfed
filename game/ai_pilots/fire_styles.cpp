#include "game/ai_pilots/fire_styles.h"

#include "galaxy/systems/ship_control.h"
#include "game/interfaces/ship_heat.h"

FireHeatSink::FireHeatSink(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity<FireHeatSink>(owner, block, words),
      control_(OwnerService<IShipControl>(owner)),
      heat_(OwnerService<ShipHeatState>(owner)),
      threshold_(ParamFloat(0)) {}

void FireHeatSink::Start() { JoinList(); }

void FireHeatSink::Stop() {
  if (control_ != nullptr) control_->heatSinkHeld = false;
  LeaveList();
}

bool FireHeatSink::Update(float) {
  if (control_ != nullptr) control_->heatSinkHeld = heat_ != nullptr && heat_->GetHeatLevel() > threshold_;
  return false;
}
