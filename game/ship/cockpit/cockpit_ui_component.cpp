/*
 * Runs a cockpit's panels, screens, shield displays and popups, and ties them to the ship's power,
 * dimming, maps and state machine. Readiness first waits for the item data and the audio control,
 * then clears old screens; BuildScreens turns the settings' definitions into screens and
 * subscribes the frame and render passes. Panels register by name and are the shared state:
 * screens point at them, proxies are looked up through them, and power and takeover write to them.
 * From then on the frame pass dims and advances the values, the render pass tallies draws for the
 * views this cockpit owns, and the audio pass hands the screens' values to the audio control.
 */
#include "game/ship/cockpit/cockpit_ui_component.h"

#include <strings.h>

#include <algorithm>
#include <cmath>

#include "engine/activities/state_machine_host.h"
#include "engine/graphics/graphics_manager.h"
#include "engine/graphics/graphics_options.h"
#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/postfx/cockpit_glass_effects.h"
#include "engine/renderer/render_context.h"
#include "engine/ui/ui_handler_sets.h"
#include "engine/ui/ui_interface_ref.h"
#include "engine/ui/ui_movie_interface.h"
#include "galaxy/systems/game_services.h"
#include "game/hud/cockpit_panel.h"
#include "game/hud/hud_movie_calls.h"
#include "game/hud/hud_panel_pages.h"
#include "game/interfaces/cockpit_audio.h"
#include "game/interfaces/frame_shift_drive.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/location.h"
#include "game/interfaces/operation_mode.h"
#include "game/interfaces/player_options.h"
#include "game/interfaces/preflight_check.h"
#include "game/interfaces/radar_display.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/view_owner_set.h"
#include "game/items/item_load_waits.h"

// The mirror pass is subscribed through the frame update rather than a hub, and not before
// SetMirrorTarget is first called; mirrorSubscribed_ records whether there is a subscription to
// undo.
const UpdatePass<CockpitUIComponent, &CockpitUIComponent::mirrorSlot_, float, &CockpitUIComponent::MirrorState>
    CockpitUIComponent::kMirrorPass;
const UpdatePass<CockpitUIComponent, &CockpitUIComponent::frameSlot_, float, &CockpitUIComponent::UpdateFrame>
    CockpitUIComponent::kFramePass;
// The argument arrives as an untyped pointer, which RenderScreens casts to FrameViewList, so the
// hub's argument and that cast have to change together.
const UpdatePass<CockpitUIComponent, &CockpitUIComponent::renderSlot_, const void*, &CockpitUIComponent::RenderScreens>
    CockpitUIComponent::kRenderPass;
const UpdatePass<CockpitUIComponent, &CockpitUIComponent::audioSlot_, float, &CockpitUIComponent::UpdateAudio>
    CockpitUIComponent::kAudioPass;

namespace cockpit_ui {

// The values index handlers_ and popups_, and the proxies array in AttachTables follows the same
// order, so a reordering has to be made in all of these places.
enum Popup : uint32_t { kExternalPopup = 0, kInternalPopup = 1, kCommsPopup = 2 };

// The external panel's messages: its popup flag and the two map requests.
class ExternalHandlers final : public ExternalPanelPage {
 public:
  explicit ExternalHandlers(CockpitUIComponent* cockpit) : cockpit_(cockpit) {}
  void OnExternalOnPopup(int32_t popup) override { cockpit_->SetPopup(kExternalPopup, popup != 0); }
  void OnShowGalaxyMap() override { cockpit_->ShowGalaxyMap(); }
  void OnShowSystemMap() override { cockpit_->ShowSystemMap(); }

 private:
  CockpitUIComponent* cockpit_;
};

// Forwards the internal panel's popup state to the cockpit; a nonzero value of either sign counts
// as open.
class InternalHandlers final : public InternalPanelPage {
 public:
  explicit InternalHandlers(CockpitUIComponent* cockpit) : cockpit_(cockpit) {}
  void OnInternalOnPopup(int32_t popup) override { cockpit_->SetPopup(kInternalPopup, popup != 0); }

