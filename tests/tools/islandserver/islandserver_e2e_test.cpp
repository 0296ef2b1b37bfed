// The game servers end to end: the stand-in web API over HTTPS (a
// certificate made for the test) names island server A; two islandserver
// processes A and B run on loopback; a client world (a root with the server
// admin register, the island migration, talk channels and comms, the web
// login, and ConnectToServerActivity) logs in, takes A as its primary
// server, gets A's server admin (link state 3), claims an island and joins
// both of its sessions, fits its clock to A's (A prints the published
// clockRate once a queued value makes the owner publish), follows "migrate B Server-Switch" to B with its claim and its
// primary link, and keeps the disconnect reason B's kick gives. Two clients
// of A, introduced to each other by A's "talk", join each other's "MyTalk"
// sessions and exchange chat through their talk channels; a line typed
// into one's comms panel reaches the other's panel log that way, and the
// reply comes back. Two players'
// points of focus claim one island through A (they name the same place), go
// "Active" in both machines' directories, hand an AI object to the machine
// whose location covers it, hand one that both cover from the busier
// machine to the other, and follow A's "reclaim" into the island's new
// sessions, taking their AI objects along. A player on its island prepares
// the stand-in base overlay's jump transition in location slot 2: it builds
// the copy ship, turns ready at "ReadyForHyperspaceEntry", and once
// switched to flies the copy along the tunnel and fills the tunnel's
// transform texture on the recording device.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/activities/activity.h"
#include "engine/activities/activity_type.h"
#include "engine/activities/state_machine_host.h"
#include "engine/activities/state_machine_resource_type.h"
#include "engine/net/address.h"
#include "engine/net/machine.h"
#include "engine/net/transport.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/objects/prototype_resource_type.h"
#include "engine/objects/root_object_provider.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/object_log.h"
#include "engine/startup_resources/rendering_service.h"
#include "engine/ui/ui_interface_ref.h"
#include "engine/webservices/http_client.h"
#include "engine/webservices/server_time.h"
#include "engine/webservices/web_api_login.h"
#include "galaxy/systems/body_frame_object.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "game/devtools/exerciser_net_client.h"
#include "game/devtools/server_exerciser.h"
#include "game/frontend/comms_panel_component.h"
#include "game/gameflow/authority_handoff.h"
#include "game/gameflow/client_resource_components.h"
#include "game/gameflow/comms_component.h"
#include "game/gameflow/connect_to_server_activity.h"
#include "game/gameflow/game_flow_activities.h"
#include "game/gameflow/island_migration_component.h"
#include "game/gameflow/location.h"
#include "game/gameflow/location_admin.h"
#include "game/gameflow/location_directory.h"
#include "game/gameflow/location_manager.h"
#include "game/gameflow/server_admin.h"
#include "game/gameflow/server_admin_register.h"
#include "game/gameflow/talk_channel.h"
#include "game/gameflow/talk_channels.h"
#include "game/genericparams/generic_params_module.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/comms_panel.h"
#include "game/interfaces/hyperspace_transition.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/mission_requests.h"
#include "game/interfaces/node_transforms.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/text_chat.h"
#include "game/interfaces/voice_comms.h"
#include "game/interfaces/voice_services.h"
#include "game/missions/mission_element.h"
#include "game/missions/mission_module.h"
#include "game/missions/mission_registry_component.h"
#include "game/ship/flight/ship_game_module.h"
#include "game/ship/flight/text_chat_component.h"
#include "game/transition/hyperspace_effects.h"
#include "game/transition/standin_copy_ship.h"
#include "game/transition/transition_module.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_system.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/resource/activity_factory_type.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/keccak_hash.h"
#include "src/core/text/symbol.h"
#include "tests/core/o3d/o3d_fixture.h"
#include "tests/game/gameflow/location_world.h"
#include "tests/game/missions/mission_fixture.h"
#include "tests/game/missions/player_world.h"
#include "tests/support/temp_folder.h"
#include "tools/objects/object_pack_compiler.h"
#include "tools/webapi_standin/webapi_standin.h"

namespace {

constexpr const char kClientToken[] = "IslandE2eClientTokenIslandE2eClientTokenIslandE2eClientToken";

// One islandserver process: commands in, lines out.
class ServerProcess {
 public:
  explicit ServerProcess(const std::vector<std::string>& args = {}) {
    int input[2];
    int output[2];
    if (pipe(input) != 0 || pipe(output) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(input[0], 0);
      dup2(output[1], 1);
      close(input[1]);
      close(output[0]);
      std::vector<char*> argv = {const_cast<char*>(ISLANDSERVER_PATH)};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      execv(ISLANDSERVER_PATH, argv.data());
      _exit(127);
    }
    close(input[0]);
    close(output[1]);
    in_ = input[1];
    out_ = output[0];
    fcntl(out_, F_SETFL, O_NONBLOCK);
  }
  ~ServerProcess() {
    Send("quit");
    if (in_ >= 0) close(in_);
    if (pid_ > 0) {
      for (int i = 0; i < 500 && pid_ > 0; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
        if (pid_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
    }
    if (out_ >= 0) close(out_);
  }
  bool Started() const { return pid_ > 0; }
  void Send(const std::string& line) {
    const std::string text = line + "\n";
    if (in_ >= 0 && write(in_, text.data(), text.size()) < 0) return;
  }
  // Reads what arrived; true once a line with the text has been seen (the
  // lines up to it are consumed).
  bool Saw(const std::string& text) {
    Pump();
    for (auto it = lines_.begin(); it != lines_.end(); ++it) {
      if (it->find(text) != std::string::npos) {
        last_ = *it;
        lines_.erase(lines_.begin(), it + 1);
        return true;
      }
    }
    return false;
  }
  const std::string& Last() const { return last_; }
  // "127.0.0.1:port" from the first line.
  std::string Address() {
    const std::string prefix = "islandserver listening on ";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Saw(prefix)) return last_.substr(last_.find(prefix) + prefix.size());
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::string();
  }

 private:
  void Pump() {
    char buffer[65536];
    for (;;) {
      const ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0) break;
      partial_.append(buffer, static_cast<size_t>(n));
    }
    size_t end;
    while ((end = partial_.find('\n')) != std::string::npos) {
      lines_.push_back(partial_.substr(0, end));
      partial_.erase(0, end + 1);
    }
  }
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string partial_;
  std::deque<std::string> lines_;
  std::string last_;
};

struct Commander final : ICommanderDataService {
  Commander(uint32_t user, uint64_t talk) : user_(user), talk_(talk) {}
  uint32_t GetLocalUserId() const override { return user_; }
  uint64_t GetTalkSessionId() const override { return talk_; }
  GameObjectHandle GetCommanderObject() const override { return GameObjectHandle(); }
  std::vector<GameObjectHandle> GetPlayerObjects() const override { return {}; }
  const oStringA* GetDisplayName() const override { return name_.IsEmpty() ? nullptr : &name_; }
  uint32_t user_;
  uint64_t talk_;
  oStringA name_;
};

// No UI: the comms panel goes on without its movie.
struct NoUi final : IUserInterface {
  ScaleformManager* Manager() override { return nullptr; }
  UIMovieInterface* AcquireInterface(const char*) override { return nullptr; }
  void ReleaseInterface(const char*) override {}
};

// The voice comms side as the chat asks it: the other player by name, and
// whether they count as a peer.
struct KnownPlayer final : IVoiceCommsService {
  KnownPlayer(const char* n, int32_t i, bool p) : name(n), id(i), peer(p) {}
  bool IsMuted(int32_t) const override { return false; }
  bool IsPeer(int32_t player) const override { return peer && player == id; }
  bool IsRelated(int32_t) const override { return false; }
  int32_t VoiceGroupMembers() const override { return 0; }
  int32_t FindPlayerByName(const oStringA& text, oStringA* matched) const override {
    if (!text.StartsWithNoCase(name)) return -1;
    *matched = name;
    return id;
  }
  bool IsInCall(int32_t) const override { return false; }
  int32_t VoiceState(int32_t) const override { return 0; }
  bool CanBeMuted(int32_t) const override { return false; }
  void SetMuted(int32_t, bool) override {}
  void VoiceAction(int32_t, int32_t, const GameObjectHandle&) override {}
  oStringA name;
  int32_t id;
  bool peer;
};

struct Chat final : IVoiceChatService {
  void OpenVoiceLink(const GameObjectHandle&) override {}
  void DeclineVoiceRequest(const GameObjectHandle&) override {}
  void CancelVoiceRequest(const GameObjectHandle&) override {}
  void ShowCommsText(const oStringA& text, uint32_t) override { texts.push_back(text.Text()); }
  void LocalUserLeft() override {}
  void PeerLeft(const GameObjectHandle&) override {}
  std::vector<std::string> texts;
};

struct Notifications final : IUserNotifications {
  void Notify(const oStringA& token, uint32_t flag) override {
    tokens.push_back(std::string(token.Text()) + " " + std::to_string(flag));
  }
  void ShowChat(const oStringA&) override {}
  void ClearChannelRoster() override {}
  void RemoveFromChannelRoster(uint32_t) override {}
  void SetVoiceIndicator(uint32_t, uint32_t, bool) override {}
  std::vector<std::string> tokens;
};

struct Flow final : IMainGameFlow {
  bool KeepsStartPosition() const override { return false; }
  bool IsQuitting() const override { return false; }
  void ReportDisconnect(const oStringA& reason, int32_t type) override {
    disconnects.push_back(std::string(reason.Text()) + " " + std::to_string(type));
  }
  std::vector<std::string> disconnects;
};

// A mission's listening object of the given name.
class ListeningObject final : public IMissionObject {
 public:
  ListeningObject(IMissionRegistry* registry, const oStringA& name) : registry_(registry), name_(name) {}
  oStringA GetName() const override { return name_; }
  bool IsActive() const override { return true; }
  void SetMissionSpecs(std::vector<MissionSpecSet>&) override {}
  void AddMission(uint64_t, const std::vector<ListedItemRecord>&, MissionListenerRegistration) override {}
  void AddMissionElements(uint64_t, const std::vector<ListedItemRecord>&) override {}
  void ApplyMissionSpecs(uint64_t, const std::vector<ListedItemRecord>&) override {}
  void EndMission(uint64_t mission) override {
    ended.push_back(mission);
    registry_->RemoveMissionListener(this, mission);
  }
  std::vector<uint64_t> ended;

 private:
  IMissionRegistry* registry_;
  oStringA name_;
};

std::vector<std::string>& LogLines() {
  static std::vector<std::string> lines;
  return lines;
}
void Observe(uint32_t, const oStringA& line, void*) { LogLines().push_back(line.Text()); }
bool Logged(const std::string& text) {
  for (const std::string& line : LogLines()) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

// A location's anchor: a place next to one body, with the node "Location"
// where the location is.
class Anchor final : public ComponentBase, public IBodyFrameObject, public INodeTransforms {
 public:
  static constexpr const char* kClassName = "E2eAnchor";
  Anchor(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IBodyFrameObject>(registry, this, clearing);
    RegisterInterface<INodeTransforms>(registry, this, clearing);
  }
  BodyFrameLocation GetFrameLocation() const override { return location_test::PlaceAt(kPlace, 10.0, 20.0, 30.0); }
  SystemBodyRef GetBody() const override { return SystemBodyRef(body_.get(), false); }
  oMatrix44 GetNodeTransform(const char*) const override {
    oMatrix44 node = oMatrix44::Identity();
    node.translation = oVector4(x, 0.0f, 0.0f, 1.0f);
    return node;
  }
  // Body 5 of system 0 (the unit system has no request, so address 0).
  static constexpr uint64_t kPlace = uint64_t{5} << 55;
  float x = 0.0f;

 private:
  std::unique_ptr<StarBody> body_ = std::make_unique<StarBody>(nullptr, nullptr, nullptr);
};

// Where an AI object is, and the range factor of its rig (its data byte;
// 0 stands for 1). The place is replicated: a machine that takes the
// object over judges its range from where its own copy stands.
class Place final : public ComponentBase, public ILocation, public IKinematicRigRange {
 public:
  static constexpr const char* kClassName = "E2ePlace";
  Place(GameObject* owner, const void* data)
      : ComponentBase(owner, data),
        factor_(data != nullptr && *static_cast<const uint8_t*>(data) != 0 ? *static_cast<const uint8_t*>(data) : 1) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IKinematicRigRange>(registry, this, clearing);
  }
  bool IsExcludedFromRange() const override { return false; }
  oVector4 GetRangeFactor() const override { return oVector4(static_cast<float>(factor_), 0.0f, 0.0f, 0.0f); }
  oVector4 GetRangeMinimum() const override { return oVector4::Zero(); }
  void RegisterVariables(MessageDispatcher& dispatcher) override { dispatcher.AddVariable(&x); }
  void GatherChangesAsAuthority() override {
    if (MessageDispatcher* dispatcher = GetNetObjectService()) dispatcher->MarkChanged(&x);
  }
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    out->translation = oVector4(x, 0.0f, 0.0f, 1.0f);
  }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  float x = 0.0f;

