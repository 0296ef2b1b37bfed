/*
 * Runs the galaxy map's panel: it sends the movie its options, filters, route ends and popups, and
 * turns the panel's callbacks into map options, view selections and requests. OnActivated opens
 * the movie and joins two passes; Update then finds what is highlighted, builds its side panel and
 * popup when they are out of date, and keeps the popup over its star. Some callbacks only leave a
 * mark, such as systemMapRequested_ or popupDataDirty_, which a pass acts on later. Sends go
 * through Proxy() or Movie(), which give null until open_ is set.
 */
#include "game/galaxymap/galaxy_map_ui_component.h"

#include <cmath>
#include <limits>

#include "engine/graphics/graphics_manager.h"
#include "engine/input/input_manager_interface.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/ui/ui_data_builders.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_screen_proxy.h"
#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/generatordata/system_meta_data.h"
#include "galaxy/generatordata/system_meta_data_interface.h"
#include "galaxy/model/sector_star.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/service/galactic_regions.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/system_body.h"
#include "game/frontend/ui_panel_records.h"
#include "game/frontend/ui_panel_rows.h"
#include "game/frontend/ui_screen_activity.h"
#include "game/frontend/value_keys.h"
#include "game/galaxymap/trade_route_display.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/faction_registry.h"
#include "game/interfaces/frame_shift_drive.h"
#include "game/interfaces/galaxy_map_input.h"
#include "game/interfaces/galaxy_map_renderer.h"
#include "game/interfaces/galaxy_map_route.h"
#include "game/interfaces/galaxy_map_route_style.h"
#include "game/interfaces/galaxy_map_view.h"
#include "game/interfaces/market_stats.h"
#include "game/interfaces/permit_registry.h"
#include "game/interfaces/player_options.h"
#include "game/interfaces/root_maps.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/survey_data.h"
#include "game/interfaces/survey_web_client.h"
#include "game/interfaces/trade_route_cache.h"
#include "src/core/memory/ptr32.h"

const UpdatePass<GalaxyMapUIComponent, &GalaxyMapUIComponent::frameSlot_, float, &GalaxyMapUIComponent::Update>
    GalaxyMapUIComponent::kFramePass;
const UpdatePass<GalaxyMapUIComponent, &GalaxyMapUIComponent::inputSlot_, float, &GalaxyMapUIComponent::InputUpdate>
    GalaxyMapUIComponent::kInputPass;

namespace {

// Both tests are needed: a request can be set and still be waiting for its data, and callers go on
// to use its position or star.
bool IsResolvedRequest(const SystemRequestRef& request) { return request && request.Resolve(); }

// A null pointer or an empty request gives the default address, so two absent route ends compare
// as unchanged in SendRouteEnds.
SystemAddress RequestAddress(const SystemRequestRef* request) {
  return request != nullptr && *request ? request->GetAddress() : SystemAddress();
}

oStringA RequestName(const SystemRequestRef* request) {
  return request != nullptr && *request ? request->GetName() : oStringA();
}

// The options list's rows in the order the panel shows them.
struct MapOptionRow {
  uint32_t option;
  const char* label;
};
constexpr MapOptionRow kMapOptionRows[] = {
    {GalaxyMapUIComponent::kShowGrid, "$GALAXY_MAP_GRID_OPTION_LABEL;"},
    {GalaxyMapUIComponent::kNavigationMarkers, "$GALAXY_MAP_NAVIGATION_OPTION_LABEL;"},
    {GalaxyMapUIComponent::kStarNames, "$GALAXY_MAP_STAR_NAMES_OPTION_LABEL;"},
    {GalaxyMapUIComponent::kNebulaNames, "$GALAXY_MAP_NEBULAE_OPTION_LABEL;"},
    {GalaxyMapUIComponent::kRegionNames, "$GALAXY_MAP_REGION_NAMES_OPTION_LABEL;"},
    {GalaxyMapUIComponent::kConstellations, "$GALAXY_MAP_CONSTELLATIONS_OPTION_LABEL;"},
};

// Turns a config name such as "metals" into the text key "$metals_Name;"; a null name gives
// "$_Name;".
oStringA TradeNameKey(const char* name) { return oStringA::FromFormat("$%s_Name;", name != nullptr ? name : ""); }

// The trade view's filters for the panel: a row per commodity category
// (its atlas cell as the colour index) with its commodities as children,
// then whether routes are shown. A commodity index outside the list is
// left out.
void SendTradeFields(UIMovieInterface* movie, const ITradeRouteDisplay& trade) {
  const std::vector<TradeCategory>* categories = trade.GetCategories();
  const std::vector<TradeCommodity>* commodities = trade.GetCommodities();
  // A missing category list sends an empty tree rather than nothing, so the panel still gets both
  // arguments.
  const uint32_t count = categories != nullptr ? static_cast<uint32_t>(categories->size()) : 0u;
  UIRef<UIValueArray> rows = UIValueArray::Create(count);
  for (uint32_t i = 0; i < count; ++i) {
    const TradeCategory& category = (*categories)[i];
    UIRef<UIValueArray> children = UIValueArray::Create(static_cast<uint32_t>(category.commodities.size()));
    for (const uint32_t index : category.commodities) {
      // The child's id is its index in the commodity list, not its position here, so a skipped
      // entry does not shift the others.
      if (commodities == nullptr || index >= commodities->size()) continue;
      const TradeCommodity& commodity = (*commodities)[index];
      children->Append(UIData::MakeNamedItem(
          index, TradeNameKey(commodity.config != nullptr ? commodity.config->name : nullptr), commodity.enabled));
    }
    const char* name = category.config != nullptr ? category.config->name : nullptr;
    const int32_t cell = category.config != nullptr ? category.config->atlasCell : 0;
    rows->Append(UIData::MakeTreeItem(i, TradeNameKey(name), static_cast<uint32_t>(cell), category.enabled, children));
  }
  UIRef<UIValueArray> arguments = UIValueArray::Create(2);
  arguments->Append(rows);
  arguments->Append(UIValue::MakeBool(trade.IsRoutesShown()));
  movie->Invoke("SetTradeFields", arguments);
}

}  // namespace

