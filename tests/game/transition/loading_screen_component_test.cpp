// The loading-screen scene: the entry of the player's ship type (by the
// ship's prototype or the character's ship record, without regard to case;
// entry 0 without a match), its camera object, the spin about three axes
// with its wrap, and the placement in front of "MainView".
#include "game/transition/loading_screen_component.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "galaxy/systems/player_character.h"
#include "game/interfaces/node_transforms.h"
#include "tests/game/gameflow/location_world.h"
#include "tests/game/transition/scene_model_fakes.h"

namespace {

using location_test::LocationWorld;

// Stands in for the player's character. The tests change its public fields between screens, and
// the next screen made picks its entry from whatever the ship handle and the two names hold then.
class ScreenCharacter final : public ComponentBase, public IPlayerCharacter {
 public:
  static constexpr const char* kClassName = "ScreenTestCharacter";
  ScreenCharacter(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
  }
  GameObjectHandle GetCurrentShip() const override { return ship; }
  // Both names are always written, empty ones included, so the component has to decide itself when
  // the second name counts.
  void GetShipRecordNames(oStringA* name, oStringA* second) const override {
    *name = oStringA(recordName.c_str());
    *second = oStringA(recordSecond.c_str());
  }
  GameObjectHandle ship;
  std::string recordName, recordSecond;
};

struct Views final : INodeTransforms {
  oMatrix44 GetNodeTransform(const char*) const override { return oMatrix44::Identity(); }
  // On false the output is left untouched, so a caller cannot take a view from it. Only "MainView"
  // is ever found, and only after a test has set the flag.
  bool FindNode(const char* name, oMatrix44* out) const override {
    if (!has || std::string(name) != "MainView") return false;
    *out = view;
    return true;
  }
  bool has = false;
  oMatrix44 view = oMatrix44::Identity();
};

// Builds the component's data as one block: the header, then the entries without a gap. The rates
// go into the header in the order x, y, z, and each entry gets the same model name.
std::vector<uint8_t> ScreenData(const std::vector<std::pair<const char*, float>>& entries, float rx, float ry,
                                float rz) {
  LoadingScreenHeader header;
  header.entryCount = static_cast<uint32_t>(entries.size());
  header.spinRates[0] = rx;
  header.spinRates[1] = ry;
  header.spinRates[2] = rz;
  std::vector<uint8_t> bytes(sizeof header + entries.size() * sizeof(LoadingScreenEntry));
  // Copied as bytes, since the vector holds plain bytes and no header or entry objects.
  std::memcpy(bytes.data(), &header, sizeof header);
  for (size_t i = 0; i < entries.size(); ++i) {
    LoadingScreenEntry entry;
    std::strncpy(entry.itemName, entries[i].first, sizeof entry.itemName - 1);
    std::strncpy(entry.modelName, "Hull", sizeof entry.modelName - 1);
    entry.scale = entries[i].second;
    std::memcpy(bytes.data() + sizeof header + i * sizeof entry, &entry, sizeof entry);
  }
  return bytes;
}

class LoadingScreenTest : public LocationWorld {
 protected:
  void SetUp() override {
    LocationWorld::SetUp();
    Prototype("Character", {ScreenCharacter::kClassName});
    Prototype("Crane", {});
    // The screen makes its camera from this prototype, so the prototype has to exist before any
    // screen goes live.
    Prototype(LoadingScreenComponent::kCameraPrototype, {});
    global_.Register(InterfaceIdFor<INodeTransforms>(), static_cast<INodeTransforms*>(&views_));
    character_ = Make("Character", true);
    GameObject::FromHandle(character_)->GoLive();
    PassesUntil([&] { return character_.IsLive(); });
    // Makes this character the world's player, which is how the screen comes to its ship and its
    // record names.
    players_.character = character_;
  }
  // Makes a screen from the given data and waits for it to go live. The wait may fail: the
  // component is returned all the same, which the tests with bad data rely on.
  LoadingScreenComponent* MakeScreen(const std::vector<uint8_t>& data) {
    // The component is given a pointer into this member and not into the caller's vector, which
    // may be a temporary. The next call fills the member anew, so a test works with its newest
    // screen only.
    data_ = data;
    // A running number keeps the prototype names apart when one test makes several screens.
    const std::string name = "Screen" + std::to_string(++screens_);
    auto& screen = Prototype(name, {});
    EXPECT_TRUE(
        screen.AddComponentByKey(LoadingScreenComponent::kClassKey, data_.data(), static_cast<uint32_t>(data_.size())));
    screen_ = Make(name, true);
    GameObject::FromHandle(screen_)->GoLive();
    PassesUntil([&] { return screen_.IsLive(); });
    auto* component = ComponentOf<LoadingScreenComponent>(screen_);
    if (component != nullptr) Keep(component->Camera());
    return component;
  }
  // An object pass and then the frame hub, both with the same time, so work done in either place
  // is covered.
  void Frame(float dt) {
    objects_->RunPass(dt);
    gFrameUpdateHub.Run(&dt);
  }

