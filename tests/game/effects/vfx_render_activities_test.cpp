/*
 * Tests the activities that show or sound an effect for a toggleable container: light, flare,
 * particle, trail, one-shot sound and sound pair. Doubles registered with an owner answer the
 * services an activity looks up through its container, and they keep what they were asked to make.
 * A test writes a definition as words in the resource arena, builds an activity from those words
 * and their count, starts it, steps it and stops it. A visual frame runs the update hub and then
 * the hand-over hub, through which render objects are released. Sound tests have no frame and read
 * an audio log instead.
 */
#include "game/effects/vfx_render_activities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/object_log.h"
#include "galaxy/bodyrender/render_services.h"
#include "game/effects/effect_factory.h"
#include "game/effects/toggleable_activity_container.h"
#include "game/effects/trail_renderer.h"
#include "game/effects/vfx_module.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/particles/location_particles.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"
#include "tests/game/audio/audio_fixture.h"

namespace vfx_activity_test {

const float kNan = std::numeric_limits<float>::quiet_NaN();

class Driver final : public EffectTransformDriver {
 public:
  // Hands out the address of the matrix itself, so a test moves the effect just by writing to it
  // between frames; Advance leaves it alone.
  const oMatrix44* GetTransform() const override { return &matrix; }
  void Advance(float) override {}
  oMatrix44 matrix = oMatrix44::Identity();
};

// Only the first lane of either scale carries a value. The defaults, opaque white and scale 1,
// leave a definition's own colours unchanged.
class Link final : public EffectTargetLink {
 public:
  uint32_t Colour() const override { return colour; }
  oVector4 ScaleA() const override { return oVector4(a, 0, 0, 0); }
  oVector4 ScaleB() const override { return oVector4(b, 0, 0, 0); }
  void SetTransform(const oMatrix44&) override {}
  bool IsFinished() const override { return false; }
  void Stop() override {}
  uint32_t colour = 0xFFFFFFFFu;
  float a = 1.0f;
  float b = 1.0f;
};

// Answers the test's driver and link (null link: the instance has none).
class Effects final : public IEffectFactory {
 public:
  EffectInstance* CreateInstance(const Ptr32<const uint32_t>*, uint32_t, const uint8_t*, size_t, int32_t*) override {
    return nullptr;
  }
  EffectInstance* CreateNamedInstance(const char*, const char*) override { return nullptr; }
  EffectTransformDriver* GetTransformDriver(const ToggleableActivityContainer*) const override { return driver; }
  bool GetOwnerFlag(const ToggleableActivityContainer*) const override { return ownerFlag; }
  EffectTargetLink* GetTargetLink(const ToggleableActivityContainer*) const override { return link; }
  Driver* driver = nullptr;
  Link* link = nullptr;
  bool ownerFlag = false;
};

class Lighting final : public ILocationLighting {
 public:
  bool IsReady() const override { return true; }
  void RegisterFieldRenderer(DustMoteFieldRecord*) override {}
  void SetEnvironmentMap(EnvironmentMap*) override {}
  void SetSecondaryEnvironmentMap(EnvironmentMap*) override {}
  LightHandle<PointLightEntry> AddPointLight(const PointLightDescription* description) override {
    // The entry belongs to this list and not to the returned handle, so a test can still read a
    // handleCount of 0 after the activity let go. Holding it by unique_ptr keeps its address fixed
    // when the vector grows.
    entries.push_back(std::make_unique<PointLightEntry>());
    if (description != nullptr) entries.back()->Fill(*description, 0.5f);
    return LightHandle<PointLightEntry>(entries.back().get());
  }
  std::vector<std::unique_ptr<PointLightEntry>> entries;
};

class FlareEffects final : public ILensFlareEffectSource {
 public:
  uint32_t Resolve(const char*) override { return 1; }
  const LensFlareEffect* Loaded(uint32_t) const override { return nullptr; }
  void Release(uint32_t) override {}
};

class Particles final : public ILocationParticles {
 public:
  LocationParticle* CreateHandle(const char* effectName, const char* ownerTag) override {
    handles.push_back(std::make_unique<LocationParticle>(effectName));
    tags.push_back(ownerTag != nullptr ? ownerTag : "(null)");
    // The holder added here stands for the caller: the count is 1 while the activity keeps the
    // handle and 0 once it has let go. The object itself stays in the list either way.
    handles.back()->AddHolder();
    return handles.back().get();
  }
  bool IsEffectAvailable(const char*) const override { return true; }
  void TransferHandle(LocationParticle*, ILocationParticles*) override {}
  void AdoptHandle(LocationParticle*) override {}
  LocationParticleLists* GetHandleLists() override { return nullptr; }
  std::vector<std::unique_ptr<LocationParticle>> handles;
  std::vector<std::string> tags;
};

class TrailObject final : public ITrailObject {
 public:
  void Update(float, uint32_t, const std::vector<TrailLodStep>&) override {}
  uint32_t SegmentCount() const override { return 0; }
  void BeginFrame(bool) override {}
  void SetCamera(const float*) override {}
  void ApplyTransform(const float*) override {}
  void Stop() override {}
  void Reset() override {}
  void SetPointColour(const float colour[4]) override { std::memcpy(pointColour, colour, sizeof(pointColour)); }
  void SetEmitter(const float h[4], const float v[4]) override {
    std::memcpy(head, h, sizeof(head));
    std::memcpy(velocity, v, sizeof(velocity));
    ++emitterWrites;
  }
  float pointColour[4] = {};
  float head[4] = {};
  float velocity[4] = {};
  int emitterWrites = 0;
};

class Trails final : public ITrailRenderer {
 public:
  struct Made {
    uint32_t row;
    const void* params;
    bool variant;
  };
  void AddHandle(TrailHandle*) override {}
  void RemoveHandle(TrailHandle*) override {}
  TrailHandle* CreateCloudTrail(uint32_t row, const void* params, bool variant) override {
    made.push_back({row, params, variant});
    // A handle points to a registered trail, which points to the object, so the three are built
    // from the inside out. Each sits behind a unique_ptr, because a vector that moved its elements
    // would leave those pointers dangling.
    objects.push_back(std::make_unique<TrailObject>());
    registered.push_back(
        std::make_unique<RegisteredTrail>(RegisteredTrail{nullptr, nullptr, objects.back().get(), nullptr}));
    handles.push_back(std::make_unique<TrailHandle>(TrailHandle{registered.back().get(), row}));
    return handles.back().get();
  }
  void DetachTrail(TrailHandle* handle, bool fade) override { detached.push_back({handle, fade}); }
  void DestroyAllTrails() override {}
  void SetRowEnabled(uint32_t, bool) override {}
  void SetLifetimeScale(float) override {}
  void SetRayMarchSteps(int32_t) override {}
  void SetLodTable(const std::vector<TrailLodStep>&) override {}
  std::vector<Made> made;
  std::vector<std::unique_ptr<TrailObject>> objects;
  std::vector<std::unique_ptr<RegisteredTrail>> registered;
  std::vector<std::unique_ptr<TrailHandle>> handles;
  std::vector<std::pair<TrailHandle*, bool>> detached;
};

class Owner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override { return registry.FindNewest(id); }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan DataSpan() const override { return {}; }
  ServiceRegistry registry;
};

