// A mined chunk through a server-backed refinery to the stand-in web API:
// the chunk's minerals enter the hopper, the process, convert and vent
// requests reach the stand-in server over HTTP with their queries and
// bodies, and the bins and the hold end as the stand-in replies
// (data/standin/webapi) say.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cargo_fixture.h"
#include "engine/webservices/http_client.h"
#include "engine/webservices/web_api_connection.h"
#include "galaxy/systems/player_character.h"
#include "game/cargo/mining_chunk.h"
#include "game/cargo/refinery.h"
#include "game/cargo/refinery_registry.h"
#include "tests/engine/webservices/web_api_fakes.h"
#include "tests/support/wait_until.h"
#include "tools/webapi_standin/webapi_standin.h"

namespace cargo_test {
namespace {

// Compared as a whole with the recorded request path, so these carry no leading slash and no
// query.
constexpr const char* kProcess = "1.5/vantor/cargo/refinery/process";
constexpr const char* kConvert = "1.5/vantor/cargo/refinery/convert";
constexpr const char* kVent = "1.5/vantor/cargo/refinery/vent";

// The id and the server flag make the module server-backed; the id comes back in the recorded
// requests as cmdrId.
class ServerCommander final : public ComponentBase, public IPlayerCharacter {
 public:
  ServerCommander(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
  }
  bool HasCommanderId() const override { return true; }
  uint64_t GetCommanderId() const override { return 4242; }
  bool IsServerCommander() const override { return true; }
};

// Here the module keeps its own request objects and talks HTTP to a server run by the test. The
// fixture is also the factory's prototype source, which lets a chunk's prototype be found by name.
class RefineryWebTest : public CargoWorld, public IPrototypeSource {
 protected:
  void SetUp() override {
    CargoWorld::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone. Without this check the
    // rest would go on with a half-built world.
    if (HasFatalFailure()) return;
    webapi_standin::StandIn::Options options;
    options.sessionFields = false;
    options.fixtures = STANDIN_WEBAPI_FIXTURES;
    server_ = std::make_unique<webapi_standin::StandIn>(options);
    // The server must exist first, because the connection needs the port it listens on.
    connection_ = new oWeb::WebApiConnection(client_.Connect(oStringA("127.0.0.1"), server_->Port(), false), &login_,
                                             nullptr, nullptr, false, oStringA());
    // The fixture's own reference, given back by the Release at the end of TearDown.
    connection_->AddRef();
    login_.connection = connection_;
    // The refinery's requests take the connection when they are made.
    global_.Register(InterfaceIdFor<oWeb::IWebApiLogin>(), static_cast<oWeb::IWebApiLogin*>(&login_));

    factory_->SetSource(this);
    chunkPrototype_ = MakeChunkPrototype();

    // The ship, flown by a commander the web API keeps.
    GameObjectHandle moduleObject;
    ship_ = MakeRefineryShip(&moduleObject);
    refinery_ = static_cast<RefineryModule*>(moduleObject.GetInterface<IRefinery>());
    ASSERT_NE(refinery_, nullptr);
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Commander"));
    ASSERT_TRUE(prototypes_.back()->AddComponent("ServerCommander"));
    refinery_->SetCommander(GoLive(factory_->CreateFromPrototype(*prototypes_.back(), false, GameObjectHandle())));
    ASSERT_TRUE(refinery_->IsServerBacked());
    hold_ = HoldOf(ship_);
  }

  // The order matters. The queue goes first, then the chunks are killed and given a few frames to
  // disappear while their prototype still exists. Server and connection go after the world, whose
  // refinery may use the connection until then.
  void TearDown() override {
    if (refinery_ != nullptr) refinery_->ClearQueue();
    for (GameObjectHandle& chunk : chunks_) {
      if (chunk.IsSet()) chunk.KillObject(0);
    }
    Frames(4);
    chunks_.clear();
    CargoWorld::TearDown();
    chunkPrototype_.reset();
    server_.reset();
    if (connection_ != nullptr) connection_->Release();
  }

  // Knows a single name; any other gives null.
  const ObjectPrototype* FindPrototype(const oStringA& name) override {
    return oStringA::Equals(name, oStringA("MiningChunk")) ? chunkPrototype_.get() : nullptr;
  }

  // Minerals are added before the object goes live. The wait is limited to 10 frames, so a chunk
  // that never gets there does not hang the test. The handle is kept so that TearDown can kill the
  // object; the returned pointer is only borrowed.
  MiningChunkComponent* MakeChunk(const std::vector<std::pair<const char*, float>>& minerals) {
    GameObjectHandle chunk = factory_->CreateFromPrototype(*chunkPrototype_, false, GameObjectHandle());
    auto* component = static_cast<MiningChunkComponent*>(chunk.GetInterfacePlain<IMiningChunk>());
    for (const auto& m : minerals) component->AddMineral(Item(m.first), m.second);
    GameObject::FromHandle(chunk)->GoLive();
    for (int i = 0; i < 10 && !chunk.IsLive(); ++i) Frames(1);
    chunks_.push_back(chunk);
    return component;
  }