 private:
  CockpitUIComponent* cockpit_;
};

// Unlike the two page handlers above, this one fills and owns its handler table itself. Of the
// comms panel's events only the chat popup has an effect here; the other overrides are empty
// because the interface asks for them.
class CommsHandlers final : public IUICommsPanelEvents, public UIInterfaceListener {
 public:
  explicit CommsHandlers(CockpitUIComponent* cockpit) : cockpit_(cockpit) {
    UIHandlerSets::AddCommsPanelHandlers(&table_);
  }
  const UIHandlerTable* Handlers() const override { return &table_; }
  // The cast to UIEventOwner comes before the conversion to void*, since a class with several
  // bases may keep that base at another address than its own start.
  void* HandlerOwner() override { return static_cast<UIEventOwner*>(this); }
  void OnTextInputBegin() override {}
  void OnTextInputEnd() override {}
  void OnTextInput(const oStringA&) override {}
  void OnSpacePressed(const oStringA&) override {}
  void OnGroupEntrySelected(uint32_t, uint32_t, uint32_t) override {}
  void OnMainMenuGroupEntrySelected(uint32_t, uint32_t, uint32_t) override {}
  void OnChatPopup(int32_t popup) override { cockpit_->SetPopup(kCommsPopup, popup != 0); }
  void OnPopupRowSelected(int32_t) override {}

 private:
  CockpitUIComponent* cockpit_;
  UIHandlerTable table_;
};

// The proxy of a panel's binding, of the panel's own proxy class.
template <class Proxy>
UIMovieProxy* ProxyOf(UIInterfaceRef* binding) {
  // A panel without a binding gives a null proxy, which callers treat as an absent panel.
  return binding != nullptr ? binding->GetProxy<Proxy>() : nullptr;
}

// Pairs a panel name with the function that fetches its proxy by the right class, so GetPanelProxy
// can choose the template instance at run time.
struct PanelKind {
  const char* name;
  UIMovieProxy* (*proxy)(UIInterfaceRef*);
};

// A panel whose name is missing from this table can still be registered and powered, but
// GetPanelProxy returns null for it.
const PanelKind kPanelKinds[] = {
    {ExternalDataPanelProxy::kPanelName, &ProxyOf<ExternalDataPanelProxy>},
    {InternalDataPanelProxy::kPanelName, &ProxyOf<InternalDataPanelProxy>},
    {InfoPanelProxy::kPanelName, &ProxyOf<InfoPanelProxy>},
    {FuelScoopGaugeProxy::kPanelName, &ProxyOf<FuelScoopGaugeProxy>},
    {GaugePanelProxy::kPanelName, &ProxyOf<GaugePanelProxy>},
    {HUDRingProxy::kPanelName, &ProxyOf<HUDRingProxy>},
    {ServicesPanelProxy::kPanelName, &ProxyOf<ServicesPanelProxy>},
    {CommsPanelProxy::kPanelName, &ProxyOf<CommsPanelProxy>},
};

// The node a screen sits at in the layout, else the layout's fallback.
const char* ScreenNode(const CheckedScreenDef& def, bool alternate) {
  // The fallback stays within the chosen layout: with the alternate layout and no alternateNode
  // the result is alternateFallbackNode, never def.node. It is null when both candidates are null,
  // and callers must check for that.
  const char* node = alternate ? def.alternateNode : def.node;
  return node != nullptr ? node : alternate ? def.alternateFallbackNode : def.fallbackNode;
}

}  // namespace cockpit_ui

// Resolves the three hubs through the owner's parents and creates the popup handlers. The
// component owns the handlers and deletes them in its destructor; they keep a plain pointer back
// to it.
CockpitUIComponent::CockpitUIComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  frameSlot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubE>());
  audioSlot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubC>());
  renderSlot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubG>());
  if (owner != nullptr) {
    owner->ResolveInParents(frameSlot_.hub);
    owner->ResolveInParents(audioSlot_.hub);
    owner->ResolveInParents(renderSlot_.hub);
  }
  handlers_[cockpit_ui::kExternalPopup] = new cockpit_ui::ExternalHandlers(this);
  handlers_[cockpit_ui::kInternalPopup] = new cockpit_ui::InternalHandlers(this);
  handlers_[cockpit_ui::kCommsPopup] = new cockpit_ui::CommsHandlers(this);
}

// The listeners are detached first, so that no movie still points at a handler when the loop below
// deletes it. The passes are unsubscribed here too, because they would otherwise call into a
// destroyed component.
CockpitUIComponent::~CockpitUIComponent() {
  AttachTables(false);
  if (mirrorSubscribed_) SubscriberSlot::UnsubscribeFrameUpdate(mirrorSlot_.slot, kMirrorPass);
  SubscriberSlot::UnsubscribeLocal(frameSlot_, kFramePass);
  SubscriberSlot::UnsubscribeLocal(renderSlot_, kRenderPass);
  SubscriberSlot::UnsubscribeLocal(audioSlot_, kAudioPass);
  for (UIInterfaceListener*& handlers : handlers_) {
    delete handlers;
    handlers = nullptr;
  }
}

// Looks on the component's own game object; null when there is no owner or the owner lacks the
// interface.
template <class I>
I* CockpitUIComponent::OwnInterface() const {
  GameObject* owner = GetOwner();
  return owner != nullptr ? static_cast<I*>(owner->LookupInterface(InterfaceIdFor<I>())) : nullptr;
}