  // Registered with its class key as well as its name, because MakeScreen adds the component by
  // key.
  ComponentType<LoadingScreenComponent> screenType_{LoadingScreenComponent::kClassName, 8, FixedPool::kUnlimitedBlocks,
                                                    LoadingScreenComponent::kClassKey};
  ComponentType<ScreenCharacter> characterType_{ScreenCharacter::kClassName, 2};
  Views views_;
  std::vector<uint8_t> data_;
  GameObjectHandle character_, screen_;
  int screens_ = 0;
};

TEST_F(LoadingScreenTest, TheEntryOfTheShipTypeIsChosenWithoutRegardToCase) {
  // The entry names are "LoadingScreen_" and the ship type. Entry 1 is in lower case to test the
  // comparison, and the two entries for "Egret" show that the earlier one, entry 2, is taken and
  // not entry 3.
  const auto data = ScreenData({{"LoadingScreen_Default", 1.0f},
                                {"loadingscreen_crane", 2.0f},
                                {"LoadingScreen_Egret", 3.0f},
                                {"LoadingScreen_Egret", 4.0f}},
                               0, 0, 0);
  auto* character = ComponentOf<ScreenCharacter>(character_);
  GameObjectHandle crane = Make("Crane", true);
  GameObject::FromHandle(crane)->GoLive();
  const struct {
    bool ship;
    const char* record;
    const char* second;
    uint32_t entry;
  } cases[] = {
      {true, "Egret", "", 1},   // the ship's prototype wins over the record
      {false, "EGRET", "", 2},  // the record's name; the first match
      {false, "", "Egret", 2},  // its second name when the first is empty
      {false, "Vireo", "", 0},  // no entry: entry 0
      {false, "", "", 0},       // no name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    character->ship = c.ship ? crane : GameObjectHandle();
    character->recordName = c.record;
    character->recordSecond = c.second;
    // The choice is made for a new screen each time, after the character has been changed, so
    // every case starts afresh.
    LoadingScreenComponent* screen = MakeScreen(data);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->ChosenEntry(), c.entry);
    ASSERT_TRUE(screen->Camera().IsSet());
    // The camera is a child of the screen object, not a free object in the world.
    EXPECT_EQ(GameObject::FromHandle(screen->Camera())->Parent(), GameObject::FromHandle(screen_));
  }
  character->ship = GameObjectHandle();
}