// Collects the object log's lines.
struct LogLines {
  static void Observe(uint32_t, const oStringA& line, void* user) {
    static_cast<LogLines*>(user)->lines.push_back(line.Text() != nullptr ? line.Text() : "");
  }
  // The observer gets the address of this object, so it has to be taken off before the object
  // dies. The destructor clears it whoever set it, so keep one of these alive at a time.
  LogLines() { SetObjectLogObserver(&Observe, this); }
  ~LogLines() { SetObjectLogObserver(nullptr, nullptr); }
  std::vector<std::string> lines;
};

// Definition words written into the arena: the block (factory word 0) and,
// behind it, the texts its slots name, all inside the block's own words.
class Block {
 public:
  // Adds sixteen spare words, 64 bytes, for texts. With a record of 3 words, 19 are allocated and
  // the first text goes to word 3.
  explicit Block(uint32_t words) : words_(words + 16) {
    data_ = static_cast<uint32_t*>(ResourceArena::Get()->Allocate(words_ * 4, 16));
    std::memset(data_, 0, words_ * 4);
    text_ = words;
  }
  // An activity is given a pointer into these words, so the tests declare the block before the
  // activity and the activity is destroyed first.
  ~Block() { ResourceArena::Get()->Free(data_); }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  uint32_t* Words() { return data_; }
  uint32_t Count() const { return words_; }
  template <class T>
  T* As() {
    return reinterpret_cast<T*>(data_);
  }
  // The slot of a text stored behind the record.
  uint32_t Text(const char* text) {
    char* at = reinterpret_cast<char*>(data_ + text_);
    std::strcpy(at, text);
    // Moves on by whole words with room for the terminator: a text of 12 characters takes 12 / 4 +
    // 1 = 4 words, 16 bytes for the 13 needed. The texts of one block must together fit the spare
    // words.
    text_ += static_cast<uint32_t>(std::strlen(text) / 4 + 1);
    return ResourceArena::Get()->OffsetOf(at);
  }
  // Changes the count an activity is told and not the allocation, so a definition can claim to be
  // too short while its memory stays valid.
  void SetCount(uint32_t words) { words_ = words; }

 private:
  uint32_t words_;
  uint32_t* data_;
  uint32_t text_;
};

class VfxActivityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    effects_.driver = &driver_;
    // A lookup returns a bare void*, so a double is registered as a pointer to its interface: the
    // address must be the one that the interface type expects.
    owner_.registry.Register(InterfaceIdFor<IEffectFactory>(), static_cast<IEffectFactory*>(&effects_));
    owner_.registry.Register(InterfaceIdFor<ILocationLighting>(), static_cast<ILocationLighting*>(&lighting_));
    owner_.registry.Register(InterfaceIdFor<ILensFlareRenderer>(), static_cast<ILensFlareRenderer*>(&flares_));
    owner_.registry.Register(InterfaceIdFor<ILocationParticles>(), static_cast<ILocationParticles*>(&particles_));
    owner_.registry.Register(InterfaceIdFor<ITrailRenderer>(), static_cast<ITrailRenderer*>(&trails_));
    owner_.registry.Register(InterfaceIdFor<ApplicationPhaseHub5>(), &update_);
    owner_.registry.Register(InterfaceIdFor<RenderHandoverHub>(), &handover_);
    container_ = std::make_unique<ToggleableActivityContainer>(&owner_, &containers_, "StandInMuzzle", oSymbol());
  }
  void TearDown() override {
    container_.reset();
    update_.ReleaseLists();
    handover_.ReleaseLists();
    containers_.ReleaseLists();
    // As members the handles would otherwise live until the fixture is destroyed, after the symbol
    // table and the arena are gone.
    particles_.handles.clear();
    oSymbolTable::ReleaseGlobal();
    ResourceArena::Stop();
  }
  // One frame: the updates, then the render side.
  void Frame(float dt = 0.1f) {
    // Updates go first so that work they hand to the render side is done within the same frame.
    // The hubs take the frame time by address.
    update_.Run(&dt);
    handover_.Run(&dt);
  }
  template <class T>
  std::unique_ptr<T> Make(Block& block) {
    // The count is in words and takes in the spare ones, so texts behind the record count as lying
    // inside the data.
    return std::make_unique<T>(container_.get(), block.Words(), block.Count());
  }
  // Turns a readiness question into one string: "ready", or the reason the reporter collected. An
  // empty string means not ready with no reason given.
  static std::string Wait(Activity& a, bool destroy) {
    ReadinessReporter reporter(true);
    const bool ready = destroy ? a.IsReadyToDestroy(reporter) : a.IsReadyToStart(reporter);
    return ready ? std::string("ready") : std::string(reporter.Text().Text() != nullptr ? reporter.Text().Text() : "");
  }
  // A light of colour (0.5, 1, 2), intensity 1 (minimum 0), range 30,
  // falloff 0.25, no flicker or blinking.
  static void FillLight(VfxPointLightDefinition* d, float lifetime, float offset) {
    d->light.colour[0] = 0.5f;
    d->light.colour[1] = 1.0f;
    d->light.colour[2] = 2.0f;
    d->light.intensity = 1.0f;
    d->light.range = 30.0f;
    d->light.falloff = 0.25f;
    d->light.animator.exponent = 1.0f;
    d->lifetime = lifetime;
    d->offset = offset;
  }

  Owner owner_;
  Driver driver_;
  Effects effects_;
  Lighting lighting_;
  FlareEffects flareEffects_;
  LensFlareRendererState flares_{&flareEffects_};
  Particles particles_;
  Trails trails_;
  SubscriberHub update_;
  SubscriberHub handover_;
  SubscriberHub containers_;
  std::unique_ptr<ToggleableActivityContainer> container_;
};

TEST_F(VfxActivityTest, APointLightLivesForItsLifetimeOrUntilStoppedAndIsReleasedOnTheRenderSide) {
  struct Case {
    float lifetime;
    int framesToRelease;  // of 0.1 s; 0: runs until stopped
  };
  // For the timed case the sixth frame is the first without a handle: k is 5 there, and k + 1 >= 6
  // makes released true.
  for (const Case c : {Case{0.0f, 0}, Case{0.5f, 6}}) {
    SCOPED_TRACE(c.lifetime);
    lighting_.entries.clear();
    Block block(sizeof(VfxPointLightDefinition) / 4);
    FillLight(block.As<VfxPointLightDefinition>(), c.lifetime, 0.0f);
    auto light = Make<VFXPointLightActivity>(block);
    light->StartAll();
    EXPECT_EQ(light->State(), VfxRenderActivity::kStarted);
    EXPECT_EQ(light->IsBlocking(), c.lifetime > 0.0f);
    EXPECT_EQ(light->GetInt(), c.lifetime > 0.0f ? 0 : 1);
    for (int k = 0; k < 10; ++k) {
      Frame();
      ASSERT_EQ(lighting_.entries.size(), 1u);
      const bool released = c.framesToRelease != 0 && k + 1 >= c.framesToRelease;
      EXPECT_EQ(lighting_.entries[0]->handleCount, released ? 0 : 1) << k;
      EXPECT_EQ(light->State(), released ? VfxRenderActivity::kEnded : VfxRenderActivity::kRunning) << k;
      // The container counts the effect as started only once the light ran out.
      EXPECT_EQ(light->IsBlocking(), c.lifetime > 0.0f && !released) << k;
    }
    EXPECT_EQ(Wait(*light, true), c.framesToRelease != 0 ? "ready" : "Waiting to synchronise with thread: Render");
    light->StopAll();
    if (c.framesToRelease != 0) {
      // Stopped after it ran out: nothing happens.
      EXPECT_EQ(light->State(), VfxRenderActivity::kEnded);
    } else {
      // Stopping only asks for the release. The handle goes back in the next hand-over, and the
      // activity may be destroyed from then on.
      EXPECT_EQ(light->State(), VfxRenderActivity::kEnding);
      Frame();
      EXPECT_EQ(light->State(), VfxRenderActivity::kEnded);
      EXPECT_EQ(lighting_.entries[0]->handleCount, 0);
    }
    EXPECT_EQ(Wait(*light, true), "ready");
  }
}