 private:
  uint32_t factor_;
};

// A player character: its number, user id and commander name are its
// record, so every machine's copy answers the same.
struct PilotRecord {
  int32_t number;
  int32_t user;
  char name[24];
};
class Pilot final : public ComponentBase, public IPlayerCharacter {
 public:
  static constexpr const char* kClassName = "E2ePilot";
  Pilot(GameObject* owner, const void* data)
      : ComponentBase(owner, data), record_(*static_cast<const PilotRecord*>(data)), name_(record_.name) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
  }
  const oStringA& GetCommanderName() const override { return name_; }
  int32_t GetCharacterNumber() const override { return record_.number; }
  int32_t GetUserId() const override { return record_.user; }

 private:
  PilotRecord record_;
  oStringA name_;
};

// The ship contacts a player's ship sees: the ships the test lists.
class Contacts final : public ComponentBase, public ISensorContacts {
 public:
  static constexpr const char* kClassName = "E2eContacts";
  Contacts(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  ~Contacts() override { ships.ClearReleasingKeys(); }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISensorContacts>(registry, this, clearing);
  }
  float GetSensorValue() const override { return 1.0f; }
  void SetSensorValue(float) override {}
  const RadarContactMap* GetShipContactMap() const override { return &ships; }
  RadarContactMap ships;
};

// The ships two players fly and their pilots, known to both machines: a
// ship is ShipControl, the text chat and the contacts.
struct ChatShips {
  ChatShips() {
    ship.SetRoleValues(kRoleOwner, kRoleReadOnly);
    ship.AddComponent("ShipControl");
    ship.AddComponentByKey(TextChatComponent::kClassKey);
    const char byte = 0;
    ship.AddComponent(Contacts::kClassName, &byte, 1);
    const PilotRecord one{1001, 1001, "Cmdr One"};
    const PilotRecord two{1002, 1002, "Cmdr Two"};
    pilotOne.SetRoleValues(kRoleOwner, kRoleReadOnly);
    pilotOne.AddComponent(Pilot::kClassName, &one, sizeof one);
    pilotTwo.SetRoleValues(kRoleOwner, kRoleReadOnly);
    pilotTwo.AddComponent(Pilot::kClassName, &two, sizeof two);
  }
  const ObjectPrototype* Find(const oStringA& name) const {
    for (const ObjectPrototype* p : {&ship, &pilotOne, &pilotTwo}) {
      if (name == p->Name()) return p;
    }
    return nullptr;
  }
  ObjectPrototype ship{oStringA("E2eChatShip")};
  ObjectPrototype pilotOne{oStringA("E2ePilotOne")};
  ObjectPrototype pilotTwo{oStringA("E2ePilotTwo")};
};

// The local player: their character and ship.
struct Player final : IPlayerService {
  GameObjectHandle GetLocalCharacter() const override { return character; }
  GameObjectHandle GetLocalShip() const override { return ship; }
  GameObjectHandle character;
  GameObjectHandle ship;
};

// A client: a transport and replication context, the object system with a
// root of the game-server components, the web login and the network clock,
// and the connect activity.
class Client final : public IRootObjectProvider, public IActivityOwner, public IPrototypeSource {
 public:
  Client(const std::string& webHost, const std::string& caPath, uint32_t user = 1001, uint64_t talk = 0,
         bool locations = false)
      : http_(caPath.c_str()), login_(&http_, Settings(webHost)), commander_(user, talk), locations_(locations) {
    transport_.SetBindAddress(0x7F000001u);
    adminPrototype_.SetRoleValues(kRoleOwner, kRoleNoCopy);
    const char byte = 0;
    adminPrototype_.AddComponent("ServerAdmin", &byte, 1);
    channelPrototype_.SetRoleValues(kRoleOwner, kRoleReadOnly);
    channelPrototype_.AddComponent("TalkChannelComponent", &byte, 1);
    for (const char* type :
         {"ServerAdminRegister", "IslandMigrationComponent", "TalkChannelsComponent", "CommsComponent"}) {
      rootPrototype_.AddComponent(type, &byte, 1);
    }
    if (locations_) {
      rootPrototype_.AddComponentByKey(LocationDirectory::kClassKey);
      const LocationParameters params{100.0f, 200.0f, 5000.0f, 1000.0f};
      focusPrototype_.SetRoleValues(kRoleOwner, kRoleReadOnly);
      focusPrototype_.AddComponentByKey(Location::kClassKey, &params, sizeof(params));
      anchorPrototype_.AddComponent(Anchor::kClassName, &byte, 1);
      aiPrototype_.SetRoleValues(kRoleOwner, kRoleReadOnly);
      aiPrototype_.AddComponent(Place::kClassName, &byte, 1);
      AuthorityHandoffParameters handoff;
      handoff.followSessionChanges = 1;
      aiPrototype_.AddComponent(AuthorityHandoff::kClassName, &handoff, sizeof(handoff));
      // Range factor 6: 30 km from either location.
      const char wide = 6;
      wideAiPrototype_.SetRoleValues(kRoleOwner, kRoleReadOnly);
      wideAiPrototype_.AddComponent(Place::kClassName, &wide, 1);
      wideAiPrototype_.AddComponent(AuthorityHandoff::kClassName, &handoff, sizeof(handoff));
      starSystem_.SetGenerated(2);
      starSystem_.Link();
    }
  }
  ~Client() {
    kilnstar_.system = nullptr;
    objects_.push_back(focus_);
    objects_.push_back(anchor_);
    for (GameObjectHandle& handle : objects_) {
      if (GameObject::FromHandle(handle) != nullptr && handle.HasLocalAuthority()) handle.KillObject(0);
    }
    for (int i = 0;
         i < 100 && (GameObject::FromHandle(focus_) != nullptr || GameObject::FromHandle(anchor_) != nullptr); ++i) {
      system_->RunPass(0.01f);
    }
    activity_.reset();
    claim_.reset();
    root_.Reset();
    context_.SetFactoryResolver(nullptr);
    system_.reset();
    factory_.reset();
    context_.DetachTransport();
  }

  // Before Start: the root also keeps the comms panel (no UI, the voice
  // comms side given), and the player has a display name.
  void WithCommsPanel(const char* name, IVoiceCommsService* voice) {
    commander_.name_ = oStringA(name);
    rootPrototype_.AddComponentByKey(CommsPanelComponent::kClassKey, nullptr, 0);
    global_.Register(InterfaceIdFor<IUserInterface>(), static_cast<IUserInterface*>(&noUi_));
    global_.Register(InterfaceIdFor<IVoiceCommsService>(), voice);
    withPanel_ = true;
  }
  CommsPanelComponent* Panel() const { return panel_; }

  // Before Start: the player flies ships of these prototypes (the local
  // player service answers the player's character and ship).
  void WithShips(const ChatShips* ships) {
    ships_ = ships;
    global_.Register(InterfaceIdFor<IPlayerService>(), static_cast<IPlayerService*>(&player_));
  }
  // The player's character of the prototype and their ship, flown by it,
  // in the session; the ship is live with its pilot.
  GameObjectHandle MakeShip(const ObjectPrototype& pilotPrototype, const SessionHandle& session) {
    const GameObjectHandle pilot = factory_->CreateFromPrototype(pilotPrototype, false, GameObjectHandle());
    const GameObjectHandle ship = factory_->CreateFromPrototype(ships_->ship, false, GameObjectHandle());
    GameObject* pilotObject = GameObject::FromHandle(pilot);
    GameObject* shipObject = GameObject::FromHandle(ship);
    if (pilotObject == nullptr || shipObject == nullptr) return GameObjectHandle();
    auto* control = static_cast<IShipControl*>(shipObject->QueryInterface(InterfaceIdFor<IShipControl>()));
    if (control == nullptr) return GameObjectHandle();
    control->pilot = pilot;
    control->owned = false;
    player_.character = pilot;
    player_.ship = ship;
    session->AddObject(pilot);
    pilotObject->GoLive();
    session->AddObject(ship);
    shipObject->GoLive();
    objects_.push_back(ship);
    objects_.push_back(pilot);
    return ship;
  }

  // Before Start: the root also keeps the mission registry (the mission
  // module registered).
  void WithMissions() {
    const MissionRegistryData data{30};
    rootPrototype_.AddComponentByKey(MissionRegistryComponent::kClassKey, &data, sizeof data);
  }
  IMissionRegistry* Missions() const {
    GameObject* root = GameObject::FromHandle(root_);
    return root != nullptr ? static_cast<IMissionRegistry*>(root->QueryInterface(InterfaceIdFor<IMissionRegistry>()))
                           : nullptr;
  }
  Flow& GameFlow() { return flow_; }
  // Before Start: a service of the client's global registry.
  template <class I>
  void Provide(I* implementation) {
    global_.Register(InterfaceIdFor<I>(), implementation);
  }
  // Before Start: the root also keeps a component of the class.
  void AddToRoot(uint32_t classKey) { rootPrototype_.AddComponentByKey(classKey, nullptr, 0); }
  GameObjectHandle RootHandle() const { return root_; }

  // Before Start: the root also keeps the client resource cache.
  void WithClientResources() {
    const char byte = 0;
    rootPrototype_.AddComponent(ClientResourceCacheComponent::kClassName, &byte, 1);
    resources_ = true;
  }
  IClientResourceCache* Resources() const { return cache_; }

