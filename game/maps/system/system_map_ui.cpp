/*
 * Drives the shared panel movie through one visit to the system map. WaitForMovies makes the
 * bindings and puts up the loading dialog, Start takes the input controls and attaches the
 * listener, and SwitchMovie swaps the dialog for the map movie and subscribes the frame pass. From
 * then on Update refreshes clock, balance and popup and looks for clicks. The visit ends in Leave,
 * reached from Stop or from the deferred LeavePass. Flags such as listening_, holdingMovie_ and
 * popupShown_ record what has been done, so each step is undone or repeated only when due.
 */
#include "game/maps/system/system_map_ui.h"

#include "engine/graphics/graphics_manager.h"
#include "engine/input/input_manager_interface.h"
#include "engine/objects/component_base.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/ui/ui_data_builders.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_screen_proxy.h"
#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/model/system_address.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/sectors/system_request.h"
#include "galaxy/systems/game_services.h"
#include "game/frontend/ui_panel_rows.h"
#include "game/frontend/ui_screen_activity.h"
#include "game/interfaces/market_stats.h"

namespace system_map {

namespace {

using MapPanelProxy = ScreenProxy<UIMethodLists::kGalaxyMapPanel>;

}  // namespace

// Each pass ties one slot to one member function; subscribing and unsubscribing must name the same
// pair.
const UpdatePass<SystemMapUI, &SystemMapUI::frameSlot_, float, &SystemMapUI::Update> SystemMapUI::kFramePass;
const UpdatePass<SystemMapUI, &SystemMapUI::leaveSlot_, float, &SystemMapUI::LeavePass> SystemMapUI::kLeavePass;

SystemMapUI::SystemMapUI(ComponentBase& services, ISystemMapUIHost& host) : services_(services), host_(host) {
  UIHandlerSets::AddMapHandlers(&handlers_);
}

// The passes go first, so that no update can reach a half-destroyed object. The listener is
// detached before the binding is closed, since the movie holds a pointer to this object.
SystemMapUI::~SystemMapUI() {
  SubscriberSlot::UnsubscribeFrameUpdate(frameSlot_, kFramePass);
  SubscriberSlot::UnsubscribeFrameEnd(leaveSlot_, kLeavePass);
  if (map_ != nullptr) {
    if (listening_ && map_->Interface() != nullptr) map_->Interface()->DetachListener(this);
    map_->Close();
  }
  if (dialog_ != nullptr) dialog_->Close();
  back_.Reset();
  pick_.Reset();
}

// May be called again at any time: an existing binding is kept, and without a user interface
// nothing is made, so a later call can try again.
void SystemMapUI::MakeBindings() {
  if (map_ != nullptr && dialog_ != nullptr) return;
  auto* ui = services_.LookupInterface<IUserInterface>();
  if (ui == nullptr) return;
  if (map_ == nullptr) map_ = std::make_unique<ScreenMovieBinding>(ui, kMapMovie, kMapMovie, kMapMovie);
  if (dialog_ == nullptr) dialog_ = std::make_unique<ScreenMovieBinding>(ui, kDialogMovie, kDialogMovie, kDialogMovie);
}

UIMovieProxy* SystemMapUI::MapProxy() const { return map_ != nullptr ? map_->GetProxy<MapPanelProxy>() : nullptr; }

// Calls a movie method without arguments; does nothing while the binding or its movie is absent.
void SystemMapUI::InvokeBare(const char* method) {
  if (map_ == nullptr) return;
  if (UIMovieInterface* movie = map_->Interface()) movie->Invoke(method, UIRef<UIValueArray>());
}

// Meant to be polled. Only the map movie decides the result; the dialog is shown when its own
// movie is ready and never delays the answer.
bool SystemMapUI::WaitForMovies(ReadinessReporter& reporter) {
  MakeBindings();
  if (!dialogShown_ && dialog_ != nullptr && dialog_->IsReady()) ShowLoadingDialog();
  return AppendScreenMovieWait(reporter, map_.get(), kMapMovie);
}

// dialog_ must not be null; WaitForMovies has tested it.
void SystemMapUI::ShowLoadingDialog() {
  auto* proxy = dialog_->GetProxy<ListDialogProxy>();
  dialog_->Open();
  oStringA name;
  const SystemAddress* address = host_.MapAddress();
  auto* access = services_.LookupInterface<SystemAccess>();
  if (address != nullptr && access != nullptr) {
    const SystemRequestRef request = access->GetSystem(*address);
    // An address or request that cannot be resolved leaves the name empty and the dialog is still
    // shown. A system named X gives "$SYSTEM_MAP_Loading_Text:#system=X;".
    if (request.Resolve()) name = request.GetName();
  }
  const oStringA text = oStringA::FromFormat("$SYSTEM_MAP_Loading_Text:#system=%s;", name.Text());
  const UIValueRef dialog =
      UIData::MakeListDialog("$SYSTEM_MAP_Loading_Title;", text.Text(), 0, true, UIValueArray::Create(0), false);
  if (proxy != nullptr) {
    proxy->Invoke("SetData", dialog);
    proxy->Show();
  }
  dialogShown_ = true;
}

void SystemMapUI::Start() {
  if (auto* input = services_.LookupInterface<IInputManager>()) {
    back_ = input->GetControl(kBackAction);
    pick_ = input->GetControl(kPickAction);
  }
  mouseOverGui_ = 0.0f;
  MakeBindings();
  // listening_ keeps a second Start from attaching twice. It stays false when the movie has no
  // interface yet, so a later Start can still attach.
  if (map_ != nullptr && map_->Interface() != nullptr && !listening_) {
    map_->Interface()->AttachListener(this);
    listening_ = true;
  }
}

// One flag switches the five galaxy panels together; the ships panel is off either way.
void SystemMapUI::SendPanelVisibility(bool galaxyPanels) {
  UIData::MapPanelVisibility visible;
  visible.search = visible.routePlanning = visible.filters = visible.options = visible.info = galaxyPanels;
  visible.ships = false;
  if (UIMovieProxy* proxy = MapProxy())
    proxy->Invoke("ConfigurePanelVisibility", UIData::MakeMapPanelVisibility(visible));
}

void SystemMapUI::EnterSystemMap() {
  SendPanelVisibility(false);
  InvokeBare("ClearSelectedData");
}

void SystemMapUI::Leave() {
  // The panels are restored while the binding is still open, because the call goes through that
  // binding's proxy.
  SendPanelVisibility(true);
  if (map_ != nullptr) {
    if (listening_ && map_->Interface() != nullptr) map_->Interface()->DetachListener(this);
    map_->Close();
  }
  listening_ = false;
  // Clearing this keeps a following Stop from leaving a second time. The frame pass stays
  // subscribed until Stop or the destructor removes it.
  holdingMovie_ = false;
}

void SystemMapUI::Stop() {
  SubscriberSlot::UnsubscribeFrameUpdate(frameSlot_, kFramePass);
  // The movie may already have been given up through "Exit", or never opened; then only the frame
  // pass is removed.
  if (holdingMovie_) Leave();
}

void SystemMapUI::HideMovie() {
  if (UIMovieProxy* proxy = MapProxy()) proxy->Hide();
}

void SystemMapUI::HidePopup() {
  InvokeBare("HideSystemInfoPopup");
  popupShown_ = false;
}

void SystemMapUI::SwitchMovie() {
  if (dialog_ != nullptr) dialog_->Close();
  MakeBindings();
  if (map_ != nullptr) map_->Open();
  // From here the map has something to give back, which is what Stop tests.
  holdingMovie_ = map_ != nullptr;
  // Makes the first Update send the balance; later ones send it only after MarkBalanceDirty.
  balanceDirty_ = true;
  SubscriberSlot::SubscribeFrameUpdate(frameSlot_, kFramePass);
}

void SystemMapUI::ShowMovie() {
  if (UIMovieProxy* proxy = MapProxy()) proxy->Show();
}

void SystemMapUI::ShowPanelMovie(bool shown) {
  if (!shown) {
    HideMovie();
    return;
  }
  ShowMovie();
}

void SystemMapUI::ConfigurePanels(const UIValueRef& rows, const UIValueRef& ships) {
  PanelCalls::ConfigurePanels(MapProxy(), rows, ships);
}

void SystemMapUI::ShowSystemPopup(const oVector4& position, const oStringA& name, const oStringA& title,
                                  const oStringA& subtitle) {
  const auto* graphics = services_.LookupInterface<IGraphicsManager>();
  oVector4 screen;
  // When the point cannot be projected no popup is opened, and popupShown_ and the stored position
  // keep their old values.
  if (graphics == nullptr || !graphics->ProjectToScreenWithView(position, 0, &screen)) return;
  if (!PanelCalls::SetSystemInfoPopupDataAndShow(MapProxy(), screen.x(), screen.y(), name.Text(), title.Text(),
                                                 subtitle.Text(), {}, false, false)) {
    return;
  }
  popupShown_ = true;
  // The map position is kept, not the screen point, so FollowPopup can project it anew as the view
  // moves.
  popupPosition_ = position;
}

// Only marks the wish and subscribes the pass; Leave would close the binding whose movie is making
// this call.
void SystemMapUI::OnExit() {
  exitRequested_ = true;
  SubscriberSlot::SubscribeFrameEnd(leaveSlot_, kLeavePass);
}

bool SystemMapUI::LeavePass(float) {
  // The pass removes itself before leaving, and the flag is cleared before Leave, so one request
  // leads to one leave.
  SubscriberSlot::UnsubscribeFrameEnd(leaveSlot_, kLeavePass);
  if (exitRequested_) {
    exitRequested_ = false;
    Leave();
  }
  return false;
}

void SystemMapUI::SendDateTime() {
  auto* time = services_.LookupInterface<oWeb::IServerTime>();
  PanelCalls::GameTimeRecord record;
  // Without a server time, or with one that cannot be turned into a record, the clock in the movie
  // is left as it is.
  if (time == nullptr || !PanelCalls::ServerTimeRecord(time->GetServerTime(), &record)) return;
  clock_.SetDateTime(MapProxy(), record);
}

void SystemMapUI::SendBalance() {
  // Cleared before the lookup, so a missing wallet is not asked for again each frame but only
  // after the next mark.
  balanceDirty_ = false;
  const auto* players = services_.LookupInterface<IPlayerService>();
  const GameObjectHandle character = players != nullptr ? players->GetLocalCharacter() : GameObjectHandle();
  // Without the commander's wallet nothing is sent.
  if (const auto* market = character.GetInterface<IMarketStats>()) {
    PanelCalls::SetBalance(MapProxy(), static_cast<uint64_t>(market->GetCredits()));
  }
}

void SystemMapUI::FollowPopup() {
  const auto* graphics = services_.LookupInterface<IGraphicsManager>();
  oVector4 screen;
  // If the projection fails, no new position is sent for this frame.
  if (graphics == nullptr || !graphics->ProjectToScreenWithView(popupPosition_, 0, &screen)) return;
  const float point[4] = {screen.x(), screen.y(), 0.0f, 0.0f};
  if (UIMovieProxy* proxy = MapProxy()) proxy->Invoke("UpdatePopupPos", UIValue::MakeVector2(point));
}

void SystemMapUI::PickOnClick() {
  // A pointer over the movie blocks the pick, so a click on a panel does not also select a body
  // behind it.
  if (!pick_ || pick_->down == 0 || mouseOverGui_ > 0.0f) return;
  auto* input = services_.LookupInterface<IInputManager>();
  int32_t x = 0, y = 0;
  if (input == nullptr || !input->GetCursorPosition(&x, &y, false)) return;
  // The host does the picking; this class only passes on the cursor's pixel position.
  host_.PickAtScreenPoint(static_cast<float>(x), static_cast<float>(y));
}

// The click comes last, so a popup opened by the pick is first followed in the next frame.
bool SystemMapUI::Update(float) {
  SendDateTime();
  if (balanceDirty_) SendBalance();
  if (popupShown_) FollowPopup();
  PickOnClick();
  return false;
}

}  // namespace system_map
