// Level-2 systems of the stand-in galaxy generated whole through the star
// systems' make-ready steps (evolution, settling, completion, the final
// stage and emission): the golden systems, the same from a budget of one
// evolution step per call, and from eight threads at once. The set holds
// systems with metadata (stations, economies, a blended planet, one with
// a population too large for the stand-in station table, and metadata
// without a star) and systems without.
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "galaxy/generatordata/system_meta_data.h"
#include "galaxy/stargen/body_data.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/system_generator.h"
#include "galaxy/systems/star_system.h"
#include "golden_support.h"

namespace full_golden_test {

class FullGoldenTest : public golden_support::StandInGenerationTest {
 protected:
  static std::string Full(uint64_t address, float budget) {
    uint32_t low, high;
    GenerationWorld::DefaultKey(SystemAddress(address), &low, &high);
    return generation_->Generate(SystemAddress(address), 2, low, high, budget < 0 ? 1e30f : budget);
  }
};

const uint64_t kSystems[] = {
    10477373803ull,     // Sol: metadata, qualifying planets, no station it can place
    633608344274ull,    // K1: metadata with a share of 1, two stations
    670954497449ull,    // M3: metadata, one station
    1458309110514ull,   // metadata without a star
    1310721204ull,      // Sirius
    79196850539ull,     // Procyon
    4756776948434ull,   // G9 triple
    358730437330ull,    // K4
    2869977753001ull,   // M7
    289014062ull,       // L8
    58143656549520ull,  // T1
    22959284460688ull,  // Y2
    24509166ull,        // O0
    5869923260ull,      // B0
    9900655796ull,      // TTS8
    196605405ull,       // AeBe7
    355368311ull,       // WNC0
    83852530386ull,     // DA2
    56324915502ull,     // DC0
    2787093509597ull,   // black hole
    3046775ull,         // nebula: no star
};

TEST_F(FullGoldenTest, FullSystemsMatchTheirGoldenFile) {
  std::string text = golden_support::CLibraryLine();
  for (uint64_t a : kSystems) text += Full(a, -1.0f);
  golden_support::ExpectGolden("standin_systems_level2.txt", text);
  // The set covers what it claims: stations with their economies, survey
  // totals, and systems without metadata and without a star.
  EXPECT_NE(text.find("  station id=384"), std::string::npos);
  EXPECT_NE(text.find("  station id=640"), std::string::npos);
  EXPECT_NE(text.find("survey nodes"), std::string::npos);
  EXPECT_NE(text.find("bodies 0"), std::string::npos);
  EXPECT_NE(text.find("render giant=1"), std::string::npos);
  EXPECT_NE(text.find("render giant=0 surface=1 atmosphere=1"), std::string::npos);
}

TEST_F(FullGoldenTest, OneStepPerCallGivesTheSameSystems) {
  for (uint64_t a : kSystems) EXPECT_EQ(Full(a, 0.0f), Full(a, -1.0f)) << a;
}

TEST_F(FullGoldenTest, TheCompletionWaitsForTheNextCallAfterEvolutionStepsThatSpentTheBudget) {
  // With a budget of 0 the evolution makes one step per call; a call whose
  // steps end the evolution (the discs finished before the system's age)
  // leaves the completion to the next call, which starts from stage 2 and
  // emits the same system (OneStepPerCallGivesTheSameSystems compares the
  // bytes). With an unlimited budget the evolution and the completion share
  // one call.
  uint32_t systemsCut = 0;
  for (uint64_t a : kSystems) {
    for (const float budget : {0.0f, 1e30f}) {
      uint32_t low, high;
      GenerationWorld::DefaultKey(SystemAddress(a), &low, &high);
      SystemRequestRef request = generation_->Request(SystemAddress(a));
      StarSystem system(generation_->Services(), request, 0);
      SystemGenerator gen(generation_->Services(), request, &system, kGenerationFull, low, high);
      bool done = false;
      bool cut = false;
      for (int call = 0; call < 100000 && !done; ++call) {
        const uint32_t stageBefore = gen.stage;
        done = gen.GenerateStaged(budget);
        if (!done && stageBefore == 1 && gen.stage == 2) {
          // Evolved and settled, nothing emitted yet.
          cut = true;
          EXPECT_NE(gen.root, nullptr) << a;
          EXPECT_EQ(system.GetState(), StarSystem::kGenerating) << a;
          EXPECT_EQ(system.Bodies().Count(), 0u) << a;
          EXPECT_TRUE(gen.GenerateStaged(budget)) << a << ": the completion takes one call";
          done = true;
        }
      }
      ASSERT_TRUE(done) << a;
      EXPECT_EQ(system.GetState(), StarSystem::kGenerated) << a;
      if (budget > 1.0f) {
        EXPECT_FALSE(cut) << a;
      } else if (cut) {
        ++systemsCut;
      }
      system.Reset();
    }
  }
  EXPECT_GT(systemsCut, 0u) << "no system of the set ends its evolution before its age";
}

TEST_F(FullGoldenTest, EightThreadsGiveTheSameSystems) {
  ExpectSameOnEightThreads(std::vector<uint64_t>(std::begin(kSystems), std::end(kSystems)), Full);
}

// The planets of a tree that rated above 0 for Earth similarity.
void RatedPlanets(GenNode* node, std::vector<PlanetData*>* out) {
  if (node == nullptr) return;
  if (node->kind == kNodeBody || node->kind == kNodeBinary) {
    PrimaryNode* p = static_cast<PrimaryNode*>(node);
    for (uint32_t i = 0; i < p->satellites.count; ++i) RatedPlanets(p->satellites[i], out);
  }
  if (node->kind == kNodeBody) {
    BodyData* data = static_cast<BodyNode*>(node)->data;
    if (data->kind == kBodyDataPlanet &&
        WideFloat::Greater(static_cast<PlanetData*>(data)->description.value, WideFloatZero)) {
      out->push_back(static_cast<PlanetData*>(data));
    }
  } else if (node->kind == kNodeBinary) {
    RatedPlanets(static_cast<BinaryNode*>(node)->first, out);
    RatedPlanets(static_cast<BinaryNode*>(node)->second, out);
  } else if (node->kind == kNodeOrbit) {
    const OrbitNode* o = static_cast<OrbitNode*>(node);
    for (GenNode* member : {o->payload, o->leadingTrojan, o->trailingTrojan}) RatedPlanets(member, out);
  }
}

TEST_F(FullGoldenTest, AShareOfOneBlendsTheQualifyingPlanetAndTheOthersStayTerraformable) {
  const struct {
    uint64_t address;
    uint32_t state;  // of the first rated planet's atmosphere
    size_t jurisdictions;
  } cases[] = {
      {633608344274ull, 3, 2},  // share 65535: fully blended
      {10477373803ull, 1, 0},   // no shares: rated, so terraformable
  };
  for (const auto& c : cases) {
    uint32_t low, high;
    GenerationWorld::DefaultKey(SystemAddress(c.address), &low, &high);
    SystemRequestRef request = generation_->Request(SystemAddress(c.address));
    StarSystem system(generation_->Services(), request, 0);
    SystemGenerator gen(generation_->Services(), request, &system, kGenerationFull, low, high);
    bool done = false;
    for (int call = 0; call < 100000 && !done; ++call) done = gen.GenerateStaged(1e30f);
    ASSERT_TRUE(done) << c.address;
    std::vector<PlanetData*> rated;
    RatedPlanets(gen.root, &rated);
    ASSERT_FALSE(rated.empty()) << c.address;
    const BodyAtmosphere& a = rated.front()->classRecord.atmosphere;
    EXPECT_EQ(a.state, c.state) << c.address;
    if (c.state == 3) {
      EXPECT_EQ(a.liquidFlags, 1u) << "a share above 0.75 sets the flag";
    }
    ASSERT_EQ(gen.jurisdictions.size(), c.jurisdictions) << c.address;
    for (const JurisdictionRecord& j : gen.jurisdictions) {
      EXPECT_EQ(std::string(j.jurisdictionName.Text()), std::string("Jurisdiction") + system.Name().Text());
      EXPECT_FALSE(j.stationName.IsEmpty());
    }
    if (c.jurisdictions == 2) {
      EXPECT_STRNE(gen.jurisdictions[0].stationName.Text(), gen.jurisdictions[1].stationName.Text());
    }
    system.Reset();
  }
}

// One record for every system.
class OneRecord : public ISystemMetaData {
 public:
  bool IsReady() const override { return true; }
  const SystemMetaData* FindMetaData(uint64_t) const override { return &record; }
  bool HasDescription(const oStringA&) const override { return false; }
  uint64_t PeekNextIdentifier() const override { return 0; }
  uint32_t PeekNextIndex() const override { return 0; }
  void AdvanceIdentifier() override {}
  void AdvanceIndex() override {}
  uint64_t TakeIdentifier() override { return 0; }
  uint32_t TakeIndex() override { return 0; }
  SystemMetaData record;
};

TEST_F(FullGoldenTest, BlendFractionsFollowTheQualifyingOrderAndZeroSkipsAPlanet) {
  OneRecord meta;
  meta.record.shares = {0, 65535, 65535, 65535, 65535};  // longer than the qualifying list
  const uint64_t sol = 10477373803ull;
  uint32_t low, high;
  GenerationWorld::DefaultKey(SystemAddress(sol), &low, &high);
  SystemRequestRef request = generation_->Request(SystemAddress(sol));
  StarSystem system(generation_->Services(), request, 0);
  SystemGenerator gen(generation_->Services(), request, &system, kGenerationFull, low, high);
  gen.services.metaData = &meta;
  bool done = false;
  for (int call = 0; call < 100000 && !done; ++call) done = gen.GenerateStaged(1e30f);
  ASSERT_TRUE(done);
  std::vector<PlanetData*> rated;
  RatedPlanets(gen.root, &rated);
  ASSERT_GE(rated.size(), 2u);
  EXPECT_EQ(rated[0]->classRecord.atmosphere.state, 1u) << "a fraction of 0 leaves the planet as it was";
  for (size_t i = 1; i < rated.size(); ++i) EXPECT_EQ(rated[i]->classRecord.atmosphere.state, 3u) << i;
  system.Reset();
}

}  // namespace full_golden_test
