/*
 * Exercises the star's visual and the two objects that own one, the scene star and the view layer,
 * against fakes that record what they are called with. One group of tests builds a StarVisual
 * directly and checks colours, corona, hotspot flares and the offer to the star service. The other
 * goes through a game object whose component registers the fake services, and takes a star through
 * build, subscription, update, placement, submission and teardown. Many expected numbers come from
 * an appearance record whose word n is n / 100, so 0.63 in a check points to word 63.
 */
#include "galaxy/bodyrender/star_render_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/replication/net_object_context.h"
#include "galaxy/systems/body_kinds.h"
#include "tests/galaxy/bodyrender/empty_star_system_scene.h"

namespace {

// A lighting that is ready on demand and hands out flare records (or none).
class FlareLighting final : public ILocationLighting {
 public:
  // Drops the use GetFlareRecord took for each record. Until then a record stays readable after a
  // visual has released it, which the checks for a use count of 1 depend on.
  ~FlareLighting() {
    for (StarFlareRecord* r : made) r->Release();
  }
  bool IsReady() const override { return ready; }
  void RegisterFieldRenderer(DustMoteFieldRecord*) override {}
  void SetEnvironmentMap(EnvironmentMap*) override {}
  void SetSecondaryEnvironmentMap(EnvironmentMap*) override {}
  StarFlareRecord* GetFlareRecord(float scale) override {
    // Null stands for a lighting that is present but has no flare to give; the visual must then
    // end up without a corona instead of keeping its previous record.
    if (!flares) return nullptr;
    auto* record = new StarFlareRecord;
    record->AddRef();  // the lighting's own use
    record->scale = scale;
    made.push_back(record);
    return record;
  }
  bool ready = false;
  bool flares = true;
  std::vector<StarFlareRecord*> made;
};

// Keeps a copy of each reported light, so the size of the list tells how often a light was
// reported and to which of two scenes it went.
class LightScene final : public EmptyStarSystemScene {
 public:
  void AddStarLight(const StarLightRecord& record) override { lights.push_back(record); }
  std::vector<StarLightRecord> lights;
};

// Word n of the record holds n / 100 (so every word read is told apart).
StarAppearanceRecord NumberedRecord() {
  StarAppearanceRecord record;
  // A read that is off by one word shows up as a difference of 0.01: word 8 gives 0.08 and word 9
  // gives 0.09. A value of 0 at word 8 therefore means the record was not this one, which the test
  // without the star resource uses.
  for (uint32_t i = 0; i < StarAppearanceRecord::kWords; ++i) record.SetFloat(i, static_cast<float>(i) / 100.0f);
  return record;
}

class Appearances final : public IStarAppearance {
 public:
  bool BuildStarAppearance(const StarBody& star, std::unique_ptr<StarAppearanceRecord>* record) override {
    // Noted before the availability check, so a refused request counts as asked too. On refusal
    // the record is left untouched and the caller has to go on without one.
    asked.push_back(&star);
    if (!available) return false;
    *record = std::make_unique<StarAppearanceRecord>(NumberedRecord());
    return true;
  }
  bool available = true;
  std::vector<const StarBody*> asked;
};

class StarFades final : public IRenderViewService {
 public:
  // The two fades differ on purpose: a visual fade of 0.4 after a submission shows that the first
  // was taken and not the second.
  void GetBodyFade(oVector4, const SystemBody*, float* first, float* second) const override {
    *first = 0.4f;
    *second = 1.0f;
  }
};

class MainViewCamera final : public IViewService {
 public:
  bool GetViewTransform(const char* viewName, oMatrix44* out) const override {
    // Kept as string copies, so the list can be compared by text and does not depend on the
    // caller's pointer. It is mutable because the interface method is const.
    asked.push_back(viewName);
    *out = oMatrix44::Identity();
    out->translation = oVector4(1.0e12f, 0.0f, 0.0f, 1.0f);
    return true;
  }
  mutable std::vector<std::string> asked;
};

// The body renderer's side the star reaches: its star binder and the nodes
// submitted to it.
class StarNodeSink final : public IBodyRenderer, public BodyNodeBinder {
 public:
  AtmosphereInstance* CreateAtmosphereInstance(const AtmosphereDescription&) override { return nullptr; }
  void RegisterBodyItem(AtmosphereInstance*) override {}
  void RemoveBodyItem(AtmosphereInstance*) override {}
  void SubmitToView(const BodyRenderView&, AtmosphereInstance*) override {}
  o3dTexture* DefaultTexture() const override { return nullptr; }
  void SubmitNode(const BodyRenderView&, BodyGroupNode* node) override { nodes.push_back(node); }
  // The sink is its own star binder. The method is const but hands out a mutable binder, hence the
  // cast.
  BodyNodeBinder* StarNodeBinder() const override { return const_cast<StarNodeSink*>(this); }
  uint32_t PassMask(const BodyGroupNode&) const override { return 0x6; }
  bool HasBodyParameters() const override { return true; }
  void WriteBodyParameters(const oVector4&, const oVector4&, float, float) override {}
  void Draw(BodyGroupNode&, uint32_t) override {}
  std::vector<BodyGroupNode*> nodes;
};

class StarServices final : public ComponentBase {
 public:
  explicit StarServices(GameObject* owner) : ComponentBase(owner, nullptr) {}
  // The same routine publishes the six fakes and, with clearing set, withdraws them, since the
  // flag is passed on with each one. What is registered are addresses of members, so this
  // component has to outlive whatever looks them up.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocationLighting>(registry, &lighting, clearing);
    RegisterInterface<IStarSystemScene>(registry, &scene, clearing);
    RegisterInterface<IStarAppearance>(registry, &appearances, clearing);
    RegisterInterface<IRenderViewService>(registry, &fades, clearing);
    RegisterInterface<IViewService>(registry, &camera, clearing);
    RegisterInterface<IBodyRenderer>(registry, &bodies, clearing);
  }
  StarNodeSink bodies;
  MainViewCamera camera;
  FlareLighting lighting;
  LightScene scene;
  Appearances appearances;
  StarFades fades;
};

