// The survey client with the real star-system manager (the stand-in galaxy
// and its one-star generator) and the stand-in web API's survey store:
// Sol, held at detail level 1, gets its level-2 key from the store, the
// manager makes it again at level 2 with that key, and the client then
// keeps a record for its star.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/webservices/http_client.h"
#include "engine/webservices/web_api_connection.h"
#include "galaxy/service/standin_star_system_generator.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/service/system_overrides_component.h"
#include "galaxy/systems/player_character.h"
#include "game/galaxyserver/survey_cache.h"
#include "src/core/app/main_loop.h"
#include "tests/engine/webservices/web_api_fakes.h"
#include "tests/galaxy/service/galaxy_world.h"
#include "tests/support/wait_until.h"
#include "tools/webapi_standin/webapi_standin.h"

namespace survey_manager_test {
namespace {

using galaxy_test::kSol;

// The commander id 42 is the one the test later passes to the store's Masks, so a scan filed under
// another commander would not be found there.
class ServerCharacter final : public IPlayerCharacter {
 public:
  bool HasCommanderId() const override { return true; }
  uint64_t GetCommanderId() const override { return 42; }
  bool IsServerCommander() const override { return true; }
};

// The fixture is itself the cache's host: the cache gets this pointer and calls back into the
// overrides below for the manager, the character and the login. The cache must therefore go before
// the things those overrides hand out.
class SurveyManagerTest : public galaxy_test::GalaxyWorld, public SurveyClientHost {
 protected:
  // The steps build on each other: the clock is registered before the object that holds the
  // manager is made, the manager must be found and active before it is used, and the cache comes
  // last because its host answers need manager_ and login_ filled in.
  void SetUp() override {
    GalaxyWorld::SetUp();
    settings_.frameTimeMin = 0.01f;
    settings_.frameTimeMax = 0.1f;
    StartSystems();
    global_.Register(InterfaceIdOf<ApplicationClock>(), &clock_);
    object_ = NewObject({{SystemOverridesComponent::kClassKey},
                         {GalaxySystem::kClassKey, Params("StandInGalaxy"), sizeof(GalaxySystemParams)},
                         {KeyOf(StandInStarSystemGenerator::kClassName)},
                         {StarSystemManager::kClassKey, &settings_, sizeof(settings_)}});
    ASSERT_NE(object_, nullptr);
    manager_ = Find<StarSystemManager>(object_);
    ASSERT_NE(manager_, nullptr);
    ASSERT_TRUE(RunUntil([&] { return object_->IsActive(); })) << object_->ReadinessText().Text();

    webapi_standin::StandIn::Options options;
    options.sessionFields = false;
    server_ = std::make_unique<webapi_standin::StandIn>(options);
    client_ = std::make_unique<oWeb::HttpClient>();
    // Connection and login point at each other, so the login's side can only be set once the
    // connection exists. The pointer is raw; the AddRef here is paired with the Release in
    // TearDown.
    connection_ = new oWeb::WebApiConnection(client_->Connect(oStringA("127.0.0.1"), server_->Port(), false), &login_,
                                             nullptr, nullptr, false, oStringA());
    connection_->AddRef();
    login_.connection = connection_;
    cache_ = std::make_unique<SurveyCache>(this);
  }
  // This also runs when an assertion stops SetUp early, so connection_ can still be null here. The
  // cache goes first because it calls back into this fixture.
  void TearDown() override {
    cache_.reset();
    sol_ = StarSystemRef();
    // These frames let the manager update after the reference to Sol is dropped and while its
    // object still exists.
    for (int i = 0; i < 3; ++i) Frame();
    // The client's connections close before the server stops.
    if (connection_ != nullptr) connection_->Release();
    connection_ = nullptr;
    client_.reset();
    server_.reset();
    GalaxyWorld::TearDown();
  }

