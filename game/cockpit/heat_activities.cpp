/*
 * Turns a ship's heat level into a moving rig control or a flickering light. Constructors look up
 * the interfaces and check the data length, IsReadyToStart reports what is still lacking, Start
 * subscribes the frame update and Stop removes it. For the lights, the first
 * HeatLightActivity::Update makes the light through MakeLight; each update then runs Configure,
 * the flicker, the colour, the position and Place, the first and last of which do work only for
 * the spot light. The derived class's handle holds the light entry while the base keeps a plain
 * pointer to it, so Stop must drop both.
 */
#include "game/cockpit/heat_activities.h"

#include <algorithm>
#include <cmath>

#include "engine/activities/activity_owner.h"
#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/bodyrender/render_services.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/ship_heat.h"
#include "src/core/memory/ptr32.h"
#include "src/core/serialisation/random.h"

namespace {

constexpr int32_t kLightList = 17;
constexpr float kDegrees = 0.017453292f;
// At or below this flicker frequency a new factor is drawn every frame.
constexpr float kSteadyFrequency = 0.0001f;

// The rig's wait, then the data's check.
bool ReportHeatActivityReady(const Activity& activity, const IKinematicRig* rig, bool dataValid, uint32_t needed,
                             ReadinessReporter& reporter) {
  // The data is tested before the rig: its length is fixed at construction and waiting cannot
  // change it, so this reason is given even when the rig is missing too.
  if (!dataValid) {
    return reporter.AppendFormat("%s: instance data of %u words, %u needed", activity.TypeName(), activity.ParamCount(),
                                 needed);
  }
  if (rig == nullptr) return reporter.AddReason(Reason::InterfaceNotBound(IKinematicRig::kInterfaceName));
  if (rig->ReportState()) return true;
  const GameObject* object = activity.Owner() != nullptr ? activity.Owner()->GetGameObject() : nullptr;
  return ReportText::AppendNamed(reporter, IKinematicRig::kInterfaceName,
                                 object != nullptr ? object->Name().Text() : "");
}

float HeatLevel(const ShipHeatState* heat) { return heat != nullptr ? heat->GetHeatLevel() : 0.0f; }

}  // namespace

// HeatDriveKinematicActivity.

const UpdatePassInvoker& HeatDriveKinematicActivity::PassKey() {
  // The function-local static gives all instances one key, so subscribing and unsubscribing name
  // the same pass.
  static const UpdatePass<HeatDriveKinematicActivity, &HeatDriveKinematicActivity::slot_, float,
                          &HeatDriveKinematicActivity::Update>
      key;
  return key;
}

HeatDriveKinematicActivity::HeatDriveKinematicActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  if (owner != nullptr) {
    rig_ = owner->LookupInterface<IKinematicRig>();
    heat_ = owner->LookupInterface<ShipHeatState>();
  }
  slot_.BindHub(&gFrameUpdateHub);
  dataValid_ = ParamCount() >= kDataWords;
  rate_ = ParamFloat(1);
  low_ = ParamFloat(2);
  high_ = ParamFloat(3);
}

// Covers an activity destroyed without a Stop; after a Stop this is a second unsubscribe.
HeatDriveKinematicActivity::~HeatDriveKinematicActivity() { SubscriberSlot::UnsubscribeLocal(slot_, PassKey()); }

bool HeatDriveKinematicActivity::IsReadyToStart(ReadinessReporter& reporter) {
  return ReportHeatActivityReady(*this, rig_, dataValid_, kDataWords, reporter);
}

void HeatDriveKinematicActivity::Start() {
  SubscriberSlot::SubscribeLocal(slot_, PassKey());
  const char* name = dataValid_ ? DataText(Param(0)) : nullptr;
  control_ = rig_ != nullptr && name != nullptr ? rig_->FindControl(name, 0) : nullptr;
  // Taking over the control's present value lets the first update move it by a limited step
  // instead of a jump.
  if (control_ != nullptr) value_ = *control_;
}

void HeatDriveKinematicActivity::Stop() { SubscriberSlot::UnsubscribeLocal(slot_, PassKey()); }

bool HeatDriveKinematicActivity::Update(float dt) {
  if (!dataValid_) return false;
  const float level = HeatLevel(heat_);
  float target = 0.0f;
  // Handled apart because the division below would be by zero.
  if (high_ == low_) {
    target = level >= low_ ? 1.0f : 0.0f;
  } else {
    // With low 0.2 and high 0.8, a level of 0.35 gives 0.25. A high level below the low one
    // inverts the ramp: low 0.8 and high 0.2 give 0.75 at the same heat.
    target = std::clamp((level - low_) / (high_ - low_), 0.0f, 1.0f);
  }
  // At rate 0.5 and dt 0.1 the value moves by at most 0.05 this frame, up or down.
  const float most = rate_ * dt;
  const float step = std::clamp(target - value_, -most, most);
  value_ += step;
  if (control_ != nullptr) *control_ = value_;
  return false;
}

