// FontDump: one font of an overlay on the recording device: the overlay is
// mounted, its "Font" item loads into the fixed 1024 x 1024 atlas the
// client starts with, a text is laid out at one output unit per texel, and
// two PNG pictures are written: the atlas (its red, green and blue bytes,
// opaque) and the laid-out quads, each quad's texels sampled from the atlas, white on black, scaled
// up by the zoom. The report lists the font, the layout and every quad.
//
// Single-threaded; answers false with a reason.
#pragma once

#include <cstdint>
#include <string>

struct FontDumpOptions {
  std::string overlay;  // the overlay file (".ovl")
  std::string font;     // the item name
  std::string text;     // UTF-8
  std::string output;   // the pictures' base: <output>_atlas.png, <output>_text.png
  uint32_t zoom = 4;
};

namespace FontDump {
bool Run(const FontDumpOptions& options, std::string* report, std::string* error);
}