IRadarDisplay* CockpitUIComponent::Radar() const { return LookupInterface<IRadarDisplay>(); }

// --- Readiness and hooks -----------------------------------------------------

bool CockpitUIComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  const CockpitSettingsReader settings(Data(), DataBytes());
  // The lookup is made once, even if this phase is asked again while the data loads. An item that
  // is not found leaves item_ empty, so the phase then goes on without waiting.
  if (!itemLooked_) {
    itemLooked_ = true;
    const char* itemName = settings.CockpitItem();
    const IItemDatabase* items = LookupInterface<IItemDatabase>();
    if (items != nullptr && itemName != nullptr && itemName[0] != '\0') {
      item_ = items->FindItem(itemName);
      if (!item_.IsEmpty()) itemData_ = item_.GetDataRef();
    }
  }
  // A cockpit whose settings name no item waits for none.
  if (!item_.IsEmpty() && (itemData_.IsEmpty() || !itemData_.IsLoaded())) {
    return AppendItemDataWait(&reporter, item_, itemData_);
  }
  // amber_ points at the table's own float, so ApplyDimming changes the amber lights by writing
  // through it. The entry starts at 1, undimmed.
  if (GenericParamTable* table = OwnInterface<GenericParamTable>()) amber_ = table->GetOrInsertFloat(kAmberValue, 1.0f);
  graphics_ = LookupInterface<IGraphicsManager>();
  // The layout is remembered so that BuildScreens picks matching nodes and UpdateFrame can notice
  // a later switch.
  alternateLayout_ = graphics_ != nullptr && graphics_->IsAlternateCockpitLayout();
  variant_ = oSymbol(oStringA(kVariantName));
  return true;
}

bool CockpitUIComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  // Passes once the audio control exists and reports itself initialised; until then the wait is
  // reported under the interface's name.
  const IAudioCockpitControl* audio = LookupInterface<IAudioCockpitControl>();
  if (audio != nullptr && audio->IsInitialised()) return true;
  return ReportText::AppendNamed(reporter, IAudioCockpitControl::kInterfaceName, nullptr);
}

bool CockpitUIComponent::ReadinessPhase3(ReadinessReporter& reporter) {
  (void)reporter;
  // The passes stop before the screens and definitions are cleared, so neither runs on
  // half-cleared data. BuildScreens subscribes both again.
  SubscriberSlot::UnsubscribeLocal(frameSlot_, kFramePass);
  SubscriberSlot::UnsubscribeLocal(renderSlot_, kRenderPass);
  screens_.Clear();
  definitions_.clear();
  return true;
}

void CockpitUIComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ICockpitUI>(registry, this, clearing);
}

void CockpitUIComponent::OnAttached() {
  SubscriberSlot::MoveToList(frameSlot_, kFramePass, kFrameOrderKey);
  if (auto* host = OwnInterface<IStateMachineHost>()) {
    // The machine is fetched into a local first, so a failed lookup leaves machine_ as it was.
    BoundInterface machine;
    if (host->GetMachine(machine, kMachineName)) machine_ = machine;
  }
  machine_.Invoke(stateName_.Text());
  if (ISpaceShip* ship = LookupInterface<ISpaceShip>()) ship->SetCockpitObject(GetOwnerHandle());
}

void CockpitUIComponent::OnActivated() {
  const CockpitSettingsReader settings(Data(), DataBytes());
  if (IRadarDisplay* radar = Radar(); radar != nullptr && settings.Settings() != nullptr) {
    // The radar sits at the cockpit's own location until the cockpit's rig
    // places it at its node.
    if (settings.RadarNode() != nullptr) {
      // Identity stands in when the owner has no location.
      oMatrix44 transform = oMatrix44::Identity();
      if (const ILocation* location = OwnInterface<ILocation>()) location->GetTransform(&transform);
      radar->SetPlacement(settings.Settings()->radarScale, transform);
    }
  }
  // The three proxies have to be fetched before AttachTables(true), which reads them from these
  // members.
  externalProxy_ = GetExternalDataPanel();
  internalProxy_ = GetInternalDataPanel();
  commsProxy_ = GetCommsPanel();
  AttachTables(true);
  if (GenericParamTable* table = OwnInterface<GenericParamTable>()) {
    dim_ = table->GetOrInsertFloat(kDimValue, 1.0f);
    // Phase 1 normally sets amber_; this covers a parameter table that was not there at that time.
    if (amber_ == nullptr) amber_ = table->GetOrInsertFloat(kAmberValue, 1.0f);
  }
  // Sets the amber lights at once; the GUI brightness is left to the frame pass, which calls this
  // with true.
  ApplyDimming(false);
  SubscriberSlot::SubscribeLocal(audioSlot_, kAudioPass);
}

