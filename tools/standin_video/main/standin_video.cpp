// standin_video <out.webm> [--width W] [--height H] [--seconds S] [--fps F] [--no-sound]
// Writes the stand-in video (moving stripes, a 440 Hz tone; 320 x 240,
// 2 s at 30 frames a second by default). Exit code 0 on success, 1 when it
// cannot be written, 2 for a wrong command line.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tools/standin_video/webm_writer.h"

int main(int argc, char** argv) {
  StandInVideoParams params;
  std::string out;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--no-sound") {
      params.sound = false;
    } else if (hasValue && (a == "--width" || a == "--height" || a == "--fps")) {
      const auto v = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
      (a == "--width" ? params.width : a == "--height" ? params.height : params.framesPerSecond) = v;
    } else if (hasValue && a == "--seconds") {
      params.seconds = std::strtod(argv[++i], nullptr);
    } else if (out.empty() && !a.empty() && a[0] != '-') {
      out = a;
    } else {
      out.clear();
      break;
    }
  }
  if (out.empty()) {
    std::fprintf(stderr,
                 "usage: standin_video <out.webm> [--width W] [--height H] [--seconds S] [--fps F] [--no-sound]\n");
    return 2;
  }
  std::vector<uint8_t> bytes;
  std::string error;
  if (!WebmWriter::Write(params, &bytes, &error)) {
    std::fprintf(stderr, "standin_video: %s\n", error.c_str());
    return 1;
  }
  std::ofstream file(out, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!file) {
    std::fprintf(stderr, "standin_video: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
