// Overlay2D: the renderer's two-dimensional overlay. It draws a texture as
// a quad over the frame, in one of two placement forms; neither returns
// anything. Both take the quad's lower and upper corners in normalised
// device coordinates (the screen spans -1 to 1 on both axes), the
// texture's lower and upper corners in texture coordinates, the texture,
// a 4-by-4 transform and a four-vector; the first form also takes two
// flags.
//
// Minimal declaration for the renderer to implement, registered as a
// service under its name. Render phase.
#pragma once

#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

class o3dTexture;

class Overlay2D {
 public:
  static constexpr const char* kInterfaceName = "Overlay2D";

  virtual void Draw(const float lower[2], const float upper[2], const float textureLower[2],
                    const float textureUpper[2], o3dTexture* texture, const oMatrix44& transform,
                    const oVector4& vector, bool firstFlag, bool secondFlag) = 0;
  virtual void DrawPlaced(const float lower[2], const float upper[2], const float textureLower[2],
                          const float textureUpper[2], o3dTexture* texture, const oMatrix44& transform,
                          const oVector4& vector) = 0;

 protected:
  ~Overlay2D() = default;
};
