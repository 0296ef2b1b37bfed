#include "tools/stationplay/station_play.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/activities/code_state_machine.h"
#include "engine/activities/state_machine_definition.h"
#include "engine/activities/state_machine_host.h"
#include "engine/objects/component_base.h"
#include "engine/objects/component_type.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/ui/ui_interface_ref.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_movie_manager.h"
#include "engine/ui/ui_movie_view.h"
#include "engine/webservices/web_api_request.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "galaxy/systems/star_system.h"
#include "game/cargo/cargo_hold.h"
#include "game/cargo/cargo_module.h"
#include "game/commander/market_stats_component.h"
#include "game/commander/ship_record.h"
#include "game/frontend/user_interface_services.h"
#include "game/interfaces/ammo_consumer.h"
#include "game/interfaces/ammo_store.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/fuel_tanks.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/mission_board.h"
#include "game/interfaces/mission_requests.h"
#include "game/interfaces/mission_services.h"
#include "game/interfaces/owned_ships.h"
#include "game/interfaces/owner_audio.h"
#include "game/interfaces/ship_destroyed.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/ship_loadout.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/station.h"
#include "game/interfaces/station_voice.h"
#include "game/interfaces/weapon_control.h"
#include "game/items/item_database.h"
#include "game/kinematics/fuel_manager.h"
#include "game/missions/mission_board.h"
#include "game/missions/mission_module.h"
#include "game/missions/mission_object_component.h"
#include "game/missions/mission_registry_component.h"
#include "game/ship/cockpit/defence_system.h"
#include "game/ship/cockpit/fire_groups_manager.h"
#include "game/ship/flight/ship_game_module.h"
#include "game/ship_modules/module_rack.h"
#include "game/stations/modules/station_menu_host.h"
#include "game/stations/modules/station_missions_component.h"
#include "game/stationservices/ammo_store_interaction.h"
#include "game/stationservices/fuel_store_interaction.h"
#include "game/stationservices/market_interaction.h"
#include "game/stationservices/missions_interaction.h"
#include "game/stationservices/module_repair_store_interaction.h"
#include "game/stationservices/outfitting_interaction.h"
#include "game/stationservices/shipyard_interaction.h"
#include "platform/uikit/sui_movie.h"
#include "platform/uikit/sui_recorder.h"
#include "platform/uikit/sui_system.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/hex.h"
#include "src/core/xml/xml_document.h"
#include "tools/missiondump/mission_desk.h"
#include "tools/missiondump/mission_templates.h"
#include "tools/objectworld/object_world.h"
#include "tools/standin_combat/standin_combat.h"
#include "tools/standin_store/standin_market.h"
#include "tools/standin_store/standin_store.h"
#include "tools/stationplay/desk_mission_requests.h"
#include "tools/systemrender/render_doubles.h"
#include "tools/systemrender/rig_runtime.h"
#include "tools/webapi_standin/standin_session.h"

namespace {

// --- What the run prints -------------------------------------------------------------

// The printed lines, kept in order; the recent ones are what "expect"
// looks through.
struct Printer {
  // Each line is kept twice: out grows for the whole run and becomes the tool's output, while
  // recent is emptied by Play::Run between groups of expectations. Text that has to be found by
  // "expect" must therefore come through here and not be written to out directly.
  void Line(const std::string& text) {
    out << text << "\n";
    recent.push_back(text);
  }
  std::ostringstream out;
  std::vector<std::string> recent;
};

// A movie value as text: texts quoted, unsigned numbers with "u", objects
// as {name: value, ...} in field order, arrays as [a, b].
std::string Describe(const UIValueRef& v) {
  // A missing reference prints as "null", while a value of a type not listed below prints as
  // "undefined", so a script can tell the two apart. Arrays and objects call this function again
  // for their parts.
  if (!v) return "null";
  switch (v->Type()) {
    case kUIValueString:
      // The text is not escaped: a quote inside the string is printed as it stands, so an
      // expectation has to spell it the same way.
      return "\"" + std::string(v->AsStringA().Text()) + "\"";
    case kUIValueInt:
      return std::to_string(v->AsInt());
    case kUIValueUInt:
      return std::to_string(v->AsUInt()) + "u";
    case kUIValueBool:
      return v->AsBool() ? "true" : "false";
    case kUIValueFloat:
    case kUIValueNumber: {
      std::ostringstream out;
      // The stream's default format has six significant digits and drops trailing zeros: 0.25
      // prints as 0.25, 5.0 as 5 (the same as a whole number) and 1234567.0 as 1.23457e+06.
      // Expectations on large amounts have to use the shortened form.
      out << v->AsDouble();
      return out.str();
    }
    case kUIValueArrayType: {
      const auto* list = dynamic_cast<const UIValueArray*>(v.Get());
      std::string out = "[";
      for (uint32_t i = 0; list != nullptr && i < list->Count(); ++i) out += (i ? ", " : "") + Describe(list->At(i));
      return out + "]";
    }
    case kUIValueObjectType: {
      std::string out = "{";
      if (const auto* data = dynamic_cast<const UIDataObject*>(v.Get())) {
        for (uint32_t i = 0; i < data->FieldCount(); ++i) {
          out += std::string(i ? ", " : "") + data->FieldName(i) + ": " + Describe(data->FieldValue(i));
        }
      }
      return out + "}";
    }
    default:
      return "undefined";
  }
}

// --- The screens' movies -------------------------------------------------------------------

// Every movie is a tiny kit movie; its bridge takes every method the
// screens call and logs each call with its whole values in the kit's
// recorder.
constexpr const char* kCallPrefix = "call ";

class KitAllocator final : public sui::SysAllocator {
 public:
  void* Alloc(size_t size, size_t align) override {
    // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up:
    // 20 bytes at alignment 16 become (20 + 15) & ~15 = 32. The mask works for alignments that are
    // powers of two.
    return std::aligned_alloc(align, (size + align - 1) & ~(align - 1));
  }
  void Free(void* block, size_t, size_t) override { std::free(block); }
  // No block is ever resized here: the answer is null, and the old block stays allocated with its
  // contents unchanged.
  void* Realloc(void*, size_t, size_t, size_t) override { return nullptr; }
};

// Stands in for a movie's script side. It claims to be ready and to have whatever member is asked
// for, so a call is logged even when its name is misspelt. The calls go to the kit's recorder and
// not to the Printer; Play::PrintNew picks them up at the end of the frame by their "call "
// prefix. Within one frame they therefore come out after the sound, voice and state lines, which
// are printed at once.
class RecordingBridge final : public UICommunicationBridge {
 public:
  RecordingBridge(std::string movie, sui::Recorder* recorder) : movie_(std::move(movie)), recorder_(recorder) {}
  bool IsReadyForInvokes() const override { return true; }
  bool HasMember(const oSymbol&) const override { return true; }
  void Deliver(const oSymbol& name, const UIValueArray* arguments) override {
    // For a movie named Shop, a method SetCredits and one unsigned argument 5, the logged text is
    // "call Shop.SetCredits(5u)". With no argument array the brackets stay empty.
    std::string call = kCallPrefix + movie_ + "." + name.Text() + "(";
    for (uint32_t i = 0; arguments != nullptr && i < arguments->Count(); ++i) {
      call += (i ? ", " : "") + Describe(arguments->At(i));
    }
    recorder_->Log(sui::Entry::Kit, call + ")");
  }

 private:
  std::string movie_;
  sui::Recorder* recorder_;
};

// Accepts any movie name and answers with a definition of that name, so no list of the screens'
// movies has to be kept here. The same name later becomes the first part of the logged calls.
struct Definitions final : IUIMovieDefinitionSource {
  bool FindMovieDefinition(const char* name, UIMovieDefinition* out) override {
    out->name = name;
    out->flags = UIMovieDefinition::kOwnSize;
    return true;
  }
};

// Gives each movie a 16 by 16 definition with no content of its own and a RecordingBridge under
// the definition's name. The recorder is borrowed and must outlive the bridges; it is Play's
// recorder_.
struct Loader final : IUIMovieLoader {
  explicit Loader(sui::Recorder* recorder) : recorder_(recorder) {}
  bool LoadMovie(UIMovieInterface* target, std::unique_ptr<UIMovieView>* view,
                 std::unique_ptr<UICommunicationBridge>* bridge) override {
    sui::MovieData data;
    data.width = data.height = 16;
    auto* def = new sui::MovieDef(std::move(data), target->Definition().name + ".suim", sui::LoaderStates{});
    view->reset(UIMovieView::Create(def, 1.0f, 2.0f, false));
    // Lets go of the reference that came with the new definition, once the view has been made from
    // it. Releasing it before Create would hand the view a definition that may already be gone.
    def->Release();
    *bridge = std::make_unique<RecordingBridge>(target->Definition().name, recorder_);
    return *view != nullptr;
  }
  sui::Recorder* recorder_;
};

// --- The commander, its ship and the station --------------------------------------------------

// The commander's character: the store's commander id, the ship it flies
// and its fleet (the flown ship among them); the new ship of a shipyard
// trade is docked in place of the flown one by the run.
class StandInTrader final : public ComponentBase, public IPlayerCharacter, public IOwnedShips {
 public:
  static constexpr const char* kClassName = "StandInTrader";
  StandInTrader(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // The same list serves registering and clearing, told apart by the flag that is passed on. An
  // interface added to the class has to be added here as well, or the lookups by interface will
  // not find it.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
    RegisterInterface<IOwnedShips>(registry, this, clearing);
  }
  const std::vector<ShipSummary>& GetOwnedShips() const override { return fleet; }
  void AddOwnedShip(const ShipSummary& owned) override { fleet.push_back(owned); }
  bool RemoveOwnedShip(uint32_t shipId) override {
    // Removes all summaries with this id and answers whether there was at least one; an unknown id
    // leaves the fleet as it was and gives false.
    return std::erase_if(fleet, [&](const ShipSummary& owned) { return owned.id == shipId; }) != 0;
  }
  bool UpdateOwnedShip(uint32_t shipId, uint64_t marketId, uint64_t systemAddress) override {
    // Stops at the first ship with the id, which is enough as long as ids are unique in the fleet.
    // An unknown id changes nothing and gives false.
    for (ShipSummary& owned : fleet) {
      if (owned.id != shipId) continue;
      owned.lastMarketId = marketId;
      owned.lastSystemAddress = systemAddress;
      return true;
    }
    return false;
  }
  bool TakeNewShip(const std::shared_ptr<ShipRecord>& record, const GameObjectHandle& station) override {
    // The work is done by Play::HandOver, bound in MakeWorld. While no function is bound the ship
    // is refused.
    return handOver && handOver(record, station);
  }
  // The client's own view of the fleet, filled once from the store in MakeWorld and from then on
  // changed through the methods above. ClientFleet reads it for the "ships" and "agree" lines, so
  // a trade that reached just one side shows up as a difference there.
  std::vector<ShipSummary> fleet;
  std::function<bool(const std::shared_ptr<ShipRecord>&, const GameObjectHandle&)> handOver;
  GameObjectHandle GetCurrentShip() const override { return ship; }
  bool HasCommanderId() const override { return true; }
  uint64_t GetCommanderId() const override { return commanderId; }
  bool IsLocalCharacter() const override { return true; }
  const oStringA& GetCommanderName() const override { return name; }
  GameObjectHandle ship;
  uint64_t commanderId = 0;
  oStringA name;
};

// What the docked ship carries besides its hull (the combat set's ship,
// module rack and modules): its hull item and ship id, flown by the
// commander, landed at the station, with a main tank of 16 t and a
// reservoir of 0.5 t (levels as fractions of them) unless the hull has a
// fuel manager of its own (its data's first byte 1), and the hub its
// destruction is told through; its server clock is the session's.
class StandInDockedShip final : public ComponentBase,
                                public IShipControl,
                                public IShipDocking,
                                public IFuelTanks,
                                public IShipDestructionHub,
                                public oWeb::IServerTime {
 public:
  static constexpr const char* kClassName = "StandInDockedShip";
  StandInDockedShip(GameObject* owner, const void* data)
      : ComponentBase(owner, data), ownTanks_(data != nullptr && *static_cast<const uint8_t*>(data) == 1) {}
  ~StandInDockedShip() override { destroyed_.ReleaseLists(); }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<IShipDocking>(registry, this, clearing);
    // Left out for a hull with its own fuel manager, as otherwise two components of the same ship
    // would offer IFuelTanks and a lookup could end at the wrong one.
    if (!ownTanks_) RegisterInterface<IFuelTanks>(registry, this, clearing);
    RegisterInterface<IShipDestructionHub>(registry, this, clearing);
    RegisterInterface<oWeb::IServerTime>(registry, this, clearing);
  }
  // The clock is missing until DockShip sets it. Until then the ship reports an unsynchronised
  // clock and time 0, and a resync request does nothing.
  bool IsSynchronised() const override { return clock != nullptr && clock->IsSynchronised(); }
  uint64_t GetServerTime() override { return clock != nullptr ? clock->GetServerTime() : 0; }
  void RequestResync() override {
    if (clock != nullptr) clock->RequestResync();
  }
  SubscriberHub& DestructionHub() override { return destroyed_; }
  // Tells the hub's listeners the ship was destroyed.
  void Destroyed() {
    const GameObjectHandle ship = GetOwnerHandle();
    // Listeners receive the address of a pointer to the handle, so there are two steps to the
    // ship. Both are locals, so a listener has to copy the handle if it needs it after this call.
    const GameObjectHandle* argument = &ship;
    destroyed_.Run(&argument);
  }
  bool IsFlownByLocalPlayer() const override { return true; }
  bool IsLanded() const override { return true; }
  bool IsInsideStation() const override { return false; }
  bool IsApproaching() const override { return false; }
  bool IsLaunching() const override { return false; }
  GameObjectHandle GetStation() const override { return station; }
  float MainTankLevel() const override { return mainLevel; }
  float MainTankCapacity() const override { return 16.0f; }
  float ReservoirLevel() const override { return reservoirLevel; }
  float ReservoirCapacity() const override { return 0.5f; }
  // A full refuel sets both levels, while AddFuel below changes the main tank alone.
  void Refuel(const ItemHandle&) override { mainLevel = reservoirLevel = 1.0f; }
  void AddFuel(const ItemHandle&, float tons) override {
    // Tons become a fraction of the tank: at level 0.5, adding 4 t gives 0.5 + 4 / 16 = 0.75.
    // Adding 12 t would give 1.25 and is cut to 1.0, so the surplus is lost.
    mainLevel = std::min(1.0f, mainLevel + tons / MainTankCapacity());
  }
  GameObjectHandle station;
  ItemHandle hull;
  // All bits set until DockShip writes the ship's id. FleetText compares this id with the fleet's
  // to mark the flown ship.
  uint32_t shipId = ~0u;
  float mainLevel = 1.0f, reservoirLevel = 1.0f;
  oWeb::IServerTime* clock = nullptr;