GalaxyMapUIComponent::GalaxyMapUIComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  UIHandlerSets::AddMapHandlers(&handlers_);
}

// Both passes and the movie's listener are given up here, since each would otherwise call into a
// destroyed object.
GalaxyMapUIComponent::~GalaxyMapUIComponent() {
  SubscriberSlot::UnsubscribeFrameUpdate(frameSlot_, kFramePass);
  SubscriberSlot::UnsubscribeFrameUpdate(inputSlot_, kInputPass);
  if (binding_ != nullptr && binding_->Interface() != nullptr) binding_->Interface()->DetachListener(this);
}

bool GalaxyMapUIComponent::InPasses() const {
  const uint32_t state = frameSlot_.GetState();
  return state != SubscriberSlot::kNone && state != SubscriberSlot::kRemoved;
}

// While the view is in direct system mode, activation stops before the movie and the passes, and
// readiness does not wait for the movie.
bool GalaxyMapUIComponent::WithoutPanels() const {
  const auto* view = LookupInterface<GalaxyMapView>();
  return view != nullptr && view->IsDirectSystemMode();
}

IPlayerOptions* GalaxyMapUIComponent::Options() const { return LookupInterface<IPlayerOptions>(); }

namespace {

// What the filters read of a star's system, from the map's neighbours.
class StyleSources final : public IStarStyleSources {
 public:
  // The three pointers are borrowed and may each be null; the object lives only for one
  // GetStarStyle call.
  StyleSources(const ISystemMetaData* metadata, const SystemRequestRef* origin, const ITradeRouteCache* cache)
      : metadata_(metadata), origin_(origin), cache_(cache) {}
  const SystemMetaData* MetaDataOf(const SystemRequestRef& system) const override {
    return metadata_ != nullptr && system ? metadata_->FindMetaData(system.GetAddress().Value()) : nullptr;
  }
  // Without a resolved origin every system counts as out of range.
  float DistanceFromRouteOrigin(const SystemRequestRef& system) const override {
    if (origin_ == nullptr || !IsResolvedRequest(*origin_) || !IsResolvedRequest(system)) {
      return std::numeric_limits<float>::infinity();
    }
    return Length3f(system.GetPosition() - origin_->GetPosition());
  }
  // The exploration offers are not asked for by this client yet.
  bool HasExplorationOffer(const SystemRequestRef&) const override { return false; }
  // A cache that exists counts as having trade data, even when it holds none for the star;
  // OwnsTradeData asks about the star itself.
  bool HasTradeRouteData() const override { return cache_ != nullptr; }
  bool OwnsTradeData(const SystemRequestRef& system) const override {
    return cache_ != nullptr && system && cache_->HasTradeRoutes(system.GetAddress());
  }

 private:
  const ISystemMetaData* metadata_;
  const SystemRequestRef* origin_;
  const ITradeRouteCache* cache_;
};

}  // namespace

// The two unnamed flags are ignored. The sources are gathered anew at each call, so a style
// follows the view's present location; without a renderer the body colour mix is 0.
bool GalaxyMapUIComponent::GetStarStyle(const SystemRequestRef& star, bool, bool, float (&size)[3],
                                        float (&colour)[4]) const {
  const auto* view = LookupInterface<GalaxyMapView>();
  const auto* renderer = LookupInterface<IGalaxyMapRenderer>();
  const StyleSources sources(LookupInterface<ISystemMetaData>(), view != nullptr ? view->GetLocationSystem() : nullptr,
                             character_.GetInterface<ITradeRouteCache>());
  filters_.GetStarStyle(star, Options(), sources, renderer != nullptr ? renderer->BodyColourMix() : 0.0f, size, colour);
  return true;
}

// Null before OpenMovie has set open_ and again after Close. A non-null result also proves that
// binding_ is set, which SendDataFields relies on.
UIMovieProxy* GalaxyMapUIComponent::Proxy() const {
  return open_ && binding_ != nullptr ? binding_->GetProxy<ScreenProxy<UIMethodLists::kGalaxyMapPanel>>() : nullptr;
}

UIMovieInterface* GalaxyMapUIComponent::Movie() const {
  return open_ && binding_ != nullptr ? binding_->Interface() : nullptr;
}

GameObjectHandle GalaxyMapUIComponent::PlayerShip() const {
  const auto* player = character_.GetInterface<IPlayerCharacter>();
  return player != nullptr ? player->GetCurrentShip() : GameObjectHandle();
}

// Whichever of this and OpenMovie runs first makes the binding, and the other finds it. Without a
// user interface the wait is given a null binding.
bool GalaxyMapUIComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  if (WithoutPanels()) return true;
  if (binding_ == nullptr) {
    if (auto* ui = LookupInterface<IUserInterface>())
      binding_ = std::make_unique<ScreenMovieBinding>(ui, kMovie, kMovie, kMovie);
  }
  return AppendScreenMovieWait(reporter, binding_.get(), kMovie);
}

void GalaxyMapUIComponent::OnAttached() {
  const auto* data = static_cast<const uint8_t*>(Data());
  filters_.ReadSettings(ActivityDataSpan{data, data != nullptr ? DataBytes() : 0u}, nullptr);
}

