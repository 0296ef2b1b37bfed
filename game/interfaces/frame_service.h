// IFrameService: the galaxy model's answers about frame-relative places
// (a body's 64-bit frame key and a double transform in that body's frame)
// that AI cruise flight needs: how far apart two places are, where a place
// lies in the scene (the space the ship's own transform is given in), and
// the bodies of the star system a frame key belongs to. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "galaxy/systems/body_frame_location.h"
#include "src/core/maths/vector.h"

// One body of a star system as cruise flight steers around it: its kind
// code, its centre in the scene and its radius (m).
struct FrameBody {
  uint32_t kind = 0;
  oVector4 centre = oVector4::Zero();
  float radius = 0.0f;
};

class IFrameService {
 public:
  static constexpr const char* kInterfaceName = "IFrameService";

  // The straight-line distance between two places, in metres.
  virtual double DistanceBetween(const BodyFrameLocation& a, const BodyFrameLocation& b) const = 0;
  // The place's position in the scene; false when the place is in no
  // known frame.
  virtual bool PositionInScene(const BodyFrameLocation& place, oVector4* out) const = 0;
  // The bodies of the star system of the frame key (none when unknown).
  virtual void GetSystemBodies(uint64_t frameKey, std::vector<FrameBody>* out) const = 0;

 protected:
  ~IFrameService() = default;
};
