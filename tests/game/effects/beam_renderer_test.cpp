/*
 * Follows beams from a visual through the renderer's pass to the batches it draws, and checks that
 * what they hold on the way is given back. A visual is made, started, updated and submitted to a
 * scene; UpdatePass then looks for textures, DrawPass returns the batches and EndPass closes the
 * frame. Fakes for lighting, particles, item data and textures count or keep what they hand out.
 * The fixture's single arena record supplies the beam parameters, and tests change it in place.
 * Later tests cover memory charges, the parameter check and beams driven by weapon impacts.
 */
#include "game/effects/beam_renderer.h"

#include "game/effects/impact_beam_visuals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/streaming/memory_charge.h"
#include "galaxy/bodyrender/render_services.h"
#include "game/interfaces/item_database.h"
#include "game/particles/location_particles.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"

namespace beam_test {

class Lighting final : public ILocationLighting {
 public:
  bool IsReady() const override { return true; }
  void RegisterFieldRenderer(DustMoteFieldRecord*) override {}
  void SetEnvironmentMap(EnvironmentMap*) override {}
  void SetSecondaryEnvironmentMap(EnvironmentMap*) override {}
  // The fake stays the owner, so a test can still read an entry's handleCount after the renderer
  // has let go. Each entry has its own allocation: the handles' pointers survive the growth of the
  // vector.
  LightHandle<BeamLightEntry> AddBeamLight() override {
    beams.push_back(std::make_unique<BeamLightEntry>());
    return LightHandle<BeamLightEntry>(beams.back().get());
  }
  std::vector<std::unique_ptr<BeamLightEntry>> beams;
};

class Particles final : public ILocationParticles {
 public:
  LocationParticle* CreateHandle(const char* effectName, const char*) override {
    handles.push_back(std::make_unique<LocationParticle>(effectName));
    // The holder counted here is the caller's. Stopping a beam must bring it back to 0, which can
    // be read because the handle itself lives on in the vector.
    handles.back()->AddHolder();
    return handles.back().get();
  }
  bool IsEffectAvailable(const char*) const override { return true; }
  void TransferHandle(LocationParticle*, ILocationParticles*) override {}
  void AdoptHandle(LocationParticle*) override {}
  LocationParticleLists* GetHandleLists() override { return nullptr; }
  std::vector<std::unique_ptr<LocationParticle>> handles;
};

// An item whose data unit counts its uses and loads when told.
struct Item {
  class Unit final : public ItemDataUnit {
   public:
    void AddRef() override { ++uses; }
    void Release() override { --uses; }
    bool IsLoadedDeep() const override { return loaded; }
    const oStringA& DataPath() const override { return path; }
    int uses = 0;
    bool loaded = true;
    std::string name;
    oStringA path;
  };
  explicit Item(const std::string& name) {
    unit.name = name;
    entry.name = name.c_str();
    entry.dataUnit = &unit;
  }
  Unit unit;
  ItemEntry entry;
};

// Textures "<item>/<name>" that exist once listed and the item's data has
// loaded, each use counted.
class Textures final : public IBeamTextures {
 public:
  o3dTexture* Find(const ItemDataRef& data, const char* texture) override {
    // The cast relies on the data coming from an Item, whose unit carries the name used as the
    // key.
    const auto* unit = static_cast<const Item::Unit*>(data.Unit());
    if (unit == nullptr || !unit->loaded) return nullptr;
    const auto it = known.find(unit->name + "/" + texture);
    if (it == known.end()) return nullptr;
    // The address of the name in the set serves as the texture's identity and is never used here
    // as a real texture. A set keeps its elements in place, so the pointer stays good as long as
    // the name stays in known, and Release can turn it back into the name.
    auto* found = reinterpret_cast<o3dTexture*>(const_cast<std::string*>(&*it));
    ++uses[found];
    return found;
  }
  void Release(o3dTexture* texture) override {
    --uses[texture];
    released.push_back(*reinterpret_cast<const std::string*>(texture));
  }
  int UsesHeld() const {
    int held = 0;
    for (const auto& u : uses) held += u.second;
    return held;
  }
  std::set<std::string> known;
  std::map<const o3dTexture*, int> uses;
  std::vector<std::string> released;
};

class BeamTest : public ::testing::Test {
 protected:
  // The arena must be up first: the record is allocated from it and the text offsets are measured
  // in it. The texts at bytes 300, 316 and 332 lie beyond the block, which starts at 8 and is 252
  // bytes long.
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    record_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(512, 16));
    std::memset(record_, 0, 512);
    char* texts = reinterpret_cast<char*>(record_ + 300);
    std::strcpy(texts, "Beams");
    std::strcpy(texts + 16, "Cloud");
    std::strcpy(texts + 32, "BeamSparks");
    BeamVisualParams& p = Block();
    p.beamsTexture = ResourceArena::Get()->OffsetOf(texts);
    p.cloudTexture = ResourceArena::Get()->OffsetOf(texts + 16);
    p.f1 = 0.25f;
    p.f2 = 0.5f;
    p.f3 = 0.75f;
    p.w0 = 1.0f;
    p.w1 = 3.0f;
    p.w2 = 2.0f;
    p.overrideWidth = 9.0f;
    p.v0 = 10.0f;
    p.v1 = 20.0f;
    p.v2 = 30.0f;
    p.lightIntensity = 2.0f;
    p.lightFalloff = 0.5f;
    p.lightRange = 40.0f;
    // The four channels are equal, so tests can take colour[0] for the alpha as well.
    for (int k = 0; k < 4; ++k) {
      p.c0[k] = 0.0f;
      p.c1[k] = 1.0f;
      p.c2[k] = 0.5f;
    }
    p.overrideColour[0] = 0.25f;
    p.startDelay = 1.0f;
    p.delaySwell = 4.0f;
    p.i4x = 7.0f;
    p.i4y = 8.0f;
    p.i4z = 9.0f;
    p.effectStart = 0.0f;
    p.effectEnd = 3.0f;
    p.endWeight = 0.5f;
    p.startWeight = 0.25f;
    p.cloudScroll = 1.0f;
    p.edgeScale = 3.0f;
    p.featherRadius = 0.5f;
    float duration = 4.0f;
    std::memcpy(record_ + 4, &duration, 4);
    scene_.camera[1] = 10.0f;
    renderer_.CreatePassData(&scene_);
    ASSERT_EQ(renderer_.CreateResources(), 1u);
  }
  void TearDown() override {
    ResourceArena::Get()->Free(record_);
    oSymbolTable::ReleaseGlobal();
    ResourceArena::Stop();
  }
  BeamVisualParams& Block() { return *reinterpret_cast<BeamVisualParams*>(record_ + 8); }
  // Beams that ask for the same name share one Item, and so can fall into one batch. The map's
  // pointers keep the reference good when further names are added.
  Item& ItemNamed(const std::string& name) {
    std::unique_ptr<Item>& item = items_[name];
    if (item == nullptr) item = std::make_unique<Item>(name);
    return *item;
  }
  // A beam 10 long on the z axis, from the origin, with the shared record and a duration of 4. It
  // is not started: the test may first change its ends or flags.
  std::unique_ptr<BeamVisual> Beam(const char* item = "Laser", bool variant = false) {
    auto v = std::make_unique<BeamVisual>(&renderer_, &lighting_, &particles_,
                                          ItemHandle::FromEntry(&ItemNamed(item).entry), record_, 0, 4.0f, variant);
    v->target.translation = oVector4(0, 0, 10, 1);
    return v;
  }
  // One frame of the pass for the visuals.
  std::vector<BeamDraw> Frame(std::vector<BeamVisual*> visuals, float dt = 0.0f) {
    for (BeamVisual* v : visuals) {
      v->time += dt;
      v->Update();
      v->Submit(&scene_);
    }
    renderer_.UpdatePass(&scene_);
    std::vector<BeamDraw> draws = renderer_.DrawPass(&scene_, 6);
    renderer_.EndPass();
    // Last in the frame, so a batch shows the scroll from before dt, and records used in this
    // frame are first judged for age in the next one. An empty list runs the pass without beams.
    renderer_.Advance(dt);
    return draws;
  }
  // The entry exists from Start to Stop and the result of Find is dereferenced, so v must be a
  // started beam.
  const BeamEntry& Entry(const BeamVisual* v) const { return *renderer_.PassData(&scene_)->Find(v); }

  uint8_t* record_ = nullptr;
  // Before the renderer: its records hold the items' handles and data.
  std::map<std::string, std::unique_ptr<Item>> items_;
  Lighting lighting_;
  Particles particles_;
  Textures textures_;
  BeamRenderer renderer_{6, &textures_};
  BeamScene scene_;
};