// Ends the popup listeners, the mirroring and the audio pass. The frame and render passes go on
// until OnSecondaryOff.
void CockpitUIComponent::OnDeactivated() {
  AttachTables(false);
  if (ISpaceShip* ship = LookupInterface<ISpaceShip>()) ship->ClearCockpitObject();
  if (mirrorSubscribed_) {
    SubscriberSlot::UnsubscribeFrameUpdate(mirrorSlot_.slot, kMirrorPass);
    mirrorSubscribed_ = false;
  }
  SubscriberSlot::UnsubscribeLocal(audioSlot_, kAudioPass);
}

void CockpitUIComponent::OnSecondaryOff() {
  SubscriberSlot::UnsubscribeLocal(frameSlot_, kFramePass);
  SubscriberSlot::UnsubscribeLocal(renderSlot_, kRenderPass);
}

// Old attachments are dropped whatever the argument, so attaching twice does not register a
// handler twice. attachedTo_ holds the target that was really used, so detaching reaches it even
// if the proxy members have changed since.
void CockpitUIComponent::AttachTables(bool attach) {
  UIMovieProxy* proxies[3] = {externalProxy_, internalProxy_, commsProxy_};
  for (int i = 0; i < 3; ++i) {
    if (attachedTo_[i] != nullptr) {
      attachedTo_[i]->DetachListener(handlers_[i]);
      attachedTo_[i] = nullptr;
    }
    // A missing proxy leaves its table unattached.
    if (attach && proxies[i] != nullptr && proxies[i]->Target() != nullptr && handlers_[i] != nullptr) {
      attachedTo_[i] = proxies[i]->Target();
      attachedTo_[i]->AttachListener(handlers_[i]);
    }
  }
}

// --- Panels and proxies -------------------------------------------------------

UIMovieProxy* CockpitUIComponent::GetPanelProxy(const char* name) {
  // Needs two things: a panel registered under this name, and an entry for the name in
  // kPanelKinds, compared without regard to case. Null if either is missing.
  const oSymbol symbol{oStringA(name)};
  CockpitPanel* panel = FindPanel(symbol);
  if (panel == nullptr) return nullptr;
  for (const cockpit_ui::PanelKind& kind : cockpit_ui::kPanelKinds) {
    if (strcasecmp(kind.name, name) == 0) return kind.proxy(panel->GetInterfaceRef());
  }
  return nullptr;
}

UIMovieProxy* CockpitUIComponent::GetExternalDataPanel() { return GetPanelProxy("ExternalDataPanel"); }
UIMovieProxy* CockpitUIComponent::GetInternalDataPanel() { return GetPanelProxy("InternalDataPanel"); }
UIMovieProxy* CockpitUIComponent::GetInfoPanel() { return GetPanelProxy("InfoPanel"); }
UIMovieProxy* CockpitUIComponent::GetFuelScoopGauge() { return GetPanelProxy("FuelScoopGauge"); }
UIMovieProxy* CockpitUIComponent::GetGaugePanel() { return GetPanelProxy("GaugePanel"); }
UIMovieProxy* CockpitUIComponent::GetHUDRing() { return GetPanelProxy("HUDRing"); }
UIMovieProxy* CockpitUIComponent::GetServicesPanel() { return GetPanelProxy("ServicesPanel"); }
UIMovieProxy* CockpitUIComponent::GetCommsPanel() { return GetPanelProxy("CommsPanel"); }

CockpitPanel* CockpitUIComponent::FindPanel(const oSymbol& name) const {
  auto it = panels_.find(name.Handle());
  return it != panels_.end() ? it->second.panel : nullptr;
}

void CockpitUIComponent::RegisterPanel(CockpitPanel* panel) {
  if (panel == nullptr) return;
  oSymbol name{oStringA(panel->GetName())};
  // The handle is read before the next statement moves the name away; since C++17 the right side
  // of an assignment is evaluated first, so calling Handle() inside the subscript would read a
  // moved-from symbol.
  const uint16_t key = name.Handle();
  panels_[key] = NamedPanel{std::move(name), panel};
}

void CockpitUIComponent::UnregisterPanel(CockpitPanel* panel) {
  if (panel == nullptr) return;
  const oSymbol name{oStringA(panel->GetName())};
  auto it = panels_.find(name.Handle());
  // The entry is erased only if it still holds this panel, because a later panel of the same name
  // may have replaced it.
  if (it != panels_.end() && it->second.panel == panel) panels_.erase(it);
  for (CockpitScreen& screen : screens_.All()) {
    // Screens keep plain panel pointers, so they are cleared here to avoid a dangling one. Such a
    // screen then counts as shown.
    if (screen.panel == panel) screen.panel = nullptr;
  }
}

