// libFuzzer target for movie definition items: the input is read as the
// item bytes of a "UIMovieDefinition". Whatever the bytes hold, a read that
// succeeds gives names without NULs, counts inside their count bytes and
// corner indices below the corner count, and the definition writes out and
// reads back the same; its mapping mesh answers every display point with
// a finite movie point or none.
//
// Built with -DENGINE_FUZZ=ON and clang:
//   build-fuzz/fuzz/ui_movie_definition_fuzzer -max_total_time=60
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "engine/ui/ui_mapping_mesh.h"
#include "engine/ui/ui_movie_definition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UIMovieDefinition d;
  std::string error;
  if (!UIMovieDefinition::Read(data, size, &d, &error)) return 0;
  if (d.name.empty() || d.name.find('\0') != std::string::npos) std::abort();
  if (d.corners.size() > UIMovieDefinition::kMaxListCount || d.triangles.size() > UIMovieDefinition::kMaxListCount) {
    std::abort();
  }
  for (const UIMovieDefinition::Triangle& t : d.triangles) {
    for (uint8_t index : t.corner) {
      if (index >= d.corners.size()) std::abort();
    }
  }
  UISizedDisplay display(640, 360);
  UIMappingMesh mesh;
  mesh.Build(d, &display);
  if (mesh.Triangles().size() != d.triangles.size()) std::abort();
  std::vector<float> points = {0, 0, 320, 180, 640, 360, -1, 1e30f, std::numeric_limits<float>::quiet_NaN(), 5};
  for (const UIMovieDefinition::Corner& c : d.corners) {
    points.push_back(c.x * 640);
    points.push_back(c.y * 360);
  }
  for (size_t i = 0; i + 1 < points.size(); i += 2) {
    float u = 0, v = 0;
    if (mesh.MapPoint(points[i], points[i + 1], &u, &v) && (!std::isfinite(u) || !std::isfinite(v))) std::abort();
  }
  std::vector<uint8_t> bytes;
  if (!d.Write(&bytes, &error)) std::abort();
  UIMovieDefinition again;
  if (!UIMovieDefinition::Read(bytes.data(), bytes.size(), &again, &error)) std::abort();
  std::vector<uint8_t> twice;
  if (!again.Write(&twice, &error) || twice != bytes) std::abort();
  return 0;
}