TEST_F(BeamTest, TheEnvelopeSwellsBeforeFiringAndBlendsThroughItsPhases) {
  struct Case {
    float time;
    float width, colour, fourth;
  };
  // Duration 4: phases end at 1, 2 and 3 s.
  const Case cases[] = {
      {-1.0f, 1.0f, 0.0f, 10.0f},  // just started: minus the start delay, no swell
      {-0.5f, 5.0f, 0.0f, 10.0f},  // halfway: the whole swell of 4
      {0.0f, 1.0f, 0.0f, 10.0f},   // time 0: no swell
      {1.5f, 2.0f, 0.5f, 15.0f},   // phase 2, half way
      {2.5f, 2.5f, 0.75f, 25.0f},  // phase 3, half way
      {9.0f, 2.0f, 0.5f, 30.0f},   // phase 4
  };
  auto beam = Beam();
  // Making the visual already sets the time from startDelay, so a test that changes the delay must
  // do so before it calls Beam.
  EXPECT_FLOAT_EQ(beam->time, -1.0f);
  beam->Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    beam->time = c.time;
    beam->Update();
    const BeamInstance& i = Entry(beam.get()).instance;
    EXPECT_FLOAT_EQ(i.shape[0], c.time);
    EXPECT_FLOAT_EQ(i.shape[1], 10.0f);
    EXPECT_FLOAT_EQ(i.shape[2], c.width);
    EXPECT_FLOAT_EQ(i.shape[3], c.fourth);
    EXPECT_FLOAT_EQ(i.colour[0], c.colour);
    // The light: brightness = width / 3 x alpha x intensity 2 times the colour.
    const BeamLightEntry& l = *Entry(beam.get()).light.Get();
    // At 1.5 s this is 2 / 3 x 0.5 x 2 x 0.5, about 0.33. The colour counts twice, once as the
    // alpha.
    EXPECT_FLOAT_EQ(l.colour[0], c.width / 3.0f * c.colour * 2.0f * c.colour);
    EXPECT_FLOAT_EQ(l.range, 40.0f);
    EXPECT_FLOAT_EQ(l.falloff, 0.5f);
    EXPECT_FLOAT_EQ(l.end[2], 10.0f);
  }
  // The override ignores the envelope (the alpha stays).
  beam->overrideFlag = 1;
  // The flag takes effect at the next Update. Time is still 9, so the envelope alone would give a
  // width of 2 and a colour of 0.5.
  beam->Update();
  const BeamInstance& i = Entry(beam.get()).instance;
  EXPECT_FLOAT_EQ(i.shape[2], 9.0f);
  EXPECT_FLOAT_EQ(i.colour[0], 0.25f);
  EXPECT_FLOAT_EQ(i.colour[3], 0.5f);
  EXPECT_FLOAT_EQ(i.end[3], 0.5f);
  EXPECT_FLOAT_EQ(i.start[3], 0.25f);
  EXPECT_FLOAT_EQ(i.extra[0], 7.0f);
  beam->secondFlag = 1;
  beam->Update();
  EXPECT_FLOAT_EQ(Entry(beam.get()).instance.extra[0], 5.0f);
  beam->Stop();
  EXPECT_EQ(renderer_.BeamCount(), 0u);
}