 private:
  bool ownTanks_;
  SubscriberHub destroyed_;
};

// The ship's cargo rack module: a fixed number of units.
class StandInCargoRack final : public ComponentBase, public ICargoRack {
 public:
  static constexpr const char* kClassName = "StandInCargoRack";
  StandInCargoRack(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ICargoRack>(registry, this, clearing);
  }
  uint32_t GetCapacity() const override { return capacity; }
  // A default that FitHold overwrites with the script's capacity before the rack is attached to a
  // hold.
  uint32_t capacity = 16;
};

// The station object the ship is docked at, and its place: a body of the
// one system the world holds. Its presentation does nothing; its menu host
// is the world's, over the recording movies.
class StandInStationDock final : public ComponentBase, public ILocation, public IStation {
 public:
  static constexpr const char* kClassName = "StandInStationDock";
  // The station's body number in its system.
  static constexpr uint64_t kBody = 37;
  StandInStationDock(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IStation>(registry, this, clearing);
  }
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetVelocity(oVector4* out) const override { *out = oVector4(0.0f, 0.0f, 0.0f, 0.0f); }
  // The body number takes the top nine bits and the system address the 55 bits below, so the two
  // can be joined with OR as long as the system address stays under 2^55. MakeWorld sets the
  // system before the station goes live; until then the address names body 37 of system 0.
  uint64_t GetBodyAddress() const override { return (kBody << 55) | system; }

  // IStation.
  void PlayWelcome() override {}
  void SetIdle() override {}
  bool IsBusy() const override { return false; }
  void RequestVideo(uint16_t) override {}
  void ReleaseVideo(uint16_t) override {}
  bool IsVideoPlaying(uint16_t) const override { return false; }
  VideoWrapper* GetVideo(uint16_t) const override { return nullptr; }
  void SetScreensShown(bool) override {}
  bool AnyListenerActive() const override { return false; }
  void SetListenerFlag(bool) override {}
  void AddListener(IStationListener*) override {}
  void RemoveListener(IStationListener*) override {}
  void SetFlag(bool) override {}
  bool GetFlag() const override { return false; }
  void AddMovieReference(const oSymbol& movie) override {
    if (menu != nullptr) menu->AddMovieReference(movie);
  }
  void ReleaseMovieReference(const oSymbol& movie) override {
    if (menu != nullptr) menu->ReleaseMovieReference(movie);
  }
  bool IsMovieReady(const oSymbol& movie) const override { return menu != nullptr && menu->IsMovieReady(movie); }
  UIInterfaceRef* GetMovie(const oSymbol& movie) const override {
    return menu != nullptr ? menu->GetMovie(movie) : nullptr;
  }
  bool AnyListenerHoldingFocus() const override { return menu != nullptr && menu->AnyListenerHoldingFocus(); }
  void SetInputEnabled(bool enabled) override {
    if (menu != nullptr) menu->SetInputEnabled(enabled);
  }
  void AddInputListener(MenuInputListener* listener) override {
    if (menu != nullptr) menu->AddInputListener(listener);
  }
  void RemoveInputListener(MenuInputListener* listener) override {
    if (menu != nullptr) menu->RemoveInputListener(listener);
  }

  uint64_t system = 0;
  // Borrowed from Play, which owns the menu host and sets this before the station goes live. While
  // it is null the movie and input calls above do nothing, no movie is ready and none is returned.
  StationMenuHost* menu = nullptr;
};

// --- The screens' owner ---------------------------------------------------------------------

// What the screens find on their owner: the docked station, the state machine
// (transitions printed by name), the commander, the item database, the
// sounds and the station voice, the game flow's disconnect reports and the
// web API's session and clock.
class ScreenOwner final : public IActivityOwner,
                          public ICodeStateMachine,
                          public ICommanderDataService,
                          public IOwnerAudio,
                          public IStationVoice,
                          public IMainGameFlow,
                          public IPlayerService {
 public:
  explicit ScreenOwner(Printer* printer) : printer_(printer) {}
  // The station menu's machine the screens' records come from.
  void SetMenu(const StateMachineDefinition* menu, uint32_t bytes) {
    menu_ = menu;
    menuBytes_ = bytes;
  }

  // The owner is not a game object, so a screen finds a service on it just when MakeWorld has put
  // it there with Add.
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    auto it = services_.find(id);
    return it != services_.end() ? it->second : nullptr;
  }
  using IActivityOwner::LookupInterface;
  // The records' words and what they name lie in the menu machine's bytes.
  ActivityDataSpan DataSpan() const override { return {reinterpret_cast<const uint8_t*>(menu_), menuBytes_}; }
  template <class I>
  void Add(I* value) {
    services_[InterfaceIdFor<I>()] = value;
  }

  // ICodeStateMachine
  int32_t GetRunState() const override { return kRunning; }
  bool GoToStateByName(const char* name) override {
    // A name that the menu does not have is printed and refused here. A known one goes on to
    // GoToState, so each request prints one line, either "state NAME" or "state refused NAME".
    const StateRecord* state = menu_ != nullptr && name != nullptr ? menu_->FindState(name) : nullptr;
    if (state == nullptr) {
      printer_->Line(std::string("state refused ") + (name != nullptr ? name : ""));
      return false;
    }
    return GoToState(state);
  }
  // A state entry of the menu's machine, printed by name; anything else
  // is refused, as the machine refuses it.
  bool GoToState(const StateRecord* state) override {
    if (menu_ == nullptr || menu_->IndexOf(state) < 0) {
      printer_->Line("state refused");
      return false;
    }
    const char* name = state->name.Get();
    // Just the name is remembered. No activity of the new state is started, so the open screen
    // remains the one OpenScreen made until the script opens another or closes it.
    current_ = name != nullptr ? name : "";
    printer_->Line("state " + current_);
    return true;
  }
  const StateRecord* GetCurrentState() const override { return nullptr; }
  void Hold() override {}
  const char* GetCurrentStateName() const override { return current_.c_str(); }
  // ICommanderDataService
  uint32_t GetLocalUserId() const override { return 0; }
  uint64_t GetTalkSessionId() const override { return 0; }
  GameObjectHandle GetCommanderObject() const override { return commander; }
  std::vector<GameObjectHandle> GetPlayerObjects() const override { return {commander}; }
  // IOwnerAudio and IStationVoice
  void PostSoundEvent(const char* name) override { printer_->Line(std::string("sound ") + name); }
  void ServiceScreen(uint32_t kind, bool open) override {
    printer_->Line("voice screen " + std::to_string(kind) + (open ? " open" : " closed"));
  }
  void ServicePurchase(uint32_t kind) override { printer_->Line("voice purchase " + std::to_string(kind)); }
  void LawDone(uint32_t kind) override { printer_->Line("voice law " + std::to_string(kind)); }
  void RearmDone(uint32_t kind) override { printer_->Line("voice rearm " + std::to_string(kind)); }
  void RepairDone(uint32_t kind) override { printer_->Line("voice repair " + std::to_string(kind)); }
  void DecalSelected() override { printer_->Line("voice decal selected"); }
  // IMainGameFlow
  bool KeepsStartPosition() const override { return false; }
  bool IsOnline() const override { return true; }
  void ReportDisconnect(const oStringA& reason, int32_t type) override {
    // The report is printed and nothing else: the session and the open screen carry on, so a
    // script can expect the line and then go on testing.
    printer_->Line(std::string("Disconnect: ") + reason.Text() + " (" + std::to_string(type) + ")");
  }

  // IPlayerService
  GameObjectHandle GetLocalCharacter() const override { return commander; }
  GameObjectHandle GetLocalShip() const override { return ship; }
  using IPlayerService::GetLocalCharacter;

  GameObjectHandle commander, ship;

 private:
  Printer* printer_;
  const StateMachineDefinition* menu_ = nullptr;
  uint32_t menuBytes_ = 0;
  std::string current_;
  std::map<InterfaceId, void*> services_;
};

// --- The script ----------------------------------------------------------------------------------

std::vector<std::string> Words(const std::string& line) {
  // Splits at white space with no quoting, so one argument cannot hold a space. The text of
  // "expect" is therefore cut from the raw line instead.
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Accepts a decimal number that fills the whole text. "12" and "-3" pass; an empty text, "12x" and
// "1.5" fail, as does a number too large for 64 bits. The output is left alone on failure, so a
// caller's default survives.
bool WholeNumber(const std::string& text, int64_t* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so a value left by an earlier
  // call would make a good number fail.
  errno = 0;
  const long long n = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || end == nullptr || *end != '\0') return false;
  *value = n;
  return true;
}

bool Decimal(const std::string& text, double* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const double n = std::strtod(text.c_str(), &end);
  // Comparing n with itself is false for NaN alone, so "nan" is refused. "inf" gets through, and
  // the callers that take a bounded amount stop it with their own range check.
  if (errno != 0 || end == nullptr || *end != '\0' || !(n == n)) return false;
  *value = n;
  return true;
}

