/*
 * Runs a movie loop from the frame update. Update calls Start until a host exists, then advances
 * the host by one frame and logs each state the movie reaches the first time it is seen. Start is
 * entered again on later frames while the overlay loads; a failure sets failed_, which ends the
 * attempts. Stop takes down whatever Start had built, and since it is reached from deactivation,
 * the destructor and the UI kit's shutdown hook, it has to accept a half-built or already stopped
 * state.
 */
#include "game/frontend/standin_ui_component.h"

#include "engine/input/input_manager_interface.h"
#include "engine/replication/object_log.h"
#include "engine/ui/ui_host.h"
#include "engine/ui/ui_interface_ref.h"
#include "engine/ui/ui_kit_system.h"
#include "engine/ui/ui_movie_binding.h"
#include "engine/ui/ui_movie_manager.h"
#include "engine/ui/ui_standin_definitions.h"
#include "engine/ui/ui_value.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_system.h"

namespace {

// Subscribing and unsubscribing both name this pass together with slot_, so the two calls refer to
// the same registration.
const UpdatePass<StandInUIComponent, &StandInUIComponent::slot_, float, &StandInUIComponent::Update> kPass;

// The UI's input sources read the game's input manager's controls.
class InputManagerControls final : public IUIControlSource {
 public:
  explicit InputManagerControls(IInputManager* input) : input_(input) {}
  InputControlRef GetControl(const char* name) override {
    // Without an input manager each lookup yields an empty control reference.
    return input_ != nullptr ? input_->GetControl(name) : InputControlRef();
  }

 private:
  IInputManager* input_;
};

// The proxy the component sends the title through.
class HelloProxy final : public UIMovieProxy {
 public:
  using UIMovieProxy::UIMovieProxy;
  static uint32_t TypeId() {
    static const uint32_t id = NextTypeId();
    return id;
  }
  static const char* const* Methods() {
    static const char* const names[] = {"SetTitle", nullptr};
    return names;
  }
  bool SetTitle(const char* title) {
    UIRef<UIDataObject> data = UIDataObject1::Create();
    if (!data) return false;
    data->SetText(0, "title", title);
    return Invoke("SetTitle", data);
  }
};

}  // namespace

StandInUIComponent::Panel::Panel() { table_.Register("TitleShown", &Panel::TitleShown); }

void StandInUIComponent::Panel::TitleShown(void*, const UIValueRef& value) {
  UIRef<UIValueArray> list = value ? value->AsArray() : nullptr;
  const UIValueRef text = list && list->Count() > 0 ? list->At(0) : nullptr;
  ObjectLogFormat(0, "UI: movie '%s' event TitleShown \"%s\"", kMovie,
                  text && text->Type() == kUIValueString ? text->AsStringA().Text() : "");
}

void StandInUIComponent::SoundLog::PostEvent(const oStringA& sound, const oStringA& data) {
  ObjectLogFormat(0, "UI: movie '%s' posts sound '%s'%s%s", kMovie, sound.Text(), data.IsEmpty() ? "" : " ",
                  data.Text());
}

StandInUIComponent::StandInUIComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

StandInUIComponent::~StandInUIComponent() {
  // The frame pass is dropped before the teardown, so that Update is no longer subscribed when the
  // host goes.
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  Stop();
}

void StandInUIComponent::OnActivated() {
  // If no subscription is had, the flag stays false and a later activation tries again.
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kPass) != nullptr;
}

void StandInUIComponent::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  subscribed_ = false;
  Stop();
}

bool StandInUIComponent::Start() {
  UIKitSystem* kit = UIKitSystem::Get();
  // A missing kit is not marked as a failure, so the next frame tries again.
  if (kit == nullptr) return false;
  // The overlay is kept between calls, so it is opened once and later frames only look at its load
  // state.
  if (overlay_ == nullptr) {
    overlay_ = ResourceSystem::OpenOverlay(oStringA(kOverlay), nullptr);
    if (overlay_ == nullptr || !overlay_->RequestLoad(-1.0f)) {
      ObjectLogFormat(0, "UI: the '%s' overlay cannot be opened: no movie loop", kOverlay);
      // An overlay whose load request was refused stays in overlay_; Stop releases it.
      failed_ = true;
      return false;
    }
  }
  // State 1 means try again next frame, state 2 lets the start go on, and any other value ends the
  // attempts.
  const int32_t state = overlay_->GetLoadState();
  if (state == 1) return false;
  if (state != 2) {
    ObjectLogFormat(0, "UI: the '%s' overlay did not load: no movie loop", kOverlay);
    failed_ = true;
    return false;
  }
  kit->AddResourceObject(overlay_);
  // Tells Stop that the kit was given the overlay and has to be asked to let it go.
  overlayAdded_ = true;
  definitions_ = std::make_unique<UIStandInDefinitionSource>();
  // The host receives plain pointers to the definitions and the sound log, so both must outlive
  // it.
  host_ = std::make_unique<UIHost>(definitions_.get(), &sounds_, kDisplayWidth, kDisplayHeight);
  controls_ = std::make_unique<InputManagerControls>(LookupInterface<IInputManager>());
  host_->Manager()->SetControlSource(controls_.get());
  if (!host_->InitScaleformManager(0)) {
    ObjectLogFormat(0, "UI: the movie manager's job queue cannot be had: no movie loop");
    // host_ is already set at this point, so failed_ is what keeps Update from running a frame on
    // a host whose manager did not start.
    failed_ = true;
    return false;
  }
  ObjectLogFormat(0, "UI: movie manager started");
  // The movies go before the UI does, whichever stops first.
  UIKitSystem::AddShutdownHook(this, [this] { Stop(); });
  ref_ = new UIMovieBinding(host_.get(), kMovie, nullptr, "StandInUI");
  if (ref_->Interface() == nullptr) {
    ObjectLogFormat(0, "UI: movie '%s' has no definition", kMovie);
    failed_ = true;
    return false;
  }
  ref_->Open();
  ref_->Interface()->AttachListener(&panel_);
  return true;
}