class StarRenderTest : public ::testing::Test {
 protected:
  // The component has to be on the object, and both completion steps done, before a test
  // constructs a render object with services_.get(): that component is the star's way to the
  // fakes.
  void SetUp() override {
    services_ = std::make_unique<StarServices>(&object_);
    object_.AddComponent(services_.get());
    object_.CompleteOwn();
    object_.CompleteParents();
    star_ = new StarBody(nullptr, nullptr, nullptr);
    star_->radius = 6.955e8f;
    star_->tintColour = 0xFFFF0000u;  // opaque red
    star_->UpdateVisibility();        // stars are always drawn
  }
  void TearDown() override {
    // The render objects go first. They were constructed with star_ and with the services
    // component, so both must still exist while they are torn down; services_ is freed later, with
    // the fixture's members.
    render_.reset();
    layer_.reset();
    delete star_;
  }

  // The declaration order matters: system_ is constructed from context_ and object_ from both, and
  // members are initialised in the order they are declared.
  oNetObjectContext context_;
  GameObjectSystem system_{context_};
  GameObject object_{&system_, nullptr, context_.FindOrCreateRecord(0x300000001ull, false), oStringA("scene")};
  std::unique_ptr<StarServices> services_;
  StarBody* star_ = nullptr;
  std::unique_ptr<StarRenderObject> render_;
  std::unique_ptr<StarRenderLayer> layer_;
};

TEST(StarVisualTest, ColoursComeFromTheAppearanceAndTheTintFromTheColourWord) {
  // The live count is shared by all visuals in the process, so the test compares with the count at
  // its start instead of with zero.
  const int before = StarVisual::LiveCount();
  StarVisualSetup setup;
  setup.colourWord = 0x80FF4000u;  // alpha 0x80, red 0xFF, green 0x40, blue 0
  {
    StarVisual visual(NumberedRecord(), setup, nullptr);
    EXPECT_EQ(StarVisual::LiveCount(), before + 1);
    // Glow: colour words 8-11 times glow scale words 64-66 (alpha 1).
    EXPECT_FLOAT_EQ(visual.glowColour.x(), 0.08f * 0.64f);
    EXPECT_FLOAT_EQ(visual.glowColour.z(), 0.10f * 0.66f);
    EXPECT_FLOAT_EQ(visual.glowColour.w(), 0.11f);
    // Word 74 gives 0.74 here and word 76 the 0.76 below. The w is a plain 1.0, where word 77
    // would have given 0.77.
    EXPECT_FLOAT_EQ(visual.secondColour.x(), 0.74f);
    EXPECT_FLOAT_EQ(visual.secondColour.w(), 1.0f);
    EXPECT_FLOAT_EQ(visual.thirdColour.z(), 0.76f);
    // The colour word holds alpha in its top byte, the tint holds it last in w, so the bytes
    // change places: 0x40 is 64 and becomes y = 64 / 255, about 0.251, and 0x80 becomes w = 128 /
    // 255, about 0.502.
    EXPECT_FLOAT_EQ(visual.tint.x(), 1.0f);
    EXPECT_FLOAT_EQ(visual.tint.y(), 64.0f / 255.0f);
    EXPECT_FLOAT_EQ(visual.tint.z(), 0.0f);
    EXPECT_FLOAT_EQ(visual.tint.w(), 128.0f / 255.0f);
    EXPECT_EQ(visual.flareSize, 30);
    EXPECT_FLOAT_EQ(visual.hotspotWidth, 1.5707964f);
    EXPECT_EQ(visual.ViewName(), oStringA("MainView"));
  }
  EXPECT_EQ(StarVisual::LiveCount(), before);
}

