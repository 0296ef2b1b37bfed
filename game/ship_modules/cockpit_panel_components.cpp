/*
 * Carries a panel's wanted visibility and focus, which other code writes into shown[0] and
 * focusIndex, to a UI movie as method calls. A frame pass runs Update, which has Drive compare
 * them with the applied values and send only the differences; the movie answers through the
 * listener, which sets shown[1] and the element mask. Attaching names and files the panel,
 * activation takes the proxies, listens and subscribes, and deactivation stops the listening and
 * the pass and unfiles the panel. The chat window borrows the comms panel's movie, while the
 * module panel owns its binding.
 */
#include "game/ship_modules/cockpit_panel_components.h"

#include "engine/objects/game_object.h"
#include "engine/objects/interface_wait.h"
#include "engine/ui/ui_interface_ref.h"
#include "engine/ui/ui_movie_binding.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_screen_proxy.h"
#include "engine/ui/ui_value.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/ship_modules/module_definition.h"
#include "src/core/app/main_loop.h"
#include "src/core/serialisation/type_id.h"

namespace {

using PanelShowProxy = ScreenProxy<UIMethodLists::kModuleShowHide>;
using PanelFocusProxy = ScreenProxy<UIMethodLists::kModuleFocus>;

const UpdatePass<CockpitChatWindowComponent, &CockpitChatWindowComponent::slot_, float,
                 &CockpitChatWindowComponent::Update>
    kChatWindowPass;
const UpdatePass<CockpitModuleComponent, &CockpitModuleComponent::slot_, float, &CockpitModuleComponent::Update>
    kMoviePanelPass;

// A method of the panel lists called without arguments.
void CallBare(UIMovieProxy* proxy, const char* method) {
  if (proxy != nullptr && proxy->Target() != nullptr) proxy->Target()->Invoke(method, nullptr);
}

}  // namespace

// --- CockpitPanelComponent -----------------------------------------------------

CockpitPanelComponent::CockpitPanelComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data), CockpitPanel(nullptr, nullptr, true) {
  // The slot is only bound to its hub here; derived classes subscribe it with their own pass when
  // they go live.
  UIHandlerSets::AddVisibilityHandlers(&handlers_);
  slot_.BindHub(LookupInterface(InterfaceIdFor<GamePhaseHubC>()));
  if (owner != nullptr) owner->Resolve(provider_.ref);
}

// Both calls clear their pointer, so they do nothing after an orderly shut down. They matter for a
// panel destroyed without one, which the movie and the cockpit would otherwise still refer to.
CockpitPanelComponent::~CockpitPanelComponent() {
  StopListening();
  Unfile();
}

const char* CockpitPanelComponent::DefinitionText(uint32_t word) const {
  const char* text = ModuleDefinition(Data(), DataBytes()).Text(word);
  return text != nullptr ? text : "";
}

void CockpitPanelComponent::OnAttached() {
  // The name is set before filing because the cockpit files panels by name. Unfiling first keeps a
  // repeated attach from registering the panel twice.
  SetName(DefinitionText(kNameWord));
  Unfile();
  if (ICockpitUI* provider = provider_.Get()) {
    provider->RegisterPanel(this);
    // Remembered so that Unfile goes to the provider that took the panel, whatever provider_
    // answers by then.
    filed_ = provider;
  }
}

void CockpitPanelComponent::Unfile() {
  if (filed_ != nullptr) filed_->UnregisterPanel(this);
  filed_ = nullptr;
}

const char* CockpitPanelComponent::GetViewName() const { return DefinitionText(kViewWord); }

bool CockpitPanelComponent::IsKindOne() const { return ModuleDefinition(Data(), DataBytes()).Word(kKindWord) == 1; }

void CockpitPanelComponent::OnElementVisible(uint32_t element, bool visible) {
  // The mask has 32 elements; a movie naming another changes none.
  if (element >= 32) return;
  // Element 3 gives the bit 8: a mask of 1 becomes 9 when the element is shown and 1 again when it
  // is hidden.
  const uint32_t bit = 1u << element;
  visibilityMask = visible ? (visibilityMask | bit) : (visibilityMask & ~bit);
}

