// The developer surveys over the stand-in galaxy: the search results file
// byte for byte, the ink blot's islands against a plainly recursive flood
// fill of the same stars and seeds (and a lone star, a zero radius, the data
// filter), and the economy survey's shells (all four economies within the
// first shell, none beyond 100 LY).
#include "game/galaxymap/map_surveys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "galaxy/generatordata/system_meta_data.h"
#include "galaxy/generatordata/system_meta_data_interface.h"
#include "galaxy/model/economy_names.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/serialisation/random.h"
#include "standin_galaxy_services.h"

namespace map_surveys_test {

// Metadata source backed by a plain map, so a test decides which systems have a record.
// FindMetaData hands out a pointer into the map, which stays valid while other records are added
// or erased, but not once its own entry is erased. An address without a record gives null, which
// is how a system without data looks to the surveys. The identifier and index methods are fixed at
// 0 and keep no state.
class Meta final : public ISystemMetaData {
 public:
  bool IsReady() const override { return true; }
  const SystemMetaData* FindMetaData(uint64_t address) const override {
    const auto it = records.find(address);
    return it != records.end() ? &it->second : nullptr;
  }
  bool HasDescription(const oStringA&) const override { return false; }
  uint64_t PeekNextIdentifier() const override { return 0; }
  uint32_t PeekNextIndex() const override { return 0; }
  void AdvanceIdentifier() override {}
  void AdvanceIndex() override {}
  uint64_t TakeIdentifier() override { return 0; }
  uint32_t TakeIndex() override { return 0; }
  std::map<uint64_t, SystemMetaData> records;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class SurveysTest : public ::testing::Test {
 protected:
  // The arena must run before the galaxy is built, and TearDown undoes the two in the opposite
  // order. The output path carries the test's name, so tests of this fixture do not write over
  // each other's file.
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(256), ResourceArena::StartResult::kStarted);
    std::string error;
    ASSERT_TRUE(galaxy_.Build(&error)) << error;
    path_ =
        ::testing::TempDir() + "map_survey_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
  }
  void TearDown() override {
    std::remove(path_.c_str());
    galaxy_.Release();
    ResourceArena::Stop();
  }
  // A failed lookup is reported but does not stop the test, because a fatal assertion cannot be
  // used in a function that returns a value.
  SystemRequestRef Named(const char* name) {
    SystemAddress address;
    EXPECT_TRUE(galaxy_.world->FindSystem(name, &address)) << name;
    return galaxy_.requests->GetSystem(address);
  }
  // Every star within the radius of Sol, in walk order.
  std::vector<SystemRequestRef> Around(float radius) {
    // The filter is built in this stack buffer, which needs the filter's alignment as well as its
    // size.
    alignas(SphereSystemFilter) unsigned char storage[sizeof(SphereSystemFilter)];
    SphereSystemFilter* filter =
        galaxy_.access->MakeSphereFilter(storage, Named("Sol").GetPosition(), radius, ~0u, ~0u);
    std::vector<SystemRequestRef> stars;
    {
      GalaxySystemIterator walk = GalaxySystemIterator::Start(filter);
      // The state is tested besides Advance's result, so Current is read only while the walk has
      // not ended.
      while (walk.Advance() && walk.State() != GalaxySystemIterator::kEnded) {
        stars.push_back(walk.Current());
        walk.Next();
      }
    }
    // Nothing else destroys an object made in raw storage, so the destructor is called by hand.
    // The inner block has already ended the iterator, which was started on this filter.
    filter->~SphereSystemFilter();
    return stars;
  }

  map_test::StandInGalaxyServices galaxy_;
  std::string path_;
};