TEST_F(BeamTest, WithoutAStartDelayOrWidthsTheEnvelopeStaysFinite) {
  // -m / 0 would make the swell not a number, and width / 0 the light's
  // brightness: neither swell nor light.
  Block().startDelay = 0.0f;
  Block().w0 = Block().w1 = Block().w2 = 0.0f;
  auto beam = Beam();
  beam->Start();
  for (float t : {0.0f, 0.5f, 2.0f}) {
    beam->time = t;
    beam->Update();
    const BeamInstance& i = Entry(beam.get()).instance;
    // A value that is not a number equals nothing, so comparing with 0 also proves that it is
    // finite.
    EXPECT_FLOAT_EQ(i.shape[2], 0.0f) << t;
    for (float c : Entry(beam.get()).light.Get()->colour) EXPECT_FLOAT_EQ(c, 0.0f) << t;
  }
  beam->Stop();
}

TEST_F(BeamTest, TheCameraDistanceIsToTheSegment) {
  struct Case {
    float camera[3];
    float target[3];
    float distance;
  };
  // The nearest point is kept between the beam's ends. In the second case the camera lies before
  // the start, so the distance is that to the origin, the root of 9 + 16; in the third the point
  // stops at 10 and leaves 13 - 10. Without length there is no direction to measure along.
  const Case cases[] = {
      {{0, 10, 5}, {0, 0, 10}, 10.0f},  // beside the middle
      {{0, 3, -4}, {0, 0, 10}, 5.0f},   // behind the start
      {{0, 0, 13}, {0, 0, 10}, 3.0f},   // past the end
      {{3, 4, 0}, {0, 0, 0}, 5.0f},     // a beam of no length: to the start
  };
  for (const Case& c : cases) {
    std::memcpy(scene_.camera, c.camera, sizeof(c.camera));
    auto beam = Beam();
    beam->target.translation = oVector4(c.target[0], c.target[1], c.target[2], 1);
    beam->Start();
    EXPECT_FLOAT_EQ(Entry(beam.get()).cameraDistance, c.distance) << c.camera[2];
    EXPECT_FLOAT_EQ(Entry(beam.get()).instance.extra[3], c.distance);
    beam->Stop();
  }
}