void CockpitUIComponent::RegisterShieldDisplay(ShieldDisplay* display) {
  if (display == nullptr) return;
  oSymbol name{oStringA(display->GetName() != nullptr ? display->GetName() : "")};
  const uint16_t key = name.Handle();
  shields_[key] = NamedShield{std::move(name), display};
}

bool CockpitUIComponent::HasSelection() const {
  for (const auto& [key, entry] : panels_) {
    // A negative index means that nothing is selected in the panel.
    if (entry.panel->selectionIndex >= 0) return true;
  }
  return false;
}

void CockpitUIComponent::SetPopup(uint32_t which, bool open) {
  // An index beyond the three popups is ignored.
  if (which < 3) popups_[which] = open;
}

bool CockpitUIComponent::IsPopupOpen() const {
  if (popups_[0] || popups_[1] || popups_[2]) return true;
  const IShipDocking* docking = LookupInterface<IShipDocking>();
  // The docking station light counts as an open popup as well, so the answer can be true with all
  // three flags clear.
  return docking != nullptr && docking->IsStationLightOn();
}

// --- Power, mode, machine -----------------------------------------------------

void CockpitUIComponent::SetPower(bool on) {
  // The radar is told on every call, while panels and shield displays are touched only when the
  // applied state changes.
  if (IRadarDisplay* radar = Radar()) radar->SetPowered(on);
  powerRequested_ = on;
  if (powerApplied_ == on) return;
  powerApplied_ = on;
  for (auto& [key, entry] : panels_) {
    if (on) {
      // Switching on is selective and switching off is not: a panel that does not power with the
      // cockpit stays as it is here, but loses power and focus below.
      if (entry.panel->IsPoweredWithCockpit()) entry.panel->powered = true;
    } else {
      entry.panel->powered = false;
      entry.panel->focusIndex = -1;
    }
  }
  for (auto& [key, entry] : shields_) entry.display->SetPower(on);
}

int32_t CockpitUIComponent::GetDisplayMode() const {
  const IOperationMode* operation = LookupInterface<IOperationMode>();
  // The unsigned cast turns a negative mode into a large number, so one comparison sends it, like
  // anything above 3, to display mode 0. A missing service counts as mode 0 and takes the drive
  // branch.
  const auto mode = static_cast<uint32_t>(operation != nullptr ? operation->GetMode() : 0);
  if (mode > 3) return 0;
  // Modes 0, 1 and 3 give 3 while the drive is departing, else 2 in supercruise, else 1; departing
  // wins if both hold. Mode 2 gives 6 during a running preflight check, else 5 while the station
  // welcome shows, else 4.
  if (mode != 2) {
    const IFrameShiftDrive* drive = LookupInterface<IFrameShiftDrive>();
    if (drive != nullptr && drive->IsDeparting()) return 3;
    const ISupercruise* cruise = LookupInterface<ISupercruise>();
    if (cruise != nullptr && cruise->IsSupercruising()) return 2;
    return 1;
  }
  if (const IPlayerService* player = LookupInterface<IPlayerService>()) {
    const auto* check = player->GetLocalCharacter().GetInterfacePlain<IPreflightCheck>();
    if (check != nullptr && check->IsCheckRunning()) return 6;
  }
  const IShipDocking* docking = LookupInterface<IShipDocking>();
  return docking != nullptr && docking->IsStationWelcomeShowing() ? 5 : 4;
}

void CockpitUIComponent::ShowGalaxyMap() {
  const IFrameShiftDrive* drive = LookupInterface<IFrameShiftDrive>();
  // Without a drive, or with it disabled, the map request is dropped silently.
  if (drive != nullptr && drive->IsEnabled()) RequestState("Galaxy Map");
}

void CockpitUIComponent::ShowSystemMap() {
  const IFrameShiftDrive* drive = LookupInterface<IFrameShiftDrive>();
  if (drive != nullptr && drive->IsEnabled()) RequestState("System Map");
}

const char* CockpitUIComponent::GetStateName() const {
  // An unbound machine reports the idle state, so a cockpit taking over gets a usable name to
  // request.
  if (!machine_.IsBound()) return kIdleState;
  return machine_.GetName();
}

void CockpitUIComponent::RequestState(const char* name) {
  if (name != nullptr) machine_.Invoke(name);
}

void CockpitUIComponent::SetMirrorTarget(const GameObjectHandle& cockpit) {
  // Subscribes on the first call; later calls merely replace the target, so the pass is never
  // registered twice.
  if (!mirrorSubscribed_) {
    SubscriberSlot::SubscribeFrameUpdate(mirrorSlot_.slot, kMirrorPass);
    mirrorSubscribed_ = true;
  }
  mirrorTarget_ = cockpit;
}