TEST_F(VfxActivityTest, APointLightTakesTheLinksColourAndScaleAndSitsOnTheDriversThirdRow) {
  struct Case {
    bool withLink;
    uint32_t colour;  // 0xAARRGGBB
    float scale;
    float expected[4];  // the description colour (0.5, 1, 2) times the link's
  };
  // A channel is the description's value times the link's byte / 255 times the scale. For
  // 0x80FF0000 at scale 2, red is 0.5 * 1 * 2 = 1, green and blue drop to 0, and alpha is 1 * 128
  // / 255 * 2, so it may go above 1.
  const Case cases[] = {
      {false, 0, 0.0f, {0.5f, 1.0f, 2.0f, 1.0f}},  // the empty link: white, scale 1
      {true, 0xFFFFFFFFu, 1.0f, {0.5f, 1.0f, 2.0f, 1.0f}},
      {true, 0x80FF0000u, 2.0f, {1.0f, 0.0f, 0.0f, 2.0f * 128.0f / 255.0f}},  // red only, half alpha
      {true, 0xFF00FF00u, 0.5f, {0.0f, 0.5f, 0.0f, 0.5f}},                    // green
  };
  Link link;
  // The identity's third row points along z. Turning it to y shows that the offset follows the
  // driver: y becomes 20 + 4 = 24 and z stays 30.
  driver_.matrix.rows[2] = oVector4(0, 1, 0, 0);
  driver_.matrix.translation = oVector4(10, 20, 30, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour);
    link.colour = c.colour;
    link.a = c.scale;
    effects_.link = c.withLink ? &link : nullptr;
    Block block(sizeof(VfxPointLightDefinition) / 4);
    FillLight(block.As<VfxPointLightDefinition>(), 0.0f, 4.0f);
    auto light = Make<VFXPointLightActivity>(block);
    light->StartAll();
    Frame();
    const PointLightEntry* e = light->Light();
    ASSERT_NE(e, nullptr);
    // The animator's output scales all four channels, so it is read back instead of assumed; were
    // it 0, the colour comparisons would prove nothing.
    const float out = light->Animator().Output();
    ASSERT_GT(out, 0.0f);
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(e->colour[k], c.expected[k] * out) << k;
    EXPECT_EQ(e->enabled, 1);
    EXPECT_FLOAT_EQ(e->range, 30.0f);
    EXPECT_FLOAT_EQ(e->falloff, 0.25f);
    const float at[4] = {10.0f, 24.0f, 30.0f, 1.0f};  // 4 along the third row from the translation
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(e->position[k], at[k]) << k;
    light->StopAll();
    Frame();
  }
}

TEST_F(VfxActivityTest, ALensFlareFollowsTheDriverAndStepsItsValueFromScaleB) {
  Link link;
  effects_.link = &link;
  driver_.matrix.rows[2] = oVector4(0, 0, -1, 0);
  driver_.matrix.translation = oVector4(1, 2, 3, 1);
  Block block(sizeof(VfxLensFlareDefinition) / 4);
  auto* d = block.As<VfxLensFlareDefinition>();
  d->flare.effect = Ptr32<const char>::FromOffset(block.Text("StandInFlare"));
  d->flare.coneAngle = 90.0f;
  d->flare.valueAtLow = 0.0f;
  d->flare.valueAtHigh = 1.0f;
  d->flare.ratePerSecond = 2.0f;  // 0.2 per frame of 0.1 s
  d->referenceIntensity = 40.0f;
  d->scale = 3.0f;
  d->lifetime = 0.0f;
  auto flare = Make<VFXLensFlareActivity>(block);
  // The definition gives the cone in degrees and the settings keep radians: 90 becomes about
  // 1.5708.
  EXPECT_FLOAT_EQ(flare->Settings().coneAngle, 90.0f * 0.017453292f);
  flare->StartAll();
  EXPECT_EQ(flare->Flare(), nullptr);  // made by the first update
  struct Step {
    float scaleB;
    float running;  // after the frame
  };
  // From 1.0 towards the curve at the input, at most 0.2 a frame; an input
  // that is not a number leaves the running value as it was.
  const Step steps[] = {{0.0f, 0.8f}, {0.0f, 0.6f}, {kNan, 0.6f}, {0.7f, 0.7f}, {1.0f, 0.9f}};
  // Values 0 and 1 at the ends make the curve's target equal to the input. The running value goes
  // 1.0, 0.8, 0.6, holds at 0.6 for the input that is no number, reaches 0.7 because that is only
  // 0.1 away, then moves by the full 0.2 to 0.9 on its way to 1.0.
  for (const Step& s : steps) {
    link.b = s.scaleB;
    Frame();
    LensFlareRecord* r = flare->Flare();
    ASSERT_NE(r, nullptr);
    EXPECT_NEAR(flare->RunningValue(), s.running, 1e-6f);
    // In the frame without a usable input the record gets full intensity 1 while the running value
    // keeps 0.6, so the next step carries on from there.
    EXPECT_NEAR(r->intensity, std::isnan(s.scaleB) ? 1.0f : s.running, 1e-6f);
    EXPECT_FLOAT_EQ(r->referenceIntensity, 40.0f);
    EXPECT_FLOAT_EQ(r->scale, 3.0f);
    EXPECT_FLOAT_EQ(r->position[1], 2.0f);
    EXPECT_FLOAT_EQ(r->direction[2], -1.0f);
  }
  LensFlareRecord* r = flare->Flare();
  flare->StopAll();
  EXPECT_EQ(Wait(*flare, true), "Waiting to synchronise with thread: Render");
  Frame();
  EXPECT_EQ(flare->Flare(), nullptr);
  EXPECT_EQ(r->useCount, 0u);
  EXPECT_NE(r->flags & kLensFlareDiscard, 0u);  // marked: the renderer discards it
  EXPECT_EQ(Wait(*flare, true), "ready");
}

