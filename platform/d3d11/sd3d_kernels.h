// CPU kernels of the recording graphics device. A shader's SBC1 description
// names a kernel; the device runs a draw on the CPU when both of its shaders
// name registered screen kernels and the draw is a screen pass (see
// RunScreenPass), rasterises a triangle draw whose vertex shader names a
// registered triangle kernel (see RunTriangles), and runs a dispatch when its
// compute shader names a registered compute kernel. Everything else stays
// only recorded. Built in:
// the screen kernels "clear" (vertex: position from input 0, depth from the
// first float of constant buffer 0; pixel: colour from constant buffer 0) and
// "copy" (vertex: position from input 0, texture coordinates from input 1;
// pixel: view 0 through sampler 0) and the pixel kernel "combine"; they are
// registered under their names like any other kernel, so registering a
// built-in name replaces it and an empty function removes it.
//
// Threads: registration from any thread (one internal lock; kernels are
// looked up by copy, so a kernel unregistered during a draw finishes that
// draw). Kernels run on the thread of the context that draws.
// Bad input: a kernel name that is not registered finds nothing; samples of
// views the stand-in cannot convert read 0.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/d3d11/sd3d_state.h"

namespace sd3d {

class Buffer;
class DeviceContext;
class ShaderResourceView;
class UnorderedAccessView;

// What a kernel of one stage reads: its constant buffers, shader views and
// samplers as bound on the context.
class KernelInputs {
 public:
  KernelInputs(Buffer* const* constants, ShaderResourceView* const* views, SamplerState* const* samplers)
      : constants_(constants), views_(views), samplers_(samplers) {}
  // The bytes of constant buffer `slot` (null, size 0 when none is bound).
  const uint8_t* Constants(uint32_t slot, uint32_t* size) const;
  ShaderResourceView* View(uint32_t slot) const;
  // A sample of view `view` at (u, v) through sampler `sampler`: point or
  // bilinear by the sampler's magnification filter, with its address modes
  // (wrap, mirror, clamp, border, mirror once); a null sampler is the
  // device default (bilinear, clamp). The view's most detailed level of its
  // first slice is read. False (colour 0) for unbound or unconverted views.
  bool Sample(uint32_t view, uint32_t sampler, float u, float v, float colour[4]) const;
  // A sample of a volume view at (u, v, w): point or trilinear by the
  // sampler's magnification filter, with its three address modes, from the
  // view's most detailed level. False (colour 0) for unbound, unconverted or
  // non-volume views.
  bool SampleVolume(uint32_t view, uint32_t sampler, const float uvw[3], float colour[4]) const;
  // A sample of a cube view along `direction` (any length) at `level`,
  // counted from the view's most detailed level: the sampler's bias, then
  // its least and greatest level, then the view's levels bound it; a linear
  // mip filter blends the two levels around it, a point one takes the
  // nearest. Within a level, point or bilinear by the sampler's minification
  // (level above 0) or magnification filter. Filtering is seamless, as cubes
  // always are: a bilinear footprint over a face's edge reads the
  // neighbouring face, and at a cube corner, where a face has no fourth
  // texel, the three there are averaged; the address modes do not enter.
  // False (colour 0) for unbound, unconverted or non-cube views and for a
  // direction of length 0 or not finite.
  bool SampleCube(uint32_t view, uint32_t sampler, const float direction[3], float level, float colour[4]) const;