TEST(StarVisualTest, TheCoronaTintIsTheColourScaledByTheTintsGrey) {
  const struct {
    oVector4 tint;
    float grey;
  } cases[] = {
      {oVector4(1.0f, 1.0f, 1.0f, 1.0f), 1.0f},
      {oVector4(1.0f, 0.0f, 0.0f, 1.0f), 0.53333336f},  // m = 1/3, g = m + 0.3 (1 - m)
      {oVector4(0.0f, 0.0f, 1.0f, 1.0f), 0.23333333f},  // m = 1/3, g = m - 0.3 m
  };
  // For the red tint g = 1/3 + 0.3 x 2/3 = 0.5333, so x goes from 0.5 to 0.2667. For the blue one
  // g = 1/3 - 0.1 = 0.2333, so z goes from 2.0 to 0.4667. White has m = 1 and changes nothing. The
  // z above 1 also shows that the result is not clamped.
  const oVector4 colour(0.5f, 0.25f, 2.0f, 0.75f);
  for (const auto& c : cases) {
    const oVector4 tint = StarVisual::CoronaTint(colour, c.tint);
    EXPECT_NEAR(tint.x(), 0.5f * c.grey, 1e-6f);
    EXPECT_NEAR(tint.z(), 2.0f * c.grey, 1e-6f);
    // Alpha bypasses the grey, so it has to come back exactly.
    EXPECT_EQ(tint.w(), 0.75f);
  }
}

TEST(StarVisualTest, TheCoronaRecordIsFilledFromTheAppearanceAndReplacedOnTheNextAcquire) {
  FlareLighting lighting;
  StarVisualSetup setup;
  setup.colourWord = 0xFFFFFFFFu;  // white: the tint is the colour
  StarVisual visual(NumberedRecord(), setup, nullptr);
  // No lighting at all is accepted and leaves the visual without a corona.
  visual.AcquireCoronaRecord(nullptr);
  EXPECT_EQ(visual.CoronaRecord(), nullptr);
  visual.AcquireCoronaRecord(&lighting);
  StarFlareRecord* first = visual.CoronaRecord();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->scale, 0.25f);
  // One use belongs to the lighting, the other to the visual.
  EXPECT_EQ(first->UseCount(), 2u);
  EXPECT_EQ(first->size, 30.0f);
  // The record carries two colours. This one is the glow colour after scaling, 0.08 x 0.64 =
  // 0.0512 in x; the tint checked below starts from the unscaled words 8 to 11, so its x is 0.08.
  EXPECT_FLOAT_EQ(first->colour.x(), visual.glowColour.x());
  EXPECT_EQ(first->centre.y(), 0.5f);
  EXPECT_FLOAT_EQ(first->tint.x(), 0.08f);
  EXPECT_FLOAT_EQ(first->tint.w(), 0.11f);
  EXPECT_FALSE(first->firstElementFlag);
  EXPECT_FLOAT_EQ(first->intensity, 0.63f);
  // Words 155, 156, 158, 157, 159, 160, 161.
  const float shape[7] = {1.55f, 1.56f, 1.58f, 1.57f, 1.59f, 1.60f, 1.61f};
  // Words 157 and 158 change places in the record: a copy in plain word order would put 1.57 at
  // index 2 and fail there and at index 3.
  for (int i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(first->shape[i], shape[i]) << i;
  visual.SetFlareEnabled(true);
  EXPECT_EQ(first->enabled, 1);

  visual.AcquireCoronaRecord(&lighting);
  // The pointers can be compared because the lighting's use keeps the first record alive, so the
  // new one cannot have been allocated at the same address.
  EXPECT_NE(visual.CoronaRecord(), first);
  EXPECT_EQ(first->UseCount(), 1u);  // only the lighting's use is left
  // A lighting without flares leaves no corona, and the old one is let go.
  StarFlareRecord* second = visual.CoronaRecord();
  lighting.flares = false;
  // The old record must be released even though nothing replaces it; otherwise its count would
  // stay at 2.
  visual.AcquireCoronaRecord(&lighting);
  EXPECT_EQ(visual.CoronaRecord(), nullptr);
  EXPECT_EQ(second->UseCount(), 1u);
}

// The star-visual service's side: each star offered for the frame.
class StarSelections final : public IStarTextureGeneration {
 public:
  struct Offer {
    uint32_t key;
    oVector4 position;
    float brightness;
    oMatrix44 frame;
    oVector4 billboardUp;
  };
  void PushViewName(const char*) override {}
  void PopViewName() override {}
  void SelectStar(uint32_t key, const oVector4& position, const float* brightness, const oMatrix44& frame,
                  const oVector4& billboardUp) override {
    // The brightness arrives by pointer and is read during the call. A null pointer is stored as
    // -1, which cannot be mistaken for the 0.3 the test expects.
    offers.push_back({key, position, brightness != nullptr ? *brightness : -1.0f, frame, billboardUp});
  }
  void AddFlowMap(uint32_t, o3dTexture*, o3dTexture*) override {}
  void RemoveFlowMap(uint32_t) override {}
  std::vector<Offer> offers;
};

