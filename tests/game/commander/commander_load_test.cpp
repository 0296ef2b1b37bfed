// The commander's load and save over a loopback web API peer: the host
// makes the commander character, which logs in; the save component loads
// the commander document into it (and reports the failures of the request
// with their texts), captures it again and uploads the save; the logout
// goes out when the character shuts down.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/objects/object_factory.h"
#include "engine/webservices/http_client.h"
#include "engine/webservices/web_api_connection.h"
#include "galaxy/systems/ship_control.h"
#include "game/commander/character_component.h"
#include "game/commander/commander_module.h"
#include "game/commander/commander_save_component.h"
#include "game/commander/player_character_host.h"
#include "game/commander/preflight_check_component.h"
#include "game/commander/save_blob.h"
#include "game/commander/start_flow_stage_activity.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/ship_danger_state.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/ship_physics.h"
#include "src/core/app/subscriber_hub.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/engine/webservices/raw_peer.h"
#include "tests/engine/webservices/web_api_fakes.h"
#include "tests/game/commander/commander_fixtures.h"

namespace {

using object_test::ObjectWorld;
using oWeb::test::FakeLogin;
using oWeb::test::RawPeer;
using oWeb::test::WaitUntil;

// The reply from which the host learns whose character to make. The user id 7 comes back as the
// character number, and the commander id 42 is the cmdrId in the request lines that the tests look
// for; it is also the id in the commander document.
const char kLoadUserReply[] =
    "<reply><user><id>7</id><commsID>99</commsID><displayName>4A6F65</displayName></user>"
    "<commanders><c><id>42</id><name>5354414E442D494E2050494C4F54</name><credits>1000</credits></c></commanders>"
    "<privategroups/></reply>";

// Keeps the coded events for the tests to count. The lock lets an event be posted on one thread
// while a test reads the list on another, so read it through LoadWorld::Events, which takes the
// same lock.
class Telemetry final : public oWeb::ITelemetry {
 public:
  void PostEventCode(uint32_t code, const oStringA& data) override {
    std::lock_guard<std::mutex> lock(mutex);
    events.emplace_back(code, data.Text());
  }
  // Events without a code are dropped, so the counts in the tests cover coded events only.
  void PostEvent(const oStringA&, const oStringA&) override {}
  std::mutex mutex;
  std::vector<std::pair<uint32_t, std::string>> events;
};

// Finds prototypes by name, the single slot first and then the list, and gives null for an unknown
// name. It owns none of them: the fixture's prototypes_ does, through unique_ptr, so the addresses
// stay good when that vector grows.
class OnePrototype final : public IPrototypeSource {
 public:
  const ObjectPrototype* FindPrototype(const oStringA& name) override {
    if (prototype != nullptr && prototype->Name() == name) return prototype;
    for (const ObjectPrototype* other : others) {
      if (other->Name() == name) return other;
    }
    return nullptr;
  }
  const ObjectPrototype* prototype = nullptr;
  std::vector<const ObjectPrototype*> others;
};

// A flown ship's control block, all the pre-flight check touches of it.
class ControlledShip final : public ComponentBase, public IShipControl {
 public:
  ControlledShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipControl>(registry, this, clearing);
  }
  bool IsFlownByLocalPlayer() const override { return true; }
};

// The commander's flown ship as the save capture reads it: its place, its
// dock (market and docked-state bytes), its danger flag and its hull health
// (a quarter left).
class SavedShipParts final : public ComponentBase,
                             public IShipPhysics,
                             public IShipDocking,
                             public IShipDangerState,
                             public IDamageStatus {
 public:
  SavedShipParts(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // Each interface is a separate base with its own address inside the object. A pointer looked up
  // under one of them therefore has to be cast through that same interface to get back to the
  // class.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipPhysics>(registry, this, clearing);
    RegisterInterface<IShipDocking>(registry, this, clearing);
    RegisterInterface<IShipDangerState>(registry, this, clearing);
    RegisterInterface<IDamageStatus>(registry, this, clearing);
  }
  // IShipPhysics
  float GetMass() const override { return 58.0f; }
  void GetLinearVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  oPhysics::RigidBody* GetActiveBody() const override { return nullptr; }
  BodyFrameLocation GetBodyFrameLocation() const override { return place; }
  // IShipDocking
  bool IsLanded() const override { return landed; }
  // One flag serves for landed and inside a station, so a test docks the ship by setting landed
  // alone.
  bool IsInsideStation() const override { return landed; }
  bool IsApproaching() const override { return false; }
  bool IsLaunching() const override { return false; }
  // The market and the state bytes are given even while the ship flies. The flying cases expect
  // neither in the save, so the capture has to go by the docking state and not by whether these
  // have content.
  uint64_t GetDockedMarketId() const override { return 3228; }
  std::vector<uint8_t> GetDockedStateBytes() const override { return {1, 2, 3}; }
  // IShipDangerState
  bool IsInDanger() const override { return false; }
  // IDamageStatus
  float GetHealth() const override { return 0.25f; }

  BodyFrameLocation place;
  bool landed = false;
};