bool CockpitPanelComponent::AppendMovieWait(ReadinessReporter& reporter, const UIInterfaceRef* binding,
                                            const char* name) {
  const UIMovieInterface* movie = binding != nullptr ? binding->Interface() : nullptr;
  // The order of the tests matters: a movie no longer open but still shown is "Closing" even if
  // its binding reports ready. A null binding gives "Loading".
  const char* state = movie != nullptr && !movie->IsOpen() && movie->IsShown() ? "Closing"
                      : binding != nullptr && binding->IsReady()               ? "Ready"
                                                                               : "Loading";
  return reporter.AppendUiMovieWait(oStringA::FromFormat("Delayed by UI movie '%s' (%s)", name, state));
}

// A null proxy switches off its half of Drive: without the show proxy appliedVisible_ stays as it
// is, without the focus proxy the answer is 0.
void CockpitPanelComponent::TakeProxies(UIInterfaceRef* binding) {
  showProxy_ = binding != nullptr ? binding->GetProxy<PanelShowProxy>() : nullptr;
  focusProxy_ = binding != nullptr ? binding->GetProxy<PanelFocusProxy>() : nullptr;
}

void CockpitPanelComponent::AttachTo(UIInterfaceNode* movie) {
  // Leaving the old movie first keeps the panel to one registration, the one listenedTo_ can undo.
  // Passing null therefore just stops the listening.
  StopListening();
  if (movie == nullptr) return;
  movie->AttachListener(this);
  listenedTo_ = movie;
}

void CockpitPanelComponent::StopListening() {
  if (listenedTo_ != nullptr) listenedTo_->DetachListener(this);
  listenedTo_ = nullptr;
}

int32_t CockpitPanelComponent::Drive(bool focusArgument) {
  // appliedVisible_ is not updated here, so that the last block still sees the difference, records
  // it and skips "Hide".
  if (showProxy_ != nullptr && shown[0] != appliedVisible_ && shown[0]) showProxy_->Show();
  int32_t focus = 0;
  // An index going from -1 to 2 sends "FocusOn" and answers 1; going back to -1 sends "FocusOff"
  // and answers -1. The applied index starts at -1, so a panel that was never focused gets
  // neither.
  if (focusProxy_ != nullptr && focusIndex != appliedFocus_) {
    appliedFocus_ = focusIndex;
    if (appliedFocus_ >= 0) {
      if (focusArgument) {
        focusProxy_->Invoke("FocusOn", UIValue::MakeInt(appliedFocus_));
      } else {
        CallBare(focusProxy_, "FocusOn");
      }
      focus = 1;
    } else {
      CallBare(focusProxy_, "FocusOff");
      focus = -1;
    }
  }
  if (showProxy_ != nullptr && shown[0] != appliedVisible_) {
    appliedVisible_ = shown[0];
    if (!appliedVisible_) showProxy_->Hide();
  }
  return focus;
}

// --- CockpitChatWindowComponent -------------------------------------------------

CockpitChatWindowComponent::CockpitChatWindowComponent(GameObject* owner, const void* data)
    : CockpitPanelComponent(owner, data) {
  if (owner != nullptr) owner->Resolve(comms_.ref);
  clock_ = static_cast<const ApplicationClock*>(LookupInterface(InterfaceIdOf<ApplicationClock>()));
}

CockpitChatWindowComponent::~CockpitChatWindowComponent() { SubscriberSlot::UnsubscribeLocal(slot_, kChatWindowPass); }

UIInterfaceRef* CockpitChatWindowComponent::GetInterfaceRef() const {
  // Asked on each call and not kept, so a movie that the comms panel gains later is found. The
  // comms panel may be absent, which gives null.
  const ICommsPanel* comms = comms_.Get();
  return comms != nullptr ? comms->GetOwnMovie() : nullptr;
}

UIMovieMaterial* CockpitChatWindowComponent::GetSharedParameters() const {
  const ICommsPanel* comms = comms_.Get();
  UIMovieBinding* binding = comms != nullptr ? comms->GetOwnMovie() : nullptr;
  return binding != nullptr ? binding->Material() : nullptr;
}

bool CockpitChatWindowComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  const UIInterfaceRef* binding = GetInterfaceRef();
  // A null binding means that the comms panel is absent or has no movie to give; both are reported
  // as a wait for the interface.
  if (binding == nullptr) return AppendInterfaceWait(reporter, *this, comms_);
  if (binding->IsReady()) return true;
  return AppendMovieWait(reporter, binding, binding->Name().Text());
}

