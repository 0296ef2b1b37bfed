/*
 * Runs straight down from engine start-up through overlay mount, font lookup and text layout to
 * two pictures drawn in software, leaving with a reason at the first step that fails. Session
 * records how far start-up came and its destructor undoes it, so an early return needs no clean-up
 * of its own. Measuring has to come before layout, because it supplies the glyph list and the
 * vertex count that the layout works from. The report reaches the caller only after both pictures
 * are written.
 */
#include "tools/fontdump/font_dump.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <vector>

#include "engine/ui/font/font_layout.h"
#include "engine/ui/font/font_system.h"
#include "platform/d3d11/sd3d_resource.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/utf.h"
#include "tools/viewkit/png_picture.h"
#include "tools/viewkit/recording_display.h"

namespace fs = std::filesystem;

namespace {

// The layout writes into this struct through byte offsets (position at 0, colour at 12, u and v at
// 16), so the field order and sizes must stay in step with the streams set up in Run.
struct Vertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

// UTF-8 to 16-bit codes, malformed bytes as U+FFFD; a code beyond 16 bits
// becomes its two surrogates, for which no font has glyphs.
std::u16string Utf16(const std::string& text) {
  // The first call has no output buffer and only counts the 16-bit units; the second fills a
  // string of just that size.
  std::u16string out(Utf8ToUtf16(text.data(), text.size(), nullptr, 0), u'\0');
  Utf8ToUtf16(text.data(), text.size(), out.data(), out.size());
  return out;
}

struct Session {
  RecordingDisplay display;
  bool files = false, resources = false;
  ResourceOverlayNode* node = nullptr;
  ResourceOverlay* overlay = nullptr;

  // Undoes start-up in reverse: the overlay goes first, the queue is processed while the resource
  // manager still runs, then the node is released. The file system goes last because the resource
  // system was started on top of it.
  ~Session() {
    if (overlay != nullptr) UnmountOverlay(node, 1, &overlay);
    if (resources) ResourceManager::Get()->ProcessQueue();
    if (node != nullptr) node->Release();
    omFont::ShutdownFontSystem();
    if (resources) {
      ResourceSystem::Shutdown();
      omFont::UnregisterFontResourceType();
    }
    display.Close();
    if (files) oFileSystem::ShutDown();
  }
};

}  // namespace