void StandInUIComponent::Stop() {
  // The hook captures this, so it must be removed before the component can be destroyed.
  UIKitSystem::RemoveShutdownHook(this);
  if (ref_ != nullptr) {
    // The panel leaves the movie before the binding closes and is released, while the binding can
    // still name the interface.
    if (UIMovieInterface* movie = ref_->Interface()) movie->DetachListener(&panel_);
    ref_->Close();
    ref_->Release();
    ref_ = nullptr;
  }
  if (host_ != nullptr) {
    // Frames until the manager holds no interface: the name is released at
    // a frame end and its interface unloaded by the next update (a movie
    // still playing its closing animation is waited for, at most 10 s).
    uint32_t frames = 0;
    // The count is copied while there is a manager to ask, because the manager may be gone by the
    // time the drain is logged.
    uint32_t collections = host_->Manager() != nullptr ? host_->Manager()->CollectionJobsPosted() : 0;
    // The cap of 600 steps at 1/60 s bounds the wait. If it is reached with a manager still
    // present, the log line says that interfaces are still held, and the host is destroyed all the
    // same.
    while (!host_->ShutdownStep() && frames < 600) {
      host_->Update(1.0f / 60);
      host_->EndFrame();
      collections = host_->Manager()->CollectionJobsPosted();
      ++frames;
    }
    ObjectLogFormat(0, "UI: movie manager drained after %u frames (%u collection jobs run)%s", frames, collections,
                    host_->Manager() == nullptr ? "" : "; interfaces still held");
    host_.reset();
  }
  // Controls and definitions go only after the host, which was using them through plain pointers.
  controls_.reset();
  definitions_.reset();
  if (overlay_ != nullptr) {
    // The kit may already be gone, in which case only the component's own reference to the overlay
    // is released.
    if (overlayAdded_ && UIKitSystem::Get() != nullptr) UIKitSystem::Get()->ReleaseResourceObject(overlay_);
    overlay_->Release();
    overlay_ = nullptr;
  }
  overlayAdded_ = false;
}

bool StandInUIComponent::Update(float dt) {
  if (failed_) return false;
  // When Start succeeds, the same call goes on to run the first frame.
  if (host_ == nullptr && !Start()) return false;
  if (ref_ == nullptr || ref_->Interface() == nullptr) return false;
  host_->Update(dt);
  host_->EndFrame();
  UIMovieInterface* movie = ref_->Interface();
  // The states are read after the host's frame, so a change made in this frame is logged in it.
  if (!loaded_ && movie->IsLoaded()) {
    loaded_ = true;
    ObjectLogFormat(0, "UI: movie '%s' loaded", kMovie);
  }
  if (!opened_ && movie->IsOpen()) {
    opened_ = true;
    ObjectLogFormat(0, "UI: movie '%s' opened", kMovie);
  }
  if (!ready_ && movie->IsReadyForInvokes()) {
    ready_ = true;
    ObjectLogFormat(0, "UI: movie '%s' ready for invokes", kMovie);
  }
  if (!bound_ && ref_->IsReady()) {
    bound_ = true;
    ObjectLogFormat(0, "UI: movie '%s' binding ready (%s)", kMovie, ref_->Movie()->Handle()->DebugName().Text());
  }
  if (!titleSent_) {
    // No proxy means another try on the next frame.
    if (HelloProxy* proxy = ref_->GetProxy<HelloProxy>()) {
      // Set before the call and whatever its result, so the title is sent at most once.
      titleSent_ = true;
      proxy->SetTitle("Welcome aboard");
      // ready_ was brought up to date earlier in this same call, so the suffix tells whether the
      // movie took calls when the title was sent.
      ObjectLogFormat(0, "UI: movie '%s' sent SetTitle%s", kMovie, ready_ ? "" : " (queued until the movie is ready)");
    }
  }
  return false;
}
