/*
 * Fills a small half-float cube from the scene function, passes it to a capture service as the
 * ready-made source, and runs filter kinds 0 to 4 over it in turn. Each round sets a filter,
 * requests a capture, ticks the service until the request reports delivery, then reads the
 * resulting cubes back on the CPU and writes them as vertical crosses. The rounds share the source
 * cube, the service and the picture buffers, while the filter and the request are made anew. A
 * failed picture write or a missing result ends the loop and leaves its text in `error`.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/postfx/envmap_capture.h"
#include "engine/postfx/envmap_filters.h"
#include "engine/postfx/sh_envmap_filter.h"
#include "engine/renderer/lighting_record.h"
#include "engine/renderer/quad_renderer.h"
#include "platform/d3d11/sd3d_pixels.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "tools/postview/post_view.h"
#include "tools/viewkit/png_picture.h"
#include "tools/viewkit/recording_display.h"

namespace {

// The cell (column, row) of each face in the vertical cross.
constexpr uint32_t kEnvmapCrossCells[6][2] = {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {1, 1}, {1, 3}};
constexpr uint32_t kEnvmapCubeEdge = 64;
// The hybrid filter's window half-width here: the full 25 texels take
// minutes on the recording device's kernels.
constexpr uint32_t kEnvmapShRadius = 4;

// Values outside 0..1 are clamped before encoding, so a star of 50.0 becomes plain white, 255. A
// linear 0.5 encodes to about 0.735 and is stored as 188.
uint8_t EnvmapSrgb8(float linear) {
  const float c = std::min(std::max(linear, 0.0f), 1.0f);
  const float s = c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
  return static_cast<uint8_t>(std::lround(s * 255.0f));
}

// The request of one capture: keeps the delivered record.
class PostViewEnvmapRequest final : public EnvmapCaptureRequestBase {
 public:
  ~PostViewEnvmapRequest() override {
    if (result != nullptr) result->Release();
  }
  // The new record is referenced before the old one is released, so delivering the same record
  // twice cannot drop its last reference in between. A null record just clears the result.
  void SetResult(LightingRecord* const& r) override {
    if (r != nullptr) r->AddRef();
    if (result != nullptr) result->Release();
    result = r;
  }
  // Keeps the latest status only; the tick loop polls it for kDelivered.
  void OnStatus(uint32_t s, const oVector4&, const oVector4&) override { status = s; }
  LightingRecord* result = nullptr;
  uint32_t status = 0;
};

// One GPU; capture views are never asked for (the cube is given).
class PostViewEnvmapContext final : public EnvmapCaptureContext {
 public:
  uint32_t GpuIndex() const override { return 0; }
  uint32_t GpuCount() const override { return 1; }
  bool GpuReset() const override { return false; }
  void SetCaptureFlag(bool) override {}
  void RenderCaptureView(RenderCamera*) override {}
};

// The synthetic backdrop along a direction: the scene's nebula and stars
// wrapped around the sphere by longitude and latitude.
void BackdropTexel(const float d[3], float rgb[3]) {
  // `d` need not be unit length: atan2 uses only a ratio, and y is divided by the length.
  const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // Longitude from +z: the direction (0, 0, 1) gives u = 0.5 and so column 255 of 512.
  const float u = 0.5f + std::atan2(d[0], d[2]) / 6.2831853f;
  // Latitude runs from 0 at +y to 1 at -y. The clamp keeps a quotient that rounds just past 1 from
  // making acos return NaN.
  const float v = std::acos(std::clamp(d[1] / length, -1.0f, 1.0f)) / 3.1415927f;
  PostViewSceneTexel(static_cast<uint32_t>(u * 511.0f), static_cast<uint32_t>(v * 255.0f), 512, 256, rgb);
}

// Returns false at the first face that cannot be fetched or locked; the cube stays the caller's to
// release. The cube must hold four 16-bit halves per texel, as the rows are written in that
// layout.
bool FillBackdropCube(o3dTexture* cube) {
  const uint32_t e = cube->Width();
  for (uint32_t face = 0; face < 6; ++face) {
    o3dSurface* s = cube->GetSurface(face, 0);
    if (s == nullptr) return false;
    const o3dLockedRect locked = s->Lock(nullptr, 3);
    if (locked.bits == nullptr) {
      s->Release();
      return false;
    }
    const CubeFaceFrame& f = CubeFace(face);
    for (uint32_t y = 0; y < e; ++y) {
      // The pitch counts bytes, so the row is found with byte arithmetic before the cast to
      // halves; rows may be wider than their texels.
      uint16_t* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(locked.bits) + size_t{y} * locked.pitch);
      for (uint32_t x = 0; x < e; ++x) {
        // Samples at texel centres: with 64 texels, x = 0 gives u = 0.0078125, so no sample lies
        // exactly on a face's edge.
        const float u = (x + 0.5f) / e, v = (y + 0.5f) / e;
        const float d[3] = {f.base[0] + u * f.u[0] + v * f.v[0], f.base[1] + u * f.u[1] + v * f.v[1],
                            f.base[2] + u * f.u[2] + v * f.v[2]};
        float rgb[3];
        BackdropTexel(d, rgb);
        // Half floats keep the stars' values above 1, which the filters then receive unclamped.
        for (int c = 0; c < 3; ++c) row[4 * x + c] = sd3d::FloatToHalf(rgb[c]);
        row[4 * x + 3] = sd3d::FloatToHalf(1.0f);
      }
    }
    s->Unlock();
    s->Release();
  }
  return true;
}

// Mip `mip` of each face of a half-float cube as clamped sRGB into its cell
// of a 3 x 4 cross (`faces` gets each face alone).
bool ReadCross(o3dTexture* cube, uint32_t mip, std::vector<uint8_t>* cross, uint32_t* edge,
               std::vector<std::vector<uint8_t>>* faces) {
  // Each mip halves the edge, never below 1: mip 3 of a 64-texel cube is 8 texels wide.
  const uint32_t e = std::max(1u, cube->Width() >> mip);
  *edge = e;
  // Six of the twelve cells hold no face; the zero fill leaves them transparent black and also
  // wipes what an earlier call left in the buffer.
  cross->assign(size_t{3} * e * 4 * e * 4, 0);
  if (faces != nullptr) faces->assign(6, {});
  for (uint32_t face = 0; face < 6; ++face) {
    o3dSurface* s = cube->GetSurface(face, mip);
    if (s == nullptr) return false;
    const o3dLockedRect locked = s->Lock(nullptr, 0);
    if (locked.bits == nullptr) {
      s->Release();
      return false;
    }
    // Top left texel of the face's cell. Face 4 sits in cell (1, 1), so with e = 64 it starts at
    // (64, 64).
    const uint32_t cx = kEnvmapCrossCells[face][0] * e, cy = kEnvmapCrossCells[face][1] * e;
    if (faces != nullptr) (*faces)[face].resize(size_t{e} * e * 4);
    for (uint32_t y = 0; y < e; ++y) {
      const uint16_t* row =
          reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(locked.bits) + size_t{y} * locked.pitch);
      for (uint32_t x = 0; x < e; ++x) {
        // The cross is 3 * e texels wide with 4 bytes each: for face 4, texel (0, 0) and e = 64
        // the offset is (64 * 192 + 64) * 4 = 49408.
        uint8_t* p = cross->data() + ((size_t{cy} + y) * 3 * e + cx + x) * 4;
        for (int c = 0; c < 3; ++c) p[c] = EnvmapSrgb8(sd3d::HalfToFloat(row[4 * x + c]));
        // The cube's own alpha is ignored; each face texel is written opaque.
        p[3] = 255;
        if (faces != nullptr) std::copy(p, p + 4, (*faces)[face].data() + (size_t{y} * e + x) * 4);
      }
    }
    s->Unlock();
    s->Release();
  }
  return true;
}

}  // namespace

// `out` is appended to, so the lines of the kinds already finished remain when a later one fails.
// Without an output folder the filters still run and report, but no picture is written.
bool RunPostViewEnvmap(const PostViewOptions& options, std::string* out, std::string* error) {
  RecordingDisplay display;
  if (!display.Open(64, 64)) {
    *error = "no recording device";
    return false;
  }
  bool ok = true;
  {
    QuadRenderer quads(display.device, display.effects, nullptr);
    const PipelineDrawTools tools{display.device, display.effects, &quads};
    o3dTexture* cube =
        display.device->CreateCubeTexture(o3dFormat_R16G16B16A16f_In16, kEnvmapCubeEdge, 1,
                                          kO3dTextureRenderTarget | kO3dTextureCpuRead, "postview backdrop");
    if (cube == nullptr || !FillBackdropCube(cube)) {
      *error = "the backdrop cube could not be made";
      if (cube != nullptr) cube->Release();
      display.Close();
      return false;
    }
    const std::string folder = options.outputFolder.empty() ? std::string() : options.outputFolder + "/";
    // Does nothing once `ok` is false, so the first write failure keeps its message and no further
    // pictures are tried.
    auto write = [&](const std::string& name, uint32_t w, uint32_t h, const std::vector<uint8_t>& rgba) {
      if (folder.empty() || !ok) return;
      if (!WriteRgbaPngFile(folder + name, w, h, rgba.data(), error)) {
        ok = false;
        return;
      }
      *out += "wrote " + folder + name + "\n";
    };
    std::vector<uint8_t> cross;
    std::vector<std::vector<uint8_t>> faces;
    uint32_t e = 0;
    if (ReadCross(cube, 0, &cross, &e, &faces)) {
      write("envmap_backdrop_cross.png", 3 * e, 4 * e, cross);
      for (uint32_t f = 0; f < 6; ++f) {
        write(std::string("envmap_backdrop") + EnvmapCaptureService::kFaceSuffixes[f] + ".png", e, e, faces[f]);
      }
    }
    EnvmapCaptureService service(display.device, &quads);
    PostViewEnvmapContext context;
    for (uint32_t kind = 0; kind <= 4 && ok; ++kind) {
      std::unique_ptr<EnvmapFilter> filter;
      // Kind 0 is built directly so that its window radius can be set; the other kinds come from
      // the factory, whose raw pointer the unique_ptr takes over.
      if (kind == 0) {
        HighDynamicRange::SHFilterConfig config;
        config.sampleRadius = kEnvmapShRadius;
        filter = std::make_unique<HighDynamicRange::SHEnvmapFilter>(tools, config);
      } else {
        filter.reset(HighDynamicRange::MakeEnvmapFilter(kind, EnvmapFilterSize{256, 8}, tools));
      }
      // The service is given a plain pointer while `filter` keeps ownership, so the filter must
      // stay alive until SetFilter(nullptr) below.
      service.SetFilter(filter.get());
      PostViewEnvmapRequest request;
      service.RequestCapture(oVector4(0, 0, 0, 1), oVector4(), oVector4(), 1.0f, 1000.0f, &request, cube, 0,
                             EnvmapCaptureSettings());
      uint32_t ticks = 0;
      // Bounds the wait, so a filter that never delivers ends in an error instead of a hang. The
      // steady clock is unaffected by changes to the system time.
      const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(10);
      while (request.status != EnvmapCaptureRequestBase::kDelivered && std::chrono::steady_clock::now() < guard) {
        service.Tick(&context);
        ++ticks;
        // Only kind 0 pauses between unfinished ticks; the others tick back to back. The printed
        // tick counts therefore do not compare as times between kinds.
        if (kind == 0 && request.status != EnvmapCaptureRequestBase::kDelivered) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      }
      // Detaches the filter before the unique_ptr destroys it at the end of this round.
      service.SetFilter(nullptr);
      // Borrowed: the request holds the reference and releases it when the round ends, so neither
      // the record nor its textures may be used after that.
      LightingRecord* result = request.result;
      o3dTexture* specular = result != nullptr ? dynamic_cast<o3dTexture*>(result->textureB) : nullptr;
      o3dTexture* irradiance = result != nullptr ? dynamic_cast<o3dTexture*>(result->textureA) : nullptr;
      // Also reached when the wait ran out, since `result` is then still null, and when a texture
      // is not an o3dTexture.
      if (specular == nullptr || irradiance == nullptr) {
        *error = "filter kind " + std::to_string(kind) + " delivered no cube";
        ok = false;
        break;
      }
      *out += "envmap kind " + std::to_string(kind) + ": " + std::to_string(ticks) + " ticks, specular " +
              std::to_string(specular->Width()) + " texels x " + std::to_string(specular->Levels()) +
              " mips, irradiance " + std::to_string(irradiance->Width()) + " texels" +
              (kind == 0 ? " (window radius " + std::to_string(kEnvmapShRadius) + ")" : std::string()) + "\n";
      const std::string prefix = "envmap_kind" + std::to_string(kind);
      for (const uint32_t mip : {0u, 3u}) {
        // Mip 3 needs at least four levels and is passed over in a shorter chain. ReadCross sets
        // `e` to the mip's edge, so a 256-texel cube's mip 3 becomes a 96 x 128 picture.
        if (mip < specular->Levels() && ReadCross(specular, mip, &cross, &e, nullptr)) {
          write(prefix + "_mip" + std::to_string(mip) + "_cross.png", 3 * e, 4 * e, cross);
        }
      }
      // A filter may deliver one cube in both slots; its mip 0 cross is already written, so it is
      // not repeated.
      if (irradiance != specular && ReadCross(irradiance, 0, &cross, &e, nullptr)) {
        write(prefix + "_irradiance_cross.png", 3 * e, 4 * e, cross);
      }
    }
    cube->Release();
  }
  display.Close();
  return ok;
}