bool CockpitUIComponent::MirrorState(float dt) {
  (void)dt;
  if (!mirrorTarget_.IsSet() || !machine_.IsBound()) return false;
  auto* target = mirrorTarget_.GetInterfacePlain<ICockpitUI>();
  if (target == nullptr) return false;
  const char* state = machine_.GetName();
  // Idle is not passed on, so a cockpit that has gone idle does not pull its target out of the
  // state it is in.
  if (state != nullptr && strcasecmp(state, "idle") != 0) target->RequestState(state);
  return false;
}

// Carries the old cockpit's state, panel settings, dimming and power over to this one. The old
// cockpit must still be reachable through the ship, and a ship that already points at this cockpit
// is left alone.
void CockpitUIComponent::TakeOverFrom(const GameObjectHandle& ship) {
  if (!ship.IsFullyLive()) return;
  const auto* space = ship.GetInterfacePlain<ISpaceShip>();
  if (space == nullptr) return;
  const GameObjectHandle oldCockpit = space->GetCockpitObject();
  auto* old = oldCockpit.GetInterfacePlain<ICockpitUI>();
  if (old == nullptr || old == this) return;
  RequestState(old->GetStateName());
  // From here the old cockpit's mirror pass forwards its non-idle states to this one.
  old->SetMirrorTarget(GetOwnerHandle());
  for (auto& [key, entry] : panels_) {
    CockpitPanel* mine = entry.panel;
    // Panels are matched by name; one that the old cockpit lacks keeps its own values.
    CockpitPanel* theirs = old->FindPanel(entry.name);
    if (theirs == nullptr) continue;
    mine->shown[0] = theirs->shown[0];
    mine->shown[1] = theirs->shown[1];
    mine->visibilityMask = theirs->visibilityMask;
    mine->powered = theirs->powered;
    mine->focusIndex = theirs->focusIndex;
    mine->selectionIndex = theirs->selectionIndex;
    // The held state changes hands rather than being copied, and the reset makes sure that the old
    // panel keeps nothing of it.
    mine->heldState = std::move(theirs->heldState);
    theirs->heldState.reset();
    mine->active = false;
    theirs->active = true;
  }
  if (oldCockpit.IsGoingLiveOrLater()) {
    if (auto* table = oldCockpit.GetInterfacePlain<GenericParamTable>()) {
      // Get is tried first because GetOrInsertFloat alone would add a dim entry to an old table
      // that has none.
      const ParamValueRef value = table->Get(kDimValue);
      if (value) {
        const float* oldDim = table->GetOrInsertFloat(kDimValue, 1.0f);
        if (GenericParamTable* mine = OwnInterface<GenericParamTable>()) {
          // The old cockpit's dim value is the default for this cockpit's own entry, and dim_
          // points into the own table, so it does not depend on the old one staying alive.
          dim_ = mine->GetOrInsertFloat(kDimValue, oldDim != nullptr ? *oldDim : 1.0f);
        }
      }
    }
  }
  if (old->ArePanelsPowered()) PowerOn();
}

// --- Screens -------------------------------------------------------------------

void CockpitUIComponent::BuildScreens(bool force) {
  // Without graphics nothing is built and no pass is subscribed, unless the caller forces it.
  if (graphics_ == nullptr && !force) return;
  const CockpitSettingsReader settings(Data(), DataBytes());
  // The definitions are kept because UpdateFrame needs both layouts' nodes again when the layout
  // switches.
  definitions_ = settings.Screens();
  for (const CheckedScreenDef& def : definitions_) {
    const char* node = cockpit_ui::ScreenNode(def, alternateLayout_);
    if (node == nullptr) continue;
    const bool model = def.model != nullptr && def.model[0] != '\0';
    const bool movie = def.movie != nullptr && def.movie[0] != '\0';
    // Exactly one of model and movie must be named; a definition with both or neither is skipped.
    if (model == movie) continue;
    const char* name = model ? def.model : def.movie;
    CockpitScreen screen = CockpitScreens::MakeScreen(name, def.audioName, variant_);
    screen.node = oStringA(node);
    screen.hasSurfaces = model;
    if (model) {
      // The panel shown on a surface is the one whose movie the model names
      // (the surface model's name stands for its list of movie names).
      for (const auto& [key, entry] : panels_) {
        // The search does not stop at a match, so with several panels on the same movie the last
        // one in map order is taken.
        if (strcasecmp(entry.panel->GetMovieName(), def.model) == 0) screen.panel = entry.panel;
      }
    } else {
      // The movie's name doubles as the panel's name here. An unregistered panel gives null, and
      // the screen is still added.
      screen.panel = FindPanel(screen.name);
    }
    for (const CheckedOverlay& overlay : def.overlays) {
      // An overlay counts as resolved when it names a model; DrawScreens skips the others.
      screen.overlays.push_back(
          {overlay.model != nullptr && overlay.model[0] != '\0', overlay.visibilityBit, overlay.exclusive});
    }
    screen.scale = settings.ScaleOf(name);
    screens_.Add(std::move(screen));
  }
  // Subscribed last, so the passes start with the full set of screens.
  SubscriberSlot::SubscribeLocal(frameSlot_, kFramePass);
  SubscriberSlot::SubscribeLocal(renderSlot_, kRenderPass);
}