  bool Start() {
    if (!transport_.Start()) return false;
    context_.AttachTransport(transport_);
    system_ = std::make_unique<GameObjectSystem>(context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_, static_cast<IPrototypeSource*>(this));
    context_.SetFactoryResolver(factory_.get());
    global_.Register(InterfaceIdFor<IRootObjectProvider>(), static_cast<IRootObjectProvider*>(this));
    global_.Register(InterfaceIdFor<oWeb::IWebApiLogin>(), static_cast<oWeb::IWebApiLogin*>(&login_));
    global_.Register(InterfaceIdFor<IMainGameFlow>(), static_cast<IMainGameFlow*>(&flow_));
    global_.Register(InterfaceIdFor<ICommanderDataService>(), static_cast<ICommanderDataService*>(&commander_));
    global_.Register(InterfaceIdFor<IVoiceChatService>(), static_cast<IVoiceChatService*>(&chat_));
    global_.Register(InterfaceIdFor<IUserNotifications>(), static_cast<IUserNotifications*>(&notifications_));
    global_.Register(InterfaceIdFor<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(factory_.get()));
    login_.SetServerTime(&time_);
    time_.SetLogin(&login_);
    root_ = factory_->CreateFromPrototype(rootPrototype_, true, GameObjectHandle());
    GameObject* root = GameObject::FromHandle(root_);
    if (root == nullptr) return false;
    root->GoLive();
    system_->RunPass(0.0f);
    register_ = static_cast<ServerAdminRegister*>(root->QueryInterface(InterfaceIdFor<ServerAdminRegister>()));
    migration_ =
        static_cast<IslandMigrationComponent*>(root->QueryInterface(InterfaceIdFor<IslandMigrationComponent>()));
    talk_ = static_cast<TalkChannelsComponent*>(root->QueryInterface(InterfaceIdFor<TalkChannelsComponent>()));
    comms_ = static_cast<CommsComponent*>(root->QueryInterface(InterfaceIdFor<CommsComponent>()));
    if (register_ == nullptr || migration_ == nullptr || talk_ == nullptr || comms_ == nullptr) return false;
    global_.Register(InterfaceIdFor<TalkChannelsComponent>(), talk_);
    if (withPanel_) {
      panel_ = static_cast<CommsPanelComponent*>(root->QueryInterface(InterfaceIdFor<CommsPanelComponent>()));
      if (panel_ == nullptr) return false;
      // The talk channels' objects find the panel as they find the talk
      // channels.
      global_.Register(InterfaceIdFor<ICommsPanel>(), static_cast<ICommsPanel*>(panel_));
    }
    global_.Register(InterfaceIdFor<ServerAdminRegister>(), register_);
    global_.Register(InterfaceIdFor<IServerAdminNotices>(), static_cast<IServerAdminNotices*>(register_));
    global_.Register(InterfaceIdFor<IAdminStartSink>(), static_cast<IAdminStartSink*>(migration_));
    if (resources_) {
      cache_ = static_cast<IClientResourceCache*>(root->QueryInterface(InterfaceIdFor<IClientResourceCache>()));
      if (cache_ == nullptr) return false;
      // The server admins' answers reach the cache wherever their objects lie.
      global_.Register(InterfaceIdFor<IClientResourceReceiver>(),
                       root->QueryInterface(InterfaceIdFor<IClientResourceReceiver>()));
    }
    if (locations_) {
      auto* directory = static_cast<ILocationDirectory*>(root->QueryInterface(InterfaceIdFor<ILocationDirectory>()));
      directory_ = dynamic_cast<LocationDirectory*>(directory);
      if (directory_ == nullptr) return false;
      global_.Register(InterfaceIdFor<ILocationDirectory>(), directory);
      global_.Register(InterfaceIdFor<IKilnstar>(), static_cast<IKilnstar*>(&kilnstar_));
      kilnstar_.system = &starSystem_;
    }
    register_->AddClockSampleSink(&time_);
    login_.Start();
    login_.SetTokens(true, oStringA("machine-token"), oStringA("auth-token"));
    activity_ = std::make_unique<ConnectToServerActivity>(this, nullptr, 0);
    activity_->Start();
    return true;
  }

  void Frame(float dt) {
    transport_.Update(dt);
    context_.Update(dt);
    system_->RunPass(dt);
    login_.Update();
    // The server time pings through this frame's admin: the one it had may
    // have gone in this frame's passes (a kick or a migration). The admin,
    // the migration, the talk channels and the comms run from the
    // frame-update hub, once a round for every client.
    time_.SetServerAdmin(register_->GetServerAdmin());
    time_.Update(dt);
  }

  // The player's point of focus, replicated with this machine's
  // authority, at the anchor (a local-only object beside it); made live at
  // once, so its location starts waiting for the admin.
  Location* MakeLocation(float x = 0.0f) {
    anchor_ = factory_->CreateFromPrototype(anchorPrototype_, true, root_);
    focus_ = factory_->CreateFromPrototype(focusPrototype_, false, root_);
    GameObject* anchor = GameObject::FromHandle(anchor_);
    GameObject* focus = GameObject::FromHandle(focus_);
    if (anchor == nullptr || focus == nullptr) return nullptr;
    for (ComponentBase* component : anchor->Components()) {
      if (auto* found = dynamic_cast<Anchor*>(component)) found->x = x;
    }
    anchor->GoLive();
    Location* location = nullptr;
    for (ComponentBase* component : focus->Components()) {
      if (auto* found = dynamic_cast<Location*>(component)) location = found;
    }
    if (location == nullptr) return nullptr;
    location->SetLocation(anchor_, location_test::PlaceAt(Anchor::kPlace, 10.0, 20.0, 30.0), 0x11u, 0x22u, false, false,
                          {});
    focus->GoLive();
    return location;
  }
  const GameObjectHandle& Focus() const { return focus_; }
  // An AI object with this machine's authority at x, in the session (with a
  // wide range: factor 6).
  GameObjectHandle MakeObject(float x, const SessionHandle& session, bool wide = false) {
    GameObjectHandle handle =
        factory_->CreateFromPrototype(wide ? wideAiPrototype_ : aiPrototype_, false, GameObjectHandle());
    GameObject* object = GameObject::FromHandle(handle);
    if (object == nullptr) return GameObjectHandle();
    for (ComponentBase* component : object->Components()) {
      if (auto* found = dynamic_cast<Place*>(component)) found->x = x;
    }
    session->AddObject(handle);
    object->GoLive();
    objects_.push_back(handle);
    return handle;
  }
  // This machine's copy of an object.
  GameObjectHandle Find(uint64_t id) { return context_.FindRecord(id); }
  LocationDirectory& Directory() { return *directory_; }

  // IRootObjectProvider, IActivityOwner and IPrototypeSource.
  GameObjectHandle GetRootObject() const override { return root_; }
  oNetObjectContext* GetNetContext() const override { return const_cast<oNetObjectContext*>(&context_); }
  ResourceOverlayNode* GetCoreResourceNode() const override { return nullptr; }
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override { return global_.FindNewest(id); }
  using IActivityOwner::LookupInterface;
  const ObjectPrototype* FindPrototype(const oStringA& name) override {
    if (name == adminPrototype_.Name()) return &adminPrototype_;
    if (locations_ && name == focusPrototype_.Name()) return &focusPrototype_;
    if (locations_ && name == aiPrototype_.Name()) return &aiPrototype_;
    if (locations_ && name == wideAiPrototype_.Name()) return &wideAiPrototype_;
    if (name == channelPrototype_.Name()) return &channelPrototype_;
    if (const ObjectPrototype* found = ships_ != nullptr ? ships_->Find(name) : nullptr) return found;
    return standIn_ != nullptr ? standIn_->FindPrototype(name) : nullptr;
  }

  // Before Start: the location slots on the root, the prototypes and
  // machines of the stand-in base overlay past the client's own, and the
  // renderer the locations' objects draw with.
  void UseStandIn(IPrototypeSource* prototypes, IStateMachineDefinitionSource* machines, IRenderingService* rendering) {
    standIn_ = prototypes;
    rootPrototype_.AddComponentByKey(LocationManager::kClassKey);
    global_.Register(InterfaceIdFor<IStateMachineDefinitionSource>(), machines);
    global_.Register(InterfaceIdFor<IRenderingService>(), rendering);
  }
  ILocationManager* Slots() {
    GameObject* root = GameObject::FromHandle(root_);
    return root != nullptr ? static_cast<ILocationManager*>(root->QueryInterface(InterfaceIdFor<ILocationManager>()))
                           : nullptr;
  }

  ServerAdminRegister& Register() { return *register_; }
  oWeb::WebApiLogin& Login() { return login_; }
  oWeb::ServerTime& Time() { return time_; }
  ConnectToServerActivity& Activity() { return *activity_; }
  oNet2::Transport& Transport() { return transport_; }
  IslandClaimRef& Claim() { return claim_; }
  TalkChannelsComponent& Talk() { return *talk_; }
  CommsComponent& Comms() { return *comms_; }
  const Notifications& Notices() const { return notifications_; }
  TalkChannelComponent* OwnChannel() { return dynamic_cast<TalkChannelComponent*>(talk_->GetOwnChannel()); }
  const Commander& Identity() const { return commander_; }
  const Chat& Texts() const { return chat_; }
  // "127.0.0.1:port".
  std::string Address() { return transport_.GetLocalMachine()->m_address.ToString().Text(); }

 private:
  static oWeb::WebApiSettings Settings(const std::string& host) {
    oWeb::WebApiSettings settings;
    settings.productionHost = oStringA(host.c_str());
    settings.clientToken = kClientToken;
    return settings;
  }

  oNet2::Transport transport_{NetworkConfig{}};
  oNetObjectContext context_;
  ServiceRegistry global_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  ObjectPrototype adminPrototype_{oStringA("ServerAdmin")};
  ObjectPrototype rootPrototype_{oStringA("Root")};
  ObjectPrototype channelPrototype_{oStringA("TalkChannel")};
  ObjectPrototype focusPrototype_{oStringA("PointOfFocus")};
  ObjectPrototype anchorPrototype_{oStringA("Anchor")};
  ObjectPrototype aiPrototype_{oStringA("AiObject")};
  ObjectPrototype wideAiPrototype_{oStringA("WideAiObject")};
  oWeb::HttpClient http_;
  oWeb::ServerTime time_;
  oWeb::WebApiLogin login_;
  Flow flow_;
  Commander commander_;
  Chat chat_;
  Notifications notifications_;
  NoUi noUi_;
  bool withPanel_ = false;
  CommsPanelComponent* panel_ = nullptr;
  const ChatShips* ships_ = nullptr;
  Player player_;
  GameObjectHandle root_;
  ServerAdminRegister* register_ = nullptr;
  IslandMigrationComponent* migration_ = nullptr;
  TalkChannelsComponent* talk_ = nullptr;
  CommsComponent* comms_ = nullptr;
  std::unique_ptr<ConnectToServerActivity> activity_;
  IslandClaimRef claim_;
  bool locations_ = false;
  IPrototypeSource* standIn_ = nullptr;
  bool resources_ = false;
  IClientResourceCache* cache_ = nullptr;
  location_test::CountingKilnstar kilnstar_;
  StarSystem starSystem_{nullptr, SystemRequestRef(), 0};
  LocationDirectory* directory_ = nullptr;
  GameObjectHandle focus_;
  GameObjectHandle anchor_;
  std::vector<GameObjectHandle> objects_;
};

// The stand-in base overlay, compiled from its source and mounted as the
// core node's first overlay: its prototypes and machines, with the file
// and resource systems, the resource types and the activity factories
// they need, and the component types of the locations' slots, the
// transition and its stand-ins.
inline void* FindStandInFactory(uint32_t key) { return FindActivityFactory(key); }

class StandInOverlay {
 public:
  StandInOverlay() {
    if (oSymbolTable::Acquire() == nullptr || !temp_.Made() || !oFileSystem::StartUp(true) ||
        !ResourceSystem::Init(64)) {
      error = "no symbol table, folder, file system or resource system";
      return;
    }
    started_ = true;
    prototypes_ = std::make_unique<PrototypeResourceType>();
    machines_ = std::make_unique<StateMachineResourceType>();
    factories_ = std::make_unique<ActivityFactoryType>();
    ActivityFactoryType::SetLookup(&FindStandInFactory);
    node_ = ResourceSystem::NewOverlayNode(2);
    params_.Register();
    RegisterTransitionModule();
    std::ifstream file(STANDIN_BASE_SOURCE);
    std::stringstream text;
    text << file.rdbuf();
    PackWriterOutput out;
    if (node_ == nullptr || !CompileObjectPack(text.str(), out, &error) ||
        !out.WriteFiles(temp_.Path() + "/StandInBase")) {
      if (error.empty()) error = "the overlay was not written";
      return;
    }
    oStringA base;
    NormalisePath(base, oStringA((temp_.Path() + "/StandInBase").c_str()));
    overlay_ = MountOverlay(node_, 1, base.Text());
    ResourceManager::Get()->ProcessQueue();
    if (overlay_ == nullptr) {
      error = "the overlay was not mounted";
      return;
    }
    prototypeSource_ = std::make_unique<ResourcePrototypeSource>(*prototypes_, node_);
    definitions_ = std::make_unique<ResourceDefinitionSource>(*machines_, node_);
  }
  ~StandInOverlay() {
    if (!started_) return;
    prototypeSource_.reset();
    definitions_.reset();
    if (overlay_ != nullptr) UnmountOverlay(node_, 1, &overlay_);
    if (ResourceManager* manager = ResourceManager::Get()) manager->ProcessQueue();
    if (node_ != nullptr) node_->Release();
    UnregisterTransitionModule();
    params_.Unregister();
    ActivityFactoryType::SetLookup(nullptr);
    factories_.reset();
    machines_.reset();
    prototypes_.reset();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
    oSymbolTable::ReleaseGlobal();
  }
  bool Ready() const { return definitions_ != nullptr; }
  IPrototypeSource* Prototypes() const { return prototypeSource_.get(); }
  IStateMachineDefinitionSource* Machines() const { return definitions_.get(); }

