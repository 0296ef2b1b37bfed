// Cell rocks: the interfaces a rock answers, the empty box of a new rock,
// the light kinds, the mineral names' references across copies and
// assignments, and the model instance a copy shares.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/model/model_physics_builder.h"
#include "engine/model/model_physics_description.h"
#include "engine/models/model_instance.h"
#include "engine/models/model_record.h"
#include "engine/objects/interface_names.h"
#include "galaxy/bodyrender/cell_rock.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/string.h"
#include "tools/modelblocks/model_blocks.h"
#include "tools/modelblocks/recording_physics_builder.h"

namespace cell_rock_test {

// A model record whose light word can be changed between calls. The description is handed out as a
// cast address, which the tests compare and do not read through.
class Record final : public omModelRecord {
 public:
  uint16_t LightWord() const override { return word; }
  const omModelLightDescription* LightDescription() const override {
    return reinterpret_cast<const omModelLightDescription*>(&description);
  }
  uint16_t word = 0;
  uint32_t description = 0;
};

class CellRockTest : public ::testing::Test {
 protected:
  // Mineral names are symbols counted in a global table, so it has to exist before a rock gets one
  // and to outlast it. Rocks local to a test body are gone before TearDown.
  void SetUp() override { ASSERT_NE(oSymbolTable::Acquire(), nullptr); }
  void TearDown() override { oSymbolTable::ReleaseGlobal(); }