// The time-out has two stages. 0.15 s less two frames of 0.1 s is below 0, which moves the flare
// to kEnding with its record still held; the frame after that lets it go.
TEST_F(VfxActivityTest, ATimedFlareReleasesItselfTheFrameAfterItRanOut) {
  Block block(sizeof(VfxLensFlareDefinition) / 4);
  block.As<VfxLensFlareDefinition>()->lifetime = 0.15f;
  auto flare = Make<VFXLensFlareActivity>(block);
  flare->StartAll();
  Frame();  // made, 0.05 left
  Frame();  // ran out: ending
  EXPECT_EQ(flare->State(), VfxRenderActivity::kEnding);
  EXPECT_NE(flare->Flare(), nullptr);
  Frame();
  EXPECT_EQ(flare->State(), VfxRenderActivity::kEnded);
  EXPECT_EQ(flare->Flare(), nullptr);
  flare->StopAll();  // after the time-out: nothing
  EXPECT_EQ(flare->State(), VfxRenderActivity::kEnded);
}

TEST_F(VfxActivityTest, AContinuousParticleEmitsAtTheDriverUntilItsTimeIsUp) {
  Block block(sizeof(VfxParticleDefinition) / 4);
  auto* d = block.As<VfxParticleDefinition>();
  d->effect = block.Text("StandInSparks");
  d->lifetime = 0.25f;
  auto p = Make<VFXContinuousParticleActivity>(block);
  p->StartAll();
  EXPECT_TRUE(particles_.handles.empty());
  driver_.matrix.translation = oVector4(5, 6, 7, 1);
  Frame();
  ASSERT_EQ(particles_.handles.size(), 1u);
  LocationParticle* h = particles_.handles[0].get();
  EXPECT_STREQ(h->effectName.Text(), "StandInSparks");
  EXPECT_EQ(particles_.tags[0], "");
  EXPECT_TRUE(h->emitting);
  EXPECT_EQ(h->PendingBits() & 0x83u, 0x83u);  // enabled changed, transform
  EXPECT_FLOAT_EQ(h->transform.translation.Lane(1), 6.0f);
  EXPECT_EQ(h->Holders(), 1);
  EXPECT_EQ(Wait(*p, true), "Waiting to synchronise with thread: Render");
  Frame();
  Frame();  // 0.25 - 0.3 < 0: released on the render side
  EXPECT_EQ(p->State(), VfxRenderActivity::kEnded);
  EXPECT_FALSE(h->emitting);
  EXPECT_EQ(h->Holders(), 0);
  EXPECT_EQ(Wait(*p, true), "ready");
}