TEST_F(BeamTest, BeamsOfOneItemAndVariantDrawAsOneBatchOnceTheirTexturesAreFound) {
  auto a = Beam("Laser"), b = Beam("Laser"), c = Beam("Laser", true);
  for (auto* v : {a.get(), b.get(), c.get()}) v->Start();
  // Textures not found: nothing drawn, the records stay pending.
  EXPECT_TRUE(Frame({a.get(), b.get(), c.get()}).empty());
  // Three beams but two records: one per texture name of the item, shared by the beams and by both
  // variants.
  EXPECT_EQ(renderer_.PassData(&scene_)->pending.size(), 2u);
  textures_.known = {"Laser/Beams", "Laser/Cloud"};
  const std::vector<BeamDraw> draws = Frame({a.get(), b.get(), c.get()});
  ASSERT_EQ(draws.size(), 2u);  // (Laser, plain) and (Laser, variant)
  EXPECT_FALSE(draws[0].variant);
  EXPECT_EQ(draws[0].instances.size(), 2u);
  EXPECT_TRUE(draws[1].variant);
  EXPECT_EQ(draws[1].instances.size(), 1u);
  EXPECT_FLOAT_EQ(draws[1].instances[0].start[3], 1.0f);  // the variant's start weight
  EXPECT_FLOAT_EQ(draws[0].uvScrollSpeeds[0], 1.0f);
  EXPECT_FLOAT_EQ(draws[0].colourScales[2], 3.0f);
  EXPECT_FLOAT_EQ(draws[0].featherRadius, 0.5f);
  EXPECT_EQ(renderer_.PassData(&scene_)->binders, 2u);
  EXPECT_EQ(renderer_.PreparePass(&scene_), 0u);  // batches live for one frame
  // A frame without beams lets the records go at the next pass update.
  for (auto* v : {a.get(), b.get(), c.get()}) v->Stop();
  // Frame updates the pass before it advances the time, so here the records still count as just
  // used. The 0.1 s shows at the next pass update, which drops them.
  Frame({}, 0.1f);
  EXPECT_EQ(renderer_.PassData(&scene_)->resolved.size(), 2u);
  Frame({});
  EXPECT_TRUE(renderer_.PassData(&scene_)->resolved.empty());
  EXPECT_EQ(textures_.released.size(), 2u);
}

