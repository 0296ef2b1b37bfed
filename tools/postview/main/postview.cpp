// postview [--frames N] [--size WxH] [--operator N] [--out folder]
// [--envmap]: the synthetic HDR scene through the HDR stage on the recording
// device (post_view.h); the statistics every 10 frames on stdout, the
// pictures into the folder; with --envmap also a backdrop cube through
// every environment filter kind. Exit code 0 on success, 1 when the run fails, 2 on wrong
// arguments.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "src/core/memory/early_setup.h"
#include "tools/postview/post_view.h"

namespace {

bool Number(const std::string& text, unsigned long low, unsigned long high, unsigned long* out) {
  char* end = nullptr;
  const unsigned long v = std::strtoul(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != 0 || v < low || v > high) return false;
  *out = v;
  return true;
}

int Run(int argc, char** argv) {
  PostViewOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--envmap") {
      options.envmap = true;
      continue;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "usage: postview [--frames N] [--size WxH] [--operator N] [--out folder] [--envmap]\n");
      return 2;
    }
    const std::string value = argv[++i];
    unsigned long n = 0;
    if (a == "--frames" && Number(value, 1, 100000, &n)) {
      options.frames = static_cast<uint32_t>(n);
    } else if (a == "--operator" && Number(value, 0, 255, &n)) {
      options.toneMapOperator = static_cast<int32_t>(n);
    } else if (a == "--out") {
      options.outputFolder = value;
    } else if (a == "--size") {
      const size_t x = value.find('x');
      unsigned long w = 0, h = 0;
      if (x == std::string::npos || !Number(value.substr(0, x), 4, 4096, &w) ||
          !Number(value.substr(x + 1), 4, 4096, &h)) {
        std::fprintf(stderr, "postview: --size needs WIDTHxHEIGHT from 4 to 4096\n");
        return 2;
      }
      options.width = static_cast<uint32_t>(w);
      options.height = static_cast<uint32_t>(h);
    } else {
      std::fprintf(stderr, "postview: bad argument %s %s\n", a.c_str(), value.c_str());
      return 2;
    }
  }
  std::string out, error;
  bool ok = RunPostView(options, &out, &error);
  if (ok && options.envmap) ok = RunPostViewEnvmap(options, &out, &error);
  std::fwrite(out.data(), 1, out.size(), stdout);
  if (!ok) {
    std::fprintf(stderr, "postview: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  FrameworkEarlySetUp();
  const int result = Run(argc, argv);
  FrameworkFinalShutDown();
  return result;
}
