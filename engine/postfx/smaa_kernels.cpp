#include "engine/postfx/smaa_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/postfx/smaa_tables.h"
#include "platform/d3d11/sd3d_kernels.h"

namespace HighDynamicRange {

namespace {

// Slots of the blending-weight pass.
constexpr uint32_t kEdges = 0, kArea = 1, kSearch = 2;
// Slots of the neighbourhood blend.
constexpr uint32_t kColour = 0, kWeights = 1;

SmaaKernelConstants ConstantsOf(const sd3d::KernelInputs& inputs) {
  SmaaKernelConstants k{};
  uint32_t size = 0;
  const uint8_t* from = inputs.Constants(0, &size);
  if (from != nullptr) std::memcpy(&k, from, std::min<uint32_t>(size, sizeof(k)));
  return k;
}

struct Texel {
  float c[4];
};

Texel At(const sd3d::KernelInputs& inputs, uint32_t slot, float u, float v) {
  Texel t{};
  inputs.Sample(slot, slot, u, v, t.c);
  return t;
}

float ColourDelta(const Texel& a, const Texel& b) {
  return std::max({std::fabs(a.c[0] - b.c[0]), std::fabs(a.c[1] - b.c[1]), std::fabs(a.c[2] - b.c[2])});
}

float Luma(const Texel& t) { return 0.2126f * t.c[0] + 0.7152f * t.c[1] + 0.0722f * t.c[2]; }

float LumaDelta(const Texel& a, const Texel& b) { return std::fabs(Luma(a) - Luma(b)); }

template <float (*Delta)(const Texel&, const Texel&)>
bool Edges(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  const SmaaKernelConstants k = ConstantsOf(inputs);
  const float dx = k.rtMetrics[0], dy = k.rtMetrics[1];
  const float u = in[0][0], v = in[0][1];
  const Texel c = At(inputs, 0, u, v);
  const Texel left = At(inputs, 0, u - dx, v);
  const Texel top = At(inputs, 0, u, v - dy);
  const float delta[2] = {Delta(c, left), Delta(c, top)};
  float edges[2] = {delta[0] >= k.edgeThreshold ? 1.0f : 0.0f, delta[1] >= k.edgeThreshold ? 1.0f : 0.0f};
  if (edges[0] == 0.0f && edges[1] == 0.0f) return false;
  // An edge much weaker than the strongest one around it is the shadow of
  // that one, not an edge of its own.
  const float around =
      std::max({delta[0], delta[1], Delta(c, At(inputs, 0, u + dx, v)), Delta(c, At(inputs, 0, u, v + dy)),
                Delta(left, At(inputs, 0, u - 2 * dx, v)), Delta(top, At(inputs, 0, u, v - 2 * dy))});
  for (int i = 0; i < 2; ++i) {
    if (around > k.contrastAdaptionFactor * delta[i]) edges[i] = 0.0f;
  }
  out[0][0] = edges[0];
  out[0][1] = edges[1];
  out[0][2] = 0.0f;
  out[0][3] = 0.0f;
  return true;
}

// The search table's extra distance for the fetched edges (x: the left
// edges, y: the top ones), in 127ths; `half` 0 for searches to the left or
// up, 0.5 for the right or down.
float SearchLength(const sd3d::KernelInputs& inputs, float ex, float ey, float half) {
  const float x = 32.0f * ex + 66.0f * half + 0.5f;
  const float y = 32.5f - 32.0f * ey;
  return At(inputs, kSearch, x / smaa::kSearchWidth, y / smaa::kSearchHeight).c[0];
}

// How far the last step still has to go, in pixels, from the search table.
float LastStep(float length) { return 3.25f - (255.0f / 127.0f) * length; }

// Walks two pixels a step while the fetched top edges go on (> 0.8281: both
// rows' edges there) and no left edge crosses, then finishes the last step
// through the table. The result is the line's end as a texture coordinate.
float SearchLeft(const sd3d::KernelInputs& inputs, const SmaaKernelConstants& k, float x, float y, float end) {
  float e[2] = {0.0f, 1.0f};
  while (x > end && e[1] > 0.8281f && e[0] == 0.0f) {
    const Texel t = At(inputs, kEdges, x, y);
    e[0] = t.c[0], e[1] = t.c[1];
    x -= 2.0f * k.rtMetrics[0];
  }
  return x + k.rtMetrics[0] * LastStep(SearchLength(inputs, e[0], e[1], 0.0f));
}

float SearchRight(const sd3d::KernelInputs& inputs, const SmaaKernelConstants& k, float x, float y, float end) {
  float e[2] = {0.0f, 1.0f};
  while (x < end && e[1] > 0.8281f && e[0] == 0.0f) {
    const Texel t = At(inputs, kEdges, x, y);
    e[0] = t.c[0], e[1] = t.c[1];
    x += 2.0f * k.rtMetrics[0];
  }
  return x - k.rtMetrics[0] * LastStep(SearchLength(inputs, e[0], e[1], 0.5f));
}

float SearchUp(const sd3d::KernelInputs& inputs, const SmaaKernelConstants& k, float x, float y, float end) {
  float e[2] = {1.0f, 0.0f};
  while (y > end && e[0] > 0.8281f && e[1] == 0.0f) {
    const Texel t = At(inputs, kEdges, x, y);
    e[0] = t.c[0], e[1] = t.c[1];
    y -= 2.0f * k.rtMetrics[1];
  }
  return y + k.rtMetrics[1] * LastStep(SearchLength(inputs, e[1], e[0], 0.0f));
}

float SearchDown(const sd3d::KernelInputs& inputs, const SmaaKernelConstants& k, float x, float y, float end) {
  float e[2] = {1.0f, 0.0f};
  while (y < end && e[0] > 0.8281f && e[1] == 0.0f) {
    const Texel t = At(inputs, kEdges, x, y);
    e[0] = t.c[0], e[1] = t.c[1];
    y += 2.0f * k.rtMetrics[1];
  }
  return y - k.rtMetrics[1] * LastStep(SearchLength(inputs, e[1], e[0], 0.5f));
}

// The areas for distances `d` (pixels) to the two ends with crossing edges
// e1 and e2 (bilinear fetches: 0, 0.25, 0.75 or 1), from the orthogonal
// half of the table (no subsample offset).
void Area(const sd3d::KernelInputs& inputs, const float d[2], float e1, float e2, float* weights) {
  const float cell = static_cast<float>(smaa::kOrthoCell);
  const float x = cell * std::round(4.0f * e1) + std::sqrt(d[0]) + 0.5f;
  const float y = cell * std::round(4.0f * e2) + std::sqrt(d[1]) + 0.5f;
  const Texel t = At(inputs, kArea, x / smaa::kAreaWidth, y / smaa::kAreaHeight);
  weights[0] = t.c[0];
  weights[1] = t.c[1];
}

// Less blending where a short line turns a corner: (1 - rounding) of the
// weight goes for each end nearer than the other that has an edge going on
// beyond the corner.
void Rounding(const float d[2], float keep, float rounding[2]) {
  const float lr[2] = {d[1] >= d[0] ? 1.0f : 0.0f, d[0] >= d[1] ? 1.0f : 0.0f};
  rounding[0] = keep * lr[0] / (lr[0] + lr[1]);
  rounding[1] = keep * lr[1] / (lr[0] + lr[1]);
}

// Walks a diagonal from the pixel at (u, v) in direction (dx, dy) pixels
// while the edges that make the line go on, at most kSmaaMaxDiagSteps - 1
// steps. `edgeAt` gives the two edges (of the stepped-to pixel) that carry
// the line. Returns the steps taken, whether the line still went on at the
// last one (then its end was not found) and whether the last pixel still
// had the line's top edge (then the line reaches one pixel further).
struct DiagonalEnd {
  float steps;
  bool open;
  bool lastTop;
};

template <typename EdgeAt>
DiagonalEnd SearchDiagonal(float u, float v, float stepU, float stepV, EdgeAt edgeAt) {
  float steps = -1.0f;
  float on = 1.0f;
  float e[2] = {0.0f, 0.0f};
  while (steps < static_cast<float>(kSmaaMaxDiagSteps - 1) && on > 0.9f) {
    u += stepU, v += stepV;
    steps += 1.0f;
    edgeAt(u, v, e);
    on = 0.5f * (e[0] + e[1]);
  }
  return {steps, on > 0.9f, e[1] > 0.9f};
}

// The areas of a diagonal line with `d` pixels to its two ends and the
// crossing edges `c` (two bits each), from the diagonal half of the table.
void DiagonalArea(const sd3d::KernelInputs& inputs, const float d[2], const float c[2], float* weights) {
  const float cell = static_cast<float>(smaa::kDiagCell);
  const float x = cell * c[0] + d[0] + 0.5f + 5.0f * smaa::kOrthoCell;
  const float y = cell * c[1] + d[1] + 0.5f;
  const Texel t = At(inputs, kArea, x / smaa::kAreaWidth, y / smaa::kAreaHeight);
  weights[0] = t.c[0];
  weights[1] = t.c[1];
}

// The weights of the pixel's top edge when it belongs to a diagonal line of
// more than three pixels, one rising to the right and one falling; zero
// where it belongs to none.
void DiagonalWeights(const sd3d::KernelInputs& inputs, const SmaaKernelConstants& k, float u, float v, const Texel& e,
                     float* w) {
  const float dx = k.rtMetrics[0], dy = k.rtMetrics[1];
  auto edge = [&](float x, float y) { return At(inputs, kEdges, x, y); };
  // Rising: down-left then up-right, following each pixel's left and top
  // edges.
  auto rising = [&](float x, float y, float out[2]) {
    const Texel t = edge(x, y);
    out[0] = t.c[0], out[1] = t.c[1];
  };
  float d[2] = {0.0f, 0.0f};
  bool open[2] = {false, false};
  if (e.c[0] > 0.0f) {
    const DiagonalEnd end = SearchDiagonal(u, v, -dx, dy, rising);
    d[0] = end.steps + (end.lastTop ? 1.0f : 0.0f);
    open[0] = end.open;
  }
  {
    const DiagonalEnd end = SearchDiagonal(u, v, dx, -dy, rising);
    d[1] = end.steps;
    open[1] = end.open;
  }
  if (d[0] + d[1] > 2.0f) {
    const float x1 = u - d[0] * dx, y1 = v + d[0] * dy;
    const float x2 = u + d[1] * dx, y2 = v - d[1] * dy;
    // Crossing edges at each end: the top edge of the pixel left of the
    // first and the first's left edge; the top edge right of the last and
    // the left edge of the pixel right of and above it.
    float c[2] = {2.0f * edge(x1 - dx, y1).c[1] + edge(x1, y1).c[0],
                  2.0f * edge(x2 + dx, y2).c[1] + edge(x2 + dx, y2 - dy).c[0]};
    for (int i = 0; i < 2; ++i) {
      if (open[i]) c[i] = 0.0f;
    }
    float a[2];
    DiagonalArea(inputs, d, c, a);
    w[0] += a[0], w[1] += a[1];
  }
  // Falling: up-left then down-right, following each pixel's top edge and
  // the left edge of the pixel right of it.
  auto falling = [&](float x, float y, float out[2]) {
    out[0] = edge(x + dx, y).c[0];
    out[1] = edge(x, y).c[1];
  };
  d[0] = d[1] = 0.0f;
  open[0] = open[1] = false;
  {
    const DiagonalEnd end = SearchDiagonal(u, v, -dx, -dy, falling);
    d[0] = end.steps;
    open[0] = end.open;
  }
  if (edge(u + dx, v).c[0] > 0.0f) {
    const DiagonalEnd end = SearchDiagonal(u, v, dx, dy, falling);
    d[1] = end.steps + (end.lastTop ? 1.0f : 0.0f);
    open[1] = end.open;
  }
  if (d[0] + d[1] > 2.0f) {
    const float x1 = u - d[0] * dx, y1 = v - d[0] * dy;
    const float x2 = u + d[1] * dx, y2 = v + d[1] * dy;
    float c[2] = {2.0f * edge(x1 - dx, y1).c[1] + edge(x1, y1 - dy).c[0],
                  2.0f * edge(x2 + dx, y2).c[1] + edge(x2 + dx, y2).c[0]};
    for (int i = 0; i < 2; ++i) {
      if (open[i]) c[i] = 0.0f;
    }
    float a[2];
    DiagonalArea(inputs, d, c, a);
    // The falling half of the table is read the other way round.
    w[0] += a[1], w[1] += a[0];
  }
}

bool BlendingWeight(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  const SmaaKernelConstants k = ConstantsOf(inputs);
  const float dx = k.rtMetrics[0], dy = k.rtMetrics[1];
  const float u = in[0][0], v = in[0][1];
  const float reach = 2.0f * kSmaaMaxSearchSteps;
  float w[4] = {};
  const Texel e = At(inputs, kEdges, u, v);
  const float keep = k.cornerRounding[1];
  bool vertical = e.c[0] > 0.0f;
  if (e.c[1] > 0.0f) {
    // A top edge on a diagonal line takes its weights from the diagonal
    // areas, and the pixel's left edge is then not looked at.
    DiagonalWeights(inputs, k, u, v, e, w);
    if (w[0] + w[1] > 0.0f) vertical = false;
  }
  if (e.c[1] > 0.0f && w[0] + w[1] == 0.0f) {
    // A top edge: the line's two ends along the row.
    const float startLeft = u - 0.25f * dx, startRight = u + 1.25f * dx, row = v - 0.125f * dy;
    const float left = SearchLeft(inputs, k, startLeft, row, startLeft - reach * dx);
    const float right = SearchRight(inputs, k, startRight, row, startRight + reach * dx);
    const float cross = v - 0.25f * dy;
    const float e1 = At(inputs, kEdges, left, cross).c[0];
    const float e2 = At(inputs, kEdges, right + dx, cross).c[0];
    const float px = u * k.rtMetrics[2];
    const float d[2] = {std::fabs(std::round(k.rtMetrics[2] * left - px)),
                        std::fabs(std::round(k.rtMetrics[2] * right - px))};
    Area(inputs, d, e1, e2, w);
    float rounding[2];
    Rounding(d, keep, rounding);
    float factor[2] = {1.0f, 1.0f};
    factor[0] -= rounding[0] * At(inputs, kEdges, left, v + dy).c[0];
    factor[0] -= rounding[1] * At(inputs, kEdges, right + dx, v + dy).c[0];
    factor[1] -= rounding[0] * At(inputs, kEdges, left, v - 2 * dy).c[0];
    factor[1] -= rounding[1] * At(inputs, kEdges, right + dx, v - 2 * dy).c[0];
    for (int i = 0; i < 2; ++i) w[i] *= std::min(std::max(factor[i], 0.0f), 1.0f);
  }
  if (vertical) {
    // A left edge: the two ends along the column.
    const float startUp = v - 0.25f * dy, startDown = v + 1.25f * dy, column = u - 0.125f * dx;
    const float up = SearchUp(inputs, k, column, startUp, startUp - reach * dy);
    const float down = SearchDown(inputs, k, column, startDown, startDown + reach * dy);
    const float cross = u - 0.25f * dx;
    const float e1 = At(inputs, kEdges, cross, up).c[1];
    const float e2 = At(inputs, kEdges, cross, down + dy).c[1];
    const float py = v * k.rtMetrics[3];
    const float d[2] = {std::fabs(std::round(k.rtMetrics[3] * up - py)),
                        std::fabs(std::round(k.rtMetrics[3] * down - py))};
    Area(inputs, d, e1, e2, w + 2);
    float rounding[2];
    Rounding(d, keep, rounding);
    float factor[2] = {1.0f, 1.0f};
    factor[0] -= rounding[0] * At(inputs, kEdges, u + dx, up).c[1];
    factor[0] -= rounding[1] * At(inputs, kEdges, u + dx, down + dy).c[1];
    factor[1] -= rounding[0] * At(inputs, kEdges, u - 2 * dx, up).c[1];
    factor[1] -= rounding[1] * At(inputs, kEdges, u - 2 * dx, down + dy).c[1];
    for (int i = 0; i < 2; ++i) w[2 + i] *= std::min(std::max(factor[i], 0.0f), 1.0f);
  }
  std::memcpy(out[0], w, sizeof(w));
  return true;
}

bool NeighborhoodBlending(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  const SmaaKernelConstants k = ConstantsOf(inputs);
  const float dx = k.rtMetrics[0], dy = k.rtMetrics[1];
  const float u = in[0][0], v = in[0][1];
  const Texel here = At(inputs, kWeights, u, v);
  // The weights toward this pixel: of the right neighbour's left edge, the
  // lower neighbour's top edge, and its own top and left edges.
  const float right = At(inputs, kWeights, u + dx, v).c[3];
  const float below = At(inputs, kWeights, u, v + dy).c[1];
  const float top = here.c[0], left = here.c[2];
  if (right + below + top + left < 1e-5f) {
    const Texel c = At(inputs, kColour, u, v);
    std::memcpy(out[0], c.c, sizeof(c.c));
    return true;
  }
  const bool horizontal = std::max(right, left) > std::max(below, top);
  float offset[4], weight[2];
  if (horizontal) {
    offset[0] = right, offset[1] = 0.0f, offset[2] = left, offset[3] = 0.0f;
    weight[0] = right, weight[1] = left;
  } else {
    offset[0] = 0.0f, offset[1] = below, offset[2] = 0.0f, offset[3] = top;
    weight[0] = below, weight[1] = top;
  }
  const float sum = weight[0] + weight[1];
  const Texel a = At(inputs, kColour, u + offset[0] * dx, v + offset[1] * dy);
  const Texel b = At(inputs, kColour, u - offset[2] * dx, v - offset[3] * dy);
  for (int i = 0; i < 4; ++i) out[0][i] = (weight[0] * a.c[i] + weight[1] * b.c[i]) / sum;
  return true;
}

}  // namespace

void RegisterSmaaKernels() {
  sd3d::RegisterPixelKernel("smaa_colour_edges", Edges<ColourDelta>);
  sd3d::RegisterPixelKernel("smaa_luma_edges", Edges<LumaDelta>);
  sd3d::RegisterPixelKernel("smaa_blending_weight", BlendingWeight);
  sd3d::RegisterPixelKernel("smaa_blend_neighbours", NeighborhoodBlending);
}

void UnregisterSmaaKernels() {
  for (const char* name : {"smaa_colour_edges", "smaa_luma_edges", "smaa_blending_weight", "smaa_blend_neighbours"}) {
    sd3d::RegisterPixelKernel(name, nullptr);
  }
}

}  // namespace HighDynamicRange