  std::string error;

 private:
  test_support::TempFolder temp_{"islandserver_e2e_standin_"};
  bool started_ = false;
  std::unique_ptr<PrototypeResourceType> prototypes_;
  std::unique_ptr<StateMachineResourceType> machines_;
  std::unique_ptr<ActivityFactoryType> factories_;
  ResourceOverlayNode* node_ = nullptr;
  ResourceOverlay* overlay_ = nullptr;
  std::unique_ptr<ResourcePrototypeSource> prototypeSource_;
  std::unique_ptr<ResourceDefinitionSource> definitions_;
  GenericParamsModule params_;
  ActivityType<WaitSomeRealTime> waitType_{"WaitSomeRealTime", WaitSomeRealTime::kPoolBlock,
                                           FixedPool::kUnlimitedBlocks, WaitSomeRealTime::kFactoryKey};
  ComponentType<LocationManager> managerType_{LocationManager::kClassName, 1, FixedPool::kUnlimitedBlocks,
                                              LocationManager::kClassKey};
  ComponentType<LocationAdmin> adminType_{LocationAdmin::kClassName, 4, FixedPool::kUnlimitedBlocks,
                                          LocationAdmin::kClassKey};
  ComponentType<StateMachineHost> hostType_{"StateMachineHost", 4};
};

// A device on the recording renderer for one test: the locations' objects
// make their textures on it.
class RecordingRenderer final : public IRenderingService {
 public:
  RecordingRenderer() {
    windows_.sizes[kWindow] = {64, 64};
    sd3d::Install(&recorder_);
    recorder_.SetWindowHost(&windows_);
    o3dDevice::SetWindowHost(&windows_);
    recorder_.AddAdapter(sd3d::MakeAdapter("Stand-in adapter", {sd3d::MakeOutput("\\\\.\\DISPLAY1", 0, {{640, 480}})}));
    system_ = o3dSystem::Create();
    o3dDisplayDesc desc{};
    desc.window = kWindow;
    desc.windowed = 1;
    desc.format = o3dFormat_B8G8R8A8un_In8;
    desc.width = 64;
    desc.height = 64;
    if (system_ != nullptr) device_ = o3dDevice::Create(system_, 0, kWindow, desc);
  }
  ~RecordingRenderer() {
    if (device_ != nullptr) device_->Release();
    if (system_ != nullptr) system_->Release();
    o3dDevice::SetWindowHost(nullptr);
    sd3d::Install(nullptr);
  }
  bool IsReady() const override { return true; }
  bool LetsResourcesGo() const override { return true; }
  o3dDevice* GetDevice() const override { return device_; }

  // The texture's four-float texels, row by row, read back through a copy
  // the CPU may read.
  std::vector<float> ReadBack(o3dTexture* texture) const {
    std::vector<float> texels;
    o3dTexture* copy = device_->CreateTexture(o3dFormat_R32G32B32A32f_In32, texture->Width(), texture->Height(), 1,
                                              kO3dTextureCpuRead, "ReadBack");
    if (copy == nullptr) return texels;
    o3dSurface* source = texture->GetSurface(0, 0);
    o3dSurface* target = copy->GetSurface(0, 0);
    if (source != nullptr && target != nullptr) {
      device_->GetImmediateContext()->CopySurface(source, nullptr, target, nullptr);
      const o3dLockedRect locked = target->Lock(nullptr, 0);
      if (locked.bits != nullptr) {
        for (uint32_t row = 0; row < texture->Height(); ++row) {
          const auto* line =
              reinterpret_cast<const float*>(static_cast<const uint8_t*>(locked.bits) + size_t{row} * locked.pitch);
          texels.insert(texels.end(), line, line + 4 * texture->Width());
        }
        target->Unlock();
      }
    }
    if (source != nullptr) source->Release();
    if (target != nullptr) target->Release();
    copy->Release();
    return texels;
  }

 private:
  void* const kWindow = reinterpret_cast<void*>(uintptr_t{0x2000});
  sd3d::Recorder recorder_;
  o3d_test::FakeWindows windows_;
  o3dSystem* system_ = nullptr;
  o3dDevice* device_ = nullptr;
};

class GameServersEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    LogLines().clear();
    SetObjectLogObserver(&Observe, nullptr);
  }
  void TearDown() override {
    SetObjectLogObserver(nullptr, nullptr);
    ResourceArena::Stop();
  }

  // Frames of 10 ms for every client until done() holds; false when the
  // hang guard runs out first.
  bool FramesUntil(const std::vector<Client*>& clients, const std::function<bool()>& done, int guardSeconds = 120) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(guardSeconds);
    auto last = std::chrono::steady_clock::now();
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      const auto now = std::chrono::steady_clock::now();
      float dt = std::chrono::duration<float>(now - last).count();
      last = now;
      for (Client* client : clients) client->Frame(dt);
      gFrameUpdateHub.Run(&dt);
    }
    return true;
  }

  ComponentType<ServerAdminRegister> registerType_{"ServerAdminRegister", 4};
  ComponentType<ServerAdmin> adminType_{"ServerAdmin", 16};
  ComponentType<IslandMigrationComponent> migrationType_{"IslandMigrationComponent", 4};
  ComponentType<TalkChannelsComponent> talkType_{"TalkChannelsComponent", 4};
  ComponentType<CommsComponent> commsType_{"CommsComponent", 4};
  ComponentType<TalkChannelComponent> channelType_{"TalkChannelComponent", 8};
  ComponentType<CommsPanelComponent> panelType_{"CommsPanelComponent", 4, FixedPool::kUnlimitedBlocks,
                                                CommsPanelComponent::kClassKey};
  ComponentType<LocationDirectory> directoryType_{LocationDirectory::kClassName, 4, FixedPool::kUnlimitedBlocks,
                                                  LocationDirectory::kClassKey};
  ComponentType<Location> locationType_{Location::kClassName, Location::kPoolSize, FixedPool::kUnlimitedBlocks,
                                        Location::kClassKey};
  ComponentType<Anchor> anchorType_{Anchor::kClassName, 4};
  ComponentType<Place> placeType_{Place::kClassName, 8};
  ComponentType<AuthorityHandoff> handoffType_{AuthorityHandoff::kClassName, AuthorityHandoff::kPoolSize};
  ComponentType<ClientResourceCacheComponent> cacheType_{ClientResourceCacheComponent::kClassName, 4};
};

// The web API stand-in over HTTPS naming the servers, with its certificate
// in a file for the clients.
struct WebApi {
  explicit WebApi(const std::vector<std::string>& servers) : server(Options()) {
    server.SetServers(servers);
    const int fd = mkstemp(caPath);
    if (fd >= 0) close(fd);
    std::ofstream(caPath) << server.CertificatePem();
  }
  ~WebApi() { unlink(caPath); }
  static webapi_standin::StandIn::Options Options() {
    webapi_standin::StandIn::Options options;
    options.https = true;
    options.clientToken = kClientToken;
    return options;
  }
  std::string Host() const { return std::string("127.0.0.1:") + std::to_string(server.Port()); }
  webapi_standin::StandIn server;
  char caPath[40] = "/tmp/islandserver_e2e_ca_XXXXXX";
};

TEST_F(GameServersEndToEnd, LoginConnectClaimClockMigrateAndKick) {
  ServerProcess a;
  ServerProcess b;
  ASSERT_TRUE(a.Started());
  ASSERT_TRUE(b.Started());
  const std::string addressA = a.Address();
  const std::string addressB = b.Address();
  ASSERT_FALSE(addressA.empty());
  ASSERT_FALSE(addressB.empty());

  WebApi web({addressA});
  {
    Client client(web.Host(), web.caPath);
    ASSERT_TRUE(client.Start());
    const std::vector<Client*> clients = {&client};

    // Logged in, A is the primary server, and A's admin registered.
    ASSERT_TRUE(FramesUntil(clients, [&] { return client.Login().IsLoggedIn(); }));
    ASSERT_TRUE(FramesUntil(clients, [&] { return Logged("New Primary Server: " + addressA); }));
    ASSERT_TRUE(FramesUntil(clients, [&] {
      ServerLinkRef link = client.Register().GetPrimaryServerLink();
      return link != nullptr && link->State() == ServerLink::kAdminRegistered;
    }));
    EXPECT_TRUE(a.Saw("login from"));
    ASSERT_NE(client.Register().GetServerAdmin(), nullptr);

    // An island claimed through A's admin: both sessions joined.
    IslandClaimInfo info;
    info.a = 1.5f;
    client.Claim() = client.Register().ClaimIsland(DoubleTransform(), info, PreallocationRecord());
    ASSERT_NE(client.Claim(), nullptr);
    ASSERT_TRUE(FramesUntil(clients, [&] { return client.Claim()->IsClaimed(); }));
    const oNet2::MachineHandle local = client.Transport().GetLocalMachine();
    EXPECT_TRUE(client.Claim()->IslandSession().HasMember(local));
    EXPECT_TRUE(client.Claim()->WakeSession().HasMember(local));
    EXPECT_TRUE(a.Saw("claim 1 from"));

    // The clock: samples fitted into a clock rate. Unchanged health and a
    // rate within 0.01 publish nothing; a value queued for the list does,
    // and A prints the owner's values with the fitted rate.
    ServerAdmin* adminA = client.Register().GetServerAdmin();
    ASSERT_TRUE(FramesUntil(clients, [&] { return adminA->Published().clockRate != 0.0; }));
    adminA->MutablePublished().pending.Append(42);
    ASSERT_TRUE(FramesUntil(clients, [&] { return a.Saw("clockRate"); }));
    const std::string values = a.Last();
    const double printed = std::strtod(values.c_str() + values.find("clockRate ") + 10, nullptr);
    EXPECT_NE(printed, 0.0) << values;
    EXPECT_LT(std::fabs(printed), 0.01) << values;
    EXPECT_NE(values.find("list 1"), std::string::npos) << values;

    // A asks the client over to B: the claim and the primary link follow.
    a.Send("migrate " + addressB + " Server-Switch");
    ASSERT_TRUE(FramesUntil(clients, [&] {
      ServerLinkRef link = client.Register().GetPrimaryServerLink();
      return link != nullptr && link->AddressText() == oStringA(addressB.c_str()) &&
             link->State() == ServerLink::kAdminRegistered &&
             !client.Register().FindClaimsByMachine(link->Machine()).empty();
    }));
    EXPECT_TRUE(b.Saw("claims moved from"));
    EXPECT_TRUE(Logged("New Primary Server: " + addressB));

    // B kicks the client: the link keeps the reason.
    b.Send("kick");
    ASSERT_TRUE(FramesUntil(clients, [&] { return client.Register().GetDisconnectReason() != 0; }));
    EXPECT_TRUE(client.Register().CheckForDisconnect());
  }
}