TEST_F(LoadingScreenTest, TheSpinTurnsAtTheRatesAndWrapsOnceAnUpdate) {
  LoadingScreenComponent* screen = MakeScreen(ScreenData({{"LoadingScreen_Default", 1.0f}}, 60.0f, 30.0f, 0.0f));
  ASSERT_NE(screen, nullptr);
  Frame(0.25f);
  // 60 revolutions a minute: a quarter turn in 0.25 s; 30: an eighth.
  EXPECT_NEAR(screen->Angles().x(), 6.2831855f / 4, 1e-5f);
  // The rates are revolutions a minute: 30 is half a turn a second, so 0.25 s gives 1/8 of 6.2832,
  // about 0.785.
  EXPECT_NEAR(screen->Angles().y(), 6.2831855f / 8, 1e-5f);
  EXPECT_EQ(screen->Angles().z(), 0.0f);

  // Starts one step short of 6.3, at about 4.729. The quarter turn of 1.571 brings it to 6.3, just
  // past the whole turn of 6.2832, and the wrap leaves 0.0168.
  screen->SetAngles(oVector4(6.3f - 0.25f * 6.2831855f, 0.0f, 0.0f, 0.0f));
  Frame(0.25f);
  EXPECT_NEAR(screen->Angles().x(), 0.0168f, 1e-4f);
  // More than a whole turn in one update is reduced only once.
  screen->SetAngles(oVector4::Zero());
  Frame(2.5f);
  // One turn a second for 2.5 s is 15.708; taking off a single turn leaves 9.425, which is still
  // more than a whole turn.
  EXPECT_NEAR(screen->Angles().x(), 2.5f * 6.2831855f - 6.2831855f, 1e-4f);
}

TEST_F(LoadingScreenTest, TheModelsStandTwoUnitsBeforeTheMainView) {
  LoadingScreenComponent* screen = MakeScreen(ScreenData({{"LoadingScreen_Default", 3.0f}}, 0.0f, 0.0f, 0.0f));
  ASSERT_NE(screen, nullptr);
  // A frame of no length still places the models, so the placement can be checked without any
  // spin.
  Frame(0.0f);
  // No view: from the origin along +z.
  EXPECT_NEAR(screen->ShipTransform().translation.z(), 2.0f, 1e-6f);
  EXPECT_NEAR(screen->ShipTransform().translation.y(), 0.2f, 1e-6f);

  views_.has = true;
  views_.view.rows[2] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);  // looking along +x
  // With the view at x = 10 looking along +x, two units ahead is x = 12, while z stays at 5. The
  // ship again stands 0.2 up in y.
  views_.view.translation = oVector4(10.0f, 0.0f, 5.0f, 1.0f);
  Frame(0.0f);
  const oMatrix44& ship = screen->ShipTransform();
  EXPECT_NEAR(ship.translation.x(), 12.0f, 1e-5f);
  EXPECT_NEAR(ship.translation.y(), 0.2f, 1e-5f);
  EXPECT_NEAR(ship.translation.z(), 5.0f, 1e-5f);
  EXPECT_EQ(ship.translation.w(), 1.0f);
  // The entry's scale on the ship, 1.01 on the outline, and the tilt of
  // -0.4 rad about x at zero spin.
  EXPECT_NEAR(Length3f(ship.rows[0]), 3.0f, 1e-5f);
  EXPECT_NEAR(Length3f(screen->OutlineTransform().rows[1]), 1.01f, 1e-5f);
  // Row 1 is the ship's y axis at scale 3: 3 cos 0.4 is about 2.763 in y and -3 sin 0.4 about
  // -1.168 in z. Had the ship turned with the view, that second part would lie along x, so the
  // view moves the models without turning them.
  EXPECT_NEAR(ship.rows[1].y(), 3.0f * std::cos(-0.4f), 1e-5f);
  EXPECT_NEAR(ship.rows[1].z(), 3.0f * std::sin(-0.4f), 1e-5f);
}