TEST_F(BeamTest, TheItemHandleDataAndTexturesAreHeldWhileUsedAndGivenBackHoweverTheRecordsGo) {
  Item& laser = ItemNamed("Laser");
  textures_.known = {"Laser/Beams", "Laser/Cloud"};
  enum class Ending { kUnusedFrame, kPassDataGone, kRendererGone };
  struct Case {
    const char* name;
    Ending ending;
  };
  // Each ending gets a renderer and scene of its own, while the item and the textures are shared,
  // so a use left over from one round would upset the counts of the next.
  for (const Case c :
       {Case{"a frame without the beam", Ending::kUnusedFrame}, Case{"the pass data goes", Ending::kPassDataGone},
        Case{"the renderer goes", Ending::kRendererGone}}) {
    SCOPED_TRACE(c.name);
    auto renderer = std::make_unique<BeamRenderer>(6, &textures_);
    BeamScene scene;
    renderer->CreatePassData(&scene);
    ASSERT_EQ(renderer->CreateResources(), 1u);
    auto beam = std::make_unique<BeamVisual>(renderer.get(), &lighting_, &particles_,
                                             ItemHandle::FromEntry(&laser.entry), record_, 0, 4.0f, false);
    EXPECT_EQ(laser.entry.useCount.load(), 1) << "the visual holds its item";
    beam->Start();
    // Unloaded after Start, so the first submit finds no texture and the records must wait.
    // Loading later resolves them: the data references stay at 2 and two texture uses join them.
    laser.unit.loaded = false;
    beam->Submit(&scene);
    renderer->UpdatePass(&scene);
    EXPECT_TRUE(renderer->DrawPass(&scene, 6).empty());
    renderer->EndPass();
    // Two records, each with the item and a data reference, waiting for
    // the data.
    EXPECT_EQ(laser.entry.useCount.load(), 3);
    EXPECT_EQ(laser.unit.uses, 2);
    EXPECT_EQ(renderer->PassData(&scene)->pending.size(), 2u);
    EXPECT_EQ(textures_.UsesHeld(), 0);
    laser.unit.loaded = true;
    beam->Submit(&scene);
    renderer->UpdatePass(&scene);
    const std::vector<BeamDraw> draws = renderer->DrawPass(&scene, 6);
    renderer->EndPass();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_NE(draws[0].beamsTexture, draws[0].cloudTexture);
    EXPECT_EQ(textures_.UsesHeld(), 2);
    EXPECT_EQ(laser.unit.uses, 2);
    beam->Stop();
    // The beam has been stopped but still exists, so whichever way the records go, the item must
    // be left with just the visual's use.
    switch (c.ending) {
      case Ending::kUnusedFrame:
        renderer->Advance(0.1f);
        renderer->UpdatePass(&scene);
        EXPECT_TRUE(renderer->PassData(&scene)->resolved.empty());
        break;
      case Ending::kPassDataGone:
        renderer->DestroyPassData(&scene);
        break;
      case Ending::kRendererGone:
        renderer.reset();
        break;
    }
    EXPECT_EQ(textures_.UsesHeld(), 0);
    EXPECT_EQ(laser.unit.uses, 0);
    EXPECT_EQ(laser.entry.useCount.load(), 1);
    beam.reset();
    EXPECT_EQ(laser.entry.useCount.load(), 0) << "the visual lets its item go";
  }
}

TEST_F(BeamTest, WithBeamLightsOffNewEntriesTakeNoLightAndEarlierOnesKeepTheirs) {
  auto before = Beam();
  before->Start();
  renderer_.SetBeamLightsEnabled(false);
  auto after = Beam();
  after->Start();
  EXPECT_NE(Entry(before.get()).light.Get(), nullptr);
  EXPECT_EQ(Entry(after.get()).light.Get(), nullptr);
  before->Stop();
  EXPECT_EQ(lighting_.beams[0]->handleCount, 0);  // released with the entry
  after->Stop();
}

