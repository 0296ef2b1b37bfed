/*
 * Connects the map's input controls, view and stored opening time to a camera controller that does
 * the actual movement. OnAttached builds the controller from the description data, OnActivated
 * places the camera and joins the frame pass, and Update then copies inputs in, advances and
 * publishes until OnDeactivated leaves the pass. Interfaces are looked up at each use and may be
 * absent, in which case the step concerned is skipped or falls back to a neutral value.
 */
#include "game/galaxymap/galaxy_map_camera_controls.h"

#include "engine/graphics/graphics_manager.h"
#include "engine/input/input_manager_interface.h"
#include "engine/objects/generic_param_table.h"
#include "galaxy/sectors/system_request.h"
#include "game/interfaces/galaxy_map_input.h"
#include "game/interfaces/galaxy_map_ui.h"
#include "game/interfaces/galaxy_map_view.h"
#include "game/interfaces/in_game_host.h"
#include "src/core/platform/time.h"
#include "src/core/serialisation/bit_stream.h"

const UpdatePass<GalaxyMapCameraControls, &GalaxyMapCameraControls::slot_, float, &GalaxyMapCameraControls::Update>
    GalaxyMapCameraControls::kPass;

namespace camera_controls {

// Describes the stored opening time to the named value table. XML carries nothing for it: reading
// gives the default 0 and writing leaves the element alone, while a stream holds the full double.
// Creation yields null when memory runs out.
class OpenTimeKind final : public ParamKind {
 public:
  OpenTimeKind() : ParamKind("double") {}
  ParamValue* CreateDefault() const override { return new (std::nothrow) TypedParamValue<GalaxyMapOpenTime>(0.0); }
  ParamValue* CreateFromXml(const XmlElement&, const ParamSchema*) const override { return CreateDefault(); }
  ParamValue* CreateFromStream(oBitStream& stream) const override {
    return new (std::nothrow) TypedParamValue<GalaxyMapOpenTime>(stream.ReadDouble());
  }
  void WriteXml(XmlElement&, const ParamValue&, const ParamSchema*) const override {}
  void WriteStream(oBitStream& stream, const ParamValue& value) const override {
    stream.WriteDouble(static_cast<const TypedParamValue<GalaxyMapOpenTime>&>(value).value);
  }
};

double SystemClockSeconds() { return (GetStartSystemTime() + ElapsedNanoseconds()).ToSeconds(); }

// The tests run from pointer to reference to Resolve, so callers may pass null and may read the
// position once this returns true.
bool IsResolved(const SystemRequestRef* request) { return request != nullptr && *request && request->Resolve(); }

}  // namespace camera_controls

const ParamKind& GalaxyMapOpenTime::Kind() {
  static const camera_controls::OpenTimeKind kind;
  return kind;
}

// The controller exists from construction on, with default parameters, so the inline interface
// methods can use it without a null test before OnAttached runs.
GalaxyMapCameraControls::GalaxyMapCameraControls(GameObject* owner, const void* data)
    : ComponentBase(owner, data),
      controller_(std::make_unique<GalaxyMapCameraController>(GalaxyMapCameraParameters{})),
      clock_(&camera_controls::SystemClockSeconds) {}

// Leaves the pass here too, so no frame update can reach a destroyed component if it was never
// deactivated.
GalaxyMapCameraControls::~GalaxyMapCameraControls() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

void GalaxyMapCameraControls::OnAttached() {
  GalaxyMapCameraParameters parameters;
  // Null data is passed with a length of 0. On failure the block is reset, so values read before
  // the failure do not stay in use.
  if (!GalaxyMapCameraParameters::Read(static_cast<const uint8_t*>(Data()), Data() != nullptr ? DataBytes() : 0,
                                       &parameters)) {
    parameters = GalaxyMapCameraParameters{};
  }
  // Replaces the whole controller, so a hold or movement set on the earlier one is lost.
  controller_ = std::make_unique<GalaxyMapCameraController>(parameters);
}

GalaxyMapCameraSound GalaxyMapCameraControls::GetSoundState() const {
  const GalaxyMapCameraController& c = *controller_;
  GalaxyMapCameraSound sound;
  sound.position = c.transform.Row(3);
  sound.transition = c.progress;
  sound.rate = c.ZoomFraction();
  sound.speed = c.ZoomInputRate();
  sound.drift = oVector4(c.focusSpeed, 0.0f, 0.0f, 0.0f);
  sound.amounts[0] = c.focusSpeed;
  sound.amounts[1] = c.yawSpeed;
  sound.amounts[2] = c.pitchSpeed;
  sound.amounts[3] = c.zoomSpeed;
  sound.valueA = c.TranslationInputRate();
  sound.vectorB = oVector4(c.yawSpeed, 0.0f, 0.0f, 0.0f);
  sound.vectorC = oVector4(c.pitchSpeed, 0.0f, 0.0f, 0.0f);
  sound.moving = c.IsMoving();
  return sound;
}

