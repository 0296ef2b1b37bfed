// The in-flight sky renderer's own rules: the star-appearance values the
// skybox star layers read, the direction and size the sky's shaders are
// given for each black hole and local star, the drawn size of a black hole
// seen from the player's ship, and the brightness of a lit body (how much
// of it the system's stars light as the viewer sees it).
//
// Plain data and functions; the renderer's update thread.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "game/interfaces/black_hole_list.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

namespace skybox_galaxy {

inline constexpr float kSizeCap = 6.1f;
inline constexpr double kSunRadiusMetres = 6.955e7;
inline constexpr uint32_t kBlackHoleKind = 41;
inline constexpr uint32_t kSupermassiveBlackHoleKind = 42;
inline constexpr uint32_t kSkyRecords = 3;

// 2 atan2(3.4775e8, 1.495978707e11): a 3.4775e8 m radius seen from one
// astronomical unit.
double BlackHoleMinimumSize();

// Twenty values for the skybox star blocks.
struct StarAppearance {
  std::array<float, 20> values = {0, 0, 0,    0,    0,       0,       0,       0,         0,    0,
                                  0, 0, 3.0f, 0.0f, 0.0548f, 0.3333f, 0.2497f, 0.666667f, 0.0f, 1.0f};
  // The settings record's twelve values go to values 1-8, 20, 9, 10 and 11
  // (counting from 1); value 12 is kept; 13-19 take the fixed glow, halo,
  // spike and ring values.
  void Apply(const std::array<float, 12>& settings);
  float Twelfth() const { return values[11]; }
};

struct LocalStarRecord {
  uint8_t active = 0;
  oVector4 directionSize = oVector4(0.0f, 0.0f, 0.0f, -1.0f);
  float extra[2] = {0.0f, 0.0f};
  uint32_t words[3] = {0, 0, 0};
};

// What the shaders are told of record `index`: (0, 0, 0, 0) past the three
// records, (-1, -1, -1, -1) for an inactive one, else its four floats.
oVector4 BlackHoleDirectionAndSize(const IBlackHoleList& list, uint32_t index);
oVector4 LocalStarDirectionAndSize(const std::vector<LocalStarRecord>& records, uint32_t index);

// A black hole's (direction, size) from the ship: the relative position
// turned by the galaxy orientation, and the angular size of its radius R
// (kinds 41 and 42: at least the minimum size) or of the larger of R and
// the Sun's radius (other kinds), times k, at most 6.1.
oVector4 BlackHoleView(const oMatrix33& orientation, oVector4 relative, double distanceMetres, uint32_t kind,
                       float sizeFactor, double radiusMetres);

// Where the ship sees a body: its position relative to the player's ship
// and its distance in metres; false when the body cannot be placed.
class IShipRelativeBodies {
 public:
  virtual bool Locate(uint64_t bodyAddress, oVector4* relative, double* distanceMetres) = 0;

 protected:
  ~IShipRelativeBodies() = default;
};

// The frame's black-hole step: every record that is active, comes from the
// current system and has a body gets its (direction, size) from the ship
// (size factor k = its density term) and ln of the distance, and is written
// to the list as the next entry. Answers the number written.
uint32_t PlaceBlackHoles(BlackHoleRecord records[kSkyRecords], const oMatrix33& orientation,
                         IShipRelativeBodies& bodies, IBlackHoleList& list);

// The part of a body lit as the viewer sees it: each star's cosine of the
// angle at the body between the star and the viewer, added while it
// exceeds the running total; at most 1. `towardsStars` are unit vectors
// from the body; none (or a body that is a star) gives 1.
float LitFraction(const std::vector<oVector4>& towardsStars, oVector4 viewer, oVector4 body);
// min(10, 5 (1 - t) + 5 - log10(q)), q = ((7.18e24 x 3.942906710827222e-8
// x X) / (l x D))^2 for the body's size value X, its distance l from the
// primary star and D from the player.
double LitBodyBrightness(double sizeValue, double distanceToPrimary, double distanceToPlayer, float litFraction);

// What the brightness of a lit body is asked from.
struct LitBodyQuery {
  bool systemReady = false;
  bool shipPresent = false;
  uint32_t bodyType = 0;  // 1 and 2 are answered
  bool bodyIsStar = false;
  double sizeValue = 0.0;
  double distanceToPrimary = 0.0;
  double distanceToPlayer = 0.0;
  std::vector<oVector4> towardsStars;  // the system's stars, unit vectors from the body
  oVector4 viewer = oVector4::Zero();
  oVector4 body = oVector4::Zero();
};
// Brightness and lit fraction 1 and 1 unless a type-2 body of a ready
// system with the ship present; false without the system or the ship and
// for types other than 1 and 2.
bool LitBody(const LitBodyQuery& query, double* brightness, float* litFraction);

}  // namespace skybox_galaxy