TEST_F(VfxActivityTest, ATrailIsMadeOnTheRenderSideInTheChosenRowAndFedTheHeadPoint) {
  struct Case {
    uint32_t choice;
    int row;  // -1: no trail
  };
  // The definition's choice maps to renderer row choice + 1 for 0 and 1. Any other value, here 2
  // and 7, gives no trail but still leaves an activity that can be started and stopped.
  for (const Case c : {Case{0, 1}, Case{1, 2}, Case{2, -1}, Case{7, -1}}) {
    SCOPED_TRACE(c.choice);
    trails_.made.clear();
    trails_.detached.clear();
    LogLines log;
    Block block(sizeof(VfxPolyTrailDefinition) / 4 + VfxPolyTrailDefinition::kParamsBytes / 4);
    auto* d = block.As<VfxPolyTrailDefinition>();
    d->name = block.Text("StandInEngineTrail");
    d->offset[0] = 1.0f;
    d->offset[2] = -2.0f;
    d->row = c.choice;
    driver_.matrix = oMatrix44::Identity();
    driver_.matrix.translation = oVector4(0, 0, 0, 1);
    auto trail = Make<VFXPolyTrailActivity>(block);
    if (c.row < 0) {
      // Ready at once without a trail, and said once.
      EXPECT_EQ(Wait(*trail, false), "ready");
      ASSERT_EQ(log.lines.size(), 1u);
      EXPECT_EQ(log.lines[0],
                "VFXPolyTrailActivity 'StandInMuzzle': the row choice is neither 0 nor 1: no trail is made");
      trail->StartAll();
      Frame();
      EXPECT_TRUE(trails_.made.empty());
      trail->StopAll();
      Frame();
      EXPECT_EQ(Wait(*trail, true), "ready");
      EXPECT_EQ(log.lines.size(), 1u);
      continue;
    }
    EXPECT_EQ(Wait(*trail, false), "Waiting to synchronise with thread: Render");
    float dt = 0.1f;
    // Running only the hand-over hub shows that the trail is made there, before StartAll and
    // without an update.
    handover_.Run(&dt);
    ASSERT_EQ(trails_.made.size(), 1u);
    EXPECT_EQ(trails_.made[0].row, static_cast<uint32_t>(c.row));
    // The renderer is given a pointer into the definition's own words and not a copy: the record
    // in front of the parameters is 6 words, 24 bytes, long. The definition therefore has to stay
    // in place while the renderer reads it.
    EXPECT_EQ(trails_.made[0].params, block.Words() + 6);  // the block at 24
    EXPECT_FALSE(trails_.made[0].variant);
    EXPECT_TRUE(trail->TrailExists());
    EXPECT_EQ(Wait(*trail, false), "ready");
    const TrailObject& object = *trails_.objects.back();
    for (float v : object.pointColour) EXPECT_FLOAT_EQ(v, 1.0f);
    trail->StartAll();
    // A quarter turn about z (x -> y) and a move of (0, 3, 4).
    driver_.matrix.rows[0] = oVector4(0, 1, 0, 0);
    driver_.matrix.rows[1] = oVector4(-1, 0, 0, 0);
    driver_.matrix.translation = oVector4(0, 3, 4, 1);
    Frame();
    // The offset goes through the rows and then the translation: 1 * (0, 1, 0) - 2 * (0, 0, 1) +
    // (0, 3, 4) = (0, 4, 2).
    const float head[3] = {0.0f, 4.0f, 2.0f};  // (1, 0, -2) in driver space
    // The change of the driver's translation in one frame, (0, 3, 4) - (0, 0, 0), not divided by
    // the 0.1 s. It is not the movement of the head either, which went from (1, 0, -2) to (0, 4,
    // 2).
    const float velocity[3] = {0.0f, 3.0f, 4.0f};
    for (int k = 0; k < 3; ++k) {
      EXPECT_FLOAT_EQ(object.head[k], head[k]) << k;
      EXPECT_FLOAT_EQ(object.velocity[k], velocity[k]) << k;
    }
    Frame();
    EXPECT_FLOAT_EQ(object.velocity[1], 0.0f);  // no movement since the last frame
    // While the trail runs it is not ready to be destroyed, and no reason is reported.
    EXPECT_EQ(Wait(*trail, true), "");
    trail->StopAll();
    Frame();
    ASSERT_EQ(trails_.detached.size(), 1u);
    EXPECT_TRUE(trails_.detached[0].second);  // with a fade
    EXPECT_EQ(trail->Trail(), nullptr);
    EXPECT_FALSE(trail->TrailExists());
    EXPECT_EQ(Wait(*trail, true), "ready");
    EXPECT_TRUE(log.lines.empty());
  }
}

TEST_F(VfxActivityTest, DefinitionsThatDoNotHoldAreRefusedAndMakeNothing) {
  struct Case {
    const char* type;
    const char* reason;
  };
  // Checks one refusal: a reason, a single log line with the type, the container's name and that
  // reason, and then a whole start and stop after which the activity must be destroyable. A fatal
  // assertion leaves only this lambda, so the caller's later checks still run.
  auto check = [&](Activity& a, const char* refused, const LogLines& log, const Case& c) {
    SCOPED_TRACE(c.reason);
    ASSERT_NE(refused, nullptr);
    EXPECT_STREQ(refused, c.reason);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], std::string(c.type) + " 'StandInMuzzle': " + c.reason);
    a.StartAll();
    Frame();
    a.StopAll();
    Frame();
    EXPECT_EQ(Wait(a, true), "ready");
  };
  {
    LogLines log;
    Block block(3);
    block.SetCount(2);
    auto p = Make<VFXContinuousParticleActivity>(block);
    check(*p, p->RefusedReason(), log, {"VFXContinuousParticleActivity", "the definition is shorter than its record"});
    EXPECT_TRUE(particles_.handles.empty());
  }
  {
    LogLines log;
    Block block(3);
    block.As<VfxParticleDefinition>()->effect = 4;  // a slot outside the data
    auto p = Make<VFXContinuousParticleActivity>(block);
    check(*p, p->RefusedReason(), log,
          {"VFXContinuousParticleActivity", "the particle effect name does not lie inside the data"});
  }
  {
    LogLines log;
    Block block(sizeof(VfxPointLightDefinition) / 4);
    FillLight(block.As<VfxPointLightDefinition>(), 0.0f, 0.0f);
    block.As<VfxPointLightDefinition>()->light.range = kNan;
    auto light = Make<VFXPointLightActivity>(block);
    check(*light, light->RefusedReason(), log, {"VFXPointLightActivity", "a value of the light is not finite"});
    EXPECT_TRUE(lighting_.entries.empty());
  }
  {
    LogLines log;
    Block block(sizeof(VfxLensFlareDefinition) / 4);
    // Infinity is refused like NaN: the rule is finite, not merely a number.
    block.As<VfxLensFlareDefinition>()->lifetime = std::numeric_limits<float>::infinity();
    auto flare = Make<VFXLensFlareActivity>(block);
    check(*flare, flare->RefusedReason(), log, {"VFXLensFlareActivity", "a value of the flare is not finite"});
    EXPECT_TRUE(flares_.Records().Flares().empty());
  }
  {
    LogLines log;
    Block block(sizeof(VfxPolyTrailDefinition) / 4 + VfxPolyTrailDefinition::kParamsBytes / 4);
    // Written as the bits of a quiet NaN because the parameters are reached as plain words. Word
    // 21 behind the 6-word record shows that the check covers the parameters too and not just the
    // record.
    block.Words()[6 + 21] = 0x7FC00000u;  // drift not a number
    auto trail = Make<VFXPolyTrailActivity>(block);
    check(*trail, trail->RefusedReason(), log, {"VFXPolyTrailActivity", "a value of the trail is not finite"});
    EXPECT_TRUE(trails_.made.empty());
  }
  {
    LogLines log;
    Block block(sizeof(VfxPolyTrailDefinition) / 4 + 4);
    // Takes the sixteen spare words out of the count, which leaves four words behind the record
    // for the parameters.
    block.SetCount(sizeof(VfxPolyTrailDefinition) / 4 + 4);
    auto trail = Make<VFXPolyTrailActivity>(block);
    check(*trail, trail->RefusedReason(), log,
          {"VFXPolyTrailActivity", "the trail parameter block does not fill the definition"});
  }
}

