// The location's star-system description against the stand-in web API's
// Sol document: the request once the location has a place, the reply read
// when the star system is ready, the offline and failed cases with their
// defaults.
#include "game/gameflow/location_information_component.h"

#include <gtest/gtest.h>

#include <cmath>

#include <memory>
#include <string>
#include <vector>

#include "engine/webservices/http_client.h"
#include "engine/webservices/web_api_connection.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/space_location_admin.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/engine/webservices/web_api_fakes.h"
#include "tests/galaxy/kilnstar_stub.h"
#include "tests/support/arena_data_block.h"
#include "tests/support/wait_until.h"
#include "tools/webapi_standin/webapi_standin.h"

namespace location_information_test {
namespace {

using object_test::ObjectWorld;

constexpr uint64_t kSol = 10477373803ull;
// The market's id in that document. The station made in SetUp gets the same id, which ties the two
// together.
constexpr uint64_t kMarket = 128016640ull;

// The place the location reports.
BodyFrameLocation gPlace;

class FakeContainer final : public ComponentBase, public ISpaceLocationAdmin {
 public:
  FakeContainer(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceLocationAdmin>(registry, this, clearing);
  }
  BodyFrameLocation GetLocation() const override { return gPlace; }
  int32_t GetState() const override { return 4; }
};

// Answers every address with the same star system and notes what was asked. Whether that system is
// ready is decided by each test through star_.
class OneSystem final : public KilnstarStub {
 public:
  StarSystemRef GetStarSystem(SystemAddress address, uint32_t, uint32_t, uint32_t) override {
    asked.push_back(address.Value());
    return StarSystemRef(system);
  }
  // Not owned here: the fixture's star_ holds the system.
  StarSystem* system = nullptr;
  std::vector<uint64_t> asked;
};

class Flow final : public IMainGameFlow {
 public:
  bool KeepsStartPosition() const override { return false; }
  bool IsOnline() const override { return online; }
  // Can be changed while a test runs, which lets one show that market questions look at it each
  // time.
  bool online = true;
};

class LocationInformationTest : public ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    webapi_standin::StandIn::Options options;
    options.sessionFields = false;
    options.fixtures = STANDIN_WEBAPI_FIXTURES;
    server_ = std::make_unique<webapi_standin::StandIn>(options);
    client_ = std::make_unique<oWeb::HttpClient>();
    // The port comes from the running server, so the server has to be created before the
    // connection.
    connection_ = new oWeb::WebApiConnection(client_->Connect(oStringA("127.0.0.1"), server_->Port(), false), &login_,
                                             nullptr, nullptr, false, oStringA());
    // The fixture's own reference, given back by the Release in TearDown.
    connection_->AddRef();
    login_.connection = connection_;
    global_.Register(InterfaceIdFor<oWeb::IWebApiLogin>(), static_cast<oWeb::IWebApiLogin*>(&login_));
    global_.Register(InterfaceIdFor<IKilnstar>(), static_cast<IKilnstar*>(&kilnstar_));
    global_.Register(InterfaceIdFor<IMainGameFlow>(), static_cast<IMainGameFlow*>(&flow_));

    // Sol's star with the station of the document's market.
    star_ = std::make_unique<StarSystem>(nullptr, SystemRequestRef(), 0);
    StarBody* star = body_factory::MakeStar(nullptr, nullptr, star_.get());
    body_factory::MakeStation(nullptr, star, star_.get())->stationId = kMarket;
    kilnstar_.system = star_.get();
    gPlace = BodyFrameLocation();
    // Body 5 of Sol. The request uses only the system part, while GetLocation must return the
    // complete body address.
    gPlace.bodyAddress = BodyAddress::Make(SystemAddress(kSol), 5).Value();
    for (double& v : gPlace.position) v = 0.0;
  }
  void TearDown() override {
    // The objects go first, while the star system, the login and the connection they use still
    // exist.
    ObjectWorld::TearDown();
    star_.reset();
    // The client's connections close before the server stops.
    if (connection_ != nullptr) connection_->Release();
    connection_ = nullptr;
    client_.reset();
    server_.reset();
  }