void CockpitUIComponent::TriggerScreenEffect(bool all, int32_t kind) {
  const CockpitSettingsReader settings(Data(), DataBytes());
  uint32_t profileCount = 0;
  const ScreenGlitchProfile* profiles = settings.GlitchProfiles(&profileCount);
  screens_.TriggerEffect(all, kind, settings.Settings(), profiles, profileCount, Radar());
}

void CockpitUIComponent::SyncScreenMaterials() {
  // The screens' surfaces have no model instances yet (the screens keep
  // their parameter blocks only), so there is no material binding to sync.
}

// Turns the dim value into brightness above a floor. With dim 0.5, a dashboard factor of 0.5 and a
// floor of 0.2, d is 0.25 and the result is 0.2 + 0.8 x 0.25 = 0.4. At d = 0 the floor itself
// remains.
void CockpitUIComponent::ApplyDimming(bool guiToo) {
  const CockpitSettingsReader settings(Data(), DataBytes());
  const CockpitUISettings* s = settings.Settings();
  const float raw = dim_ != nullptr ? *dim_ : 1.0f;
  // A NaN or infinite dim value counts as full brightness; std::clamp alone would let NaN through
  // to the lights.
  float d = std::isfinite(raw) ? std::clamp(raw, 0.0f, 1.0f) : 1.0f;
  if (const IPlayerOptions* options = LookupInterface<IPlayerOptions>()) {
    const float factor = options->GetDashboardBrightness();
    if (std::isfinite(factor)) d *= factor;
  }
  const float amberFloor = s != nullptr ? s->amberFloor : 0.0f;
  const float guiFloor = s != nullptr ? s->guiBrightnessFloor : 0.0f;
  if (amber_ != nullptr) *amber_ = CockpitScreens::Dimmed(amberFloor, d);
  if (!guiToo) return;
  guiBrightness_ = CockpitScreens::Dimmed(guiFloor, d);
  if (graphics_ != nullptr) graphics_->SetGuiBrightness(guiBrightness_);
}

void CockpitUIComponent::AdvanceGlassEffects(CockpitGlassEffects& effects, float dt) {
  // Wrapping by subtraction keeps the remainder, so the clock runs on without losing time at the
  // wrap.
  effects.clock += dt;
  while (effects.clock > kGlassClockWrap) effects.clock -= kGlassClockWrap;
  for (auto& list : effects.lists) {
    for (auto& entry : list) {
      entry->age += dt;
      if (entry->age > kGlassEffectLife) {
        // An expired effect is finished before it is released. That leaves a null entry, which is
        // removed after the loop because erasing inside it would invalidate the iteration.
        entry->Finish();
        entry.reset();
      }
    }
    list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
  }
}

void CockpitUIComponent::UpdateShieldDisplays(UIMovieProxy* gauge) {
  CockpitGlassEffects* effects = graphics_ != nullptr ? graphics_->GetCockpitGlassEffects() : nullptr;
  for (auto& [key, entry] : shields_) {
    ShieldDisplay* display = entry.display;
    oMatrix44 transform;
    display->GetTransform(&transform);
    // The angle is in radians: an x of 0 gives 0, and an x of 1 gives about 0.785.
    const float angle = std::atan(transform.rows[2].x());
    const int32_t index = display->GetIndex();
    if (gauge != nullptr) {
      if (index == 0) gauge->Invoke("SetShieldRotation", UIValue::MakeFloat(angle));
      if (index == 1) gauge->Invoke("SetTargetShieldRotation", UIValue::MakeFloat(angle));
    }
    if (effects != nullptr && index >= 0 && index < 16) {
      const auto slot = static_cast<size_t>(index);
      // The list grows on demand and gaps are filled with 0: index 5 on an empty list makes six
      // values. The bound of 16 above limits that growth.
      if (effects->values.size() <= slot) effects->values.resize(slot + 1, 0.0f);
      effects->values[slot] = display->GetValue();
    }
  }
}