TEST_F(VfxActivityTest, WithoutAHandOverHubTheRenderSideRunsAtOnce) {
  // This owner gets an update hub but no RenderHandoverHub, so render work has no later point to
  // wait for and is done in the call that asks for it.
  Owner bare;
  bare.registry.Register(InterfaceIdFor<IEffectFactory>(), static_cast<IEffectFactory*>(&effects_));
  bare.registry.Register(InterfaceIdFor<ILocationLighting>(), static_cast<ILocationLighting*>(&lighting_));
  bare.registry.Register(InterfaceIdFor<ITrailRenderer>(), static_cast<ITrailRenderer*>(&trails_));
  bare.registry.Register(InterfaceIdFor<ApplicationPhaseHub5>(), &update_);
  ToggleableActivityContainer container(&bare, &containers_, "StandInMuzzle", oSymbol());
  Block trailBlock(sizeof(VfxPolyTrailDefinition) / 4 + VfxPolyTrailDefinition::kParamsBytes / 4);
  VFXPolyTrailActivity trail(&container, trailBlock.Words(), trailBlock.Count());
  EXPECT_EQ(Wait(trail, false), "ready");  // made while constructed
  EXPECT_EQ(trails_.made.size(), 1u);
  Block lightBlock(sizeof(VfxPointLightDefinition) / 4);
  FillLight(lightBlock.As<VfxPointLightDefinition>(), 0.0f, 0.0f);
  VFXPointLightActivity light(&container, lightBlock.Words(), lightBlock.Count());
  light.StartAll();
  float dt = 0.1f;
  update_.Run(&dt);
  ASSERT_NE(light.Light(), nullptr);
  light.StopAll();
  EXPECT_EQ(light.State(), VfxRenderActivity::kEnded);  // released at once
  EXPECT_EQ(Wait(light, true), "ready");
  // The trail was never started, but it was made on construction, so the stop has to detach it all
  // the same.
  trail.StopAll();
  EXPECT_EQ(trails_.detached.size(), 1u);
  EXPECT_EQ(Wait(trail, true), "ready");
}

TEST(VfxModuleTest, StartUpRegistersTheNineActivityFactoriesUnderTheirLowerCaseNames) {
  // The lookup key: h starts at 5381 and each character gives h * 33 + c, with A to Z folded to
  // lower case and the sum wrapping at 32 bits. 'F' and 'f' both give 5381 * 33 + 102 = 177675 as
  // the first step.
  auto djb2 = [](const char* name) {
    uint32_t h = 5381;
    for (const char* c = name; *c != '\0'; ++c) {
      h = h * 33 + static_cast<uint32_t>(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
    }
    return h;
  };
  const char* const names[] = {"FireStaticVFXActivity",   "FireBoneThrownVFXActivity", "FireBoneBoundVFXActivity",
                               "VFXPointLightActivity",   "VFXLensFlareActivity",      "VFXContinuousParticleActivity",
                               "VFXOneShotAudioActivity", "VFXAudioPairActivity",      "VFXPolyTrailActivity"};
  VfxModule::StartUp();
  for (const char* name : names) {
    SCOPED_TRACE(name);
    ActivityFactory* f = FindActivityFactory(djb2(name));
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->ClassName(), name);
  }
  VfxModule::ShutDown();
  // Shutting down must take the registrations out again, so they do not carry over into another
  // test.
  for (const char* name : names) EXPECT_EQ(FindActivityFactory(djb2(name)), nullptr) << name;
}

// ---- sounds