// An event's value: the numbers, or one object of the key=value pairs.
bool EventValue(const std::vector<std::string>& words, UIValueRef* value, std::string* error) {
  // The first two words are "event" and its name. Without further words the value stays a null
  // reference, which is not the same as an empty array.
  if (words.size() <= 2) return true;
  UIRef<UIValueArray> arguments = UIValueArray::Create();
  // The first argument fixes the form for all of them: "1 qty=2" and "qty=2 1" both fail in the
  // loop below.
  const bool pairs = words[2].find('=') != std::string::npos;
  UIRef<UIValueObject> object = pairs ? UIValueObject::Create() : UIRef<UIValueObject>();
  for (size_t i = 2; i < words.size(); ++i) {
    const size_t eq = words[i].find('=');
    if ((eq != std::string::npos) != pairs) {
      *error = "an event's arguments are all numbers or all key=value pairs";
      return false;
    }
    int64_t n = 0;
    std::string number = pairs ? words[i].substr(eq + 1) : words[i];
    // "0.25": a number with a fraction, as a movie sends an amount.
    double fraction = 0.0;
    // The decimal point alone chooses the type: "2.0" is sent as a number and "2" as an integer.
    // This matters where a screen checks the type of what its movie sends.
    if (number.find('.') != std::string::npos) {
      if (!Decimal(number, &fraction)) {
        *error = "'" + number + "' is not a number";
        return false;
      }
      if (pairs) {
        object->Set(oStringA(words[i].substr(0, eq).c_str()), UIValue::MakeNumber(fraction));
      } else {
        arguments->Append(UIValue::MakeNumber(fraction));
      }
      continue;
    }
    // "7u": an unsigned number, as a movie sends an item's id.
    const bool unsignedNumber = number.size() > 1 && number.back() == 'u';
    if (unsignedNumber) number.pop_back();
    // The range depends on the type. "4294967295u" is accepted, while "4294967295" without the
    // suffix is beyond INT32_MAX and fails, as does "-1u". The check must come before the casts
    // below, which would otherwise cut the value without a word.
    if (!WholeNumber(number, &n) || n < (unsignedNumber ? 0 : INT32_MIN) ||
        n > (unsignedNumber ? int64_t{UINT32_MAX} : int64_t{INT32_MAX})) {
      *error = "'" + number + "' is not a whole number";
      return false;
    }
    // A pair named "uid" becomes unsigned without the suffix: "uid=5" is sent as 5u. It has
    // already passed the signed range check, so an id above 2147483647 still needs its "u".
    const UIValueRef v = unsignedNumber || (n >= 0 && pairs && words[i].substr(0, eq) == "uid")
                             ? UIValue::MakeUInt(static_cast<uint32_t>(n))
                             : UIValue::MakeInt(static_cast<int32_t>(n));
    if (pairs) {
      object->Set(oStringA(words[i].substr(0, eq).c_str()), v);
    } else {
      arguments->Append(v);
    }
  }
  // Pairs travel as one object inside the argument array: "event Buy id=7 qty=2" gives [{id: 7,
  // qty: 2}], whereas "event Buy 7 2" gives [7, 2].
  if (pairs) arguments->Append(object);
  *value = UIValueRef(arguments);
  return true;
}

// --- The run -------------------------------------------------------------------------------------

class Play : public object_world::ObjectWorld {
 public:
  Play(const StationPlayOptions& options, Printer* printer)
      : options_(options), printer_(printer), owner_(printer), loader_(&recorder_) {}

  // Returns false with a reason at the first line that fails and does not try the rest. What was
  // printed up to then stays in the Printer.
  bool Run(std::string* error) {
    std::ifstream in(options_.script);
    if (!in) {
      *error = "the script '" + options_.script + "' cannot be read";
      return false;
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // One index runs through both loops, so the line that ends the first loop is the first one of
    // the second. A start line further down, such as "credits 5" after "open market", reaches
    // ScriptLine and fails there as unknown.
    size_t at = 0;
    // The starting lines come before the world.
    for (; at < lines.size(); ++at) {
      const std::vector<std::string> words = Words(lines[at]);
      if (words.empty() || words[0][0] == '#') continue;
      if (words[0] != "credits" && words[0] != "cargo" && words[0] != "capacity" && words[0] != "fuel") break;
      printer_->Line("> " + lines[at]);
      if (!StartingLine(words, error)) return Fail(at, error);
    }
    if (!MakeWorld(error)) return false;
    // The echoed start lines and the "docked at" line are dropped from what expectations see,
    // though they stay in the output.
    printer_->recent.clear();
    bool afterExpectation = false;
    for (; at < lines.size(); ++at) {
      const std::vector<std::string> words = Words(lines[at]);
      if (words.empty() || words[0][0] == '#') continue;
      // Expectations look at what was printed since the ones before them
      // (a reply may come in while its event is handed over or later).
      const bool expectation = words[0] == "expect";
      // With "event, expect A, expect B, event", both expectations search the same lines, since
      // the clearing waits for the next line that is not an expectation. It has to happen before
      // that line runs, or its own output would be lost.
      if (!expectation && afterExpectation) printer_->recent.clear();
      afterExpectation = expectation;
      printer_->Line("> " + lines[at]);
      if (!ScriptLine(words, lines[at], error)) return Fail(at, error);
    }
    CloseScreen();
    return true;
  }

  // Runs after a finished script and after a failed setup alike, so TakeDown cannot assume that
  // any given part exists.
  ~Play() override { TakeDown(); }

 private:
  bool Fail(size_t at, std::string* error) {
    *error = "line " + std::to_string(at + 1) + ": " + *error;
    return false;
  }

  // Just notes the values; MakeWorld applies them. A repeated credits, capacity or fuel line
  // replaces the earlier one, while cargo lines add up.
  bool StartingLine(const std::vector<std::string>& words, std::string* error) {
    int64_t n = 0;
    if (words[0] == "credits" && words.size() == 2 && WholeNumber(words[1], &n) && n >= 0) {
      startCredits_ = n;
      return true;
    }
    if (words[0] == "capacity" && words.size() == 2 && WholeNumber(words[1], &n) && n >= 0 && n <= 100000) {
      capacity_ = static_cast<uint32_t>(n);
      return true;
    }
    double tons = 0.0;
    if (words[0] == "fuel" && words.size() == 2 && Decimal(words[1], &tons) && tons >= 0.0 && tons <= 16.0) {
      startFuel_ = static_cast<float>(tons);
      return true;
    }
    if (words[0] == "cargo" && (words.size() == 3 || (words.size() == 4 && words[3] == "stolen")) &&
        WholeNumber(words[2], &n) && n > 0 && n <= 100000) {
      startCargo_.push_back({words[1], static_cast<uint32_t>(n), words.size() == 4});
      return true;
    }
    *error = "expected 'credits N', 'capacity N', 'fuel TONS' or 'cargo NAME QTY [stolen]'";
    return false;
  }

  // Builds the run in order of dependence and stops at the first part that fails. The flags and
  // owning pointers set along the way tell TakeDown what was started, so a new step needs its own
  // mark and its own undoing there.
  bool MakeWorld(std::string* error) {
    // The kit, the values, the jobs and the UI.
    sui::Install(&recorder_);
    installed_ = true;
    if (!Start(error)) return false;
    // The store: the pilot seed with the stand-in market and the script's start.
    std::unique_ptr<standin_store::Store> seed = standin_store::Store::Load(options_.pilotSeed, error);
    if (seed == nullptr) return false;
    // The seed is loaded into a store of its own and edited as a snapshot. The store of the run is
    // made from the edited copy further down, so changes to the pilot's credits, cargo or modules
    // must come before that point.
    standin_store::StoreData start = seed->Snapshot();
    if (start.commanders.empty()) {
      *error = "the pilot seed has no commander";
      return false;
    }
    std::vector<standin_store::StoredNews> news;
    if (!standin_store::ReadMarketFile(options_.market, &start.market, &news, error, &start.shipyard)) return false;
    standin_store::StoredCommander& pilot = start.commanders[0];
    commanderId_ = pilot.id;
    // A seed ship without modules has those a new ship of its hull has.
    if (const standin_store::StoredHull* seedHull = start.shipyard.FindHull(FieldText(pilot.ship, "name"));
        seedHull != nullptr && !HasModules(pilot.ship)) {
      standin_store::FitHullModules(start, *seedHull, pilot.ship);
    }
    // A start value of -1 means there was no credits line, so "credits 0" really does start the
    // pilot with nothing.
    if (startCredits_ >= 0) pilot.credits = startCredits_;
    if (!startCargo_.empty()) {
      // One cargo line in the script is enough to discard the seed's whole cargo; the two are not
      // merged.
      pilot.cargo.clear();
      for (const StartLine& line : startCargo_) {
        // Owner 0 is what makes a line stolen. ClientHold and StoreHold count any owner other than
        // the commander as stolen.
        pilot.cargo.push_back({line.name, line.qty, line.stolen ? uint64_t{0} : commanderId_, 0});
      }
    }
    store_ = std::make_unique<standin_store::Store>(start);

    if (!sui::System::Init(&allocator_, sui::RootHeapDesc{}) || !UIValuePool::Create(128)) {
      *error = "the UI kit did not start";
      return false;
    }
    kit_ = true;
    // The flag takes the result of the acquire alone, so if the workers then fail to start,
    // TakeDown still releases the job system.
    jobs_ = JobSystem::Acquire(4);
    if (!jobs_ || JobSystem::Instance()->StartWorkers(nullptr, 0, 3, nullptr) == 0) {
      *error = "the job system did not start";
      return false;
    }
    // The ships and their modules stand on kinematic rigs: the model kinds
    // (headless), the animation services and the kinematics module start
    // before the sets mount.
    rigs_ = std::make_unique<systemrender::RigRuntime>();
    if (!rigs_->Start(nullptr, error)) return false;
    ui_ = std::make_unique<UserInterfaceServices>();
    ui_->SetDisplayToken(1);
    if (!ui_->Setup(&definitions_, nullptr, 1280, 720, {}, &loader_)) {
      *error = "the UI services did not start";
      return false;
    }
    host_ = std::make_unique<StationMenuHost>(ui_.get());

    // The item database over the stand-in item set.
    if (!RegisterItemDatabaseTypes()) {
      *error = "the item types did not register";
      return false;
    }
    itemTypes_ = true;
    oStringA root;
    NormalisePath(root, oStringA(options_.itemsRoot.c_str()));
    items_ = std::make_unique<ItemDatabase>(root, systemrender::kRigSharedItemData);
    items_->LoadInstanceOverlays();
    if (!items_->BuildDatabaseNow(nullptr, 1)) {
      *error = "the item database over '" + options_.itemsRoot + "' could not be built";
      return false;
    }
    global_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(items_.get()));

    // The combat set the docked ship's hull comes from, as the combat
    // world mounts it: the ship and module component types, the fuel and
    // cargo types, then the set and its module tables; the game phases the
    // modules' heat and the cargo pass run in.
    ShipGameModule::RegisterGameComponentTypes();
    FuelManagerModule::Register();
    RegisterCargoModule();
    shipTypes_ = true;
    shipSide_ = std::make_unique<ShipSideTypes>();
    if (MountPack(options_.combat) != 2) {
      *error = "the combat set '" + options_.combat + "' did not load: " + Note();
      return false;
    }
    // The station's menu machine, from the stand-in base's station: the
    // screens' classes bound as the base loads, and their records.
    MakeScreenTypes();
    if (MountPack(options_.base, 2) != 2) {
      *error = "the stand-in base '" + options_.base + "' did not load: " + Note(2);
      return false;
    }
    if (!FindMenu(error)) return false;
    tables_ = std::make_unique<standin_combat::CombatTables>(node_);
    global_.Register(InterfaceIdFor<IModuleTables>(), static_cast<IModuleTables*>(tables_.get()));
    global_.Register(InterfaceIdFor<GamePhaseHubA>(), &hubA_);
    global_.Register(InterfaceIdFor<GamePhaseHubC>(), &hubC_);

    // The session with the stand-in web API over the store.
    webapi_standin::StandIn::Options web;
    // The web API and the mission desk below work on this one store, so a purchase and a mission
    // reward change the same credits. The "agree" lines compare the client with it.
    web.store = store_.get();
    web.news = news;
    web.fixtures = options_.fixtures;
    session_ = std::make_unique<webapi_standin::StandInSession>(web, "stationplay");
    // The server clock moves only when the script says so.
    session_->time.SetMicrosecondClock(&Play::ClockMicros);
    if (!session_->WaitForLogin()) {
      *error = "the stand-in web API did not log the commander in";
      return false;
    }

    // The missions: the mission module, the island server's desk over the
    // templates answering in process, the one star system the station lies
    // in, and the services the mission objects and the registry find.
    std::vector<missiondump::MissionTemplate> templates;
    if (!missiondump::ReadTemplateFolder(options_.missions, templates, error)) return false;
    RegisterMissionModule();
    missionModule_ = true;
    // The desk's lines are printed with "server " in front, which keeps them apart from the
    // client's own requests and replies in the output. The lambdas use session_ and printer_
    // through this object, so TakeDown drops missions_ before session_.
    missions_ = std::make_unique<DeskMissionRequests>(
        missiondump::MissionDesk(std::move(templates)), store_.get(), [this] { return session_->time.GetServerTime(); },
        [this](const std::string& line) { printer_->Line("server " + line); });
    starSystem_ = std::make_unique<StarSystem>(nullptr, SystemRequestRef(), 0);
    starSystem_->SetGenerated(2);
    starSystem_->Link();
    kilnstar_ = std::make_unique<systemrender::SingleSystemKilnstar>(starSystem_.get());
    global_.Register(InterfaceIdFor<IKilnstar>(), static_cast<IKilnstar*>(kilnstar_.get()));
    global_.Register(InterfaceIdFor<IMissionServerRequests>(), static_cast<IMissionServerRequests*>(missions_.get()));
    global_.Register(InterfaceIdFor<IMainGameFlow>(), static_cast<IMainGameFlow*>(&owner_));
    global_.Register(InterfaceIdFor<IPlayerService>(), static_cast<IPlayerService*>(&owner_));
    global_.Register(InterfaceIdFor<oWeb::IServerTime>(), static_cast<oWeb::IServerTime*>(&session_->time));

    // The client's root with the mission registry; below it the commander,
    // its ship (the ship's rack below that) and the station.
    // A component by its class name, or by its class key where it has one
    // of its own.
    struct Part {
      const char* name;
      std::vector<char> data;
      uint32_t key = 0;
    };
    auto prototype = [&](const char* name, std::initializer_list<Part> components) {
      auto p = std::make_unique<ObjectPrototype>(name);
      for (const Part& c : components) {
        const auto size = static_cast<uint32_t>(c.data.size());
        if (c.key != 0) {
          p->AddComponentByKey(c.key, c.data.data(), size);
        } else {
          p->AddComponent(c.name, c.data.data(), size);
        }
      }
      // The list owns the prototypes and the caller gets a plain pointer. It stays good as the
      // list grows, since the list holds pointers and not the prototypes themselves.
      prototypes_.push_back(std::move(p));
      return prototypes_.back().get();
    };
    // Copies a component's data record byte for byte, which holds for plain records without
    // pointers to own memory or constructors that matter.
    const auto bytes = [](const auto& value) {
      std::vector<char> out(sizeof value);
      std::memcpy(out.data(), &value, sizeof value);
      return out;
    };
    const std::vector<char> none(4, 0);
    const MissionRegistryData registryData{kMissionTimeout};
    MissionObjectData shipKind;
    shipKind.objectKind = MissionObjectComponent::kShip;
    MissionObjectData stationKind;
    stationKind.objectKind = MissionObjectComponent::kStation;
    ObjectPrototype* clientRoot =
        prototype("StandInClientRoot",
                  {{MissionRegistryComponent::kClassName, bytes(registryData), MissionRegistryComponent::kClassKey}});
    ObjectPrototype* commander = prototype("StationPlayCommander", {{"GenericParamsComponent", none},
                                                                    {StandInTrader::kClassName, none},
                                                                    {MarketStatsComponent::kClassName, none}});
    // Kept in a member because HullPrototype needs the same record again for hulls that are first
    // docked later, when this method has long returned.
    shipKind_ = bytes(shipKind);
    rackPrototype_ = prototype("StandInCargoRack", {{StandInCargoRack::kClassName, none}});
    // The docked ships' place, as the client's ships are under their
    // location: what the root's children offer is found past a ship's
    // ancestors, so a module of one ship directly under the root found the
    // parts of another (a fuel manager a power plant then burned from
    // after that ship had gone).
    ObjectPrototype* space = prototype("StandInDockSpace", {{"GenericParamsComponent", none}});
    ObjectPrototype* station =
        prototype("StandInStation",
                  {{StandInStationDock::kClassName, none},
                   {StationMissionsComponent::kClassName, none},
                   {StationMissionBoard::kClassName, none},
                   {MissionObjectComponent::kClassName, bytes(stationKind), MissionObjectComponent::kClassKey}});
    // Parents are created before their children, as each child needs its parent's handle. The
    // objects are not live yet, which leaves room to set the names, the fleet and the station's
    // system first.
    root_ = factory_->CreateFromPrototype(*clientRoot, true, GameObjectHandle());
    commander_ = factory_->CreateFromPrototype(*commander, true, root_);
    station_ = factory_->CreateFromPrototype(*station, true, root_);
    space_ = factory_->CreateFromPrototype(*space, true, root_);
    // What the names and the station's place are made of, before they go
    // live: the pilot, its fleet and the station's system; then the ship
    // the store's record says the pilot flies.
    owner_.commander = commander_;
    StandInTrader* trader = Trader();
    trader->commanderId = commanderId_;
    trader->name = oStringA(pilot.name.c_str());
    trader->handOver = [this](const std::shared_ptr<ShipRecord>& record, const GameObjectHandle& at) {
      return HandOver(record, at);
    };
    for (ComponentBase* component : GameObject::FromHandle(station_)->Components()) {
      if (auto* dock = dynamic_cast<StandInStationDock*>(component)) {
        dock->system = starSystem_->Address().Value();
        dock->menu = host_.get();
      }
    }
    const std::string flownName = FieldText(pilot.ship, "name");
    const uint32_t flownId = static_cast<uint32_t>(std::strtoul(FieldText(pilot.ship, "id").c_str(), nullptr, 10));
    const ItemHandle flownHull = items_->FindItemByName(oStringA(flownName.c_str()));
    if (!flownName.empty() && flownHull.IsEmpty()) {
      *error = "the item set has no hull '" + flownName + "'";
      return false;
    }
    // This makes and keeps the hull's prototype, so the check also covers DockShip, which uses the
    // result without testing it.
    if (HullPrototype(flownHull) == nullptr) {
      *error = "the combat set has no ship '" + flownName + "'";
      return false;
    }
    if (!flownName.empty()) {
      // The store keeps the flown ship apart from the others, while the client's fleet holds them
      // all in one list, so the flown one is added here with the station as its market.
      trader->fleet.push_back({oStringA(flownName.c_str()), station_.GetId(), starSystem_->Address().Value(), flownId});
    }
    for (const standin_store::StoredShipSummary& stored : pilot.ships) {
      trader->fleet.push_back(
          {oStringA(stored.name.c_str()), stored.lastMarketId, stored.lastSystemAddress, stored.id});
    }
    for (const GameObjectHandle& h : {root_, commander_, station_, space_}) {
      if (GameObject* object = GameObject::FromHandle(h)) object->GoLive();
    }
    DockShip(flownHull, flownId, StoredShipRecord(pilot.ship));
    if (!PlayFramesUntil([&] {
          return root_.IsLive() && commander_.IsLive() && ship_.IsLive() && rack_.IsLive() && station_.IsLive() &&
                 space_.IsLive() && ModulesLive();
        })) {
      *error = "the commander, its ship (with its modules) and the station did not go live: " + ReadinessOf(ship_) +
               ModulesReadiness();
      return false;
    }
    StandInDockedShip* docked = Docked();
    // The script gives tons and the tank keeps a fraction: "fuel 8" becomes 8 / 16 = 0.5. The wait
    // above is needed first, because Docked finds the component through an interface of the live
    // ship.
    docked->mainLevel = startFuel_ / docked->MainTankCapacity();
    FitHold();
    RestoreModuleStates();

    // The wallet and the hold as the commander's record gives them.
    const standin_store::StoredCommander now = store_->Snapshot().commanders[0];
    // The wallet gets its balance as reply text and parses it itself, so no separate setter is
    // needed. 500 credits arrive as "<reply><credits>500</credits></reply>".
    Wallet()->ReadBalanceReply(
        oStringA::FromFormat("<reply><credits>%lld</credits></reply>", static_cast<long long>(now.credits)));
    // The hold takes the record's lines as the web API's inventory.
    oArray<CommodityLine> lines;
    for (const standin_store::StoredCargo& line : now.cargo) {
      if (items_->FindItem(line.commodity.c_str()).IsEmpty()) {
        *error = "the item set has no '" + line.commodity + "'";
        return false;
      }
      // The hold counts units and the store counts lines with a quantity, so a line of 5 is split
      // into five single units. ClientHold adds them up again by counting entries.
      for (uint32_t i = 0; i < line.qty; ++i) {
        CommodityLine unit;
        unit.ownerId = line.owner;
        unit.commodityName = oStringA(line.commodity.c_str());
        unit.itemName = unit.commodityName;
        // The line's value is shared out by whole-number division: 100 over 5 units gives 20 each,
        // and 100 over 3 gives 33 each, with the remaining 1 dropped.
        unit.value = line.qty != 0 ? static_cast<int32_t>(line.value / line.qty) : 0;
        lines.Append(unit);
      }
    }
    Hold()->SyncWithInventory(lines, true, false);
    // The object world's own frame runs here, not Play's, so the session and the UI stand still
    // and nothing is printed before the docked line.
    ObjectWorld::Frame();

    // From here on the screens find their services on the owner. The station's interfaces are
    // fetched now because the wait above has made sure that it is live.
    owner_.Add<IStation>(station_.GetInterface<IStation>());
    owner_.Add<ICodeStateMachine>(&owner_);
    owner_.Add<ICommanderDataService>(&owner_);
    owner_.Add<IItemDatabase>(static_cast<IItemDatabase*>(items_.get()));
    owner_.Add<IOwnerAudio>(&owner_);
    owner_.Add<IStationVoice>(&owner_);
    owner_.Add<IMainGameFlow>(&owner_);
    owner_.Add<oWeb::IWebApiLogin>(&session_->login);
    owner_.Add<oWeb::IServerTime>(&session_->time);
    owner_.Add<IMissionBoard>(station_.GetInterface<IMissionBoard>());
    printer_->Line("docked at StandInStation: commander " + std::to_string(commanderId_));
    return true;
  }