// Runs the real host, character and save component against a local HTTP peer. SetUp brings up the
// services and a live root object and hands over the user reply; making the character is left to
// each test, because some steps are checked without one.
class LoadWorld : public ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    // The handler reads the fixture while requests come in. The status flag is atomic, but
    // document_ is a plain string, so a test must set it before it starts the request that fetches
    // it.
    peer_ = std::make_unique<RawPeer>([this](int fd, const std::string& request) {
      std::string body;
      std::string status = "200 OK";
      // A search from the back limited to position 0 is a prefix test. The question mark keeps
      // longer paths such as the login out, and the method keeps out the uploads, which use the
      // same path with PUT. Those all get 200 with an empty body.
      if (request.rfind("GET /1.5/vantor/commander?", 0) == 0) {
        if (status503_) {
          status = "503 Service Unavailable";
        } else {
          body = document_;
        }
      }
      // The length is computed from the body, so an empty document or the 503 reply is still a
      // complete answer. Each reply closes its connection.
      RawPeer::SendText(fd, "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
                                "\r\nConnection: close\r\n\r\n" + body);
    });
    // The connection needs the login and the login needs the connection, so the login is passed by
    // address first and gets its pointer afterwards. The reference added here is the fixture's own
    // and is given back in TearDown.
    connection_ = new oWeb::WebApiConnection(client_.Connect(oStringA("127.0.0.1"), peer_->Port(), false), &login_,
                                             nullptr, nullptr, false, oStringA());
    connection_->AddRef();
    login_.connection = connection_;
    // Registered as the interface and not as the fake's own class, since a lookup by interface id
    // casts back to exactly that type. All services are in place before the root object is
    // created.
    global_.Register(InterfaceIdFor<oWeb::IWebApiLogin>(), static_cast<oWeb::IWebApiLogin*>(&login_));
    global_.Register(InterfaceIdFor<oWeb::ITelemetry>(), static_cast<oWeb::ITelemetry*>(&telemetry_));
    factory_->SetSource(&source_);
    global_.Register(InterfaceIdFor<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(factory_.get()));

    const char byte = 0;
    prototypes_.push_back(std::make_unique<ObjectPrototype>("PlayerCharacter"));
    ASSERT_TRUE(prototypes_.back()->AddComponent("CharacterComponent", &byte, 1));
    ASSERT_TRUE(prototypes_.back()->AddComponent("PreflightCheckComponent", &byte, 1));
    // The host gets the character by prototype name, so this one must be findable through the
    // source. The root is created straight from its prototype and needs no entry.
    source_.prototype = prototypes_.back().get();
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Root"));
    ASSERT_TRUE(prototypes_.back()->AddComponent("PlayerCharacterHost", &byte, 1));
    ASSERT_TRUE(prototypes_.back()->AddComponent("CommanderSaveComponent", &byte, 1));
    GameObject* root = GameObject::FromHandle(Create(*prototypes_.back()));
    ASSERT_NE(root, nullptr);
    // The root goes live and gets one pass before its components are asked for.
    root->GoLive();
    system_->RunPass(0.016f);
    host_ = static_cast<PlayerCharacterHost*>(root->QueryInterface(InterfaceIdFor<PlayerCharacterHost>()));
    save_ = static_cast<CommanderSaveComponent*>(root->QueryInterface(InterfaceIdFor<CommanderSaveComponent>()));
    ASSERT_NE(host_, nullptr);
    ASSERT_NE(save_, nullptr);
    // Has to come before any CreateCharacter call, as the commander id for the requests comes from
    // this reply.
    ASSERT_TRUE(host_->TakeUserReply(oStringA(kLoadUserReply)));
  }
  // The peer goes first because its handler uses this fixture's members. The connection is
  // released next, while the login and telemetry objects it was set up with still exist.
  void TearDown() override {
    peer_.reset();
    connection_->Release();
    ObjectWorld::TearDown();
  }

  // Looks the character up through its handle each time and gives null while there is none, so a
  // test does not hold on to a pointer after the object has gone.
  CharacterComponent* Character() {
    GameObject* object = GameObject::FromHandle(host_->GetCommanderObject());
    return object != nullptr
               ? static_cast<CharacterComponent*>(object->QueryInterface(InterfaceIdFor<CharacterComponent>()))
               : nullptr;
  }
  // Requests arrive some time after the call that causes them, hence the wait. It matches the
  // start of the request, so the text must begin with the method; false means the wait ran out.
  bool RequestSeen(const std::string& start) {
    return WaitUntil([&] {
      for (const std::string& request : peer_->Requests()) {
        if (request.rfind(start, 0) == 0) return true;
      }
      return false;
    });
  }
  // Does not wait, so call it after RequestSeen. It returns the first match, not the latest, and
  // the 4 steps over the blank line that ends the headers.
  std::string RequestBody(const std::string& start) {
    for (const std::string& request : peer_->Requests()) {
      if (request.rfind(start, 0) == 0) return request.substr(request.find("\r\n\r\n") + 4);
    }
    return std::string();
  }
  // Polls until the load is over and keeps the outcome of the very call that ended it. Asking once
  // more would not do: that call returns the component to idle, where the next one answers
  // kFailed. If the wait runs out, the result is kNotDone and the test is marked as failed.
  CommanderSaveComponent::Outcome Load() {
    CommanderSaveComponent::Outcome outcome = CommanderSaveComponent::kNotDone;
    EXPECT_TRUE(
        WaitUntil([&] { return (outcome = save_->CompleteCommanderLoad()) != CommanderSaveComponent::kNotDone; }));
    return outcome;
  }
  // Returns a copy made under the lock, so the caller can go through it while more events arrive.
  std::vector<std::pair<uint32_t, std::string>> Events() {
    std::lock_guard<std::mutex> lock(telemetry_.mutex);
    return telemetry_.events;
  }

  std::string document_;
  std::atomic<bool> status503_{false};
  std::unique_ptr<RawPeer> peer_;
  oWeb::HttpClient client_;
  FakeLogin login_;
  oWeb::WebApiConnection* connection_ = nullptr;
  Telemetry telemetry_;
  OnePrototype source_;
  // These are built together with the fixture, before SetUp uses their names in AddComponent. A
  // name there must match the one given here.
  ComponentType<CharacterComponent> characterType_{"CharacterComponent", 20};
  ComponentType<PlayerCharacterHost> hostType_{"PlayerCharacterHost", 1};
  ComponentType<PreflightCheckComponent> preflightType_{"PreflightCheckComponent", 20};
  ComponentType<CommanderSaveComponent> saveType_{"CommanderSaveComponent", 20};
  ComponentType<SavedShipParts> shipPartsType_{"SavedShipParts", 4};
  ComponentType<ControlledShip> controlledShipType_{"ControlledShip", 4};
  PlayerCharacterHost* host_ = nullptr;
  CommanderSaveComponent* save_ = nullptr;
};