// The character must be taken before the movie opens: OpenMovie reads the ship's cargo and drive
// through it. The filter lists are rebuilt even in direct system mode, since GetStarStyle uses the
// filters without any panel.
void GalaxyMapUIComponent::OnActivated() {
  const auto* players = LookupInterface<IPlayerService>();
  character_ = players != nullptr ? players->GetLocalCharacter() : GameObjectHandle();
  mouseOverGui_ = 0.0f;
  filters_.RebuildLists(LookupInterface<IFactionRegistry>());
  if (WithoutPanels()) return;
  if (!disabled_) OpenMovie();
  if (auto* input = LookupInterface<IInputManager>()) {
    back_ = input->GetControl(kBackControl);
    toSystemMap_ = input->GetControl(kSystemMapControl);
  }
  selectedDataDirty_ = false;
  popupDataDirty_ = false;
  SubscriberSlot::SubscribeFrameUpdate(frameSlot_, kFramePass);
  SubscriberSlot::SubscribeFrameUpdate(inputSlot_, kInputPass);
}

void GalaxyMapUIComponent::OpenMovie() {
  if (binding_ == nullptr) {
    if (auto* ui = LookupInterface<IUserInterface>())
      binding_ = std::make_unique<ScreenMovieBinding>(ui, kMovie, kMovie, kMovie);
  }
  // Returning here leaves open_ false, so later sends and Update do nothing.
  if (binding_ == nullptr || binding_->Interface() == nullptr) return;
  binding_->Interface()->AttachListener(this);
  binding_->Open();
  // Set before the first send, because Proxy() gives null while it is false and SendOptionData and
  // the rest would silently do nothing.
  open_ = true;
  SendOptionData();
  // The ship's data services (flight states 4 to 8) are not reachable
  // here yet: the two data filters are not offered.
  SendDataFields(false);
  // Nor are the exploration offers asked for, which only that state does;
  // the purchase waits for the offer list all the same.
  purchaseState_ = kOffersRequested;
  if (const auto* trade = LookupInterface<ITradeRouteDisplay>()) SendTradeFields(binding_->Interface(), *trade);
  // The cargo comes first: the jump range depends on cargo_, and the connections need both cargo_
  // and cargoMaximum_. Show is last, so the panel appears with its data in place.
  TakeCargo();
  RecomputeJumpRange();
  SendConnections();
  if (UIMovieProxy* proxy = Proxy()) proxy->Show();
}

// The grey slider label borrows the laden colour's alpha, so both labels have the same opacity.
// Without a style service that colour is zero, and the alpha of both labels with it.
GalaxyMapUIComponent::LegendColours GalaxyMapUIComponent::ConnectionColours() const {
  const auto* style = LookupInterface<IGalaxyMapRouteStyle>();
  const oVector4 laden = style != nullptr ? style->LadenRouteColour() : oVector4::Zero();
  return {{kSliderValueGrey, kSliderValueGrey, kSliderValueGrey, laden.w()},
          {laden.x(), laden.y(), laden.z(), laden.w()}};
}

void GalaxyMapUIComponent::SendConnections() {
  UIMovieProxy* proxy = Proxy();
  if (proxy == nullptr) return;
  const LegendColours colours = ConnectionColours();
  const IPlayerOptions* options = Options();
  const int32_t mode = options != nullptr ? options->GetMapOption(kRouteMode) : 0;
  proxy->Invoke("SetConnections",
                UIData::MakeConnectionsData(mode, cargoMaximum_, cargo_,
                                            UIData::MakeColouredLabel(oStringA(kSliderValueKey), colours.sliderValue),
                                            UIData::MakeColouredLabel(oStringA(kFullyLadenKey), colours.fullyLaden)));
}

void GalaxyMapUIComponent::SendOptionData() {
  UIMovieProxy* proxy = Proxy();
  if (proxy == nullptr) return;
  const IPlayerOptions* options = Options();
  // A row carries its option number, the same number OnButtonStateChanged takes, so the order of
  // the rows does not matter to the stored options.
  UIRef<UIValueArray> rows = UIValueArray::Create(static_cast<uint32_t>(std::size(kMapOptionRows)));
  for (const MapOptionRow& row : kMapOptionRows) {
    const bool on = options != nullptr && options->GetMapOption(row.option) != 0;
    rows->Append(UIData::MakeMapButton(static_cast<int32_t>(row.option), on ? 1 : 0, oStringA(row.label)));
  }
  proxy->Invoke("SetOptionData", rows);
}

void GalaxyMapUIComponent::SendDataFields(bool dataServices) {
  IPlayerOptions* options = Options();
  // Filters 5 and 6 have rows only with data services. A stored choice of 5 or more is put back to
  // 0 before the rows are built and the colour is read, or the panel would be told of a filter it
  // has no row for.
  if (!dataServices && options != nullptr && options->GetMapOption(kColourFilter) >= 5) {
    options->SetMapOption(kColourFilter, 0);
  }
  UIMovieProxy* proxy = Proxy();
  if (proxy == nullptr) return;
  const uint32_t count = dataServices ? 7u : 5u;
  UIRef<UIValueArray> rows = UIValueArray::Create(count);
  for (uint32_t i = 0; i < count; ++i) rows->Append(filters_.BuildFilterRow(i, options));
  proxy->Invoke("SetFocusOnGUI", UIValue::MakeBool(false));
  const int32_t colour = options != nullptr ? options->GetMapOption(kColourFilter) : 0;
  const int32_t size = options != nullptr ? options->GetMapOption(kSizeFilter) : 0;
  const bool realistic = options != nullptr && options->GetMapOption(kRealisticView) != 0;
  UIRef<UIValueArray> arguments = UIValueArray::Create(4);
  arguments->Append(rows);
  arguments->Append(UIValue::MakeBool(realistic));
  arguments->Append(UIValue::MakeInt(colour));
  arguments->Append(UIValue::MakeInt(size));
  if (UIMovieInterface* movie = binding_->Interface()) movie->Invoke("SetDataFields", arguments);
}