  // Tests compare differences from a baseline and not absolute counts, since symbols kept in the
  // test may hold references too.
  static int32_t Refs(const oSymbol& s) { return oSymbolTable::Global()->RefCount(s.Handle()); }
  // A rock carrying two named minerals.
  static CellRock WithMinerals(const char* a, const char* b) {
    CellRock rock;
    rock.Minerals().materialA = oSymbol(oStringA(a));
    rock.Minerals().materialB = oSymbol(oStringA(b));
    rock.Minerals().amountA = 0.25f;
    rock.Minerals().amountB = 0.5f;
    return rock;
  }
};

struct Location {};

TEST_F(CellRockTest, AnswersOnlyItsLocationAndModelInstanceParts) {
  CellRock rock;
  EXPECT_EQ(rock.QueryInterface(InterfaceIdFor<ILocation>()), static_cast<ILocation*>(&rock));
  EXPECT_EQ(rock.QueryInterface(InterfaceIdFor<IModelInstanceObject>()), static_cast<IModelInstanceObject*>(&rock));
  EXPECT_EQ(InterfaceNames::IdOf("IModelInstance"), InterfaceIdFor<IModelInstanceObject>());
  for (InterfaceId other : {InterfaceIdFor<ILocationControl>(), InterfaceIdOf<Location>(), InterfaceId{-1}}) {
    EXPECT_EQ(rock.QueryInterface(other), nullptr) << other;
  }
}

TEST_F(CellRockTest, ANewRockHasAnEmptyBoxAndTheIdentityRotationAtTheOrigin) {
  const CellRock rock;
  EXPECT_FALSE(rock.HasBounds());
  for (int lane = 0; lane < 3; ++lane) {
    // The empty box is inside out: the minimum is the largest finite float and the maximum its
    // negative. Taking the per-lane minimum and maximum with a first point then gives that point
    // for both corners, with no special case.
    EXPECT_EQ(rock.BoundsMin().Lane(lane), 3.4028235e38f);
    EXPECT_EQ(rock.BoundsMax().Lane(lane), -3.4028235e38f);
    EXPECT_GT(rock.BoundsMin().Lane(lane), rock.BoundsMax().Lane(lane));
  }
  oMatrix44 t;
  rock.GetTransform(&t);
  const oMatrix44 frame = CellRock::LocalFrame();
  for (int row = 0; row < 4; ++row) {
    for (int lane = 0; lane < 4; ++lane) {
      // Ones go on the diagonal of the first three rows. The fourth row is zero throughout, so
      // element 3,3 is 0 where a usual identity matrix has 1.
      const float want = row == lane && row < 3 ? 1.0f : 0.0f;
      EXPECT_EQ(t.Row(row).Lane(lane), want) << row << "," << lane;
      EXPECT_EQ(frame.Row(row).Lane(lane), want) << row << "," << lane;
    }
  }
  oVector4 velocity;
  rock.GetVelocity(&velocity);
  EXPECT_EQ(velocity.Lane(0), 0.0f);
  EXPECT_TRUE(rock.IsValid());
  EXPECT_EQ(rock.GetModelInstance(), nullptr);
  EXPECT_EQ(rock.GetMineralPair()->amountA, 0.0f);
}

TEST_F(CellRockTest, TheColourIsPremultipliedByItsFourthLane) {
  CellRock rock;
  rock.Colour() = oVector4(0.5f, 1.0f, 2.0f, 0.5f);
  const oVector4 c = rock.PremultipliedColour();
  EXPECT_EQ(c.Lane(0), 0.25f);
  EXPECT_EQ(c.Lane(1), 0.5f);
  EXPECT_EQ(c.Lane(2), 1.0f);
  // The fourth lane is multiplied by itself as well: 0.5 * 0.5 = 0.25. These values are exact in
  // binary, so exact comparison works.
  EXPECT_EQ(c.Lane(3), 0.25f);
}

TEST_F(CellRockTest, LightKindsFollowTheModelsLightTypeBits) {
  struct Case {
    uint16_t word;
    uint16_t typeBits;
    uint32_t kind;
  };
  // The type is the low 13 bits, compared as a whole number: 0xE001 & 0x1FFF = 1 gives kind 2, and
  // 0x2002 & 0x1FFF = 2 gives kind 3. The values 3 and 0x1FFF contain both low bits but equal
  // neither 1 nor 2, so they fall back to kind 1.
  const Case cases[] = {{0, 0, 1},
                        {1, 1, 2},
                        {2, 2, 3},
                        {3, 3, 1},
                        {0x1FFF, 0x1FFF, 1},
                        // The top three bits are not part of the type.
                        {0xE001, 1, 2},
                        {0x2002, 2, 3}};
  Record record;
  CellRock rock;
  EXPECT_EQ(rock.GetLightKind(), 1u);  // no record yet
  EXPECT_EQ(rock.GetLightDescription(), nullptr);
  rock.SetModelRecord(&record);
  for (const Case& c : cases) {
    // The record is set on the rock once and changed underneath it, so the rock has to read the
    // word at each call and not keep it from SetModelRecord.
    record.word = c.word;
    EXPECT_EQ(rock.GetLightTypeBits(), c.typeBits) << c.word;
    EXPECT_EQ(rock.GetLightKind(), c.kind) << c.word;
  }
  EXPECT_EQ(rock.GetLightDescription(), record.LightDescription());
  EXPECT_EQ(static_cast<const ILightEmitter&>(rock).GetLightDescription(), record.LightDescription());
}

TEST_F(CellRockTest, CopiesHoldOneMoreReferenceToEachMineralNameUntilDestroyed) {
  CellRock* original = new CellRock(WithMinerals("Bauxite", "Cobalt"));
  const oSymbol a = original->Minerals().materialA;
  const oSymbol b = original->Minerals().materialB;
  // Baselines are taken with the original alive and the local symbols in place, so later changes
  // come from the copy and the two deletes. The count ends one below because the original's
  // reference is gone as well.
  const int32_t baseA = Refs(a);
  const int32_t baseB = Refs(b);
  auto* copy = new CellRock(*original);
  EXPECT_EQ(Refs(a), baseA + 1);
  EXPECT_EQ(Refs(b), baseB + 1);
  EXPECT_EQ(copy->Minerals().materialA, a);
  EXPECT_EQ(copy->Minerals().amountB, 0.5f);
  delete original;
  EXPECT_EQ(Refs(a), baseA);
  delete copy;
  EXPECT_EQ(Refs(a), baseA - 1);
  EXPECT_EQ(Refs(b), baseB - 1);
}

TEST_F(CellRockTest, AssignmentMovesTheNameReferencesFromTheOldPairToTheNewOne) {
  CellRock target = WithMinerals("Gold", "Silver");
  const CellRock source = WithMinerals("Platinum", "Silver");
  const oSymbol gold = target.Minerals().materialA;
  const oSymbol platinum = source.Minerals().materialA;
  const oSymbol silver = source.Minerals().materialB;
  const int32_t goldRefs = Refs(gold);
  const int32_t platinumRefs = Refs(platinum);
  const int32_t silverRefs = Refs(silver);
  target = source;
  EXPECT_EQ(Refs(gold), goldRefs - 1);
  EXPECT_EQ(Refs(platinum), platinumRefs + 1);
  EXPECT_EQ(Refs(silver), silverRefs);  // one reference dropped, one taken
  EXPECT_EQ(target.Minerals().materialA, platinum);
}

TEST_F(CellRockTest, CopyTakesThePlacementAndIsNotRegistered) {
  Record record;
  int owner = 0;
  CellRock rock;
  rock.Transform().translation = oVector4(1.0f, 2.0f, 3.0f, 0.0f);
  rock.Spin() = oVector4(0.0f, 0.0f, 1.0f, 12.0f);
  rock.BoundsMin() = oVector4(0.0f, 1.0f, 2.0f, 0.0f);
  rock.BoundsMax() = oVector4(1.0f, 2.0f, 3.0f, 0.0f);
  rock.Colour() = oVector4(1.0f, 1.0f, 1.0f, 1.0f);
  rock.SetModelRecord(&record);
  rock.SetOwner(&owner);
  rock.SetModelEntryIndex(4);
  // The body pointer is checked for equality, so the address of a local int cast to the type is
  // enough.
  rock.SetBody(reinterpret_cast<oPhysics::Body*>(&owner));
  rock.MarkRegistered();
  *rock.EmitterSlot() = 77;

  // Construction takes over more than assignment does: colour, model record, owner and body come
  // along here, while the assignment to gap below leaves them. Registration and the emitter slot
  // are not copied, so the new rock starts unregistered with slot 0.
  CellRock copy(rock);
  EXPECT_EQ(copy.Transform().translation.Lane(2), 3.0f);
  EXPECT_EQ(copy.Spin().Lane(3), 12.0f);
  EXPECT_TRUE(copy.HasBounds());
  EXPECT_EQ(copy.Colour().Lane(0), 1.0f);
  EXPECT_EQ(copy.GetModelRecord(), &record);
  EXPECT_EQ(copy.Owner(), &owner);
  EXPECT_EQ(copy.ModelEntryIndex(), 4u);
  EXPECT_EQ(copy.Body(), reinterpret_cast<oPhysics::Body*>(&owner));
  EXPECT_FALSE(copy.IsRegistered());
  EXPECT_EQ(*copy.EmitterSlot(), 0u);

  // Closing a gap: the placement moves, the target keeps its own colour,
  // model record, owner and registration.
  CellRock gap;
  gap.MarkRegistered();
  gap = rock;
  EXPECT_EQ(gap.Transform().translation.Lane(1), 2.0f);
  EXPECT_EQ(gap.Spin().Lane(3), 12.0f);
  EXPECT_TRUE(gap.HasBounds());
  EXPECT_EQ(gap.ModelEntryIndex(), 4u);
  // rock holds a colour of 1 and non-null pointers, so the zero and the nulls here are gap's own
  // initial values, kept through the assignment.
  EXPECT_EQ(gap.Colour().Lane(0), 0.0f);
  EXPECT_EQ(gap.GetModelRecord(), nullptr);
  EXPECT_EQ(gap.Owner(), nullptr);
  EXPECT_EQ(gap.Body(), nullptr);
  EXPECT_TRUE(gap.IsRegistered());
}

// The model instance of a rock over a recording physics builder.
class CellRockInstanceTest : public CellRockTest {
 protected:
  // The symbol table comes first, then the arena, then the builder. TearDown undoes them in
  // reverse, and the block is freed while the arena is still running.
  void SetUp() override {
    CellRockTest::SetUp();
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    ModelPhysicsBuilder::Install(&builder_);
  }
  void TearDown() override {
    ModelPhysicsBuilder::Install(nullptr);
    if (block_ != nullptr) ResourceArena::Get()->Free(block_);
    ResourceArena::Stop();
    CellRockTest::TearDown();
  }
  // Builds a description with one body, copies it into the arena and fixes it up in place before
  // creating the instance from it. block_ remembers a single block for TearDown, so call this once
  // per test.
  omModelInstance* OneBodyInstance() {
    modelblocks::PhysicsParams params;
    params.bodies.resize(1);
    params.massRecords = false;
    std::vector<uint8_t> bytes = modelblocks::BuildPhysicsDescription(params);
    block_ = modelblocks::CopyToArena(bytes);
    auto* description = static_cast<omModelPhysicsDescription*>(block_);
    oStringA note;
    // EXPECT and not ASSERT, because a fatal assertion needs a function returning void.
    EXPECT_NE(description->FixUp(static_cast<uint32_t>(bytes.size()), &note), 0u) << note.Text();
    return omModelInstance::Create(nullptr, description, nullptr, ModelTransform::Identity(), 1.0f, nullptr, false, 0);
  }

  modelblocks::RecordingPhysicsBuilder builder_;
  void* block_ = nullptr;
};

TEST_F(CellRockInstanceTest, ACopySharesTheModelInstanceWhichGoesWithTheLastRock) {
  omModelInstance* instance = OneBodyInstance();
  ASSERT_NE(instance, nullptr);
  ASSERT_EQ(builder_.bodies.size(), 1u);
  auto* rock = new CellRock();
  rock->SetModelInstance(instance);
  auto* copy = new CellRock(*rock);
  EXPECT_EQ(copy->GetModelInstance(), instance);
  // Assignment leaves the target's own instance in place.
  CellRock other;
  other = *rock;
  EXPECT_EQ(other.GetModelInstance(), nullptr);
  // rock and copy hold the instance jointly, so the first delete leaves the body alive and the
  // second destroys it. other is still in scope at that point, which also shows that assignment
  // gave it no share.
  delete rock;
  EXPECT_FALSE(builder_.bodies[0].destroyed);
  EXPECT_EQ(copy->GetModelInstance()->BodyCount(), 1u);
  delete copy;
  EXPECT_TRUE(builder_.bodies[0].destroyed);
  EXPECT_EQ(builder_.LiveObjects(), 0);
}

}  // namespace cell_rock_test