  // settings: the component's data (null: one clear byte).
  LocationInformationComponent* MakeLocation(const LocationInformationSettings* settings = nullptr) {
    // The prototype is kept in the fixture's list, so it outlives this function along with the
    // object made from it.
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Location"));
    const char byte = 0;
    EXPECT_TRUE(prototypes_.back()->AddComponent("FakeContainer", &byte, 1));
    // The pointer and the size are chosen by the same condition. Giving the settings' size with
    // the single byte would let the component read past its end.
    EXPECT_TRUE(prototypes_.back()->AddComponent(LocationInformationComponent::kClassName,
                                                 settings != nullptr ? static_cast<const void*>(settings) : &byte,
                                                 settings != nullptr ? sizeof(*settings) : 1));
    GameObject* object = GameObject::FromHandle(Create(*prototypes_.back()));
    if (object == nullptr) return nullptr;
    object->GoLive();
    // The query yields the address of the interface part, so the pointer is cast to the interface
    // first and from there to the component. Casting straight to the component could give a wrong
    // address.
    return static_cast<LocationInformationComponent*>(
        static_cast<ILocationInformation*>(object->QueryInterface(InterfaceIdFor<ILocationInformation>())));
  }
  // Passes until the component is described or failed.
  bool Settle(LocationInformationComponent* info) {
    return test_support::WaitUntil([&] {
      system_->RunPass(0.016f);
      return info->IsDescribed() || info->HasFailed();
    });
  }
  // Keeps only requests to the component's own path, so other traffic to the server does not
  // disturb the counts.
  std::vector<webapi_standin::RecordedRequest> Sent() {
    std::vector<webapi_standin::RecordedRequest> out;
    for (const auto& request : server_->Requests()) {
      if (request.path == LocationInformationComponent::kPath) out.push_back(request);
    }
    return out;
  }

  ComponentType<FakeContainer> containerType_{"FakeContainer", 2};
  ComponentType<LocationInformationComponent> infoType_{LocationInformationComponent::kClassName, 2};
  OneSystem kilnstar_;
  Flow flow_;
  std::unique_ptr<StarSystem> star_;
  oWeb::test::FakeLogin login_;
  std::unique_ptr<oWeb::HttpClient> client_;
  oWeb::WebApiConnection* connection_ = nullptr;
  std::unique_ptr<webapi_standin::StandIn> server_;
};

TEST_F(LocationInformationTest, SolsDescriptionIsReadOnceItsSystemIsReady) {
  LocationInformationComponent* info = MakeLocation();
  ASSERT_NE(info, nullptr);
  // The request goes out at once; the reply waits for the star system.
  ASSERT_TRUE(test_support::WaitUntil([&] {
    system_->RunPass(0.016f);
    return !Sent().empty();
  }));
  EXPECT_EQ(Sent()[0].method, "GET");
  EXPECT_EQ(Sent()[0].fields.at("systemAddr"), std::to_string(kSol));
  EXPECT_EQ(kilnstar_.asked, std::vector<uint64_t>{kSol});
  // Five more passes with the system still unready. The component must stay undescribed and keep
  // the default security of 0.5.
  for (int i = 0; i < 5; ++i) system_->RunPass(0.016f);
  EXPECT_FALSE(info->IsDescribed());
  EXPECT_EQ(info->GetSecurity(), 0.5f);

  // From here on the system counts as ready, and the reply can be read on one of the next passes.
  star_->SetGenerated(1);
  star_->Link();
  ASSERT_TRUE(Settle(info));
  ASSERT_TRUE(info->IsDescribed());
  EXPECT_FALSE(info->HasFailed());
  EXPECT_FLOAT_EQ(info->GetSecurity(), 0.85f);
  EXPECT_EQ(info->GetPopulation(), 22780919531ull);
  EXPECT_EQ(info->GetControllingPolity().id, 1001u);
  // Compares addresses: in this place the current polity is the controlling one itself, not a copy
  // of it.
  EXPECT_EQ(&info->GetCurrentPolity(), &info->GetControllingPolity());
  EXPECT_EQ(info->GetControllingPolity().laws[CrimeType_Murder].fine, 16u) << "0x10";
  EXPECT_TRUE(info->IsIllegalInCurrentPolity(oStringA("narcotics")));
  EXPECT_FALSE(info->IsIllegalInCurrentPolity(oStringA("Weapons")));
  EXPECT_TRUE(info->MarketHasService(kMarket, StationService_Refuel)) << "\"refuel\" in any case";
  EXPECT_TRUE(info->MarketHasService(kMarket, StationService_Commodities));
  EXPECT_FALSE(info->MarketHasService(kMarket, StationService_Shipyard));
  // This id belongs to no market in the document, so the answer is false even for a service that
  // the known market offers.
  EXPECT_FALSE(info->MarketHasService(kMarket + 1, StationService_Refuel));
  EXPECT_EQ(info->GetMinorFactionIds(), (std::vector<uint64_t>{101, 102}));
  EXPECT_EQ(info->GetMinorFactionIdsOfType(3), std::vector<uint64_t>{101}) << "auth";
  BodyFrameLocation place;
  ASSERT_TRUE(info->GetLocation(&place));
  EXPECT_EQ(place.bodyAddress, gPlace.bodyAddress);
  // The description is still there, yet the same question that was true above is now answered with
  // false.
  flow_.online = false;
  EXPECT_FALSE(info->MarketHasService(kMarket, StationService_Refuel)) << "only online";
}