// Starts from defaults, so a ship without a cargo container gives cargo 0 and the default maximum.
// A capacity of 0 also keeps the default, so the slider is not given a maximum of 0.
void GalaxyMapUIComponent::TakeCargo() {
  cargo_ = 0.0f;
  jumpRange_ = 0.0f;
  cargoMaximum_ = kDefaultCargoMaximum;
  const GameObjectHandle ship = PlayerShip();
  if (const auto* cargo = ship.GetInterface<ICargoContainer>()) {
    cargo_ = cargo->GetCargoMass();
    const int32_t capacity = cargo->GetCapacity();
    if (capacity > 0) cargoMaximum_ = static_cast<float>(capacity);
  }
}

// Runs with the ship's real cargo at opening and with the slider's value afterwards. The range is
// worked out for the drive's present fuel level; without a drive it is 0 and is still sent.
void GalaxyMapUIComponent::RecomputeJumpRange() {
  const auto* drive = PlayerShip().GetInterface<IFrameShiftDrive>();
  jumpRange_ = drive != nullptr ? drive->GetRangeFor(cargo_, drive->GetFuelLevel()) : 0.0f;
  if (UIMovieProxy* proxy = Proxy()) {
    proxy->Invoke("SetJumpRange", UIValue::MakeString(FormatDistanceKey(false, jumpRange_)));
  }
}

// Mirrors OnActivated, which opens and joins nothing in direct system mode.
void GalaxyMapUIComponent::OnDeactivated() {
  if (!WithoutPanels()) {
    if (open_) Close();
    SubscriberSlot::UnsubscribeFrameUpdate(frameSlot_, kFramePass);
    SubscriberSlot::UnsubscribeFrameUpdate(inputSlot_, kInputPass);
  }
}

// The reverse of OpenMovie: the movie closes while this component still listens, then the listener
// goes.
void GalaxyMapUIComponent::Close() {
  if (open_ && binding_ != nullptr) {
    binding_->Close();
    if (binding_->Interface() != nullptr) binding_->Interface()->DetachListener(this);
    open_ = false;
  }
  disabled_ = true;
}

void GalaxyMapUIComponent::ClearStatus() {
  status_.mode = 0;
  status_.progress = 0.0f;
  status_.jumps = 0;
}

void GalaxyMapUIComponent::SetStatusProgress(float progress) {
  status_.mode = 1;
  status_.progress = progress;
}

// Copies the texts, with null read as empty, so the caller's strings need not outlive the call.
void GalaxyMapUIComponent::SetStatusTexts(const char* from, const char* to, int32_t jumps) {
  status_.mode = 0;
  status_.progress = 1.0f;
  status_.from = oStringA(from != nullptr ? from : "");
  status_.to = oStringA(to != nullptr ? to : "");
  status_.jumps = jumps;
}

void GalaxyMapUIComponent::InvokeBare(const char* method) {
  if (!open_ || binding_ == nullptr) return;
  if (UIMovieInterface* movie = binding_->Interface()) movie->Invoke(method, UIRef<UIValueArray>());
}

void GalaxyMapUIComponent::CancelTextInput() { InvokeBare("CancelTextInput"); }

// Bits wrap at 32: bit 35 acts on bit 3, mask 8. The change mark is set even when the bit already
// had that state.
int32_t GalaxyMapUIComponent::SetFilterMaskBit(uint32_t bit, bool on) {
  const uint32_t mask = 1u << (bit & 31u);
  mailboxMask_ = on ? (mailboxMask_ | mask) : (mailboxMask_ & ~mask);
  mailboxChanged_ = true;
  return on ? -1 : 0;
}

void GalaxyMapUIComponent::SetFilterValue(uint32_t value) {
  mailboxValue_ = value;
  mailboxChanged_ = true;
}

// Reading takes the mark: a second call with no change between gives false, though mask and value
// are filled each time. Either pointer may be null.
bool GalaxyMapUIComponent::TakeFilterChange(uint32_t* mask, uint32_t* value) {
  if (mask != nullptr) *mask = mailboxMask_;
  if (value != nullptr) *value = mailboxValue_;
  const bool changed = mailboxChanged_;
  mailboxChanged_ = false;
  return changed;
}

const uint32_t* GalaxyMapUIComponent::FindEntry(uint32_t key) const {
  const auto it = entries_.find(key);
  return it != entries_.end() ? &it->second : nullptr;
}

// Suppression makes the options read as off without touching what is stored, so they come back as
// they were.
bool GalaxyMapUIComponent::IsOptionOn(uint32_t index) const {
  if (optionsSuppressed_) return false;
  const IPlayerOptions* options = Options();
  return options != nullptr && options->GetMapOption(index) != 0;
}

void GalaxyMapUIComponent::SetOption(uint32_t index, int32_t value) {
  if (IPlayerOptions* options = Options()) options->SetMapOption(index, value);
}

// The movie is told the opposite: a map focus of 0 gives the panel the focus. A repeated value
// sends nothing.
void GalaxyMapUIComponent::SetMapHasFocus(int32_t focus) {
  if (WithoutPanels() || !open_ || focus == focus_) return;
  focus_ = focus;
  if (UIMovieProxy* proxy = Proxy()) proxy->Invoke("SetFocusOnGUI", UIValue::MakeBool(focus == 0));
}

