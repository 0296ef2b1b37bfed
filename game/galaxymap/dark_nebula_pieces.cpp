/*
 * Holds the piece sizes of the four shapes and derives each shape's particles from them. A shape
 * and mode select a table through kPairing, and ParticleTables makes one particle per value, with
 * an offset spread over the shape's bounds and the value as its size. Names, pairings, bounds and
 * particle tables are all indexed by the numeric value of Shape, so the enumerators and these
 * arrays must change together.
 */
#include "game/galaxymap/dark_nebula_pieces.h"

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace dark_nebulae {

namespace {

// A table's length is the number of sprites its shape draws in the mode paired with it. Reordering
// values gives sizes to other offsets, since piece i takes the i-th offset.
const PieceValue kTable0[] = {{0.3407f}, {0.2414f}, {0.4021f}, {0.3028f}, {0.2034f}, {0.3641f}, {0.2648f},
                              {0.4255f}, {0.3262f}, {0.2269f}, {0.3876f}, {0.2883f}, {0.1890f}, {0.3496f},
                              {0.2503f}, {0.4110f}, {0.3117f}, {0.2124f}, {0.3731f}, {0.2738f}, {0.4345f},
                              {0.3351f}, {0.2358f}, {0.3965f}, {0.2972f}, {0.1979f}};
const PieceValue kTable1[] = {{0.3586f}, {0.2593f}, {0.4200f}, {0.3207f}, {0.2213f}, {0.3820f}, {0.2827f}, {0.1834f},
                              {0.3441f}, {0.2448f}, {0.4055f}, {0.3062f}, {0.2069f}, {0.3675f}, {0.2683f}, {0.4289f},
                              {0.3296f}, {0.2303f}, {0.3910f}, {0.2917f}, {0.1924f}, {0.3531f}, {0.2538f}, {0.4145f},
                              {0.3151f}, {0.2158f}, {0.3765f}, {0.2772f}, {0.4379f}, {0.3386f}};
const PieceValue kTable2[] = {{0.2393f}, {0.4000f}, {0.3006f}, {0.2013f}, {0.3620f}, {0.2627f}, {0.4234f},
                              {0.3241f}, {0.2248f}, {0.3855f}, {0.2862f}, {0.1868f}, {0.3475f}, {0.2482f},
                              {0.4089f}, {0.3096f}, {0.2103f}, {0.3710f}, {0.2717f}};
const PieceValue kTable3[] = {{0.1800f}, {0.4400f}, {0.2337f}, {0.3944f}, {0.2951f}, {0.1958f}, {0.3565f}, {0.2572f},
                              {0.4179f}, {0.3185f}, {0.2192f}, {0.3799f}, {0.2806f}, {0.1813f}, {0.3420f}, {0.2427f},
                              {0.4034f}, {0.3041f}, {0.2047f}, {0.3654f}, {0.2661f}, {0.4268f}, {0.3275f}, {0.2282f},
                              {0.3889f}, {0.2896f}, {0.1903f}, {0.3509f}, {0.2516f}, {0.4123f}, {0.3130f}, {0.2137f},
                              {0.3744f}, {0.2751f}, {0.4358f}, {0.3365f}, {0.2371f}, {0.3978f}, {0.2985f}};
const PieceValue kTable4[] = {{0.1992f}, {0.3599f}, {0.2606f}, {0.4213f}, {0.3220f}, {0.2226f}, {0.3834f}};
const PieceValue kTable5[] = {{0.2841f}, {0.1847f}, {0.3454f}, {0.2461f}, {0.4068f},
                              {0.3075f}, {0.2082f}, {0.3689f}, {0.2696f}, {0.4302f}};
const PieceValue kTable6[] = {{0.3309f}, {0.2316f}, {0.3923f}, {0.2930f}, {0.1937f}, {0.3544f}, {0.2551f}};
const PieceValue kTable7[] = {{0.4158f}, {0.3164f}, {0.2171f}, {0.3778f}, {0.2785f}, {0.4392f}, {0.3399f},
                              {0.2406f}, {0.4013f}, {0.3020f}, {0.2026f}, {0.3633f}, {0.2640f}, {0.4247f}};
const PieceValue kTable8[] = {{0.3254f}, {0.2261f}, {0.3868f}, {0.2875f}, {0.1881f}, {0.3488f},
                              {0.2495f}, {0.4102f}, {0.3109f}, {0.2116f}, {0.3723f}, {0.2730f}};
const PieceValue kTable9[] = {{0.4337f}, {0.3343f}, {0.2350f}, {0.3957f}, {0.2964f}, {0.1971f}, {0.3578f}, {0.2585f},
                              {0.4192f}, {0.3199f}, {0.2205f}, {0.3812f}, {0.2819f}, {0.1826f}, {0.3433f}};
const PieceValue kTable10[] = {{0.2440f}, {0.4047f}, {0.3054f}, {0.2061f}, {0.3667f},
                               {0.2674f}, {0.4281f}, {0.3288f}, {0.2295f}, {0.3902f}};
const PieceValue kTable11[] = {{0.2909f}, {0.1916f}, {0.3522f}, {0.2529f}, {0.4136f}, {0.3143f}, {0.2150f},
                               {0.3757f}, {0.2764f}, {0.4371f}, {0.3378f}, {0.2385f}, {0.3992f}, {0.2998f},
                               {0.2005f}, {0.3612f}, {0.2619f}, {0.4226f}, {0.3233f}, {0.2240f}};

// The order must match the indices in kPairing. An entry left out would still compile and leave an
// empty span at the end.
const std::span<const PieceValue> kAll[kTables] = {kTable0, kTable1, kTable2, kTable3, kTable4,  kTable5,
                                                   kTable6, kTable7, kTable8, kTable9, kTable10, kTable11};

// Table index per shape and mode: "DarkNebulaThick" takes the tables of 7,
// 10 and 19 pieces, "DarkNebulaFlat" those of 7, 12 and 26.
constexpr size_t kPairing[4][kModes] = {
    {10, 9, 1},  // tall: 10, 15, 30 pieces
    {7, 11, 3},  // arch: 14, 20, 39
    {6, 8, 0},   // flat: 7, 12, 26
    {4, 5, 2},   // thick: 7, 10, 19
};

// Compared character by character with the template's name, spelling and underscore included; a
// nebula whose template name differs draws nothing.
constexpr const char* kShapeNames[4] = {"DarkNebulaTall", "DarkNebula_Artch", "DarkNebulaFlat", "DarkNebulaThick"};

constexpr OffsetBounds kBounds[4] = {
    {{-0.317f, -0.254f, -0.216f}, {0.281f, 0.257f, 0.481f}},
    {{-0.524f, -0.386f, -0.292f}, {0.420f, 0.526f, 0.300f}},
    {{-0.391f, -0.458f, 0.020f}, {0.331f, 0.396f, 0.077f}},
    {{-0.460f, -0.463f, -0.114f}, {0.336f, 0.187f, 0.301f}},
};

// The leading particles of the shapes' first mode that are fixed; the rest
// spread over the bounds along an additive recurrence of three irrational
// steps (every mode its own stretch of it).
struct FixedOffset {
  Shape shape;
  float offsets[2][3];
};
constexpr FixedOffset kFixed[] = {
    {Shape::kTall, {{-0.3168f, 0.0328f, -0.2158f}, {0.0205f, 0.0332f, 0.0077f}}},
    {Shape::kFlat, {{-0.2807f, 0.3956f, 0.0539f}, {0.3314f, 0.3566f, 0.0539f}}},
};
// In double, since n reaches 195 (thick, mode 2, last piece) and the whole part is thrown away: a
// float would leave fewer bits for the fraction.
constexpr double kSteps[3] = {0.7548776662466927, 0.5698402909980532, 0.4142135623730950};

struct ParticleTables {
  std::array<std::vector<Particle>, 4 * kModes> tables;

  ParticleTables() {
    for (size_t shape = 0; shape < 4; ++shape) {
      const OffsetBounds& b = kBounds[shape];
      for (uint32_t mode = 0; mode < kModes; ++mode) {
        const std::span<const PieceValue> pieces = PieceTable(static_cast<Shape>(shape), mode);
        // The same index as in Particles: thick in mode 2 is 3 * 3 + 2 = 11, the last of 12.
        std::vector<Particle>& out = tables[shape * kModes + mode];
        out.reserve(pieces.size());
        for (size_t i = 0; i < pieces.size(); ++i) {
          // Modes start 64 apart, more than the longest table's 39 pieces, so the modes of one
          // shape share no n. Shapes start only 16 apart: in mode 1 arch runs from 81 to 100 and
          // flat from 97 to 108, each scaled to its own bounds.
          const double n = static_cast<double>(i + 1 + 64 * mode + 16 * shape);
          float p[3];
          for (int k = 0; k < 3; ++k) {
            // For the first arch piece in mode 0, n is 17: u is 0.5 + 12.8329 = 13.3329, its
            // fraction 0.3329, and x is -0.524 + 0.3329 * 0.944 = -0.2097.
            double u = 0.5 + n * kSteps[k];
            u -= std::floor(u);
            p[k] = b.min[k] + static_cast<float>(u) * (b.max[k] - b.min[k]);
          }
          out.push_back({p[0], p[1], p[2], pieces[i].value});
        }
        // The fixed offsets replace just the first two positions; the sizes from the table stay.
        if (mode != 0) continue;
        for (const FixedOffset& f : kFixed) {
          if (static_cast<size_t>(f.shape) != shape) continue;
          for (size_t i = 0; i < 2 && i < out.size(); ++i) {
            out[i].x = f.offsets[i][0];
            out[i].y = f.offsets[i][1];
            out[i].z = f.offsets[i][2];
          }
        }
      }
    }
  }
};

}  // namespace

std::span<const PieceValue> Table(size_t index) {
  return index < kTables ? kAll[index] : std::span<const PieceValue>();
}

// The mode is tested before it indexes kPairing; the shape is not, so it has to be one of the four
// enumerators. Arch in mode 1 reads kPairing[1][1] = 11, which is kTable11 with its 20 values.
std::span<const PieceValue> PieceTable(Shape shape, uint32_t mode) {
  if (mode >= kModes) return {};
  return kAll[kPairing[static_cast<size_t>(shape)][mode]];
}

OffsetBounds ShapeBounds(Shape shape) { return kBounds[static_cast<size_t>(shape)]; }

std::span<const Particle> Particles(Shape shape, uint32_t mode) {
  if (mode >= kModes) return {};
  // Built by the first call with a valid mode, while other threads calling in wait. The vectors do
  // not change afterwards, so returned spans stay valid until static objects are destroyed. The
  // constructor must not call Particles, which would re-enter this initialisation.
  static const ParticleTables kTablesOfParticles;
  return kTablesOfParticles.tables[static_cast<size_t>(shape) * kModes + mode];
}

// On failure *shape keeps its value; a null shape is allowed when just the answer matters.
bool ShapeFromName(const char* name, Shape* shape) {
  if (name == nullptr) return false;
  for (size_t i = 0; i < 4; ++i) {
    if (std::strcmp(name, kShapeNames[i]) == 0) {
      if (shape != nullptr) *shape = static_cast<Shape>(i);
      return true;
    }
  }
  return false;
}

}  // namespace dark_nebulae
