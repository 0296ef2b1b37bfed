// The CPU kernels of the operator effects: "NoiseBlending" ("noiseblend.N"),
// "NoiseModulators" ("noisemod.N"), "NoiseConstants" ("noiseconst.N"),
// "PointOperations" ("noisepoint.N") and "Switch" ("noiseswitch.0").
#include <algorithm>
#include <cmath>
#include <string>

#include "galaxy/bodytextures/kernels/kernel_support.h"
#include "galaxy/bodytextures/noise_curves.h"
#include "galaxy/bodytextures/noise_ops.h"

namespace noise_kernels {
namespace {

using noise::Float3;

struct Texel {
  float u, v;
};

// The kernels take the texture coordinate from the first two floats of input 0; the other two are
// not read.
inline Texel At(const float (*in)[4]) { return Texel{in[0][0], in[0][1]}; }

// Per-channel result, negated when inverted.
inline bool WritePerChannel(const float value[4], bool invert, float (*out)[4]) {
  // Inversion here is a sign change on all four channels, alpha included, so 0.25 becomes −0.25
  // rather than 0.75.
  for (int c = 0; c < 4; ++c) out[0][c] = invert ? -value[c] : value[c];
  return true;
}

// --- NoiseBlending -------------------------------------------------------------------------------

bool BlendKernel(int32_t technique, const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  const Constants k(inputs);
  const Texel t = At(in);
  const bool invert = k.Int(blending::kInvert) != 0;
  float s[6][4];
  // Entries of s past this count stay uninitialised, so a technique that reads s[3] or beyond must
  // be listed here. Technique 32 needs four because its selector can name inputs 0 to 3; the
  // default of three covers two operands and the weight in s[2].
  const uint32_t used = technique == 26 ? 6 : technique == 25 ? 5 : technique == 32 ? 4 : 3;
  for (uint32_t i = 0; i < used; ++i) SampleInput(inputs, i, t.u, t.v, s[i]);
  const float* a = s[0];
  const float* b = s[1];
  float r[4];
  if (technique <= 8) {
    for (int c = 0; c < 4; ++c) r[c] = noise::BlendMode(static_cast<uint32_t>(technique), a[c], b[c], false);
    return WriteColour(r, invert, out);
  }
  // Techniques 9 to 17 are the nine modes of 0 to 8 again, mixed with the first operand by the red
  // of input 2: technique 12 runs mode 3.
  if (technique <= 17) {
    for (int c = 0; c < 4; ++c) {
      r[c] = noise::BlendLerp(a[c], noise::BlendMode(static_cast<uint32_t>(technique - 9), a[c], b[c], true), s[2][0]);
    }
    return WriteColour(r, invert, out);
  }
  switch (technique) {
    case 18:
      for (int c = 0; c < 4; ++c) r[c] = noise::BlendLerp(a[c], b[c], s[2][0]);
      return WriteColour(r, invert, out);
    case 19:
    case 20:
    case 27:
    case 28:
    case 29:
    case 30:
    case 31:
      // These cases share one loop so that they leave through WritePerChannel, where inversion
      // negates, and not through WriteColour like the techniques above.
      for (int c = 0; c < 4; ++c) {
        switch (technique) {
          case 19:
            r[c] = std::min(a[c], b[c]);
            break;
          case 20:
            r[c] = std::max(a[c], b[c]);
            break;
          case 27:
            r[c] = a[c] + b[c];
            break;
          case 28:
            r[c] = a[c] - b[c];
            break;
          case 29:
            r[c] = a[c] * b[c];
            break;
          case 30:
            r[c] = a[c] / b[c];
            break;
          default:
            // Technique 31 maps a weight of −1 to 1 onto 0 to 1 before the mix: −1 gives 0, 0
            // gives 0.5 and 1 gives 1.
            r[c] = noise::Lerp(a[c], b[c], 0.5f * s[2][0] + 0.5f);
            break;
        }
      }
      return WritePerChannel(r, invert, out);
    case 21:
      return WriteFloat(a[0] * b[0] + s[2][0], invert, out);
    case 22:
      return WriteFloat(a[0] * k.Float(blending::kScale) + k.Float(blending::kBias), invert, out);
    case 23:
      return WriteFloat(noise::AutoScaleValue(a[0], k.Float(blending::kInputRange), k.Float(blending::kInputRange + 4),
                                              b[0], s[2][0]),
                        invert, out);
    case 24:
      return WriteFloat(noise::ClampValue(a[0], b[0], s[2][0]), invert, out);
    case 25:
      return WriteFloat(noise::SelectValue(a[0], b[0], s[2][0], s[3][0], s[4][0]), invert, out);
    case 26:
      return WriteFloat(noise::SelectWithFalloff(a[0], b[0], s[2][0], s[3][0], s[4][0], s[5][0]), invert, out);
    case 32: {
      // Each output channel owns a four-bit field of this word, red in the lowest bits. The upper
      // two bits pick the input and the lower two its channel: a field of 6 (binary 0110) reads
      // channel 2 of input 1, and the word 0x3210 copies input 0 unchanged. The invert flag has no
      // effect here.
      const uint32_t w = static_cast<uint32_t>(k.Int(blending::kChannels));
      for (uint32_t c = 0; c < 4; ++c) {
        const uint32_t field = (w >> (4 * c)) & 15u;
        out[0][c] = s[field >> 2][field & 3u];
      }
      return true;
    }
    case 33:
      for (int c = 0; c < 4; ++c) out[0][c] = noise::PowValue(a[c], b[c]);
      return true;
    default:
      return false;
  }
}

// --- NoiseModulators -----------------------------------------------------------------------------

struct CurveRegisters {
  // Keys take one four-float register each, so consecutive positions lie four floats apart; that
  // is the stride of 4 given to the searches. An output register holds a whole colour for
  // technique 0 and a single value, in its first float, for technique 1.
  float inputs[4 * 32];
  float outputs[4 * 32];
  uint32_t count;
};

void ReadCurve(const Constants& k, CurveRegisters* c) {
  k.Floats(modulators::kInputs, 4 * 32, c->inputs);
  k.Floats(modulators::kOutputs, 4 * 32, c->outputs);
  const int32_t n = k.Int(modulators::kCount);
  // The sign is tested before the cast: −1 as unsigned would be 4294967295 and come out as 32 keys
  // instead of none. The cap of 32 keeps later indices inside the arrays.
  c->count = n <= 0 ? 0u : std::min<uint32_t>(static_cast<uint32_t>(n), 32u);
}

bool ModulatorKernel(int32_t technique, const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  const Constants k(inputs);
  const Texel t = At(in);
  const bool invert = k.Int(modulators::kInvert) != 0;
  if (technique <= 2) {
    CurveRegisters curve;
    ReadCurve(k, &curve);
    const float x = SampleRed(inputs, 0, t.u, t.v);
    // Without keys FindCubicSpan would report key 0 as a single hit, and the curve techniques
    // would return whatever output register 0 holds.
    if (curve.count == 0) return WriteFloat(0.0f, invert, out);
    if (technique == 2) {
      const bool inverse = k.Int(modulators::kTerraceInverse) != 0;
      return WriteFloat(noise::TerraceKernel(curve.inputs, 4, curve.count, x, inverse), invert, out);
    }
    const noise::CubicSpan span = noise::FindCubicSpan(curve.inputs, 4, curve.count, x);
    const float* o = curve.outputs;
    if (technique == 0) {
      float colour[4];
      for (uint32_t c = 0; c < 4; ++c) {
        const float v = span.single ? o[4 * span.i1 + c]
                                    : noise::CubicBlend(o[4 * span.i0 + c], o[4 * span.i1 + c], o[4 * span.i2 + c],
                                                        o[4 * span.i3 + c], span.t);
        // The cubic can overshoot its keys, so a colour channel is brought back to 0 to 1;
        // technique 1 below leaves its value unclamped.
        colour[c] = noise::Saturate(v);
      }
      return WriteColour(colour, invert, out);
    }
    if (span.single) return WriteFloat(o[4 * span.i1], invert, out);
    const float v = noise::CubicBlend(o[4 * span.i0], o[4 * span.i1], o[4 * span.i2], o[4 * span.i3], span.t);
    const float r[4] = {v, v, v, 1.0f};
    return WritePerChannel(r, invert, out);
  }
  float s[5];
  // Technique 4 leaves s[3] and s[4] unset and does not read them.
  const uint32_t used = technique == 4 ? 3 : 5;
  for (uint32_t i = 0; i < used; ++i) s[i] = SampleRed(inputs, i, t.u, t.v);
  switch (technique) {
    case 3:
      return WriteFloat(noise::SmoothStepValue(s[0], s[1], s[2], s[3], s[4]), invert, out);
    case 4:
      return WriteFloat(noise::BellCurveValue(s[0], s[1], s[2]), invert, out);
    case 5:
      return WriteFloat(noise::LinearScaleValue(s[0], s[1], s[2], s[3], s[4]), invert, out);
    default:
      return false;
  }
}

// --- NoiseConstants ------------------------------------------------------------------------------

bool ConstantKernel(int32_t technique, const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  const Constants k(inputs);
  const Texel t = At(in);
  const bool invert = k.Int(constants::kInvert) != 0;
  float value[4];
  k.Floats(constants::kValue, 4, value);
  switch (technique) {
    case 0:  // the value, 1 − v when inverted
      return WriteColour(value, invert, out);
    case 1:  // the colour; the flag is ignored
      return WriteColour(value, false, out);
    case 2: {
      float cam[4];
      k.Floats(constants::kCam, 4, cam);
      return WriteFloat(noise::EquatorAt(noise::SpherePoint(t.u, t.v, cam)), invert, out);
    }
    case 3: {
      float c[4];
      inputs.Sample(0, 0, t.u, t.v, c);  // sampled without the flip
      // Maps −1 to 1 onto 0 to 1, so −1 becomes 0 and 0 becomes 0.5. The invert flag is not
      // applied.
      return WriteFloat(0.5f * c[0] + 0.5f, false, out);
    }
    default:
      return false;
  }
}

// --- PointOperations and Switch ----------------------------------------------------------------

bool PointKernel(int32_t technique, const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  const Constants k(inputs);
  const Texel t = At(in);
  const bool invert = k.Int(points::kInvert) != 0;
  float cam[4];
  k.Floats(points::kCam, 4, cam);
  const Float3 p = noise::SpherePoint(t.u, t.v, cam);
  const float axis[3] = {p.x, p.y, p.z};
  // Techniques 0 to 2 give one axis of the offset that scales the point by the sample, since p +
  // (s − 1)·p = s·p. A sample of 1.5 on a coordinate of 0.4 gives 0.2, which added back makes 0.6;
  // a sample of 1 gives no offset.
  if (technique < 3) return WriteFloat((SampleRed(inputs, 0, t.u, t.v) - 1.0f) * axis[technique], invert, out);
  const Float3 d = noise::RotatePointOffset(p, SampleRed(inputs, 0, t.u, t.v), SampleRed(inputs, 1, t.u, t.v),
                                            SampleRed(inputs, 2, t.u, t.v));
  const float offsets[3] = {d.x, d.y, d.z};
  // Techniques 3 to 5 each work out the whole rotation offset and keep one axis. There is no range
  // check, so the family must be registered with exactly six members.
  return WriteFloat(offsets[technique - 3], invert, out);
}

bool SwitchKernel(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  const Constants k(inputs);
  const Texel t = At(in);
  const uint32_t index = noise::SwitchIndex(SampleRed(inputs, 0, t.u, t.v));
  // Input 0 holds the selector, so choice n sits in input n + 1: index 2 reads input 3 and index
  // 14 reads input 15. Larger indices give 0.
  const float value = index < 15 ? SampleRed(inputs, index + 1, t.u, t.v) : 0.0f;
  return WriteFloat(value, k.Int(switches::kInvert) != 0, out);
}

template <typename Kernel>
void RegisterFamily(const char* prefix, int32_t count, Kernel kernel) {
  for (int32_t i = 0; i < count; ++i) {
    // The technique number and the kernel are captured by value because the kernel runs long after
    // this loop has ended. The number is both the name's suffix and the kernel's first argument.
    sd3d::RegisterPixelKernel(std::string(prefix) + std::to_string(i),
                              [kernel, i](const sd3d::KernelInputs& inputs, const float(*in)[4], float(*out)[4]) {
                                return kernel(i, inputs, in, out);
                              });
  }
}

template <typename Kernel>
void UnregisterFamily(const char* prefix, int32_t count, Kernel) {
  for (int32_t i = 0; i < count; ++i) sd3d::RegisterPixelKernel(std::string(prefix) + std::to_string(i), nullptr);
}

}  // namespace

// Each count is one more than the highest technique its kernel handles, 34 for 0 to 33. A new
// technique needs the count raised here and in UnregisterOperatorKernels, or its name is not
// registered or not reset.
void RegisterOperatorKernels() {
  RegisterFamily("noiseblend.", 34, BlendKernel);
  RegisterFamily("noisemod.", 6, ModulatorKernel);
  RegisterFamily("noiseconst.", 4, ConstantKernel);
  RegisterFamily("noisepoint.", 6, PointKernel);
  sd3d::RegisterPixelKernel("noiseswitch.0", SwitchKernel);
}

void UnregisterOperatorKernels() {
  UnregisterFamily("noiseblend.", 34, BlendKernel);
  UnregisterFamily("noisemod.", 6, ModulatorKernel);
  UnregisterFamily("noiseconst.", 4, ConstantKernel);
  UnregisterFamily("noisepoint.", 6, PointKernel);
  sd3d::RegisterPixelKernel("noiseswitch.0", nullptr);
}

}  // namespace noise_kernels
