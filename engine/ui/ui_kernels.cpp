/*
 * Runs the UI's techniques on the CPU, as one vertex and one pixel function for each, registered
 * under names built from the technique number. The vertex side reads its entry's block of matrices
 * and colour terms from the constants and passes the results on in the Output slots. The pixel
 * side picks the fill by technique, reads those slots one lower, and finishes with the fade, the
 * colour transform and a clamp. A technique's row in kShapes and its case in UIPixel must agree on
 * what the vertices carry.
 */
#include "engine/ui/ui_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/ui/ui_shader_set.h"
#include "platform/d3d11/sd3d_kernels.h"

namespace {

// What a technique's vertices carry and how many texture matrices its
// entries hold. Vertex inputs come in the effects' order: position, the
// vertex colour (when carried), the factors, the instance index, the
// texture coordinates (when carried).
struct TechniqueShape {
  bool colour;
  bool uv;
  uint32_t textures;
};

// Indexed by technique number, so the order matters. Row 9, for example, is {true, false, 1}, and
// case 9 of UIPixel reads a vertex colour and the coordinates of one texture.
constexpr TechniqueShape kShapes[kUITechniqueCount] = {
    {false, false, 0}, {false, false, 0}, {false, false, 0}, {true, false, 0},  {true, false, 0},
    {false, false, 1}, {false, false, 1}, {false, false, 1}, {false, false, 1}, {true, false, 1},
    {true, false, 1},  {false, false, 2}, {false, false, 2}, {false, true, 0},  {false, true, 0},
    {false, true, 0},  {true, true, 0},   {true, true, 0},   {true, true, 0},   {true, true, 0},
};

constexpr uint32_t kMaxEntries = 10;

// Vertex outputs after the position.
enum Output : uint32_t { kColour = 1, kTexCoords = 2, kMultiply = 3, kAdd = 4, kFactors = 5 };

// Register-file byte `at` of a stage, from the two buffers the effect layer
// splits it into.
float RegisterFloat(const sd3d::KernelInputs& inputs, uint32_t ownStart, uint32_t at) {
  // With ownStart at 64, byte 60 is read from buffer 1 at offset 60 and byte 64 from buffer 0 at
  // offset 0.
  uint32_t size = 0;
  const uint8_t* bytes = nullptr;
  uint32_t offset = at;
  if (at < ownStart) {
    bytes = inputs.Constants(1, &size);
  } else {
    bytes = inputs.Constants(0, &size);
    offset = at - ownStart;
  }
  float value = 0.0f;
  // A missing buffer or a read past its end gives 0. The sum is made in 64 bits so that a very
  // large offset cannot wrap round and pass the check.
  if (bytes != nullptr && uint64_t{offset} + 4 <= size) std::memcpy(&value, bytes + offset, 4);
  return value;
}

// Applies two matrix rows to the point (x, y, 0, 1), so elements 2 and 6 drop out and elements 3
// and 7 are the translation.
void Transform(const float* m, float x, float y, float* outX, float* outY) {
  *outX = m[0] * x + m[1] * y + m[3];
  *outY = m[4] * x + m[5] * y + m[7];
}

void UIVertex(const TechniqueShape& shape, uint32_t ownStart, const sd3d::KernelInputs& inputs, const float (*in)[4],
              float (*out)[4]) {
  // Walks the inputs in order, because each optional one moves those after it: with a colour the
  // factors are input 2 and the instance input 3, without one they are inputs 1 and 2.
  uint32_t next = 1;
  const float* colour = shape.colour ? in[next++] : nullptr;
  const float* factors = in[next++];
  const float* instance = in[next++];
  const float* uv = shape.uv ? in[next++] : nullptr;
  // The batch byte arrives scaled to 0..1, so 3/255 has to be rounded back to 3. A factor of 1.0
  // becomes 255, which is out of range and turns into batch 0.
  uint32_t batch = static_cast<uint32_t>(std::lround(std::clamp(factors[3], 0.0f, 1.0f) * 255.0f));
  if (batch >= kMaxEntries) batch = 0;
  const uint32_t entry =
      std::min<uint32_t>(batch + static_cast<uint32_t>(std::max(0.0f, instance[0])), kMaxEntries - 1);
  // 16 floats without textures, 24 with one and 32 with two, which just fills the block array; a
  // shape with more textures needs a larger one. For one texture, entry 2 starts at float 48,
  // which is byte 192.
  const uint32_t floats = (shape.textures + 2) * 8;
  float block[32] = {};
  for (uint32_t i = 0; i < floats; ++i) block[i] = RegisterFloat(inputs, ownStart, (entry * floats + i) * 4);
  float x = 0, y = 0;
  Transform(block, in[0][0], in[0][1], &x, &y);
  out[0][0] = x, out[0][1] = y, out[0][2] = 0.0f, out[0][3] = 1.0f;
  for (int c = 0; c < 4; ++c) {
    out[kColour][c] = colour != nullptr ? colour[c] : 1.0f;
    out[kMultiply][c] = block[8 + c];
    out[kAdd][c] = block[12 + c];
    out[kFactors][c] = factors[c];
  }
  if (uv != nullptr) {
    out[kTexCoords][0] = uv[0], out[kTexCoords][1] = uv[1];
  }
  // The first texture's coordinates go into components 0 and 1, the second's into 2 and 3. Shapes
  // that carry their own coordinates have no texture matrices, so this loop does not overwrite
  // them.
  for (uint32_t t = 0; t < shape.textures; ++t) {
    Transform(block + 16 + 8 * t, in[0][0], in[0][1], &out[kTexCoords][2 * t], &out[kTexCoords][2 * t + 1]);
  }
}

// A plane's value: alpha-only textures keep it in alpha.
float Plane(const sd3d::KernelInputs& inputs, uint32_t slot, float u, float v) {
  float texel[4];
  inputs.Sample(slot, slot, u, v, texel);
  return texel[3];
}

// Reads luma and the two chroma planes from slots 0 to 2, and alpha from slot 3 when asked. Luma
// of 16/255 with both chroma planes at 0.5 gives black, and 235/255 gives nearly 1. Results can
// leave the range 0..1; UIPixel clamps them after the colour transform.
void FromYUV(const sd3d::KernelInputs& inputs, float u, float v, bool alpha, float out[4]) {
  const float y = 1.164f * (Plane(inputs, 0, u, v) - 16.0f / 255.0f);
  const float cb = Plane(inputs, 1, u, v) - 0.5f, cr = Plane(inputs, 2, u, v) - 0.5f;
  out[0] = y + 1.596f * cr;
  out[1] = y - 0.392f * cb - 0.813f * cr;
  out[2] = y + 2.017f * cb;
  out[3] = alpha ? Plane(inputs, 3, u, v) : 1.0f;
}

bool UIPixel(uint32_t technique, uint32_t ownStart, const sd3d::KernelInputs& inputs, const float (*in)[4],
             float (*out)[4]) {
  // Pixel inputs are the vertex outputs after the position.
  const float* vertexColour = in[kColour - 1];
  // Filled by the vertex side either from the vertex's own coordinates or through the texture
  // matrices, so the fills below need not know which.
  const float* coords = in[kTexCoords - 1];
  const float* factors = in[kFactors - 1];
  float c[4] = {0, 0, 0, 0};
  float texel[4], second[4];
  switch (technique) {
    case 0:  // no fill
      break;
    case 1:  // masks write the stencil only
      c[0] = c[1] = c[2] = c[3] = 1.0f;
      break;
    case 2:
      for (uint32_t i = 0; i < 4; ++i) c[i] = RegisterFloat(inputs, ownStart, 4 * i);
      break;
    case 3:
    case 4:
      std::memcpy(c, vertexColour, sizeof(c));
      break;
    case 5:
    case 6:
      FromYUV(inputs, coords[0], coords[1], technique == 6, c);
      break;
    case 7:
    case 8:
    case 15:
      inputs.Sample(0, 0, coords[0], coords[1], c);
      break;
    case 9:
    case 10:
      // The vertex colour towards the texture by the blend factor.
      inputs.Sample(0, 0, coords[0], coords[1], texel);
      for (int i = 0; i < 4; ++i) c[i] = vertexColour[i] + (texel[i] - vertexColour[i]) * factors[1];
      break;
    case 11:
    case 12:
      inputs.Sample(0, 0, coords[0], coords[1], texel);
      inputs.Sample(1, 1, coords[2], coords[3], second);
      // A factor of 0 shows the texture of slot 0 and 1 that of slot 1; 0.25 keeps three quarters
      // of the first.
      for (int i = 0; i < 4; ++i) c[i] = texel[i] + (second[i] - texel[i]) * factors[1];
      break;
    case 13:
    case 14:
      FromYUV(inputs, coords[0], coords[1], technique == 14, c);
      break;
    case 16:
    case 18: {
      // Alpha-only texture: the vertex colour with the texture's coverage.
      float coverage = Plane(inputs, 0, coords[0], coords[1]);
      // Turns the stored distance into an edge around 0.5: 0.45 and below is empty, 0.55 and above
      // is full, and 0.475 gives a quarter.
      if (technique == 18) coverage = std::clamp((coverage - 0.45f) / 0.1f, 0.0f, 1.0f);
      std::memcpy(c, vertexColour, sizeof(c));
      c[3] *= coverage;
      break;
    }
    case 17:
    case 19:
      inputs.Sample(0, 0, coords[0], coords[1], texel);
      if (technique == 19) texel[3] = std::clamp((texel[3] - 0.45f) / 0.1f, 0.0f, 1.0f);
      for (int i = 0; i < 4; ++i) c[i] = vertexColour[i] * texel[i];
      break;
    default:
      // Leaves before anything is written to the output.
      return false;
  }
  // Edge anti-aliasing fades the edges by the first factor.
  if (technique == 4 || technique == 6 || technique == 8 || technique == 10 || technique == 12) c[3] *= factors[0];
  // The mask keeps its plain ones. For the rest the multiply comes before the add, and alpha has
  // already been faded, so the add term is not faded.
  if (technique != 1) {
    for (int i = 0; i < 4; ++i) c[i] = c[i] * in[kMultiply - 1][i] + in[kAdd - 1][i];
  }
  for (int i = 0; i < 4; ++i) out[0][i] = std::clamp(c[i], 0.0f, 1.0f);
  return true;
}

std::string Name(uint32_t technique, const char* stage) { return "ui" + std::to_string(technique) + stage; }

}  // namespace

void RegisterUIKernels(uint32_t ownStart) {
  for (uint32_t t = 0; t < kUITechniqueCount; ++t) {
    const TechniqueShape shape = kShapes[t];
    sd3d::RegisterTriangleKernel(
        Name(t, "_vs"), [shape, ownStart](const sd3d::KernelInputs& inputs, const float(*in)[4], float(*out)[4]) {
          UIVertex(shape, ownStart, inputs, in, out);
        });
    sd3d::RegisterPixelKernel(Name(t, "_ps"),
                              [t, ownStart](const sd3d::KernelInputs& inputs, const float(*in)[4], float(*out)[4]) {
                                return UIPixel(t, ownStart, inputs, in, out);
                              });
  }
}

void UnregisterUIKernels() {
  for (uint32_t t = 0; t < kUITechniqueCount; ++t) {
    sd3d::RegisterTriangleKernel(Name(t, "_vs"), nullptr);
    sd3d::RegisterPixelKernel(Name(t, "_ps"), nullptr);
  }
}
