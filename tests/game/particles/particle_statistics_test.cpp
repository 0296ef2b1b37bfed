/*
 * Compares the particle service's text reports, line by line, with strings built from the same
 * formats. Tests create handles by effect name, run frames where live particles are wanted, and
 * then print into a recording panel or ask for the summary line. Expected particle counts are read
 * from the instances after the last frame, so no frame may run between taking them and printing.
 * The sort and filter settings live in the service and are set again for each case. Handles from
 * CreateHandle are released at the end of the test.
 */
#include "engine/particles/particle_block_pool.h"
#include "engine/particles/particle_system.h"
#include "tests/game/particles/location_particles_fixture.h"

namespace {

using ParticleStatisticsTest = LocationParticlesFixture;

// A count is padded to 8 digits plus two spaces, which matches the 10 character column titles in
// the header.
std::string Row(const char* name, unsigned instances, unsigned emitting, unsigned particles) {
  return oStringA::FromFormat("%-64s|%8u  |%8u  |%8u  |", name, instances, emitting, particles).Text();
}

std::string Header() {
  return oStringA::FromFormat("%-64s|%-10s|%-10s|%-10s|", "Effect Name", "#Instances", "#Emitting", "#Particles")
      .Text();
}

TEST_F(ParticleStatisticsTest, AnEmptyLocationPrintsTheHeaderAndZeroTotals) {
  RecordingPanel panel;
  service_->PrintStatistics(&panel);
  EXPECT_EQ(panel.lines, (std::vector<std::string>{Header(), Row("Totals", 0, 0, 0)}));
}

// Names compare without regard to case: by character code "alpha" would come after "Zulu". For the
// count columns direction 0 puts the largest first, while for names it means ascending.
TEST_F(ParticleStatisticsTest, RowsGroupByNameAndSortAsTheSettingsSay) {
  Load(Simple(20, 0.5f), "alpha");
  Load(Simple(20, 0.2f), "Zulu");
  std::vector<LocationParticle*> held;
  for (const char* name : {"Loop", "alpha", "Zulu", "Loop", "Missing"})
    held.push_back(service_->CreateHandle(name, ""));
  for (LocationParticle* h : held) h->SetEmitting(true);
  Frame();
  Frame();
  // "Zulu" stops and plays out while still held: an instance, not emitting.
  held[2]->SetEmitting(false);
  // The instance is read right after the frames above, since a new handle is pending until then.
  // The 200 frame cap keeps an effect that never ends from hanging the test.
  for (int k = 0; k < 200 && !held[2]->instance->IsFinished(); ++k) Frame();
  ASSERT_TRUE(held[2]->instance->IsFinished());
  const uint32_t loop = held[0]->instance->CountParticles(false) + held[3]->instance->CountParticles(false);
  const uint32_t alpha = held[1]->instance->CountParticles(false);
  ASSERT_GT(loop, 0u);
  struct Case {
    uint32_t column;
    uint8_t direction;
    std::vector<std::string> rows;
  };
  // "Missing" has no effect to play but its handle still counts as one instance, so the totals are
  // 5 instances and 3 emitting.
  const std::vector<std::string> byName = {Row("alpha", 1, 1, alpha), Row("Loop", 2, 2, loop), Row("Missing", 1, 0, 0),
                                           Row("Zulu", 1, 0, 0)};
  const Case cases[] = {
      {0, 0, byName},
      {0, 1, {byName[3], byName[2], byName[1], byName[0]}},
      {1, 0, {byName[1], byName[0], byName[2], byName[3]}},  // ties by name
      {1, 1, {byName[3], byName[2], byName[0], byName[1]}},
      {2, 0, {byName[1], byName[0], byName[2], byName[3]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column * 10 + c.direction);
    service_->statistics.sortColumn = c.column;
    service_->statistics.sortDirection = c.direction;
    RecordingPanel panel;
    service_->PrintStatistics(&panel);
    std::vector<std::string> expected = {Header(), Row("Totals", 5, 3, loop + alpha)};
    expected.insert(expected.end(), c.rows.begin(), c.rows.end());
    EXPECT_EQ(panel.lines, expected);
  }
  for (LocationParticle* h : held) h->ReleaseHolder();
}

TEST_F(ParticleStatisticsTest, FiltersDropRowsButNeverTheTotals) {
  std::vector<LocationParticle*> held;
  for (const char* name : {"Loop", "Loop", "Burst"}) held.push_back(service_->CreateHandle(name, ""));
  service_->ReleasePass();
  using F = ParticleStatisticsSettings;
  struct Case {
    uint32_t flags;
    uint32_t limit;
    std::vector<oStringA> names;
    std::vector<std::string> rows;
  };
  const std::string burst = Row("Burst", 1, 0, 0);
  const std::string loop = Row("Loop", 2, 0, 0);
  // Conditions must all hold: "oop" matches just "Loop", whose two instances exceed the limit of
  // 1, so no row is left. A name filter with an empty list matches nothing, and "OOP" finds "Loop"
  // because case is ignored.
  const Case cases[] = {
      {F::kInstancesAtLeast, 2, {}, {loop}},
      {F::kInstancesAtMost, 1, {}, {burst}},
      {F::kNameContains, 0, {}, {}},
      {F::kNameContains, 0, {oStringA("OOP")}, {loop}},
      {F::kNameContains | F::kInstancesAtMost, 1, {oStringA("oop")}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    service_->statistics.filterFlags = c.flags;
    service_->statistics.instancesLimit = c.limit;
    service_->statistics.nameFilters = c.names;
    RecordingPanel panel;
    service_->PrintStatistics(&panel);
    // The totals stay at 3 instances in each case, even where both rows are filtered out.
    std::vector<std::string> expected = {Header(), Row("Totals", 3, 0, 0)};
    expected.insert(expected.end(), c.rows.begin(), c.rows.end());
    EXPECT_EQ(panel.lines, expected);
  }
  for (LocationParticle* h : held) h->ReleaseHolder();
}

TEST_F(ParticleStatisticsTest, TheSummaryLineCountsHandlesPendingInstancesEmittingParticlesAndBlocks) {
  ParticleBlockPool* pool = Particles::Pool();
  ASSERT_NE(pool, nullptr);
  // The block counts are read from the pool when this is called, so the expected line has to be
  // built with no frame between it and the summary.
  auto line = [&](unsigned handles, unsigned pending, unsigned instances, unsigned emitting, unsigned particles) {
    return std::string(oStringA::FromFormat("Particles: handles %u (pending %u), instances %u, emitting %u, "
                                            "particles %u, blocks %u/%u",
                                            handles, pending, instances, emitting, particles, pool->Used(),
                                            pool->Total())
                           .Text());
  };
  EXPECT_EQ(service_->SummaryLine().Text(), line(0, 0, 0, 0, 0));
  // Two emitting loops, a stopped one, a missing effect (a handle without
  // an instance) and one still pending.
  std::vector<LocationParticle*> held;
  for (const char* name : {"Loop", "Loop", "Loop", "Missing"}) held.push_back(service_->CreateHandle(name, ""));
  for (LocationParticle* h : held) h->SetEmitting(true);
  held[2]->SetEmitting(false);
  Frame();
  Frame();
  // Made after the last frame, this handle is still pending and adds to the handle count but not
  // to the instances.
  held.push_back(service_->CreateHandle("Loop", ""));
  const uint32_t particles = held[0]->instance->CountParticles(false) + held[1]->instance->CountParticles(false) +
                             held[2]->instance->CountParticles(false);
  ASSERT_GT(particles, 0u);
  ASSERT_GT(pool->Used(), 0u);
  // Five handles: three loops with instances, the missing effect and the pending one. The stopped
  // loop is left out of the emitting count, but its particles are part of the sum.
  EXPECT_EQ(service_->SummaryLine().Text(), line(5, 1, 3, 2, particles));
  for (LocationParticle* h : held) h->ReleaseHolder();
}

}  // namespace