// Without a whole entry there is nothing to show: not ready, with the
// reason.
TEST_F(LoadingScreenTest, DataWithoutAWholeEntryIsNotReady) {
  auto cut = ScreenData({{"LoadingScreen_Default", 1.0f}}, 0, 0, 0);
  cut.resize(cut.size() - 1);
  // Two ways to have no entry: a header that counts none, and one that counts one while the block
  // ends a byte too early.
  for (const auto& data : {ScreenData({}, 0, 0, 0), cut}) {
    LoadingScreenComponent* screen = MakeScreen(data);
    // The component exists and can be asked for its reason; it is the object that never becomes
    // live.
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen_.IsLive());
    const std::string text = GameObject::FromHandle(screen_)->ReadinessText().Text();
    EXPECT_NE(text.find("LoadingScreenComponent data: no entries"), std::string::npos) << text;
  }
}

TEST_F(LoadingScreenTest, AShortBlockKeepsOnlyTheWholeEntries) {
  auto data = ScreenData({{"LoadingScreen_Default", 1.0f}, {"LoadingScreen_Crane", 2.0f}}, 0, 0, 0);
  data.resize(data.size() - 1);  // the second entry cut short
  auto* character = ComponentOf<ScreenCharacter>(character_);
  // This name matches the entry that was cut short. If that entry were still counted the choice
  // would be 1, so 0 shows that it was dropped and entry 0 took its place.
  character->recordName = "Crane";
  LoadingScreenComponent* screen = MakeScreen(data);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->ChosenEntry(), 0u);
}

TEST_F(LoadingScreenTest, TheEntrysModelsAreMadeFromItsItemPlacedAndDrawnOutlineFirst) {
  transition_test::NamedItems items;
  items.Add("LoadingScreen_Crane");
  transition_test::RecordingModels models;
  SubscriberHub renderHub;
  // The services are registered before the screen is made, so it can find them while it goes live.
  global_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(&items));
  global_.Register(InterfaceIdFor<IModelService>(), static_cast<IModelService*>(&models));
  global_.Register(InterfaceIdFor<SceneRenderSubmissionHub>(), &renderHub);
  ComponentOf<ScreenCharacter>(character_)->recordName = "Crane";

  LoadingScreenComponent* screen =
      MakeScreen(ScreenData({{"LoadingScreen_Default", 1.0f}, {"LoadingScreen_Crane", 3.0f}}, 0.0f, 0.0f, 0.0f));
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(PassesUntil([&] { return screen_.IsLive(); }));
  // The ship's model is asked for before the outline's, the reverse of the order in which they are
  // drawn.
  EXPECT_EQ(models.names, (std::vector<std::string>{"Hull:mdl2", "EdgeDetectionPlane:mdl2"}));
  transition_test::RecordedModel* ship = models.Named("Hull:mdl2");
  transition_test::RecordedModel* outline = models.Named("EdgeDetectionPlane:mdl2");
  ASSERT_NE(ship, nullptr);
  ASSERT_NE(outline, nullptr);

  Frame(0.1f);
  EXPECT_GT(ship->placements, 0);
  // The scale 3 is that of entry 1, so the models belong to the chosen entry and not to the
  // default one, whose scale is 1.
  EXPECT_NEAR(Length3f(ship->world.rows[0]), 3.0f, 1e-5f);
  EXPECT_NEAR(Length3f(outline->world.rows[0]), 1.01f, 1e-5f);
  EXPECT_NEAR(ship->world.translation.z(), 2.0f, 1e-6f);

  // Each view gets the outline, then the ship.
  int view = 0;
  // The hub's event is the address of a pointer to the view, hence the extra variable. The view is
  // an arbitrary address here, compared but not read by the test.
  const void* drawn = &view;
  renderHub.Run(&drawn);
  EXPECT_EQ(models.submissions, (std::vector<const ISceneModel*>{outline, ship}));
  EXPECT_EQ(outline->views, std::vector<void*>{&view});
  EXPECT_EQ(ship->views, std::vector<void*>{&view});

  // Teardown destroys both.
  screen_.KillObject(0);
  PassesUntil([&] { return GameObject::FromHandle(screen_) == nullptr; });
  EXPECT_TRUE(models.Destroyed(ship));
  EXPECT_TRUE(models.Destroyed(outline));
}

}  // namespace