// HeatLightActivity.

const UpdatePassInvoker& HeatLightActivity::PassKey() {
  static const UpdatePass<HeatLightActivity, &HeatLightActivity::slot_, float, &HeatLightActivity::Update> key;
  return key;
}

HeatLightActivity::HeatLightActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words, uint32_t dataWords)
    : Activity(owner, block, words), dataWords_(dataWords) {
  if (owner != nullptr) {
    rig_ = owner->LookupInterface<IKinematicRig>();
    heat_ = owner->LookupInterface<ShipHeatState>();
    lighting_ = owner->LookupInterface<ILocationLighting>();
  }
  slot_.BindHub(&gFrameUpdateHub);
  // The list is chosen here, ahead of the first subscription in Start.
  SubscriberSlot::MoveToList(slot_, PassKey(), kLightList);
  dataValid_ = ParamCount() >= dataWords;
}

HeatLightActivity::~HeatLightActivity() { SubscriberSlot::UnsubscribeLocal(slot_, PassKey()); }

bool HeatLightActivity::IsReadyToStart(ReadinessReporter& reporter) {
  return ReportHeatActivityReady(*this, rig_, dataValid_, dataWords_, reporter);
}

void HeatLightActivity::Start() {
  SubscriberSlot::SubscribeLocal(slot_, PassKey());
  if (!dataValid_) return;
  // Field numbers start at 1, so field 2 is Param(1), the number of names; field 1 holds the table
  // of them.
  const uint32_t count = FieldWord(2);
  node_ = nullptr;
  nameIndex_ = 0;
  if (count > 0) {
    // Both bounds are valid indices: three names give 0 and 2. A count of 0 must not get here, as
    // count - 1 would wrap.
    nameIndex_ = static_cast<uint32_t>(RandomIntRange(0, static_cast<int32_t>(count - 1)));
    const auto* names = DataTable<Ptr32<const char>>(FieldWord(1), count);
    const char* name = names != nullptr ? DataText(names[nameIndex_].Offset()) : nullptr;
    if (name != nullptr && rig_ != nullptr) node_ = rig_->FindOutput(name);
  }
  colour_[0] = Field(4);
  colour_[1] = Field(5);
  colour_[2] = Field(6);
  colour_[3] = 1.0f;
  minimum_ = Field(7);
  maximum_ = Field(8);
  range_ = Field(9);
  falloff_ = Field(10);
  // The flicker fields close the block, so their place depends on the class: fields 11 to 13 of 13
  // words, 16 to 18 of 18.
  const uint32_t jitter = dataWords_ - 2;
  jitter_[0] = Field(jitter);
  jitter_[1] = Field(jitter + 1);
  frequency_ = Field(jitter + 2);
  // Seconds between draws, so 4 Hz gives 0.25. Update consults the period only above
  // kSteadyFrequency, so the result for a frequency of 0 is not used.
  flickerPeriod_ = 1.0f / frequency_;
  flickerTimer_ = 0.0f;
}

void HeatLightActivity::Stop() {
  // The base's pointer is cleared together with the handle, and initialised_ goes back to false so
  // that a later start makes a new light.
  ReleaseLight();
  light_ = nullptr;
  initialised_ = false;
  SubscriberSlot::UnsubscribeLocal(slot_, PassKey());
}

void HeatLightActivity::SetColour() {
  if (light_ == nullptr) return;
  // The stored fourth component is 1, so in the light it carries the bare factor.
  for (int i = 0; i < 4; ++i) light_->colour[i] = factor_[0] * colour_[i];
  light_->range = range_;
  light_->falloff = falloff_;
}

bool HeatLightActivity::Update(float dt) {
  if (!dataValid_) return false;
  if (!initialised_) {
    initialised_ = true;
    light_ = MakeLight();
    // Centred on the minimum whatever the heat is. When the flicker is timed, this factor stays
    // until the first period has passed.
    factor_[0] = RandomFloatRange(minimum_ - jitter_[0], minimum_ + jitter_[1]);
    SetColour();
    Configure();
  }
  const float level = std::clamp(HeatLevel(heat_), 0.0f, 1.0f);
  const float intensity = minimum_ + (maximum_ - minimum_) * level;
  // Minimum 2, maximum 10 and heat 0.25 give an intensity of 4; jitters of 0.5 and 1 then let the
  // factor fall between 3.5 and 5.
  const float low = intensity - jitter_[0];
  const float high = intensity + jitter_[1];
  flickerPeriod_ = 1.0f / frequency_;
  Configure();
  if (frequency_ <= kSteadyFrequency) {
    factor_[0] = RandomFloatRange(low, high);
  } else {
    flickerTimer_ += dt;
    if (flickerTimer_ >= flickerPeriod_) {
      // Subtracting instead of clearing carries the remainder into the next period: a timer of
      // 0.27 with a period of 0.25 leaves 0.02. One frame draws at most once, however long dt is.
      flickerTimer_ -= flickerPeriod_;
      factor_[0] = RandomFloatRange(low, high);
    }
  }
  SetColour();
  oMatrix44 world = oMatrix44::Identity();
  if (node_ != nullptr) {
    // A node with a partWorld has its local transform carried through it; without one, the local
    // transform stands as the world transform.
    world = node_->partWorld != nullptr ? RowProduct(node_->local, *node_->partWorld) : node_->local;
  } else if (rig_ != nullptr) {
    world = rig_->GetWorldTransform();
  }
  if (light_ != nullptr) {
    const oVector4& position = world.Row(3);
    light_->position[0] = position.x();
    light_->position[1] = position.y();
    light_->position[2] = position.z();
    light_->position[3] = 1.0f;
  }
  Place(world, dt);
  return false;
}