// Follows one commander from login to logout. The steps build on each other: the stage set after
// the load is what the upload must contain, and the event count covers everything up to the save.
TEST_F(LoadWorld, TheCommanderLogsInLoadsSavesAndLogsOut) {
  CommanderRecord placed;
  placed.transform.frameKey = 123456;
  placed.transform.matrix.rows[3][0] = 10.0;
  placed.transform.matrix.rows[3][1] = 20.0;
  placed.transform.matrix.rows[3][2] = 30.0;
  document_ = commander_test::Document(commander_test::With(
      commander_test::CommanderParts(WriteSaveBlob(placed).Text()), "docked", "<docked>0</docked>"));

  // The character is not there when the call returns; it takes object passes until its handle is
  // live.
  host_->CreateCharacter(1);
  PassUntil([&] { return host_->GetCommanderObject().IsLive(); });
  ASSERT_NE(Character(), nullptr);
  EXPECT_TRUE(RequestSeen("PUT /1.5/vantor/commander/login?cmdrId=42"));
  EXPECT_EQ(Character()->GetCharacterNumber(), 7);
  auto* stage = host_->GetCommanderObject().GetInterface<IPreflightCheck>();
  ASSERT_NE(stage, nullptr);
  // Until a load sets it, the stage holds this value and the start counts as complete. The loaded
  // 4 below reverses that.
  EXPECT_EQ(stage->GetStage(), 0x00FFFFFF);
  EXPECT_TRUE(stage->IsStartComplete());

  // With no request under way there is nothing to complete, so this fails at once. It also posts
  // the "inactive" event that is counted after the save.
  EXPECT_EQ(save_->CompleteCommanderLoad(), CommanderSaveComponent::kFailed);
  save_->RequestCommander();
  EXPECT_TRUE(save_->IsLoading());
  EXPECT_EQ(Load(), CommanderSaveComponent::kLoaded);
  EXPECT_EQ(save_->GetState(), CommanderSaveComponent::kIdle);
  EXPECT_TRUE(RequestSeen("GET /1.5/vantor/commander?cmdrId=42"));
  CharacterComponent* character = Character();
  EXPECT_TRUE(character->GetLocation().IsComplete());
  EXPECT_EQ(character->GetLocation().frame.matrix.rows[3][1], 20.0);
  // Both sums come from the document's elements for faction 5, the bounty of 300 and the fine of
  // 40, and not from the save blob.
  EXPECT_EQ(character->GetBounty(5, true), 300u);
  EXPECT_EQ(character->GetFineTotal(), 40u);
  // The record's start-up state becomes the stage; the save writes the
  // stage back.
  EXPECT_EQ(stage->GetStage(), 4);
  EXPECT_FALSE(stage->IsStartComplete());
  stage->SetStage(60);
  // Raising never lowers: 50 is below the 60 just set, so the stage stays.
  stage->RaiseStage(50);
  EXPECT_EQ(stage->GetStage(), 60);
  // No check object was made here, so ending the check must be harmless and leave the stage at 60.
  stage->FinishPreflight(false);
  EXPECT_FALSE(stage->HasPreflightObject());
  EXPECT_EQ(stage->GetStage(), 60);

  // The save as the game flow runs it, through the save interface.
  ICommanderSave* flowSave = save_;
  // IsSaving holds from the start of the save; GetSaveResult returns false until the upload has
  // ended and then gives its success through the argument.
  flowSave->StartSave();
  EXPECT_TRUE(flowSave->IsSaving());
  bool saved = false;
  EXPECT_TRUE(WaitUntil([&] { return flowSave->GetSaveResult(&saved); }));
  EXPECT_TRUE(saved);
  EXPECT_EQ(save_->GetState(), CommanderSaveComponent::kIdle);
  ASSERT_TRUE(RequestSeen("PUT /1.5/vantor/commander?cmdrId=42"));
  const std::string body = RequestBody("PUT /1.5/vantor/commander?cmdrId=42");
  // The place went from blob to character and back to a blob, and the text has to be the same to
  // the last digit.
  EXPECT_NE(body.find(std::string("save=") + WriteSaveBlob(placed).Text()), std::string::npos) << body;
  EXPECT_NE(body.find("saveFormat=7936"), std::string::npos) << body;
  EXPECT_NE(body.find("isDocked=0"), std::string::npos) << body;
  // The ampersands on both sides make this match the whole field, so neither 600 nor a field whose
  // name merely ends in startupState would pass.
  EXPECT_NE(body.find("&startupState=60&"), std::string::npos) << body;

  const std::vector<std::pair<uint32_t, std::string>> before = Events();
  EXPECT_EQ(before.size(), 1u);  // the inactive load above
  if (!before.empty()) {
    EXPECT_EQ(before[0].second, "type=inactive");
  }

  // A death without a killer: the standard parameter and an empty list.
  bool succeeded = false;
  // With no report under way the poll is true straight away, so the wait further down says
  // something only because ReportDeath has started a request in between.
  EXPECT_TRUE(character->PollDeathRequest(&succeeded));
  character->ReportDeath(GameObjectHandle());
  EXPECT_TRUE(WaitUntil([&] { return character->PollDeathRequest(&succeeded); }));
  EXPECT_TRUE(succeeded);
  ASSERT_TRUE(RequestSeen("PUT /1.5/vantor/commander/death?cmdrId=42"));
  for (const std::string& request : peer_->Requests()) {
    // Uploads and the login are in the same list, so all but the death reports are passed over.
    // The killer would stand in the request line, which ends at the first line break.
    if (request.rfind("PUT /1.5/vantor/commander/death", 0) != 0) continue;
    const std::string line = request.substr(0, request.find("\r\n"));
    EXPECT_EQ(line.find("killer"), std::string::npos) << line;
    EXPECT_EQ(request.substr(request.find("\r\n\r\n") + 4), "") << request;
  }

  // The handle is kept from before the destruction, so the wait follows this very object until it
  // no longer resolves; the logout is looked for after that.
  const GameObjectHandle killed = host_->GetCommanderObject();
  host_->DestroyCharacter();
  PassUntil([&] { return GameObject::FromHandle(killed) == nullptr; });
  EXPECT_TRUE(RequestSeen("PUT /1.5/vantor/commander/logout?cmdrId=42"));
}