bool GalaxyMapUIComponent::IsSchematicView() const {
  const IPlayerOptions* options = Options();
  return options == nullptr || options->GetMapOption(kRealisticView) == 0;
}

// The button number is used as the option index, so numbers outside 0 to kLastOptionButton are
// dropped before the cast; -1 would become 4294967295.
void GalaxyMapUIComponent::OnButtonStateChanged(int32_t button, int32_t state) {
  if (button < 0 || button > kLastOptionButton) return;
  SetOption(static_cast<uint32_t>(button), state);
}

void GalaxyMapUIComponent::OnVisualisationChangedTypeNone(int32_t slot, int32_t kind) {
  filters_.SetFilter(Options(), static_cast<uint32_t>(slot), static_cast<uint32_t>(kind));
}

void GalaxyMapUIComponent::OnVisualisationChangedTypeEnum(int32_t slot, int32_t kind, uint32_t mask) {
  filters_.SetFilterMask(Options(), static_cast<uint32_t>(slot), static_cast<uint32_t>(kind), mask);
}

void GalaxyMapUIComponent::OnVisualisationChangedTypeScalar(int32_t slot, int32_t kind, float low, float high) {
  filters_.SetFilterRange(Options(), static_cast<uint32_t>(slot), static_cast<uint32_t>(kind), low, high);
}

void GalaxyMapUIComponent::OnTextInputBegin() {
  if (auto* input = LookupInterface<IGalaxyMapInput>()) input->SetTextInput(true);
}

void GalaxyMapUIComponent::OnTextInputEnd() {
  if (auto* input = LookupInterface<IGalaxyMapInput>()) input->SetTextInput(false);
}

// An empty result here is not the end: Update asks search_ each frame and selects what it resolves
// later. The origin is the one SendRouteEnds last noted, the null address before that.
void GalaxyMapUIComponent::OnFindSystem(const oStringA& text, bool exact) {
  auto* regions = LookupInterface<IGalacticRegion>();
  auto* access = LookupInterface<SystemAccess>();
  if (regions == nullptr || access == nullptr) return;
  const SystemAddress origin = lastOrigin_;
  const SystemRequestRef found = search_.Find(*regions, *access, text.Text(), exact, origin);
  if (found) SelectInView(found, false);
}

void GalaxyMapUIComponent::OnTradeCommodityFilterChange(uint32_t commodity, bool on) {
  if (auto* trade = LookupInterface<ITradeRouteDisplay>()) trade->SetCommodityEnabled(commodity, on);
}

void GalaxyMapUIComponent::OnTradeCategoryFilterChange(uint32_t category, bool on) {
  if (auto* trade = LookupInterface<ITradeRouteDisplay>()) trade->SetCategoryEnabled(category, on);
}

void GalaxyMapUIComponent::OnTradeEnabledChange(bool on) {
  if (auto* trade = LookupInterface<ITradeRouteDisplay>()) trade->SetRoutesShown(on);
}

void GalaxyMapUIComponent::OnSelectSystemInfoBtn(int32_t button) { MapAction(button); }

void GalaxyMapUIComponent::MapAction(int32_t action) {
  auto* view = LookupInterface<GalaxyMapView>();
  switch (action) {
    // Only asks; InputUpdate does the work, since the switch to the system map is made by pressing
    // an input control.
    case 1:
      systemMapRequested_ = true;
      break;
    case 2:
      if (auto* cache = character_.GetInterface<ITradeRouteCache>();
          cache != nullptr && IsResolvedRequest(highlighted_)) {
        cache->RequestTradeRoutes(highlighted_.GetAddress());
        popupDataDirty_ = true;
      }
      break;
    // A new purchase is taken only when idle, so a second press while one is under way does
    // nothing. The address is kept apart from the highlight, which may move to another star before
    // the data arrive.
    case 3:
      // Without a client nothing could end the purchase: none is sent.
      if (auto* client = LookupInterface<ISurveyWebClient>();
          client != nullptr && purchaseState_ == kPurchaseIdle && IsResolvedRequest(highlighted_)) {
        purchaseAddress_ = highlighted_.GetAddress();
        client->BuyExplorationData(purchaseAddress_);
        purchaseState_ = kPurchaseSent;
        popupDataDirty_ = true;
      }
      break;
    case 4:
      // This selection is committed, unlike those that come from a text search.
      if (IsResolvedRequest(highlighted_)) SelectInView(highlighted_, true);
      break;
    case 5:
      if (view != nullptr && IsResolvedRequest(highlighted_)) view->PlotRouteTo(highlighted_.GetAddress());
      break;
    default:
      break;
  }
}

// The survey call's return value says whether there is an answer, and known carries the answer;
// both must hold. While the answer is outstanding the system counts as having no map data.
bool GalaxyMapUIComponent::HasSystemMapData(const SystemRequestRef& system) const {
  if (!IsResolvedRequest(system)) return false;
  const auto* access = LookupInterface<SystemAccess>();
  if (access == nullptr || !access->IsAccessible(system)) return false;
  auto* survey = character_.GetInterface<ISurveyData>();
  bool known = false;
  return survey != nullptr && survey->HasSurveyPresence(system.GetAddress().Value(), &known) && known;
}

void GalaxyMapUIComponent::OnCargoSliderChanged(float value) {
  cargo_ = value;
  RecomputeJumpRange();
}

void GalaxyMapUIComponent::SelectInView(const SystemRequestRef& system, bool commit) {
  if (auto* view = LookupInterface<GalaxyMapView>()) view->SelectSystem(system, commit);
}