TEST_F(GameServersEndToEnd, TwoClientsChatThroughTheirTalkChannels) {
  ServerProcess a;
  ASSERT_TRUE(a.Started());
  const std::string addressA = a.Address();
  ASSERT_FALSE(addressA.empty());
  WebApi web({addressA});
  Client one(web.Host(), web.caPath, 1001, 0x0000000A00000001ull);
  Client two(web.Host(), web.caPath, 1002, 0x0000000A00000002ull);
  ASSERT_TRUE(one.Start());
  ASSERT_TRUE(two.Start());
  const std::vector<Client*> clients = {&one, &two};
  // Both log in to A, get ids from it and make their own channels.
  ASSERT_TRUE(FramesUntil(clients, [&] {
    return one.Register().GetServerAdmin() != nullptr && two.Register().GetServerAdmin() != nullptr &&
           one.OwnChannel() != nullptr && two.OwnChannel() != nullptr;
  }));

  // A introduces each to the other: each joins the other's "MyTalk".
  a.Send("talk " + two.Address() + " " + std::to_string(two.Identity().talk_));
  a.Send("talk " + one.Address() + " " + std::to_string(one.Identity().talk_));
  ASSERT_TRUE(FramesUntil(clients, [&] {
    return one.OwnChannel()->IsConnectedTo(1002) && two.OwnChannel()->IsConnectedTo(1001) &&
           one.Talk().HasChannel(1002) && two.Talk().HasChannel(1001);
  }));
  EXPECT_EQ(one.Talk().GetOwnChannel()->GetUserId(), 1001u);

  one.OwnChannel()->SendChatText(1001, oStringA("hello from one"), oStringA("One"));
  two.OwnChannel()->SendChatText(1002, oStringA("hello from two"), oStringA("Two"));
  ASSERT_TRUE(FramesUntil(clients, [&] { return !one.Texts().texts.empty() && !two.Texts().texts.empty(); }));
  EXPECT_EQ(two.Texts().texts, std::vector<std::string>{"&hello from one"});
  EXPECT_EQ(one.Texts().texts, std::vector<std::string>{"&hello from two"});

  // The friends list: the first read announces nothing; A's
  // "friendsUpdate" brings the next read within 5 s, whose change is
  // announced.
  ASSERT_TRUE(FramesUntil(clients, [&] { return one.Comms().FriendsGeneration() >= 1; }));
  EXPECT_TRUE(one.Notices().tokens.empty());
  web.server.Script("1.5/vantor/user/friends",
                    webapi_standin::ScriptedReply{200,
                                                  "<reply><friends><user><user_id>1002</user_id><name>54776F</name>"
                                                  "<presence>1</presence></user></friends></reply>"});
  a.Send("message <friendsUpdate/>");
  ASSERT_TRUE(FramesUntil(clients, [&] { return !one.Notices().tokens.empty(); }));
  EXPECT_EQ(one.Notices().tokens, std::vector<std::string>{"$COMMS_new_friend:#name=Two; 1"});
  EXPECT_TRUE(one.Comms().IsConfirmedFriend(1002));
}

// One's player types "/t Cmdr Two hello" into the comms panel: the line
// leaves through the social component and One's talk channel and lands in
// Two's panel log as a player line from "Cmdr One" (to whom the voice side
// counts One a peer); Two's "/r" reply comes back the same way.
TEST_F(GameServersEndToEnd, ALineTypedIntoOnePanelReachesTheOthersLogThroughTheTalkChannels) {
  // The panels' movie message names are interned.
  struct Symbols {
    Symbols() : held(oSymbolTable::Acquire() != nullptr) {}
    ~Symbols() {
      if (held) oSymbolTable::ReleaseGlobal();
    }
    bool held;
  } symbols;
  ASSERT_TRUE(symbols.held);
  ServerProcess a;
  ASSERT_TRUE(a.Started());
  const std::string addressA = a.Address();
  ASSERT_FALSE(addressA.empty());
  WebApi web({addressA});
  Client one(web.Host(), web.caPath, 1001, 0x0000000A00000001ull);
  Client two(web.Host(), web.caPath, 1002, 0x0000000A00000002ull);
  KnownPlayer oneKnows("Cmdr Two", 1002, false);
  KnownPlayer twoKnows("Cmdr One", 1001, true);
  one.WithCommsPanel("Cmdr One", &oneKnows);
  two.WithCommsPanel("Cmdr Two", &twoKnows);
  ASSERT_TRUE(one.Start());
  ASSERT_TRUE(two.Start());
  const std::vector<Client*> clients = {&one, &two};
  ASSERT_TRUE(FramesUntil(clients, [&] {
    return one.Register().GetServerAdmin() != nullptr && two.Register().GetServerAdmin() != nullptr &&
           one.OwnChannel() != nullptr && two.OwnChannel() != nullptr;
  }));
  a.Send("talk " + two.Address() + " " + std::to_string(two.Identity().talk_));
  a.Send("talk " + one.Address() + " " + std::to_string(one.Identity().talk_));
  ASSERT_TRUE(FramesUntil(clients, [&] {
    return one.OwnChannel()->IsConnectedTo(1002) && two.OwnChannel()->IsConnectedTo(1001) &&
           one.Talk().HasChannel(1002) && two.Talk().HasChannel(1001);
  }));

  // A line of the log as "kind|group|target|message".
  const auto lastLogged = [](const Client& client) {
    const auto& history = client.Panel()->Chat().History();
    if (history.empty()) return std::string();
    const CommsLogEntry& line = history.back();
    return std::to_string(line.kind) + "|" + std::to_string(line.group) + "|" + line.target.Text() + "|" +
           line.message.Text();
  };
  one.Panel()->Chat().SendTypedLine(oStringA("/t Cmdr Two hello"));
  ASSERT_TRUE(FramesUntil(clients, [&] { return !two.Panel()->Chat().History().empty(); }));
  EXPECT_EQ(lastLogged(two), "1|3|Cmdr One|&hello");
  // One's own line to Two, in One's log.
  EXPECT_EQ(lastLogged(one), "0|2||&hello");

  two.Panel()->Chat().SendTypedLine(oStringA("/r hi back"));
  ASSERT_TRUE(FramesUntil(clients, [&] { return lastLogged(one).find("hi back") != std::string::npos; }));
  EXPECT_EQ(lastLogged(one), "1|2|Cmdr Two|&hi back");
  EXPECT_EQ(one.Panel()->Chat().replyTarget.type, 2);
  EXPECT_EQ(one.Panel()->Chat().replyTarget.id, 1002);
}

// Two players fly ships on one island. One types "/t Cmdr Two hello": the
// panel finds Two's ship among its ship's contacts, and the line goes ship
// to ship, from One's text chat to the copy of Two's ship and by its
// remote call to Two's machine, where Two's ship's chat hands it to Two's
// panel; the web API logs it as sent from 1001 to 1002. Two's "/r" answers
// the ship it came from the same way. No talk channel is joined.
TEST_F(GameServersEndToEnd, TwoPlayersShipsChatShipToShipOnTheirIsland) {
  struct Modules {
    Modules() : held(oSymbolTable::Acquire() != nullptr) { ShipGameModule::StartUp(); }
    ~Modules() {
      ShipGameModule::ShutDown();
      if (held) oSymbolTable::ReleaseGlobal();
    }
    bool held;
  } modules;
  ASSERT_TRUE(modules.held);
  ComponentType<Pilot> pilotType{Pilot::kClassName, 8};
  ComponentType<Contacts> contactsType{Contacts::kClassName, 8};
  const ChatShips ships;
  ServerProcess a;
  ASSERT_TRUE(a.Started());
  const std::string addressA = a.Address();
  ASSERT_FALSE(addressA.empty());
  WebApi web({addressA});
  {
    Client one(web.Host(), web.caPath, 1001, 0, true);
    Client two(web.Host(), web.caPath, 1002, 0, true);
    KnownPlayer oneKnows("Cmdr Two", 1002, false);
    KnownPlayer twoKnows("Cmdr One", 1001, true);
    one.WithCommsPanel("Cmdr One", &oneKnows);
    two.WithCommsPanel("Cmdr Two", &twoKnows);
    one.WithShips(&ships);
    two.WithShips(&ships);
    ASSERT_TRUE(one.Start());
    ASSERT_TRUE(two.Start());
    const std::vector<Client*> clients = {&one, &two};
    ASSERT_TRUE(FramesUntil(clients, [&] {
      return one.Register().GetServerAdmin() != nullptr && two.Register().GetServerAdmin() != nullptr &&
             one.Login().IsLoggedIn() && two.Login().IsLoggedIn();
    }));
    Location* first = one.MakeLocation();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(FramesUntil(clients, [&] { return first->Stage() == kLocationActive; }));
    Location* second = two.MakeLocation(1000.0f);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(FramesUntil(clients, [&] { return second->Stage() == kLocationActive; }));
    ASSERT_EQ(second->GetPrimarySession().GetId(), first->GetPrimarySession().GetId());

    const GameObjectHandle shipOne = one.MakeShip(ships.pilotOne, first->GetPrimarySession());
    const GameObjectHandle shipTwo = two.MakeShip(ships.pilotTwo, second->GetPrimarySession());
    ASSERT_TRUE(shipOne.IsSet());
    ASSERT_TRUE(shipTwo.IsSet());
    // Each player's ship registered its chat with the player's panel.
    ASSERT_TRUE(FramesUntil(
        clients, [&] { return one.Panel()->RegisteredChat() != nullptr && two.Panel()->RegisteredChat() != nullptr; }));
    EXPECT_EQ(one.Panel()->RegisteredChat(), shipOne.GetInterface<ITextChat>());
    // Each sees the other's ship, flown by the other's commander.
    const auto pilotOf = [](const GameObjectHandle& ship) {
      const auto* control = ship.GetLiveInterface<IShipControl>();
      return control != nullptr ? std::string(control->GetPilotName().Text()) : std::string();
    };
    GameObjectHandle twoOnOne, oneOnTwo;
    ASSERT_TRUE(FramesUntil(clients, [&] {
      twoOnOne = one.Find(shipTwo.GetId());
      oneOnTwo = two.Find(shipOne.GetId());
      return pilotOf(twoOnOne) == "Cmdr Two" && pilotOf(oneOnTwo) == "Cmdr One";
    }));
    const auto contactsOf = [](const GameObjectHandle& ship) {
      GameObject* object = GameObject::FromHandle(ship);
      return object != nullptr ? dynamic_cast<Contacts*>(static_cast<ISensorContacts*>(
                                     object->QueryInterface(InterfaceIdFor<ISensorContacts>())))
                               : nullptr;
    };
    ASSERT_NE(contactsOf(shipOne), nullptr);
    ASSERT_NE(contactsOf(shipTwo), nullptr);
    contactsOf(shipOne)->ships.FindOrInsert(twoOnOne);
    contactsOf(shipTwo)->ships.FindOrInsert(oneOnTwo);

    // A line of a log, waiting or shown, as "kind|group|target|message".
    const auto lastLine = [](const Client& client) {
      CommsChat& chat = client.Panel()->Chat();
      const CommsLogEntry* line = !chat.Pending().empty()   ? &chat.Pending().back()
                                  : !chat.History().empty() ? &chat.History().back()
                                                            : nullptr;
      if (line == nullptr) return std::string();
      return std::to_string(line->kind) + "|" + std::to_string(line->group) + "|" + line->target.Text() + "|" +
             line->message.Text();
    };
    one.Panel()->Chat().SendTypedLine(oStringA("/t Cmdr Two hello"));
    EXPECT_EQ(lastLine(one), "0|2|Cmdr Two|&hello");
    ASSERT_TRUE(FramesUntil(clients, [&] { return !lastLine(two).empty(); }));
    EXPECT_EQ(lastLine(two), "1|3|Cmdr One|&hello");
    EXPECT_EQ(two.Panel()->Chat().replyTarget.type, 1);
    EXPECT_EQ(two.Panel()->Chat().replyTarget.handle, oneOnTwo);
    EXPECT_EQ(two.Panel()->Chat().replyTarget.id, 1001);
    // Nothing went by the social lists' queue.
    EXPECT_TRUE(two.Texts().texts.empty());

    // The sent line's log entry on the web API: its time, the two users
    // and the text as the body.
    const auto chatLogs = [&web] {
      std::vector<webapi_standin::RecordedRequest> logs;
      for (const auto& request : web.server.Requests()) {
        if (request.method == "POST" && request.path == "1.5/vantor/user/textchatlog") logs.push_back(request);
      }
      return logs;
    };
    ASSERT_TRUE(FramesUntil(clients, [&] { return !chatLogs().empty(); }));
    {
      webapi_standin::RecordedRequest log = chatLogs().front();
      EXPECT_EQ(log.problem, "");
      EXPECT_EQ(log.fields["type"], "sent");
      EXPECT_EQ(log.fields["toUser"], "1002");
      EXPECT_EQ(log.fields["fromUser"], "1001");
      EXPECT_EQ(log.fields.count("textTime"), 1u);
      EXPECT_EQ(log.body, "hello");
    }

    two.Panel()->Chat().SendTypedLine(oStringA("/r hi back"));
    ASSERT_TRUE(FramesUntil(clients, [&] { return lastLine(one).find("hi back") != std::string::npos; }));
    EXPECT_EQ(lastLine(one), "1|2|Cmdr Two|&hi back");
    EXPECT_EQ(one.Panel()->Chat().replyTarget.type, 1);
    EXPECT_EQ(one.Panel()->Chat().replyTarget.handle, twoOnOne);
    ASSERT_TRUE(FramesUntil(clients, [&] { return chatLogs().size() == 2; }));
    EXPECT_EQ(chatLogs().back().fields["fromUser"], "1002");
    EXPECT_EQ(chatLogs().back().body, "hi back");

    // The ships leave first: each chat leaves its panel as it goes.
    shipOne.KillObject(0);
    shipTwo.KillObject(0);
    ASSERT_TRUE(FramesUntil(clients, [&] {
      return one.Panel()->RegisteredChat() == nullptr && two.Panel()->RegisteredChat() == nullptr &&
             GameObject::FromHandle(shipOne) == nullptr && GameObject::FromHandle(shipTwo) == nullptr;
    }));
  }
}