TEST_F(BeamTest, TheParticleEffectRunsInsideItsWindowAtTheOrigin) {
  BeamVisualParams& p = Block();
  // Byte 332 is where SetUp put the text BeamSparks. It is set before Beam so that the visual is
  // made and started with an effect.
  p.particleEffect = ResourceArena::Get()->OffsetOf(record_ + 332);
  auto beam = Beam();
  beam->origin.translation = oVector4(1, 2, 3, 1);
  beam->Start();
  textures_.known = {"Laser/Beams", "Laser/Cloud"};
  ASSERT_EQ(particles_.handles.size(), 1u);
  LocationParticle* h = particles_.handles[0].get();
  EXPECT_STREQ(h->effectName.Text(), "BeamSparks");
  struct Step {
    float time;
    bool emitting;
  };
  // Binders exist from the first pass update; the window is [0, 3].
  Frame({beam.get()});
  // A time before, two within and one after the window. Frame runs with dt 0 and leaves the time
  // as set here. The handle follows the origin even while it does not emit.
  for (const Step s : {Step{-0.5f, false}, Step{0.5f, true}, Step{2.0f, true}, Step{3.5f, false}}) {
    beam->time = s.time;
    Frame({beam.get()});
    EXPECT_EQ(h->emitting, s.emitting) << s.time;
    EXPECT_FLOAT_EQ(h->transform.translation.Lane(1), 2.0f);
  }
  beam->Stop();
  EXPECT_FALSE(h->emitting);
  EXPECT_EQ(h->Holders(), 0);
}

TEST_F(BeamTest, TheScrollOffsetAndPassTimeWrap) {
  renderer_.Advance(333333.4f);  // 30 x dt just above 10,000,000
  // 30 x 333333.4 is about 10,000,002, so about 2 is left after the wrap. Floats of that size are
  // whole numbers apart, hence the tolerance of 1.
  EXPECT_NEAR(renderer_.ScrollOffset(), 30.0f * 333333.4f - 10000000.0f, 1.0f);
  EXPECT_LT(renderer_.ScrollOffset(), 100.0f);
  renderer_.Advance(700000.0f);  // the pass time passes 1,000,000
  EXPECT_NEAR(renderer_.PassData(&scene_)->passTime, 333333.4f + 700000.0f - 1000000.0f, 1.0f);
  // With the pass-time switch the batch scrolls by the pass time.
  renderer_.SetPassTimeMode(1);
  textures_.known = {"Laser/Beams", "Laser/Cloud"};
  auto beam = Beam();
  beam->Start();
  Frame({beam.get()});
  const std::vector<BeamDraw> draws = Frame({beam.get()});
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_FLOAT_EQ(draws[0].scroll, renderer_.PassData(&scene_)->passTime);
  beam->Stop();
}

// Makes a scope current for one test and clears it again.
class CurrentScope {
 public:
  CurrentScope() { MemoryAccountingScope::SetCurrent(&scope_); }
  ~CurrentScope() { MemoryAccountingScope::ClearCurrentIf(&scope_); }
  CurrentScope(const CurrentScope&) = delete;
  CurrentScope& operator=(const CurrentScope&) = delete;
  MemoryAccountingScope& operator*() { return scope_; }
  MemoryAccountingScope* operator->() { return &scope_; }

 private:
  MemoryAccountingScope scope_;
};

TEST_F(BeamTest, TheCommonVerticesStayChargedWhileTheRendererHoldsThem) {
  CurrentScope scope;
  {
    BeamRenderer renderer(6, &textures_);
    EXPECT_EQ(scope->Total(), 0u);
    ASSERT_EQ(renderer.CreateResources(), 1u);
    EXPECT_EQ(scope->Total(), 80u);  // 4 vertices of 20 bytes
    EXPECT_EQ(renderer.CommonVertexCharge().Amount(), 80u);
    ASSERT_EQ(renderer.CreateResources(), 1u);  // made once, charged once
    EXPECT_EQ(scope->Total(), 80u);
    EXPECT_EQ(scope->Released(scope->CurrentIndex()), 0u);
  }
  // The renderer's end gives the charge back.
  EXPECT_EQ(scope->Released(scope->CurrentIndex()), 80u);
  // A release is booked in the ring's current slot; the total falls once the ring has moved on,
  // here two steps later.
  scope->AdvanceRing();
  scope->AdvanceRing();
  EXPECT_EQ(scope->Total(), 0u);
}

