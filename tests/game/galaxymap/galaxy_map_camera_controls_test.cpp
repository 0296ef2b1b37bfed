// The galaxy map's camera component: the opening's focus and its home-view
// decision over "lastGalaxyMapOpenTime" (first opening, within and after
// the reopen time, no host, held), what it publishes to the view, the hold
// of the system view, and the named value's 64-bit kind.
#include "game/galaxymap/galaxy_map_camera_controls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/generic_param_table.h"
#include "game/interfaces/galaxy_map_view.h"
#include "game/interfaces/in_game_host.h"
#include "src/core/serialisation/bit_stream.h"
#include "src/core/text/symbol.h"
#include "standin_galaxy_services.h"
#include "tests/engine/objects/object_fixture.h"

namespace galaxy_map_camera_controls_test {

// Prints x, y and z with %g, which keeps six significant digits, and leaves w out. Two vectors
// that differ past the sixth digit or in w alone therefore compare equal as text, which lets the
// tests compare positions without a tolerance.
std::string Vec(const oVector4& v) {
  char text[96];
  std::snprintf(text, sizeof text, "(%g %g %g)", v.x(), v.y(), v.z());
  return text;
}

// Records both setters as text in one shared log, so a test can check the order of the calls as
// well as their arguments. The two requests are plain members that a test sets before it opens the
// camera.
struct View final : GalaxyMapView {
  void GetMapCamera(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  const SystemRequestRef* GetLocationSystem() const override { return &location; }
  const SystemRequestRef* GetSelectedSystem() const override { return &selected; }
  void SetEyePosition(const oVector4& p) override { log.push_back("eye " + Vec(p)); }
  void SetFocusPosition(const oVector4& p, bool flag) override {
    log.push_back("focus " + Vec(p) + (flag ? " 1" : " 0"));
  }
  SystemRequestRef location;
  SystemRequestRef selected;
  std::vector<std::string> log;
};

// A test clears `present` to make an opening run without the host's object; the object registered
// in the fixture stays the same.
struct Host final : IInGameHost {
  bool HasHostedObject() const override { return present; }
  bool present = true;
};

// The stand-in camera block: distances 5 to 6000, system distance 40,
// home 3 s, reopen 300 s.
std::vector<uint8_t> CameraBlock() {
  // The block starts zeroed, so an offset not written below reads as 0.
  std::vector<uint8_t> block(GalaxyMapCameraParameters::kBlockBytes, 0);
  // Copies the float's raw bytes to a byte offset. The highest offset used is 92, so the block
  // must hold at least 96 bytes.
  auto put = [&](size_t offset, float value) { std::memcpy(block.data() + offset, &value, sizeof value); };
  put(8, 1.0f);     // pitch speed
  put(12, 1.0f);    // yaw speed
  put(16, 1.0f);    // dolly speed
  put(20, 1.0f);    // translate speed
  put(24, -80.0f);  // min pitch
  put(28, 80.0f);   // max pitch
  put(32, 30.0f);   // default pitch
  put(40, 5.0f);    // min distance
  put(44, 6000.0f);
  put(48, 40.0f);  // system distance
  put(52, 0.2f);
  put(56, 0.2f);
  put(64, 0.2f);
  put(72, 10.0f);  // snap radius
  put(76, 1.0f);   // fly-to time
  put(80, 3.0f);   // home time
  put(84, 45.0f);  // home pitch
  put(92, 300.0f);
  return block;
}

// Wires a camera component to the services it looks up. The view, the host and the parameter table
// are registered by address and are members of the fixture, so they stay valid for the length of a
// test.
class CameraControlsTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    // Set ahead of the base SetUp so that the size is in place when that call runs.
    arenaMegabytes_ = 256;
    ObjectWorld::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    std::string error;
    ASSERT_TRUE(galaxy_.Build(&error)) << error;
    // The cast picks the base that matches the id. The address stored under an id has to be that
    // of the interface itself, because the class may place it elsewhere than at its own start.
    global_.Register(InterfaceIdFor<GalaxyMapView>(), static_cast<GalaxyMapView*>(&view_));
    global_.Register(InterfaceIdFor<IInGameHost>(), static_cast<IInGameHost*>(&host_));
    global_.Register(InterfaceIdFor<GenericParamTable>(), &values_);
    block_ = CameraBlock();
  }
  // Undoes SetUp while the arena still runs. The view's requests came from the galaxy's request
  // service, so they are dropped before the galaxy is released. The stored open time goes next and
  // the symbol table last.
  void BeforeArenaStops() override {
    view_.location = SystemRequestRef();
    view_.selected = SystemRequestRef();
    galaxy_.Release();
    values_.Remove(GalaxyMapOpenTime::kName);
    oSymbolTable::ReleaseGlobal();
  }
  // Builds a new prototype and a new live object on each call. The prototypes are kept in the
  // fixture's list. The result is null when the object or its interface is not there, so callers
  // assert on it before use.
  GalaxyMapCameraControls* Make() {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("GalaxyMap"));
    EXPECT_TRUE(prototypes_.back()->AddComponentByKey(GalaxyMapCameraControls::kClassKey, block_.data(),
                                                      static_cast<uint32_t>(block_.size())));
    GameObject* object = GameObject::FromHandle(Create(*prototypes_.back()));
    if (object == nullptr) return nullptr;
    object->GoLive();
    // The pointer found under the id is taken as the interface first and then cast down to the
    // component, so that the compiler can adjust the address between the two.
    auto* controls = static_cast<GalaxyMapCameraControls*>(
        static_cast<IGalaxyMapCamera*>(object->QueryInterface(InterfaceIdFor<IGalaxyMapCamera>())));
    // The clock reads `now_` afresh at each call, so a test moves time by changing that member.
    // The lambda holds the fixture's pointer and must not outlive it.
    if (controls != nullptr) controls->SetClock([this] { return now_; });
    return controls;
  }
  // Finds the system by name and resolves its request before handing it out, because the tests go
  // on to read its position. An unknown name fails the test but does not stop it here.
  SystemRequestRef Named(const char* name) {
    SystemAddress address;
    EXPECT_TRUE(galaxy_.world->FindSystem(name, &address)) << name;
    SystemRequestRef request = galaxy_.requests->GetSystem(address);
    request.Resolve();
    return request;
  }
  // Gives -1 when the table yields no payload of this kind. The clock starts at 1e9, so -1 cannot
  // be mistaken for an opening's time.
  double StoredOpenTime() {
    ParamValueRef value = values_.Get(GalaxyMapOpenTime::kName);
    const double* time = PayloadOf<GalaxyMapOpenTime>(value.Get());
    return time != nullptr ? *time : -1.0;
  }

  map_test::StandInGalaxyServices galaxy_;
  ComponentType<GalaxyMapCameraControls> type_{GalaxyMapCameraControls::kClassName, 4, FixedPool::kUnlimitedBlocks,
                                               GalaxyMapCameraControls::kClassKey};
  std::vector<uint8_t> block_;
  View view_;
  Host host_;
  GenericParamTable values_;
  double now_ = 1.0e9;
};