class VfxAudioActivityTest : public audio_test::AudioServiceTest {
 protected:
  // Makes the pairings a factory makes, over the test's driver.
  class Pairings final : public IVFXAudioFactory {
   public:
    // Makes an object, a pairing that takes it over, and one reference for the caller to release.
    // The made list holds no reference, so its pointers are good only while an activity keeps the
    // pairing.
    VfxAudioPairing* CreateTimedPairing(const ToggleableActivityContainer*, float seconds) override {
      AudioObject* object = service->CreateAudioObject("vfx", EffectFactoryComponent::kTimedPairingFlags);
      if (object == nullptr) return nullptr;
      auto* p = new VfxAudioPairing(nullptr, driver, object, seconds, ownerFlag);
      p->AddRef();
      made.push_back(p);
      return p;
    }
    VfxAudioPairing* CreatePairing(const ToggleableActivityContainer* c) override { return CreateTimedPairing(c, 0); }
    AudioService* service = nullptr;
    Driver* driver = nullptr;
    bool ownerFlag = false;
    std::vector<VfxAudioPairing*> made;
  };

  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    AudioServiceTest::SetUp();
    StartAndActivate();
    pairings_.service = service_.get();
    pairings_.driver = &driver_;
    effects_.driver = &driver_;
    owner_.registry.Register(InterfaceIdFor<IVFXAudioFactory>(), static_cast<IVFXAudioFactory*>(&pairings_));
    owner_.registry.Register(InterfaceIdFor<IEffectFactory>(), static_cast<IEffectFactory*>(&effects_));
    container_ = std::make_unique<ToggleableActivityContainer>(&owner_, &hub_, "StandInMuzzle", oSymbol());
  }
  // Undoes the set-up from the end: the container goes while its hub and services exist, and the
  // arena stops last.
  void TearDown() override {
    container_.reset();
    hub_.ReleaseLists();
    AudioServiceTest::TearDown();
    oSymbolTable::ReleaseGlobal();
    ResourceArena::Stop();
  }
  static size_t Posts(const std::string& event) {
    // Rebuilds the log line a post of this event would leave and counts it, so a result of 0 shows
    // that the event was not posted.
    return ssnd::log::CountOf(audio_test::Line("PostEvent", {audio_test::H(event.c_str())}));
  }
  template <class T>
  std::unique_ptr<T> Make(Block& block) {
    return std::make_unique<T>(container_.get(), block.Words(), block.Count());
  }

  Owner owner_;
  Driver driver_;
  Effects effects_;
  Pairings pairings_;
  SubscriberHub hub_;
  std::unique_ptr<ToggleableActivityContainer> container_;
};

TEST_F(VfxAudioActivityTest, AOneShotPostsItsEventWithTheOwnerSuffixWhenAsked) {
  struct Case {
    const char* event;
    bool suffix;
    bool ownerFlag;
    const char* posted;
  };
  // The owner's flag picks the ending, _s when set and _o when not, but only if the definition's
  // flag asks for one.
  const Case cases[] = {
      {"Muzzle_Boom", false, true, "Muzzle_Boom"},
      {"Muzzle_Boom", true, true, "Muzzle_Boom_s"},
      {"Muzzle_Boom", true, false, "Muzzle_Boom_o"},
      {"", true, false, "_o"},  // an empty name posts the suffix alone
  };
  driver_.matrix.translation = oVector4(4, 5, 6, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.posted);
    ssnd::log::Clear();
    pairings_.ownerFlag = c.ownerFlag;
    Block block(sizeof(VfxAudioDefinition) / 4);
    auto* d = block.As<VfxAudioDefinition>();
    d->event = c.event[0] != '\0' ? block.Text(c.event) : 0;
    d->flag = c.suffix ? 1 : 0;
    auto shot = Make<VFXOneShotAudioActivity>(block);
    shot->StartAll();
    ASSERT_NE(shot->Pairing(), nullptr);
    EXPECT_FLOAT_EQ(shot->Pairing()->Object()->Position().Lane(1), 5.0f);
    EXPECT_EQ(Posts(c.posted), 1u);
    AudioObject* object = shot->Pairing()->Object();
    // Keeps the object readable after the stop. A count of 1 is then this reference alone.
    object->AddRef();
    shot->StopAll();
    EXPECT_EQ(shot->Pairing(), nullptr);
    EXPECT_EQ(object->References(), 1);  // the pairing let it go; the sound plays on
    object->Release();
  }
}

TEST_F(VfxAudioActivityTest, APairPostsBeginAndEndOrStopsEverySoundAndATimedOneBlocks) {
  for (const bool stopAll : {false, true}) {
    SCOPED_TRACE(stopAll);
    ssnd::log::Clear();
    Block block(sizeof(VfxAudioDefinition) / 4);
    auto* d = block.As<VfxAudioDefinition>();
    d->event = block.Text("Beam_Hum");
    d->seconds = 0.5f;
    // With the flag set, the stop issues one StopAll in place of the end event; with it clear,
    // Beam_Hum_end is posted.
    d->flag = stopAll ? 1 : 0;
    auto pair = Make<VFXAudioPairActivity>(block);
    EXPECT_FALSE(pair->IsBlocking());
    pair->StartAll();
    EXPECT_EQ(Posts("Beam_Hum_begin"), 1u);
    EXPECT_TRUE(pair->IsBlocking());
    EXPECT_FLOAT_EQ(pair->GetFloat(), 0.5f);
    // 0.6 s in all uses up the 0.5 s timer, which ends the blocking though the pairing is still
    // held.
    for (int k = 0; k < 3; ++k) pair->Pairing()->Update(0.2f);
    EXPECT_FALSE(pair->IsBlocking());
    AudioObject* object = pair->Pairing()->Object();
    object->AddRef();  // kept past the pairing: its own stop on release comes later
    pair->StopAll();
    EXPECT_EQ(Posts("Beam_Hum_end"), stopAll ? 0u : 1u);
    EXPECT_EQ(ssnd::log::CountOf("StopAll "), stopAll ? 1u : 0u);
    EXPECT_EQ(pair->Pairing(), nullptr);
    object->Release();
  }
}

}  // namespace vfx_activity_test