TEST_F(BeamTest, EachDrawnBatchChargesItsInstancesOnlyForItsDraw) {
  CurrentScope scope;
  auto a = Beam("Laser"), b = Beam("Laser"), c = Beam("Laser", true), d = Beam("Egret");
  for (auto* v : {a.get(), b.get(), c.get(), d.get()}) v->Start();
  // Nothing drawn while the textures are missing: nothing charged.
  EXPECT_TRUE(Frame({a.get(), b.get(), c.get(), d.get()}).empty());
  EXPECT_EQ(scope->Total(), 0u);
  EXPECT_EQ(scope->Released(scope->CurrentIndex()), 0u);
  // Two batches of the laser (two beams, then the variant's one) draw; the
  // egret's textures are still missing and charge nothing.
  textures_.known = {"Laser/Beams", "Laser/Cloud"};
  const std::vector<BeamDraw> draws = Frame({a.get(), b.get(), c.get(), d.get()});
  ASSERT_EQ(draws.size(), 2u);
  // Two instances in the first batch and one in the second, 80 bytes each, make 240. The total
  // still shows them although they were released within the draw, until the ring advances.
  EXPECT_EQ(scope->Total(), 3u * 80u);
  EXPECT_EQ(scope->Released(scope->CurrentIndex()), 3u * 80u);  // returned within the draw
  scope->AdvanceRing();
  scope->AdvanceRing();
  EXPECT_EQ(scope->Total(), 0u);
  for (auto* v : {a.get(), b.get(), c.get(), d.get()}) v->Stop();
}

TEST(BeamParamsTest, BlocksThatCannotBeUsedAreRefused) {
  BeamVisualParams p{};
  const char* reason = nullptr;
  EXPECT_NE(CheckBeamVisualParams(&p, sizeof(p), &reason), nullptr);
  // sizeof(p) is the full 252 bytes, so one byte less is refused. The block of zeros above passes:
  // zero is a finite value.
  EXPECT_EQ(CheckBeamVisualParams(&p, sizeof(p) - 1, &reason), nullptr);
  EXPECT_STREQ(reason, "the block is shorter than 252 bytes");
  p.w1 = std::nanf("");
  EXPECT_EQ(CheckBeamVisualParams(&p, sizeof(p), &reason), nullptr);
  EXPECT_STREQ(reason, "a value is not finite");
  p.w1 = 1.0f;
  // Read as a float these bits are not a number, so the finiteness check has to pass over the
  // slots that hold text offsets.
  p.beamsTexture = 0xFFFFFFFFu;  // a text slot, whatever its bits
  EXPECT_NE(CheckBeamVisualParams(&p, sizeof(p), &reason), nullptr);
}

