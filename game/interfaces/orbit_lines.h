// The orbit-line renderer the supercruise display draws through and the
// service that makes it where there is something to draw on (none
// headless); the galaxy map's shown state is IGalaxyMapService's. Minimal
// declarations for the graphics to implement. Game thread.
#pragma once

#include <memory>

#include "game/interfaces/galaxy_map_service.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

class IOrbitLineRenderer {
 public:
  virtual ~IOrbitLineRenderer() = default;
  // The frame's ellipses start afresh.
  virtual void BeginFrame() = 0;
  // An ellipse: the unit circle carried by the matrix (rows X and Y the
  // axes, scaled; the fourth the centre), in the colour (r, g, b, a in
  // [0, 1]).
  virtual void AddEllipse(const oMatrix44& matrix, const oVector4& colour) = 0;
  // Takes the render target to draw into.
  virtual void Prepare() = 0;
  // Draws the frame's ellipses.
  virtual void Render() = 0;
};

class IOrbitLineService {
 public:
  static constexpr const char* kInterfaceName = "IOrbitLineService";
  // A renderer drawing with the material of that name; null when none can
  // be made.
  virtual std::unique_ptr<IOrbitLineRenderer> CreateOrbitLineRenderer(const char* materialName) = 0;

 protected:
  ~IOrbitLineService() = default;
};
