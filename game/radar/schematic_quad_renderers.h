// The schematic's flat quads, drawn by two fragment renderers beside the
// schematic impact view. Neither has an effect of its own: every quad is
// drawn with its schematic's effect, once per pass, the pass index written
// into the effect's constants first.
//
// SchematicPanelRenderer: textured quads whose four corners (one row each,
// drawn with w = 1) and texture coordinates (the first two values of each
// row, divided by 16) the schematic display submits for an object; one set
// of panels per object, emptied at every frame's begin. Indices 0, 1, 2,
// 1, 3, 2.
//
// SchematicItemRenderer: the display's items in three lists (panels, icons
// of the first and of the second kind), emptied at every frame's begin.
// A panel is w × h around its centre with a texture rectangle that keeps
// its aspect (h >= w: u from 0.5 - w/h to 0.5 + w/h, v from 0 to 1; else u
// from 0 to 1, v from 0.5 - h/w to 0.5 + h/w); an icon is 2 × 0.035 ×
// scale square with the cell (0, 0)-(0.0625, 0.0625); all texture
// coordinates divided by 16. Indices 0, 2, 1, 1, 2, 3; the draw colour is
// white and the offset zero (the context's quad draw values).
//
// Corner order of the fitted quads: (left, bottom), (right, bottom),
// (left, top), (right, top), with v = 0 at the top, so the texture stands
// upright.
//
// Threads: the RunLoop thread; the draws in the pass recorder's job (not
// on workers). Bad input: a quad whose schematic is not shown in the view
// is skipped; panels for an object the renderer does not see are not
// kept.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/renderer/fragment_renderer.h"
#include "game/radar/schematic_render_object.h"

class o3dVertexDeclaration;

// What a quad's schematic gives its draw: whether it is shown in a view,
// the layers its effect draws in (render flags), and its effect's passes.
class SchematicQuadEffect {
 public:
  virtual ~SchematicQuadEffect() = default;
  virtual bool IsShownIn(const FragmentScene* scene) const = 0;
  virtual uint32_t RenderFlags() const = 0;
  // Readies the effect for this frame's draws (its textures and values).
  virtual void Prepare() {}
  virtual uint32_t PassCount() const = 0;
  // Writes `pass` into the effect's constant blocks and applies the pass.
  virtual bool ApplyPass(uint32_t pass) = 0;
};

// One quad's four vertices: position (x, y, z, 1) and texture coordinate.
struct SchematicQuadVertex {
  float position[4];
  float texcoord[2];
};
static_assert(sizeof(SchematicQuadVertex) == 24, "position and texture coordinate");

struct SchematicItem {
  float centre[3] = {};
  float width = 0.0f;
  float height = 0.0f;
  float scale = 1.0f;
  SchematicQuadEffect* schematic = nullptr;
};

// The quads' corners and texture rectangles.
void SchematicPanelQuad(const SchematicItem& item, SchematicQuadVertex out[4]);
void SchematicIconQuad(const SchematicItem& item, SchematicQuadVertex out[4]);

class SchematicItemRenderer final : public FragmentRenderer {
 public:
  static constexpr float kIconHalfSize = 0.035f;
  static constexpr float kIconCell = 0.0625f;
  static constexpr float kTexelScale = 1.0f / 16.0f;
  static const uint16_t kIndices[6];
  enum List : uint32_t { kPanels, kIconsA, kIconsB, kLists };

  explicit SchematicItemRenderer(oFragmentRenderManager* manager);
  ~SchematicItemRenderer() override;

  void AddPanel(const SchematicItem& item) { lists_[kPanels].push_back(item); }
  void AddIconA(const SchematicItem& item) { lists_[kIconsA].push_back(item); }
  void AddIconB(const SchematicItem& item) { lists_[kIconsB].push_back(item); }
  void SetEnabled(bool on) { enabled_ = on; }
  const std::vector<SchematicItem>& Items(List list) const { return lists_[list]; }

  void BeginSubmission() override;
  void EndSubmission() override {}
  void ReleaseFrameItems() override {}
  bool Initialise() override;
  // The OR of the render flags of the effects of the items shown in the view.
  uint32_t PrepareItems(FragmentScene* scene, PassKind* passKind) override;
  void BeginView(FragmentScene* scene, PassKind* passKind, o3dDevice* device) override {
    (void)scene, (void)passKind, (void)device;
  }
  void DrawLayer(FragmentScene* scene, PassKind* passKind, RenderLayer* layer, uint32_t jobIndex,
                 RenderContext* context) override;
  bool DrawOnWorkers() override { return false; }

 private:
  bool enabled_ = true;
  std::vector<SchematicItem> lists_[kLists];
  o3dVertexDeclaration* layouts_[kLists] = {};
};

struct SchematicPanel {
  SchematicQuadEffect* owner = nullptr;  // the panel's schematic
  float corners[4][4] = {};
  float texcoords[4][4] = {};
  uint32_t value = 0;
  float block[4][4] = {};
};

class SchematicPanelRenderer final : public FragmentRenderer {
 public:
  static const uint16_t kIndices[6];
  struct PanelSet {
    const SchematicRenderObject* object = nullptr;
    std::vector<SchematicPanel> panels;
  };

  explicit SchematicPanelRenderer(oFragmentRenderManager* manager);
  ~SchematicPanelRenderer() override;

  // The object's set of panels (made for an object the renderer sees).
  bool AddObject(const SchematicRenderObject* object);
  void RemoveObject(const SchematicRenderObject* object);
  PanelSet* FindSet(const SchematicRenderObject* object) const;
  void SubmitPanel(const SchematicRenderObject* object, const SchematicPanel& panel);
  void SetEnabled(bool on) { enabled_ = on; }

  void BeginSubmission() override;
  void EndSubmission() override {}
  void ReleaseFrameItems() override {}
  bool Initialise() override;
  uint32_t PrepareItems(FragmentScene* scene, PassKind* passKind) override;
  void BeginView(FragmentScene* scene, PassKind* passKind, o3dDevice* device) override {
    (void)scene, (void)passKind, (void)device;
  }
  void DrawLayer(FragmentScene* scene, PassKind* passKind, RenderLayer* layer, uint32_t jobIndex,
                 RenderContext* context) override;
  bool DrawOnWorkers() override { return false; }

 private:
  bool enabled_ = true;
  std::vector<std::unique_ptr<PanelSet>> sets_;
  o3dVertexDeclaration* layout_ = nullptr;
};