// A weapon's beam as the impacts hand it over: the 107-word beam record
// whose visual block starts 8 bytes in.
TEST_F(BeamTest, AnImpactsBeamIsDrawnFromItsStartAtItsTimeAndFramesUntilItsStop) {
  textures_.known = {"Laser/Beams", "Laser/Cloud"};
  ImpactBeamVisual shot;
  shot.record = WeaponWords(reinterpret_cast<const uint32_t*>(record_), 107);
  shot.item = ItemHandle::FromEntry(&ItemNamed("Laser").entry);
  shot.itemName = "Laser";
  shot.duration = 4.0f;
  shot.endFrame.translation = oVector4(0, 0, 10, 1);
  ImpactBeamVisuals visuals(&renderer_, &lighting_, &particles_);
  visuals.Start(shot);
  const BeamVisual* drawn = visuals.VisualOf(shot);
  ASSERT_NE(drawn, nullptr);
  EXPECT_EQ(renderer_.BeamCount(), 1u);
  EXPECT_FLOAT_EQ(drawn->time, -1.0f) << "minus the start delay at elapsed 0";
  EXPECT_FLOAT_EQ(drawn->Duration(), 4.0f);
  EXPECT_EQ(Entry(drawn).light.Get() != nullptr, true) << "its beam light from the location lighting";

  // A frame on: the time is the elapsed time less the delay, the ends the
  // muzzle's and the hit's.
  shot.elapsed = 1.5f;
  shot.beamFrame.translation = oVector4(0, 1, 0, 1);
  shot.endFrame.translation = oVector4(0, 1, 20, 1);
  visuals.Update(shot);
  visuals.SubmitScene(&scene_);
  renderer_.UpdatePass(&scene_);
  std::vector<BeamDraw> draws = renderer_.DrawPass(&scene_, 6);
  renderer_.EndPass();
  ASSERT_EQ(draws.size(), 1u);
  ASSERT_EQ(draws[0].instances.size(), 1u);
  const BeamInstance& instance = draws[0].instances[0];
  EXPECT_FLOAT_EQ(instance.shape[0], 0.5f);
  EXPECT_FLOAT_EQ(instance.shape[1], 20.0f) << "the beam's length";
  EXPECT_FLOAT_EQ(instance.end[2], 20.0f);
  EXPECT_FLOAT_EQ(instance.start[3], 0.25f) << "the start weight: not the variant";
  EXPECT_FALSE(draws[0].variant);

  // The reduced beam of a scaled-down hardpoint is the variant: a new
  // visual at the same time, drawn in a batch of its own.
  shot.reduced = true;
  visuals.Update(shot);
  EXPECT_EQ(renderer_.BeamCount(), 1u);
  visuals.SubmitScene(&scene_);
  renderer_.UpdatePass(&scene_);
  draws = renderer_.DrawPass(&scene_, 6);
  renderer_.EndPass();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_TRUE(draws[0].variant);
  EXPECT_FLOAT_EQ(draws[0].instances[0].start[3], 1.0f);
  EXPECT_FLOAT_EQ(draws[0].instances[0].shape[0], 0.5f);

  // A rebuilt pipeline: the beam moves to the new renderer at its time.
  BeamRenderer rebuilt(6, &textures_);
  visuals.SetRenderer(&rebuilt);
  EXPECT_EQ(renderer_.BeamCount(), 0u);
  EXPECT_EQ(rebuilt.BeamCount(), 1u);
  ASSERT_NE(visuals.VisualOf(shot), nullptr);
  EXPECT_FLOAT_EQ(visuals.VisualOf(shot)->time, 0.5f);
  visuals.SetRenderer(&renderer_);

  // A renderer that goes first takes its beam along; the beam is kept and
  // drawn on the next renderer given.
  auto going = std::make_unique<BeamRenderer>(6, &textures_);
  visuals.SetRenderer(going.get());
  ASSERT_EQ(going->BeamCount(), 1u);
  going.reset();
  EXPECT_EQ(visuals.Renderer(), nullptr);
  ASSERT_NE(visuals.VisualOf(shot), nullptr);
  EXPECT_FALSE(visuals.VisualOf(shot)->HasRenderer());
  // Updating and submitting without a renderer must do no harm. The time still follows elapsed:
  // 1.75 - 1 is the 0.75 found once a renderer is back.
  shot.elapsed = 1.75f;
  visuals.Update(shot);
  visuals.SubmitScene(&scene_);
  ImpactBeamVisual later = shot;
  // Started with no renderer, the beam is remembered without a visual and gets one from the next
  // SetRenderer, which is why the count below is 2.
  visuals.Start(later);
  EXPECT_EQ(visuals.VisualOf(later), nullptr) << "no renderer to draw it";
  going = std::make_unique<BeamRenderer>(6, &textures_);
  visuals.SetRenderer(going.get());
  EXPECT_EQ(going->BeamCount(), 2u);
  EXPECT_FLOAT_EQ(visuals.VisualOf(shot)->time, 0.75f);
  visuals.Stop(later);
  visuals.SetRenderer(&renderer_);
  going.reset();

  // Stopped: it leaves the renderer and the list.
  visuals.Stop(shot);
  EXPECT_EQ(visuals.LiveCount(), 0u);
  EXPECT_EQ(renderer_.BeamCount(), 0u);
  EXPECT_EQ(rebuilt.BeamCount(), 0u);

  // Records that fail the block's check: never live, nothing drawn.
  struct Case {
    const char* name;
    uint32_t words;
    bool nan;
  };
  // 64 words are 256 bytes; after the 8 in front of the block 248 remain, 4 too few. The last case
  // has no words at all.
  for (const Case& c : {Case{"short", 64, false}, Case{"not finite", 107, true}, Case{"none", 0, false}}) {
    const float saved = Block().w1;
    if (c.nan) Block().w1 = std::nanf("");
    ImpactBeamVisual refused = shot;
    refused.record = c.words != 0 ? WeaponWords(reinterpret_cast<const uint32_t*>(record_), c.words) : WeaponWords();
    visuals.Start(refused);
    EXPECT_EQ(visuals.VisualOf(refused), nullptr) << c.name;
    EXPECT_EQ(renderer_.BeamCount(), 0u) << c.name;
    // The record is shared, so the good value is put back before the next case reads it.
    Block().w1 = saved;
  }
}

}  // namespace beam_test