  void MakeScreenTypes() {
    marketType_ = std::make_unique<ActivityType<MarketInteraction>>(MarketInteraction::kClassName,
                                                                    StationInteraction::kPoolElements);
    fuelType_ = std::make_unique<ActivityType<FuelStoreInteraction>>(FuelStoreInteraction::kClassName,
                                                                     StationInteraction::kPoolElements);
    missionsType_ = std::make_unique<ActivityType<MissionsInteraction>>(MissionsInteraction::kClassName,
                                                                        StationInteraction::kPoolElements);
    shipyardType_ = std::make_unique<ActivityType<ShipPurchaseStoreInteraction>>(
        ShipPurchaseStoreInteraction::kClassName, StationInteraction::kPoolElements);
    outfittingType_ = std::make_unique<ActivityType<OutfittingInteraction>>(OutfittingInteraction::kClassName,
                                                                            StationInteraction::kPoolElements);
    rearmType_ = std::make_unique<ActivityType<AmmoStoreInteraction>>(AmmoStoreInteraction::kClassName,
                                                                      StationInteraction::kPoolElements);
    repairType_ = std::make_unique<ActivityType<ModuleRepairStoreInteraction>>(ModuleRepairStoreInteraction::kClassName,
                                                                               StationInteraction::kPoolElements);
  }

  // The machine the base's "StandInStation" names as its "StationMenu"
  // (its machine host's entry), as loaded.
  bool FindMenu(std::string* error) {
    const ObjectPrototype* station = source_->FindPrototype(oStringA("StandInStation"));
    const char* name = nullptr;
    for (size_t i = 0; station != nullptr && i < station->Components().size() && name == nullptr; ++i) {
      const ObjectPrototype::ComponentEntry& entry = station->Components()[i];
      // An entry with fewer bytes than the record is passed over, since the data is read below as
      // a StateMachineHostData and would otherwise be read past its end.
      if (std::strcmp(entry.className.Text(), "StateMachineHost") != 0 ||
          entry.dataBytes < sizeof(StateMachineHostData)) {
        continue;
      }
      const auto* host = reinterpret_cast<const StateMachineHostData*>(entry.data.Get());
      const StateMachineHostEntryData* list = host->entries.Get();
      for (uint32_t e = 0; list != nullptr && e < host->count && name == nullptr; ++e) {
        const char* entryName = list[e].name.Get();
        // The entry's name is compared without regard to case, and the first match ends both
        // loops.
        if (entryName != nullptr && oStringA::EqualsNoCase(oStringA(entryName), oStringA(kMenuEntry)))
          name = list[e].definitionName.Get();
      }
    }
    uint32_t bytes = 0;
    // The qualifier is needed: Play has a member definitions_ of its own for the movies, which
    // hides the object world's state machine definitions.
    menu_ = name != nullptr ? ObjectWorld::definitions_->FindDefinition(name, nullptr, &bytes) : nullptr;
    if (menu_ == nullptr) {
      *error = std::string("the stand-in base's StandInStation names no loaded machine as its ") + kMenuEntry;
      return false;
    }
    owner_.SetMenu(menu_, bytes);
    return true;
  }

