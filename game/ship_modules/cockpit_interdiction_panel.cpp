/*
 * Turns the ship's interdiction state into calls on a UI movie, a gunsight indicator and a compass
 * model. Update is the centre: it lets the base's Drive show or hide the movie, computes the dial
 * while an interdiction is active, and leaves its results in gauge_ and driving_, which
 * PlaceCompass and SubmitView read. OnAttached makes the binding and finds the services,
 * OnActivated opens the movie and starts the update pass, and OnSecondaryOn and OnSecondaryOff
 * bracket the compass's life with a second pass. Once OnActivated has set disabled_, the later
 * stages do nothing.
 */
#include "game/ship_modules/cockpit_interdiction_panel.h"

#include <algorithm>
#include <cmath>

#include "engine/modelparts/model_instance.h"
#include "engine/modelparts/model_render_view.h"
#include "engine/objects/game_object.h"
#include "engine/ui/ui_data_builders.h"
#include "engine/ui/ui_interface_ref.h"
#include "engine/ui/ui_movie_binding.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_screen_proxy.h"
#include "engine/ui/ui_value.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/supercruise_services.h"
#include "game/ship_modules/module_definition.h"

namespace {

using InterdictionProgressProxy = ScreenProxy<UIMethodLists::kModuleProgress>;

// Two slots keep the passes apart: slot_ drives the dial between activation and deactivation,
// renderSlot_ submits views only while the render stage lasts.
const UpdatePass<CockpitInterdictionComponent, &CockpitInterdictionComponent::slot_, float,
                 &CockpitInterdictionComponent::Update>
    kInterdictionPanelPass;
const UpdatePass<CockpitInterdictionComponent, &CockpitInterdictionComponent::renderSlot_, const void*,
                 &CockpitInterdictionComponent::SubmitView>
    kInterdictionRenderPass;

UIValueRef FloatValue(float value) { return UIValue::MakeFloat(value); }

}  // namespace

// With gain 0.5 and maximum 1, a pull 1 radian off the nose towards +x gives m = 0.5, so a is
// about 0.48, b is 0, w is about 0.88 and locked is 0.5.
InterdictionDial ComputeInterdictionDial(const oVector4& direction, float gain, float maximum) {
  constexpr float kTurn = CockpitInterdictionComponent::kTurningPoint;
  const float azimuth = std::atan2(direction.y(), direction.x());
  // Rounding can push the z of a unit vector slightly past 1; acos would then give NaN, which
  // would reach the movie and the compass.
  const float polar = std::acos(std::clamp(direction.z(), -1.0f, 1.0f));
  // Past the turning point the angle falls seven times as fast as the pull turns: at pi it has
  // lost 0.3927 x 7, about 2.7489, which leaves m near 0.
  float m = polar < kTurn ? gain * polar : kTurn - (polar - kTurn) * 7.0f;
  // std::clamp needs an upper bound no lower than its lower one, so a negative maximum counts as 0
  // and holds the dot at the centre.
  m = std::clamp(m, 0.0f, std::max(maximum, 0.0f));
  InterdictionDial dial;
  dial.a = std::sin(m) * std::cos(azimuth);
  dial.b = std::sin(m) * std::sin(azimuth);
  dial.w = std::cos(m);
  // The dot's direction negated: m = 0 gives (0, 0, -1), the same as the rest direction set in
  // Update.
  dial.gauge = oVector4(-dial.a, -dial.b, -dial.w, 0.0f);
  // A dial of no angle (a maximum of 0 or less) is locked only straight
  // ahead; 0 / 0 would send the movie no number.
  const float turned = gain * polar;
  const float share = maximum > 0.0f ? turned / maximum : (turned > 0.0f ? 1.0f : 0.0f);
  // The share comes from the unfolded angle, not from m. A pull from straight behind has its dot
  // near the centre, yet with gain 1 and maximum 1 its share is about 3.14 and locked is 0.
  dial.locked = std::clamp(1.0f - share, 0.0f, 1.0f);
  return dial;
}

CockpitInterdictionComponent::CockpitInterdictionComponent(GameObject* owner, const void* data)
    : CockpitPanelComponent(owner, data) {
  SubscriberSlot::MoveToList(slot_, kInterdictionPanelPass, kListId);
  if (owner != nullptr) owner->Resolve(indicators_.ref);
}

