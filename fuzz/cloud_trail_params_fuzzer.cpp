// libFuzzer target for cloud trail parameter records and the trails made
// of them: the first 92 bytes are the record (refused when short, not
// finite or of a lifetime not above 0), then one byte of flags (bit 0 the
// variant, bit 1 a stop half way) and groups of 16 bytes: the emitter's
// head (x, y, z) and the frame time. Each group runs one update, the path,
// the geometry for a camera off the trail and the effect stream. Nothing
// may write past the geometry's room or the effect stream's vertices.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/effects/cloud_trail.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* reason = nullptr;
  const CloudTrailParams* params = CheckCloudTrailParams(data, size, &reason);
  if (params == nullptr) {
    if (reason == nullptr) std::abort();
    return 0;
  }
  CloudTrailParams record;
  std::memcpy(&record, params, sizeof(record));
  size_t at = sizeof(record);
  const uint8_t flags = at < size ? data[at++] : 0;
  CloudTrail trail;
  trail.ApplyParams((flags & 1u) != 0, record, 1.0f);
  CloudTrailEffect effect;
  effect.ApplyParams(record, 4);
  CloudTrailGeometry geometry(&trail);
  TrailPath path;
  RegisteredTrail registered{&effect, &path, &trail, &geometry};
  const std::vector<TrailLodStep> lod = {{50.0f, 2}, {500.0f, 4}};
  float last[3] = {0, 0, 0};
  const size_t groups = (size - at) / 16;
  for (size_t g = 0; g < groups && g < 400; ++g) {
    float v[4];
    std::memcpy(v, data + at + 16 * g, sizeof(v));
    // Finite positions and a frame time in [0, 1]: what a frame gives.
    for (float& x : v) {
      if (!std::isfinite(x)) x = 0.0f;
    }
    const float head[4] = {std::fmod(v[0], 1e4f), std::fmod(v[1], 1e4f), std::fmod(v[2], 1e4f), 1.0f};
    const float dt = std::fabs(std::fmod(v[3], 1.0f));
    const float velocity[4] = {head[0] - last[0], head[1] - last[1], head[2] - last[2], 0.0f};
    std::memcpy(last, head, sizeof(last));
    trail.SetEmitter(head, velocity);
    if ((flags & 2u) != 0 && g == groups / 2) trail.Stop();
    trail.BeginFrame(g % 7 == 0);
    trail.Update(dt, static_cast<uint32_t>(g), lod);
    effect.BuildPath(registered, dt);
    uint32_t room = 0, indices = 0;
    geometry.VertexCounts(0, &room, &indices);
    std::vector<uint8_t> quads(room * sizeof(CloudTrailVertex)), strip(room * sizeof(CloudTrailVertex));
    std::vector<uint8_t> quadStream(room * CloudTrailEffect::kStride), stripStream(room * CloudTrailEffect::kStride);
    uint8_t* parts[2] = {quads.data(), strip.data()};
    uint8_t* streams[2] = {quadStream.data(), stripStream.data()};
    const uint32_t rooms[2] = {room, room};
    uint32_t written[2] = {};
    TrailScene scene;
    scene.camera[0] = head[0] + 20.0f;
    scene.camera[1] = head[1] + 30.0f;
    geometry.Build(scene, parts, rooms, written);
    if (written[0] > room || written[1] > room) std::abort();
    effect.BuildEffectStream(registered, scene, streams, written);
  }
  return 0;
}