  // The commander's character (found before the commander goes live).
  StandInTrader* Trader() const {
    GameObject* commander = GameObject::FromHandle(commander_);
    if (commander == nullptr) return nullptr;
    for (ComponentBase* component : commander->Components()) {
      if (auto* trader = dynamic_cast<StandInTrader*>(component)) return trader;
    }
    return nullptr;
  }
  // A field that is missing and one that is empty look the same to the caller, both being an empty
  // text.
  static std::string FieldText(const standin_store::ShipFields& ship, const char* name) {
    const auto it = ship.find(name);
    return it != ship.end() ? it->second : std::string();
  }

  // The docked ship's prototype for a hull: the combat set's ship of the
  // hull's name (its ship, rig, module rack and hit layouts as the set
  // gives them) with the stand-in parts after its own components (null
  // when the set has no such ship). Made once a hull.
  const ObjectPrototype* HullPrototype(const ItemHandle& hull) {
    if (hull.IsEmpty()) return nullptr;
    const std::string name = hull.GetName().Text();
    // Ships are created from the kept prototype, so a hull docked twice shares one. The entries
    // are owned by hulls_ and are cleared in TakeDown only after the objects have gone.
    if (auto it = hulls_.find(name); it != hulls_.end()) return it->second.get();
    const ObjectPrototype* found = source_->FindPrototype(oStringA(name.c_str()));
    if (found == nullptr) return nullptr;
    auto made = std::make_unique<ObjectPrototype>(found->Name());
    made->SetRoleValues(found->RoleForThird(), found->RoleOtherwise());
    bool ownTanks = false;
    for (const ObjectPrototype::ComponentEntry& entry : found->Components()) {
      made->AddLoadedComponent(entry);
      ownTanks = ownTanks || entry.classKey == FuelManager::kClassKey ||
                 std::strcmp(entry.className.Text(), FuelManager::kClassName) == 0;
    }
    for (const ObjectPrototype::SetupRecord& record : found->SetupRecords()) made->AddLoadedSetupRecord(record);
    const std::vector<char> none(4, 0);
    std::vector<char> docked(4, 0);
    // This is the byte that the StandInDockedShip constructor reads: 1 keeps its tanks from being
    // registered.
    docked[0] = ownTanks ? 1 : 0;
    // If a part cannot be added the half-made prototype is dropped and not kept, so a later call
    // starts over and does not find an incomplete one.
    if (!made->AddComponent(oStringA(StandInDockedShip::kClassName), docked.data(), 4) ||
        !made->AddComponent(oStringA(CargoHold::kClassName), none.data(), 4) ||
        !made->AddComponentByKey(MissionObjectComponent::kClassKey, shipKind_.data(),
                                 static_cast<uint32_t>(shipKind_.size()))) {
      return nullptr;
    }
    return (hulls_[name] = std::move(made)).get();
  }
  // The object's readiness text (what it waits for), or "gone".
  static std::string ReadinessOf(const GameObjectHandle& object) {
    const GameObject* game = GameObject::FromHandle(object);
    return game != nullptr ? std::string(game->ReadinessText().Text()) : std::string("gone");
  }
  // What each slot's module waits for: "; Hardpoint1: Waiting for ...".
  std::string ModulesReadiness() const {
    std::string out;
    const auto* modules = ship_.GetInterface<IModuleProvider>();
    for (uint32_t i = 0; modules != nullptr && i < modules->SlotCount(); ++i) {
      const GameObjectHandle module = modules->LatestModuleInSlot(i);
      if (module.IsSet() && !module.IsLive()) {
        out += "; " + std::string(modules->SlotName(i).Text()) + ": " + ReadinessOf(module);
      }
    }
    return out;
  }
  // Every module the docked ship's rack has made is live.
  bool ModulesLive() const {
    const auto* modules = ship_.GetInterface<IModuleProvider>();
    // A rack that is missing or not ready counts as not live, so the waits go on. Without this, a
    // ship whose modules have not been made yet would look finished. Empty slots do not hold
    // anything up.
    if (modules == nullptr || !modules->IsReady()) return false;
    for (int32_t i = modules->GetFirstModuleIndex(); i <= modules->GetLastModuleIndex(); ++i) {
      const GameObjectHandle module = modules->GetModuleHandle(i);
      if (module.IsSet() && !module.IsLive()) return false;
    }
    return true;
  }

  // Whether the stored ship has a module in any slot.
  static bool HasModules(const standin_store::ShipFields& ship) {
    // Module fields have the form "modules.SLOT.module.name". The size test is strict, so the slot
    // name in the middle has at least one letter and the head and tail cannot overlap. The value
    // is not looked at: a slot stored with an empty module name still counts as having modules.
    const std::string head = "modules.", tail = ".module.name";
    return std::any_of(ship.begin(), ship.end(), [&](const auto& field) {
      return field.first.size() > head.size() + tail.size() && field.first.compare(0, head.size(), head) == 0 &&
             field.first.compare(field.first.size() - tail.size(), tail.size(), tail) == 0;
    });
  }
  // The store's ship as the client reads a ship element (its modules with
  // their state; null when the element does not parse).
  static std::shared_ptr<ShipRecord> StoredShipRecord(const standin_store::ShipFields& ship) {
    XmlDocument document;
    // The ship is written as XML and read back by the client's reader, so the record has the shape
    // the client gets from the web API. If this gives null, DockShip leaves the rack with the
    // hull's default modules.
    const std::string xml = standin_store::ShipElement(ship, "ship");
    if (!document.Parse(xml.c_str(), xml.size(), nullptr) || document.Root() == nullptr) return nullptr;
    auto record = std::make_shared<ShipRecord>();
    ReadShipRecord(document.GetRootRef(), *record, ~0u);
    return record;
  }
  // The record's modules as the rack's explicit loadout: one entry a slot,
  // an entry without an item leaving its slot empty.
  static ShipLoadoutRef LoadoutOf(const ShipModuleBlock& modules) {
    // The array is made with new and handed to the loadout, and nothing here deletes it
    // afterwards.
    auto* list = new oArray<ShipLoadoutEntry>();
    for (const ShipModuleEntry& module : modules.entries) {
      ShipLoadoutEntry entry;
      entry.source = 1;
      entry.slotName = module.slotName;
      entry.hasModule = !module.moduleName.IsEmpty();
      entry.itemName = module.moduleName;
      entry.id = module.moduleId;
      entry.value = module.value;
      entry.excess = module.excess;
      entry.clip = module.ammoClip;
      entry.hopper = module.ammoHopper;
      entry.health = module.health;
      entry.on = module.on;
      entry.priority = module.priority;
      entry.free = module.free;
      list->Append(entry);
    }
    return ShipLoadoutRef(ShipLoadout::Create(list));
  }

  // A ship of the hull, flown by the commander and docked at the station,
  // under the client's root with its rack below it; both go live. Its
  // module rack is filled from the record's modules (the hull's defaults
  // for slots the record does not name), whose state goes to the modules
  // once they are live (RestoreModuleStates). It is the commander's ship
  // and the screens' from now on.
  void DockShip(const ItemHandle& hull, uint32_t shipId, const std::shared_ptr<ShipRecord>& record) {
    // The hull must have a prototype, which both callers check beforehand. The previous ship is
    // not killed here; this method just makes the new one and points the commander and the
    // screens' owner at it.
    ship_ = factory_->CreateFromPrototype(*HullPrototype(hull), true, space_);
    savedModules_ = record != nullptr ? record->modules : nullptr;
    // The loadout has to be set between creation and GoLive, so that the rack fills its slots from
    // it and not from the defaults. A record without entries leaves the defaults in place.
    if (savedModules_ != nullptr && !savedModules_->entries.empty()) {
      for (ComponentBase* component : GameObject::FromHandle(ship_)->Components()) {
        if (auto* modules = dynamic_cast<ModuleRack*>(component)) modules->SetLoadout(LoadoutOf(*savedModules_));
      }
    }
    rack_ = factory_->CreateFromPrototype(*rackPrototype_, true, ship_);
    owner_.ship = ship_;
    // The ship's handle is kept in three places: ship_, the screens' owner and the trader. They
    // must change together, or the screens would work on one ship while the commander flies
    // another.
    Trader()->ship = ship_;
    for (ComponentBase* component : GameObject::FromHandle(ship_)->Components()) {
      if (auto* docked = dynamic_cast<StandInDockedShip*>(component)) {
        docked->pilot = commander_;
        docked->owned = false;
        docked->station = station_;
        docked->clock = &session_->time;
        docked->hull = hull;
        docked->shipId = shipId;
      }
    }
    for (const GameObjectHandle& h : {ship_, rack_}) {
      if (GameObject* object = GameObject::FromHandle(h)) object->GoLive();
    }
  }
  // The saved state of each module the record names and the rack holds:
  // its health, and its clip where the record has one.
  void RestoreModuleStates() {
    const auto* modules = ship_.GetInterface<IModuleProvider>();
    // Called after the modules have gone live, as the health and the clip are written straight
    // into the module objects. Modules that are not live are passed over below.
    if (savedModules_ == nullptr || modules == nullptr) return;
    for (const ShipModuleEntry& entry : savedModules_->entries) {
      if (entry.moduleName.IsEmpty()) continue;
      const GameObjectHandle module = modules->ModuleInSlotByName(entry.slotName.Text());
      if (!module.IsLive()) continue;
      if (auto* health = module.GetInterface<IModuleHealth>()) health->SetHealth(entry.health);
      // All bits set in the clip count means the record has none, and the module keeps the rounds
      // it came with. The test must precede the cast, which would turn the mark into -1.
      if (auto* clip = module.GetInterface<IMagazine>(); clip != nullptr && entry.ammoClip != ~0u) {
        clip->SetRounds(static_cast<int32_t>(entry.ammoClip));
      }
    }
    // The state is applied once. A second pass after a repair or rearm would put the old damage
    // and the old clip back.
    savedModules_.reset();
  }
  // The client's save upload of the ship's state: the live ship captured
  // as the commander's save captures it, its state text kept by the store.
  void SaveShipState() {
    // Captures the live ship, turns it into state text and sends it hex encoded in the "ship"
    // field to the same update function a commander update uses. If nothing could be captured, the
    // text is empty and the status in the printed line shows how the store took it.
    const std::shared_ptr<ShipRecord> record = ShipRecord::CaptureFromShip(ship_, true, false);
    const oStringA text = record != nullptr ? WriteShipStateText(*record) : oStringA();
    const std::map<std::string, std::string> fields = {{"ship", HexEncodeString(text).Text()}};
    int status = 0;
    store_->Change([&](standin_store::StoreData& data) {
      // The status is carried out of the lambda for the printed line, and the lambda's answer
      // tells the store whether the update succeeded.
      status = standin_store::ApplyCommanderUpdate(data, commanderId_, fields);
      return status == 200;
    });
    printer_->Line("saved " + std::to_string(status) + " " + std::string(text.Text()));
  }

  // The live ship's hold takes the rack's units.
  void FitHold() {
    // The cast holds because rack_ is always made from rackPrototype_, whose one component is a
    // StandInCargoRack. The capacity is written before the rack is attached to the hold.
    static_cast<StandInCargoRack*>(rack_.GetInterface<ICargoRack>())->capacity = capacity_;
    Hold()->AttachRack(rack_);
  }
  StandInDockedShip* Docked() const { return static_cast<StandInDockedShip*>(ship_.GetInterface<IShipDocking>()); }