TEST_F(GameServersEndToEnd, TwoPlayersLocationsShareAnIslandHandObjectsOnByRangeAndLoadAndFollowAReclaim) {
  ServerProcess a;
  ASSERT_TRUE(a.Started());
  const std::string addressA = a.Address();
  ASSERT_FALSE(addressA.empty());
  WebApi web({addressA});
  Client one(web.Host(), web.caPath, 1001, 0, true);
  Client two(web.Host(), web.caPath, 1002, 0, true);
  ASSERT_TRUE(one.Start());
  ASSERT_TRUE(two.Start());
  const std::vector<Client*> clients = {&one, &two};
  ASSERT_TRUE(FramesUntil(clients, [&] {
    return one.Register().GetServerAdmin() != nullptr && two.Register().GetServerAdmin() != nullptr;
  }));

  // Through A's admin: the claim, the island's answer, its sessions joined,
  // the object live and the location active. Both name the same place, so
  // A gives them one island, and each machine holds the other's location
  // too: a copy that never claims.
  Location* first = one.MakeLocation();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(FramesUntil(clients, [&] { return first->Stage() == kLocationActive; }));
  EXPECT_TRUE(Logged("Claiming island via ServerAdmin="));
  EXPECT_TRUE(Logged("ISLAND 0x00000001 CLAIMED"));
  ASSERT_TRUE(a.Saw("claim 1 from " + one.Address()));
  const std::string claimed = a.Last();
  const uint64_t island = std::strtoull(claimed.c_str() + claimed.find("island ") + 7, nullptr, 16);
  EXPECT_TRUE(one.Focus().IsLive());
  EXPECT_EQ(first->GetPrimarySession().GetId(), island);
  EXPECT_EQ(std::string(first->Describe().Text()).rfind("H0x00000001 [Stage = Active] -> ", 0), 0u)
      << first->Describe().Text();

  Location* second = two.MakeLocation(50000.0f);
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(FramesUntil(clients, [&] {
    return second->Stage() == kLocationActive && one.Directory().LocationCount() == 2 &&
           two.Directory().LocationCount() == 2;
  }));
  ASSERT_TRUE(a.Saw("claim 1 from " + two.Address()));
  EXPECT_NE(a.Last().find("island " + claimed.substr(claimed.find("island ") + 7, 16)), std::string::npos) << a.Last();
  EXPECT_EQ(second->GetPrimarySession().GetId(), island);
  for (Client* client : clients) {
    EXPECT_EQ(client->Directory().LocalLocationCount(), 1);
    EXPECT_EQ(client->Directory().LocationsOfMachine(client->Transport().GetLocalMachine()).size(), 1u);
  }

  EXPECT_EQ(first->GetPosition().x, 0.0);
  EXPECT_EQ(second->GetPosition().x, 50000.0);

  // The copies learn where the locations are with the first published
  // load (10 s after going active). Then an AI object of one's at two's
  // location is handed to two by range; one at one's own stays. Two's
  // copies stand where the objects do.
  const auto copyAt = [](Client& client, double x) {
    for (const IHostedLocation* location : client.Directory().ListLocations()) {
      if (!location->HasLocalAuthority() && location->GetPosition().x == x) return true;
    }
    return false;
  };
  ASSERT_TRUE(FramesUntil(clients, [&] { return copyAt(one, 50000.0) && copyAt(two, 0.0); }));
  const GameObjectHandle away = one.MakeObject(49000.0f, first->GetPrimarySession());
  const GameObjectHandle home = one.MakeObject(1000.0f, first->GetPrimarySession());
  ASSERT_TRUE(away.IsSet());
  ASSERT_TRUE(home.IsSet());
  const uint64_t awayId = away.GetId();
  const uint64_t homeId = home.GetId();
  // Where a machine's copy of an object stands.
  const auto xOf = [](const GameObjectHandle& handle) {
    oMatrix44 transform = oMatrix44::Identity();
    if (const auto* place = handle.GetInterfacePlain<ILocation>()) place->GetTransform(&transform);
    return transform.translation.x();
  };
  ASSERT_TRUE(FramesUntil(clients, [&] {
    const GameObjectHandle copy = two.Find(awayId);
    return copy.IsSet() && copy.HasLocalAuthority() && !away.HasLocalAuthority() && xOf(copy) == 49000.0f &&
           xOf(two.Find(homeId)) == 1000.0f;
  }));
  EXPECT_TRUE(home.HasLocalAuthority());
  EXPECT_FALSE(two.Find(homeId).HasLocalAuthority());

  // By load: an object 25 km out lies in both locations' range (factor 6).
  // Range alone keeps it on one, whose location covers it. Eight more of
  // one's objects at home, moving every frame, make one the busier machine;
  // once the object's load period runs out (cut short here: it is 15 to
  // 30 s) and two's location has been unsettled for 15 s, one hands it to
  // two, and that location's unsettled time starts again.
  std::vector<GameObjectHandle> busy;
  for (int i = 0; i < 8; ++i) {
    busy.push_back(one.MakeObject(500.0f + 100.0f * i, first->GetPrimarySession()));
    ASSERT_TRUE(busy.back().IsSet());
  }
  auto stir = [&busy, flip = 1.0f]() mutable {
    flip = -flip;
    for (const GameObjectHandle& handle : busy) {
      GameObject* object = GameObject::FromHandle(handle);
      if (object == nullptr) continue;
      for (ComponentBase* component : object->Components()) {
        if (auto* place = dynamic_cast<Place*>(component)) place->x += flip;
      }
      object->MarkDirty();
    }
  };
  const GameObjectHandle middle = one.MakeObject(25000.0f, first->GetPrimarySession(), true);
  ASSERT_TRUE(middle.IsSet());
  const uint64_t middleId = middle.GetId();
  ASSERT_TRUE(FramesUntil(clients, [&] {
    stir();
    const GameObjectHandle copy = two.Find(middleId);
    return copy.IsSet() && copy.IsLive() && xOf(copy) == 25000.0f;
  }));
  EXPECT_TRUE(middle.HasLocalAuthority());
  Location* secondOnOne = nullptr;
  for (IHostedLocation* location : one.Directory().ListLocations()) {
    if (!location->HasLocalAuthority()) secondOnOne = dynamic_cast<Location*>(location);
  }
  ASSERT_NE(secondOnOne, nullptr);
  const auto handoffOf = [](const GameObjectHandle& handle) -> AuthorityHandoff* {
    GameObject* object = GameObject::FromHandle(handle);
    if (object == nullptr) return nullptr;
    for (ComponentBase* component : object->Components()) {
      if (auto* found = dynamic_cast<AuthorityHandoff*>(component)) return found;
    }
    return nullptr;
  };
  float loadOne = 0.0f;
  float loadTwo = 0.0f;
  ASSERT_TRUE(FramesUntil(clients,
                          [&] {
                            stir();
                            if (AuthorityHandoff* handoff = handoffOf(one.Find(middleId));
                                handoff != nullptr && handoff->LocalAuthority()) {
                              loadOne = first->Load();
                              loadTwo = secondOnOne->Load();
                              handoff->SetHandoffTimer(0.0f);
                            }
                            const GameObjectHandle copy = two.Find(middleId);
                            return copy.IsSet() && copy.HasLocalAuthority() && !one.Find(middleId).HasLocalAuthority();
                          }))
      << "loads " << loadOne << " and " << loadTwo << ", unsettled " << secondOnOne->UnsettledTime() << " s, "
      << first->Describe().Text();
  EXPECT_GT(loadOne, LocationDirectory::kLoadMargin * loadTwo) << loadOne << " " << loadTwo;
  EXPECT_LT(secondOnOne->UnsettledTime(), Location::kUnsettledShown);
  EXPECT_GT(first->UnsettledTime(), Location::kUnsettledShown);
  // Two covers it and keeps it.
  ASSERT_TRUE(FramesUntil(clients, [&, frames = 0]() mutable { return ++frames > 50; }));
  EXPECT_TRUE(two.Find(middleId).HasLocalAuthority());

  // New sessions for the island: each location moves into them once no
  // directory subscriber holds the change, and leaves the old ones.
  const SessionHandle old = first->GetPrimarySession();
  a.Send("reclaim");
  ASSERT_TRUE(FramesUntil(clients, [&] { return a.Saw("reclaimed 2"); }));
  ASSERT_TRUE(FramesUntil(clients, [&] {
    return first->GetPrimarySession().IsSet() && first->GetPrimarySession() != old &&
           second->GetPrimarySession().GetId() == first->GetPrimarySession().GetId();
  }));
  EXPECT_FALSE(old.HasMember(one.Transport().GetLocalMachine()));
  EXPECT_TRUE(first->GetPrimarySession().HasMember(one.Transport().GetLocalMachine()));
  EXPECT_EQ(first->Stage(), kLocationActive);
  EXPECT_EQ(second->Stage(), kLocationActive);
  ASSERT_TRUE(FramesUntil(
      clients, [&] { return one.Directory().LocationCount() == 2 && two.Directory().LocationCount() == 2; }));

  // The AI objects follow the island into its new session on both
  // machines, each with its authority where it was.
  const SessionHandle now = first->GetPrimarySession();
  for (const uint64_t id : {awayId, homeId, middleId}) {
    ASSERT_TRUE(FramesUntil(clients,
                            [&] {
                              const GameObjectHandle mine = one.Find(id);
                              const GameObjectHandle theirs = two.Find(id);
                              return mine.IsSet() && theirs.IsSet() && mine.IsLive() && theirs.IsLive() &&
                                     now.HasObject(mine) && second->GetPrimarySession().HasObject(theirs);
                            }))
        << std::hex << id;
    EXPECT_FALSE(old.HasObject(one.Find(id))) << std::hex << id;
  }
  EXPECT_TRUE(one.Find(homeId).HasLocalAuthority());
  EXPECT_FALSE(two.Find(homeId).HasLocalAuthority());
  EXPECT_TRUE(two.Find(awayId).HasLocalAuthority());
  EXPECT_FALSE(one.Find(awayId).HasLocalAuthority());
  // The object both locations cover ends with one authority, on either.
  EXPECT_TRUE(FramesUntil(
      clients, [&] { return one.Find(middleId).HasLocalAuthority() != two.Find(middleId).HasLocalAuthority(); }))
      << "authority on one " << one.Find(middleId).HasLocalAuthority() << ", on two "
      << two.Find(middleId).HasLocalAuthority();
}