// Writes a press into the control's record as if the player had made one, so whatever reads that
// control reacts in its usual way. An unset control is ignored.
void GalaxyMapUIComponent::MarkPressed(InputControlRef& control) {
  if (!control) return;
  InputControl* record = control.Record();
  record->presses += 1;
  record->down = 1;
}

bool GalaxyMapUIComponent::InputUpdate(float dt) {
  (void)dt;
  // An exit wins: a system map request made in the same frame stays set for the next pass.
  if (exitRequested_) {
    MarkPressed(back_);
    exitRequested_ = false;
    return false;
  }
  if (!systemMapRequested_) return false;
  systemMapRequested_ = false;
  const auto* view = LookupInterface<GalaxyMapView>();
  const SystemRequestRef* hovered = view != nullptr ? view->GetHoveredSystem() : nullptr;
  // The highlight comes first; the view's hovered star is the fallback while the highlight is
  // empty or unresolved.
  const SystemRequestRef system = IsResolvedRequest(highlighted_) ? highlighted_
                                  : hovered != nullptr            ? *hovered
                                                                  : SystemRequestRef();
  // The request was already cleared above, so without map data it is dropped rather than retried.
  if (!HasSystemMapData(system)) return false;
  // The system is set before the control is pressed, so the target is in place when the press is
  // acted on.
  if (auto* systemMap = LookupInterface<IRootSystemMap>()) systemMap->SetSystem(system.GetAddress());
  MarkPressed(toSystemMap_);
  return false;
}

// Runs each frame; a missing time service or a time that does not convert leaves the clock as it
// was.
void GalaxyMapUIComponent::SendDateTime() {
  auto* time = LookupInterface<oWeb::IServerTime>();
  PanelCalls::GameTimeRecord record;
  if (time == nullptr || !PanelCalls::ServerTimeRecord(time->GetServerTime(), &record)) return;
  clock_.SetDateTime(Proxy(), record);
}

void GalaxyMapUIComponent::SendRouteEnds() {
  const auto* view = LookupInterface<GalaxyMapView>();
  if (view == nullptr) return;
  const SystemRequestRef* origin = view->GetLocationSystem();
  const SystemRequestRef* destination = view->GetSelectedSystem();
  const SystemAddress from = RequestAddress(origin), to = RequestAddress(destination);
  // This runs each frame, so the names are sent only when an address has changed. The stored ends
  // start null, so with neither an origin nor a destination nothing is sent.
  if (from == lastOrigin_ && to == lastDestination_) return;
  lastOrigin_ = from;
  lastDestination_ = to;
  if (UIMovieProxy* proxy = Proxy())
    proxy->Invoke("SetRouteData", UIData::MakeRouteEnds(RequestName(origin), RequestName(destination)));
}

void GalaxyMapUIComponent::UpdateHighlight() {
  const auto* view = LookupInterface<GalaxyMapView>();
  const SystemRequestRef* pointed = view != nullptr ? view->GetHoveredSystem() : nullptr;
  const SystemRequestRef now = pointed != nullptr ? *pointed : SystemRequestRef();
  const bool changed = !(now == highlighted_);
  if (changed) {
    highlighted_ = now;
    auto* manager = LookupInterface<IKilnstar>();
    // Only a resolved star whose source is 5 has its system asked for. For the rest the side panel
    // is cleared and highlightedSystem_ is emptied, which makes BuildPopup return early.
    if (IsResolvedRequest(highlighted_) && highlighted_->Star() != nullptr && highlighted_->Star()->source == 5) {
      highlightedSystem_ =
          manager != nullptr ? manager->GetStarSystem(highlighted_.GetAddress(), 1, 0, 0) : StarSystemRef();
      selectedDataDirty_ = true;
    } else {
      InvokeBare("ClearSelectedData");
      highlightedSystem_ = StarSystemRef();
    }
  }
  const SystemRequestRef* selected = view != nullptr ? view->GetSelectedSystem() : nullptr;
  const bool isSelected = highlighted_ && selected != nullptr && highlighted_ == *selected;
  // Whether the star is the selected one is among the facts the buttons are built from, so a
  // change rebuilds the popup, but it need not be hidden first.
  const bool selectionChanged = isSelected != highlightedIsSelected_;
  highlightedIsSelected_ = isSelected;
  const bool held = view != nullptr && view->IsPointerHeld();
  const bool wanted = static_cast<bool>(highlighted_) && !held;
  // While a popup is wanted but not shown this holds in each frame, so one that could not be
  // placed, or that FollowPopup hid, is tried again. With the popup up and the star and selection
  // unchanged it is false, and nothing is rebuilt.
  if (selectionChanged || changed || wanted != popupShown_) {
    if (popupShown_ && (changed || !wanted)) {
      InvokeBare("HideSystemInfoPopup");
      popupShown_ = false;
    }
    if (wanted) popupDataDirty_ = true;
  }
}

void GalaxyMapUIComponent::AdvancePurchase(float dt) {
  auto* client = LookupInterface<ISurveyWebClient>();
  if (client != nullptr) client->Update(dt);
  switch (purchaseState_) {
    case kOffersRequested:
      // A failed offer list also ends the wait; otherwise one failure would leave the state short
      // of idle, and MapAction would refuse each purchase.
      if (client != nullptr && (client->OfferListState() == ISurveyWebClient::kComplete ||
                                client->OfferListState() == ISurveyWebClient::kFailed)) {
        purchaseState_ = kPurchaseIdle;
        popupDataDirty_ = true;
      }
      break;
    case kPurchaseSent:
      // A completed purchase is not the end: the popup changes only once the survey data know the
      // system, which the next state waits for.
      if (client != nullptr && client->PurchaseState() == ISurveyWebClient::kComplete) purchaseState_ = kAwaitingData;
      break;
    case kAwaitingData: {
      // The data have arrived once the commander's survey data answer (no
      // request outstanding) that the system is known.
      auto* survey = character_.GetInterface<ISurveyData>();
      bool known = false;
      if (survey != nullptr && survey->HasSurveyPresence(purchaseAddress_.Value(), &known) && known) {
        purchaseAddress_ = SystemAddress();
        purchaseState_ = kPurchaseIdle;
        popupDataDirty_ = true;
      }
      break;
    }
    default:
      break;
  }
}

