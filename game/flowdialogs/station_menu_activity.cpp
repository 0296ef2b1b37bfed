/*
 * Fills and runs the station menu movie from a block of data words. Once the movie is loaded and
 * offers the needed methods, opening it sends the entries, the header for the player's ship and
 * the opening move, and each update then feeds it the time. A handler object is attached on
 * opening and detached on closing or destruction; it passes the movie's events to a routes object,
 * built anew for each event, which can call back into the activity to mark items. The waiting menu
 * shows the same movie without data or events.
 */
#include "game/flowdialogs/station_menu_activity.h"

#include <ctime>
#include <memory>
#include <vector>

#include "engine/objects/generic_param_table.h"
#include "engine/ui/ui_interface_ref.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "game/frontend/location_texts.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/faction_member.h"
#include "game/interfaces/fuel_manager.h"
#include "game/interfaces/market_stats.h"
#include "game/interfaces/reputation.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/supercruise_services.h"
#include "src/core/memory/ptr32.h"

namespace {

// The menu's methods.
class StationMenuProxy final : public UIMovieProxy {
 public:
  using UIMovieProxy::UIMovieProxy;
  // The static is set on the first call and kept, so the class has one id for the whole run and
  // each proxy class here has its own.
  static uint32_t TypeId() {
    static const uint32_t id = NextTypeId();
    return id;
  }
  static const char* const* Methods() {
    // A null pointer ends the list in place of a count, so a new name goes before it. The menu
    // cannot start without this proxy, so a name added here becomes one more method the movie must
    // offer.
    static const char* const names[] = {
        "SetMenuData",    "SetMenuItemToggled", "SetSelectedItem", "SetTime", "SetDate",       "PlayWelcomeAnim",
        "Show",           "SetCommanderName",   "SetShip",         "SetHull", "SetFuelLevels", "SetCredits",
        "SetFactionInfo", "SetLocation",        "SetRank",         nullptr};
    return names;
  }
};

// The "StationMenu" movie of the waiting menu: shown only.
class StationMenuShowProxy final : public UIMovieProxy {
 public:
  using UIMovieProxy::UIMovieProxy;
  static uint32_t TypeId() {
    static const uint32_t id = NextTypeId();
    return id;
  }
  static const char* const* Methods() {
    // Only one name is asked for, so the waiting menu does not depend on the data methods that the
    // full menu needs.
    static const char* const names[] = {"Show", nullptr};
    return names;
  }
};

// The input switch of every station menu movie.
class InputEnableProxy final : public UIMovieProxy {
 public:
  using UIMovieProxy::UIMovieProxy;
  static uint32_t TypeId() {
    static const uint32_t id = NextTypeId();
    return id;
  }
  static const char* const* Methods() { return UIMethodLists::kGameFlowInputEnable; }
};

// "SetInputEnabled" on the screen's movie, when it offers it.
void SendInputEnabled(UiScreenActivity& screen, bool enabled) {
  // Without the proxy the request is dropped, not kept for later.
  if (InputEnableProxy* proxy = screen.Binding().GetProxy<InputEnableProxy>()) {
    proxy->Invoke("SetInputEnabled", UIValue::MakeBool(enabled));
  }
}

// Returns true for the bad case, so callers negate it for their readiness answer; the reason is
// written only then.
bool LacksMethods(ScreenMovieBinding& binding, bool hasProxy, ReadinessReporter& reporter) {
  if (hasProxy) return false;
  reporter.AppendFormat("movie %s lacks its panel methods", binding.MovieName().Text());
  return true;
}

// The player's current ship while it and the commander object are live
// (UiScreen::GetPlayerShip); empty otherwise.
GameObjectHandle PlayerShip(const ICommanderDataService* commanders) {
  // Every failed step gives an empty handle, so the caller needs just one IsSet test.
  if (commanders == nullptr) return GameObjectHandle();
  const GameObjectHandle player = commanders->GetCommanderObject();
  if (!player.IsGoingLiveOrLater() || !player.IsLive()) return GameObjectHandle();
  const auto* character = player.GetInterface<IPlayerCharacter>();
  if (character == nullptr) return GameObjectHandle();
  const GameObjectHandle ship = character->GetCurrentShip();
  // The ship is tested apart from the commander, as one being live does not mean that the other
  // is.
  return ship.IsLive() ? ship : GameObjectHandle();
}

}  // namespace

// --- handlers ----------------------------------------------------------------------

StationMenuActivity::MenuHandlers::MenuHandlers(StationMenuActivity* activity) : activity_(activity) {
  // Both sets go into the one table that Handlers() returns, so a single listener gets the menu
  // choices as well as the focus reports.
  UIHandlerSets::AddStationServicesHandlers(&table_);
  UIHandlerSets::AddHoldingFocusHandler(&table_);
}