// A field of the last upload.
std::string UploadedField(const CommanderSaveComponent& save, const char* key) {
  // The ampersand put in front lets the first field match like the others and forces a whole name:
  // in "save=A&ship=B" the key "ship" gives "B". An absent field and an empty one both give an
  // empty string.
  const std::string fields = std::string("&") + save.LastUploadFields().Text();
  const std::string name = std::string("&") + key + "=";
  const size_t start = fields.find(name);
  if (start == std::string::npos) return std::string();
  const size_t from = start + name.size();
  // For the last field no ampersand follows and find returns npos; the count is then larger than
  // what is left, and substr takes the rest.
  return fields.substr(from, fields.find('&', from) - from);
}

// The save blob of the last upload.
std::string UploadedBlob(const CommanderSaveComponent& save) { return UploadedField(save, "save"); }

// The ship state text of the last upload (sent as hexadecimal).
std::string UploadedShipText(const CommanderSaveComponent& save) {
  const std::string hex = UploadedField(save, "ship");
  std::string text;
  // Two digits make one character, so "4142" becomes "AB". Writing the bound as i + 1 avoids
  // subtracting from a size of 0 when the field is empty.
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    text.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return text;
}

// A commander without a save (or with one whose place is not finite) that
// saves gets a finite place into the blob: the unplaced frame without a
// ship, else the place and dock of its live ship, also once the ship was
// killed (as at quit) after a frame in which it was live. The next load
// reads that place back (an unplaced blob loads as no saved position), and
// a save after it without the ship writes the same blob. The ship state sent
// is the one captured from the live ship (its hull at a quarter), else the
// document's (three quarters).
TEST_F(LoadWorld, ASaveAfterAStartWithoutAPlaceHoldsAFinitePlaceThatTheNextLoadReadsBack) {
  // Stays good when more prototypes are added, because the vector holds unique_ptr and the object
  // itself does not move.
  const ObjectPrototype* shipPrototype = nullptr;
  {
    const char byte = 0;
    prototypes_.push_back(std::make_unique<ObjectPrototype>("SavedShip"));
    ASSERT_TRUE(prototypes_.back()->AddComponent("SavedShipParts", &byte, 1));
    shipPrototype = prototypes_.back().get();
  }
  // In system 123456 (the document's current system), body 2, with the
  // ship's x axis along -z and its z axis along +x.
  const uint64_t body = (2ull << 55) | 123456ull;
  BodyFrameLocation flying;
  flying.bodyAddress = body;
  // Each row is one ship axis: row 0 is x along -z, row 2 is z along +x. The matrix is not
  // symmetric, so a save that swapped rows and columns would fail the comparison below.
  const double rotation[3][3] = {{0.0, 0.0, -1.0}, {0.0, 1.0, 0.0}, {1.0, 0.0, 0.0}};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) flying.orientation[r][c] = rotation[r][c];
  }
  // The three numbers differ in size and sign, so mixed-up axes would show.
  flying.position[0] = 1.5e6;
  flying.position[1] = -2.0;
  flying.position[2] = 3.25;

  const std::string nanBlob = WriteSaveBlob(CommanderRecord()).Text();  // a fresh record: NaN origin
  struct Case {
    const char* what;
    std::string save;  // the document's save at the start
    bool ship;
    bool killed;  // the ship is killed just before the save, as at quit
    bool landed;
    uint64_t frameKey;
    double origin[3];
    const char* docked;
    std::vector<uint8_t> dockedState;
    const char* hull;  // of the ship state sent
  };
  // The cases without a ship expect frame key 0, a zero origin and the document's hull of 750000.
  // Those with a ship expect its body and position, and a hull of 250000 from its health of 0.25.
  // The killed ship expects the same as the flying one, and only the docked one adds a market and
  // state bytes.
  const Case cases[] = {
      {"no save, no ship", "", false, false, false, 0, {0.0, 0.0, 0.0}, "isDocked=0", {}, "health.hull=750000&"},
      {"a save whose place is NaN, no ship",
       nanBlob,
       false,
       false,
       false,
       0,
       {0.0, 0.0, 0.0},
       "isDocked=0",
       {},
       "health.hull=750000&"},
      {"no save, a ship in flight",
       "",
       true,
       false,
       false,
       body,
       {1.5e6, -2.0, 3.25},
       "isDocked=0",
       {},
       "health.hull=250000&"},
      {"no save, a ship killed at quit",
       "",
       true,
       true,
       false,
       body,
       {1.5e6, -2.0, 3.25},
       "isDocked=0",
       {},
       "health.hull=250000&"},
      {"no save, a docked ship",
       "",
       true,
       false,
       true,
       body,
       {1.5e6, -2.0, 3.25},
       "isDocked=1&marketId=3228",
       {1, 2, 3},
       "health.hull=250000&"},
  };
  host_->CreateCharacter(1);
  PassUntil([&] { return host_->GetCommanderObject().IsLive(); });
  // All cases share one character and one save component, so each begins with a load of its own
  // and ends without a current ship.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The document says not docked in every case, so the isDocked=1 of the last one can only come
    // from the live ship.
    document_ = commander_test::Document(
        commander_test::With(commander_test::CommanderParts(c.save), "docked", "<docked>0</docked>"));
    save_->RequestCommander();
    ASSERT_EQ(Load(), CommanderSaveComponent::kNoSave);
    GameObjectHandle ship;
    if (c.ship) {
      ship = Create(*shipPrototype);
      GameObject::FromHandle(ship)->GoLive();
      PassUntil([&] { return ship.IsLive(); });
      // The lookup returns an untyped pointer to the IShipPhysics part. Casting it straight to the
      // class would give a wrong address, so it goes through the interface first.
      auto* parts = static_cast<SavedShipParts*>(
          static_cast<IShipPhysics*>(GameObject::FromHandle(ship)->QueryInterface(InterfaceIdFor<IShipPhysics>())));
      parts->place = flying;
      parts->landed = c.landed;
      Character()->SetCurrentShip(ship);
      float seconds = 0.016f;
      // One frame update while the ship is live and already has its place. The killed case depends
      // on it: after the kill below, what was seen in this frame is all that the save can use.
      gFrameUpdateHub.Run(&seconds);
      if (c.killed) ship.KillObject(0);
    }

    // The result is polled until the upload has ended; its fields can still be read from the
    // component afterwards.
    save_->StartSaveUpload();
    bool saved = false;
    ASSERT_TRUE(WaitUntil([&] { return save_->GetSaveResult(&saved); }));
    EXPECT_TRUE(saved);
    const std::string blob = UploadedBlob(*save_);
    EXPECT_NE(save_->LastUploadFields().FindCString(c.docked), -1) << save_->LastUploadFields().Text();
    CommanderRecord written;
    // The blob is read into a fresh record, whose origin is NaN, so the finite check passes only
    // if the place really came from the blob.
    ASSERT_TRUE(ReadSaveBlob(written, oStringA(blob.c_str()), kSaveBlobFormat, nullptr));
    EXPECT_TRUE(IsFiniteTransform(written.transform));
    EXPECT_EQ(written.transform.frameKey, c.frameKey);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(written.transform.matrix.rows[3][i], c.origin[i], 1e-9) << i;
    EXPECT_EQ(written.dockedState, c.dockedState);
    const std::string shipText = UploadedShipText(*save_);
    EXPECT_NE(shipText.find(c.hull), std::string::npos) << shipText;
    if (c.ship) {
      for (int r = 0; r < 3; ++r) {
        for (int col = 0; col < 3; ++col) EXPECT_NEAR(written.transform.matrix.rows[r][col], rotation[r][col], 1e-12);
      }
    }

    // The next run loads that save; without the ship, its save is the same.
    Character()->SetCurrentShip(GameObjectHandle());
    // The handle is set only in the cases that made a ship.
    if (ship.IsSet()) ship.KillObject(0);
    // Gives the uploaded blob back as the document's save, as a server that had stored it would.
    document_ = commander_test::Document(
        commander_test::With(commander_test::CommanderParts(blob), "docked", "<docked>0</docked>"));
    save_->RequestCommander();
    ASSERT_EQ(Load(), c.ship ? CommanderSaveComponent::kLoaded : CommanderSaveComponent::kNoSave);
    if (c.ship) {
      const commander::LocationRecord& location = Character()->GetLocation();
      EXPECT_EQ(location.frame.frameKey, body);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(location.frame.matrix.rows[3][i], c.origin[i], 1e-9) << i;
      // The next location opens there.
      BodyReference destination;
      // The jump destination must carry the body and the position from the loaded save, since no
      // ship is there to supply them.
      ASSERT_TRUE(Character()->GetJumpDestination(&destination));
      EXPECT_EQ(destination.address, body);
      EXPECT_NEAR(destination.frame.rows[3][0], c.origin[0], 1e-9);
    }
    // Nothing has moved since the load, so this second save must repeat the blob character for
    // character and not drift with each round.
    save_->StartSaveUpload();
    ASSERT_TRUE(WaitUntil([&] { return save_->GetSaveResult(&saved); }));
    EXPECT_EQ(UploadedBlob(*save_), blob);
    // The ship the document names again, as the server keeps it.
    EXPECT_NE(UploadedShipText(*save_).find("health.hull=750000&"), std::string::npos);
  }
}