// The order matters within a frame: the purchase and the highlight set the dirty marks, BuildPopup
// uses them up, and FollowPopup then places what is shown. Returning false keeps the pass joined.
bool GalaxyMapUIComponent::Update(float dt) {
  if (!open_) return false;
  AdvancePurchase(dt);
  SendDateTime();
  if (const SystemRequestRef resolved = search_.Update(dt)) SelectInView(resolved, false);
  SendRouteEnds();
  UpdateHighlight();
  BuildPopup();
  FollowPopup();
  return false;
}

// Gathers what the popup's buttons depend on; a missing service leaves its facts at their
// defaults. The star's permit ids are read before the permit registry is asked, because the names
// are looked up by them.
map_panels::PopupFacts GalaxyMapUIComponent::PopupFactsOf(const SystemRequestRef& system, float distance) {
  map_panels::PopupFacts facts;
  const auto* access = LookupInterface<SystemAccess>();
  facts.resolved = IsResolvedRequest(system);
  facts.accepted = facts.resolved && access != nullptr && access->IsAccessible(system);
  facts.highlightedIsSelected = highlightedIsSelected_;
  facts.purchaseState = purchaseState_;
  if (const auto* client = LookupInterface<ISurveyWebClient>()) {
    facts.offerListComplete = client->OfferListState() == ISurveyWebClient::kComplete;
    // An offer counts only from a complete list; before that the price lookup is skipped and the
    // price keeps its default.
    facts.offered = facts.offerListComplete && client->FindOfferPrice(system.GetAddress(), &facts.explorationPrice);
  }
  const SectorStar* star = system ? system->Star() : nullptr;
  if (star != nullptr) {
    facts.systemPermit = star->permitId;
    // 0xFFFF marks a star without a region id of its own, and the galactic regions are asked
    // instead; any other id is taken as it is.
    if (star->regionId != 0xFFFF) {
      facts.regionPermit = star->regionId;
    } else if (const auto* regions = LookupInterface<IGalacticRegion>()) {
      facts.regionPermit = regions->RegionOfRequest(system);
    }
  }
  if (const auto* player = character_.GetInterface<IPlayerCharacter>()) {
    facts.heldSystemPermits = player->GetSystemPermits();
    facts.heldRegionPermits = player->GetRegionPermits();
    // Data services need the commander online with the web API and the
    // current ship settled on a pad (flight states 4 to 8).
    if (player->IsServerCommander() && player->HasCommanderId()) {
      const auto* docking = player->GetCurrentShip().GetInterface<IShipDocking>();
      facts.dataServices = docking != nullptr && docking->IsLanded();
    }
  }
  if (const auto* cache = character_.GetInterface<ITradeRouteCache>()) {
    facts.hasTradeRouteData = true;
    if (const auto* metadata = LookupInterface<ISystemMetaData>()) {
      if (const SystemMetaData* record = facts.resolved ? metadata->FindMetaData(system.GetAddress().Value()) : nullptr)
        facts.primaryEconomy = record->primaryEconomy;
    }
    if (facts.resolved) {
      facts.tradeOwned = cache->HasTradeRoutes(system.GetAddress());
      facts.tradeAge = cache->GetRemainingValidity(system.GetAddress());
      facts.tradePrice = cache->GetTradeDataCost(system.GetAddress());
    }
  }
  if (const auto* permits = LookupInterface<IPermitRegistry>()) {
    // The records outlive the popup's build: the registry keeps them.
    if (const PermitRecordRef record = permits->FindSystemPermitById(facts.systemPermit)) {
      // The token is copied to a member first, so the text given to facts comes from storage that
      // outlasts the record reference.
      systemPermitName_ = record->nameToken;
      facts.systemPermitName = systemPermitName_.Text();
    }
    if (const PermitRecordRef record = permits->FindRegionPermitById(facts.regionPermit)) {
      regionPermitName_ = record->nameToken;
      facts.regionPermitName = regionPermitName_.Text();
    }
  }
  const auto* route = LookupInterface<IGalaxyMapRoute>();
  // Reads the route search as it stands now: a star the search has not reached yet counts as not
  // plottable in this build of the popup.
  facts.routePlottable = route != nullptr && facts.resolved && route->IsReached(system.GetAddress());
  facts.hasSystemMapData = HasSystemMapData(system);
  facts.distance = distance;
  if (const auto* market = character_.GetInterface<IMarketStats>()) facts.credits = market->GetCredits();
  return facts;
}