TEST_F(SurveysTest, SearchResultsAreWrittenInTheirFormAndTakenOffTheList) {
  std::vector<PathSurveyRecord> records(3);
  records[0].startName = "Sol";
  records[0].endName = "Procyon";
  records[0].found = true;
  records[0].pathLength = 12.5f;
  records[0].waypoints = 2;
  records[0].beyond = 1.0855f;
  records[0].percentage = 9.5f;
  // The expected lengths follow from the end points: (0,0,0) to (3,4,0) is 5, and from there 7.5
  // along z is 7.5, together the 12.5 set as the path length above.
  records[0].segments.push_back({oVector4(0, 0, 0, 0), oVector4(3, 4, 0, 0), oStringA("Sol"), oStringA("Luyten")});
  records[0].segments.push_back(
      {oVector4(3, 4, 0, 0), oVector4(3, 4, 7.5f, 0), oStringA("Luyten"), oStringA("Procyon")});
  records[1].startName = "Sol";
  records[1].endName = "Betelgeuse";
  records[2].endName = "Sirius";  // an empty start name prints as nothing
  // The list goes in by pointer because a successful write empties it, while the failed write at
  // the end must leave its record in place.
  ASSERT_TRUE(WritePathSurveyResults(path_.c_str(), &records));
  EXPECT_TRUE(records.empty());
  // A record without a path stops after "Path found: 0" and closes with dashes and a space. A
  // found one adds waypoints, segments and lengths and closes with dashes alone. Three decimals
  // turn 1.0855 into 1.086.
  EXPECT_EQ(ReadAll(path_),
            "Results of Galaxy Map Search Utility"
            "--------\n Start star: Sol \n End star: Procyon \n Path found: 1 \n Number of waypoints: 2\n******"
            "Sol -- Luyten: 5.000 LY\nLuyten -- Procyon: 7.500 LY\n"
            "******\n Path length (LY): 12.500 \n Distance beyond straight line (LY): 1.086 \n Percentage beyond "
            "straight line (percent): 9.500 \n--------"
            "--------\n Start star: Sol \n End star: Betelgeuse \n Path found: 0\n-------- "
            "--------\n Start star:  \n End star: Sirius \n Path found: 0\n-------- "
            "End of Galaxy Map Search Utility Results");

  std::vector<PathSurveyRecord> kept(1);
  EXPECT_FALSE(WritePathSurveyResults("/nonexistent-folder/x.log", &kept));
  EXPECT_EQ(kept.size(), 1u);
}

// The flood fill as a plain recursion over the same ordered set, and the
// island loop around it.
struct RecursiveInkBlot {
  float radius;
  uint32_t limit;
  // Despite its name this holds the stars not yet placed on an island. The address order matters,
  // as it decides both the order of the output and which star a random index picks.
  std::map<uint64_t, SystemRequestRef> visited;

  // A null seed floods from the zero position. Stars count as reached when strictly closer than
  // the radius.
  void Flood(const SystemRequestRef& seed, std::vector<SystemRequestRef>* island) {
    const oVector4 p = seed ? seed.GetPosition() : oVector4::Zero();
    // The reach is copied before any recursion, because the deeper calls erase from the map and
    // would invalidate an iterator held over it.
    std::vector<SystemRequestRef> reach;
    for (const auto& e : visited)
      if (Length3f(e.second.GetPosition() - p) < radius) reach.push_back(e.second);
    for (const SystemRequestRef& f : reach) {
      // Once the island is full, every level of the recursion returns at this check, so with a
      // limit of 5 the remaining stars wait for a later seed.
      if (island->size() >= limit) return;
      const auto it = visited.find(f.GetAddress().Value());
      // A deeper call may already have taken this star, since the copied reach is not updated.
      if (it == visited.end()) continue;
      island->push_back(f);
      visited.erase(it);
      Flood(f, island);
    }
  }
  std::string Run() {
    std::string out;
    SystemRequestRef seed;
    for (uint32_t n = 1; !visited.empty(); ++n) {
      std::vector<SystemRequestRef> island;
      Flood(seed, &island);
      seed.Release();
      if (!visited.empty()) {
        auto it = visited.begin();
        // The seed stays in the map and is placed by the next Flood, at distance 0 from itself.
        // That takes a radius above 0 and a limit of at least 1; otherwise this loop would not
        // end. A number is drawn only while stars remain, so the count of draws is part of what is
        // compared.
        std::advance(it, RandomIntRange(0, static_cast<int32_t>(visited.size()) - 1));
        seed = it->second;
      }
      out += "Island #" + std::to_string(n) + " contains " + std::to_string(island.size()) + " points\n";
      for (const SystemRequestRef& m : island) out += std::string(m.GetName().Text()) + "\n";
      out += "\n";
    }
    return out + "End of Galaxy Map Ink Blot Utility Results";
  }
};

