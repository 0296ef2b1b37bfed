// The engine's font system: bitmap fonts of type "Font" whose run-length
// glyphs are unpacked on demand into one shared glyph atlas, and the font
// list every loaded font joins. Two packings: the fixed layout (guillotine
// packing with a one-texel border, every glyph of every font placed
// tallest first whenever a font comes or goes) and the dynamic layout (a
// quadtree whose least-recently-used glyphs are evicted when text needs
// room). Glyphs are written by the CPU into the locked atlas, or drawn on
// the GPU with the built-in effect "DrawGlyphsToCache".
//
// Start-up: RegisterFontResourceType, then InitialiseFontSystem (device,
// no effect system, 1024, 512, 1): a fixed 1024 x 1024 atlas written by the
// CPU. Without a device the system packs and lays text out but keeps no
// texture. Shutdown mirrors it.
//
// Threads: the system keeps its state in process globals and takes no
// lock; its callers (resource notifications, atlas queries and the text
// entry points of font_layout.h) run it from one thread at a time, the
// device's thread when a device is given.
// Bad input: a font whose data fails CheckFontData is refused with a
// message (it joins no list, writes nothing); a glyph that finds no room in
// the atlas is left without a node, reported once per system start.
#pragma once

#include <cstdint>
#include <string>

#include "engine/ui/font/font_data.h"
#include "src/core/resource/resource_type_info.h"

class o3dDevice;
class o3dTexture;
class o3dxEffectSystem;

namespace omFont {

// Flags of InitialiseFontSystem (bits 1 and 2 are ignored with bit 0).
enum : uint32_t { kFixedLayout = 1, kDrawOnGpu = 2, kFourChannels = 4 };

// A placed glyph's atlas node.
struct AtlasNodeInfo {
  uint32_t channel = 0;
  uint32_t x = 0, y = 0, width = 0, height = 0;
};

bool InitialiseFontSystem(o3dDevice* device, o3dxEffectSystem* effectSystem, uint32_t fixedSide, uint32_t dynamicSide,
                          uint32_t flags);
void ShutdownFontSystem();
bool FontSystemRunning();

// The atlas texture (null without a device); rebuilt first when the
// texture lost its content.
o3dTexture* GetAtlasTexture();
uint32_t AtlasSide();
// 1 / side (1 / 1024 while the system is not running).
float TexelSize();
bool IsFixedLayout();
bool IsGpuMode();
bool IsFourChannel();

// The font list, in load order.
uint32_t FontCount();
FontRecord* FontAt(uint32_t index);
bool IsFontLoaded(const FontRecord* record);

// The loaded data of a record that the system holds (null otherwise).
FontDataHeader* LoadedData(const FontRecord* record);

// Places every glyph of the list that has no node, each with its font
// (fonts null: all of `font`), in one locked batch; true when all are
// placed.
bool EnsureGlyphsCached(FontRecord* font, FontGlyph* const* glyphs, FontRecord* const* fonts, uint32_t count);
// Dynamic layout: makes a placed glyph's node the most recently used.
void TouchGlyph(const FontGlyph* glyph);
// The node holding a glyph; false when it has none.
bool GlyphNode(const FontGlyph* glyph, AtlasNodeInfo* out);
// Glyphs left without a node since the system started.
uint32_t UnplacedGlyphCount();

// Rebuilds the atlas: cleared (when fonts are loaded), packers made anew,
// and in the fixed layout every glyph of every font placed again.
void RebuildAtlas();

// The resource callbacks. Loaded: copies the record's data into a block of
// the system's own, checks and fixes it up, scales the metrics, joins the
// list and rebuilds the atlas; false (with the message) for a bad font.
// A record already in the list is left as it is. Unload: leaves the list,
// rebuilds, frees the data.
bool OnFontLoaded(FontRecord* record, std::string* error = nullptr);
void OnFontUnload(FontRecord* record);
// The last message of a refused font or an unplaced glyph.
std::string LastFontMessage();

// The "Font" resource type: group "OMNIX", version 3, tag "fct".
class FontResourceType final : public GenericResourceType {
 public:
  static constexpr const char* kGroup = "OMNIX";
  static constexpr const char* kTypeName = "Font";
  static constexpr uint32_t kVersion = 3;
  static constexpr const char* kTag = "fct";

  FontResourceType() : GenericResourceType(kGroup, kTypeName, kVersion, kTag) {}
  bool WantsItemNotices() override { return true; }
  // Both notices of a loaded item (load and loaded) load the font.
  void OnItemNotice(ResourceLoadInfo* loadInfo, void* itemData, uint32_t item, uint32_t flags) override;
  void ReleaseItem(uintptr_t dataWord) override;
  // {0, the heap block of the font's data plus 32}; false when not loaded.
  bool GetItemSize(uint32_t out[2], void* itemData) override;
};

// The one registration, counted.
void RegisterFontResourceType();
void UnregisterFontResourceType();

}  // namespace omFont