TEST_F(LocationInformationTest, TheGeneratedSystemBesideSolHasItsOwnDescription) {
  constexpr uint64_t kGenerated = 113556588907ull;
  constexpr uint64_t kDrifterHold = 128016641ull;
  // The same star system now contains both stations. Which market answers is therefore decided by
  // the document and not by the bodies.
  body_factory::MakeStation(nullptr, star_->GetPrimaryBody().Get(), star_.get())->stationId = kDrifterHold;
  // Made ready before the location exists, so the reply can be read without waiting for the
  // system.
  star_->SetGenerated(1);
  star_->Link();
  gPlace.bodyAddress = BodyAddress::Make(SystemAddress(kGenerated), 1).Value();
  // The reference systems of the power proximity come from the data: the
  // second is Sol, 21.5 away (2^(-21.5 / 105)); the others are not listed.
  ArenaDataBlock texts;
  LocationInformationSettings settings{};
  const char* names[3] = {"Nowhere", "sol", "Elsewhere"};
  for (int i = 0; i < 3; ++i) settings.referenceSystems[i] = Ptr32<const char>::FromOffset(texts.Text(names[i]));
  LocationInformationComponent* info = MakeLocation(&settings);
  ASSERT_NE(info, nullptr);
  ASSERT_TRUE(Settle(info));
  ASSERT_TRUE(info->IsDescribed());
  // The factor is 1/105, so the exponent is about -0.205 and the result about 0.868. The two names
  // that are not listed do not change it.
  EXPECT_NEAR(info->GetPowerProximity(), std::exp2(-21.5f * 0.00952381f), 1e-6f);
  EXPECT_FLOAT_EQ(info->GetNearestReferenceDistance(), 21.5f);
  EXPECT_EQ(Sent().back().fields.at("systemAddr"), std::to_string(kGenerated));
  EXPECT_FLOAT_EQ(info->GetSecurity(), 0.05f);
  EXPECT_EQ(info->GetControllingPolity().id, 2001u);
  EXPECT_TRUE(info->CurrentPolityHasNoLaws());
  EXPECT_TRUE(info->MarketHasService(kDrifterHold, StationService_BlackMarket)) << "\"BLACKMARKET\"";
  EXPECT_TRUE(info->MarketHasService(kDrifterHold, StationService_Refuel));
  EXPECT_FALSE(info->MarketHasService(kDrifterHold, StationService_Commodities));
  // The station with this id is in the star system, but only Sol's document describes its market.
  EXPECT_FALSE(info->MarketHasService(kMarket, StationService_Refuel)) << "Sol's market is not here";
}

TEST_F(LocationInformationTest, OfflineOrFailedTheDefaultsStay) {
  struct Case {
    const char* name;
    bool online;
    int status;
    bool failed;
  };
  // Offline is not a failure: the component counts as described and keeps its defaults. A refused
  // request ends in failure, with the same default values.
  for (const Case& c : {Case{"offline", false, 0, false}, Case{"refused", true, 404, true}}) {
    SCOPED_TRACE(c.name);
    flow_.online = c.online;
    // Only the online case has a scripted reply: status 404 with an empty body.
    if (c.status != 0) server_->Script(LocationInformationComponent::kPath, {c.status, ""});
    star_->SetGenerated(1);
    star_->Link();
    LocationInformationComponent* info = MakeLocation();
    ASSERT_NE(info, nullptr);
    // Both cases must come to an end, the offline one without any reply to wait for.
    ASSERT_TRUE(Settle(info));
    EXPECT_EQ(info->HasFailed(), c.failed);
    EXPECT_EQ(info->GetSecurity(), 0.5f);
    EXPECT_EQ(info->GetWealth(), 0.5f);
    EXPECT_EQ(info->GetControllingPolity().id, 0u) << "the default polity";
    EXPECT_TRUE(info->CurrentPolityHasNoLaws());
  }
  // Counts the requests of both cases together. The single one belongs to the refused case.
  EXPECT_EQ(Sent().size(), 1u) << "nothing is fetched offline";
}

}  // namespace
}  // namespace location_information_test