  // The shipyard's new ship: docked in place of the flown one (which the
  // shipyard kills), its hold filled from the record's cargo once it is
  // live. Refused for a hull the item set does not know or another
  // station.
  bool HandOver(const std::shared_ptr<ShipRecord>& record, const GameObjectHandle& station) {
    const ItemHandle hull = record != nullptr ? items_->FindItemByName(record->hullName) : ItemHandle();
    // All checks come before DockShip, so a refused ship leaves the flown one, its hold and the
    // screens' handles untouched. A hull known to the item set but without a ship in the combat
    // set is refused too.
    if (hull.IsEmpty() || HullPrototype(hull) == nullptr || station != station_) return false;
    DockShip(hull, record->shipId, record);
    // The new ship is not live yet and cannot take cargo, so its cargo waits here. FinishHandOver,
    // called in each frame, picks it up; until then handingOver_ keeps the shipyard screen from
    // counting as settled.
    newShipCargo_ = record->cargo;
    handingOver_ = true;
    printer_->Line("new ship " + std::string(hull.GetName().Text()) + " " + std::to_string(record->shipId));
    return true;
  }
  void FinishHandOver() {
    // Does nothing in ordinary frames. During a trade it returns until the ship, its rack and all
    // its modules are live, and then finishes in one go: rack, module state, cargo.
    if (!handingOver_ || !ship_.IsLive() || !rack_.IsLive() || !ModulesLive()) return;
    handingOver_ = false;
    FitHold();
    RestoreModuleStates();
    oArray<CommodityLine> lines;
    for (const CargoEntry& entry : newShipCargo_) lines.Append(entry.line);
    Hold()->SyncWithInventory(lines, true, false);
    newShipCargo_.clear();
  }

  // The fleet as "StandInShip 1 at 4294967300, StandInShipLight 2 flown"
  // by ship id (the flown ship's market left out: the store keeps none).
  static std::string FleetText(std::vector<std::tuple<uint32_t, std::string, uint64_t>> ships, uint32_t flown) {
    // Sorting by id first makes the text independent of the order in which each side keeps its
    // ships, so the client's and the store's fleets can be compared as plain strings.
    std::sort(ships.begin(), ships.end());
    std::string out;
    for (const auto& [id, name, market] : ships) {
      out += (out.empty() ? "" : ", ") + name + " " + std::to_string(id) +
             (id == flown ? std::string(" flown") : " at " + std::to_string(market));
    }
    return out.empty() ? "none" : out;
  }
  std::string ClientFleet() const {
    std::vector<std::tuple<uint32_t, std::string, uint64_t>> ships;
    for (const ShipSummary& owned : Trader()->fleet)
      ships.emplace_back(owned.id, owned.name.Text(), owned.lastMarketId);
    return FleetText(ships, Docked()->shipId);
  }
  std::string StoreFleet() const {
    const standin_store::StoredCommander c = store_->Snapshot().commanders[0];
    std::vector<std::tuple<uint32_t, std::string, uint64_t>> ships;
    const std::string flownName = FieldText(c.ship, "name");
    const uint32_t flown = static_cast<uint32_t>(std::strtoul(FieldText(c.ship, "id").c_str(), nullptr, 10));
    // The market is given as 0 because FleetText prints "flown" and no market for this ship.
    if (!flownName.empty()) ships.emplace_back(flown, flownName, 0);
    for (const standin_store::StoredShipSummary& stored : c.ships) {
      ships.emplace_back(stored.id, stored.name, stored.lastMarketId);
    }
    return FleetText(ships, flown);
  }

  // Takes down whatever MakeWorld had built, with screens first, then the objects, then the
  // services they used and last the kit. Pointers and flags guard the parts that may not exist,
  // and the flags are cleared so that nothing is undone twice.
  void TakeDown() {
    // The screen goes before the activity types below, since it was made through one of them, and
    // while the UI can still run the frame that prints its closing calls.
    CloseScreen();
    marketType_.reset();
    fuelType_.reset();
    missionsType_.reset();
    shipyardType_.reset();
    rearmType_.reset();
    repairType_.reset();
    outfittingType_.reset();
    host_.reset();
    if (ui_ != nullptr) Frame();
    for (const GameObjectHandle& h : {rack_, ship_, commander_, station_, space_}) h.KillObject(0);
    if (system_ != nullptr) {
      // Killed objects leave over several frames, so the world is run until they are gone. The
      // root waits for them because it carries the mission registry. Mission answers are still
      // given in the meantime.
      FramesUntil([&] {
        PumpMissions();
        return GameObject::FromHandle(station_) == nullptr && GameObject::FromHandle(ship_) == nullptr &&
               GameObject::FromHandle(commander_) == nullptr;
      });
    }
    root_.KillObject(0);
    if (system_ != nullptr) {
      FramesUntil([&] {
        PumpMissions();
        return system_->ObjectCount() == 0;
      });
    }
    commander_ = ship_ = rack_ = station_ = space_ = root_ = GameObjectHandle();
    // Prototypes and services go after the last object has left the world, since the objects were
    // made from them and may use them until the end.
    prototypes_.clear();
    if (missionModule_) UnregisterMissionModule();
    missionModule_ = false;
    missions_.reset();
    kilnstar_.reset();
    starSystem_.reset();
    session_.reset();
    if (items_ != nullptr) {
      items_->TearDownNow(64);
      items_.reset();
    }
    ui_.reset();
    if (itemTypes_) UnregisterItemDatabaseTypes();
    itemTypes_ = false;
    tables_.reset();
    hulls_.clear();
    Stop();
    shipSide_.reset();
    // The types are unregistered in the reverse of the order MakeWorld registered them, and only
    // after Stop has ended the object world that used them.
    if (shipTypes_) {
      UnregisterCargoModule();
      FuelManagerModule::Unregister();
      ShipGameModule::UnregisterGameComponentTypes();
    }
    shipTypes_ = false;
    rigs_.reset();
    if (jobs_) JobSystem::Release();
    jobs_ = false;
    if (kit_) {
      UIValuePool::Destroy();
      sui::System::Shutdown();
    }
    kit_ = false;
    if (installed_) sui::Install(nullptr);
    installed_ = false;
  }

  // Frames of the run (the item data loads among them) until done holds;
  // false when the guard ran out first.
  template <class Done>
  bool PlayFramesUntil(Done done, int limit = 2000) {
    // The condition is tested before each frame, so nothing runs when it already holds. The last
    // test after the loop counts the effect of the final frame.
    for (int i = 0; i < limit && !done(); ++i) Frame();
    return done();
  }

  // The mission server's answers to the requests of the frames before.
  void PumpMissions() {
    if (missions_ != nullptr) missions_->Pump();
  }

  // No mission request waits for its answer, none is queued and no
  // mission object waits for its specs.
  bool MissionsIdle() const {
    if (missions_ != nullptr && missions_->HasUnanswered()) return false;
    auto* registry = static_cast<MissionRegistryComponent*>(root_.GetInterface<IMissionRegistry>());
    // Without a registry, for instance before the root exists, there is nothing to wait for and
    // the missions count as idle.
    if (registry == nullptr) return true;
    for (const MissionProgressEntry& entry : registry->Progress()) {
      if (entry.currentRequest != nullptr || !entry.queuedElements.empty()) return false;
    }
    return registry->PendingAccepts().empty() && registry->ObjectQueries().empty() &&
           registry->AwaitingSpecs().empty() && registry->PendingListRequest() == nullptr;
  }

  IMarketStats* Wallet() const { return commander_.GetInterface<IMarketStats>(); }
  ICargoContainer* Hold() const { return ship_.GetInterface<ICargoContainer>(); }

  // One frame of the session, the objects, the update hub and the UI; then
  // what it did is printed.
  void Frame() {
    // The order within a frame carries meaning: web replies and mission answers come in first, so
    // that objects and screens can act on them in the same frame. Requests made later in the frame
    // are answered in a later one.
    if (session_ != nullptr) session_->Update(kStep);
    PumpMissions();
    ObjectWorld::Frame();
    float dt = kStep;
    hubA_.Run(&dt);
    hubC_.Run(&dt);
    if (items_ != nullptr) items_->UpdateAll();
    ResourceManager::Get()->ProcessQueue();
    // Runs after the objects' frame, so a ship that went live in this frame has its modules' state
    // and cargo before the UI looks at it.
    FinishHandOver();
    if (ui_ != nullptr) {
      ui_->Frame(kStep);
      // The UI's jobs are finished before PrintNew reads the recorder, so a call recorded by them
      // is printed with its own frame and the output does not depend on thread timing.
      ui_->Host()->Manager()->WaitForJobs();
    }
    PrintNew();
  }

  void PrintNew() {
    // mark_ is the first sequence number not yet seen. It moves past entries that are not printed
    // as well, so no entry is looked at twice.
    for (const sui::LogEntry& entry : recorder_.Entries(mark_)) {
      mark_ = std::max(mark_, entry.sequence + 1);
      if (entry.kind == sui::Entry::Kit && entry.text.rfind(kCallPrefix, 0) == 0) printer_->Line(entry.text);
    }
    if (session_ == nullptr) return;
    // All new requests are printed before the new replies, so when both fall into one frame the
    // question still comes before its answer. The counters index the server's full lists and
    // therefore rely on those lists only growing.
    const std::vector<webapi_standin::RecordedRequest> requests = session_->server.Requests();
    for (; requestsSeen_ < requests.size(); ++requestsSeen_) {
      const webapi_standin::RecordedRequest& r = requests[requestsSeen_];
      // Login and time requests belong to the session's upkeep and not to a screen, so they are
      // left out here and among the replies below.
      if (r.path == "1.5/vantor/user/login" || r.path == "1.5/vantor/server/time" || r.path.empty()) continue;
      printer_->Line("request " + r.method + " " + r.path + " " + r.query + (r.body.empty() ? "" : " " + r.body));
    }
    const std::vector<webapi_standin::RecordedReply> replies = session_->server.Replies();
    for (; repliesSeen_ < replies.size(); ++repliesSeen_) {
      const webapi_standin::RecordedReply& r = replies[repliesSeen_];
      if (r.path == "1.5/vantor/user/login" || r.path == "1.5/vantor/server/time" || r.path.empty()) continue;
      printer_->Line("reply " + std::to_string(r.status) + " " + r.path + " " + r.body);
    }
  }

  // Tells whether the open screen has nothing outstanding, by asking the screen's own kind. With
  // no screen the casts all give null and the missions alone decide. A new kind of screen needs
  // its case here, or WaitSettled will not wait for its requests.
  bool Settled() const {
    if (const auto* market = dynamic_cast<const MarketInteraction*>(screen_)) return !market->HasRequest();
    if (const auto* fuel = dynamic_cast<const FuelStoreInteraction*>(screen_)) return !fuel->HasPendingPurchase();
    if (const auto* rearm = dynamic_cast<const AmmoStoreInteraction*>(screen_)) return !rearm->HasPendingRequest();
    if (const auto* shop = dynamic_cast<const OutfittingInteraction*>(screen_)) {
      const auto* modules = ship_.GetInterface<IModuleProvider>();
      // A finished purchase is not enough here: the fitted module still has to be made and go
      // live, and a following "modules" or "agree modules" line would otherwise catch the rack
      // half changed.
      return !shop->HasRequest() && modules != nullptr && modules->IsSettled() && ModulesLive();
    }
    if (const auto* repair = dynamic_cast<const ModuleRepairStoreInteraction*>(screen_)) {
      return !repair->HasPendingRepair();
    }
    if (const auto* yard = dynamic_cast<const ShipPurchaseStoreInteraction*>(screen_)) {
      return !yard->HasRequest() && !yard->WaitingForSave() && !yard->WaitingForShip() && !handingOver_;
    }
    if (const auto* board = dynamic_cast<const MissionsInteraction*>(screen_)) {
      // The list or a stored outcome must be there as well, because right after opening there may
      // be no request yet and idle missions alone would pass too early.
      return MissionsIdle() && (board->ListShown() || board->HasStoredOutcome()) && !board->WaitingForAcceptance() &&
             !board->HasFactionRequest() && board->HandInResultValue() != MissionsInteraction::kHandInPending;
    }
    return MissionsIdle();
  }