void StationMenuActivity::MenuHandlers::OnWelcomeAnimComplete() { activity_->Routes().WelcomeFinished(); }

void StationMenuActivity::MenuHandlers::OnItemSelected(int32_t item) { activity_->Routes().ItemSelected(item); }

void StationMenuActivity::MenuHandlers::OnBackPressed() { activity_->Routes().BackRequested(); }

// --- StationMenuActivity -------------------------------------------------------------

StationMenuActivity::StationMenuActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UiScreenActivity(owner, block, words, kMovie, kMovie, kMovie), handlers_(this) {}

// Covers an activity destroyed while still listening. The movie was given the address of
// handlers_, a member, so it must be detached here, before the members are destroyed.
StationMenuActivity::~StationMenuActivity() {
  if (listening_ && Binding().Interface() != nullptr) Binding().Interface()->DetachListener(&handlers_);
}

// Param() leaves out the machine's first word while the routes count it, so nine parameters are
// passed as ten words and an empty block as zero. The const_cast is needed because this method is
// const, yet the routes may call SetMenuItemToggled and SetSelection on the activity.
StationMenuRoutes StationMenuActivity::Routes() const {
  // The routes tell the movie of a chosen item through this activity.
  const uint32_t words = ParamCount() == 0 ? 0 : ParamCount() + 1;
  return StationMenuRoutes(Block(), words, Data(), StateMachine(), const_cast<StationMenuActivity*>(this));
}

// The base check goes first, so the methods are looked up only once it is satisfied and a movie
// that is not ready yet is not reported as lacking them.
bool StationMenuActivity::IsReadyToStart(ReadinessReporter& reporter) {
  if (!UiScreenActivity::IsReadyToStart(reporter)) return false;
  return !LacksMethods(Binding(), Binding().GetProxy<StationMenuProxy>() != nullptr, reporter);
}

// Takes a number of the Word enum, which starts at 1, while Param starts at 0: kTitle (1) reads
// parameter 0. The result can be null, so callers choose a substitute.
const char* StationMenuActivity::Text(uint32_t word) const { return DataText(Param(word - 1)); }

// Returns null when a UI object cannot be created; OnMovieOpened then skips "SetMenuData" but
// still sends the header and makes the opening move.
UIRef<UIDataObject> StationMenuActivity::BuildMenuObject() const {
  // The entries, when their table lies in the activity's data.
  const StationMenuRoutes routes = Routes();
  const uint32_t count = routes.ItemCount();
  const uint32_t* table = routes.Items();
  std::vector<StationMenuEntry> entries;
  entries.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    // An entry is 20 bytes, five words, so entry 2 starts at word 10. The index is widened first
    // so that the product is not cut to 32 bits. The fifth word, the entry's state, plays no part
    // in the display and is not copied.
    const uint32_t* entry = table + size_t{i} * StationMenuRoutes::kEntryWords;
    StationMenuEntry e;
    e.label = DataText(entry[0]);
    e.description = DataText(entry[1]);
    e.kind = entry[2];
    e.condition = DataText(entry[3]);
    entries.push_back(e);
  }
  // Without an owner or a parameter table every condition reads as false.
  auto* flags = Owner() != nullptr ? Owner()->LookupInterface<GenericParamTable>() : nullptr;
  const std::vector<StationMenuItem> items = StationMenuData::ListItems(
      entries.data(), static_cast<uint32_t>(entries.size()),
      [flags](const char* name) {
        // False is passed as the default, so a parameter that was never set counts as off.
        bool* flag = flags != nullptr ? flags->GetOrInsertBool(name, false) : nullptr;
        return flag != nullptr && *flag;
      },
      false);

  UIRef<UIDataObject> menu = UIDataObject6::Create();
  UIRef<UIValueArray> list = UIValueArray::Create(static_cast<uint32_t>(items.size()));
  if (!menu || !list) return nullptr;
  // The first argument of each setter is the field's slot and has to fit the object: the four
  // fields here use slots 0 to 3 of a UIDataObject4, the six of the menu slots 0 to 5 of a
  // UIDataObject6.
  for (const StationMenuItem& item : items) {
    UIRef<UIDataObject> object = UIDataObject4::Create();
    if (!object) return nullptr;
    object->SetCountedStringField(0, "label", item.label);
    object->SetIntField(1, "id", item.id);
    object->SetBoolField(2, "selectable", item.selectable);
    object->SetCountedStringField(3, "description", item.description);
    list->Append(object);
  }
  const char* title = Text(kTitle);
  const char* backLabel = Text(kBackLabel);
  menu->SetStringField(0, "title", title != nullptr ? title : "");
  menu->SetObjectField(1, "items", list);
  // The back entry depends on the state alone; a label without a state does not bring it up.
  menu->SetBoolField(2, "hasBack", ParamState(kBackState - 1) != nullptr);
  menu->SetStringField(3, "backLabel", backLabel != nullptr ? backLabel : "");
  menu->SetIntField(4, "defaultItem", static_cast<int32_t>(Param(kDefaultItem - 1)));
  // Only the low byte counts and only the value 1 hides the header: 0x0101 leaves 1 and hides it,
  // 2 does not.
  menu->SetBoolField(5, "hideHeader", (Param(kHideHeader - 1) & 0xFFu) == 1);
  return menu;
}