 private:
  Buffer* const* constants_;
  ShaderResourceView* const* views_;
  SamplerState* const* samplers_;
  // The bytes of a pixel of `format` (0: not a format samples convert),
  // kept for the format last asked.
  uint32_t PixelBytes(uint32_t format) const;
  // The bytes of a pixel of the format last sampled (0: none yet).
  mutable uint32_t sampledFormat_ = 0;
  mutable uint32_t sampledBytes_ = 0;
};

// The cube face a direction points at (0-5: +X, -X, +Y, -Y, +Z, -Z, by the
// component of largest magnitude; on a tie Z before Y before X) and the
// face's texture coordinates (u, v) in [0, 1] of that direction. False (face
// 0 at its centre) for a direction of length 0 or not finite.
bool SelectCubeFace(const float direction[3], uint32_t* face, float* u, float* v);

// Vertex kernel: one four-float value per shader input (missing components
// 0, 0, 0, 1) into one per shader output; output 0 is the clip position. At
// least 16 inputs and outputs are always there.
using VertexKernel = std::function<void(const KernelInputs&, const float (*in)[4], float (*out)[4])>;
// Pixel kernel: the vertex outputs after the position, interpolated (a
// declared input takes the vertex output of its semantic), into one colour
// per target (at least 8); false discards the pixel.
using PixelKernel = std::function<bool(const KernelInputs&, const float (*in)[4], float (*out)[4])>;

// A dispatch as a compute kernel sees it.
struct ComputeDispatch {
  const KernelInputs& inputs;
  UnorderedAccessView* const* unorderedAccess;  // 8 slots
  uint32_t groups[3];
};
using ComputeKernel = std::function<void(const ComputeDispatch&)>;

// Registering a name again replaces the kernel; an empty function removes it.
void RegisterVertexKernel(const std::string& name, VertexKernel kernel);
void RegisterPixelKernel(const std::string& name, PixelKernel kernel);
void RegisterComputeKernel(const std::string& name, ComputeKernel kernel);
VertexKernel FindVertexKernel(const std::string& name);
PixelKernel FindPixelKernel(const std::string& name);
ComputeKernel FindComputeKernel(const std::string& name);

// Triangle kernels: vertex kernels whose draws the device rasterises (see
// RunTriangles). They are kept apart from the screen-pass kernels, so a
// program registering one never turns another's recorded-only draws into
// drawn ones. Registering a name again replaces it; an empty function
// removes it.
void RegisterTriangleKernel(const std::string& name, VertexKernel kernel);
VertexKernel FindTriangleKernel(const std::string& name);

// One triangle draw as the context was asked for it.
struct TriangleDraw {
  uint32_t count = 0;  // vertices, or indices when indexed
  uint32_t instances = 1;
  uint32_t start = 0;  // first vertex or index
  int32_t baseVertex = 0;
  uint32_t startInstance = 0;
  bool indexed = false;
};

// Rasterises a triangle-list or triangle-strip draw (indexed or not,
// instanced or not) of the context's immediate state when its vertex shader
// names a triangle kernel and its pixel shader a registered pixel kernel.
// Vertices are fetched through the input layout (per-instance elements by
// instance and step rate; 16- or 32-bit indices, those past the buffer's
// end read 0), positions are divided by w (a triangle with a corner at w <=
// 0 is dropped: there is no clipping), faces are culled by the rasterizer
// state (none bound: back faces), pixel centres are sampled with the
// top-left rule (pixels on a shared edge drawn once), outputs interpolated
// linearly, the depth and stencil tests run per face, and colours are
// blended by the blend state (every factor and operation; dual-source
// factors read as one; colours clamped to [0, 1] first on all but float
// targets) under its write masks. False (nothing written) for any other
// draw.
bool RunTriangles(DeviceContext& context, const TriangleDraw& draw);

// Runs a non-indexed draw of the context's immediate state on the CPU when
// it is a screen pass: both shaders name registered kernels and the vertex
// kernel, run on the 3 or 4 vertices fetched through the input layout, gives
// a screen-aligned strip of four vertices or a triangle covering the
// viewport, each with w = 1. The pass covers viewport, scissor (when the
// rasterizer enables it) and targets, interpolates the vertex outputs,
// blends as RunTriangles does under the write masks, the depth test and write and the
// stencil test and operations (front face), and converts to and from the
// target formats. False (nothing written) for any other draw.
// Large passes (16384 pixels or more) whose pixel stage reads none of the
// resources it writes share their rows with up to seven worker threads;
// the pixels come out the same as drawn in order, so pixel kernels must be
// safe to call from several threads at once.
bool RunScreenPass(DeviceContext& context, uint32_t vertexCount, uint32_t startVertex);

// The threads a large screen pass uses, the calling one included: 0 (the
// default) as many as the machine has, at most 8; 1 draws every pass on the
// calling thread alone.
void SetScreenPassThreads(uint32_t threads);

// Generates the levels below a shader view's most detailed one by a box
// filter of the level above (per slice; volumes 2 x 2 x 2). False when the
// format is not converted.
bool GenerateMipsOnBytes(ShaderResourceView* view);

}  // namespace sd3d
