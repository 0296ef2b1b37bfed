// libFuzzer target for movie definition items: the input is read as the
// item bytes of a "UIMovieDefinition". Whatever the bytes hold, a read that
// succeeds gives names without NULs, counts inside their count bytes and
// corner indices below the corner count, and the definition writes out and
// reads back the same.
//
// Built with -DENGINE_FUZZ=ON and clang:
//   build-fuzz/fuzz/ui_movie_definition_fuzzer -max_total_time=60
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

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
  std::vector<uint8_t> bytes;
  if (!d.Write(&bytes, &error)) std::abort();
  UIMovieDefinition again;
  if (!UIMovieDefinition::Read(bytes.data(), bytes.size(), &again, &error)) std::abort();
  std::vector<uint8_t> twice;
  if (!again.Write(&twice, &error) || twice != bytes) std::abort();
  return 0;
}