namespace FontDump {

bool Run(const FontDumpOptions& options, std::string* report, std::string* error) {
  Session s;
  if (!s.display.Open(64, 64)) {
    *error = "no recording device";
    return false;
  }
  s.files = oFileSystem::StartUp(true);
  // Resources start only when the files did, so the one test below covers both failures while
  // Session still knows which of the two came up.
  s.resources = s.files && ResourceSystem::Init(64);
  if (!s.resources) {
    *error = "the resource system did not start";
    return false;
  }
  omFont::RegisterFontResourceType();
  if (!omFont::InitialiseFontSystem(s.display.device, nullptr, 1024, 512, omFont::kFixedLayout)) {
    *error = "the font system did not start";
    return false;
  }
  fs::path base = fs::absolute(options.overlay).lexically_normal();
  // The mount takes the path without its extension: "fonts/ui.ovl" and "fonts/ui" lead to the same
  // overlay.
  if (base.extension() == ".ovl") base.replace_extension();
  oStringA path;
  NormalisePath(path, oStringA(base.generic_string().c_str()));
  s.node = ResourceSystem::NewOverlayNode(10);
  s.overlay = MountOverlay(s.node, 1, path.Text());
  // The mount is only queued work until this runs; the load state tested next would otherwise be
  // read too early.
  ResourceManager::Get()->ProcessQueue();
  if (s.overlay == nullptr || s.overlay->GetLoadState() != 2) {
    *error = "cannot load " + options.overlay;
    return false;
  }
  ResourceRef ref(oStringA((options.font + ":fct").c_str()), s.node);
  auto* record = reinterpret_cast<omFont::FontRecord*>(ref.DataAddress());
  if (record == nullptr || !omFont::IsFontLoaded(record)) {
    *error = "the overlay holds no loaded font \"" + options.font + "\"" +
             (omFont::LastFontMessage().empty() ? "" : " (" + omFont::LastFontMessage() + ")");
    return false;
  }
  const omFont::FontDataHeader* data = omFont::LoadedData(record);
  const uint32_t side = omFont::AtlasSide();
  // One output unit per texel: the text scale times a glyph's atlas width
  // gives its width in texels.
  const float unit = omFont::TextScale(record, 1.0f / static_cast<float>(side));
  // Where the text scale grows in proportion to the size, this size brings it to the atlas side.
  // With side 1024 and a scale of twice the size, unit is 2/1024, size is 512 and the scale 1024,
  // so a glyph 16/1024 of the atlas wide comes out 16 units wide. A zero, negative or non-finite
  // unit falls back to size 1.
  const float size = std::isfinite(1.0f / unit) && unit > 0 ? 1.0f / unit : 1.0f;
  const std::u16string text = Utf16(options.text);
  omFont::PreparedText list;
  if (omFont::MeasureText(record, size, text.data(), static_cast<uint32_t>(text.size()), &list) != omFont::kLayoutOk) {
    *error = "the text cannot be measured";
    return false;
  }
  std::vector<Vertex> vertices(list.vertexCount);
  omFont::LayoutStreams streams;
  streams.positions = reinterpret_cast<uint8_t*>(vertices.data());
  streams.colours = streams.positions + 12;
  streams.texCoords = streams.positions + 16;
  const float pen[4] = {1.0f, 0.0f, 0, 0};
  // No characters are passed here: the glyphs come from the list measured above, which also sized
  // the vertex buffer.
  if (omFont::LayoutText(record, size, 1.0f, static_cast<const char16_t*>(nullptr), 0, &list, streams, pen,
                         0xFFFFFFFFu) != omFont::kLayoutOk) {
    *error = "the text cannot be laid out";
    return false;
  }
  // The text's top one unit below the picture's.
  float top = 0.0f;
  for (const Vertex& v : vertices) top = std::min(top, v.y);
  // The shift is a whole number of units, so quads keep their fractions: a top at -7.25 moves down
  // by 8 to 0.75. As top starts at 0, text is never moved up.
  for (Vertex& v : vertices) v.y += std::floor(-top) + 1.0f;
  std::ostringstream out;
  out << "font " << options.font << ": " << data->glyphCount << " glyphs, atlas " << side << " x " << side
      << ", text scale " << omFont::TextScale(record, size) << " at size " << size << "\n";
  out << "text \"" << options.text << "\": " << list.glyphCount << " of " << text.size()
      << " characters with glyphs, width " << list.width << "\n";

  // The atlas picture.
  o3dTexture* texture = omFont::GetAtlasTexture();
  if (texture == nullptr || texture->Gpu() == nullptr) {
    *error = "the atlas has no texture";
    return false;
  }
  const sd3d::Resource* resource = texture->Gpu()->resource;
  // A row of the texture may be longer than side * 4 bytes, so texel rows are stepped by this
  // pitch and only the packed copy by side.
  const uint32_t pitch = resource->Layout(0).rowPitch;
  const uint8_t* texels = const_cast<sd3d::Resource*>(resource)->SubresourceBytes(0);
  std::vector<uint8_t> atlas(size_t{side} * side * 4);
  for (uint32_t y = 0; y < side; ++y) {
    for (uint32_t x = 0; x < side; ++x) {
      const uint8_t* t = texels + size_t{y} * pitch + size_t{x} * 4;
      uint8_t* p = &atlas[(size_t{y} * side + x) * 4];
      // The texels store blue first and the PNG takes red first, so bytes 0 and 2 change places.
      p[0] = t[2];
      p[1] = t[1];
      p[2] = t[0];
      p[3] = 255;
    }
  }
  // The text picture: each quad's texels, nearest, channel 0 as white.
  float right = 1.0f, bottom = 1.0f;
  for (const Vertex& v : vertices) {
    right = std::max(right, v.x);
    bottom = std::max(bottom, v.y);
  }
  // Both extents start at 1, so a text without quads still gives a valid picture of 3 x 5 units.
  const uint32_t width = static_cast<uint32_t>(std::ceil(right)) + 2;
  const uint32_t height = static_cast<uint32_t>(std::ceil(bottom)) + 4;
  const uint32_t zoom = std::clamp<uint32_t>(options.zoom, 1, 16);
  std::vector<uint8_t> picture(size_t{width} * zoom * height * zoom * 4, 0);
  for (size_t i = 3; i < picture.size(); i += 4) picture[i] = 255;
  // Each glyph owns six vertices, two triangles; vertices 0 and 2 are opposite corners and are
  // enough to describe the quad.
  for (uint32_t q = 0; q < list.glyphCount; ++q) {
    const Vertex& a = vertices[6 * q];      // (x0, y0; left, bottom)
    const Vertex& c = vertices[6 * q + 2];  // (x1, y1; right, top)
    out << "quad " << q << ": x " << a.x << ".." << c.x << ", y " << c.y << ".." << a.y << ", texels "
        << std::lround(a.u * side) << "," << std::lround(c.v * side) << " .. " << std::lround(c.u * side) << ","
        << std::lround(a.v * side) << "\n";
    // The corners are sorted because either may be the smaller one. The tests below are half open,
    // so neighbours sharing an edge don't both claim a pixel, and a quad without width or height
    // covers none, which keeps the divisions below from dividing by zero.
    const float qx0 = std::min(a.x, c.x), qx1 = std::max(a.x, c.x), qy0 = std::min(a.y, c.y), qy1 = std::max(a.y, c.y);
    for (uint32_t py = 0; py < height * zoom; ++py) {
      const float y = (py + 0.5f) / zoom;
      if (y < qy0 || y >= qy1) continue;
      for (uint32_t px = 0; px < width * zoom; ++px) {
        // Sampling is at the pixel's centre: at zoom 4, pixel 5 stands for x = 1.375.
        const float x = (px + 0.5f) / zoom;
        if (x < qx0 || x >= qx1) continue;
        const float u = a.u + (c.u - a.u) * (x - a.x) / (c.x - a.x);
        const float v = a.v + (c.v - a.v) * (y - a.y) / (c.y - a.y);
        // A coordinate of exactly 1.0 would give texel number side, one past the row, hence the
        // limit.
        const uint32_t tx = std::min<uint32_t>(static_cast<uint32_t>(u * side), side - 1);
        const uint32_t ty = std::min<uint32_t>(static_cast<uint32_t>(v * side), side - 1);
        const uint8_t value = texels[size_t{ty} * pitch + size_t{tx} * 4 + 2];
        uint8_t* p = &picture[(size_t{py} * width * zoom + px) * 4];
        // Where quads overlap the brighter value stays, so an empty border does not erase its
        // neighbour.
        p[0] = p[1] = p[2] = std::max(p[0], value);
      }
    }
  }
  std::string problem;
  const std::string atlasFile = options.output + "_atlas.png", textFile = options.output + "_text.png";
  if (!WriteRgbaPngFile(atlasFile, side, side, atlas.data(), &problem) ||
      !WriteRgbaPngFile(textFile, width * zoom, height * zoom, picture.data(), &problem)) {
    *error = problem;
    return false;
  }
  out << "wrote " << atlasFile << " (" << side << " x " << side << ") and " << textFile << " (" << width * zoom << " x "
      << height * zoom << ")\n";
  *report = out.str();
  return true;
}

}  // namespace FontDump
