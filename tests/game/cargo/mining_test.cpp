/*
 * Tests mined minerals from the hit on a body to the floating chunk that carries them. It covers
 * the replicated mineral list and the weighted pick, then the chunk component's life from filling
 * through readiness to its end, then the ship component that counts hits down into spawned chunks.
 * The last fixture adds a location, rig, audio part and octree around a chunk, and reads the
 * shared log and the fake's stored transforms. Chunks are filled before they go live, and a kill
 * needs some frames to take effect, so the tests step frames by hand.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cargo_fixture.h"
#include "floating_fakes.h"
#include "game/cargo/mineral_contents.h"
#include "game/cargo/mining_chunk.h"
#include "game/cargo/ship_mining.h"
#include "game/physics/loose_octree_component.h"

namespace cargo_test {
namespace {

// The fixture is itself the factory's prototype source, so a chunk can be created by name as well
// as directly from the prototype kept here.
class MiningTest : public CargoWorld, public IPrototypeSource {
 protected:
  void SetUp() override {
    CargoWorld::SetUp();
    factory_->SetSource(this);
    chunkPrototype_ = MakeChunkPrototype();
  }
  void TearDown() override {
    for (GameObjectHandle& chunk : chunks_) {
      // Tests for a set handle and not for a live object, so chunks that never finished going live
      // are killed too.
      if (chunk.IsSet()) chunk.KillObject(0);
    }
    // Kills are carried out over the following frames, and the chunks must be gone before the
    // world they live in is taken down. The prototype they were built from is released last.
    Frames(4);
    chunks_.clear();
    CargoWorld::TearDown();
    chunkPrototype_.reset();
  }
  const ObjectPrototype* FindPrototype(const oStringA& name) override {
    return oStringA::Equals(name, oStringA("MiningChunk")) ? chunkPrototype_.get() : nullptr;
  }
  MiningChunkComponent* ChunkOf(const GameObjectHandle& chunk) {
    // The void pointer must first become the interface it was asked for. Casting it straight to
    // the component would skip the pointer adjustment that several base classes can need.
    return static_cast<MiningChunkComponent*>(
        static_cast<IMiningChunk*>(chunk.QueryInterface(InterfaceIdFor<IMiningChunk>())));
  }
  // A chunk filled before it goes live, as the spawner fills one.
  GameObjectHandle MakeChunk(const std::vector<std::pair<const char*, float>>& minerals, ChunkKind kind = 0) {
    // Created without going live, because the model and the display token follow from the minerals
    // and these must be in place first.
    GameObjectHandle chunk = factory_->CreateFromPrototype(*chunkPrototype_, false, GameObjectHandle());
    for (const auto& m : minerals) ChunkOf(chunk)->AddMineral(Item(m.first), m.second);
    ChunkOf(chunk)->SetKind(kind);
    GameObject::FromHandle(chunk)->GoLive();
    // Going live can take several frames. The loop gives up after ten, so a caller that depends on
    // a live chunk has to check for it.
    for (int i = 0; i < 10 && !chunk.IsLive(); ++i) Frames(1);
    chunks_.push_back(chunk);
    return chunk;
  }

  std::unique_ptr<ObjectPrototype> chunkPrototype_;
  ComponentType<MiningChunkComponent> chunkType_{MiningChunkComponent::kClassName, 8};
  std::vector<GameObjectHandle> chunks_;
};

TEST(MineralContents, TravelAsKeysAndFractionBitsAndRefuseImpossibleCounts) {
  std::vector<uint32_t> words(64, 0);
  oArray<FragmentShare> contents;
  contents.Append(FragmentShare{ItemHandle(), 0.25f});
  contents.Append(FragmentShare{ItemHandle(), 1.0f});
  {
    oBitStream out(words.data(), 64 * 32);
    WriteMineralContents(out, contents);
  }
  oBitStream in(words.data(), 64 * 32);
  oArray<FragmentShare> read;
  ASSERT_TRUE(ReadMineralContents(in, read));
  ASSERT_EQ(read.Count(), 2u);
  EXPECT_EQ(read[0].fraction, 0.25f);
  EXPECT_TRUE(read[0].material.IsEmpty()) << "no database on the stream: the empty handle";

  // Four words hold 128 bits in all. Whatever the count itself takes, fewer than 128 remain, so a
  // claim of two minerals cannot be met.
  std::vector<uint32_t> small(4, 0);
  {
    oBitStream out(small.data(), 128);
    out.SetPendingWidth(32).ApplyFlag(oBitStream::kCompact);
    out.WriteUInt32(2);  // two minerals need 128 bits after the count
  }
  oBitStream shortIn(small.data(), 128);
  EXPECT_FALSE(ReadMineralContents(shortIn, read));
  // The array still held two entries from the first read, so this shows that a refused read also
  // empties its target.
  EXPECT_EQ(read.Count(), 0u);
  oArray<FragmentShare> member;
  EXPECT_STREQ(MakeReplicatedVariable(&member)->TypeName(), "T_MineralContents");
}

TEST(MineralPick, TheRunningSumDecides) {
  oArray<FragmentShare> contents;
  contents.Append(FragmentShare{ItemHandle(), 0.3f});
  contents.Append(FragmentShare{ItemHandle(), 0.7f});
  const struct {
    float r;
    // The upper edge of a share belongs to it: 0.3 still picks index 0, while 0.3001 passes the
    // first sum and falls to index 1, whose sum reaches 1.0.
    int32_t index;
  } cases[] = {{0.0f, 0}, {0.3f, 0}, {0.3001f, 1}, {0.99f, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.r);
    EXPECT_EQ(PickMineralIndex(contents, c.r), c.index);
  }
  // With nothing to pick from the result is -1, which a caller must test before using it as an
  // index.
  EXPECT_EQ(PickMineralIndex(oArray<FragmentShare>(), 0.0f), -1);
}

TEST_F(MiningTest, AChunkKeepsItsFractionsInRangeAndNamesItsMinerals) {
  const GameObjectHandle chunk = MakeChunk({{"Bauxite", 0.005f}, {"Gold", 3.0f}}, 2);
  MiningChunkComponent* c = ChunkOf(chunk);
  ASSERT_TRUE(chunk.IsLive());
  ASSERT_EQ(c->GetContents()->Count(), 2u);
  // 0.005 is raised to the lower limit of 0.01, and the 3.0 beside it is cut to 1.0. Each share is
  // limited alone; they are not scaled to add up to one.
  EXPECT_EQ((*c->GetContents())[0].fraction, 0.01f);
  EXPECT_EQ((*c->GetContents())[1].fraction, 1.0f);
  // The minerals are numbered from 1 in the order they were added, and each one appears as a name
  // token of its own.
  EXPECT_STREQ(c->GetDisplayToken()->Text(), "$MiningChunk_of_2:#item1=$Bauxite_name;:#item2=$Gold_name;;");
  EXPECT_STREQ(c->IdleSoundName().Text(), "MiningMetal_idle");
  EXPECT_FALSE(c->ModelItem().IsEmpty());
}

TEST_F(MiningTest, AnEmptyChunkTakesADefaultModelAndAnOddKindSoundsLikeRock) {
  const GameObjectHandle chunk = MakeChunk({}, 5);
  MiningChunkComponent* c = ChunkOf(chunk);
  EXPECT_STREQ(c->ModelItem().GetName().Text(), "DefaultRock");
  // No item parts follow when there are no minerals, and the odd kind 5 does not show in the
  // token.
  EXPECT_STREQ(c->GetDisplayToken()->Text(), "$MiningChunk_of_0;");
  EXPECT_STREQ(c->IdleSoundName().Text(), "MiningRock_idle");
}

TEST_F(MiningTest, TheMainMineralChoosesTheModel) {
  const GameObjectHandle chunk = MakeChunk({{"Bauxite", 1.0f}});
  EXPECT_STREQ(ChunkOf(chunk)->ModelItem().GetName().Text(), "BauxiteRock");
}

TEST_F(MiningTest, WithoutAModelTheChunkWaits) {
  GameObjectHandle chunk = factory_->CreateFromPrototype(*chunkPrototype_, false, GameObjectHandle());
  chunks_.push_back(chunk);
  MiningChunkComponent* c = ChunkOf(chunk);
  // Takes the model away by hand, since even a chunk without minerals would otherwise be given a
  // default one. The phase is then called directly to read its reason for waiting.
  c->SetModelItem(ItemHandle());
  ReadinessReporter reporter(true);
  EXPECT_FALSE(c->ReadinessPhase2(reporter));
  EXPECT_STREQ(reporter.Text().Text(), "Waiting for a m_modelItem to be set.");
}

TEST_F(MiningTest, TheAuthorityKillsAnExpiredChunkAndHealthFallsWithTheLifetime) {
  const GameObjectHandle chunk = MakeChunk({{"Gold", 0.5f}});
  MiningChunkComponent* c = ChunkOf(chunk);
  // The lifetime is read from the chunk and not assumed, so the checks hold whatever it starts
  // with.
  const float start = c->RemainingLifetime();
  c->UpdateLifetime(2.5f);
  // Health is the remaining time over 10 seconds: a chunk starting at 10 would stand at 0.75 after
  // 2.5 seconds.
  EXPECT_FLOAT_EQ(c->GetHealthFraction(), (start - 2.5f) / 10.0f);
  EXPECT_TRUE(chunk.IsLive());
  // Taking the full starting time again brings the remainder to -2.5, past the end. The frames
  // after it let the kill take effect.
  c->UpdateLifetime(start);
  Frames(3);
  EXPECT_FALSE(chunk.IsLive());
}

TEST_F(MiningTest, WhileActiveTheChunkShowsOnRadarWithItsModelsSignatureTwice) {
  prototypes_.push_back(std::make_unique<ObjectPrototype>("SignatureHolder"));
  ASSERT_TRUE(prototypes_.back()->AddComponent("RecordingSignature"));
  // The signature sits on the parent object, so the chunk has to find it there and add itself as a
  // provider.
  const GameObjectHandle holder = GoLive(factory_->CreateFromPrototype(*prototypes_.back(), false, GameObjectHandle()));
  auto* signature = static_cast<RecordingSignature*>(holder.GetInterface<ISignature>());
  const struct {
    const char* mineral;
    const char* model;
    float channels[3];
  } cases[] = {{"SensedOre", "Sensed", {kSensedRecord[2], kSensedRecord[3], kSensedRecord[1]}},
               {"Bauxite", "BauxiteRock", {0, 0, 0}}};  // a model without a sensor record
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mineral);
    GameObjectHandle chunk = factory_->CreateFromPrototype(*chunkPrototype_, false, holder);
    chunks_.push_back(chunk);
    ChunkOf(chunk)->AddMineral(Item(c.mineral), 1.0f);
    // A chunk that has been filled but is not yet live must not show; it registers on going live
    // and leaves again when killed.
    EXPECT_TRUE(signature->providers.empty());
    chunk = GoLive(chunk);
    EXPECT_STREQ(ChunkOf(chunk)->ModelItem().GetName().Text(), c.model);
    ASSERT_EQ(signature->providers.size(), 1u);
    const ISignatureSource* s = signature->providers[0];
    const float channels[6] = {s->GetChannel0(), s->GetChannel1(), s->GetChannel2(),
                               s->GetChannel3(), s->GetChannel4(), s->GetChannel5()};
    // Three values fill six channels: index 4 wraps to 1, so the second half has to repeat the
    // first. The expected order takes elements 2, 3 and 1 of the sensor record.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(channels[i], c.channels[i % 3]) << i;
    chunk.KillObject(0);
    Frames(3);
    EXPECT_TRUE(signature->providers.empty());
  }
}

TEST_F(MiningTest, CollectingDestroysTheChunk) {
  const GameObjectHandle chunk = MakeChunk({{"Gold", 0.5f}});
  ChunkOf(chunk)->Collect();
  Frames(3);
  EXPECT_FALSE(chunk.IsLive());
}

// A mineable body with its minerals.
class Body final : public IInterfaceLookup, public IMineralSource {
 public:
  void* LookupInterface(InterfaceId id) const override {
    // Cast to the interface before it turns into a void pointer, since this class has two bases
    // and the caller casts back to exactly that interface. The const_cast is needed because the
    // lookup is const.
    return id == InterfaceIdFor<IMineralSource>()
               ? const_cast<IMineralSource*>(static_cast<const IMineralSource*>(this))
               : nullptr;
  }
  MineralRecord GetMineralRecord() const override { return record; }
  ChunkKind GetKind() const override { return 1; }
  MineralRecord record;
};

class MiningShipTest : public MiningTest {
 protected:
  void SetUp() override {
    MiningTest::SetUp();
    ShipMiningDescription description{4, 2, 1.0f, 1.0f};
    ShipData ship{};
    std::snprintf(ship.item, sizeof(ship.item), "TestShip");
    prototypes_.push_back(std::make_unique<ObjectPrototype>("MiningShip"));
    ASSERT_TRUE(prototypes_.back()->AddComponent("FakeShip", &ship, sizeof(ship)));
    ASSERT_TRUE(prototypes_.back()->AddComponent(ShipMiningComponent::kClassName, &description, sizeof(description)));
    ship_ = GoLive(factory_->CreateFromPrototype(*prototypes_.back(), false, GameObjectHandle()));
    // Goes through the interface type for the same reason as ChunkOf.
    spawner_ = static_cast<ShipMiningComponent*>(
        static_cast<IChunkSpawner*>(ship_.QueryInterface(InterfaceIdFor<IChunkSpawner>())));
    ASSERT_NE(spawner_, nullptr);
    body_.record.first = oSymbol(oStringA("Bauxite"));
    body_.record.firstAmount = 0.8f;
  }
  // Point, direction and tool stay the same, so only the body and the time under fire vary between
  // hits.
  void Hit(const Body* body, float seconds) {
    spawner_->ReportHit(oVector4(1.0f, 2.0f, 3.0f), oVector4(0.0f, 0.0f, 1.0f), body, seconds, Item("TestLaser"),
                        nullptr);
  }
  ComponentType<ShipMiningComponent> miningType_{ShipMiningComponent::kClassName, 4};
  GameObjectHandle ship_;
  ShipMiningComponent* spawner_ = nullptr;
  Body body_;
};

TEST_F(MiningShipTest, HitsCountDownByTheMiningRateAndABodyYieldsItsShareOfChunks) {
  Hit(&body_, 0.25f);  // interval 1, rate 2: 0.5 left
  ASSERT_EQ(spawner_->Sites().size(), 1u);
  // Kept as a reference, so the check after the loop reads the spawn count as the later hits have
  // left it.
  const SpawnSite& site = spawner_->Sites().begin()->second;
  // 0.25 s at rate 2 takes 0.5 off the interval of 1.
  EXPECT_FLOAT_EQ(site.countdown, 0.5f);
  EXPECT_FLOAT_EQ(site.ejectionSpeed, 15.0f);
  EXPECT_GE(site.maximum, 2);
  EXPECT_LE(site.maximum, 4);
  EXPECT_EQ(site.kind, 1);
  // Each hit is worth 0.5 x 2 = 1.0, a whole interval, so twenty of them offer far more spawns
  // than the limit of at most 4. Ending exactly on the maximum shows that the site stops there.
  for (int i = 0; i < 20; ++i) {
    Hit(&body_, 0.5f);
    spawner_->Update(0.016f);
    Frames(1);
  }
  EXPECT_EQ(static_cast<int32_t>(site.spawned), site.maximum) << "then no more";
  // Chunks carry the body's mineral, kind and ship.
  Body other;
  Hit(&other, 0.1f);
  EXPECT_EQ(spawner_->Sites().size(), 2u) << "each body counts down on its own";
}

TEST_F(MiningShipTest, SmallAmountsAreLeftOut) {
  // Stands in for a chunk and notes just the fractions added, so the filter can be checked without
  // a live object.
  class Recorder final : public IMiningChunk {
   public:
    void AddMineral(const ItemHandle&, float f) override { added.push_back(f); }
    const oArray<FragmentShare>* GetContents() const override { return nullptr; }
    void SetKind(ChunkKind) override {}
    void SetLinkedObject(const GameObjectHandle&) override {}
    GameObjectHandle GetLinkedObject() const override { return GameObjectHandle(); }
    const oStringA* GetDisplayToken() const override { return nullptr; }
    std::vector<float> added;
  } recorder;
  MineralRecord record;
  record.first = oSymbol(oStringA("Bauxite"));
  record.firstAmount = 0.0015f;  // draws below 2/3 give less than 0.001
  record.secondAmount = 0.5f;    // no name: never added
  for (int i = 0; i < 50; ++i) ApplyMineralsToChunk(record, recorder, database_.get());
  // If the draws spread evenly over 0 to 1, about a third of them pass. All fifty passing or all
  // fifty failing is then so unlikely that both checks hold in practice.
  EXPECT_LT(recorder.added.size(), 50u);
  EXPECT_FALSE(recorder.added.empty());
  for (float f : recorder.added) EXPECT_GE(f, 0.001f);
}

}  // namespace
}  // namespace cargo_test

namespace cargo_test {
namespace {

// A chunk in a scene with an octree, carrying its surroundings, with an
// audio part; its default model sounds as "rock_bank".
class ChunkSurroundingsTest : public MiningTest {
 protected:
  std::string Items() const override { return SoundingItem("DefaultRock", "rock_bank") + MiningTest::Items(); }
  void SetUp() override {
    MiningTest::SetUp();
    // The log and the readiness switches are static and survive from one test to the next, so they
    // are put back before anything is built.
    FloatLog().clear();
    Surroundings::rigReady = true;
    Surroundings::locationValid = true;
    LoggedAudio::banksLoaded = true;
    global_.Register(InterfaceIdFor<IComponentAudioFactory>(), static_cast<IComponentAudioFactory*>(&audio_));
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Scene"));
    EXPECT_TRUE(prototypes_.back()->AddComponent(LooseOctreeComponent::kClassName));
    scene_ = GoLive(factory_->CreateFromPrototype(*prototypes_.back(), false, GameObjectHandle()));
    const ObjectPrototype& plain = *chunkPrototype_;
    surrounded_ = std::make_unique<ObjectPrototype>("MiningChunk");
    EXPECT_TRUE(surrounded_->AddComponent("Surroundings"));
    // Copies the plain chunk's components behind the surroundings, so both prototypes share one
    // chunk setup and differ only in what stands around it.
    for (const ObjectPrototype::ComponentEntry& entry : plain.Components()) {
      surrounded_->AddLoadedComponent(entry);
    }
  }
  void TearDown() override {
    // The factory is a member of this fixture while the registry belongs to a base that outlives
    // it, so the entry is removed before the pointer can go stale.
    global_.Register(InterfaceIdFor<IComponentAudioFactory>(), nullptr);
    MiningTest::TearDown();
  }
  // Returns a chunk that is not live yet. The location has to be set first, because going live
  // copies it onto the body and the rig.
  GameObjectHandle Place() {
    GameObjectHandle chunk = factory_->CreateFromPrototype(*surrounded_, false, scene_);
    chunks_.push_back(chunk);
    SurroundingsOf(chunk)->place.translation = oVector4(25.0f, 0.0f, 0.0f, 1.0f);
    return chunk;
  }
  static Surroundings* SurroundingsOf(const GameObjectHandle& object) {
    return static_cast<Surroundings*>(static_cast<ILocation*>(object.QueryInterface(InterfaceIdFor<ILocation>())));
  }
  size_t OctreeCount(float x) {
    struct Count final : IOctreeSceneVisitor {
      // Counts only items marked as chunks, so other content of the octree does not disturb the
      // result.
      void Visit(OctreeSceneItem* item) override { n += item->userWord == MiningChunkComponent::kOctreeKind ? 1 : 0; }
      size_t n = 0;
    } count;
    // The radius of 5 keeps the two places used below, x = 25 and x = 60, well apart, so a chunk
    // cannot be counted at both.
    scene_.GetInterface<ILooseOctree>()->QuerySphere(oVector4(x, 0.0f, 0.0f), oVector4::Splat(5.0f), &count);
    return count.n;
  }

  LoggedAudioFactory audio_;
  ComponentType<Surroundings> surroundingsType_{"Surroundings", 8};
  ComponentType<LooseOctreeComponent> octreeType_{LooseOctreeComponent::kClassName, 2};
  GameObjectHandle scene_;
  std::unique_ptr<ObjectPrototype> surrounded_;
};

TEST_F(ChunkSurroundingsTest, ItWaitsForLocationRigAndSoundThenBindsItsBodyAndPlaysItsIdleSound) {
  // Each switch is lowered alone with the others up, so each has to be able to hold the chunk back
  // by itself.
  const struct {
    bool* flag;
    const char* waitsFor;
  } waits[] = {{&Surroundings::locationValid, "the location"},
               {&Surroundings::rigReady, "the rig"},
               {&LoggedAudio::banksLoaded, "the sound banks"}};
  for (const auto& w : waits) {
    SCOPED_TRACE(w.waitsFor);
    FloatLog().clear();
    *w.flag = false;
    const GameObjectHandle chunk = Place();
    GameObject::FromHandle(chunk)->GoLive();
    Frames(5);
    EXPECT_FALSE(chunk.IsLive());
    EXPECT_TRUE(LogHas("audio object rock_bank 2 0")) << "made before the waits, once";
    // The rig must stay unposed while any of the three is missing, which places the binding after
    // all the waits.
    EXPECT_FALSE(LogHas("rig x=25"));
    *w.flag = true;
    for (int i = 0; i < 10 && !chunk.IsLive(); ++i) Frames(1);
    EXPECT_TRUE(chunk.IsLive());
    size_t made = 0;
    // A find from position 0 acts as a starts-with test. The count shows that asking for readiness
    // again on later frames does not make a second audio object.
    for (const std::string& e : FloatLog()) made += e.rfind("audio object", 0) == 0 ? 1 : 0;
    EXPECT_EQ(made, 1u);
    chunk.KillObject(0);
    Frames(3);
  }

  FloatLog().clear();
  const GameObjectHandle chunk = Place();
  GameObject::FromHandle(chunk)->GoLive();
  for (int i = 0; i < 10 && !chunk.IsLive(); ++i) Frames(1, 0.0f);
  ASSERT_TRUE(chunk.IsLive());
  Surroundings* around = SurroundingsOf(chunk);
  oPhysics::RigidBody& body = around->Body();
  EXPECT_EQ(body.transform.translation.x(), 25.0f) << "the location onto the body";
  // The fake location reports the velocity (1, 2, 3), so a z of 3 shows that it was copied along
  // with the position.
  EXPECT_EQ(body.linearVelocity.z(), 3.0f);
  EXPECT_EQ(around->root.translation.x(), 25.0f) << "the rig posed there";
  EXPECT_TRUE(LogHas("audio update"));
  EXPECT_TRUE(LogHas("event MiningRock_idle 20"));
  EXPECT_TRUE(LogHas("play MiningRock_idle"));
  EXPECT_EQ(OctreeCount(25.0f), 1u);

  // Physics moved the body and the location: the lifetime pass hands the
  // body to the world transform and the rig, and moves the octree item.
  body.transform.translation = oVector4(60.0f, 0.0f, 0.0f, 1.0f);
  around->place.translation = oVector4(60.0f, 0.0f, 0.0f, 1.0f);
  ChunkOf(chunk)->UpdateLifetime(0.016f);
  EXPECT_EQ(around->worldFromBody.translation.x(), 60.0f);
  EXPECT_EQ(around->root.translation.x(), 60.0f);
  // The item has to leave its old place as well as appear at the new one; a second insert would
  // still be counted here.
  EXPECT_EQ(OctreeCount(25.0f), 0u);
  EXPECT_EQ(OctreeCount(60.0f), 1u);

  FloatLog().clear();
  // Death must undo all that going live set up: the octree item, the sound event and the audio
  // object.
  chunk.KillObject(0);
  Frames(3);
  EXPECT_EQ(OctreeCount(60.0f), 0u);
  EXPECT_TRUE(LogHas("drop MiningRock_idle"));
  EXPECT_TRUE(LogHas("audio released"));
}

TEST_F(ChunkSurroundingsTest, AReplicatedUpdatePutsTheRebuiltLocationOntoTheBodyOnce) {
  const GameObjectHandle chunk = Place();
  GoLive(chunk);
  MiningChunkComponent* c = ChunkOf(chunk);
  Surroundings* around = SurroundingsOf(chunk);
  oPhysics::RigidBody& body = around->Body();
  // Both rows have length 2, so a normalised copy gives 1 and an unchanged copy gives 2, which
  // tells the two ways of syncing apart below.
  around->place.rows[1] = oVector4(0.0f, 0.0f, 2.0f, 0.0f);
  around->place.rows[2] = oVector4(0.0f, -2.0f, 0.0f, 0.0f);
  // Going live has already put the location onto the body. Resetting it makes any further copy
  // visible.
  body.transform = oMatrix44::Identity();
  c->SyncBodyOnRequest(0.016f);
  EXPECT_EQ(body.transform.translation.x(), 0.0f) << "no update arrived";
  c->OnVariablesReceived();
  c->SyncBodyOnRequest(0.016f);
  EXPECT_FALSE(c->BodySyncRequested());
  EXPECT_EQ(body.transform.translation.x(), 25.0f);
  EXPECT_EQ(body.transform.rows[2].y(), -1.0f) << "row 2 normalised";
  // The cross product of (0, 0, 2) and (0, -2, 0) is (4, 0, 0), which has length 1 once
  // normalised.
  EXPECT_EQ(body.transform.rows[0].x(), 1.0f) << "row 0 = normalise(row 1 x row 2)";
  body.transform = oMatrix44::Identity();
  c->SyncBodyOnRequest(0.016f);
  EXPECT_EQ(body.transform.translation.x(), 0.0f) << "once per update";
  // Called directly, this pass needs no request and copies the location as it stands, without
  // normalising the rows.
  c->SyncBody(0.016f);
  EXPECT_EQ(body.transform.translation.x(), 25.0f);
  EXPECT_EQ(body.transform.rows[2].y(), -2.0f) << "the third pass copies unchanged";
}

TEST_F(ChunkSurroundingsTest, AChunkLeavesItsParentsRigModelAndLocationAlone) {
  prototypes_.push_back(std::make_unique<ObjectPrototype>("Holder"));
  ASSERT_TRUE(prototypes_.back()->AddComponent("Surroundings"));
  // The parent offers all the interfaces that the plain chunk lacks, so a lookup that climbs to
  // the parent would find them and move the wrong object.
  const GameObjectHandle holder = GoLive(factory_->CreateFromPrototype(*prototypes_.back(), false, scene_));
  SurroundingsOf(holder)->place.translation = oVector4(25.0f, 0.0f, 0.0f, 1.0f);
  // Cleared after the holder has gone live, so whatever is logged from here on comes from the time
  // of the chunk.
  FloatLog().clear();
  GameObjectHandle chunk = factory_->CreateFromPrototype(*chunkPrototype_, false, holder);
  chunks_.push_back(chunk);
  ChunkOf(chunk)->AddMineral(Item("Bauxite"), 1.0f);
  GameObject::FromHandle(chunk)->GoLive();
  for (int i = 0; i < 10 && !chunk.IsLive(); ++i) Frames(1);
  ASSERT_TRUE(chunk.IsLive());
  Frames(3);
  for (const std::string& entry : FloatLog()) {
    EXPECT_TRUE(entry.rfind("rig", 0) != 0 && entry.rfind("model", 0) != 0 && entry.rfind("world", 0) != 0) << entry;
  }
  // The holder's location stands at 25 while its body is still at 0, so a chunk that bound the
  // parent's rig would show here.
  EXPECT_EQ(SurroundingsOf(holder)->Body().transform.translation.x(), 0.0f);
}

}  // namespace
}  // namespace cargo_test