// Undoes whatever still stands if the shut down stages did not run. The compass goes first, while
// its source in movieParams_ still exists, and the listener leaves the movie before the binding is
// released; the base destructor would detach only after that.
CockpitInterdictionComponent::~CockpitInterdictionComponent() {
  OnSecondaryOff();
  SubscriberSlot::UnsubscribeLocal(slot_, kInterdictionPanelPass);
  StopListening();
  if (binding_ != nullptr) {
    if (openedHere_) binding_->Close();
    binding_->Release();
  }
}

void CockpitInterdictionComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ICockpitInterdictionPanel>(registry, this, clearing);
}

void CockpitInterdictionComponent::OnAttached() {
  CockpitPanelComponent::OnAttached();
  models_.LookUp(*this);
  location_ = LookupInterface<ILocation>();
  renderSlot_.BindHub(LookupInterface(InterfaceIdFor<ModelViewSubmissionHub>()));
  if (const auto* items = LookupInterface<IItemDatabase>()) {
    const char* item = ModuleDefinition(Data(), DataBytes()).Text(kItemWord);
    if (item != nullptr) itemData_ = items->FindItem(item).GetDataRef();
  }
  // A repeated attach keeps the first binding. Without the UI service none is made, so later uses
  // have to allow for a null binding_.
  if (binding_ != nullptr) return;
  auto* ui = LookupInterface<IUserInterface>();
  if (ui == nullptr) return;
  const char* movie = DefinitionText(kMovieWord);
  binding_ = new UIMovieBinding(ui, movie, DefinitionText(kViewWord), movie);
}

UIInterfaceRef* CockpitInterdictionComponent::GetInterfaceRef() const { return binding_; }

UIMovieMaterial* CockpitInterdictionComponent::GetSharedParameters() const {
  return binding_ != nullptr ? binding_->Material() : nullptr;
}

bool CockpitInterdictionComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  if (binding_ != nullptr && binding_->IsReady()) return true;
  return AppendMovieWait(reporter, binding_, DefinitionText(kMovieWord));
}

void CockpitInterdictionComponent::OnActivated() {
  const auto* location = LookupInterface<ILocation>();
  // A missing location counts as kind 0. OnAttached has already filed the panel, so it is taken
  // out here: OnDeactivated returns early once disabled_ is set.
  if (location != nullptr && location->GetLocationKind() != 0) {
    disabled_ = true;
    Unfile();
    return;
  }
  // openedHere_ records that the open is this panel's to undo; a movie found open stays open at
  // shut down.
  if (binding_ != nullptr && !binding_->IsOpen()) {
    binding_->Open();
    openedHere_ = true;
  }
  TakeProxies(binding_);
  focusProxy_ = nullptr;  // the panel takes no focus
  progressProxy_ = binding_ != nullptr ? binding_->GetProxy<InterdictionProgressProxy>() : nullptr;
  AttachTo(showProxy_ != nullptr ? showProxy_->Target() : nullptr);
  if (IIndicatorPanel* indicators = indicators_.Get()) indicators->AddIndicator(kIndicatorKind, &indicator_);
  SubscriberSlot::SubscribeLocal(slot_, kInterdictionPanelPass);
}

void CockpitInterdictionComponent::OnDeactivated() {
  if (disabled_) return;
  StopListening();
  SubscriberSlot::UnsubscribeLocal(slot_, kInterdictionPanelPass);
  if (openedHere_ && binding_ != nullptr) binding_->Close();
  openedHere_ = false;
  progressProxy_ = nullptr;
  Unfile();
  // The number goes back before it is forgotten; -1 marks that none is held.
  if (IIndicatorPanel* indicators = indicators_.Get()) indicators->RemoveIndicator(indicator_);
  indicator_ = -1;
}

void CockpitInterdictionComponent::OnSecondaryOn() {
  if (disabled_ || drawing_) return;
  // Made once and kept over later render stages. The compass's source list gets a bare pointer to
  // it, so it has to outlive the compass.
  if (movieParams_ == nullptr) movieParams_ = std::make_unique<PanelMovieParams>(GetSharedParameters(), GetViewName());
  ModelInstance::SourceList sources;
  sources.Append(movieParams_.get());
  compass_ = models_.Make(itemData_, DefinitionText(kCompassWord), sources);
  if (compass_ != nullptr) compass_->SetUniformScale(kCompassSize);
  SubscriberSlot::SubscribeLocal(renderSlot_, kInterdictionRenderPass);
  // Set even when no compass could be made, so that OnSecondaryOff still ends the subscription.
  drawing_ = true;
}

void CockpitInterdictionComponent::OnSecondaryOff() {
  if (!drawing_) return;
  // Submission ends first, so that SubmitView is not called for a model that is gone.
  SubscriberSlot::UnsubscribeLocal(renderSlot_, kInterdictionRenderPass);
  drawing_ = false;
  models_.Destroy(&compass_);
}

