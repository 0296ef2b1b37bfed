/*
 * Fills, checks, compares and converts body-relative locations. Init and SetFrame both write zero
 * into the unused fourth values, and Frame rebuilds the matching matrix, so the twelve used values
 * survive a trip through either form. Equals relies on IsSet first, because an unset location
 * normally holds NaN.
 */
#include "galaxy/systems/body_frame_location.h"

#include <cmath>
#include <limits>

#include "galaxy/systems/star_system.h"

BodyFrameLocation::BodyFrameLocation() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  position[0] = nan;
  position[1] = nan;
  position[2] = nan;
  position[3] = 0.0;
}

void BodyFrameLocation::Init(uint32_t addressLow, uint32_t addressHigh, const double positionIn[3],
                             const double rotationVector[3]) {
  // Widened before the shift, since shifting a 32-bit value by 32 is undefined. High 0x00800000
  // with low 5 gives body id 1 in system 5.
  bodyAddress = (static_cast<uint64_t>(addressHigh) << 32) | addressLow;
  const oMatrix44d rotation =
      oQuaternionD::FromRotationVector({rotationVector[0], rotationVector[1], rotationVector[2]}).ToMatrix();
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) orientation[r][c] = rotation.rows[r][c];
    orientation[r][3] = 0.0;
  }
  for (int i = 0; i < 3; ++i) position[i] = positionIn[i];
  position[3] = 0.0;
}

bool BodyFrameLocation::IsSet() const {
  if (bodyAddress == 0) return false;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      if (!std::isfinite(orientation[r][c])) return false;
    }
  }
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(position[i])) return false;
  }
  return true;
}

bool BodyFrameLocation::Equals(const BodyFrameLocation& other) const {
  const bool set = IsSet();
  const bool otherSet = other.IsSet();
  // Without this, two default locations would differ, as NaN never equals NaN. One set and one
  // unset are unequal; two unset ones match even with different addresses.
  if (!set || !otherSet) return set == otherSet;
  if (bodyAddress != other.bodyAddress) return false;
  for (int i = 0; i < 3; ++i) {
    if (position[i] != other.position[i]) return false;
  }
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      if (orientation[r][c] != other.orientation[r][c]) return false;
    }
  }
  return true;
}

oMatrix44d BodyFrameLocation::Frame() const {
  // Zeroed first, so the fourth column ends as 0, 0, 0, 1 with the position in row 3.
  oMatrix44d frame{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) frame.rows[r][c] = orientation[r][c];
  }
  for (int i = 0; i < 3; ++i) frame.rows[3][i] = position[i];
  frame.rows[3][3] = 1.0;
  return frame;
}

void BodyFrameLocation::SetFrame(const oMatrix44d& frame) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) orientation[r][c] = frame.rows[r][c];
    orientation[r][3] = 0.0;
  }
  for (int i = 0; i < 3; ++i) position[i] = frame.rows[3][i];
  position[3] = 0.0;
}

oVector3d BodyFrameLocation::RotationVector() const { return Frame().ToRotationVector(); }

BodyReference BodyFrameLocation::ToReference() const { return BodyReference(Body(), Frame()); }

BodyFrameLocation BodyFrameLocation::FromReference(const BodyReference& reference) {
  BodyFrameLocation location;
  location.bodyAddress = reference.address;
  location.SetFrame(reference.frame);
  return location;
}