void CockpitChatWindowComponent::OnActivated() {
  UIInterfaceRef* binding = GetInterfaceRef();
  TakeProxies(binding);
  // Listens to the binding's interface and not to the show proxy's target, so it does not depend
  // on the movie having the show and hide methods.
  AttachTo(binding != nullptr ? binding->Interface() : nullptr);
  SubscriberSlot::SubscribeLocal(slot_, kChatWindowPass);
}

// The movie is neither hidden nor closed here, since it belongs to the comms panel.
void CockpitChatWindowComponent::OnDeactivated() {
  StopListening();
  SubscriberSlot::UnsubscribeLocal(slot_, kChatWindowPass);
  Unfile();
}

bool CockpitChatWindowComponent::Update(float) {
  // A change made during a hold is not lost: Drive compares with the applied state, so the first
  // free frame sends what differs then. A panel turned on and off again in between sends nothing.
  if ((clock_ != nullptr && clock_->GetHoldFlag()) || suspended) return false;
  const int32_t focus = Drive(true);
  if (ICommsPanel* comms = comms_.Get()) {
    if (focus > 0) comms->IncrementOpenCount();
    if (focus < 0) comms->DecrementOpenCount();
  }
  return false;
}

// --- CockpitModuleComponent -----------------------------------------------------

CockpitModuleComponent::CockpitModuleComponent(GameObject* owner, const void* data)
    : CockpitPanelComponent(owner, data) {
  // Moved before OnActivated subscribes it. The chat window leaves its slot in the list it starts
  // in.
  SubscriberSlot::MoveToList(slot_, kMoviePanelPass, kListId);
}

CockpitModuleComponent::~CockpitModuleComponent() {
  SubscriberSlot::UnsubscribeLocal(slot_, kMoviePanelPass);
  StopListening();
  // The close depends on openedHere_, which OnDeactivated clears; the release is due in either
  // case, as the binding was made here.
  if (binding_ != nullptr) {
    if (openedHere_) binding_->Close();
    binding_->Release();
  }
}

void CockpitModuleComponent::OnAttached() {
  CockpitPanelComponent::OnAttached();
  // A second attach would otherwise replace the binding and leave the first one unreleased.
  if (binding_ != nullptr) return;
  auto* ui = LookupInterface<IUserInterface>();
  if (ui == nullptr) return;
  const char* movie = DefinitionText(kMovieWord);
  binding_ = new UIMovieBinding(ui, movie, DefinitionText(kViewWord), movie);
}

UIInterfaceRef* CockpitModuleComponent::GetInterfaceRef() const { return binding_; }

UIMovieMaterial* CockpitModuleComponent::GetSharedParameters() const {
  return binding_ != nullptr ? binding_->Material() : nullptr;
}

bool CockpitModuleComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  // A panel whose binding could not be made reports its movie as "Loading", under the definition's
  // file name.
  if (binding_ != nullptr && binding_->IsReady()) return true;
  return AppendMovieWait(reporter, binding_, DefinitionText(kMovieWord));
}

void CockpitModuleComponent::OnActivated() {
  // A null binding passes through: the proxies become null, nothing is listened to, and Drive
  // makes no calls.
  if (binding_ != nullptr && !binding_->IsOpen()) {
    binding_->Open();
    openedHere_ = true;
  }
  TakeProxies(binding_);
  AttachTo(showProxy_ != nullptr ? showProxy_->Target() : nullptr);
  SubscriberSlot::SubscribeLocal(slot_, kMoviePanelPass);
}

void CockpitModuleComponent::OnDeactivated() {
  StopListening();
  SubscriberSlot::UnsubscribeLocal(slot_, kMoviePanelPass);
  if (openedHere_ && binding_ != nullptr) binding_->Close();
  // Cleared so that the destructor does not close the movie a second time.
  openedHere_ = false;
  Unfile();
}

bool CockpitModuleComponent::Update(float) {
  // Changes made while suspended wait for the first frame after it, as in the chat window, but the
  // clock's hold flag is not consulted here.
  if (!suspended) Drive(false);
  return false;
}