void CockpitInterdictionComponent::PlaceCompass() {
  if (!drawing_ || compass_ == nullptr) return;
  // Its up away from the frame's x axis.
  const oMatrix44 basis = PanelBasis(gauge_, oVector4(-1.0f, 0.0f, 0.0f, 0.0f), true);
  oMatrix44 frame = oMatrix44::Identity();
  if (location_ != nullptr) location_->GetTransform(&frame);
  oMatrix44 world = oMatrix44::Identity();
  // Carries each basis row into the world as a sum of the frame's rows weighted by the row's
  // components. With an identity frame, a basis row (0, 0, -1) becomes (0, 0, -24) once the size
  // is applied.
  for (int i = 0; i < 3; ++i) {
    oVector4 row = oVector4::Zero();
    for (int j = 0; j < 3; ++j) {
      const float c = j == 0 ? basis.rows[i].x() : j == 1 ? basis.rows[i].y() : basis.rows[i].z();
      row = oVector4(row.x() + frame.rows[j].x() * c, row.y() + frame.rows[j].y() * c, row.z() + frame.rows[j].z() * c,
                     0.0f);
    }
    world.rows[i] = oVector4(row.x() * kCompassSize, row.y() * kCompassSize, row.z() * kCompassSize, 0.0f);
  }
  world.translation = frame.translation;
  PanelModels::Place(compass_, world);
}

bool CockpitInterdictionComponent::SubmitView(const void* view) {
  // driving_ is the answer of the last Update, so the compass is no longer submitted once the dial
  // has been reset.
  if (driving_) PanelModels::Submit(compass_, view);
  return false;
}

void CockpitInterdictionComponent::ResetDial() {
  if (progressProxy_ != nullptr) {
    progressProxy_->Invoke3("SetParallax", FloatValue(0.0f), FloatValue(0.0f), FloatValue(kDialDepth));
    progressProxy_->Invoke("SetLockedProp", FloatValue(0.0f));
    progressProxy_->Invoke2("SetProgress", FloatValue(0.0f), FloatValue(0.0f));
  }
  if (IIndicatorPanel* indicators = indicators_.Get()) {
    indicators->PlaceIndicator(indicator_, oVector3d{0.0, 0.0, 0.0}, false);
  }
}

bool CockpitInterdictionComponent::Update(float) {
  Drive(false);
  // AppliedVisible covers the time from the show call on, MovieShown the time between the hide
  // call and the movie's "HideComplete".
  const bool driving = AppliedVisible() || MovieShown();
  driving_ = driving;
  if (!driving) {
    // wasActive_ lets the reset go out once after hiding and not in each idle frame.
    if (wasActive_) {
      ResetDial();
      wasActive_ = false;
    }
    return false;
  }
  // Set anew in each driven frame, so that the compass returns to its rest direction when no
  // interdiction is active.
  gauge_ = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
  const auto* interdiction = LookupInterface<IInterdiction>();
  if (interdiction != nullptr && interdiction->IsInterdictionActive()) {
    const ModuleDefinition definition(Data(), DataBytes());
    const InterdictionDial dial = ComputeInterdictionDial(interdiction->GetInterdictionDirection(),
                                                          definition.Float(kGainWord), definition.Float(kMaximumWord));
    gauge_ = dial.gauge;
    const float progress = interdiction->GetInterdictionProgress();
    if (progressProxy_ != nullptr) {
      // b goes out negated. Below, a progress of 0.25 is sent as (0.25, 0.75).
      progressProxy_->Invoke3("SetParallax", FloatValue(dial.a), FloatValue(-dial.b), FloatValue(kDialDepth));
      progressProxy_->Invoke("SetLockedProp", FloatValue(dial.locked));
      progressProxy_->Invoke2("SetProgress", FloatValue(progress), FloatValue(1.0f - progress));
    }
    const oVector3d marker = interdiction->GetInterdictionMarkerPosition();
    bool show = false;
    IIndicatorPanel* indicators = indicators_.Get();
    if (!interdiction->IsMarkerOnObject()) {
      if (indicators != nullptr) indicators->UpdateIndicator(UIData::MakeUid(static_cast<uint32_t>(indicator_)));
      show = true;
    }
    // Sent with show false too, which hides the indicator once the marker sits on an object.
    if (indicators != nullptr) indicators->PlaceIndicator(indicator_, marker, show);
  }
  wasActive_ = true;
  PlaceCompass();
  return false;
}