TEST_F(SurveysTest, InkBlotIslandsMatchTheRecursiveFloodFill) {
  const std::vector<SystemRequestRef> stars = Around(40.0f);
  ASSERT_GT(stars.size(), 20u);
  struct Case {
    float radius;
    uint32_t limit;
  };
  // The cases cover a short reach, a longer one, the same reach cut off at 5 stars, and 80, twice
  // the radius the stars were gathered from.
  const Case cases[] = {{6.0f, 100000}, {12.0f, 100000}, {12.0f, 5}, {80.0f, 100000}};
  for (const Case& c : cases) {
    InkBlotSurvey survey;
    survey.radius = c.radius;
    survey.islandLimit = c.limit;
    RecursiveInkBlot reference{c.radius, c.limit, {}};
    for (const SystemRequestRef& s : stars) {
      survey.Add(s, nullptr);
      reference.visited.emplace(s.GetAddress().Value(), s);
    }
    ASSERT_EQ(survey.Collected(), reference.visited.size());
    // Both runs draw from the one global generator, so it is set back to the same seed before
    // each. One draw more or fewer on either side would pick other seeds and change the islands.
    SeedGlobalRandom(7);
    const std::string expected = reference.Run();
    SeedGlobalRandom(7);
    SurveyFile out;
    ASSERT_TRUE(out.Open(path_.c_str()));
    // WriteIslands closes the file itself, so the text can be read back straight away, and it uses
    // up the collected stars.
    survey.WriteIslands(out, nullptr);
    EXPECT_FALSE(out.IsOpen());
    EXPECT_EQ(ReadAll(path_), expected) << c.radius << " " << c.limit;
    EXPECT_EQ(survey.Collected(), 0u);
  }
}

TEST_F(SurveysTest, LoneStarsZeroRadiusAndTheDataFilter) {
  // One star: the first round floods from the galaxy's corner and finds
  // nothing, the second takes the star as its seed.
  {
    InkBlotSurvey survey;
    survey.radius = 5.0f;
    survey.Add(Named("Betelgeuse"), nullptr);
    survey.Add(Named("Betelgeuse"), nullptr);  // collected once
    EXPECT_EQ(survey.Collected(), 1u);
    SurveyFile out;
    ASSERT_TRUE(out.Open(path_.c_str()));
    survey.WriteIslands(out, nullptr);
    EXPECT_EQ(ReadAll(path_),
              "Island #1 contains 0 points\n\nIsland #2 contains 1 points\nBetelgeuse\n\n"
              "End of Galaxy Map Ink Blot Utility Results");
  }
  // A radius of 0 reaches nothing, not even the seed itself: each seed
  // makes an island of its own and the loop ends.
  {
    InkBlotSurvey survey;
    for (const char* name : {"Sol", "Sirius", "Procyon"}) survey.Add(Named(name), nullptr);
    SurveyFile out;
    ASSERT_TRUE(out.Open(path_.c_str()));
    survey.WriteIslands(out, nullptr);
    // Three stars give four islands, because the first round has no seed and its empty island is
    // counted too.
    EXPECT_EQ(survey.Islands(), 4u);
    const std::string text = ReadAll(path_);
    EXPECT_NE(text.find("Island #4 contains 1 points\n"), std::string::npos);
    EXPECT_EQ(text.find("Island #5"), std::string::npos);
  }
  // The data filter keeps only systems with a population.
  {
    Meta meta;
    SystemMetaData inhabited;
    inhabited.population = 5000;
    // Sol has a population, Sirius a record left at its defaults and Procyon no record, so only
    // Sol passes.
    meta.records[Named("Sol").GetAddress().Value()] = inhabited;
    meta.records[Named("Sirius").GetAddress().Value()] = SystemMetaData();
    InkBlotSurvey survey;
    survey.dataOnly = true;
    survey.radius = 20.0f;
    for (const char* name : {"Sol", "Sirius", "Procyon"}) survey.Add(Named(name), &meta);
    EXPECT_EQ(survey.Collected(), 1u);
  }
}