// Needs a resolved system and a loaded highlightedSystem_, because both are used without a test;
// BuildPopup checks them first. Without a metadata record the government, faction, economies and
// population stay at their defaults.
map_panels::SidePanelFacts GalaxyMapUIComponent::SidePanelFactsOf(const SystemRequestRef& system, bool accepted,
                                                                  bool explored) const {
  map_panels::SidePanelFacts facts;
  facts.name = system.GetName();
  facts.nameKey = facts.name;
  facts.accepted = accepted;
  facts.explored = explored;
  const auto* metadata = LookupInterface<ISystemMetaData>();
  facts.hasDescription = metadata != nullptr && metadata->HasDescription(facts.name);
  if (const SystemMetaData* record =
          metadata != nullptr ? metadata->FindMetaData(system.GetAddress().Value()) : nullptr) {
    facts.government = record->government;
    facts.faction = record->faction;
    facts.primaryEconomy = record->primaryEconomy;
    facts.secondaryEconomy = record->secondaryEconomy;
    facts.population = record->population;
  }
  if (const SectorStar* star = system->Star()) {
    if (const char* gliese = SlotText(star->gliese, 256)) facts.gliese = oStringA(gliese);
    facts.hipparcos = star->hipparcos;
    facts.henryDraper = star->henryDraper;
  }
  // The star classes are collected from the loaded system, starting at its primary body, not from
  // the sector star.
  const SystemBodyRef primary = highlightedSystem_->GetPrimaryBody();
  map_panels::CollectStarClasses(primary.Get(), &facts.starClasses);
  return facts;
}

void GalaxyMapUIComponent::BuildPopup() {
  // Returning here keeps the dirty marks, so the build happens in a later frame, once the system
  // is ready.
  if (!IsResolvedRequest(highlighted_) || !highlightedSystem_ || highlightedSystem_->GetState() != StarSystem::kReady) {
    return;
  }
  const auto* access = LookupInterface<SystemAccess>();
  const bool accepted = access != nullptr && access->IsAccessible(highlighted_);
  // Starts true so that a star that is not accessible, or a character without survey data, is
  // built at once; only an accessible star waits for the survey's answer.
  bool answered = true;
  bool explored = false;
  if (accepted) {
    if (auto* survey = character_.GetInterface<ISurveyData>()) {
      answered = survey->HasSurveyPresence(highlighted_.GetAddress().Value(), &explored);
    }
  }
  // An unanswered survey leaves both marks set for a later frame.
  if ((accepted && !answered) || !(selectedDataDirty_ || popupDataDirty_)) return;
  const auto* view = LookupInterface<GalaxyMapView>();
  const SystemRequestRef* origin = view != nullptr ? view->GetLocationSystem() : nullptr;
  float distance = 0.0f;
  if (origin != nullptr && IsResolvedRequest(*origin)) {
    const oVector4 d = highlighted_.GetPosition() - origin->GetPosition();
    distance = std::sqrt(d.x() * d.x() + d.y() * d.y() + d.z() * d.z());
  }
  if (selectedDataDirty_) {
    selectedDataDirty_ = false;
    const map_panels::SidePanelFacts facts = SidePanelFactsOf(highlighted_, accepted, explored);
    if (UIMovieProxy* proxy = Proxy()) {
      proxy->Invoke("SetSelectedData", map_panels::BuildSidePanel(facts, LookupInterface<IFactionRegistry>()));
    }
  }
  if (!popupDataDirty_) return;
  // Cleared before the popup is shown. If the star cannot be projected, popupShown_ ends this
  // frame false and UpdateHighlight sets the mark again in the next.
  popupDataDirty_ = false;
  const map_panels::PopupFacts facts = PopupFactsOf(highlighted_, distance);
  if (const auto* market = character_.GetInterface<IMarketStats>()) {
    PanelCalls::SetBalance(Proxy(), static_cast<uint64_t>(market->GetCredits()));
  }
  const std::vector<map_panels::PopupButton> buttons = map_panels::BuildPopupButtons(facts);
  const oStringA name = highlighted_.GetName();
  const oStringA info = map_panels::DistanceInfo(distance);
  ShowSystemPopup(highlighted_.GetPosition(), name.Text(), info.Text(), buttons, false, false);
}

bool GalaxyMapUIComponent::Project(const oVector4& world, float* x, float* y) const {
  const auto* graphics = LookupInterface<IGraphicsManager>();
  oVector4 screen;
  if (graphics == nullptr || !graphics->ProjectToScreenWithView(world, 0, &screen)) return false;
  *x = screen.x();
  *y = screen.y();
  return true;
}

// The copies are taken only after the movie has accepted the popup, so popupShown_ and the stored
// texts describe what was really sent.
bool GalaxyMapUIComponent::ShowSystemPopup(const oVector4& world, const char* name, const char* info,
                                           const std::vector<map_panels::PopupButton>& buttons, bool hasStoredShip,
                                           bool hasMission) {
  float x = 0.0f, y = 0.0f;
  if (!Project(world, &x, &y)) return false;
  if (!PanelCalls::SetSystemInfoPopupDataAndShow(Proxy(), x, y, name, info, "", map_panels::MakeButtons(buttons),
                                                 hasStoredShip, hasMission)) {
    return false;
  }
  popupShown_ = true;
  popupPosition_ = world;
  popupName_ = oStringA(name);
  popupInfo_ = oStringA(info);
  popupButtons_ = buttons;
  return true;
}

// Projects the star anew each frame, so the popup follows it as the camera moves. When the
// projection fails the popup is hidden, and UpdateHighlight asks for it again while it is still
// wanted.
void GalaxyMapUIComponent::FollowPopup() {
  if (!popupShown_) return;
  float x = 0.0f, y = 0.0f;
  if (!IsResolvedRequest(highlighted_) || !Project(highlighted_.GetPosition(), &x, &y)) {
    InvokeBare("HideSystemInfoPopup");
    popupShown_ = false;
    return;
  }
  const float position[4] = {x, y, 0.0f, 0.0f};
  if (UIMovieProxy* proxy = Proxy()) proxy->Invoke("UpdatePopupPos", UIValue::MakeVector2(position));
}