// A camera at a fixed place under one view name.
class PlacedCamera final : public IViewService {
 public:
  bool GetViewTransform(const char* viewName, oMatrix44* out) const override {
    // Compared as text, since two equal view names need not share one address. On a mismatch the
    // output matrix is left alone and the caller has to fall back.
    if (std::string(viewName) != name) return false;
    *out = oMatrix44::Identity();
    out->translation = place;
    return true;
  }
  std::string name = "MainView";
  oVector4 place = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
};

// The frame update's star glow: the corona fades in with the star record's
// angular size between the visual's bounds 0.07 and 0.26, takes the star's
// distance from the viewer in astronomical units, the direction from the
// star towards the viewer, the visible fraction, the star's place and the
// glow colour; the star is offered to the star-visual service once a frame
// with its overall brightness.
TEST(StarVisualTest, TheFrameUpdateWritesTheCoronaFromTheViewerAndOffersTheStarToTheService) {
  // Metres in one astronomical unit. Star and camera places are given in metres, while the
  // corona's distance is in these units: a star at 2 x kAu from the viewer gives 2.0.
  constexpr float kAu = 1.4959786e11f;
  // The fade is (size - 0.07) / (0.26 - 0.07), held between 0 and 1. A size of 0.165 gives 0.095 /
  // 0.19 = 0.5 and 0.1 gives 0.03 / 0.19 = 0.1579, while 0.9 and 0.01 stop at 1 and 0.
  const struct {
    const char* what;
    float angularSize;
    oVector4 star;
    bool withView;
    oVector4 camera;
    float fade;
    float distance;
    oVector4 direction;
  } cases[] = {
      {"at the lower bound", 0.07f, oVector4(0.0f, 0.0f, 2.0f * kAu, 1.0f), true, oVector4(0, 0, 0, 1), 0.0f, 2.0f,
       oVector4(0.0f, 0.0f, -1.0f, 0.0f)},
      {"half way", 0.165f, oVector4(3.0f * kAu, 0.0f, 0.0f, 1.0f), true, oVector4(0, 0, 0, 1), 0.5f, 3.0f,
       oVector4(-1.0f, 0.0f, 0.0f, 0.0f)},
      {"at the upper bound", 0.26f, oVector4(0.0f, 0.0f, 0.0f, 1.0f), true, oVector4(0.0f, kAu, 0.0f, 1.0f), 1.0f, 1.0f,
       oVector4(0.0f, 1.0f, 0.0f, 0.0f)},
      {"larger", 0.9f, oVector4(0.0f, 0.0f, kAu, 1.0f), true, oVector4(0, 0, 0, 1), 1.0f, 1.0f,
       oVector4(0.0f, 0.0f, -1.0f, 0.0f)},
      {"smaller", 0.01f, oVector4(0.0f, 0.0f, kAu, 1.0f), true, oVector4(0, 0, 0, 1), 0.0f, 1.0f,
       oVector4(0.0f, 0.0f, -1.0f, 0.0f)},
      // The viewer at the star's centre: no direction, (0, 0, 1) stands in.
      {"the viewer inside", 0.1f, oVector4(5.0f, 5.0f, 5.0f, 1.0f), true, oVector4(5.0f, 5.0f, 5.0f, 1.0f), 0.15789473f,
       0.0f, oVector4(0.0f, 0.0f, -1.0f, 0.0f)},
      // Without the view the viewer is the scene's origin.
      {"no such view", 0.1f, oVector4(-kAu, 0.0f, 0.0f, 1.0f), false, oVector4(9, 9, 9, 1), 0.15789473f, 1.0f,
       oVector4(1.0f, 0.0f, 0.0f, 0.0f)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FlareLighting lighting;
    StarSelections service;
    PlacedCamera camera;
    camera.place = c.camera;
    // The renamed camera refuses "MainView", so its place (9, 9, 9) must not show: the star at -1
    // unit on x is then seen from the origin, at distance 1 and in direction +x.
    if (!c.withView) camera.name = "OtherView";
    StarVisualSetup setup;
    setup.radius[0] = 10.0;
    StarVisual visual(NumberedRecord(), setup, nullptr);
    visual.AcquireCoronaRecord(&lighting);
    ASSERT_NE(visual.CoronaRecord(), nullptr);
    visual.SetStarService(&service, 7);
    visual.SetViewService(&camera);
    visual.frame.translation = c.star;
    // The x differs from the other parts, so the 0.25 checked below can only come from x.
    visual.visibleFraction = oVector4(0.25f, 1.0f, 1.0f, 1.0f);
    // Set after the corona was acquired, so finding 3.0 in the record shows that the update copies
    // the glow colour again.
    visual.glowColour = oVector4(2.0f, 3.0f, 4.0f, 1.0f);
    // The 2.0 in the other parts lies above the upper bound; reading one of them would give a fade
    // of 1 in the rows that expect less.
    visual.StarRecord().angularSize = oVector4(c.angularSize, 2.0f, 2.0f, 2.0f);
    visual.StarRecord().overallBrightness = 0.3f;
    visual.StarRecord().billboardUp = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
    visual.Update(0.016f);

    const StarFlareRecord& corona = *visual.CoronaRecord();
    EXPECT_NEAR(corona.fade, c.fade, 1e-6f);
    EXPECT_NEAR(corona.distance, c.distance, 1e-6f);
    // The record holds the direction more than once, and the copies must agree.
    for (const oVector4& d : corona.direction) {
      EXPECT_NEAR(d.x(), c.direction.x(), 1e-6f);
      EXPECT_NEAR(d.y(), c.direction.y(), 1e-6f);
      EXPECT_NEAR(d.z(), c.direction.z(), 1e-6f);
    }
    EXPECT_EQ(corona.visibleFraction, 0.25f);
    EXPECT_EQ(corona.position.x(), c.star.x());
    EXPECT_EQ(corona.position.z(), c.star.z());
    EXPECT_EQ(corona.colour.y(), 3.0f);

    ASSERT_EQ(service.offers.size(), 1u);
    EXPECT_EQ(service.offers[0].key, 7u);
    EXPECT_EQ(service.offers[0].position.x(), c.star.x());
    EXPECT_EQ(service.offers[0].position.w(), 1.0f);
    EXPECT_EQ(service.offers[0].brightness, 0.3f);
    EXPECT_EQ(service.offers[0].frame.translation.z(), c.star.z());
    EXPECT_EQ(service.offers[0].billboardUp.y(), 1.0f);
    visual.Update(0.016f);
    // The second update repeats the same state, and still the star is offered again: the visual
    // does not skip an unchanged star.
    EXPECT_EQ(service.offers.size(), 2u);  // once each frame
  }
}

// Hands out flares and records each placement.
class RecordingFlares final : public ILensFlares {
 public:
  ~RecordingFlares() {
    for (HotspotFlareRef* f : made) f->Release();
  }
  HotspotFlareRef* AcquireFlare(const char* resource, float range, float intensity, float scale,
                                float offset) override {
    // Resource, range, scale and offset are fixed for all hotspots and checked on each request.
    // The intensity depends on the appearance, so it is recorded for the test to compare.
    EXPECT_STREQ(resource, "LensFlare_Star_Hotspots");
    EXPECT_EQ(range, 1000.0f);
    EXPECT_EQ(scale, 1.0f);
    EXPECT_EQ(offset, 0.0f);
    intensities.push_back(intensity);
    auto* flare = new HotspotFlareRef;
    flare->AddRef();
    made.push_back(flare);
    return flare;
  }
  void UpdateFlare(HotspotFlareRef* flare, const oVector4& position, const oVector4& direction,
                   const LensFlareParameters& parameters) override {
    // The parameters are copied, so a placement from the first pass keeps its values after a
    // second pass with another width.
    placed.push_back({flare, position, direction, parameters});
  }
  struct Placement {
    HotspotFlareRef* flare;
    oVector4 position, direction;
    LensFlareParameters parameters;
  };
  std::vector<HotspotFlareRef*> made;
  std::vector<float> intensities;
  std::vector<Placement> placed;
};

TEST(StarVisualTest, HotspotFlaresFollowTheActiveHotspotsAcrossTheStarsFrame) {
  RecordingFlares flares;
  StarVisualSetup setup;
  // The star's radius is the distance of a hotspot from the centre: a unit direction ends up 2
  // away.
  setup.radius[0] = 2.0;
  auto visual = std::make_unique<StarVisual>(NumberedRecord(), setup, nullptr);
  // Three hotspots, the second not shown, the third at the centre.
  visual->hotspots = {{true, oVector4(0.0f, 0.0f, 1.0f, 0.0f)},
                      {false, oVector4(1.0f, 0.0f, 0.0f, 0.0f)},
                      {true, oVector4(0.0f, 0.0f, 0.0f, 0.0f)}};
  // A flare is acquired per shown hotspot, so flare indices do not match hotspot indices: flare 1
  // belongs to the third hotspot.
  visual->CreateHotspotFlares(&flares);
  EXPECT_FALSE(visual->hotspotFlaresPending);
  ASSERT_EQ(visual->HotspotFlares().size(), 2u);
  EXPECT_FLOAT_EQ(flares.intensities[0], 0.94f);
  EXPECT_FLOAT_EQ(visual->HotspotFlares()[0]->value, 0.93f);
  EXPECT_FLOAT_EQ(visual->HotspotFlares()[0]->colour.x(), 0.74f);
  EXPECT_EQ(visual->HotspotFlares()[0]->UseCount(), 2u);

  // The frame turns z onto x and stands at (10, 0, 0).
  visual->frame = oMatrix44::Identity();
  // Directions map through the rows: local z comes out as row 2, which is (1, 0, 0). The hotspot
  // at (0, 0, 1) therefore stands at 10 + 2 x 1 = 12 on x and points along +x.
  visual->frame.rows[0] = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
  visual->frame.rows[2] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  visual->frame.translation = oVector4(10.0f, 0.0f, 0.0f, 1.0f);
  visual->PlaceHotspotFlares(&flares);
  ASSERT_EQ(flares.placed.size(), 2u);
  EXPECT_EQ(flares.placed[0].flare, visual->HotspotFlares()[0]);
  EXPECT_FLOAT_EQ(flares.placed[0].position.x(), 12.0f);
  EXPECT_FLOAT_EQ(flares.placed[0].direction.x(), 1.0f);
  EXPECT_FLOAT_EQ(flares.placed[0].parameters.width, 1.5707964f);  // the override, set from construction
  EXPECT_FLOAT_EQ(flares.placed[0].parameters.intensity, 0.94f);
  // At the centre the direction is no number: (0, 0, 1).
  EXPECT_EQ(flares.placed[1].position.x(), 10.0f);
  EXPECT_EQ(flares.placed[1].direction.z(), 1.0f);
  // Without the override the appearance's width.
  visual->hotspotWidthOverride = 0;
  // Placements pile up across passes. The first pass filled entries 0 and 1, so entry 2 is the
  // first flare placed with the new width.
  visual->PlaceHotspotFlares(&flares);
  EXPECT_FLOAT_EQ(flares.placed[2].parameters.width, 0.92f);
  // Taken before the visual goes. The flare itself survives the reset through the use
  // RecordingFlares holds.
  HotspotFlareRef* first = visual->HotspotFlares()[0];
  visual.reset();
  EXPECT_EQ(first->UseCount(), 1u);  // the visual's use is dropped
}

TEST(StarEclipseTest, TheUncoveredShareOfTheStarsDisc) {
  const double pi = 3.14159265358979323846;
  const struct {
    const char* what;
    // a is the radius of the star's disc, b that of the covering body and s the distance between
    // the centres. The first row has s = a + b, where the discs just touch and nothing is covered
    // yet. With b = 0 and s = 0 the usual lens formula would divide by zero, so that row needs a
    // case of its own.
    double a, b, s, fraction;
  } cases[] = {
      {"apart", 1.0, 0.5, 1.5, 1.0},
      {"far apart", 1.0, 0.5, 10.0, 1.0},
      {"a small disc inside covers pi b^2", 1.0, 0.25, 0.5, 1.0 - 0.0625},
      {"a larger disc centred covers it all", 1.0, 2.0, 0.0, 0.0},
      {"a larger disc over it covers it all", 1.0, 2.0, 0.9, 0.0},
      // Equal unit discs one radius apart: the lens is 2 acos(1/2) - sqrt(3)/2.
      {"half over", 1.0, 1.0, 1.0, 1.0 - (2.0 * std::acos(0.5) - std::sqrt(3.0) / 2.0) / pi},
      {"no body", 1.0, 0.0, 0.0, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(UncoveredDiscFraction(c.a, c.b, c.s), c.fraction, 1e-12);
  }
  // The same half-covered case as a plain number: 2 acos(1/2) - sqrt(3)/2 is 1.2284, divided by pi
  // 0.3910, which leaves 0.6090.
  EXPECT_NEAR(UncoveredDiscFraction(1.0, 1.0, 1.0), 0.60899778, 1e-8);
}

TEST_F(StarRenderTest, BuildingWaitsForTheLightingThenMakesTheVisualWithItsCorona) {
  render_ = std::make_unique<StarRenderObject>(services_.get(), star_);
  // While the lighting is not ready the build fails without a trace: the appearance is not even
  // asked for, so the caller can simply try again later.
  EXPECT_FALSE(render_->Build());
  EXPECT_TRUE(services_->appearances.asked.empty());
  services_->lighting.ready = true;
  ASSERT_TRUE(render_->Build());
  EXPECT_TRUE(render_->HasFlags(body_render_flags::kBuilt));
  EXPECT_EQ(services_->appearances.asked, std::vector<const StarBody*>{star_});
  StarVisual* visual = render_->Visual();
  ASSERT_NE(visual, nullptr);
  EXPECT_FLOAT_EQ(visual->Appearance().Float(20), 0.2f);
  EXPECT_FLOAT_EQ(render_->MappingVector().x(), 0.2f);
  EXPECT_EQ(visual->Setup().layerFlag, 0);
  // The second block scales with the body: 0.002 x 6.955e8 is 1.391e6.
  EXPECT_FLOAT_EQ(static_cast<float>(visual->Setup().secondBlock), 0.002f * 6.955e8f);
  EXPECT_FLOAT_EQ(visual->tint.x(), 1.0f);
  EXPECT_FLOAT_EQ(visual->tint.y(), 0.0f);
  ASSERT_NE(visual->CoronaRecord(), nullptr);
  // Red tint: the corona colour is the appearance colour times 0.5333.
  EXPECT_NEAR(visual->CoronaRecord()->tint.x(), 0.08f * 0.53333336f, 1e-6f);
  EXPECT_EQ(visual->Container()->LayerCount(0), 0u);
  ASSERT_NE(render_->SceneNode(), nullptr);
  EXPECT_TRUE(render_->Build());  // once

  // Subscribed: the corona is enabled and the scene has the star's light.
  render_->SubscribeSecondary();
  EXPECT_EQ(visual->CoronaRecord()->enabled, 1);
  ASSERT_EQ(services_->scene.lights.size(), 1u);
  EXPECT_EQ(services_->scene.lights[0].star, star_);
  // The light takes words 8 and 10 as they are. The star's red tint would have lowered the red to
  // 0.0427, as it did for the corona, so the tint does not reach the scene's light.
  EXPECT_FLOAT_EQ(services_->scene.lights[0].red, 0.08f);
  EXPECT_FLOAT_EQ(services_->scene.lights[0].blue, 0.10f);
  render_->UnsubscribeSecondary();
  EXPECT_EQ(visual->CoronaRecord()->enabled, 0);

  // The view update measures the disc from the "MainView" camera (a star
  // outside a system: nothing covers it), stores it in the visual and runs
  // the visual's update, which reads the same camera for the container and
  // for the corona: the corona is seen from (1e12, 0, 0) m with the star at
  // the origin.
  visual->visibleFraction = oVector4(0.5f, 0.5f, 0.5f, 0.5f);
  // The fraction was set to 0.5 just before, so the 1.0 found afterwards in the visual and the
  // corona was written by this call.
  render_->UpdateVisual(0.016f);
  // Three questions for one update: one for the disc, one for the container and one for the
  // corona. Another camera read in the update would change this count.
  EXPECT_EQ(services_->camera.asked, std::vector<std::string>(3, "MainView"));
  EXPECT_EQ(render_->MainViewVisibleFraction(), 1.0f);
  EXPECT_EQ(visual->visibleFraction.x(), 1.0f);
  EXPECT_EQ(visual->CoronaRecord()->visibleFraction, 1.0f);
  EXPECT_FLOAT_EQ(visual->CoronaRecord()->distance, static_cast<float>(1.0e12 / 1.4959786e11));
  EXPECT_FLOAT_EQ(visual->CoronaRecord()->direction[0].x(), 1.0f);
  EXPECT_NE(render_->Visual(), nullptr);

  // Placing attaches the node in the render frame, whose tilt is mapped by
  // appearance word 20 (0.2): a turn of 1 x (1 - 0.2) about Y.
  star_->spin.tilt = 1.0;
  render_->Place(0.016f);
  EXPECT_TRUE(render_->SceneNode()->IsAttached());
  // The turn shows in both places: cos(0.8), about 0.697, in the scene node and -sin(0.8), about
  // -0.717, in the visual's own frame.
  EXPECT_NEAR(render_->SceneNode()->rotation.rows[0].x(), std::cos(0.8f), 1e-6f);
  EXPECT_NEAR(visual->frame.rows[0].z(), -std::sin(0.8f), 1e-6f);
  // A view submission takes the view's fade.
  BodyRenderView view;
  render_->SubmitToView(&view);
  EXPECT_EQ(visual->fade, 0.4f);
  // ... and hands the star's record to the body renderer with its star
  // binder.
  EXPECT_EQ(services_->bodies.nodes, std::vector<BodyGroupNode*>{&visual->StarRecord()});
  // The sink has two bases, and the binder base need not sit at the sink's own address, so the
  // expected pointer is converted to that base first.
  EXPECT_EQ(visual->StarRecord().binder, static_cast<BodyNodeBinder*>(&services_->bodies));
  EXPECT_EQ(visual->StarRecord().radius, 6.955e8f);

  const int live = StarVisual::LiveCount();
  // Fetched before the teardown, which destroys the visual. The record can still be read
  // afterwards because the lighting holds a use of it.
  StarFlareRecord* corona = visual->CoronaRecord();
  ASSERT_TRUE(render_->Teardown());
  EXPECT_EQ(render_->Visual(), nullptr);
  EXPECT_EQ(StarVisual::LiveCount(), live - 1);
  EXPECT_EQ(corona->UseCount(), 1u);
  EXPECT_FALSE(render_->HasFlags(body_render_flags::kBuilt));
}

// A second owner with its own scene and the scene's advance hub.
class StarHubOwner final : public ComponentBase {
 public:
  explicit StarHubOwner(GameObject* owner) : ComponentBase(owner, nullptr) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IStarSystemScene>(registry, &scene, clearing);
    // Registered under the id of the hub's interface type, although the object is a plain
    // SubscriberHub. Registering null withdraws it again when clearing.
    registry.Register(InterfaceIdFor<KilnstarObjectAdvanceHub>(), clearing ? nullptr : &advance);
  }
  LightScene scene;
  SubscriberHub advance;
};

TEST_F(StarRenderTest, AttachingToANewOwnerReportsTheLightToItsSceneAndMovesTheAdvanceList) {
  services_->lighting.ready = true;
  render_ = std::make_unique<StarRenderObject>(services_.get(), star_);
  ASSERT_TRUE(render_->Build());
  GameObject other(&system_, nullptr, context_.FindOrCreateRecord(0x300000002ull, false), oStringA("other"));
  StarHubOwner hubOwner(&other);
  other.AddComponent(&hubOwner);
  other.CompleteOwn();
  other.CompleteParents();
  // Moves the star from the component it was built with to the new owner. From here on the scene
  // and the advance list are those found through hubOwner.
  render_->Attach(&hubOwner);
  EXPECT_EQ(render_->Scene(), &hubOwner.scene);
  ASSERT_EQ(hubOwner.scene.lights.size(), 1u);
  EXPECT_EQ(hubOwner.scene.lights[0].star, star_);
  // Building alone reports no light, and the old owner's scene gets none from the move either.
  EXPECT_TRUE(services_->scene.lights.empty());
  EXPECT_TRUE(render_->SceneNode()->IsAttached());  // attached with the visual

  render_->SubscribePrimary();
  star_->spin.tilt = 1.0;
  const float frameTime = 0.016f;
  hubOwner.advance.Run(&frameTime);  // the new owner's advance places the star
  EXPECT_NEAR(render_->SceneNode()->rotation.rows[0].x(), std::cos(0.8f), 1e-6f);
  render_->UnsubscribePrimary();
  // Done by hand instead of in TearDown: hubOwner and other are locals and are gone by then, while
  // the star is still attached to them.
  render_.reset();
  // Runs the list once more after the star is gone. An entry left behind would call into the
  // destroyed render object.
  hubOwner.advance.Run(&frameTime);
}

TEST_F(StarRenderTest, WithoutTheDefaultStarResourceTheStarIsBuiltWithAnEmptyRecord) {
  services_->appearances.available = false;
  services_->lighting.ready = true;
  render_ = std::make_unique<StarRenderObject>(services_.get(), star_);
  // A refused appearance does not fail the build. The visual gets a zeroed record, so word 8 reads
  // 0 instead of 0.08.
  ASSERT_TRUE(render_->Build());
  ASSERT_NE(render_->Visual(), nullptr);
  EXPECT_EQ(render_->Visual()->Appearance().Float(8), 0.0f);
}

TEST_F(StarRenderTest, ALayerAsksForItsAppearanceOnceAndDrawsTheStarInItsView) {
  // Unlike the star in the scene, a layer asks for its appearance while it is constructed, so the
  // record can be read before there is a visual.
  layer_ = std::make_unique<StarRenderLayer>(services_.get(), star_, BodyLayerLocation());
  EXPECT_EQ(services_->appearances.asked.size(), 1u);
  EXPECT_FLOAT_EQ(layer_->CurrentAppearance().Float(63), 0.63f);
  // Settings before the build are only stored.
  oMatrix44 transform = oMatrix44::Identity();
  transform.translation = oVector4(1.0f, 2.0f, 3.0f, 1.0f);
  layer_->SetTransform(transform);
  layer_->SetViewName(oStringA("SystemMapView"));
  layer_->SetTint(oVector4(0.5f, 0.5f, 1.0f, 1.0f));
  EXPECT_FALSE(layer_->IsVisualReady());

  // The lighting is not ready in this test, and the layer is built all the same: it takes no
  // corona and so has nothing to wait for. The settings stored above reach the new visual here.
  ASSERT_TRUE(layer_->Build());
  StarVisual* visual = layer_->Visual();
  ASSERT_NE(visual, nullptr);
  EXPECT_TRUE(layer_->IsVisualReady());
  EXPECT_EQ(visual->Setup().layerFlag, 1);
  EXPECT_EQ(visual->brightness, 0.7f);
  EXPECT_EQ(visual->fourthColour.w(), 1.0f);
  EXPECT_EQ(visual->CoronaRecord(), nullptr);  // no corona in a map view
  EXPECT_EQ(visual->ViewName(), oStringA("SystemMapView"));
  EXPECT_TRUE(visual->ColourOverride());
  EXPECT_EQ(visual->frame.translation.y(), 2.0f);
  EXPECT_EQ(layer_->SceneNode()->translation.z(), 3.0f);
  // Still one request: the build used the record fetched by the constructor.
  EXPECT_EQ(services_->appearances.asked.size(), 1u);

  // Submitted only while shown.
  layer_->SetVisible(false);
  layer_->ClearTint();
  EXPECT_FALSE(visual->ColourOverride());
  ASSERT_TRUE(layer_->Teardown());
  EXPECT_EQ(layer_->Visual(), nullptr);
  layer_->SetVisible(true);
  // The teardown removed the visual but not the layer, so a view update is enough to bring it back
  // without a call to Build.
  layer_->UpdateView(0.016f);  // a shown layer without a visual makes one
  EXPECT_NE(layer_->Visual(), nullptr);
}

}  // namespace