TEST_F(SurveysTest, TheEconomySurveyWidensItsShellUntilAllFourAreFound) {
  const SystemRequestRef sol = Named("Sol");
  std::vector<SystemRequestRef> near;
  // 9.9 keeps the neighbours inside the first shell: ten shells reach 100 LY, so each is 10 LY
  // wide. Sol itself is left out, as it is the system being surveyed.
  for (const SystemRequestRef& s : Around(9.9f))
    if (s.GetAddress().Value() != sol.GetAddress().Value()) near.push_back(s);
  ASSERT_GE(near.size(), 4u);
  Meta meta;
  SystemMetaData solMeta;
  solMeta.primaryEconomy = 7;
  meta.records[sol.GetAddress().Value()] = solMeta;
  std::string fields[4];
  for (int k = 0; k < 4; ++k) {
    SystemMetaData m;
    // The four neighbours get economies 2 to 5 in walk order, and the fields are expected in
    // economy order, whatever their distances. Sol's own 7 lies outside that range and cannot fill
    // a field.
    m.primaryEconomy = 2 + k;
    meta.records[near[k].GetAddress().Value()] = m;
    fields[k] = oStringA::FromFormat("\"%s\",%.2f", near[k].GetName().Text(),
                                     static_cast<double>(Length3f(near[k].GetPosition() - sol.GetPosition())))
                    .Text();
  }
  const oVector4 p = sol.GetPosition();
  const std::string solLine =
      std::string(oStringA::FromFormat("Sol,%.2f,%.2f,%.2f,$economy_%s;,", static_cast<double>(p.x()),
                                       static_cast<double>(p.y()), static_cast<double>(p.z()), GetEconomyName(7).Text())
                      .Text());

  EconomySurvey survey;
  survey.systems = {sol};
  SurveyFile out;
  ASSERT_TRUE(out.Open(path_.c_str()));
  EXPECT_FALSE(survey.Step(*galaxy_.access, &meta, out));  // one shell, and the list is done
  EXPECT_FALSE(out.IsOpen());
  EXPECT_EQ(ReadAll(path_), solLine + fields[0] + "," + fields[1] + "," + fields[2] + "," + fields[3] + "\n");

  // Without economy 5 anywhere: ten shells, then the line with its gap.
  meta.records.erase(near[3].GetAddress().Value());
  // The same survey object is used again, so the ten steps below also show that it starts over
  // from the first shell.
  survey.systems = {sol};
  ASSERT_TRUE(out.Open(path_.c_str()));
  // Counting starts at 1 because the last Step returns false and never enters the body: nine true
  // results and one false make ten.
  int steps = 1;
  while (survey.Step(*galaxy_.access, &meta, out)) {
    ++steps;
    ASSERT_LE(steps, 10);
  }
  EXPECT_EQ(steps, 10);
  // The notice comes before the system's line, and the missing economy leaves its field empty
  // after the last comma.
  EXPECT_EQ(ReadAll(path_), "Sol could not find all economy types within 100LY \n" + solLine + fields[0] + "," +
                                fields[1] + "," + fields[2] + ",\n");
  // With the list used up, another Step has nothing to do and returns false.
  EXPECT_FALSE(survey.Step(*galaxy_.access, &meta, out));
}

}  // namespace map_surveys_test
