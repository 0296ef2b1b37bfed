#include "platform/d3d11/sd3d_kernels.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/d3d11/sd3d_context.h"
#include "platform/d3d11/sd3d_pixels.h"
#include "platform/d3d11/sd3d_resource.h"
#include "platform/d3d11/sd3d_shader.h"
#include "platform/d3d11/sd3d_view.h"

namespace sd3d {
namespace {

constexpr size_t kKernelValues = 16;

struct Registry {
  std::mutex lock;
  std::map<std::string, VertexKernel> vertex;
  std::map<std::string, VertexKernel> triangle;
  std::map<std::string, PixelKernel> pixel;
  std::map<std::string, ComputeKernel> compute;
};

void ClearVertex(const KernelInputs& inputs, const float (*in)[4], float (*out)[4]);
bool ClearPixel(const KernelInputs& inputs, const float (*in)[4], float (*out)[4]);
void CopyVertex(const KernelInputs&, const float (*in)[4], float (*out)[4]);
bool CopyPixel(const KernelInputs& inputs, const float (*in)[4], float (*out)[4]);
bool CombinePixel(const KernelInputs& inputs, const float (*in)[4], float (*out)[4]);

// Kept for the whole process: kernels registered while the program runs
// live in memory of heaps that are gone by the time static destructors
// would run. The built-in kernels start in it like any other, so that
// registering their names replaces or removes them too.
Registry& Kernels() {
  static Registry* registry = [] {
    auto* made = new Registry;
    made->vertex["clear"] = ClearVertex;
    made->vertex["copy"] = CopyVertex;
    made->pixel["clear"] = ClearPixel;
    made->pixel["copy"] = CopyPixel;
    made->pixel["combine"] = CombinePixel;
    return made;
  }();
  return *registry;
}

template <typename K>
void Put(std::map<std::string, K>& map, const std::string& name, K kernel) {
  std::lock_guard<std::mutex> guard(Kernels().lock);
  if (kernel) {
    map[name] = std::move(kernel);
  } else {
    map.erase(name);
  }
}

template <typename K>
K Get(std::map<std::string, K>& map, const std::string& name) {
  std::lock_guard<std::mutex> guard(Kernels().lock);
  auto it = map.find(name);
  return it != map.end() ? it->second : K();
}

float Float(const uint8_t* bytes, uint32_t size, uint32_t index) {
  float value = 0.0f;
  if (bytes != nullptr && uint64_t{index + 1} * 4 <= size) std::memcpy(&value, bytes + 4 * index, 4);
  return value;
}

void ClearVertex(const KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  uint32_t size = 0;
  const uint8_t* constants = inputs.Constants(0, &size);
  out[0][0] = in[0][0];
  out[0][1] = in[0][1];
  out[0][2] = Float(constants, size, 0);
  out[0][3] = 1.0f;
}

bool ClearPixel(const KernelInputs& inputs, const float (*)[4], float (*out)[4]) {
  uint32_t size = 0;
  const uint8_t* constants = inputs.Constants(0, &size);
  for (uint32_t i = 0; i < 4; ++i) out[0][i] = Float(constants, size, i);
  return true;
}

void CopyVertex(const KernelInputs&, const float (*in)[4], float (*out)[4]) {
  out[0][0] = in[0][0];
  out[0][1] = in[0][1];
  out[0][2] = 0.0f;
  out[0][3] = 1.0f;
  out[1][0] = in[1][0];
  out[1][1] = in[1][1];
  out[1][2] = 0.0f;
  out[1][3] = 0.0f;
}

bool CopyPixel(const KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  inputs.Sample(0, 0, in[0][0], in[0][1], out[0]);
  return true;
}

// The built-in pixel kernel "combine" (the stereo frame combine): the
// full-screen quad placed by the first four constants of buffer 0 (x offset,
// y offset, x scale, y scale in clip space); view 0 is drawn into that part
// of the target, every other pixel discarded.
bool CombinePixel(const KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  uint32_t size = 0;
  const uint8_t* constants = inputs.Constants(0, &size);
  const float offsetX = Float(constants, size, 0), offsetY = Float(constants, size, 1);
  const float scaleX = Float(constants, size, 2), scaleY = Float(constants, size, 3);
  if (scaleX == 0.0f || scaleY == 0.0f) return false;
  const float x = (2.0f * in[0][0] - 1.0f - offsetX) / scaleX;
  const float y = (1.0f - 2.0f * in[0][1] - offsetY) / scaleY;
  if (!(x >= -1.0f && x <= 1.0f && y >= -1.0f && y <= 1.0f)) return false;
  inputs.Sample(0, 0, 0.5f * (x + 1.0f), 0.5f * (1.0f - y), out[0]);
  return true;
}

// Texel index along one axis for an address mode (-1 = border).
int32_t Address(int32_t i, int32_t n, uint32_t mode) {
  switch (mode) {
    case 1:
      return ((i % n) + n) % n;  // wrap
    case 2: {                    // mirror
      const int32_t period = 2 * n;
      int32_t m = ((i % period) + period) % period;
      return m < n ? m : period - 1 - m;
    }
    case 4:
      return i < 0 || i >= n ? -1 : i;  // border
    case 5: {                           // mirror once
      const int32_t m = i < 0 ? -i - 1 : i;
      return std::min(m, n - 1);
    }
    default:
      return std::clamp(i, 0, n - 1);  // clamp
  }
}

// One texel of the formats screen passes read most, decoded as DecodePixel
// does (the same expressions, so the same bits); any other format through
// DecodePixel.
inline bool DecodeTexel(uint32_t format, const uint8_t* p, float out[4]) {
  switch (format) {
    case 10:
      for (int i = 0; i < 4; ++i) {
        uint16_t half;
        std::memcpy(&half, p + 2 * i, 2);
        out[i] = HalfToFloat(half);
      }
      return true;
    case 2:
      std::memcpy(out, p, 16);
      return true;
    case 27:
    case 28:
    case 29:
      for (int i = 0; i < 4; ++i) out[i] = p[i] / 255.0f;
      return true;
    default:
      return DecodePixel(format, p, out) != 0;
  }
}

// The direction of the point (s, t) in [-1, 1] of a cube face (the inverse
// of SelectCubeFace, whose u and v are (s + 1) / 2 and (t + 1) / 2); points
// past the face's edges lie on its plane beyond them.
void CubeDirection(uint32_t face, float s, float t, float out[3]) {
  switch (face) {
    case 0:
      out[0] = 1.0f, out[1] = -t, out[2] = -s;
      break;
    case 1:
      out[0] = -1.0f, out[1] = -t, out[2] = s;
      break;
    case 2:
      out[0] = s, out[1] = 1.0f, out[2] = t;
      break;
    case 3:
      out[0] = s, out[1] = -1.0f, out[2] = -t;
      break;
    case 4:
      out[0] = s, out[1] = -t, out[2] = 1.0f;
      break;
    default:
      out[0] = -s, out[1] = -t, out[2] = -1.0f;
      break;
  }
}

uint32_t SubresourceOfView(const View* view) {
  const ViewDesc& d = view->Desc();
  const Resource* r = view->GetResource();
  const bool shaderView = view->Kind() == ObjectKind::ShaderResourceView;
  const uint32_t level = shaderView ? d.mostDetailedMip : d.mipSlice;
  const uint32_t slice = d.dimension == kViewTexture2DArray ? d.firstSlice : 0;
  return slice * r->Levels() + level;
}

// Depth and stencil of one depth-view pixel.
bool ReadDepth(uint32_t format, const uint8_t* p, float* depth, uint8_t* stencil) {
  uint32_t v = 0;
  switch (format) {
    case kFormatD24UnormS8Uint:
      std::memcpy(&v, p, 4);
      *depth = static_cast<float>(v & 0xFFFFFFu) / 16777215.0f;
      *stencil = static_cast<uint8_t>(v >> 24);
      return true;
    case kFormatD32Float:
      std::memcpy(depth, p, 4);
      *stencil = 0;
      return true;
    case kFormatD16Unorm: {
      uint16_t h;
      std::memcpy(&h, p, 2);
      *depth = h / 65535.0f;
      *stencil = 0;
      return true;
    }
    case kFormatD32FloatS8X24Uint:
      std::memcpy(depth, p, 4);
      *stencil = p[4];
      return true;
    default:
      return false;
  }
}

void WriteDepth(uint32_t format, uint8_t* p, float depth, bool writeDepth, uint8_t stencil, bool writeStencil) {
  switch (format) {
    case kFormatD24UnormS8Uint: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      if (writeDepth) v = (v & 0xFF000000u) | UnormBits(depth, 0xFFFFFF);
      if (writeStencil) v = (v & 0x00FFFFFFu) | (uint32_t{stencil} << 24);
      std::memcpy(p, &v, 4);
      break;
    }
    case kFormatD32Float:
      if (writeDepth) std::memcpy(p, &depth, 4);
      break;
    case kFormatD16Unorm:
      if (writeDepth) {
        const uint16_t h = static_cast<uint16_t>(UnormBits(depth, 65535));
        std::memcpy(p, &h, 2);
      }
      break;
    case kFormatD32FloatS8X24Uint:
      if (writeDepth) std::memcpy(p, &depth, 4);
      if (writeStencil) p[4] = stencil;
      break;
    default:
      break;
  }
}

uint32_t DepthBytes(uint32_t format) {
  switch (format) {
    case kFormatD24UnormS8Uint:
    case kFormatD32Float:
      return 4;
    case kFormatD16Unorm:
      return 2;
    case kFormatD32FloatS8X24Uint:
      return 8;
    default:
      return 0;
  }
}

bool Compare(uint32_t func, float a, float b) {
  switch (func) {
    case 1:
      return false;
    case 2:
      return a < b;
    case 3:
      return a == b;
    case 4:
      return a <= b;
    case 5:
      return a > b;
    case 6:
      return a != b;
    case 7:
      return a >= b;
    default:
      return true;
  }
}

uint8_t StencilOp(uint32_t op, uint8_t value, uint8_t ref) {
  switch (op) {
    case 2:
      return 0;
    case 3:
      return ref;
    case 4:
      return value == 255 ? value : static_cast<uint8_t>(value + 1);
    case 5:
      return value == 0 ? value : static_cast<uint8_t>(value - 1);
    case 6:
      return static_cast<uint8_t>(~value);
    case 7:
      return static_cast<uint8_t>(value + 1);
    case 8:
      return static_cast<uint8_t>(value - 1);
    default:
      return value;
  }
}

// The value an input-layout element gives a vertex.
// `vertex` is the element's index in its buffer: the vertex for per-vertex
// elements, the instance step for per-instance ones (the caller's choice).
bool FetchElement(const PipelineBindings& b, const InputElement& e, uint32_t vertex, float value[4]) {
  value[0] = value[1] = value[2] = 0.0f;
  value[3] = 1.0f;
  if (e.inputSlot >= kVertexBufferSlots) return false;
  const Buffer* buffer = b.vertexBuffers[e.inputSlot];
  if (buffer == nullptr) return false;
  const uint64_t at =
      uint64_t{b.offsets[e.inputSlot]} + uint64_t{vertex} * b.strides[e.inputSlot] + e.alignedByteOffset;
  uint8_t bytes[16] = {};
  const uint32_t size =
      static_cast<uint32_t>(std::min<uint64_t>(16, buffer->ByteSize() > at ? buffer->ByteSize() - at : 0));
  std::memcpy(bytes, buffer->Bytes() + std::min<uint64_t>(at, buffer->ByteSize()), size);
  float decoded[4];
  const uint32_t used = DecodePixel(e.format, bytes, decoded);
  if (used == 0 || used > size) return false;
  std::memcpy(value, decoded, sizeof(decoded));
  if (e.format == kFormatR32G32Float || e.format == kFormatR32G32B32Float) value[3] = 1.0f;
  return true;
}

// An affine function of screen position fitted through three points.
struct Plane {
  double a = 0, b = 0, c = 0;
  double At(double x, double y) const { return a * x + b * y + c; }
};

bool Fit(const double (*p)[2], const double* v, Plane* out) {
  const double det = (p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[2][0] - p[0][0]) * (p[1][1] - p[0][1]);
  if (std::fabs(det) < 1e-12) return false;
  const double dv1 = v[1] - v[0], dv2 = v[2] - v[0];
  out->a = (dv1 * (p[2][1] - p[0][1]) - dv2 * (p[1][1] - p[0][1])) / det;
  out->b = (dv2 * (p[1][0] - p[0][0]) - dv1 * (p[2][0] - p[0][0])) / det;
  out->c = v[0] - out->a * p[0][0] - out->b * p[0][1];
  return true;
}

bool Inside(const double (*t)[2], double x, double y) {
  auto edge = [&](int i, int j) { return (t[j][0] - t[i][0]) * (y - t[i][1]) - (t[j][1] - t[i][1]) * (x - t[i][0]); };
  const double e0 = edge(0, 1), e1 = edge(1, 2), e2 = edge(2, 0);
  const double eps = 1e-9;
  return (e0 >= -eps && e1 >= -eps && e2 >= -eps) || (e0 <= eps && e1 <= eps && e2 <= eps);
}

int32_t Semantic(const std::vector<ShaderParameter>& list, const ShaderParameter& p, size_t from) {
  for (size_t i = from; i < list.size(); ++i) {
    if (list[i].index == p.index && strcasecmp(list[i].semantic.c_str(), p.semantic.c_str()) == 0) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

// One blend factor of a target blend (per channel; `alpha` for the alpha
// factor column). Dual-source factors read as one.
float BlendFactor(uint32_t factor, const float src[4], const float dst[4], const float constant[4], int c) {
  switch (factor) {
    case 1:
      return 0.0f;
    case 3:
      return src[c];
    case 4:
      return 1.0f - src[c];
    case 5:
      return src[3];
    case 6:
      return 1.0f - src[3];
    case 7:
      return dst[3];
    case 8:
      return 1.0f - dst[3];
    case 9:
      return dst[c];
    case 10:
      return 1.0f - dst[c];
    case 11:
      return c == 3 ? 1.0f : std::min(src[3], 1.0f - dst[3]);
    case 14:
      return constant[c];
    case 15:
      return 1.0f - constant[c];
    default:
      return 1.0f;
  }
}

float BlendOp(uint32_t op, float s, float d) {
  switch (op) {
    case 2:
      return s - d;
    case 3:
      return d - s;
    case 4:
      return std::min(s, d);
    case 5:
      return std::max(s, d);
    default:
      return s + d;
  }
}

// Floating-point target formats, whose blends take colours unclamped.
bool IsFloatTarget(uint32_t format) {
  switch (format) {
    case 2:
    case 6:
    case 10:
    case 16:
    case 26:
    case 34:
    case 41:
    case 54:
      return true;
    default:
      return false;
  }
}

// A colour blended onto the stored one as a target blend describes (min and
// max take no factors); normalised targets clamp the colour to [0, 1] first.
void Blend(const RenderTargetBlendDesc& t, const float constant[4], const float src[4], const float dst[4],
           bool clampSource, float out[4]) {
  float s[4], d[4];
  for (int c = 0; c < 4; ++c) {
    s[c] = clampSource ? std::clamp(src[c], 0.0f, 1.0f) : src[c];
    d[c] = dst[c];
  }
  for (int c = 0; c < 4; ++c) {
    const bool alpha = c == 3;
    const uint32_t op = alpha ? t.blendOpAlpha : t.blendOp;
    if (op == 4 || op == 5) {
      out[c] = BlendOp(op, s[c], d[c]);
      continue;
    }
    const float fs = BlendFactor(alpha ? t.srcBlendAlpha : t.srcBlend, s, d, constant, c);
    const float fd = BlendFactor(alpha ? t.destBlendAlpha : t.destBlend, s, d, constant, c);
    out[c] = BlendOp(op, s[c] * fs, d[c] * fd);
  }
}

// Where a draw writes: its colour targets and depth-stencil view, the
// region they share with the viewport and scissor, and the per-pixel tests
// and writes (shared by screen passes and triangles).
class PassOutput {
 public:
  // False when a bound target or the depth view cannot be converted.
  bool Bind(const PipelineBindings& b, bool blending) {
    b_ = &b;
    blending_ = blending;
    const Viewport& vp = b.viewport;
    left_ = vp.topLeftX;
    top_ = vp.topLeftY;
    right_ = static_cast<double>(vp.topLeftX) + vp.width;
    bottom_ = static_cast<double>(vp.topLeftY) + vp.height;
    if (b.rasterizerState != nullptr && b.rasterizerState->Desc().scissorEnable != 0) {
      if (b.scissorCount == 0) {
        right_ = left_;  // nothing passes an unset scissor
      } else {
        left_ = std::max(left_, static_cast<double>(b.scissor.left));
        top_ = std::max(top_, static_cast<double>(b.scissor.top));
        right_ = std::min(right_, static_cast<double>(b.scissor.right));
        bottom_ = std::min(bottom_, static_cast<double>(b.scissor.bottom));
      }
    }
    for (uint32_t t = 0; t < kTargetSlots; ++t) {
      const RenderTargetView* view = b.targets[t];
      if (view == nullptr) continue;
      Target& target = targets_[t];
      target.resource = view->GetResource();
      target.sub = SubresourceOfView(view);
      target.format = view->Desc().format;
      const float probe[4] = {};
      uint8_t bytes[16];
      target.bytes = EncodePixel(target.format, probe, bytes);
      if (target.bytes == 0 || target.sub >= target.resource->SubresourceCount()) return false;
      const BlendState* blend = b.blendState;
      if (blend != nullptr) {
        target.blend = blend->Desc().renderTarget[blend->Desc().independentBlendEnable != 0 ? t : 0];
      } else {
        target.blend = RenderTargetBlendDesc{0, 2, 1, 1, 2, 1, 1, 0xF};
      }
      const SubresourceLayout& l = target.resource->Layout(target.sub);
      right_ = std::min(right_, static_cast<double>(l.width));
      bottom_ = std::min(bottom_, static_cast<double>(l.height));
    }
    ds_ = DepthStencilDesc{};
    ds_.depthEnable = 1, ds_.depthWriteMask = 1, ds_.depthFunc = 2;
    ds_.stencilReadMask = ds_.stencilWriteMask = 0xFF;
    ds_.frontFace = ds_.backFace = StencilOpDesc{1, 1, 1, 8};
    if (b.depthStencilState != nullptr) ds_ = b.depthStencilState->Desc();
    if (b.depthStencil != nullptr) {
      depth_ = b.depthStencil->GetResource();
      depthSub_ = SubresourceOfView(b.depthStencil);
      depthFormat_ = b.depthStencil->Desc().format;
      depthBytes_ = DepthBytes(depthFormat_);
      if (depthBytes_ == 0 || depthSub_ >= depth_->SubresourceCount()) return false;
      const SubresourceLayout& l = depth_->Layout(depthSub_);
      right_ = std::min(right_, static_cast<double>(l.width));
      bottom_ = std::min(bottom_, static_cast<double>(l.height));
    }
    return true;
  }

  // The region drawn: viewport, scissor and targets.
  double Left() const { return left_; }
  double Top() const { return top_; }
  double Right() const { return right_; }
  double Bottom() const { return bottom_; }
  const Viewport& View() const { return b_->viewport; }

  // The depth and stencil tests of a pixel at `depth` (viewport-mapped),
  // with the stencil operation of the face; false when the pixel fails.
  bool Test(int32_t x, int32_t y, float depth, bool frontFace) {
    if (depth_ == nullptr) return true;
    const SubresourceLayout& l = depth_->Layout(depthSub_);
    uint8_t* pixel = depth_->SubresourceBytes(depthSub_) + uint64_t{static_cast<uint32_t>(y)} * l.rowPitch +
                     uint64_t{static_cast<uint32_t>(x)} * depthBytes_;
    float stored = 0.0f;
    uint8_t stencil = 0;
    ReadDepth(depthFormat_, pixel, &stored, &stencil);
    const StencilOpDesc& face = frontFace ? ds_.frontFace : ds_.backFace;
    const uint8_t ref = static_cast<uint8_t>(b_->stencilRef);
    const bool stencilPass = ds_.stencilEnable == 0 || Compare(face.func, static_cast<float>(ref & ds_.stencilReadMask),
                                                               static_cast<float>(stencil & ds_.stencilReadMask));
    const bool depthPass = ds_.depthEnable == 0 || Compare(ds_.depthFunc, depth, stored);
    if (ds_.stencilEnable != 0) {
      const uint32_t op = !stencilPass ? face.failOp : !depthPass ? face.depthFailOp : face.passOp;
      const uint8_t changed = StencilOp(op, stencil, ref);
      const uint8_t written =
          static_cast<uint8_t>((stencil & ~ds_.stencilWriteMask) | (changed & ds_.stencilWriteMask));
      WriteDepth(depthFormat_, pixel, 0.0f, false, written, written != stencil);
    }
    if (!stencilPass || !depthPass) return false;
    if (ds_.depthEnable != 0 && ds_.depthWriteMask != 0) WriteDepth(depthFormat_, pixel, depth, true, 0, false);
    return true;
  }

  // The kernel's colours into the targets: write masks always, blending when
  // the pass blends and the target's blend is enabled.
  void Write(int32_t x, int32_t y, const float* colours) {
    for (uint32_t t = 0; t < kTargetSlots; ++t) {
      const Target& target = targets_[t];
      const uint8_t mask = target.blend.renderTargetWriteMask;
      if (target.resource == nullptr || mask == 0) continue;
      const SubresourceLayout& l = target.resource->Layout(target.sub);
      uint8_t* p = target.resource->SubresourceBytes(target.sub) + uint64_t{static_cast<uint32_t>(y)} * l.rowPitch +
                   uint64_t{static_cast<uint32_t>(x)} * target.bytes;
      float value[4];
      std::memcpy(value, colours + 4 * t, sizeof(value));
      const bool blend = blending_ && target.blend.blendEnable != 0;
      if (mask != 0xF || blend) {
        float old[4];
        DecodePixel(target.format, p, old);
        if (blend) {
          const float source[4] = {value[0], value[1], value[2], value[3]};
          Blend(target.blend, b_->blendFactor, source, old, !IsFloatTarget(target.format), value);
        }
        for (int c = 0; c < 4; ++c) {
          if (((mask >> c) & 1) == 0) value[c] = old[c];
        }
      }
      uint8_t bytes[16];
      EncodePixel(target.format, value, bytes);
      std::memcpy(p, bytes, target.bytes);
    }
  }

 private:
  struct Target {
    Resource* resource = nullptr;
    uint32_t sub = 0, format = 0, bytes = 0;
    RenderTargetBlendDesc blend{};
  };
  const PipelineBindings* b_ = nullptr;
  bool blending_ = false;
  double left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
  Target targets_[kTargetSlots];
  Resource* depth_ = nullptr;
  uint32_t depthSub_ = 0, depthFormat_ = 0, depthBytes_ = 0;
  DepthStencilDesc ds_{};
};

// Workers that share the rows of large screen passes. One pass at a time
// uses them; a pass that finds them busy (another context drawing on
// another thread) runs its rows alone. Kept for the whole process, like the
// kernel registry.
class RowWorkers {
 public:
  // Runs `band(k)` for k in [0, bands) on the workers and the calling
  // thread; false (nothing run) when the workers are busy or there are none.
  bool Run(uint32_t bands, const std::function<void(uint32_t)>& band) {
    std::unique_lock<std::mutex> busy(busy_, std::try_to_lock);
    if (!busy.owns_lock()) return false;
    const uint32_t wanted = Threads();
    if (wanted < 2) return false;
    auto job = std::make_shared<Job>();
    job->band = &band;
    job->bands = bands;
    {
      std::lock_guard<std::mutex> guard(lock_);
      while (workers_.size() + 1 < wanted) workers_.emplace_back([this] { Work(); });
      current_ = job;
      ++generation_;
    }
    wake_.notify_all();
    Take(*job);
    std::unique_lock<std::mutex> guard(lock_);
    done_.wait(guard, [&] { return job->finished == job->bands; });
    current_.reset();
    return true;
  }

  void SetThreads(uint32_t threads) { threads_.store(threads); }
  uint32_t Threads() const {
    const uint32_t set = threads_.load();
    if (set != 0) return std::min<uint32_t>(set, kMaxThreads);
    return std::clamp<uint32_t>(std::thread::hardware_concurrency(), 1, kMaxThreads);
  }

 private:
  static constexpr uint32_t kMaxThreads = 8;

  struct Job {
    const std::function<void(uint32_t)>* band = nullptr;
    uint32_t bands = 0;
    std::atomic<uint32_t> next{0};
    uint32_t finished = 0;  // under lock_
  };

  // Bands are taken one at a time until none is left. A worker that wakes
  // late for a job already done finds no band left and runs nothing, so a
  // band never runs after its Run has returned.
  void Take(Job& job) {
    for (;;) {
      const uint32_t k = job.next.fetch_add(1);
      if (k >= job.bands) return;
      (*job.band)(k);
      std::lock_guard<std::mutex> guard(lock_);
      if (++job.finished == job.bands) done_.notify_all();
    }
  }

  void Work() {
    uint64_t seen = 0;
    for (;;) {
      std::shared_ptr<Job> job;
      {
        std::unique_lock<std::mutex> guard(lock_);
        wake_.wait(guard, [&] { return generation_ != seen; });
        seen = generation_;
        job = current_;
      }
      if (job != nullptr) Take(*job);
    }
  }

  std::mutex busy_;
  std::mutex lock_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> workers_;
  std::shared_ptr<Job> current_;
  uint64_t generation_ = 0;
  std::atomic<uint32_t> threads_{0};
};

RowWorkers& Workers() {
  static RowWorkers* workers = new RowWorkers;
  return *workers;
}

// True when a view the pixel stage reads is of a resource the pass writes:
// the rows must then be drawn in order, one after another.
bool ReadsItsOutput(const PipelineBindings& b) {
  for (uint32_t i = 0; i < kResourceSlots; ++i) {
    const ShaderResourceView* view = b.resources[1][i];
    if (view == nullptr) continue;
    const Resource* read = view->GetResource();
    for (uint32_t t = 0; t < kTargetSlots; ++t) {
      if (b.targets[t] != nullptr && b.targets[t]->GetResource() == read) return true;
    }
    if (b.depthStencil != nullptr && b.depthStencil->GetResource() == read) return true;
  }
  return false;
}

// The index of the `n`th vertex of a draw: from the index buffer (16 or 32
// bits; reads past its end give 0, as on hardware) or counted.
uint32_t VertexIndex(const PipelineBindings& b, const TriangleDraw& draw, uint32_t n) {
  if (!draw.indexed) return draw.start + n;
  const Buffer* buffer = b.indexBuffer;
  const uint32_t size = b.indexFormat == kFormatR32Uint ? 4 : 2;
  const uint64_t at = uint64_t{b.indexOffset} + (uint64_t{draw.start} + n) * size;
  uint32_t index = 0;
  if (buffer != nullptr && at + size <= buffer->ByteSize()) std::memcpy(&index, buffer->Bytes() + at, size);
  return static_cast<uint32_t>(static_cast<int64_t>(index) + draw.baseVertex);
}

// True for a top or left edge of a triangle wound so that its edge
// functions are positive inside (screen y down): such edges own the pixel
// centres that lie exactly on them, so that triangles sharing an edge
// never both draw (or blend) its pixels.
bool TopLeft(const double* a, const double* b) {
  const double dx = b[0] - a[0], dy = b[1] - a[1];
  return (dy == 0 && dx > 0) || dy < 0;
}
}  // namespace

void RegisterVertexKernel(const std::string& name, VertexKernel kernel) {
  Put(Kernels().vertex, name, std::move(kernel));
}
void RegisterPixelKernel(const std::string& name, PixelKernel kernel) { Put(Kernels().pixel, name, std::move(kernel)); }
void RegisterComputeKernel(const std::string& name, ComputeKernel kernel) {
  Put(Kernels().compute, name, std::move(kernel));
}

void RegisterTriangleKernel(const std::string& name, VertexKernel kernel) {
  Put(Kernels().triangle, name, std::move(kernel));
}

bool SelectCubeFace(const float direction[3], uint32_t* face, float* u, float* v) {
  *face = 0;
  *u = *v = 0.5f;
  const float x = direction[0], y = direction[1], z = direction[2];
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return false;
  const float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
  float major, s, t;
  if (az >= ax && az >= ay) {
    *face = z >= 0.0f ? 4 : 5;
    major = az, s = z >= 0.0f ? x : -x, t = -y;
  } else if (ay >= ax) {
    *face = y >= 0.0f ? 2 : 3;
    major = ay, s = x, t = y >= 0.0f ? z : -z;
  } else {
    *face = x >= 0.0f ? 0 : 1;
    major = ax, s = x >= 0.0f ? -z : z, t = -y;
  }
  if (major == 0.0f) {
    *face = 0;
    return false;
  }
  *u = std::clamp(0.5f * (s / major + 1.0f), 0.0f, 1.0f);
  *v = std::clamp(0.5f * (t / major + 1.0f), 0.0f, 1.0f);
  return true;
}

VertexKernel FindTriangleKernel(const std::string& name) { return Get(Kernels().triangle, name); }

VertexKernel FindVertexKernel(const std::string& name) { return Get(Kernels().vertex, name); }

PixelKernel FindPixelKernel(const std::string& name) { return Get(Kernels().pixel, name); }

ComputeKernel FindComputeKernel(const std::string& name) { return Get(Kernels().compute, name); }

const uint8_t* KernelInputs::Constants(uint32_t slot, uint32_t* size) const {
  *size = 0;
  if (slot >= kConstantBufferSlots || constants_ == nullptr || constants_[slot] == nullptr) return nullptr;
  *size = static_cast<uint32_t>(constants_[slot]->ByteSize());
  return constants_[slot]->Bytes();
}

ShaderResourceView* KernelInputs::View(uint32_t slot) const {
  return slot < kResourceSlots && views_ != nullptr ? views_[slot] : nullptr;
}

uint32_t KernelInputs::PixelBytes(uint32_t format) const {
  if (sampledBytes_ == 0 || sampledFormat_ != format) {
    const float probe[4] = {};
    uint8_t bytes[16];
    sampledBytes_ = EncodePixel(format, probe, bytes);
    sampledFormat_ = format;
  }
  return sampledBytes_;
}

bool KernelInputs::Sample(uint32_t slot, uint32_t samplerSlot, float u, float v, float colour[4]) const {
  colour[0] = colour[1] = colour[2] = colour[3] = 0.0f;
  ShaderResourceView* view = View(slot);
  if (view == nullptr || view->GetResource()->Kind() == ObjectKind::Buffer) return false;
  Resource* resource = view->GetResource();
  const uint32_t sub = SubresourceOfView(view);
  if (sub >= resource->SubresourceCount()) return false;
  const SubresourceLayout& l = resource->Layout(sub);
  const uint32_t format = view->Desc().format;
  const SamplerState* sampler = samplerSlot < kSamplerSlots && samplers_ != nullptr ? samplers_[samplerSlot] : nullptr;
  static const SamplerDesc kDefaultSampler = [] {
    SamplerDesc made{};
    made.filter = 0x15;
    made.addressU = made.addressV = 3;
    return made;
  }();
  const SamplerDesc& desc = sampler != nullptr ? sampler->Desc() : kDefaultSampler;
  const bool linear = (desc.filter & 0x4) != 0;
  const int32_t w = static_cast<int32_t>(l.width), h = static_cast<int32_t>(l.height);
  if (!std::isfinite(u) || !std::isfinite(v)) u = v = 0.0f;
  u = std::clamp(u, -65536.0f, 65536.0f);
  v = std::clamp(v, -65536.0f, 65536.0f);
  const uint32_t pixelBytes = PixelBytes(format);
  if (pixelBytes == 0) return false;
  const uint8_t* bytes = resource->SubresourceBytes(sub);
  auto texel = [&](int32_t x, int32_t y, float out[4]) {
    // Inside the level every address mode gives the texel itself.
    if (x >= 0 && y >= 0 && x < w && y < h) {
      return DecodeTexel(
          format,
          bytes + uint64_t{static_cast<uint32_t>(y)} * l.rowPitch + uint64_t{static_cast<uint32_t>(x)} * pixelBytes,
          out);
    }
    const int32_t ax = Address(x, w, desc.addressU), ay = Address(y, h, desc.addressV);
    if (ax < 0 || ay < 0) {
      std::memcpy(out, desc.borderColor, 16);
      return true;
    }
    const uint8_t* p = resource->SubresourceBytes(sub) + uint64_t{static_cast<uint32_t>(ay)} * l.rowPitch;
    return DecodePixel(format, p + uint64_t{static_cast<uint32_t>(ax)} * pixelBytes, out) != 0;
  };
  if (!linear) {
    return texel(static_cast<int32_t>(std::floor(u * w)), static_cast<int32_t>(std::floor(v * h)), colour);
  }
  const float x = u * w - 0.5f, y = v * h - 0.5f;
  const int32_t x0 = static_cast<int32_t>(std::floor(x)), y0 = static_cast<int32_t>(std::floor(y));
  const float fx = x - x0, fy = y - y0;
  // Texels of weight 0 (a sample on a texel's centre line) are not read:
  // they add nothing, and a non-finite one must not spoil the sample.
  float c[4][4];
  if (fx == 0.0f && fy == 0.0f) return texel(x0, y0, colour);
  if (fy == 0.0f) {
    if (!texel(x0, y0, c[0]) || !texel(x0 + 1, y0, c[1])) return false;
    for (int i = 0; i < 4; ++i) colour[i] = c[0][i] * (1 - fx) + c[1][i] * fx;
    return true;
  }
  if (fx == 0.0f) {
    if (!texel(x0, y0, c[0]) || !texel(x0, y0 + 1, c[2])) return false;
    for (int i = 0; i < 4; ++i) colour[i] = c[0][i] * (1 - fy) + c[2][i] * fy;
    return true;
  }
  bool ok = texel(x0, y0, c[0]) && texel(x0 + 1, y0, c[1]) && texel(x0, y0 + 1, c[2]) && texel(x0 + 1, y0 + 1, c[3]);
  if (!ok) return false;
  for (int i = 0; i < 4; ++i) {
    colour[i] = (c[0][i] * (1 - fx) + c[1][i] * fx) * (1 - fy) + (c[2][i] * (1 - fx) + c[3][i] * fx) * fy;
  }
  return true;
}

bool KernelInputs::SampleVolume(uint32_t slot, uint32_t samplerSlot, const float uvw[3], float colour[4]) const {
  colour[0] = colour[1] = colour[2] = colour[3] = 0.0f;
  ShaderResourceView* view = View(slot);
  if (view == nullptr || view->Desc().dimension != kViewTexture3D ||
      view->GetResource()->Kind() == ObjectKind::Buffer) {
    return false;
  }
  Resource* resource = view->GetResource();
  const uint32_t sub = view->Desc().mostDetailedMip;
  if (sub >= resource->SubresourceCount()) return false;
  const SubresourceLayout& l = resource->Layout(sub);
  const uint32_t format = view->Desc().format;
  const SamplerState* sampler = samplerSlot < kSamplerSlots && samplers_ != nullptr ? samplers_[samplerSlot] : nullptr;
  SamplerDesc desc{};
  desc.filter = 0x15;
  desc.addressU = desc.addressV = desc.addressW = 3;
  if (sampler != nullptr) desc = sampler->Desc();
  const bool linear = (desc.filter & 0x4) != 0;
  const int32_t size[3] = {static_cast<int32_t>(l.width), static_cast<int32_t>(l.height),
                           static_cast<int32_t>(l.depth)};
  const uint32_t modes[3] = {desc.addressU, desc.addressV, desc.addressW};
  const uint32_t pixelBytes = PixelBytes(format);
  if (pixelBytes == 0) return false;
  auto texel = [&](const int32_t at[3], float out[4]) {
    int32_t a[3];
    for (int i = 0; i < 3; ++i) {
      a[i] = Address(at[i], size[i], modes[i]);
      if (a[i] < 0) {
        std::memcpy(out, desc.borderColor, 16);
        return true;
      }
    }
    const uint8_t* p = resource->SubresourceBytes(sub) + uint64_t{static_cast<uint32_t>(a[2])} * l.depthPitch +
                       uint64_t{static_cast<uint32_t>(a[1])} * l.rowPitch +
                       uint64_t{static_cast<uint32_t>(a[0])} * pixelBytes;
    return DecodePixel(format, p, out) != 0;
  };
  float t[3];
  for (int i = 0; i < 3; ++i) {
    t[i] = std::isfinite(uvw[i]) ? std::clamp(uvw[i], -65536.0f, 65536.0f) : 0.0f;
    t[i] = t[i] * static_cast<float>(size[i]) - (linear ? 0.5f : 0.0f);
  }
  if (!linear) {
    const int32_t at[3] = {static_cast<int32_t>(std::floor(t[0])), static_cast<int32_t>(std::floor(t[1])),
                           static_cast<int32_t>(std::floor(t[2]))};
    return texel(at, colour);
  }
  int32_t base[3];
  float f[3];
  for (int i = 0; i < 3; ++i) {
    base[i] = static_cast<int32_t>(std::floor(t[i]));
    f[i] = t[i] - static_cast<float>(base[i]);
  }
  // The eight corners; those of weight 0 are not read (see Sample).
  for (int corner = 0; corner < 8; ++corner) {
    float weight = 1.0f;
    int32_t at[3];
    for (int i = 0; i < 3; ++i) {
      const bool up = (corner >> i & 1) != 0;
      weight *= up ? f[i] : 1.0f - f[i];
      at[i] = base[i] + (up ? 1 : 0);
    }
    if (weight == 0.0f) continue;
    float c[4];
    if (!texel(at, c)) {
      colour[0] = colour[1] = colour[2] = colour[3] = 0.0f;
      return false;
    }
    for (int i = 0; i < 4; ++i) colour[i] += weight * c[i];
  }
  return true;
}

bool KernelInputs::SampleCube(uint32_t slot, uint32_t samplerSlot, const float direction[3], float level,
                              float colour[4]) const {
  colour[0] = colour[1] = colour[2] = colour[3] = 0.0f;
  ShaderResourceView* view = View(slot);
  if (view == nullptr || view->Desc().dimension != kViewTextureCube) return false;
  Resource* resource = view->GetResource();
  if (resource->Kind() == ObjectKind::Buffer || resource->Slices() < 6) return false;
  const ViewDesc& vd = view->Desc();
  if (vd.mostDetailedMip >= resource->Levels()) return false;
  const uint32_t levels = std::min(vd.mipLevels, resource->Levels() - vd.mostDetailedMip);
  if (levels == 0) return false;
  uint32_t face = 0;
  float u = 0.0f, v = 0.0f;
  if (!SelectCubeFace(direction, &face, &u, &v)) return false;
  const SamplerState* sampler = samplerSlot < kSamplerSlots && samplers_ != nullptr ? samplers_[samplerSlot] : nullptr;
  SamplerDesc desc{};
  desc.filter = 0x15;
  desc.minLod = -3.402823466e38f;
  desc.maxLod = 3.402823466e38f;
  if (sampler != nullptr) desc = sampler->Desc();
  float lod = std::isfinite(level) ? level : 0.0f;
  lod += desc.mipLodBias;
  if (lod < desc.minLod) lod = desc.minLod;
  if (lod > desc.maxLod) lod = desc.maxLod;
  lod = std::clamp(lod, 0.0f, static_cast<float>(levels - 1));
  const bool linear = (desc.filter & (lod > 0.0f ? 0x10u : 0x4u)) != 0;
  const uint32_t format = vd.format;
  const uint32_t pixelBytes = PixelBytes(format);
  if (pixelBytes == 0) return false;

  // One level of the cube: point or bilinear, with footprints that cross an
  // edge reading the face beyond it.
  auto atLevel = [&](uint32_t relative, float out[4]) {
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    const uint32_t mip = vd.mostDetailedMip + relative;
    const SubresourceLayout& l = resource->Layout(face * resource->Levels() + mip);
    const int32_t n = static_cast<int32_t>(l.width);
    if (n <= 0) return false;
    // Texel (x, y) of face f; one coordinate past the edge is the texel of
    // the face its centre falls on.
    auto texel = [&](uint32_t f, int32_t x, int32_t y, float c[4]) {
      if (x < 0 || y < 0 || x >= n || y >= n) {
        float d[3], fu, fv;
        CubeDirection(f, static_cast<float>(2 * x + 1) / n - 1.0f, static_cast<float>(2 * y + 1) / n - 1.0f, d);
        SelectCubeFace(d, &f, &fu, &fv);
        x = std::clamp(static_cast<int32_t>(std::floor(fu * n)), 0, n - 1);
        y = std::clamp(static_cast<int32_t>(std::floor(fv * n)), 0, n - 1);
      }
      const uint32_t sub = f * resource->Levels() + mip;
      const uint8_t* p = resource->SubresourceBytes(sub) + uint64_t{static_cast<uint32_t>(y)} * l.rowPitch +
                         uint64_t{static_cast<uint32_t>(x)} * pixelBytes;
      return DecodeTexel(format, p, c);
    };
    if (!linear) {
      return texel(face, std::clamp(static_cast<int32_t>(std::floor(u * n)), 0, n - 1),
                   std::clamp(static_cast<int32_t>(std::floor(v * n)), 0, n - 1), out);
    }
    const float x = u * n - 0.5f, y = v * n - 0.5f;
    const int32_t x0 = static_cast<int32_t>(std::floor(x)), y0 = static_cast<int32_t>(std::floor(y));
    const float fx = x - x0, fy = y - y0;
    const float weight[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
    float c[4][4] = {};
    int32_t corner = -1;
    for (int32_t k = 0; k < 4; ++k) {
      const int32_t tx = x0 + (k & 1), ty = y0 + (k >> 1);
      if ((tx < 0 || tx >= n) && (ty < 0 || ty >= n)) corner = k;
    }
    // Taps of weight 0 are not read (see Sample), except the three that
    // stand in for a missing corner.
    for (int32_t k = 0; k < 4; ++k) {
      if (k == corner || (weight[k] == 0.0f && corner < 0)) continue;
      if (!texel(face, x0 + (k & 1), y0 + (k >> 1), c[k])) return false;
    }
    if (corner >= 0) {
      for (int32_t i = 0; i < 4; ++i) {
        float sum = 0.0f;
        for (int32_t k = 0; k < 4; ++k) sum += k == corner ? 0.0f : c[k][i];
        c[corner][i] = sum / 3.0f;
      }
    }
    for (int32_t k = 0; k < 4; ++k) {
      if (weight[k] == 0.0f) continue;
      for (int32_t i = 0; i < 4; ++i) out[i] += weight[k] * c[k][i];
    }
    return true;
  };
  const bool mipLinear = (desc.filter & 0x1u) != 0;
  if (!mipLinear) return atLevel(static_cast<uint32_t>(std::floor(lod + 0.5f)), colour);
  const uint32_t lower = static_cast<uint32_t>(std::floor(lod));
  const float between = lod - static_cast<float>(lower);
  if (!atLevel(lower, colour)) return false;
  if (between == 0.0f) return true;
  float upper[4];
  if (!atLevel(lower + 1, upper)) {
    colour[0] = colour[1] = colour[2] = colour[3] = 0.0f;
    return false;
  }
  for (int i = 0; i < 4; ++i) colour[i] = colour[i] * (1.0f - between) + upper[i] * between;
  return true;
}

bool RunScreenPass(DeviceContext& context, uint32_t vertexCount, uint32_t startVertex) {
  const PipelineBindings& b = context.Bindings();
  const Shader* vs = b.shaders[0];
  const Shader* ps = b.shaders[1];
  if (vs == nullptr || ps == nullptr || b.inputLayout == nullptr || vs->Code().kernel.empty() ||
      ps->Code().kernel.empty() || b.viewportCount == 0) {
    return false;
  }
  const bool strip = b.topology == kTopologyTriangleStrip && vertexCount == 4;
  const bool triangle =
      (b.topology == kTopologyTriangleStrip || b.topology == kTopologyTriangleList) && vertexCount == 3;
  if (!strip && !triangle) return false;
  const VertexKernel vertexKernel = FindVertexKernel(vs->Code().kernel);
  const PixelKernel pixelKernel = FindPixelKernel(ps->Code().kernel);
  if (!vertexKernel || !pixelKernel) return false;

  // Vertex fetch through the layout, by semantic.
  const ShaderCode& vc = vs->Code();
  // Kernels may write up to kKernelValues outputs whatever the description declares.
  const size_t inCount = std::max<size_t>(vc.inputs.size(), kKernelValues);
  const size_t outCount = std::max<size_t>(vc.outputs.size(), kKernelValues);
  std::vector<float> outputs(4 * outCount * vertexCount, 0.0f);
  const KernelInputs vertexInputs(b.constantBuffers[0], b.resources[0], b.samplers[0]);
  for (uint32_t n = 0; n < vertexCount; ++n) {
    std::vector<float> in(4 * inCount, 0.0f);
    for (size_t i = 0; i < vc.inputs.size(); ++i) {
      in[4 * i + 3] = 1.0f;
      for (const InputElement& e : b.inputLayout->Elements()) {
        if (e.semanticIndex == vc.inputs[i].index &&
            strcasecmp(e.semanticName.c_str(), vc.inputs[i].semantic.c_str()) == 0) {
          if (e.inputSlotClass != kInputPerVertex || !FetchElement(b, e, startVertex + n, &in[4 * i])) return false;
        }
      }
    }
    vertexKernel(vertexInputs, reinterpret_cast<const float(*)[4]>(in.data()),
                 reinterpret_cast<float(*)[4]>(&outputs[4 * outCount * n]));
  }
  auto out = [&](uint32_t vertex, size_t index) { return &outputs[4 * (outCount * vertex + index)]; };

  // Clip space to the viewport; every w must be 1.
  const Viewport& vp = b.viewport;
  double screen[4][2];
  for (uint32_t n = 0; n < vertexCount; ++n) {
    const float* p = out(n, 0);
    if (p[3] != 1.0f || !std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return false;
    screen[n][0] = vp.topLeftX + (p[0] + 1.0) * 0.5 * vp.width;
    screen[n][1] = vp.topLeftY + (1.0 - p[1]) * 0.5 * vp.height;
  }
  double left, top, right, bottom;
  if (strip) {
    double xs[2] = {screen[0][0], screen[0][0]}, ys[2] = {screen[0][1], screen[0][1]};
    for (uint32_t n = 1; n < 4; ++n) {
      xs[0] = std::min(xs[0], screen[n][0]), xs[1] = std::max(xs[1], screen[n][0]);
      ys[0] = std::min(ys[0], screen[n][1]), ys[1] = std::max(ys[1], screen[n][1]);
    }
    // A screen-aligned rectangle: each vertex a corner, all four corners.
    int corners = 0;
    for (uint32_t n = 0; n < 4; ++n) {
      const bool onX = screen[n][0] == xs[0] || screen[n][0] == xs[1];
      const bool onY = screen[n][1] == ys[0] || screen[n][1] == ys[1];
      if (!onX || !onY) return false;
      corners |= 1 << ((screen[n][0] == xs[1] ? 1 : 0) + (screen[n][1] == ys[1] ? 2 : 0));
    }
    if (corners != 15) return false;
    left = xs[0], right = xs[1], top = ys[0], bottom = ys[1];
  } else {
    // A triangle that covers the whole viewport.
    const double cx[2] = {vp.topLeftX, vp.topLeftX + vp.width}, cy[2] = {vp.topLeftY, vp.topLeftY + vp.height};
    for (double x : cx) {
      for (double y : cy) {
        if (!Inside(screen, x, y)) return false;
      }
    }
    left = cx[0], right = cx[1], top = cy[0], bottom = cy[1];
  }
  PassOutput output;
  if (!output.Bind(b, true)) return false;
  left = std::max(left, output.Left());
  top = std::max(top, output.Top());
  right = std::min(right, output.Right());
  bottom = std::min(bottom, output.Bottom());

  // Interpolation planes of depth and of every pixel-shader input.
  const ShaderCode& pc = ps->Code();
  Plane depthPlane;
  double z[3] = {out(0, 0)[2], out(1, 0)[2], out(2, 0)[2]};
  if (!Fit(screen, z, &depthPlane)) return false;
  // Pixel input i is the vertex output of its semantic, else output i + 1.
  const size_t pixelIns = std::max<size_t>(pc.inputs.size(), outCount - 1);
  std::vector<Plane> planes(4 * pixelIns);
  for (size_t i = 0; i < pixelIns; ++i) {
    int32_t source = i < pc.inputs.size() ? Semantic(vc.outputs, pc.inputs[i], 1) : -1;
    if (source < 0) source = static_cast<int32_t>(i + 1);
    for (int c = 0; c < 4 && source >= 0; ++c) {
      double v[3] = {out(0, source)[c], out(1, source)[c], out(2, source)[c]};
      Fit(screen, v, &planes[4 * i + c]);
    }
  }

  const KernelInputs pixelInputs(b.constantBuffers[1], b.resources[1], b.samplers[1]);
  const int32_t x0 = static_cast<int32_t>(std::max(0.0, std::ceil(left - 0.5)));
  const int32_t y0 = static_cast<int32_t>(std::max(0.0, std::ceil(top - 0.5)));
  const int32_t x1 = static_cast<int32_t>(std::ceil(right - 0.5)), y1 = static_cast<int32_t>(std::ceil(bottom - 0.5));
  const size_t targetOuts = std::max<size_t>(pc.outputs.size(), kTargetSlots);
  std::vector<float> constantIns(4 * pixelIns);
  // Inputs constant over the pass are set once; only the others are
  // evaluated per pixel.
  std::vector<uint32_t> varying;
  for (size_t k = 0; k < planes.size(); ++k) {
    if (planes[k].a == 0.0 && planes[k].b == 0.0) {
      constantIns[k] = static_cast<float>(planes[k].At(0.5, 0.5));
    } else {
      varying.push_back(static_cast<uint32_t>(k));
    }
  }
  // Rows [ya, yb); each caller has its own inputs (their sample cache) and
  // its own pixel values, so that bands of rows can run side by side: every
  // pixel is tested and written by its own kernel call alone.
  auto rows = [&](int32_t ya, int32_t yb) {
    const KernelInputs inputs = pixelInputs;
    std::vector<float> in = constantIns, colours(4 * targetOuts);
    for (int32_t y = ya; y < yb; ++y) {
      for (int32_t x = x0; x < x1; ++x) {
        const double px = x + 0.5, py = y + 0.5;
        const float depth =
            std::clamp(static_cast<float>(vp.minDepth + depthPlane.At(px, py) * (vp.maxDepth - vp.minDepth)),
                       std::min(vp.minDepth, vp.maxDepth), std::max(vp.minDepth, vp.maxDepth));
        if (!output.Test(x, y, depth, true)) continue;
        for (const uint32_t k : varying) in[k] = static_cast<float>(planes[k].At(px, py));
        std::fill(colours.begin(), colours.end(), 0.0f);
        if (!pixelKernel(inputs, reinterpret_cast<const float(*)[4]>(in.data()),
                         reinterpret_cast<float(*)[4]>(colours.data()))) {
          continue;
        }
        output.Write(x, y, colours.data());
      }
    }
  };
  const int64_t pixels = int64_t{std::max(0, x1 - x0)} * std::max(0, y1 - y0);
  constexpr int64_t kParallelPixels = 16384;
  constexpr int32_t kBandRows = 8;
  bool drawn = false;
  if (pixels >= kParallelPixels && y1 - y0 >= 2 * kBandRows && !ReadsItsOutput(b)) {
    const uint32_t bands = static_cast<uint32_t>((y1 - y0 + kBandRows - 1) / kBandRows);
    drawn = Workers().Run(bands, [&](uint32_t k) {
      const int32_t ya = y0 + static_cast<int32_t>(k) * kBandRows;
      rows(ya, std::min(y1, ya + kBandRows));
    });
  }
  if (!drawn) rows(y0, y1);
  return true;
}

void SetScreenPassThreads(uint32_t threads) { Workers().SetThreads(threads); }

bool RunTriangles(DeviceContext& context, const TriangleDraw& draw) {
  const PipelineBindings& b = context.Bindings();
  const Shader* vs = b.shaders[0];
  const Shader* ps = b.shaders[1];
  if (vs == nullptr || ps == nullptr || b.inputLayout == nullptr || vs->Code().kernel.empty() ||
      ps->Code().kernel.empty() || b.viewportCount == 0) {
    return false;
  }
  const bool strip = b.topology == kTopologyTriangleStrip;
  if (!strip && b.topology != kTopologyTriangleList) return false;
  const VertexKernel vertexKernel = FindTriangleKernel(vs->Code().kernel);
  const PixelKernel pixelKernel = FindPixelKernel(ps->Code().kernel);
  if (!vertexKernel || !pixelKernel) return false;
  PassOutput output;
  if (!output.Bind(b, true)) return false;

  uint32_t cull = 3;  // the default state culls back faces
  bool frontCounterClockwise = false;
  if (b.rasterizerState != nullptr) {
    cull = b.rasterizerState->Desc().cullMode;
    frontCounterClockwise = b.rasterizerState->Desc().frontCounterClockwise != 0;
  }
  const ShaderCode& vc = vs->Code();
  const ShaderCode& pc = ps->Code();
  const size_t inCount = std::max<size_t>(vc.inputs.size(), kKernelValues);
  const size_t outCount = std::max<size_t>(vc.outputs.size(), kKernelValues);
  const size_t pixelIns = std::max<size_t>(pc.inputs.size(), outCount - 1);
  std::vector<int32_t> sources(pixelIns);
  for (size_t i = 0; i < pixelIns; ++i) {
    const int32_t source = i < pc.inputs.size() ? Semantic(vc.outputs, pc.inputs[i], 1) : -1;
    sources[i] = source >= 0 ? source : static_cast<int32_t>(i + 1);
  }
  const KernelInputs vertexInputs(b.constantBuffers[0], b.resources[0], b.samplers[0]);
  const KernelInputs pixelInputs(b.constantBuffers[1], b.resources[1], b.samplers[1]);
  const Viewport& vp = output.View();
  const int32_t clipX0 = static_cast<int32_t>(std::max(0.0, std::ceil(output.Left() - 0.5)));
  const int32_t clipY0 = static_cast<int32_t>(std::max(0.0, std::ceil(output.Top() - 0.5)));
  const int32_t clipX1 = static_cast<int32_t>(std::ceil(output.Right() - 0.5));
  const int32_t clipY1 = static_cast<int32_t>(std::ceil(output.Bottom() - 0.5));
  const size_t targetOuts = std::max<size_t>(pc.outputs.size(), kTargetSlots);
  std::vector<float> in(4 * inCount), outputs(4 * outCount * 3), pixel(4 * pixelIns), colours(4 * targetOuts);

  // One vertex of an instance through the layout and the kernel.
  auto shade = [&](uint32_t instance, uint32_t n, float* out) {
    const uint32_t vertex = VertexIndex(b, draw, n);
    std::fill(in.begin(), in.end(), 0.0f);
    for (size_t i = 0; i < vc.inputs.size(); ++i) {
      in[4 * i + 3] = 1.0f;
      for (const InputElement& e : b.inputLayout->Elements()) {
        if (e.semanticIndex != vc.inputs[i].index ||
            strcasecmp(e.semanticName.c_str(), vc.inputs[i].semantic.c_str()) != 0) {
          continue;
        }
        const uint32_t step = e.instanceDataStepRate != 0 ? instance / e.instanceDataStepRate : 0;
        FetchElement(b, e, e.inputSlotClass == kInputPerInstance ? draw.startInstance + step : vertex, &in[4 * i]);
      }
    }
    std::fill(out, out + 4 * outCount, 0.0f);
    vertexKernel(vertexInputs, reinterpret_cast<const float(*)[4]>(in.data()), reinterpret_cast<float(*)[4]>(out));
  };

  const uint32_t triangles = strip ? (draw.count >= 3 ? draw.count - 2 : 0) : draw.count / 3;
  for (uint32_t instance = 0; instance < std::max<uint32_t>(draw.instances, 1); ++instance) {
    for (uint32_t t = 0; t < triangles; ++t) {
      // Strips keep their winding by swapping the first two of every odd triangle.
      uint32_t corner[3] = {strip ? t : 3 * t, (strip ? t : 3 * t) + 1, (strip ? t : 3 * t) + 2};
      if (strip && (t & 1) != 0) std::swap(corner[0], corner[1]);
      double screen[3][2];
      bool visible = true;
      for (int k = 0; k < 3 && visible; ++k) {
        float* out = &outputs[4 * outCount * k];
        shade(instance, corner[k], out);
        const float w = out[3];
        if (!(w > 0.0f) || !std::isfinite(out[0]) || !std::isfinite(out[1]) || !std::isfinite(out[2])) {
          visible = false;  // behind the eye or not a position: no clipping here
          break;
        }
        screen[k][0] = vp.topLeftX + (out[0] / w + 1.0) * 0.5 * vp.width;
        screen[k][1] = vp.topLeftY + (1.0 - out[1] / w) * 0.5 * vp.height;
        out[2] /= w;
      }
      if (!visible) continue;
      const double area = (screen[1][0] - screen[0][0]) * (screen[2][1] - screen[0][1]) -
                          (screen[2][0] - screen[0][0]) * (screen[1][1] - screen[0][1]);
      if (!(std::fabs(area) > 1e-12)) continue;
      // Positive area is clockwise on the screen.
      const bool front = frontCounterClockwise ? area < 0 : area > 0;
      if ((cull == 2 && front) || (cull == 3 && !front)) continue;
      // Wind the corners so that the edge functions are positive inside.
      int order[3] = {0, 1, 2};
      if (area < 0) std::swap(order[1], order[2]);
      const double* p[3] = {screen[order[0]], screen[order[1]], screen[order[2]]};
      const bool owns[3] = {TopLeft(p[1], p[2]), TopLeft(p[2], p[0]), TopLeft(p[0], p[1])};
      Plane depthPlane;
      const double z[3] = {outputs[4 * outCount * 0 + 2], outputs[4 * outCount * 1 + 2], outputs[4 * outCount * 2 + 2]};
      if (!Fit(screen, z, &depthPlane)) continue;
      std::vector<Plane> planes(4 * pixelIns);
      for (size_t i = 0; i < pixelIns; ++i) {
        for (int c = 0; c < 4; ++c) {
          double v[3];
          for (int k = 0; k < 3; ++k) v[k] = outputs[4 * (outCount * k + static_cast<size_t>(sources[i])) + c];
          Fit(screen, v, &planes[4 * i + c]);
        }
      }
      const double minX = std::min({p[0][0], p[1][0], p[2][0]}), maxX = std::max({p[0][0], p[1][0], p[2][0]});
      const double minY = std::min({p[0][1], p[1][1], p[2][1]}), maxY = std::max({p[0][1], p[1][1], p[2][1]});
      const int32_t x0 = std::max(clipX0, static_cast<int32_t>(std::clamp(std::floor(minX), -1e9, 1e9)));
      const int32_t y0 = std::max(clipY0, static_cast<int32_t>(std::clamp(std::floor(minY), -1e9, 1e9)));
      const int32_t x1 = std::min(clipX1, static_cast<int32_t>(std::clamp(std::ceil(maxX), -1e9, 1e9)));
      const int32_t y1 = std::min(clipY1, static_cast<int32_t>(std::clamp(std::ceil(maxY), -1e9, 1e9)));
      for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = x0; x < x1; ++x) {
          const double px = x + 0.5, py = y + 0.5;
          bool inside = true;
          for (int e = 0; e < 3 && inside; ++e) {
            const double* a = p[(e + 1) % 3];
            const double* c = p[(e + 2) % 3];
            const double f = (c[0] - a[0]) * (py - a[1]) - (c[1] - a[1]) * (px - a[0]);
            inside = f > 0 || (f == 0 && owns[e]);
          }
          if (!inside) continue;
          const float depth =
              std::clamp(static_cast<float>(vp.minDepth + depthPlane.At(px, py) * (vp.maxDepth - vp.minDepth)),
                         std::min(vp.minDepth, vp.maxDepth), std::max(vp.minDepth, vp.maxDepth));
          if (!output.Test(x, y, depth, front)) continue;
          for (size_t i = 0; i < pixelIns; ++i) {
            for (int c = 0; c < 4; ++c) pixel[4 * i + c] = static_cast<float>(planes[4 * i + c].At(px, py));
          }
          std::fill(colours.begin(), colours.end(), 0.0f);
          if (!pixelKernel(pixelInputs, reinterpret_cast<const float(*)[4]>(pixel.data()),
                           reinterpret_cast<float(*)[4]>(colours.data()))) {
            continue;
          }
          output.Write(x, y, colours.data());
        }
      }
    }
  }
  return true;
}

bool GenerateMipsOnBytes(ShaderResourceView* view) {
  Resource* r = view->GetResource();
  const ViewDesc& d = view->Desc();
  const float probe[4] = {};
  uint8_t scratch[16];
  const uint32_t bytes = EncodePixel(d.format, probe, scratch);
  if (bytes == 0 || r->Kind() == ObjectKind::Buffer) return false;
  const bool volume = r->Kind() == ObjectKind::Texture3D;
  const uint32_t firstSlice = d.dimension == kViewTexture2DArray ? d.firstSlice : 0;
  const uint32_t slices = d.dimension == kViewTexture2DArray ? d.sliceCount : r->Slices();
  for (uint32_t slice = firstSlice; slice < firstSlice + slices && slice < r->Slices(); ++slice) {
    for (uint32_t level = d.mostDetailedMip + 1; level < d.mostDetailedMip + d.mipLevels && level < r->Levels();
         ++level) {
      const uint32_t from = slice * r->Levels() + level - 1, to = from + 1;
      const SubresourceLayout& s = r->Layout(from);
      const SubresourceLayout& t = r->Layout(to);
      for (uint32_t z = 0; z < t.depth; ++z) {
        for (uint32_t y = 0; y < t.height; ++y) {
          for (uint32_t x = 0; x < t.width; ++x) {
            float sum[4] = {};
            uint32_t count = 0;
            for (uint32_t dz = 0; dz < (volume ? 2u : 1u); ++dz) {
              for (uint32_t dy = 0; dy < 2; ++dy) {
                for (uint32_t dx = 0; dx < 2; ++dx) {
                  const uint32_t sx = std::min(2 * x + dx, s.width - 1), sy = std::min(2 * y + dy, s.height - 1);
                  const uint32_t sz = std::min(2 * z + dz, s.depth - 1);
                  float c[4];
                  DecodePixel(d.format,
                              r->SubresourceBytes(from) + uint64_t{sz} * s.depthPitch + uint64_t{sy} * s.rowPitch +
                                  uint64_t{sx} * bytes,
                              c);
                  for (int i = 0; i < 4; ++i) sum[i] += c[i];
                  ++count;
                }
              }
            }
            for (float& v : sum) v /= static_cast<float>(count);
            EncodePixel(d.format, sum, scratch);
            std::memcpy(
                r->SubresourceBytes(to) + uint64_t{z} * t.depthPitch + uint64_t{y} * t.rowPitch + uint64_t{x} * bytes,
                scratch, bytes);
          }
        }
      }
    }
  }
  return true;
}

}  // namespace sd3d