TEST_F(GameServersEndToEnd, OnItsIslandAPlayersSlotTwoTransitionBuildsTheCopyShipTurnsReadyAndFillsTheTunnelTexture) {
  StandInOverlay standIn;
  ASSERT_TRUE(standIn.Ready()) << standIn.error;
  RecordingRenderer renderer;
  ASSERT_NE(renderer.GetDevice(), nullptr);
  ServerProcess a;
  ASSERT_TRUE(a.Started());
  const std::string addressA = a.Address();
  ASSERT_FALSE(addressA.empty());
  WebApi web({addressA});
  Client one(web.Host(), web.caPath, 1001, 0, true);
  one.UseStandIn(standIn.Prototypes(), standIn.Machines(), &renderer);
  ASSERT_TRUE(one.Start());
  const std::vector<Client*> clients = {&one};
  ASSERT_TRUE(FramesUntil(clients, [&] { return one.Register().GetServerAdmin() != nullptr; }));

  // The player's point of focus claims its island and goes active.
  Location* place = one.MakeLocation();
  ASSERT_NE(place, nullptr);
  ASSERT_TRUE(FramesUntil(clients, [&] { return place->Stage() == kLocationActive; }));
  EXPECT_TRUE(Logged("Claiming island via ServerAdmin="));
  EXPECT_TRUE(Logged("ISLAND 0x00000001 CLAIMED"));

  // The jump's transition in slot 2: a container with the location under
  // it, which builds the copy ship and its effect, and is ready once the
  // effects machine stands at "ReadyForHyperspaceEntry", with the copy
  // held back from going live.
  ILocationManager* slots = one.Slots();
  ASSERT_NE(slots, nullptr);
  slots->PrepareLocation(2, "HyperspaceLocation", true, nullptr, 0, 0);
  GameObjectHandle transition;
  slots->GetLocation(&transition, 2);
  ASSERT_TRUE(transition.IsSet());
  oStringA report;
  ASSERT_TRUE(FramesUntil(clients, [&] {
    report = oStringA();
    return slots->IsLocationReady(2, nullptr, &report);
  })) << report.Text();
  const auto* hyperspace = transition.GetInterfacePlain<IHyperspaceTransition>();
  ASSERT_NE(hyperspace, nullptr);
  EXPECT_EQ(hyperspace->GetTransitionKind(), 0u);
  const GameObjectHandle ship = hyperspace->GetHyperspaceShip();
  ASSERT_TRUE(ship.IsSet());
  EXPECT_EQ(std::string(ship.GetName().Text()).rfind("HyperspaceShip ", 0), 0u) << ship.GetName().Text();
  EXPECT_EQ(ship.GetState(), NetObjectRecord::kReadyToGoLive);
  auto* host = transition.GetInterfacePlain<IStateMachineHost>();
  ASSERT_NE(host, nullptr);
  BoundInterface effects;
  ASSERT_TRUE(host->GetMachine(effects, "HyperspaceEffects"));
  EXPECT_STREQ(effects.GetName(), "ReadyForHyperspaceEntry");
  HyperspaceEffects* tunnel = nullptr;
  if (GameObject* object = GameObject::FromHandle(transition)) {
    for (ComponentBase* component : object->Components()) {
      if (auto* found = dynamic_cast<HyperspaceEffects*>(component)) tunnel = found;
    }
  }
  ASSERT_NE(tunnel, nullptr);
  ASSERT_NE(tunnel->TransformTexture(), nullptr) << "made once the location is ready";
  EXPECT_EQ(tunnel->TransformTexture()->Width(), 3u);
  EXPECT_EQ(tunnel->TransformTexture()->Height(), 8u);

  // Switched to, slot 2 becomes slot 0 and goes live: the copy ship goes
  // live, the machine is told "InHyperspace", the copy flies along the
  // tunnel path, and the rows ahead of it are written into the texture.
  slots->GotoLocation(2, false, nullptr);
  const auto* copy = ship.GetInterfacePlain<ILocation>();
  ASSERT_NE(copy, nullptr);
  ASSERT_TRUE(FramesUntil(clients, [&] {
    oMatrix44 at = oMatrix44::Identity();
    copy->GetTransform(&at);
    return transition.IsLive() && ship.IsLive() && at.translation.z() > 100.0f && !tunnel->Rows().empty();
  }));
  GameObjectHandle current;
  slots->GetLocation(&current, 0);
  EXPECT_EQ(current, transition);
  EXPECT_STREQ(effects.GetName(), "InHyperspace");
  // The texture holds the rows of the last frame: three texels a row, the
  // frame's first three rows with w = 1.
  const std::vector<oVector4> rows = tunnel->Rows();
  const std::vector<float> texels = renderer.ReadBack(tunnel->TransformTexture());
  ASSERT_EQ(rows.size(), 24u);
  ASSERT_EQ(texels.size(), 4u * rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "texel " << i);
    EXPECT_EQ(texels[4 * i + 0], rows[i].x());
    EXPECT_EQ(texels[4 * i + 1], rows[i].y());
    EXPECT_EQ(texels[4 * i + 2], rows[i].z());
    EXPECT_EQ(texels[4 * i + 3], 1.0f);
  }
  EXPECT_GT(std::fabs(rows[2].z()), 0.0f) << "a path frame, not an empty texel";
  EXPECT_EQ(tunnel->ShaderParameters().texture.value, tunnel->TransformTexture());

  // The player's own location is untouched by the slots.
  EXPECT_EQ(place->Stage(), kLocationActive);
  EXPECT_EQ(one.Directory().LocalLocationCount(), 1);
  slots->ClearLocation(0);
  ASSERT_TRUE(FramesUntil(clients, [&] { return GameObject::FromHandle(transition) == nullptr; }));
}

