// The dark nebula piece tables: the twelve lengths in set-up order, values
// inside their range in 16-byte slots, the known shape pairings, more
// pieces in higher modes, and the shapes found by their model names; the
// shapes' particles: one per piece with its size factor, inside the
// shape's bounds, the fixed leading particles where they are given.
#include "game/galaxymap/dark_nebula_pieces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace dark_nebula_pieces_test {
namespace {

using dark_nebulae::Shape;

// Checks the constant piece and particle tables through their lookups, with no device or game
// state. The tables are first read by flat index, then by shape and mode, and last the particles
// of each shape and mode are matched by index against the same piece table. An index or mode past
// the end must give an empty table, which the tests probe with table 12 and mode 3.
TEST(DarkNebulaPieces, TablesHoldTheirPiecesInsideTheRange) {
  const size_t lengths[dark_nebulae::kTables] = {26, 30, 19, 39, 7, 10, 7, 14, 12, 15, 10, 20};
  float smallest = 2.0f, largest = 0.0f;
  for (size_t t = 0; t < dark_nebulae::kTables; ++t) {
    SCOPED_TRACE(t);
    const auto table = dark_nebulae::Table(t);
    EXPECT_EQ(table.size(), lengths[t]);
    for (const dark_nebulae::PieceValue& piece : table) {
      smallest = std::min(smallest, piece.value);
      largest = std::max(largest, piece.value);
    }
  }
  // Equality, not a bound: some piece must sit exactly on each limit, so changing a table's
  // extreme value means changing its constant too.
  EXPECT_EQ(smallest, dark_nebulae::kSmallestPiece);
  EXPECT_EQ(largest, dark_nebulae::kLargestPiece);
  EXPECT_TRUE(dark_nebulae::Table(12).empty());
}

TEST(DarkNebulaPieces, ShapesTakeATablePerModeWithMorePiecesHigher) {
  struct Case {
    const char* name;
    Shape shape;
    size_t pieces[3];  // 0: not fixed
  };
  const Case cases[] = {
      {"DarkNebulaThick", Shape::kThick, {7, 10, 19}},
      {"DarkNebulaFlat", Shape::kFlat, {0, 12, 26}},
      {"DarkNebulaTall", Shape::kTall, {0, 0, 0}},
      {"DarkNebula_Artch", Shape::kArch, {0, 0, 0}},
  };
  // Lengths can't tell tables apart, since 7 and 10 each occur twice among the twelve, so the data
  // address identifies a table.
  std::set<const dark_nebulae::PieceValue*> used;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shape shape;
    // Must stop here on failure, because the shape has no initial value and is read next.
    ASSERT_TRUE(dark_nebulae::ShapeFromName(c.name, &shape));
    EXPECT_EQ(shape, c.shape);
    // Starting from 0 also makes an empty table fail in mode 0.
    size_t previous = 0;
    for (uint32_t mode = 0; mode < dark_nebulae::kModes; ++mode) {
      const auto table = dark_nebulae::PieceTable(shape, mode);
      if (c.pieces[mode] != 0) {
        EXPECT_EQ(table.size(), c.pieces[mode]) << "mode " << mode;
      }
      EXPECT_GT(table.size(), previous) << "mode " << mode;
      previous = table.size();
      EXPECT_TRUE(used.insert(table.data()).second) << "each table serves one shape and mode";
    }
    EXPECT_TRUE(dark_nebulae::PieceTable(shape, 3).empty());
  }
  // With no address repeated, reaching the full count means no table is left without a shape and
  // mode.
  EXPECT_EQ(used.size(), dark_nebulae::kTables);
  // A bare prefix is no match, and the null output shows that a failed lookup must return without
  // writing a shape.
  EXPECT_FALSE(dark_nebulae::ShapeFromName("DarkNebula", nullptr));
  EXPECT_FALSE(dark_nebulae::ShapeFromName(nullptr, nullptr));
}

TEST(DarkNebulaPieces, ParticlesLieInsideTheirShapesBoundsWithTheirPiecesSizes) {
  // Half a unit of the third place: an extreme of 0.3314 would be given as 0.331 and lie 0.0004
  // outside it.
  constexpr float kRounding = 0.0005f;  // the bounds are given to three places
  for (Shape shape : {Shape::kTall, Shape::kArch, Shape::kFlat, Shape::kThick}) {
    const dark_nebulae::OffsetBounds b = dark_nebulae::ShapeBounds(shape);
    for (uint32_t mode = 0; mode < dark_nebulae::kModes; ++mode) {
      SCOPED_TRACE(testing::Message() << "shape " << static_cast<int>(shape) << " mode " << mode);
      const auto particles = dark_nebulae::Particles(shape, mode);
      const auto pieces = dark_nebulae::PieceTable(shape, mode);
      // The loop below indexes the pieces with the particle's index, so unequal lengths must end
      // the test.
      ASSERT_EQ(particles.size(), pieces.size());
      for (size_t i = 0; i < particles.size(); ++i) {
        const dark_nebulae::Particle& p = particles[i];
        const float o[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k) {
          EXPECT_GE(o[k], b.min[k] - kRounding) << i << " axis " << k;
          EXPECT_LE(o[k], b.max[k] + kRounding) << i << " axis " << k;
        }
        // Particle i belongs to piece i, so reordering one table without the other breaks the
        // pairing.
        EXPECT_EQ(p.size, pieces[i].value) << i;
      }
    }
    EXPECT_TRUE(dark_nebulae::Particles(shape, 3).empty());
  }
  struct Fixed {
    Shape shape;
    size_t index;
    float x, y, z;
  };
  // These are mode 0 values, compared exactly, so even a rounding of the stored coordinates fails.
  const Fixed fixed[] = {{Shape::kTall, 0, -0.3168f, 0.0328f, -0.2158f},
                         {Shape::kTall, 1, 0.0205f, 0.0332f, 0.0077f},
                         {Shape::kFlat, 0, -0.2807f, 0.3956f, 0.0539f},
                         {Shape::kFlat, 1, 0.3314f, 0.3566f, 0.0539f}};
  for (const Fixed& f : fixed) {
    const dark_nebulae::Particle& p = dark_nebulae::Particles(f.shape, 0)[f.index];
    EXPECT_EQ(p.x, f.x);
    EXPECT_EQ(p.y, f.y);
    EXPECT_EQ(p.z, f.z);
  }
}

}  // namespace
}  // namespace dark_nebula_pieces_test
