// fontdump <overlay> <font> <text> [<output base>]: lays the text out in
// the overlay's font and writes the glyph atlas and the laid-out quads as
// <output base>_atlas.png and <output base>_text.png (the font's name by
// default), printing the layout. Exit code 0 on success.
#include <cstdio>
#include <string>

#include "src/core/memory/early_setup.h"
#include "tools/fontdump/font_dump.h"

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) {
    std::fprintf(stderr, "usage: fontdump <overlay> <font> <text> [<output base>]\n");
    return 2;
  }
  FrameworkEarlySetUp();
  FontDumpOptions options;
  options.overlay = argv[1];
  options.font = argv[2];
  options.text = argv[3];
  options.output = argc == 5 ? argv[4] : options.font;
  std::string report, error;
  const bool ok = FontDump::Run(options, &report, &error);
  if (ok)
    std::fputs(report.c_str(), stdout);
  else
    std::fprintf(stderr, "fontdump: %s\n", error.c_str());
  FrameworkFinalShutDown();
  return ok ? 0 : 1;
}
