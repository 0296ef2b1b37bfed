/*
 * Drives the UI's life from the owner's readiness phases: phase 1 is polled until the overlays,
 * the display token and the movie manager are there, phase 2 wires the cursor and the hit-test
 * view, and phase 3 polls the teardown. In between, the subscribed frame pass runs the services'
 * frame. The teardown phase, the UI kit's shutdown hook and the destructor all end in Drain, whose
 * flags and null checks let it run more than once. In a run without a UI, missing_ lets phase 1
 * succeed with no manager.
 */
#include "game/frontend/user_interface_component.h"

#include "engine/graphics/graphics_manager.h"
#include "engine/input/input_manager_interface.h"
#include "engine/objects/prototype_item.h"
#include "engine/replication/object_log.h"
#include "engine/startup_resources/stellar_resource_manager.h"
#include "engine/ui/ui_kit_system.h"
#include "engine/ui/ui_movie_view.h"
#include "engine/ui/ui_number_formatter.h"
#include "engine/ui/ui_resource_set.h"
#include "engine/ui/ui_standin_definitions.h"
#include "game/frontend/record_names.h"
#include "game/interfaces/item_database.h"
#include "platform/uikit/sui_movie.h"
#include "src/core/app/framework_application.h"
#include "src/core/app/standin_monitor.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_system.h"
#include "src/core/window/headless_display.h"
#include "src/core/window/window_system.h"
#include "src/core/xml/xml_document.h"
#include "src/core/xml/xml_settings.h"

namespace {

const UpdatePass<UserInterfaceComponent, &UserInterfaceComponent::slot_, float, &UserInterfaceComponent::Update>
    kComponentPass;

// The UI's input sources read the game's input manager's controls.
class ComponentInputControls final : public IUIControlSource {
 public:
  explicit ComponentInputControls(IInputManager* input) : input_(input) {}
  InputControlRef GetControl(const char* name) override {
    return input_ != nullptr ? input_->GetControl(name) : InputControlRef();
  }
  bool GetPointerPosition(float* x, float* y) override {
    // Without an input manager the answer is false and x and y stay as the caller set them.
    return input_ != nullptr && input_->GetCursorPositionNormalised(x, y, true);
  }

 private:
  IInputManager* input_;
};

// The names of a record (empty ones left out); false (with the reason)
// when a loaded record's names run past their block.
bool ReadNames(const UserInterfaceComponentData* data, std::vector<std::string>* names, oStringA* error) {
  // The count is checked before a single name is read, so a damaged count cannot send the reader
  // through a huge list: 64 passes, 65 is refused.
  if (data->interfaceCount > UserInterfaceComponent::kMaxStartupInterfaces) {
    *error = oStringA::FromFormat("%u start-up interfaces, at most %u", data->interfaceCount,
                                  UserInterfaceComponent::kMaxStartupInterfaces);
    return false;
  }
  // The names go into a local list first, so a read that fails leaves the caller's list as it was.
  std::vector<std::string> read;
  if (!ReadRecordNames(data, data->interfaceCount, data->interfaceNames, "interface names", &read, error)) return false;
  for (std::string& name : read) {
    if (!name.empty()) names->push_back(std::move(name));
  }
  return true;
}

}  // namespace

bool ReadHardwareCursorSetting(const XmlDocument* store) {
  bool hardware = true;
  if (store != nullptr) ReadSettingBool(store->Root(), "HardwareCursor", hardware);
  return hardware;
}

void UserInterfaceComponent::SoundLog::PostEvent(const oStringA& sound, const oStringA& data) {
  ObjectLogFormat(0, "UI: a movie posts sound '%s'%s%s", sound.Text(), data.IsEmpty() ? "" : " ", data.Text());
}

UserInterfaceComponent::UserInterfaceComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  // The first mode of the first monitor gives the display size for the movies; without a monitor
  // or a mode the headless 1280x720 stays.
  if (const DisplayConfiguration* display = ActiveDisplayConfiguration()) {
    if (display->monitorCount != 0 && display->monitors[0].modeCount != 0) {
      displayWidth_ = static_cast<int32_t>(display->monitors[0].modes[0].width);
      displayHeight_ = static_cast<int32_t>(display->monitors[0].modes[0].height);
    }
  }
}

UserInterfaceComponent::~UserInterfaceComponent() {
  // The pass is left before the drain, which runs its frames itself; a slot left subscribed would
  // be called after the object is gone.
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kComponentPass);
  // Must happen in this destructor: the services base is destroyed after this class's members, and
  // its own shutdown loop would then run movies whose definitions, sounds and controls no longer
  // exist.
  Drain();
  // The window and view objects go before the services do.
  SetHitTestView(nullptr);
  SetCursorWindow(nullptr);
}

void UserInterfaceComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IUserInterface>(registry, this, clearing);
}

void UserInterfaceComponent::OnAttached() {
  const auto* data = static_cast<const UserInterfaceComponentData*>(Data());
  // An absent or empty record returns without a log line, while a cut one, say 20 of the 24 bytes,
  // is logged. Either way startupNames_ stays empty.
  if (data == nullptr || DataBytes() == 0) return;
  if (DataBytes() < sizeof(UserInterfaceComponentData)) {
    ObjectLogFormat(0, "UserInterfaceComponent: the record is ignored: %u bytes, %u needed", DataBytes(),
                    static_cast<uint32_t>(sizeof(UserInterfaceComponentData)));
    return;
  }
  oStringA error;
  std::vector<std::string> names;
  if (!ReadNames(data, &names, &error)) {
    ObjectLogFormat(0, "UserInterfaceComponent: the record is ignored: %s", error.Text());
    return;
  }
  // Names and scroll rates are taken over only after the whole read has succeeded, so a bad record
  // is ignored as a whole.
  startupNames_ = std::move(names);
  SetScrollRates(data->scrollRates);
}

// Phase 1 calls this again and again, and each call resumes where the last one stopped: overlay_,
// texturesSettled_ and overlayAdded_ remember the finished steps. A failed start-up overlay sets
// missing_, so later calls answer -1 without another try or log line.
int32_t UserInterfaceComponent::LoadStartupResources(ReadinessReporter& reporter) {
  if (missing_) return -1;
  UIKitSystem* kit = UIKitSystem::Get();
  if (kit == nullptr) {
    reporter.AddReasonText("Waiting for the UI kit system");
    return 0;
  }
  if (overlay_ == nullptr) {
    overlay_ = ResourceSystem::OpenOverlay(oStringA(kOverlay), nullptr);
    // An overlay whose load request fails stays in overlay_; ReleaseOverlay gives it back when the
    // component drains.
    if (overlay_ == nullptr || !overlay_->RequestLoad(-1.0f)) {
      ObjectLogFormat(0, "UI: no start-up resources ('%s' cannot be opened): the UI is missing", kOverlay);
      missing_ = true;
      return -1;
    }
  }
  // State 1 is taken as still loading and 2 as loaded; anything else counts as failed.
  const int32_t state = overlay_->GetLoadState();
  if (state == 1) {
    reporter.AppendFormat("Waiting for the UI start-up resources ('%s')", kOverlay);
    return 0;
  }
  if (state != 2) {
    ObjectLogFormat(0, "UI: no start-up resources ('%s' did not load): the UI is missing", kOverlay);
    missing_ = true;
    return -1;
  }
  // Only 0 holds the start-up back. Missing textures are no failure here, since LoadTextures
  // settles them with 1 as well.
  if (LoadTextures(reporter) == 0) return 0;
  if (!overlayAdded_) {
    // The start-up resource manager's main and localised groups join the
    // UI's own, so the translator finds the current language's strings; a
    // run without the manager has none.
    const IStellarResourceGroups* groups = LookupInterface<IStellarResourceGroups>();
    // A manager that exists but has not started is waited for, as its groups are fetched just once
    // below; one that does not exist is not waited for.
    if (groups != nullptr && !groups->IsStarted()) {
      reporter.AddReasonText("Waiting for the start-up resource manager");
      return 0;
    }
    if (groups == nullptr) ObjectLogFormat(0, "UI: no start-up resource groups: localised texts find no strings");
    // The formatter and the resource set come before the movie manager:
    // the formatter becomes the kit's services, with the set's groups as
    // its resources and "NullTexture" as its blank texture.
    resources_ = std::make_unique<UIResourceSet>();
    resources_->SetGroup(UIResourceSet::kMovies, overlay_);
    resources_->SetGroup(UIResourceSet::kTextures, textures_);
    if (groups != nullptr) {
      resources_->SetGroup(UIResourceSet::kStartupMain, groups->GetGroup(StellarResourceManager::kMain));
      resources_->SetGroup(UIResourceSet::kLocalised, groups->GetGroup(StellarResourceManager::kLocalised));
    }
    formatter_ = std::make_unique<UINumberFormatter>();
    resources_->Install(formatter_.get());
    overlayAdded_ = true;
    ObjectLogFormat(0, "UI: formatter installed, %s",
                    resources_->NullTexture().HasData() ? "blank texture 'NullTexture'" : "no blank texture");
  }
  return 1;
}