  // Returns copies in the order the server recorded them, so a test can check the number of
  // requests as well as their content.
  std::vector<webapi_standin::RecordedRequest> Sent(const char* path) {
    std::vector<webapi_standin::RecordedRequest> out;
    for (const auto& request : server_->Requests()) {
      if (request.path == path) out.push_back(request);
    }
    return out;
  }

  // Refinery updates until the queue has gone.
  bool UpdateUntilIdle() {
    return test_support::WaitUntil([&] {
      refinery_->Update(0.016f);
      return !refinery_->HasPendingOperations();
    });
  }

  void SetBin(uint32_t index, const char* material, uint8_t fill) {
    oArray<RefineryBin> bins = refinery_->Bins();
    bins[index].material = Item(material);
    bins[index].fill = fill;
    refinery_->SetBins(bins);
  }

  // Members rather than locals: they exist before SetUp names them in prototypes, and they outlast
  // the objects that TearDown destroys.
  ComponentType<ServerCommander> commanderType_{"ServerCommander", 2};
  ComponentType<MiningChunkComponent> chunkType_{MiningChunkComponent::kClassName, 8};
  oWeb::test::FakeLogin login_;
  oWeb::HttpClient client_;
  // A plain pointer whose reference is counted by hand with AddRef and Release. It stays null if
  // SetUp stops early, which is why TearDown checks it.
  oWeb::WebApiConnection* connection_ = nullptr;
  std::unique_ptr<webapi_standin::StandIn> server_;
  std::unique_ptr<ObjectPrototype> chunkPrototype_;
  std::vector<GameObjectHandle> chunks_;
  GameObjectHandle ship_;
  RefineryModule* refinery_ = nullptr;
  CargoHold* hold_ = nullptr;
};

// Takes one material through the whole path, with each step waiting for the server before the next
// begins. The tin bin shows that the requests stay separate: it is full from the start but is
// converted only after the cargo notice.
TEST_F(RefineryWebTest, AChunkIsProcessedConvertedAndVentedAsTheServerConfirms) {
  SetBin(2, "Tin", 100);  // a full bin from before, waiting for cargo room

  MiningChunkComponent* chunk = MakeChunk({{"Iron", 0.6f}});
  ASSERT_TRUE(refinery_->CanAcceptFragment());
  refinery_->AddFragment(*chunk->GetContents());
  chunk->Collect();
  ASSERT_EQ(refinery_->Hopper().Count(), 1u);
  EXPECT_STREQ(refinery_->AllocateToBin(Item("Iron")).Text(), "");
  ASSERT_TRUE(UpdateUntilIdle());
  const auto process = Sent(kProcess);
  ASSERT_EQ(process.size(), 1u);
  EXPECT_EQ(process[0].method, "PUT");
  EXPECT_EQ(process[0].fields.at("cmdrId"), "4242");
  // Bin 0 gets 60 and ends at 60. As that is below 100, no unit is made, and the last two values
  // are 0.
  EXPECT_EQ(process[0].body, "0,\"Iron\",60,60,0,0");
  EXPECT_TRUE(refinery_->Hopper().IsEmpty());
  EXPECT_STREQ(refinery_->Bins()[0].material.GetName().Text(), "Iron");
  EXPECT_EQ(refinery_->Bins()[0].fill, 60);
  EXPECT_EQ(refinery_->Bins()[2].fill, 100) << "the reply agreed: nothing corrected";

  // The hold has room: the full bin becomes a unit once the server says so.
  refinery_->OnCargoChanged();
  ASSERT_TRUE(UpdateUntilIdle());
  const auto convert = Sent(kConvert);
  ASSERT_EQ(convert.size(), 1u);
  EXPECT_EQ(convert[0].fields.at("bucketId"), "2");
  EXPECT_EQ(convert[0].fields.at("material"), "Tin");
  // None held before plus the one unit being made.
  EXPECT_EQ(convert[0].fields.at("finalCargoQty"), "1");
  EXPECT_TRUE(refinery_->Bins()[2].material.IsEmpty());
  EXPECT_EQ(hold_->CountItem(Item("Tin")), 1);
  EXPECT_EQ(hold_->GetUsedSlots(), 1) << "the reservation became the unit";

  refinery_->VentBin(0);
  ASSERT_TRUE(UpdateUntilIdle());
  const auto vent = Sent(kVent);
  ASSERT_EQ(vent.size(), 1u);
  EXPECT_EQ(vent[0].fields.at("bucketId"), "0");
  EXPECT_EQ(vent[0].fields.at("material"), "Iron");
  // Every bin is empty by now: bin 0 was vented, bin 1 was never used and bin 2 became the tin
  // unit.
  for (uint32_t i = 0; i < refinery_->Bins().Count(); ++i) EXPECT_TRUE(refinery_->Bins()[i].material.IsEmpty()) << i;
  EXPECT_EQ(hold_->CountItem(Item("Tin")), 1);
  // The list is tested for being empty first, because back() on an empty vector is undefined. A
  // refinery request that failed would have left a message containing this word.
  EXPECT_TRUE(FakeShip::Record().messages.empty() ||
              FakeShip::Record().messages.back().find("WEBREQUEST") == std::string::npos);
}

}  // namespace
}  // namespace cargo_test