// Once the save was deleted on the server, the stored commander forgets the
// load's outcome and a save still on its way.
TEST_F(LoadWorld, TheStoredCommanderResetForgetsTheLoadAndAnUnfinishedSave) {
  document_ = commander_test::Document(commander_test::CommanderParts(""));
  host_->CreateCharacter(1);
  PassUntil([&] { return host_->GetCommanderObject().IsLive(); });
  ICommanderSave* flowSave = save_;
  flowSave->StartLoading();
  int32_t result = -1;
  // The result is negative while the load is running and an outcome from 0 up once it has ended.
  // Unlike CompleteCommanderLoad, it can be asked again and gives the same outcome.
  EXPECT_TRUE(WaitUntil([&] { return (result = flowSave->GetLoadResult()) >= 0; }));
  EXPECT_EQ(result, CommanderSaveComponent::kNoSave);
  EXPECT_EQ(flowSave->GetLoadResult(), CommanderSaveComponent::kNoSave);  // kept

  flowSave->StartSave();
  // The reset has to meet a save that is still under way, or the checks after it would show
  // nothing.
  ASSERT_TRUE(flowSave->IsSaving());
  IStoredCommander* stored = save_;
  stored->Reset();
  EXPECT_FALSE(flowSave->IsSaving());
  EXPECT_EQ(save_->GetState(), CommanderSaveComponent::kIdle);
  EXPECT_TRUE(save_->LastUploadFields().IsEmpty());
  // Starts true so that the false below must have been written. The call itself returns true:
  // after the reset there is no save left to wait for.
  bool saved = true;
  EXPECT_TRUE(flowSave->GetSaveResult(&saved));
  EXPECT_FALSE(saved);
  // Nothing loaded any more: the next outcome is a new load's.
  EXPECT_EQ(flowSave->GetLoadResult(), CommanderSaveComponent::kFailed);
  // The reset must leave the component usable, so a new load runs through to its own outcome.
  flowSave->StartLoading();
  EXPECT_TRUE(WaitUntil([&] { return (result = flowSave->GetLoadResult()) >= 0; }));
  EXPECT_EQ(result, CommanderSaveComponent::kNoSave);
}