TEST_F(GameServersEndToEnd, ClientResourcesComeFromTheIslandServerAndAreVerified) {
  ServerProcess a({"--data", STANDIN_ISLAND_DATA});
  ASSERT_TRUE(a.Started());
  const std::string addressA = a.Address();
  ASSERT_FALSE(addressA.empty());
  // The cache's files go into a folder of the test's own.
  ASSERT_TRUE(oFileSystem::StartUp(true));
  char folder[] = "/tmp/islandserver_e2e_resources_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const oStringA previous = oFileSystem::GetCurrentDirectory();
  oFileSystem::SetCurrentDirectory(oStringA(folder));

  WebApi web({addressA});
  {
    Client client(web.Host(), web.caPath);
    client.WithClientResources();
    ASSERT_TRUE(client.Start());
    const std::vector<Client*> clients = {&client};
    ASSERT_TRUE(FramesUntil(clients, [&] {
      ServerLinkRef link = client.Register().GetPrimaryServerLink();
      return link != nullptr && link->State() == ServerLink::kAdminRegistered;
    }));

    // Both files, downloaded chunk by chunk and verified; a name the server
    // has no file for fails its verification.
    struct Want {
      const char* name;
      const char* served;  // under the server's ClientResource folder; null: none
    };
    const Want wants[] = {{"Balancing/Items/Items_Balancing.ovl", "Balancing/Items/Items_Balancing.ovl"},
                          {"StandInNotice.txt", "StandInNotice.txt"},
                          {"Missing/Nothing.txt", nullptr}};
    std::vector<std::shared_ptr<ClientResourceFile>> files;
    for (const Want& want : wants) files.push_back(client.Resources()->GetFile(oStringA(want.name)));
    ASSERT_TRUE(FramesUntil(clients, [&] {
      for (const auto& file : files) {
        if (file->GetState() == ClientResourceFile::kWaiting) return false;
      }
      return true;
    }));
    for (size_t i = 0; i < files.size(); ++i) {
      SCOPED_TRACE(wants[i].name);
      if (wants[i].served == nullptr) {
        EXPECT_EQ(files[i]->GetState(), ClientResourceFile::kFailed);
        continue;
      }
      ASSERT_EQ(files[i]->GetState(), ClientResourceFile::kReady);
      const std::string served = std::string(STANDIN_ISLAND_DATA) + "/Win32/Server/ClientResource/" + wants[i].served;
      std::ifstream in(served, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      ASSERT_FALSE(bytes.empty());
      KeccakHash hash;
      hash.Update(bytes.data(), bytes.size());
      EXPECT_EQ(std::string(files[i]->Digest().Text()), std::string(hash.FinalHex().Text()));
      EXPECT_EQ(files[i]->Size(), bytes.size());
      const std::string local = std::string(folder) + "/ClientResource/Win32/" + wants[i].name;
      std::ifstream copy(local, std::ios::binary);
      const std::string copied((std::istreambuf_iterator<char>(copy)), std::istreambuf_iterator<char>());
      EXPECT_EQ(copied, bytes);
    }
  }
  oFileSystem::SetCurrentDirectory(previous);
  oFileSystem::ShutDown();
  std::system((std::string("rm -rf '") + folder + "'").c_str());
}

// The stand-in missions over the wire: the island server runs the stand-in
// templates, the client's server admin register makes the mission calls.
// The list offers all three; the courier's accept binds the station and the
// ship and loads 5 units; each registered object's query answers its specs;
// the hand-in's final answer pays 1500 into the commander store (the
// balance the answer carries is the store's); the timed mission's timeout
// turns the ship's specs into the failed entry; the bounty's death report
// is refused; the web database flag reaches the server.
TEST_F(GameServersEndToEnd, MissionsFromTheStandInTemplates) {
  char store[] = "/tmp/islandserver_e2e_store_XXXXXX";
  const int fd = mkstemp(store);
  ASSERT_GE(fd, 0);
  close(fd);
  {
    std::ifstream seed(STANDIN_PILOT_SEED, std::ios::binary);
    std::ofstream(store, std::ios::binary) << seed.rdbuf();
  }
  RegisterMissionModule();
  ComponentType<mission_test::TestPlayer> playerType(mission_test::TestPlayer::kClassName, 2,
                                                     FixedPool::kUnlimitedBlocks, mission_test::TestPlayer::kClassKey);
  ServerProcess a({"--missions", STANDIN_MISSIONS, "--store", store});
  ASSERT_TRUE(a.Started());
  const std::string addressA = a.Address();
  ASSERT_FALSE(addressA.empty());
  // The mission the store's commander holds runs from the start.
  EXPECT_TRUE(FramesUntil({}, [&] { return a.Saw("mission held StandInPiazziDelivery restored"); }));
  a.Send("commanders");
  ASSERT_TRUE(FramesUntil({}, [&] { return a.Saw("credits "); }));
  const std::string before = a.Last();

  WebApi web({addressA});
  {
    Client client(web.Host(), web.caPath);
    mission_test::ThePlayer players;
    client.Provide<IPlayerService>(&players);
    client.AddToRoot(mission_test::TestPlayer::kClassKey);
    client.WithMissions();
    ASSERT_TRUE(client.Start());
    players.object = client.RootHandle();
    const std::vector<Client*> clients = {&client};
    ASSERT_TRUE(FramesUntil(clients, [&] {
      ServerLinkRef link = client.Register().GetPrimaryServerLink();
      return link != nullptr && link->State() == ServerLink::kAdminRegistered;
    }));
    IMissionServerRequests& missions = client.Register().MissionRequests();

    const std::shared_ptr<MissionListResult> list = missions.CreateMissionListRequest(42, 0, 7);
    ASSERT_TRUE(FramesUntil(clients, [&] { return list->state != MissionListResult::kPending; }));
    ASSERT_EQ(list->state, MissionListResult::kAnswered);
    std::vector<std::string> keys;
    for (const MissionOffer& offer : list->missions) keys.push_back(offer.missionKey.Text());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"Mission_StandInBounty", "Mission_StandInCourier", "Mission_StandInTimed"}));
    ASSERT_EQ(list->missions.size(), 3u);
    EXPECT_EQ(list->missions[1].textParams.size(), 5u);
    EXPECT_EQ(list->missions[1].firstId, 9001u);

    const std::vector<oStringA> names = {"station:42", "localplayer_ship:StandInPilot:StandInHull:1"};
    std::map<std::string, uint64_t> ids;
    for (const MissionOffer& offer : list->missions) {
      const std::shared_ptr<MissionAcceptResult> accept = missions.CreateMissionAcceptRequest(offer.offerSpec, names);
      ASSERT_TRUE(FramesUntil(clients, [&] { return accept->state != MissionAcceptResult::kPending; }));
      ASSERT_EQ(accept->state, MissionAcceptResult::kAnswered);
      EXPECT_TRUE(accept->accepted) << accept->text.Text();
      ids[offer.missionKey.Text()] = accept->missionId;
      if (offer.firstId != 9001u) continue;
      EXPECT_EQ(std::string(accept->text.Text()), "Grain");
      EXPECT_EQ(accept->cargoCount, 5u);
      ASSERT_EQ(accept->objectSpecs.size(), 2u);
      EXPECT_EQ(std::string(accept->objectSpecs[0].objectName.Text()), "station:42");
      ASSERT_EQ(accept->objectSpecs[0].specs.size(), 1u);
      EXPECT_EQ(std::string(accept->objectSpecs[0].specs[0].text.Text()), "PlayerHandsInMissionAtStation");
    }
    EXPECT_TRUE(
        a.Saw("mission accept StandInCourier: mission 9001, cargo 5 Grain, objects station:42="
              "PlayerHandsInMissionAtStation localplayer_ship:StandInPilot:StandInHull:1="
              "MissionExternalPanelEntry"));

    // The ship's query: each mission's specs for it, the one the store's
    // commander held before the server started (restored, never offered)
    // among them.
    const std::shared_ptr<MissionObjectQueryResult> query = missions.CreateMissionObjectQueryRequest(names[1]);
    ASSERT_TRUE(FramesUntil(clients, [&] { return query->state != MissionObjectQueryResult::kPending; }));
    ASSERT_EQ(query->state, MissionObjectQueryResult::kAnswered);
    ASSERT_EQ(query->missionSpecs.size(), 4u);
    EXPECT_EQ(query->missionSpecs[1].missionId, 9002u);
    EXPECT_EQ(query->missionSpecs[1].specs.size(), 3u);
    EXPECT_EQ(query->missionSpecs[3].missionId, 9101u);
    EXPECT_TRUE(
        a.Saw("mission object registered localplayer_ship:StandInPilot:StandInHull:1: 4 missions 9001="
              "MissionExternalPanelEntry 9002=PlayerKillsShip,MissionExternalPanelEntry,PlayerDies 9003="
              "Timeout,MissionExternalPanelEntry 9101=MissionExternalPanelEntry"));

    // Each report is the reporting element's common part.
    const auto report = [&](const MissionSpecsForObject& mission, size_t spec) {
      const std::shared_ptr<MissionUpdateResult> update =
          missions.CreateMissionUpdateRequest(CommonPartOf(mission.specs.at(spec)), names);
      EXPECT_TRUE(FramesUntil(clients, [&] { return update->state != MissionUpdateResult::kPending; }));
      return update;
    };
    // The courier's hand-in through the client's mission registry: the
    // element made from the station's spec reports; the final answer takes 3
    // of the 5 units, makes the other 2 ordinary cargo, ends the mission and
    // pays: the balance the wallet is given is the store's.
    IMissionRegistry* registry = client.Missions();
    ASSERT_NE(registry, nullptr);
    mission_test::TestOwner owner;
    owner.ProvideAbove<IMissionRegistry>(registry);
    mission_test::TestPlayer& player = *client.RootHandle().GetInterfacePlain<mission_test::TestPlayer>();
    for (uint64_t unit = 1; unit <= 5; ++unit) player.hold.Add(unit, "Grain", 9001);
    const std::shared_ptr<MissionObjectQueryResult> station = missions.CreateMissionObjectQueryRequest(names[0]);
    ASSERT_TRUE(FramesUntil(clients, [&] { return station->state != MissionObjectQueryResult::kPending; }));
    ASSERT_EQ(station->missionSpecs.size(), 1u);
    ListeningObject stationObject(registry, names[0]);
    registry->AddMissionListener(&stationObject, 9001);
    const ListedItemRecord& handInSpec = station->missionSpecs[0].specs.at(0);
    std::unique_ptr<MissionProgressionElement> handIn = CreateElement(owner, handInSpec, 9001, handInSpec.kind);
    ASSERT_NE(handIn, nullptr);
    handIn->NotifyProgress();
    ASSERT_TRUE(FramesUntil(clients, [&] { return !stationObject.ended.empty(); }));
    EXPECT_EQ(stationObject.ended, std::vector<uint64_t>{9001});
    EXPECT_TRUE(a.Saw("mission report StandInCourier/1: final"));
    a.Send("commanders");
    ASSERT_TRUE(FramesUntil(clients, [&] { return a.Saw("commander "); }));
    const std::string after = a.Last();
    const auto creditsOf = [](const std::string& line) { return std::stoll(line.substr(line.find("credits ") + 8)); };
    EXPECT_EQ(creditsOf(after), creditsOf(before) + 1500);
    EXPECT_EQ(player.wallet.calls, std::vector<std::string>{std::to_string(creditsOf(after)) + " 0 1500 0"});
    EXPECT_EQ(player.hold.CountOf("Grain", 9001), 0u);
    EXPECT_EQ(player.hold.CountOf("Grain", 0), 2u);
    EXPECT_TRUE(client.GameFlow().disconnects.empty());
    handIn.reset();

    const std::shared_ptr<MissionUpdateResult> timedOut = report(query->missionSpecs[2], 0);
    ASSERT_EQ(timedOut->state, MissionUpdateResult::kAnswered);
    EXPECT_FALSE(timedOut->final);
    ASSERT_EQ(timedOut->objectSpecs.size(), 1u);
    EXPECT_EQ(timedOut->objectSpecs[0].objectName, names[1]);
    ASSERT_EQ(timedOut->objectSpecs[0].specs.size(), 1u);
    EXPECT_EQ(std::string(timedOut->objectSpecs[0].specs[0].text.Text()), "MissionFailedExternalPanelEntry");

    // The death through the client's mission registry: the element made
    // from the bounty's spec reports, the server refuses, and the registry
    // leaves the server.
    ListeningObject ship(registry, names[1]);
    registry->AddMissionListener(&ship, 9002);
    const ListedItemRecord& deathSpec = query->missionSpecs[1].specs.at(2);
    std::unique_ptr<MissionProgressionElement> death = CreateElement(owner, deathSpec, 9002, deathSpec.kind);
    ASSERT_NE(death, nullptr);
    EXPECT_EQ(std::string(death->GetTypeName()), "PlayerDies");
    death->NotifyProgress();
    ASSERT_TRUE(FramesUntil(clients, [&] { return !client.GameFlow().disconnects.empty(); }));
    EXPECT_EQ(client.GameFlow().disconnects, std::vector<std::string>{"MissionUpdateFail-PlayerDies 6"});
    EXPECT_EQ(ship.ended, std::vector<uint64_t>{9002});
    EXPECT_TRUE(a.Saw("mission report StandInBounty/3 refused: StandInRefused"));
    death.reset();

    EXPECT_TRUE(missions.InformMissionWebDatabaseStable());
    ASSERT_TRUE(FramesUntil(clients, [&] { return a.Saw("InformMissionWebDatabaseStable"); }));
  }
  UnregisterMissionModule();
  unlink(store);
}

// The server exerciser's units on real clients: each has its own transport
// and context, logs in to the web API with its test account, links to A,
// logs its admin, claims a place and flies its circle, and A prints the
// positions it sends. Stopped, each root goes.
struct ExerciserPrototypes final : IPrototypeSource {
  ExerciserPrototypes() {
    const char byte = 0;
    root.AddComponent("ServerAdminRegister", &byte, 1);
    admin.SetRoleValues(kRoleOwner, kRoleNoCopy);
    admin.AddComponent("ServerAdmin", &byte, 1);
  }
  const ObjectPrototype* FindPrototype(const oStringA& name) override {
    if (name == root.Name()) return &root;
    return name == admin.Name() ? &admin : nullptr;
  }
  ObjectPrototype root{oStringA(ServerExerciser::kRootPrototype)};
  ObjectPrototype admin{oStringA(ServerExerciser::kAdminPrototype)};
};

TEST_F(GameServersEndToEnd, ExerciserUnitsLogInClaimTheirPlacesAndSendTheirPositions) {
  ServerProcess a;
  ASSERT_TRUE(a.Started());
  const std::string addressA = a.Address();
  ASSERT_FALSE(addressA.empty());
  WebApi web({addressA});
  oWeb::HttpClient http(web.caPath);
  ExerciserPrototypes prototypes;
  ExerciserNetSettings settings;
  ASSERT_TRUE(oNet2::ParseAddress(addressA.c_str(), settings.server));
  settings.http = &http;
  settings.web.productionHost = oStringA(web.Host().c_str());
  settings.web.clientToken = kClientToken;
  settings.prototypes = &prototypes;

  ExerciserData data;
  data.systemName = "Sol";
  data.base[0] = 100.0;
  data.radiusMin = data.radiusMax = 50.0f;
  data.speedMin = data.speedMax = 100.0f;
  data.updateDistance = 10.0f;
  data.request[0] = 1.5f;
  ExerciserUnit::ResetAdminCount();
  std::vector<std::unique_ptr<ExerciserUnit>> units;
  std::vector<ExerciserNetClient*> clients;
  for (uint32_t i = 0; i < 2; ++i) {
    ExerciserUnitSetup setup;
    setup.index = i + 1;
    setup.letter = ExerciserLetter(i);
    setup.letterValue = ExerciserLetterValue(i);
    setup.account = FillExerciserPattern(oStringA("units%c@stand.in"), setup.letter);
    setup.password = FillExerciserPattern(oStringA("StandIn%c1"), setup.letter);
    setup.data = &data;
    oStringA why;
    std::unique_ptr<ExerciserNetClient> client = ExerciserNetClient::Make(settings, setup, &why);
    ASSERT_NE(client, nullptr) << why.Text();
    EXPECT_STREQ(client->Transport().GetLocalMachine()->m_name.Text(), i == 0 ? "Unit0001" : "Unit0002");
    clients.push_back(client.get());
    units.push_back(std::make_unique<ExerciserUnit>(setup, std::move(client), oVector3d{1.0, 0.0, 0.0},
                                                    oVector3d{0.0, 1.0, 0.0}, 0.0, 0.0));
  }
  auto frames = [&](const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    auto last = std::chrono::steady_clock::now();
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      const auto now = std::chrono::steady_clock::now();
      float dt = std::chrono::duration<float>(now - last).count();
      last = now;
      for (auto& unit : units) unit->Advance(dt);
      gFrameUpdateHub.Run(&dt);
    }
    return true;
  };
  ASSERT_TRUE(frames([&] {
    return units[0]->GetStage() == ExerciserUnit::kFlying && units[1]->GetStage() == ExerciserUnit::kFlying;
  }));
  EXPECT_EQ(ExerciserUnit::AdminCount(), 2u);
  EXPECT_TRUE(Logged("ServerExerciser:Advance:Stage_GetServerAdmin - admin="));
  for (ExerciserNetClient* client : clients) {
    const std::string address = client->Transport().GetLocalMachine()->m_address.ToString().Text();
    SCOPED_TRACE(address);
    // The circle: 50 m round (150, 0, 0), starting at the base point; a
    // position goes once the unit is farther than 10 m from the last.
    ASSERT_TRUE(frames([&] { return a.Saw("position 1 from " + address + ": "); }));
    double x = 0.0, y = 0.0, z = 0.0;
    ASSERT_EQ(std::sscanf(a.Last().c_str() + a.Last().find(": ") + 2, "%lf %lf %lf", &x, &y, &z), 3) << a.Last();
    EXPECT_NEAR(std::hypot(x - 150.0, y, z), 50.0, 0.01) << a.Last();
    EXPECT_GT(std::hypot(x - 100.0, y, z), 10.0) << a.Last();
  }
  for (auto& unit : units) unit->Stop();
  for (size_t i = 0; i < units.size(); ++i) {
    EXPECT_EQ(units[i]->GetStage(), ExerciserUnit::kStopped);
    EXPECT_TRUE(units[i]->IsTornDown()) << i;
  }
  units.clear();
}

}  // namespace