void StationMenuActivity::SendHeader() {
  StationMenuProxy* proxy = Binding().GetProxy<StationMenuProxy>();
  auto* commanders = Owner() != nullptr ? Owner()->LookupInterface<ICommanderDataService>() : nullptr;
  const GameObjectHandle ship = PlayerShip(commanders);
  // A set ship proves that the commander service and the owner exist, since PlayerShip gives an
  // empty handle without the service. The code below uses commanders and Owner() without null
  // checks, so this return must stay ahead of it.
  if (proxy == nullptr || !ship.IsSet()) return;
  // Here and below, a figure is sent only if the object has the interface for it; a missing one
  // skips its call and does not stop the others.
  if (const auto* control = ship.GetInterface<IShipControl>()) {
    proxy->Invoke("SetCommanderName", UIValue::MakeString(control->GetDisplayName()));
  }
  if (const auto* spaceShip = ship.GetInterface<ISpaceShip>()) {
    const ItemHandle item = spaceShip->GetShipItem();
    // The start of the definition is read as a float. Without a definition 0 is sent, so "SetShip"
    // still gets its three arguments.
    const float* figure = reinterpret_cast<const float*>(item.GetDefinition17());
    proxy->Invoke3("SetShip", UIValue::MakeString(item.GetNameKey()), UIValue::MakeText(""),
                   UIValue::MakeFloat(figure != nullptr ? *figure : 0.0f));
  }
  if (const auto* hull = ship.GetInterface<IHullIntegrity>()) {
    proxy->Invoke("SetHull", UIValue::MakeFloat(hull->GetIntegrity()));
  }
  if (const auto* fuel = ship.GetInterface<IFuelManager>()) {
    proxy->Invoke2("SetFuelLevels", UIValue::MakeFloat(fuel->FuelAmount()),
                   UIValue::MakeFloat(fuel->ActiveTankCapacity()));
  }
  const GameObjectHandle commander = commanders->GetCommanderObject();
  if (const auto* wallet = commander.GetInterface<IMarketStats>()) {
    proxy->Invoke("SetCredits", UIValue::MakeString(StationMenuData::CreditsText(wallet->GetCredits())));
  }
  // The controlling faction of the station the ship is docked with; its
  // record carries no further texts, so both go empty.
  const auto* docking = ship.GetInterface<IShipDocking>();
  const GameObjectHandle station = docking != nullptr ? docking->GetStation() : GameObjectHandle();
  const auto* stationFaction = station.GetInterface<IFactionMember>();
  // lock() yields a shared pointer, which keeps the record alive until its name has been sent; if
  // the record is gone, FactionName gets null.
  const std::shared_ptr<const FactionRecord> faction =
      stationFaction != nullptr ? stationFaction->GetFaction().lock() : nullptr;
  proxy->Invoke3("SetFactionInfo", UIValue::MakeText(""), UIValue::MakeText(""),
                 UIValue::MakeText(StationMenuData::FactionName(faction != nullptr ? faction->name.Text() : nullptr)));
  // Where the ship is: its place's name, its system and who controls it.
  const auto* place = ship.GetInterface<ILocation>();
  const auto* character = commander.GetInterface<IPlayerCharacter>();
  // The ship's own location comes first, then the one the character gives for its ship, and last a
  // default location.
  const BodyFrameLocation location = place != nullptr       ? place->GetLocation()
                                     : character != nullptr ? character->GetShipLocation()
                                                            : BodyFrameLocation();
  const GalaxyLocationTextSource galaxy(Owner()->LookupInterface<SystemAccess>(), Owner()->LookupInterface<IKilnstar>(),
                                        Owner()->LookupInterface<IStationTypes>());
  LocationInfo texts;
  BuildBodyLocationTexts(&texts, FindLocationTextServices(Owner(), &galaxy), location, nullptr);
  proxy->Invoke3("SetLocation", UIValue::MakeString(texts.locationName), UIValue::MakeString(texts.systemName),
                 UIValue::MakeString(texts.jurisdiction));
  // The rank of the first kind (combat).
  if (const auto* reputation = commander.GetInterface<IReputation>()) {
    proxy->Invoke("SetRank", UIValue::MakeUInt(static_cast<uint32_t>(reputation->GetRank(0))));
  }
}