// Three loads but two events: the HTTP error and the lost login are reported, while a document
// without a save is an ordinary outcome and posts nothing.
TEST_F(LoadWorld, RequestFailuresAreReportedWithTheirTexts) {
  host_->CreateCharacter(1);
  PassUntil([&] { return host_->GetCommanderObject().IsLive(); });
  // Set before the request, since the peer looks at the flag when it answers.
  status503_ = true;
  save_->RequestCommander();
  EXPECT_EQ(Load(), CommanderSaveComponent::kFailed);
  status503_ = false;
  document_ = commander_test::Document(commander_test::CommanderParts(""));
  save_->RequestCommander();
  EXPECT_EQ(Load(), CommanderSaveComponent::kNoSave);
  // Without a save the rest of the document still reaches the character; only its location stays
  // unset.
  EXPECT_EQ(Character()->GetBounty(5, true), 300u);
  EXPECT_FALSE(Character()->GetLocation().IsSet());
  login_.loggedIn = false;
  save_->RequestCommander();
  // Asked directly and without a wait: when not logged in, the request fails at once.
  EXPECT_EQ(save_->CompleteCommanderLoad(), CommanderSaveComponent::kFailed);
  login_.loggedIn = true;
  const std::vector<std::pair<uint32_t, std::string>> events = Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].first, FailureSink::kRequestEventCode);
  EXPECT_EQ(events[0].second, "type=http&code=503");
  EXPECT_EQ(events[1].second, "type=connectionlost");
}