TEST_F(CameraControlsTest, OpeningGlidesFromHomeOnlyAfterTheReopenTimeWithAHost) {
  view_.location = Named("Sol");
  GalaxyMapCameraControls* camera = Make();
  ASSERT_NE(camera, nullptr);
  // The cases share one camera and run in order: `advance` is added to the clock, and each opening
  // is measured from the one before. The third opening is thus 300 s after the second, not after
  // the first. The fourth has no host and does not glide, yet its time is stored, which is why the
  // fifth, 10 s later, falls within the reopen time.
  struct Case {
    const char* what;
    double advance;
    bool host;
    bool home;
  } const cases[] = {
      {"the first opening counts as after the reopen time", 0.0, true, true},
      {"within 300 s", 299.9, true, false},
      {"exactly 300 s after the last", 300.0, true, true},
      {"long after, without the host's object", 1000.0, false, false},
      {"again within 300 s of that", 10.0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Near 1e9 a double has a step of about 1.2e-7, and adding the whole number 300 brings no
    // further rounding. The third case therefore differs from the second by exactly 300 and tests
    // the inclusive edge.
    now_ += c.advance;
    host_.present = c.host;
    camera->OnActivated();
    EXPECT_EQ(camera->IsTransitionRunning(), c.home);
    // Read before any Update: a home opening starts at the maximum distance of 6000 and glides in
    // from there, while any other opening starts at the system distance of 40.
    EXPECT_FLOAT_EQ(camera->Controller().current.distance, c.home ? 6000.0f : 40.0f);
    EXPECT_EQ(StoredOpenTime(), now_) << "the opening's time is kept";
    EXPECT_TRUE(camera->InPass());
    camera->OnDeactivated();
    EXPECT_FALSE(camera->InPass());
  }
}

TEST_F(CameraControlsTest, OpeningFocusesTheSelectionElseTheLocationAndPublishesTheEye) {
  struct Case {
    const char* selected;
    const char* location;
    const char* focus;
  } const cases[] = {{"Sirius", "Sol", "Sirius"}, {nullptr, "Sol", "Sol"}, {nullptr, nullptr, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.focus != nullptr ? c.focus : "origin");
    // An empty request stands for no selection. In the second case the focus must fall back to the
    // location, and in the third, with both empty, to the origin.
    view_.selected = c.selected != nullptr ? Named(c.selected) : SystemRequestRef();
    view_.location = c.location != nullptr ? Named(c.location) : SystemRequestRef();
    // The view is shared by the cases, so the log is emptied to hold this opening's calls alone.
    view_.log.clear();
    GalaxyMapCameraControls* camera = Make();
    ASSERT_NE(camera, nullptr);
    camera->OnActivated();
    const oVector4 star = c.focus != nullptr ? Named(c.focus).GetPosition() : oVector4::Zero();
    // The target holds the rounded focus, not the star's exact position, so the expected value
    // goes through the controller's own rounding.
    EXPECT_EQ(Vec(camera->Controller().target.focus), Vec(MapCameraController::RoundFocus(star)));
    oMatrix44 transform;
    ASSERT_TRUE(camera->GetTransform(&transform));
    const std::string eye = Vec(transform.Row(3));
    // Row 3 of the transform is the eye. Both calls carry it: the view's focus position is given
    // the eye as well, with the flag false, and not the star. Comparing the whole log also proves
    // there was one call of each kind, eye first.
    EXPECT_EQ(view_.log, (std::vector<std::string>{"eye " + eye, "focus " + eye + " 0"}));
    camera->OnDeactivated();
  }
}

TEST_F(CameraControlsTest, AHeldCameraStaysWhereItWasPlacedAndKeepsTheOpenTime) {
  view_.location = Named("Sol");
  GalaxyMapCameraControls* camera = Make();
  ASSERT_NE(camera, nullptr);
  // A normal opening first, so that there is a stored time for the held opening to leave alone.
  camera->OnActivated();
  camera->OnDeactivated();
  const double opened = StoredOpenTime();

  const oVector4 sirius = Named("Sirius").GetPosition();
  camera->PlaceAndHold(sirius);
  // 5000 s is well past the 300 s reopen time and the host is present, so without the hold this
  // opening would glide from home.
  now_ += 5000.0;
  camera->OnActivated();
  EXPECT_FALSE(camera->IsTransitionRunning()) << "no glide while held";
  EXPECT_EQ(StoredOpenTime(), opened) << "a held opening is not counted";
  // Runs a few frames because the hold has to survive Update too, not just the activation.
  for (int frame = 0; frame < 3; ++frame) camera->Update(0.016f);
  EXPECT_EQ(Vec(camera->CurrentFocus()), Vec(sirius));
  // While held, the eye stands on the focus point itself, with no camera distance between them.
  EXPECT_EQ(Vec(camera->Controller().transform.Row(3)), Vec(sirius));

  camera->ReleaseHold();
  camera->FlyTo(Named("Sol").GetPosition());
  EXPECT_TRUE(camera->IsTransitionRunning());
  camera->OnDeactivated();
}

TEST_F(CameraControlsTest, TheSoundHearsEachMovementOfTheCameraAndItsInputs) {
  view_.location = Named("Sol");
  // Without the host's object the first opening makes no home glide, so the camera starts at rest
  // at the system distance.
  host_.present = false;
  GalaxyMapCameraControls* camera = Make();
  ASSERT_NE(camera, nullptr);
  camera->OnActivated();
  // A reference to the live controller: the changes made through it below act on the camera under
  // test.
  GalaxyMapCameraController& c = camera->Controller();

  GalaxyMapCameraSound sound = camera->GetSoundState();
  EXPECT_FALSE(camera->IsAnyInputActive()) << "at rest on the system";
  EXPECT_FALSE(sound.moving);
  // A transition of 1 means that none is running.
  EXPECT_EQ(sound.transition, 1.0f);
  // The zoom fraction is the distance's place between minimum and maximum: 35 / 5995, about
  // 0.0058.
  EXPECT_FLOAT_EQ(sound.rate, (40.0f - 5.0f) / (6000.0f - 5.0f)) << "the zoom fraction";
  EXPECT_EQ(Vec(sound.position), Vec(c.transform.Row(3))) << "the eye";
  for (float amount : sound.amounts) EXPECT_EQ(amount, 0.0f);

  // One movement at a time: each is heard as its own amount and nothing else.
  struct Case {
    const char* what;
    int amount;  // focus, yaw, pitch, zoom
    void (*move)(MapCameraState&);
  } const cases[] = {
      {"the focus", 0, [](MapCameraState& t) { t.focus = t.focus + oVector4(3.0f, 0.0f, 0.0f, 0.0f); }},
      {"the yaw", 1, [](MapCameraState& t) { t.yaw += 0.5f; }},
      {"the pitch", 2, [](MapCameraState& t) { t.pitch += 0.25f; }},
      {"the zoom", 3, [](MapCameraState& t) { t.distance = 80.0f; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Lets the previous case's movement die out, for at most 400 frames of 0.1 s. Without this its
    // leftover speed would show up as a second amount.
    for (int frame = 0; frame < 400 && camera->IsMoving(); ++frame) camera->Update(0.1f);
    ASSERT_FALSE(camera->IsAnyInputActive()) << "settled before the movement";
    // Changes the target alone. The next Update moves the current state towards it, and that step
    // produces the speed which the sound reports.
    k.move(c.target);
    camera->Update(0.1f);
    sound = camera->GetSoundState();
    EXPECT_TRUE(camera->IsAnyInputActive());
    EXPECT_TRUE(sound.moving);
    const float speeds[4] = {c.focusSpeed, c.yawSpeed, c.pitchSpeed, c.zoomSpeed};
    for (int i = 0; i < 4; ++i) {
      // The first check shows that just the moved channel is above 0; the second that the amount
      // is the controller's speed unchanged, so the order focus, yaw, pitch, zoom must match on
      // both sides.
      EXPECT_EQ(sound.amounts[i] > 0.0f, i == k.amount) << i;
      EXPECT_EQ(sound.amounts[i], speeds[i]) << i;
    }
    EXPECT_EQ(sound.drift.x(), c.focusSpeed);
    EXPECT_EQ(sound.vectorB.x(), c.yawSpeed);
    EXPECT_EQ(sound.vectorC.x(), c.pitchSpeed);
    EXPECT_FLOAT_EQ(sound.rate, c.ZoomFraction());
    EXPECT_EQ(Vec(sound.position), Vec(c.transform.Row(3)));
  }

  // The inputs' rates: the dolly's as the speed, the translation's as the
  // first input's value.
  c.inputs.dolly = -0.5f;
  c.inputs.translateX = 0.3f;
  c.inputs.translateY = 0.4f;
  sound = camera->GetSoundState();
  // The dolly input is -0.5, and the sound gets its magnitude without the direction.
  EXPECT_FLOAT_EQ(sound.speed, 0.5f);
  // The two translation inputs are joined as a vector's length: the root of 0.09 + 0.16 is 0.5.
  EXPECT_FLOAT_EQ(sound.valueA, 0.5f);

  // A flight is a transition: heard below 1 while it runs.
  camera->FlyTo(Named("Sirius").GetPosition());
  // One step of 0.1 s is a small part of the 1 s fly-to time, so the flight is under way but not
  // finished.
  camera->Update(0.1f);
  sound = camera->GetSoundState();
  EXPECT_GT(sound.transition, 0.0f);
  EXPECT_LT(sound.transition, 1.0f);
  EXPECT_GT(sound.drift.x(), 0.0f) << "the focus moves";
  camera->OnDeactivated();
}

TEST(GalaxyMapOpenTimeKind, AValueIsSixtyFourBitsOnAStreamAndComparesByItsNumber) {
  const ParamKind& kind = GalaxyMapOpenTime::Kind();
  ParamValueRef value(kind.CreateDefault());
  ASSERT_NE(PayloadOf<GalaxyMapOpenTime>(value.Get()), nullptr);
  EXPECT_EQ(*PayloadOf<GalaxyMapOpenTime>(value.Get()), 0.0);
  *PayloadOf<GalaxyMapOpenTime>(value.Get()) = 1767139200.25;

  uint32_t words[4] = {};
  oBitStream out(words, 64);
  kind.WriteStream(out, *value.Get());
  oBitStream in(words, 64);
  ParamValueRef read(kind.CreateFromStream(in));
  ASSERT_NE(read.Get(), nullptr);
  // A float of this size has a step of 128, so a value that passed through 32 bits would come back
  // without its .25.
  EXPECT_EQ(*PayloadOf<GalaxyMapOpenTime>(read.Get()), 1767139200.25) << "no float rounding";
  EXPECT_TRUE(read->Equals(*value.Get()));
  ParamValueRef copy(value->Clone());
  EXPECT_TRUE(copy->Equals(*value.Get()));
  *PayloadOf<GalaxyMapOpenTime>(copy.Get()) += 1.0;
  // The clone owns its number: adding 1 to it leaves the original as it was, so the two differ
  // until AssignFrom copies the value back.
  EXPECT_FALSE(copy->Equals(*value.Get()));
  copy->AssignFrom(*value.Get());
  EXPECT_TRUE(copy->Equals(*value.Get()));
}

}  // namespace galaxy_map_camera_controls_test