void StationMenuActivity::OnMovieOpened() {
  StationMenuProxy* proxy = Binding().GetProxy<StationMenuProxy>();
  if (proxy == nullptr) return;
  // The flag keeps handlers_ from being attached twice. Attaching before any data is sent means
  // that events set off by the calls below are already heard.
  if (!listening_) {
    Binding().Interface()->AttachListener(&handlers_);
    listening_ = true;
  }
  // A fresh clock drops what was remembered from an earlier opening, since this opening has been
  // sent neither time nor date.
  clock_ = StationMenuClock();
  if (UIRef<UIDataObject> menu = BuildMenuObject()) proxy->Invoke("SetMenuData", menu);
  SendHeader();
  const int32_t selected = static_cast<int32_t>(Param(kSelectedItem - 1));
  // The range is that of the block's entries, not of the listed items: with five entries, 0 to 4
  // name an item, while -1 and 5 do not.
  const bool namesItem = selected >= 0 && static_cast<uint32_t>(selected) < Routes().ItemCount();
  // The item to select matters only in a menu with a welcome state, where it takes the place of
  // the animation; without that state it is ignored.
  if (ParamState(kWelcomeState - 1) != nullptr) {
    if (namesItem) {
      SetSelection(selected);
    } else {
      proxy->Target()->Invoke("PlayWelcomeAnim", nullptr);  // no argument
    }
  } else {
    proxy->Show();
  }
}

bool StationMenuActivity::Update(float) {
  StationMenuProxy* proxy = Binding().GetProxy<StationMenuProxy>();
  auto* time = Owner() != nullptr ? Owner()->LookupInterface<oWeb::IServerTime>() : nullptr;
  // False keeps the activity on the update list, so the clock starts by itself once both the
  // movie's methods and the server time are there.
  if (proxy == nullptr || time == nullptr) return false;
  const time_t seconds = static_cast<time_t>(time->GetServerTime());
  std::tm fields{};
  // gmtime_r gives UTC and fills the local struct instead of a shared one. It returns null for a
  // time it cannot represent, and then nothing is sent this frame.
  if (gmtime_r(&seconds, &fields) == nullptr) return false;
  // tm counts months from 0 and years from 1900, which is undone here, while the day is lowered to
  // count from 0: 1 March 2024 goes in as day 0, month 3, year 2024.
  const StationMenuClock::Update update = clock_.Step(fields.tm_sec, fields.tm_min, fields.tm_hour, fields.tm_mday - 1,
                                                      fields.tm_mon + 1, fields.tm_year + 1900);
  if (update.sendTime) proxy->Invoke("SetTime", UIValue::MakeUInt(update.secondsOfDay));
  if (update.sendDate) proxy->Invoke("SetDate", UIValue::MakeString(update.date));
  return false;
}

void StationMenuActivity::OnMovieClosing() {
  if (listening_ && Binding().Interface() != nullptr) Binding().Interface()->DetachListener(&handlers_);
  // Cleared even when the interface is already gone, so a later opening attaches again and the
  // destructor does not detach a second time.
  listening_ = false;
}

void StationMenuActivity::SetMenuItemToggled(bool toggled, int32_t index) {
  if (StationMenuProxy* proxy = Binding().GetProxy<StationMenuProxy>()) {
    proxy->Invoke2("SetMenuItemToggled", UIValue::MakeBool(toggled), UIValue::MakeInt(index));
  }
}

// Serves both the opening selection and the routes, which pass -1 to clear the selection.
void StationMenuActivity::SetSelection(int32_t index) {
  if (StationMenuProxy* proxy = Binding().GetProxy<StationMenuProxy>()) {
    proxy->Invoke("SetSelectedItem", UIValue::MakeInt(index));
  }
}

void StationMenuActivity::SetInputEnabled(bool enabled) { SendInputEnabled(*this, enabled); }

// --- StationMenuJustWaitActivity --------------------------------------------------------

StationMenuJustWaitActivity::StationMenuJustWaitActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UiScreenActivity(owner, block, words, StationMenuActivity::kMovie, StationMenuActivity::kMovie,
                       StationMenuActivity::kMovie) {}

bool StationMenuJustWaitActivity::IsReadyToStart(ReadinessReporter& reporter) {
  if (!UiScreenActivity::IsReadyToStart(reporter)) return false;
  return !LacksMethods(Binding(), Binding().GetProxy<StationMenuShowProxy>() != nullptr, reporter);
}

// No listener is attached here, so choices made in the movie do not reach this activity.
void StationMenuJustWaitActivity::OnMovieOpened() {
  if (StationMenuShowProxy* proxy = Binding().GetProxy<StationMenuShowProxy>()) proxy->Show();
}

void StationMenuJustWaitActivity::SetInputEnabled(bool enabled) { SendInputEnabled(*this, enabled); }