bool CockpitUIComponent::UpdateFrame(float dt) {
  const bool alternate = graphics_ != nullptr && graphics_->IsAlternateCockpitLayout();
  if (alternate != alternateLayout_) {
    alternateLayout_ = alternate;
    for (const CheckedScreenDef& def : definitions_) {
      const char* name = def.model != nullptr ? def.model : def.movie;
      CockpitScreen* screen = name != nullptr ? screens_.Find(oSymbol(oStringA(name))) : nullptr;
      const char* node = cockpit_ui::ScreenNode(def, alternate);
      // A layout switch moves existing screens to their new nodes without rebuilding them, so a
      // boot or glitch in progress carries on. A screen with no node in the new layout keeps its
      // old one.
      if (screen != nullptr && node != nullptr) screen->node = oStringA(node);
    }
  }
  // Dimming runs even while the screens are disabled, since it also drives the amber lights.
  ApplyDimming(true);
  if (screensEnabled_) {
    const CockpitSettingsReader settings(Data(), DataBytes());
    // Zero-initialised, so without settings both velocities are 0.
    ScreenFrame frame{};
    if (const CockpitUISettings* s = settings.Settings()) {
      frame.velocityA[0] = s->velocityA[0], frame.velocityA[1] = s->velocityA[1];
      frame.velocityB[0] = s->velocityB[0], frame.velocityB[1] = s->velocityB[1];
    }
    frame.dt = dt;
    const DisplayOptions* display = graphics_ != nullptr ? graphics_->GetDisplayOptions() : nullptr;
    frame.minimalGuiEffects = display != nullptr && display->disableGuiEffects;
    screens_.Update(frame);
  }
  // Looked up anew each frame, so a panel that was unregistered meanwhile gives null instead of a
  // stale proxy.
  UIMovieProxy* gauge = GetGaugePanel();
  if (graphics_ != nullptr) {
    if (CockpitGlassEffects* effects = graphics_->GetCockpitGlassEffects()) AdvanceGlassEffects(*effects, dt);
  }
  UpdateShieldDisplays(gauge);
  return false;
}

uint32_t CockpitUIComponent::RenderScreensForView(const RenderContext& view) {
  if (!powerApplied_ || !screensEnabled_) return 0;
  // The view needs flag bit 0 and must belong to this cockpit's owner; otherwise nothing is
  // counted.
  if ((view.viewFlags & 1u) == 0 || !ViewOwnedBy(&view, GetOwnerHandle())) return 0;
  return DrawScreens();
}

bool CockpitUIComponent::RenderScreens(const void* views) {
  const auto* list = static_cast<const FrameViewList*>(views);
  if (list == nullptr || !powerApplied_ || !screensEnabled_) return false;
  const GameObjectHandle self = GetOwnerHandle();
  for (int32_t i = 0; i < list->Count(); ++i) {
    const FrameViewList::Entry& entry = list->At(i);
    // Several entries can match, and each one adds a full set of draws to screenDraws_.
    if ((entry.viewFlags & 1u) != 0 && ViewEntryOwnedBy(&entry, self)) DrawScreens();
  }
  return false;
}

// Tallies the draws for one view. A booting model screen with one visible overlay gives 3: its
// surface, the overlay and the boot surface.
uint32_t CockpitUIComponent::DrawScreens() {
  uint32_t draws = 0;
  for (const CockpitScreen& screen : screens_.All()) {
    if (screen.PanelHidden()) continue;
    // The glitch surface during a glitch, else the main one.
    if (screen.hasSurfaces) ++draws;
    bool drewOverlay = false;
    for (const CockpitScreen::Overlay& overlay : screen.overlays) {
      if (!overlay.resolved) continue;
      if (overlay.visibilityBit >= 0) {
        // A shift by 32 or more is undefined for a 32-bit value, so bits above 31 are skipped.
        // Without a panel there is no mask to test, and the overlay is skipped as well.
        if (screen.panel == nullptr || overlay.visibilityBit > 31) continue;
        if ((screen.panel->visibilityMask & (1u << overlay.visibilityBit)) == 0) continue;
      }
      // An exclusive overlay gives way to one drawn earlier but does not block later ones: for
      // exclusive A, exclusive B and plain C, all visible, A and C are drawn. The order of the
      // overlays therefore matters.
      if (overlay.exclusive && drewOverlay) continue;
      ++draws;
      drewOverlay = true;
    }
    if (screen.hasSurfaces && screen.Booting()) ++draws;
  }
  screenDraws_ += draws;
  return draws;
}

bool CockpitUIComponent::UpdateAudio(float dt) {
  (void)dt;
  if (IAudioCockpitControl* audio = LookupInterface<IAudioCockpitControl>()) screens_.UpdateAudio(*audio);
  return false;
}
