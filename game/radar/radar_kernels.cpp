#include "game/radar/radar_kernels.h"

#include <cstring>
#include <string>

#include "platform/d3d11/sd3d_kernels.h"

namespace {

constexpr const char* kNames[kRadarKernelEffectCount] = {"radar_symbol",     "radar_stalk",  "radar_thin_stalk",
                                                         "radar_silhouette", "radar_player", "radar_range"};
constexpr const char* kEffects[kRadarKernelEffectCount] = {"RadarSymbolEffect", "StalkEffect",  "ThinDashedStalkEffect",
                                                           "SilhouetteEffect",  "PlayerEffect", "RangeIndicatorEffect"};

// A parameter's bytes in the register file.
uint32_t BytesOf(const std::string& param) {
  if (param == "c_viewProjectionMatrix" || param == "c_worldMatrix") return 64;
  if (param == "c_colourMatrix") return 48;
  if (param.size() > 5 && param.compare(param.size() - 5, 5, "Scale") == 0 && param != "c_sizeScale") return 16;
  return 4;
}

// The vertex stages' constants: the common ones, then the effect's shape
// scales.
std::vector<const char*> VertexParams(RadarKernelEffect effect) {
  std::vector<const char*> params = {"c_viewProjectionMatrix", "c_worldMatrix", "c_pulseCycle",
                                     "c_pulseSpeed",           "c_sizeScale",   "c_radarRadius"};
  switch (effect) {
    case RadarKernelEffect::kSymbol:
      params.push_back("c_cubeScale");
      params.push_back("c_stalkScale");
      break;
    case RadarKernelEffect::kStalk:
      params.push_back("c_stalkScale");
      break;
    case RadarKernelEffect::kThinStalk:
      params.push_back("c_thinDashedStalkScale");
      break;
    case RadarKernelEffect::kSilhouette:
      params.push_back("c_radiusScale");
      break;
    case RadarKernelEffect::kPlayer:
      params.push_back("c_playerScale");
      break;
    case RadarKernelEffect::kRangeIndicator:
      params.push_back("c_rangeIndicatorScale");
      break;
  }
  return params;
}

oVector4 LoadVector(const uint8_t* at) {
  float f[4];
  std::memcpy(f, at, sizeof(f));
  return oVector4(f[0], f[1], f[2], f[3]);
}

oMatrix44 LoadMatrix(const uint8_t* at) {
  oMatrix44 m;
  for (int r = 0; r < 4; ++r) m.Row(r) = LoadVector(at + 16 * r);
  return m;
}

RadarEffectConstants Decode(RadarKernelEffect effect, uint32_t stage, const sd3d::KernelInputs& inputs) {
  uint32_t size = 0;
  const uint8_t* bytes = inputs.Constants(0, &size);
  return DecodeRadarRegisters(RadarStageRegisters(effect, stage), bytes, size);
}

oVector4 In(const float (*in)[4], int i) { return oVector4(in[i][0], in[i][1], in[i][2], in[i][3]); }

void Put(float* out, const oVector4& v) { v.Store(out); }

// The ring intensity and the centre fade at an instance's place p.
void RingAndFade(const RadarEffectConstants& c, const oVector4& p, float time, float* h, float* f) {
  const float d = RadarPlaneDistance(RadarSpacePoint(c, p, false));
  *h = RadarRingIntensity(RadarPulsePosition(time, c.pulseSpeed, c.pulseCycle), d);
  *f = RadarCentreFade(d, c.radarRadius, c.radiusScale.x());
}

void RadarVertex(RadarKernelEffect effect, const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  const RadarEffectConstants c = Decode(effect, 0, inputs);
  oVector4 local(0.0f, 0.0f, 0.0f, 1.0f);
  oVector4 colour(1.0f, 1.0f, 1.0f, 1.0f);
  float h = 0.0f, f = 1.0f, u = 0.0f, v = 0.0f, w = 1.0f, py = 0.0f;
  switch (effect) {
    case RadarKernelEffect::kSymbol: {
      // vertex, (u, v, layer scale, layer value), (scalar, time), colour, p
      const oVector4 p = In(in, 4);
      local = RadarSymbolPoint(c, p, In(in, 0), in[1][3]);
      colour = In(in, 3);
      RingAndFade(c, p, in[2][1], &h, &f);
      u = in[1][0], v = in[1][1], w = in[0][3], py = p.y();
      break;
    }
    case RadarKernelEffect::kStalk:
    case RadarKernelEffect::kThinStalk: {
      // (side, height, u, v), (scalar, time), colour, p
      const oVector4 p = In(in, 3);
      const oVector4& scale = effect == RadarKernelEffect::kStalk ? c.stalkScale : c.thinDashedStalkScale;
      local = RadarStalkPoint(c, p, in[0][0], in[0][1], scale);
      colour = In(in, 2);
      RingAndFade(c, p, in[1][1], &h, &f);
      u = in[0][2], v = in[0][3], py = p.y();
      break;
    }
    case RadarKernelEffect::kSilhouette: {
      // (x, 0, z), (u, v), (scalar, time), colour, p
      const oVector4 p = In(in, 4);
      local = RadarSilhouettePoint(c, p, in[0][0], in[0][2]);
      colour = In(in, 3);
      RingAndFade(c, p, in[2][1], &h, &f);
      u = in[1][0], v = in[1][1], py = p.y();
      break;
    }
    case RadarKernelEffect::kPlayer: {
      // (x, y, z), (u, v, layer scale, layer value), (scalar, time, first
      // step, last step), (colour, display range); at the centre, d = 0.
      local = RadarPlayerPoint(c, in[0][0], in[0][2], in[1][3], in[2][2], in[3][3]);
      colour = oVector4(in[3][0], in[3][1], in[3][2], 1.0f);
      h = RadarRingIntensity(RadarPulsePosition(in[2][1], c.pulseSpeed, c.pulseCycle), 0.0f);
      u = in[1][0], v = in[1][1];
      break;
    }
    case RadarKernelEffect::kRangeIndicator:
      // (x, y, z), (scalar, time, record scale), (display range, first
      // step, last step), the record's colour
      local = RadarRangeIndicatorPoint(c, In(in, 0), in[2][0], in[2][1], in[2][2], in[1][2]);
      colour = oVector4(in[3][0], in[3][1], in[3][2], 1.0f);
      break;
  }
  Put(out[0], RadarLocalToClip(c, local));
  Put(out[1], colour);
  Put(out[2], oVector4(h, f, u, v));
  Put(out[3], oVector4(w, py, 0.0f, 0.0f));
}

bool RadarPixelKernel(RadarKernelEffect effect, const sd3d::KernelInputs& inputs, const float (*in)[4],
                      float (*out)[4]) {
  const RadarEffectConstants c = Decode(effect, 1, inputs);
  const oVector4 colour = In(in, 0);
  const float h = in[1][0], f = in[1][1], u = in[1][2], v = in[1][3], w = in[2][0], py = in[2][1];
  RadarPixel pixel;
  pixel.colour = oVector4::Zero();
  switch (effect) {
    case RadarKernelEffect::kSymbol:
      pixel = RadarSymbolPixel(c, colour, h, f, w);
      break;
    case RadarKernelEffect::kStalk:
      pixel = RadarStalkPixel(c, colour, h, u);
      break;
    case RadarKernelEffect::kThinStalk:
      pixel = RadarThinStalkPixel(c, colour, h, u, v, py);
      break;
    case RadarKernelEffect::kSilhouette:
      pixel = RadarSilhouettePixel(c, colour, h, f, u, v);
      break;
    case RadarKernelEffect::kPlayer:
      pixel = RadarPlayerPixel(c, colour, h);
      break;
    case RadarKernelEffect::kRangeIndicator:
      pixel = RadarRangeIndicatorPixel(c);
      break;
  }
  pixel.colour.Store(out[0]);
  out[0][3] = pixel.alpha;
  return true;
}

}  // namespace