// The start flow's stage step on an owner that reaches the host: nothing
// without a held character; then the first argument, or the second when
// the first is 0, becomes the character's stage.
class HostOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  // Answers for the data service alone and gives null for the rest. The host is cast to the
  // interface before it becomes an untyped pointer, so the receiver can cast back to that same
  // interface.
  void* LookupInterface(InterfaceId id) const override {
    return id == InterfaceIdFor<ICommanderDataService>() ? static_cast<ICommanderDataService*>(host) : nullptr;
  }
  using IActivityOwner::LookupInterface;
  // Not owned; it belongs to the fixture's root object.
  PlayerCharacterHost* host = nullptr;
};

TEST_F(LoadWorld, TheStartFlowStageStepSetsTheHeldCharactersStage) {
  HostOwner owner;
  owner.host = host_;
  // Builds the step from its data block as three words: the class key, then the two arguments. The
  // step does its work in Start, so a new one is made for each run.
  const auto run = [&](uint32_t first, uint32_t second) {
    const uint32_t block[] = {SetStartFlowStageActivity::kClassKey, first, second};
    SetStartFlowStageActivity step(&owner, block, 3);
    ReadinessReporter reporter(true);
    EXPECT_TRUE(step.IsReadyToStart(reporter));
    step.Start();
  };
  run(0, 30);  // no character held: nothing to set
  host_->CreateCharacter(1);
  PassUntil([&] { return host_->GetCommanderObject().IsLive(); });
  auto* stage = host_->GetCommanderObject().GetInterface<IPreflightCheck>();
  ASSERT_NE(stage, nullptr);
  run(0, 30);
  EXPECT_EQ(stage->GetStage(), 30);
  // The first argument wins over the second when it is not 0. Going from 30 down to 20 also shows
  // that the step sets the stage and does not merely raise it.
  run(20, 40);
  EXPECT_EQ(stage->GetStage(), 20);
}