int32_t UserInterfaceComponent::LoadTextures(ReadinessReporter& reporter) {
  if (texturesSettled_) return 1;
  // Answers 1 just as a successful load does, because the UI can run without these textures.
  // texturesSettled_ keeps later polls from opening the overlay again and from repeating the
  // message.
  const auto giveUp = [this](const char* why) {
    ObjectLogFormat(0, "UI: no UI textures ('%s' %s): movies have no blank texture", kTextureOverlay, why);
    if (textures_ != nullptr) textures_->Release();
    // Cleared after the release so that ReleaseOverlay does not release the same overlay twice.
    textures_ = nullptr;
    texturesSettled_ = true;
    return 1;
  };
  if (textures_ == nullptr) {
    textures_ = ResourceSystem::OpenOverlay(oStringA(kTextureOverlay), nullptr);
    if (textures_ == nullptr || !textures_->RequestLoad(-1.0f)) return giveUp("cannot be opened");
  }
  const int32_t state = textures_->GetLoadState();
  if (state == 1) {
    reporter.AppendFormat("Waiting for the UI textures ('%s')", kTextureOverlay);
    return 0;
  }
  if (state != 2) return giveUp("did not load");
  texturesSettled_ = true;
  return 1;
}

bool UserInterfaceComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  // A missing UI counts as ready; otherwise the phase would never end in a run that ships none.
  if (IsUiReady() || missing_) return true;
  const int32_t resources = LoadStartupResources(reporter);
  if (resources < 0) return true;
  if (resources == 0) return false;
  if (DisplayToken() == 0) {
    if (!tokenLogged_) ObjectLogFormat(0, "UI: waiting for the display token");
    // Keeps the message to one line however many polls find the token still 0.
    tokenLogged_ = true;
    return false;
  }
  // Made once and kept: a failed Setup leaves no host behind, and the next poll tries again with
  // the same source.
  if (definitions_ == nullptr) definitions_ = std::make_unique<UIStandInDefinitionSource>();
  if (!Setup(definitions_.get(), &sounds_, displayWidth_, displayHeight_, startupNames_, nullptr, formatter_.get())) {
    return reporter.AddReasonText("Waiting for the UI movie manager's job queue");
  }
  // The resource records' items come from the item database, when the game has one.
  UseItemDatabase(LookupInterface<IItemDatabase>());
  controls_ = std::make_unique<ComponentInputControls>(LookupInterface<IInputManager>());
  Host()->Manager()->SetControlSource(controls_.get());
  // The movies go before the UI kit does, whichever stops first.
  UIKitSystem::AddShutdownHook(this, [this] { Drain(); });
  hooked_ = true;
  // subscribed_ records whether the subscription succeeded, so the teardown and the destructor
  // leave only a pass that was really entered.
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kComponentPass) != nullptr;
  ObjectLogFormat(0, "UI: ready, %u start-up interfaces", static_cast<uint32_t>(StartupInterfaceCount()));
  return true;
}

bool UserInterfaceComponent::ReadinessPhase2(ReadinessReporter&) {
  auto* application = static_cast<IApplication*>(LookupInterface(InterfaceIdOf<IApplication>()));
  hardwareCursor_ = ReadHardwareCursorSetting(application != nullptr ? application->GetSettingsStore() : nullptr);
  // The services get the address and not the value. Frame reads the flag through it, so a later
  // change of hardwareCursor_ switches the cursor mode at the next frame.
  SetHardwareCursorSetting(&hardwareCursor_);
  SetCursorWindow(&mainWindowCursor_);
  hitTestView_ =
      std::make_unique<UiHitTestView>([this] { return LookupInterface<IGraphicsManager>(); }, &mainWindowCursor_);
  SetHitTestView(hitTestView_.get());
  // The services call this lookup in each frame instead of keeping a pointer, so a graphics
  // manager that appears or goes away later is noticed.
  SetGraphicsManagerLookup([this] { return LookupInterface<IGraphicsManager>(); });
  return true;
}

oWindow* UserInterfaceComponent::MainWindowCursor::ProviderWindow() const {
  if (!WindowSystem::IsInitialised()) return nullptr;
  return WindowSystem::FindWindow(WindowSystem::GetMainWindowHandle());
}

uintptr_t UserInterfaceComponent::MainWindowCursor::ProviderSetting() const {
  WindowSystem* system = WindowSystem::Get();
  return system != nullptr ? reinterpret_cast<uintptr_t>(system->ArrowCursor()) : 0;
}

void UserInterfaceComponent::OnActivated() {
  if (auto* input = LookupInterface<IInputManager>()) debugToggle_ = input->GetControl(kDebugToggleGUIRender);
}