bool GalaxyMapCameraControls::InPass() const {
  const uint32_t state = slot_.GetState();
  return state != SubscriberSlot::kNone && state != SubscriberSlot::kRemoved;
}

void GalaxyMapCameraControls::OnActivated() {
  if (auto* input = LookupInterface<IInputManager>()) {
    for (uint32_t i = 0; i < kControlCount; ++i) controls_[i] = input->GetControl(kControlNames[i]);
  }
  auto* view = LookupInterface<GalaxyMapView>();
  oVector4 focus = oVector4::Zero();
  if (view != nullptr) {
    // A selected system that does not resolve falls through to the location, and if that fails too
    // the focus stays at the origin.
    if (const SystemRequestRef* selected = view->GetSelectedSystem(); camera_controls::IsResolved(selected)) {
      focus = selected->GetPosition();
    } else if (const SystemRequestRef* location = view->GetLocationSystem(); camera_controls::IsResolved(location)) {
      focus = location->GetPosition();
    }
  }
  bool home = false;
  // While held, the stored time is neither read nor updated, so this opening does not count for
  // the next one's comparison.
  if (!controller_->hold) {
    const double now = clock_();
    auto* values = LookupInterface<GenericParamTable>();
    ParamValueRef stored = values != nullptr ? values->Get(GalaxyMapOpenTime::kName) : ParamValueRef();
    double* last = PayloadOf<GalaxyMapOpenTime>(stored.Get());
    if (values != nullptr && last == nullptr) {
      stored = values->GetOrCreate(GalaxyMapOpenTime::kName, GalaxyMapOpenTime::Kind());
      last = PayloadOf<GalaxyMapOpenTime>(stored.Get());
      // Makes a first opening look as if the reset time had just run out: with now at 1000 and a
      // reset time of 600 the stored value is 400, a gap of exactly 600.
      if (last != nullptr) *last = now - static_cast<double>(controller_->Parameters().reopenResetTime);
    }
    const auto* host = LookupInterface<IInGameHost>();
    // Without a stored value the gap is 0.
    const double previous = last != nullptr ? *last : now;
    home = controller_->ShouldReturnHome(host != nullptr && host->HasHostedObject(), now, previous);
    // Must follow the decision above, which needs the previous opening's time.
    if (last != nullptr) *last = now;
  }
  const auto* graphics = LookupInterface<IGraphicsManager>();
  // Has to come before the eye is published, since Eye reads the controller's transform.
  controller_->Initialise(focus, home, graphics != nullptr && graphics->IsStereoEnabled());
  if (view != nullptr) {
    view->SetEyePosition(Eye());
    view->SetFocusPosition(Eye(), false);
  }
  // Joined last, so the first frame update finds the controls bound and the camera placed.
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
}

void GalaxyMapCameraControls::OnDeactivated() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  for (InputControlRef& control : controls_) control.Reset();
}

bool GalaxyMapCameraControls::Update(float dt) {
  // An unbound control reads as 0, so a missing input manager or control leaves that movement
  // without input.
  auto value = [this](Control which) { return controls_[which] ? controls_[which]->value : 0.0f; };
  GalaxyMapCameraController::Inputs& in = controller_->inputs;
  in.pitch = value(kPitch);
  in.yaw = value(kYaw);
  in.craning = controls_[kCraning] && controls_[kCraning]->down != 0;
  in.crane = value(kCrane);
  in.dolly = value(kDolly);
  in.translateX = value(kTranslateX);
  in.translateY = value(kTranslateY);
  const auto* input = LookupInterface<IGalaxyMapInput>();
  const auto* view = LookupInterface<GalaxyMapView>();
  GalaxyMapCameraController::Snap& snap = controller_->snap;
  // The pull towards a system applies only while the input is both near and in pad mode.
  snap.active = input != nullptr && input->IsNear() && input->IsPadMode();
  const SystemRequestRef* centred = view != nullptr ? view->GetCentredSystem() : nullptr;
  snap.hasSystem = camera_controls::IsResolved(centred);
  snap.system = snap.hasSystem ? centred->GetPosition() : oVector4::Zero();
  // Inputs and snap must be filled before this, and Publish must follow it, or the view would lag
  // a frame behind.
  controller_->Advance(dt);
  Publish();
  return false;
}

void GalaxyMapCameraControls::Publish() {
  auto* view = LookupInterface<GalaxyMapView>();
  if (view == nullptr) return;
  const auto* ui = LookupInterface<IGalaxyMapUI>();
  view->SetEyePosition(Eye());
  view->SetFocusPosition(ui != nullptr && ui->IsFocusOnTarget() ? controller_->current.focus : Eye(), false);
}