  bool OpenScreen(const std::string& kind, std::string* error) {
    // One screen is open at a time; opening another closes the current one first, even if the new
    // name then proves to be unknown.
    CloseScreen();
    // Each screen is its state of the menu's machine: the state's first
    // activity, made by the class the data names from the data's record.
    static const std::map<std::string, const char*> kStates = {
        {"market", "Market"}, {"blackmarket", "BlackMarket"}, {"fuel", "Fuel"},         {"rearm", "Rearm"},
        {"repair", "Repair"}, {"missions", "Missions"},       {"shipyard", "Shipyard"}, {"outfitting", "Outfitting"},
    };
    const auto it = kStates.find(kind);
    if (it == kStates.end()) {
      *error = "no screen '" + kind + "' (market, blackmarket, fuel, rearm, repair, missions, shipyard, outfitting)";
      return false;
    }
    const StateRecord* state = menu_->FindState(it->second);
    const ActivityEntry* entry = state != nullptr && state->activityCount != 0 ? state->activities.Get() : nullptr;
    ActivityFactory* factory = entry != nullptr ? menu_->FactoryOf(*entry) : nullptr;
    if (factory == nullptr) {
      *error = std::string("the menu's state '") + it->second + "' makes no screen this tool knows";
      return false;
    }
    Activity* made = factory->Create(&owner_, entry->block.Get(), entry->wordCount);
    screen_ = dynamic_cast<StationInteraction*>(made);
    // An activity that is not a station screen is destroyed at once, since screen_ stays null and
    // nothing else would hold it.
    if (made != nullptr && screen_ == nullptr) made->Destroy();
    if (screen_ == nullptr) {
      *error = "the screen was not made";
      return false;
    }
    ReadinessReporter reporter(true);
    // Getting ready takes frames, for example while its movie loads; the limit of 600 turns a
    // screen that never gets there into an error. In that case screen_ stays set and TakeDown
    // closes it.
    for (int i = 0; i < 600 && !screen_->IsReadyToStart(reporter); ++i) Frame();
    if (!screen_->IsReadyToStart(reporter)) {
      *error = "the screen never became ready";
      return false;
    }
    screen_->StartAll();
    return WaitSettled(error);
  }

  void CloseScreen() {
    // Closing with nothing open is harmless, so callers need not ask. The screen is stopped before
    // it is destroyed, and one more frame prints what it did on closing.
    if (screen_ == nullptr) return;
    screen_->StopAll();
    screen_->Destroy();
    screen_ = nullptr;
    if (ui_ != nullptr) Frame();
  }