  IKilnstar* Kilnstar() override { return manager_; }
  const IPlayerCharacter* PlayerCharacter() override { return &character_; }
  const SystemMetaData* FindMetaData(uint64_t) override { return nullptr; }
  WebRequestContext RequestContext() override {
    WebRequestContext context;
    context.login = &login_;
    return context;
  }
  void PostCockpitMessage(int32_t, const oStringA&) override {}
  bool OnRunLoopThread() override { return true; }

  // The clock begins its frame before the manager updates. The step of 1/60, about 0.0167, lies
  // between the 0.01 and 0.1 set as frame time limits in SetUp.
  void Frame() {
    clock_.BeginFrame(1.0f / 60.0f);
    manager_->Update(1.0f / 60.0f);
  }

  StarSystemManagerSettings settings_{};
  ApplicationClock clock_;
  GameObject* object_ = nullptr;
  StarSystemManager* manager_ = nullptr;
  StarSystemRef sol_;
  ServerCharacter character_;
  oWeb::test::FakeLogin login_;
  std::unique_ptr<oWeb::HttpClient> client_;
  oWeb::WebApiConnection* connection_ = nullptr;
  std::unique_ptr<webapi_standin::StandIn> server_;
  std::unique_ptr<SurveyCache> cache_;
};

TEST_F(SurveyManagerTest, TheKeyFromTheServerHasTheManagerMakeTheSystemAtLevelTwo) {
  // The key needs more than 32 bits: cut to its low half it would read 77, and the comparisons
  // below would fail.
  constexpr uint64_t kKey = (uint64_t{3} << 32) | 77;
  webapi_standin::SurveyOffer offer;
  offer.key = kKey;
  server_->Survey().SetOffer(kSol.Value(), offer);
  // The location holds Sol at level 1.
  sol_ = manager_->GetStarSystem(kSol, 1, 0, 0);
  ASSERT_TRUE(sol_);
  // Waiting has to run frames itself, as nothing else here updates the manager.
  ASSERT_TRUE(test_support::WaitUntil([&] {
    Frame();
    return sol_->GetState() == StarSystem::kReady;
  }));
  ASSERT_EQ(sol_->MadeLevel(), 1u);

  cache_->RequestSystemInfo(kSol.Value());
  // Both sides are driven on each try: Frame for the manager that makes the system, Update for the
  // cache that asks for the key and keeps the record. The record may not exist yet, hence the test
  // against end() before its level is read.
  ASSERT_TRUE(test_support::WaitUntil([&] {
    Frame();
    cache_->Update();
    const auto record = cache_->Records().find(kSol.Value());
    return record != cache_->Records().end() && record->second.detailLevel == 2;
  }));
  // The system is looked up by address again, so the checks apply to what the manager gives now
  // and not to the reference taken at level 1.
  const StarSystemRef made = manager_->FindStarSystem(kSol);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->MadeLevel(), 2u);
  EXPECT_EQ(made->SystemKey(), kKey) << "the key the store gave";
  const SurveySystemRecord& record = cache_->Records().at(kSol.Value());
  EXPECT_EQ(record.systemKey, kKey);
  EXPECT_EQ(record.scannableBodies, 1) << "the stand-in generator's one star";
  ASSERT_EQ(record.bodies.size(), 1u);
  // Reading the first entry relies on the assertion above that there is exactly one body.
  const uint64_t star = record.bodies.begin()->first;
  EXPECT_EQ(SurveyReplies::SystemOfBody(star), kSol.Value());

  // A body scan of the star goes to the store and comes back.
  cache_->RecordBit(star, 1);
  ASSERT_TRUE(test_support::WaitUntil([&] {
    cache_->Update();
    return cache_->BodyScansInFlight() == 0;
  }));
  // Bit 1 gives the mask 1 << 1 = 2. It is checked in the client's record and then in the store,
  // so a scan noted on one side only would fail.
  EXPECT_EQ(cache_->Records().at(kSol.Value()).bodies.at(star).mask, 2);
  EXPECT_EQ(server_->Survey().Masks(42, kSol.Value()).at(star), 2);
}

}  // namespace
}  // namespace survey_manager_test