// HeatPointLightActivity.

HeatPointLightActivity::HeatPointLightActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : HeatLightActivity(owner, block, words, kDataWords) {}

HeatPointLightActivity::~HeatPointLightActivity() = default;

PointLightHead* HeatPointLightActivity::MakeLight() {
  if (lighting_ != nullptr) entry_ = lighting_->AddPointLight(nullptr);
  return entry_.Get();
}

// HeatSpotLightActivity.

HeatSpotLightActivity::HeatSpotLightActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : HeatLightActivity(owner, block, words, kDataWords) {
  frame_[0] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  frame_[1] = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
  frame_[2] = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  // The data's degrees a second become radians a second. The frame is set up here and not in
  // Start, so a restarted light continues from the angle it had reached.
  spinSpeed_ = Field(15) * kDegrees;
}

HeatSpotLightActivity::~HeatSpotLightActivity() = default;

PointLightHead* HeatSpotLightActivity::MakeLight() {
  if (lighting_ != nullptr) entry_ = lighting_->AddSpotLight();
  return entry_.Get();
}

void HeatSpotLightActivity::Configure() {
  SpotLightEntry* entry = entry_.Get();
  if (entry == nullptr) return;
  const float outer = Field(11) * kDegrees;
  entry->outerAngle = outer;
  // The cotangent of half the outer angle: a 90 degree cone gives 1. UpdateRange comes after s has
  // its new value.
  entry->params.s = 1.0f / std::tan(outer * 0.5f);
  entry->params.UpdateRange();
  entry->innerAngle = Field(12) * kDegrees;
}

void HeatSpotLightActivity::Place(const oMatrix44& world, float dt) {
  const uint32_t spin = FieldWord(14);
  // Codes 0, 1 and 2 spin about the frame's Y, X and Z axes, and 3 to 5 about the same axes
  // backwards: code 4 turns about X with a negative angle. Larger codes leave the frame still.
  if (spin <= 5) {
    const float a = (spin >= 3 ? -spinSpeed_ : spinSpeed_) * dt;
    const float s = std::sin(a);
    const float c = std::cos(a);
    oVector4& x = frame_[0];
    oVector4& y = frame_[1];
    oVector4& z = frame_[2];
    switch (spin % 3) {
      case 0: {
        // The new x waits in a temporary because the z line still needs the old one; the other
        // cases do the same.
        const oVector4 nx = x * c - z * s;
        z = x * s + z * c;
        x = nx;
        break;
      }
      case 1: {
        const oVector4 ny = y * c + z * s;
        z = z * c - y * s;
        y = ny;
        break;
      }
      default: {
        const oVector4 nx = x * c + y * s;
        y = y * c - x * s;
        x = nx;
        break;
      }
    }
  }
  // The beam codes use the same Y, X, Z order as the spin codes, with 3 to 5 negated. A beam along
  // the spin axis, such as spin 0 with beam 0, therefore keeps its direction in the frame. An
  // unlisted code leaves the axis, and so the direction, zero.
  oVector4 axis = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  switch (FieldWord(13)) {
    case 0:
      axis = frame_[1];
      break;
    case 1:
      axis = frame_[0];
      break;
    case 2:
      axis = frame_[2];
      break;
    case 3:
      axis = -frame_[1];
      break;
    case 4:
      axis = -frame_[0];
      break;
    case 5:
      axis = -frame_[2];
      break;
    default:
      break;
  }
  // Only the three axis rows take part: a direction must not pick up the node's translation.
  const oVector4 direction = world.Row(0) * axis.x() + world.Row(1) * axis.y() + world.Row(2) * axis.z();
  SpotLightEntry* entry = entry_.Get();
  if (entry == nullptr) return;
  entry->direction[0] = direction.x();
  entry->direction[1] = direction.y();
  entry->direction[2] = direction.z();
  entry->direction[3] = 0.0f;
}