// The pre-flight check object is made on the commander's ship once however
// often it is asked for. Ending the check unfinished only forgets it;
// finishing it hands the ship back in assist mode 2 and completes the start.
TEST_F(LoadWorld, ThePreflightCheckIsMadeOnceOnTheShipAndItsEndHandsTheShipBack) {
  const char byte = 0;
  prototypes_.push_back(std::make_unique<ObjectPrototype>("PreFlightCheckManager"));
  ASSERT_TRUE(prototypes_.back()->AddComponent("GenericParamsComponent", &byte, 1));
  // The check object is made by name through the source, whose single slot already holds the
  // character's prototype, so this one goes into the list.
  source_.others.push_back(prototypes_.back().get());
  prototypes_.push_back(std::make_unique<ObjectPrototype>("CheckedShip"));
  ASSERT_TRUE(prototypes_.back()->AddComponent("ControlledShip", &byte, 1));
  const GameObjectHandle shipHandle = Create(*prototypes_.back());
  GameObject* ship = GameObject::FromHandle(shipHandle);
  ASSERT_NE(ship, nullptr);
  ship->GoLive();
  PassUntil([&] { return shipHandle.IsLive(); });
  auto* control = static_cast<IShipControl*>(ship->QueryInterface(InterfaceIdFor<IShipControl>()));
  ASSERT_NE(control, nullptr);

  host_->CreateCharacter(1);
  PassUntil([&] { return host_->GetCommanderObject().IsLive(); });
  ASSERT_NE(Character(), nullptr);
  // The check object is made as a child of the character's current ship, so the ship has to be set
  // before the check starts.
  Character()->SetCurrentShip(shipHandle);
  auto* stage = host_->GetCommanderObject().GetInterface<IPreflightCheck>();
  ASSERT_NE(stage, nullptr);
  // Below the 50 that a finished check leaves, so the two ways of ending it can be told apart.
  stage->SetStage(10);

  stage->StartPreflight();
  ASSERT_TRUE(stage->HasPreflightObject());
  const GameObjectHandle first = stage->GetPreflightObject();
  // Asking again while an object is held must return the same handle and not make a second object.
  stage->StartPreflight();
  EXPECT_TRUE(stage->GetPreflightObject() == first);
  GameObject* check = GameObject::FromHandle(first);
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(check->Parent(), ship);
  PassUntil([&] { return first.IsLive(); });
  EXPECT_TRUE(first.IsLive());

  // Mode 0 differs from the 2 that a finished check sets, so finding it unchanged shows that an
  // unfinished end does not touch the ship.
  control->flightAssistMode = 0;
  stage->FinishPreflight(false);
  EXPECT_FALSE(stage->HasPreflightObject());
  EXPECT_EQ(stage->GetStage(), 10);
  EXPECT_EQ(control->flightAssistMode, 0);

  stage->StartPreflight();
  ASSERT_TRUE(stage->HasPreflightObject());
  // The first object was forgotten, so the new start makes another one and does not pick the old
  // one up again.
  EXPECT_FALSE(stage->GetPreflightObject() == first);
  stage->FinishPreflight(true);
  EXPECT_FALSE(stage->HasPreflightObject());
  EXPECT_EQ(control->flightAssistMode, 2);
  // Finishing moves the stage from 10 to 50, which counts as a completed start.
  EXPECT_EQ(stage->GetStage(), 50);
  EXPECT_TRUE(stage->IsStartComplete());
}

// The factory can be found only between registering and unregistering the module, so the lookup is
// made on both sides of the second call.
TEST(CommanderModule, TheStartFlowStageStepIsRegisteredUnderItsKeyWhileTheModuleIsUp) {
  RegisterCommanderModule();
  ActivityFactory* factory = FindActivityFactory(0xFC99B458u);
  ASSERT_NE(factory, nullptr);
  EXPECT_STREQ(factory->ClassName(), "SetStartFlowStageActivity");
  UnregisterCommanderModule();
  EXPECT_EQ(FindActivityFactory(0xFC99B458u), nullptr);
}

}  // namespace