  // The session's clock and the stand-in web API's move on by the seconds
  // (so a later sync agrees); frames until the server time has followed.
  bool AdvanceClock(uint64_t seconds, std::string* error) {
    const uint64_t target = session_->time.GetServerTime() + seconds;
    session_->server.SetServerTime(std::to_string(target));
    // Both clocks move by the same amount, the server's as a text in seconds and the session's in
    // microseconds: 30 seconds add 30000000. Moving just one would let the next sync pull the time
    // back or forward.
    clockMicros_ += static_cast<int64_t>(seconds) * 1000000;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The server time may follow some frames later, so frames are run until it arrives. The
    // deadline uses the real clock, which the script's clock does not affect.
    while (session_->time.GetServerTime() < target && std::chrono::steady_clock::now() < deadline) {
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (session_->time.GetServerTime() < target) {
      *error = "the server clock never reached " + std::to_string(target);
      return false;
    }
    printer_->Line("clock +" + std::to_string(seconds));
    return WaitSettled(error);
  }

  bool WaitSettled(std::string* error) {
    // Frames until the reply is in; the clock only guards a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // One frame runs before the first test, so that an event from the previous line can start its
    // request; otherwise the screen could look settled before it has asked anything.
    Frame();
    while (!Settled() && std::chrono::steady_clock::now() < deadline) {
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!Settled()) {
      *error = "a request never finished (the ship: " + ReadinessOf(ship_) + ModulesReadiness() + ")";
      return false;
    }
    // A last frame prints what the screen did with the final reply, so that the expectations after
    // it can find it.
    Frame();
    return true;
  }

  // The hold's units by commodity, own and stolen: "Grain 5, Gold 1 stolen"
  // (mission units, which the commander store does not hold, apart).
  std::map<std::pair<std::string, bool>, uint32_t> ClientHold() const {
    std::map<std::pair<std::string, bool>, uint32_t> out;
    for (const CargoEntry& e : Hold()->GetContents()) {
      if (e.line.missionId != 0) continue;
      // An entry of the hold is one unit, so counting entries gives the quantity. The pair of name
      // and stolen flag is the key, which keeps own and stolen units of one commodity apart: 5 own
      // and 1 stolen Gold are two items.
      const bool stolen = e.line.ownerId != commanderId_;
      ++out[{e.line.commodityName.Text(), stolen}];
    }
    return out;
  }
  std::map<std::pair<std::string, bool>, uint32_t> StoreHold() const {
    std::map<std::pair<std::string, bool>, uint32_t> out;
    const standin_store::StoreData now = store_->Snapshot();
    for (const standin_store::StoredCargo& line : now.commanders[0].cargo) {
      // Lines of one commodity are added together, and empty ones are skipped so that they do not
      // appear as "Grain 0", which the client's side could never show.
      if (line.qty != 0) out[{line.commodity, line.owner != commanderId_}] += line.qty;
    }
    return out;
  }
  // The mission units by commodity and mission: ", Grain 5 for mission 9001".
  std::string MissionUnitsText() const {
    std::map<std::pair<std::string, uint64_t>, uint32_t> units;
    for (const CargoEntry& e : Hold()->GetContents()) {
      if (e.line.missionId != 0) ++units[{e.line.commodityName.Text(), e.line.missionId}];
    }
    std::string out;
    for (const auto& [key, count] : units) {
      out += ", " + key.first + " " + std::to_string(count) + " for mission " + std::to_string(key.second);
    }
    return out;
  }
  static std::string HoldText(const std::map<std::pair<std::string, bool>, uint32_t>& hold) {
    std::string out;
    // The map's order fixes the text: by commodity name, own units before stolen ones. Since both
    // holds use the same kind of map, equal holds give equal strings.
    for (const auto& [key, count] : hold) {
      out += (out.empty() ? "" : ", ") + key.first + " " + std::to_string(count) + (key.second ? " stolen" : "");
    }
    return out.empty() ? "empty" : out;
  }

  // Each command is matched by its word and its number of words together, so a known word with the
  // wrong arguments falls through to the error at the end. A new command must return on its own
  // path or it will end there as well.
  bool ScriptLine(const std::vector<std::string>& words, const std::string& line, std::string* error) {
    const std::string& command = words[0];
    int64_t n = 0;
    if (command == "open" && words.size() == 2) return OpenScreen(words[1], error);
    if (command == "close" && words.size() == 1) {
      CloseScreen();
      return true;
    }
    if (command == "event" && words.size() >= 2) {
      if (screen_ == nullptr || screen_->Movie() == nullptr) {
        *error = "no screen is open";
        return false;
      }
      UIValueRef value;
      if (!EventValue(words, &value, error)) return false;
      screen_->Movie()->QueueGameEvent(oSymbol(oStringA(words[1].c_str())), std::move(value));
      // The event is only queued, and frames are needed to deliver it and print what it caused. A
      // web request it starts may still be open after these two; "settle" waits for that.
      Frame();
      Frame();
      return true;
    }
    // The count is an optional fourth word that defaults to 1, so "fail PATH 503 3" scripts three
    // separate failures for the path and "fail PATH 503" a single one.
    int64_t times = 1;
    if (command == "fail" && (words.size() == 3 || (words.size() == 4 && WholeNumber(words[3], &times))) &&
        WholeNumber(words[2], &n) && n >= 100 && n <= 599 && times >= 1 && times <= 100) {
      for (int64_t i = 0; i < times; ++i) session_->server.ScriptOnce(words[1], static_cast<int>(n));
      return true;
    }
    if (command == "settle" && words.size() == 1) return WaitSettled(error);
    if (command == "frames" && words.size() == 2 && WholeNumber(words[1], &n) && n >= 0 && n <= 100000) {
      for (int64_t i = 0; i < n; ++i) Frame();
      return true;
    }
    if (command == "wallet" && words.size() == 1) {
      printer_->Line("wallet " + std::to_string(Wallet()->GetCredits()));
      return true;
    }
    if (command == "tanks" && words.size() == 1) {
      const auto* tanks = ship_.GetInterface<IFuelTanks>();
      char text[64];
      std::snprintf(text, sizeof text, "tanks %.3f of %.3f, %.3f of %.3f",
                    tanks->MainTankLevel() * tanks->MainTankCapacity(), tanks->MainTankCapacity(),
                    tanks->ReservoirLevel() * tanks->ReservoirCapacity(), tanks->ReservoirCapacity());
      printer_->Line(text);
      return true;
    }
    if (command == "hold" && words.size() == 1) {
      printer_->Line("hold " + HoldText(ClientHold()) + MissionUnitsText());
      return true;
    }
    if (command == "panel" && words.size() == 1) {
      // The player's mission panel: each entry's title, time and state.
      const IMissionRegistry* registry = root_.GetInterface<IMissionRegistry>();
      const uint32_t count = registry != nullptr ? registry->GetPanelEntryCount() : 0;
      printer_->Line("panel " + std::to_string(count) + " entries");
      for (uint32_t i = 0; i < count; ++i) {
        MissionPanelInfo info;
        registry->GetPanelEntryInfo(i, info);
        printer_->Line(std::string("panel entry ") + info.titleToken.Text() + " time \"" + info.timeText.Text() +
                       "\" " + (info.state == MissionPanelInfo::kFailed ? "failed" : "running"));
      }
      return true;
    }
    if (command == "clock" && words.size() == 2 && WholeNumber(words[1], &n) && n > 0 && n <= 100000000) {
      return AdvanceClock(static_cast<uint64_t>(n), error);
    }
    if (command == "destroyed" && words.size() == 1) {
      // The docked ship's destruction, told through its hub.
      Docked()->Destroyed();
      // The listeners are told and a frame lets them react, but the ship object itself is not
      // killed here, so later lines still have it.
      Frame();
      return true;
    }
    if (command == "agree" && words.size() == 2 && words[1] == "credits") {
      const int64_t client = Wallet()->GetCredits();
      const int64_t stored = store_->Snapshot().commanders[0].credits;
      if (client != stored) {
        *error = "the client has " + std::to_string(client) + " credits, the store " + std::to_string(stored);
        return false;
      }
      printer_->Line("agree " + std::to_string(client) + " credits");
      return true;
    }
    if (command == "module" && words.size() == 4) return ModuleLine(words, error);
    if (command == "save" && words.size() == 1) {
      SaveShipState();
      return true;
    }
    if (command == "modules" && words.size() == 1) {
      PrintModules();
      return true;
    }
    if (command == "agree" && words.size() == 2 && words[1] == "modules") {
      const std::string client = ClientModules(), stored = StoreModules();
      if (client != stored) {
        *error = "the ship has " + client + ", the store's record " + stored;
        return false;
      }
      printer_->Line("agree modules " + client);
      return true;
    }
    if (command == "ships" && words.size() == 1) {
      printer_->Line("ships " + ClientFleet() + "; docked " + std::string(Docked()->hull.GetName().Text()));
      return true;
    }
    if (command == "agree" && words.size() == 1) {
      const int64_t client = Wallet()->GetCredits();
      const int64_t stored = store_->Snapshot().commanders[0].credits;
      const std::string clientHold = HoldText(ClientHold());
      const std::string storedHold = HoldText(StoreHold());
      const std::string clientFleet = ClientFleet();
      const std::string storedFleet = StoreFleet();
      // Holds and fleets are compared as the texts that are also printed, so a failure shows
      // exactly the two sides that differ. Mission units are not part of the comparison.
      if (client != stored || clientHold != storedHold || clientFleet != storedFleet) {
        *error = "the client has " + std::to_string(client) + " credits and " + clientHold + " (ships " + clientFleet +
                 "), the store " + std::to_string(stored) + " and " + storedHold + " (ships " + storedFleet + ")";
        return false;
      }
      // With a market open, the stock it lists is the store's.
      if (const auto* market = dynamic_cast<const MarketInteraction*>(screen_)) {
        const standin_store::StoreData now = store_->Snapshot();
        // Compares stock for the ids found on both sides. A commodity that appears in just one of
        // the two lists is passed over.
        for (const auto& [id, listing] : market->Listing()) {
          for (const standin_store::StoredCommodity& c : now.market) {
            if (c.id != static_cast<uint64_t>(id) || c.stock == listing.stock) continue;
            *error = "the market lists " + std::to_string(listing.stock) + " of " + c.name + ", the store holds " +
                     std::to_string(c.stock);
            return false;
          }
        }
      }
      printer_->Line("agree " + std::to_string(client) + " credits, " + clientHold + "; ships " + clientFleet);
      return true;
    }
    if (command == "expect" && words.size() >= 2) {
      // Skips the six letters of "expect" and one space, and takes the rest of the raw line as it
      // is, so spaces inside the wanted text count.
      const std::string text = line.substr(line.find("expect") + 7);
      const auto& recent = printer_->recent;
      // Lines that start with "> " are echoes of the script. Without leaving them out, an
      // expectation would find its own text in its echo and could not fail.
      if (std::none_of(recent.begin(), recent.end(), [&](const std::string& l) {
            return l.rfind("> ", 0) != 0 && l.find(text) != std::string::npos;
          })) {
        *error = "nothing printed holds '" + text + "'";
        return false;
      }
      return true;
    }
    *error = "unknown or malformed line";
    return false;
  }

  // The docked ship's module in the named slot (empty when none).
  GameObjectHandle SlotModule(const std::string& slot) const {
    auto* modules = ship_.GetInterface<IModuleProvider>();
    return modules != nullptr ? modules->ModuleInSlotByName(slot.c_str()) : GameObjectHandle();
  }

  // The fitted modules by slot, "SmallHardpoint1 StandInPulseLaser, ..."
  // (in slot name order; the cockpit, which the store does not keep, left
  // out).
  std::string ClientModules() const {
    // The map sorts by slot name, which makes the text comparable with StoreModules even though
    // the ship lists its slots in another order.
    std::map<std::string, std::string> fitted;
    const auto* modules = ship_.GetInterface<IModuleProvider>();
    for (uint32_t i = 0; modules != nullptr && i < modules->SlotCount(); ++i) {
      ItemHandle item;
      if (modules->SlotCategoryMask(i) == 1 || !modules->ItemInSlot(i, &item) || item.IsEmpty()) continue;
      fitted[modules->SlotName(i).Text()] = item.GetName().Text();
    }
    return ModulesText(fitted);
  }
  // The same from the store's record of the flown ship.
  std::string StoreModules() const {
    const standin_store::StoredCommander c = store_->Snapshot().commanders[0];
    std::map<std::string, std::string> fitted;
    const std::string head = "modules.", tail = ".module.name";
    for (const auto& [key, value] : c.ship) {
      // Unlike HasModules, an empty value is skipped here, so a slot the store holds as emptied
      // matches a slot without a module on the ship.
      if (key.size() <= head.size() + tail.size() || key.compare(0, head.size(), head) != 0 ||
          key.compare(key.size() - tail.size(), tail.size(), tail) != 0 || value.empty()) {
        continue;
      }
      // Cuts the slot out of the key: "modules.Hardpoint1.module.name" has 30 characters, less 8
      // in front and 12 behind leaves the 10 of "Hardpoint1".
      fitted[key.substr(head.size(), key.size() - head.size() - tail.size())] = value;
    }
    return ModulesText(fitted);
  }
  static std::string ModulesText(const std::map<std::string, std::string>& fitted) {
    std::string out;
    for (const auto& [slot, item] : fitted) out += (out.empty() ? "" : ", ") + slot + " " + item;
    return out.empty() ? "none" : out;
  }

  // "module SLOT health H": the module's health is H (0 to 1), as a fight
  // would have left it. "module SLOT rounds N": the module holds N rounds,
  // its clip filled first, then its store's slots in order.
  bool ModuleLine(const std::vector<std::string>& words, std::string* error) {
    const GameObjectHandle module = SlotModule(words[1]);
    if (!module.IsLive()) {
      *error = "the ship has no live module in the slot '" + words[1] + "'";
      return false;
    }
    double health = 0.0;
    if (words[2] == "health" && Decimal(words[3], &health) && health >= 0.0 && health <= 1.0) {
      auto* state = module.GetInterface<IModuleHealth>();
      if (state == nullptr) {
        *error = "the module in '" + words[1] + "' has no health";
        return false;
      }
      state->SetHealth(static_cast<float>(health));
      return true;
    }
    int64_t rounds = 0;
    if (words[2] == "rounds" && WholeNumber(words[3], &rounds) && rounds >= 0) {
      auto* clip = module.GetInterface<IMagazine>();
      auto* store = module.GetInterface<IAmmoStore>();
      const int64_t clipSize = clip != nullptr ? std::max(clip->ClipSize(), 0) : 0;
      int64_t room = clipSize;
      // The room is the clip plus all slots of the store. It is worked out before anything
      // changes, so a number that is too large is refused with the module left as it was.
      for (uint32_t slot = 0; store != nullptr && slot < store->SlotCount(); ++slot) room += store->GetCapacity(slot);
      if (clip == nullptr || rounds > room) {
        *error = "the module in '" + words[1] + "' holds at most " + std::to_string(room) + " rounds";
        return false;
      }
      // With a clip of 10, two store slots of 30 each and 45 rounds asked for, the clip takes 10,
      // the first slot 30 and the second the remaining 5.
      const int64_t loaded = std::min(rounds, clipSize);
      clip->SetRounds(static_cast<int32_t>(loaded));
      int64_t rest = rounds - loaded;
      for (uint32_t slot = 0; store != nullptr && slot < store->SlotCount(); ++slot) {
        // Each slot is emptied before it is filled, so the line sets the number of rounds and does
        // not add to what was there. Slots beyond the wanted number end up empty.
        store->TakeRounds(slot, store->GetRounds(slot));
        const uint32_t put = static_cast<uint32_t>(std::min<int64_t>(rest, store->GetCapacity(slot)));
        if (put != 0) store->AddRounds(slot, put);
        rest -= put;
      }
      return true;
    }
    *error = "expected 'module SLOT health H' (0 to 1) or 'module SLOT rounds N'";
    return false;
  }

  // Each fitted module: "module Hardpoint1 StandInRepeater health 0.600
  // clip 4/10 store 20/60" (the clip and store where it has them).
  void PrintModules() {
    const auto* modules = ship_.GetInterface<IModuleProvider>();
    for (uint32_t i = 0; modules != nullptr && i < modules->SlotCount(); ++i) {
      const GameObjectHandle module = modules->ModuleInSlot(i);
      if (!module.IsSet()) continue;
      const auto* fitted = module.GetInterface<IModule>();
      const ItemHandle item = fitted != nullptr ? fitted->GetItem() : ItemHandle();
      std::string line = "module " + std::string(modules->SlotName(i).Text()) + " " +
                         (item.IsEmpty() ? std::string("?") : std::string(item.GetName().Text()));
      if (const auto* health = module.GetInterface<IModuleHealth>()) {
        char text[32];
        std::snprintf(text, sizeof text, " health %.3f", health->GetHealth());
        line += text;
      }
      if (const auto* clip = module.GetInterface<IMagazine>()) {
        line += " clip " + std::to_string(clip->RoundsLoaded()) + "/" + std::to_string(clip->ClipSize());
      }
      if (const auto* store = module.GetInterface<IAmmoStore>()) {
        // The rounds of all the store's slots are summed into one figure, so slots holding 20 and
        // 0 of 30 each print as "store 20/60".
        uint32_t held = 0, capacity = 0;
        for (uint32_t slot = 0; slot < store->SlotCount(); ++slot) {
          held += store->GetRounds(slot);
          capacity += store->GetCapacity(slot);
        }
        line += " store " + std::to_string(held) + "/" + std::to_string(capacity);
      }
      printer_->Line(line);
    }
  }

  struct StartLine {
    std::string name;
    uint32_t qty;
    bool stolen;
  };

  // Seconds the registry waits for an answer.
  static constexpr uint32_t kMissionTimeout = 30;
  // The station's machine host entry of its menu.
  static constexpr const char* kMenuEntry = "StationMenu";
  // The microseconds the session's server clock runs by.
  static int64_t ClockMicros() { return clockMicros_; }
  // Static because the session takes its clock as a plain function, which has no Play to ask. The
  // count therefore belongs to the process: a second Play would go on from where the first one
  // left it.
  static inline int64_t clockMicros_ = 0;

  StationPlayOptions options_;
  Printer* printer_;
  sui::Recorder recorder_;
  uint64_t mark_ = 0;
  KitAllocator allocator_;
  Definitions definitions_;
  ScreenOwner owner_;
  Loader loader_;
  // Marks for the services that have no owning pointer to test. Each is set when its service
  // starts and read by TakeDown.
  bool installed_ = false, kit_ = false, jobs_ = false, itemTypes_ = false;
  std::unique_ptr<UserInterfaceServices> ui_;
  std::unique_ptr<StationMenuHost> host_;
  std::unique_ptr<systemrender::RigRuntime> rigs_;
  std::unique_ptr<ItemDatabase> items_;
  std::unique_ptr<standin_store::Store> store_;
  std::unique_ptr<webapi_standin::StandInSession> session_;
  size_t requestsSeen_ = 0, repliesSeen_ = 0;
  // These types are members, so their class names are registered from construction on, before
  // MakeWorld creates the first object that uses them, and they last until after TakeDown has
  // removed the last one.
  ComponentType<StandInTrader> traderType_{StandInTrader::kClassName, 2};
  ComponentType<StandInDockedShip> shipType_{StandInDockedShip::kClassName, 2};
  ComponentType<StandInCargoRack> rackType_{StandInCargoRack::kClassName, 2};
  ComponentType<StandInStationDock> dockType_{StandInStationDock::kClassName, 2};
  ComponentType<MarketStatsComponent> walletType_{MarketStatsComponent::kClassName, 2};
  std::vector<std::unique_ptr<ObjectPrototype>> prototypes_;
  GameObjectHandle commander_, ship_, rack_, station_, space_;
  // The docked ships' prototypes by hull, and the ship's mission object
  // record.
  std::map<std::string, std::unique_ptr<ObjectPrototype>> hulls_;
  std::vector<char> shipKind_;
  bool shipTypes_ = false;
  std::unique_ptr<standin_combat::CombatTables> tables_;
  // The ship side of the cockpit a hull may carry (the cockpit module
  // itself is not started): its defence system and fire groups.
  struct ShipSideTypes {
    ComponentType<DefenceSystem> defence{DefenceSystem::kClassName, DefenceSystem::kPoolElements, 1,
                                         DefenceSystem::kClassKey};
    ComponentType<FireGroupsManagerComponent> groups{FireGroupsManagerComponent::kClassName,
                                                     FireGroupsManagerComponent::kPoolElements, 1,
                                                     FireGroupsManagerComponent::kClassKey};
  };
  std::unique_ptr<ShipSideTypes> shipSide_;
  SubscriberHub hubA_, hubC_;
  const ObjectPrototype* rackPrototype_ = nullptr;
  std::vector<CargoEntry> newShipCargo_;
  // The docked ship's saved modules until their state is restored.
  std::shared_ptr<ShipModuleBlock> savedModules_;
  bool handingOver_ = false;
  uint64_t commanderId_ = 0;
  int64_t startCredits_ = -1;
  uint32_t capacity_ = 16;
  float startFuel_ = 16.0f;
  std::vector<StartLine> startCargo_;
  std::unique_ptr<ActivityType<MarketInteraction>> marketType_;
  std::unique_ptr<ActivityType<FuelStoreInteraction>> fuelType_;
  std::unique_ptr<ActivityType<MissionsInteraction>> missionsType_;
  std::unique_ptr<ActivityType<ShipPurchaseStoreInteraction>> shipyardType_;
  std::unique_ptr<ActivityType<AmmoStoreInteraction>> rearmType_;
  std::unique_ptr<ActivityType<OutfittingInteraction>> outfittingType_;
  std::unique_ptr<ActivityType<ModuleRepairStoreInteraction>> repairType_;
  ComponentType<StationMissionsComponent> stationMissionsType_{StationMissionsComponent::kClassName, 2};
  bool missionModule_ = false;
  std::unique_ptr<DeskMissionRequests> missions_;
  std::unique_ptr<StarSystem> starSystem_;
  std::unique_ptr<systemrender::SingleSystemKilnstar> kilnstar_;
  // The open screen, null when there is none. Play owns it but must end it through CloseScreen,
  // which stops it and calls Destroy instead of deleting it.
  StationInteraction* screen_ = nullptr;
  const StateMachineDefinition* menu_ = nullptr;
};

}  // namespace

namespace StationPlay {

bool Run(const StationPlayOptions& options, std::string* out, std::string* error) {
  Printer printer;
  bool ok = false;
  {
    // The inner block matters: Play's destructor still runs frames and prints while it closes
    // down, so it has to finish before the text is taken from the printer. The text is handed back
    // on failure too.
    Play play(options, &printer);
    ok = play.Run(error);
  }
  *out = printer.out.str();
  return ok;
}

}  // namespace StationPlay