const char* RadarKernelName(RadarKernelEffect effect) { return kNames[static_cast<uint32_t>(effect)]; }
const char* RadarKernelEffectName(RadarKernelEffect effect) { return kEffects[static_cast<uint32_t>(effect)]; }

std::vector<RadarRegister> RadarStageRegisters(RadarKernelEffect effect, uint32_t stage) {
  const std::vector<const char*> params =
      stage == 0 ? VertexParams(effect) : std::vector<const char*>{"c_colourMatrix", "c_luminance"};
  std::vector<RadarRegister> registers;
  uint32_t at = 0;
  for (const char* param : params) {
    const uint32_t bytes = BytesOf(param);
    registers.push_back({param, at, bytes});
    at += (bytes + 15) & ~15u;
  }
  return registers;
}

RadarEffectConstants DecodeRadarRegisters(const std::vector<RadarRegister>& registers, const uint8_t* bytes,
                                          uint32_t size) {
  RadarEffectConstants c;
  for (const RadarRegister& r : registers) {
    if (bytes == nullptr || uint64_t{r.offset} + r.bytes > size) continue;
    const uint8_t* at = bytes + r.offset;
    const std::string name = r.param;
    float value = 0.0f;
    std::memcpy(&value, at, 4);
    if (name == "c_viewProjectionMatrix") {
      c.viewProjection = LoadMatrix(at);
    } else if (name == "c_worldMatrix") {
      c.worldMatrix = LoadMatrix(at);
    } else if (name == "c_colourMatrix") {
      for (int row = 0; row < 3; ++row) c.colourMatrix[row] = LoadVector(at + 16 * row);
    } else if (name == "c_pulseCycle") {
      c.pulseCycle = value;
    } else if (name == "c_pulseSpeed") {
      c.pulseSpeed = value;
    } else if (name == "c_luminance") {
      c.luminance = value;
    } else if (name == "c_sizeScale") {
      c.sizeScale = value;
    } else if (name == "c_radarRadius") {
      c.radarRadius = value;
    } else if (name == "c_cubeScale") {
      c.cubeScale = LoadVector(at);
    } else if (name == "c_stalkScale") {
      c.stalkScale = LoadVector(at);
    } else if (name == "c_thinDashedStalkScale") {
      c.thinDashedStalkScale = LoadVector(at);
    } else if (name == "c_radiusScale") {
      c.radiusScale = LoadVector(at);
    } else if (name == "c_playerScale") {
      c.playerScale = LoadVector(at);
    } else if (name == "c_rangeIndicatorScale") {
      c.rangeIndicatorScale = LoadVector(at);
    }
  }
  return c;
}

void RegisterRadarKernels() {
  for (uint32_t i = 0; i < kRadarKernelEffectCount; ++i) {
    const auto effect = static_cast<RadarKernelEffect>(i);
    const std::string name = kNames[i];
    sd3d::RegisterTriangleKernel(name + "_vs", [effect](const sd3d::KernelInputs& inputs, const float(*in)[4],
                                                        float(*out)[4]) { RadarVertex(effect, inputs, in, out); });
    sd3d::RegisterPixelKernel(name + "_ps",
                              [effect](const sd3d::KernelInputs& inputs, const float(*in)[4], float(*out)[4]) {
                                return RadarPixelKernel(effect, inputs, in, out);
                              });
  }
}

void UnregisterRadarKernels() {
  for (uint32_t i = 0; i < kRadarKernelEffectCount; ++i) {
    const std::string name = kNames[i];
    sd3d::RegisterTriangleKernel(name + "_vs", nullptr);
    sd3d::RegisterPixelKernel(name + "_ps", nullptr);
  }
}