// The frame pass stays subscribed after this. CloseBindings marks the owner as shut down, so the
// frames that still follow create no new menu background and leave the cursor mode alone.
void UserInterfaceComponent::OnDeactivated() {
  ReleaseRegistration();
  CloseBindings();
}

bool UserInterfaceComponent::ReadinessPhase3(ReadinessReporter& reporter) { return TearDown(reporter); }

bool UserInterfaceComponent::TearDown(ReadinessReporter& reporter) {
  // Without a host there is nothing to wait for: the UI was missing or Setup never succeeded.
  if (drained_ || Host() == nullptr) return true;
  // The frame pass keeps running until the manager lets go.
  if (HasPendingJobs()) return reporter.AddReasonText("Waiting for the UI movie manager's jobs");
  if (!ShutdownStep()) return reporter.AddReasonText("Waiting for the UI movies to close");
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kComponentPass);
  subscribed_ = false;
  // The manager has let go by now; Drain still has to remove the shutdown hook, let the holders go
  // and give back the controls and overlays.
  Drain();
  return true;
}

UIMovieInterface* UserInterfaceComponent::AcquireInterface(const char* name) {
  UIMovieInterface* movie = UserInterfaceServices::AcquireInterface(name);
  // A movie that is still loading is noted by name, so that LogLoadedMovies can report its size
  // once its definition is there.
  if (movie != nullptr && !movie->IsLoaded()) unlogged_.insert(name);
  return movie;
}

void UserInterfaceComponent::LogLoadedMovies() {
  if (unlogged_.empty() || Manager() == nullptr) return;
  // The loop moves the iterator by hand only past movies still loading; erase already returns the
  // next element.
  for (auto it = unlogged_.begin(); it != unlogged_.end();) {
    UIMovieInterface* movie = Manager()->Find(it->c_str());
    // Looked up by name in each frame rather than kept as a pointer, since the manager may have
    // dropped the movie meanwhile; its name is then forgotten without a line.
    if (movie == nullptr) {
      it = unlogged_.erase(it);
      continue;
    }
    if (!movie->IsLoaded()) {
      ++it;
      continue;
    }
    const sui::MovieDef* def = movie->View()->Movie()->GetMovieDef();
    ObjectLogFormat(0, "UI: movie '%s' id %u, %ux%u shown at %dx%d", it->c_str(), movie->Id(), def->GetWidth(),
                    def->GetHeight(), displayWidth_, displayHeight_);
    it = unlogged_.erase(it);
  }
}

bool UserInterfaceComponent::Update(float dt) {
  // The pass can outlive the drain: when the UI kit's shutdown hook drains first, the slot is
  // still subscribed and this check makes the call do nothing.
  if (drained_) return false;
  Frame(dt);
  LogLoadedMovies();
  return false;
}

void UserInterfaceComponent::Drain() {
  // The hook captures this, so it must be gone before the component is.
  if (hooked_) UIKitSystem::RemoveShutdownHook(this);
  hooked_ = false;
  if (!drained_ && Host() != nullptr) {
    // Bindings and holders give up their movies first, because ShutdownStep fails for as long as
    // the manager counts an interface as held.
    CloseBindings();
    ReleaseHolders();
    uint32_t frames = 0;
    // The step is tried before each frame, so a manager with nothing left costs no frame. 600
    // frames of 1/60 s give closing movies 10 s of their own time, and the wait after each frame
    // lets its jobs finish before the next try.
    while (!ShutdownStep() && frames < 600) {
      Frame(1.0f / 60);
      WaitForUiJobs();
      ++frames;
    }
    const uint32_t collections = Manager() != nullptr ? Manager()->CollectionJobsPosted() : 0;
    ObjectLogFormat(0, "UI: movie manager drained after %u frames%s", frames,
                    Manager() == nullptr ? "" : "; interfaces still held");
    (void)collections;
    // Set even when the loop gave up, so a second call does not run another 600 frames.
    drained_ = true;
  }
  // A manager that could not be drained must not read the controls after
  // they go.
  if (Manager() != nullptr) Manager()->SetControlSource(nullptr);
  controls_.reset();
  ReleaseOverlay();
}

void UserInterfaceComponent::ReleaseOverlay() {
  // The set leaves the kit first, then the formatter stops being its
  // services.
  resources_.reset();
  formatter_.reset();
  if (overlay_ != nullptr) {
    overlay_->Release();
    overlay_ = nullptr;
  }
  if (textures_ != nullptr) {
    textures_->Release();
    textures_ = nullptr;
  }
  texturesSettled_ = false;
  overlayAdded_ = false;
}
