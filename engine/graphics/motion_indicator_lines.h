// MotionIndicatorLinesRenderer: the fragment renderer of roster position 5
// that draws the game's plain coloured line segments (the line list, up to
// 400 lines in its 800-vertex buffer) with the fragment material
// "MotionIndicatorLines" in every view whose pass kind the material has a
// variant for. The material instance is made by the first view set-up once
// the material is loaded; a
// renderer no view has set up, or one without lines, draws nothing.
// MotionLinesRosterRenderer puts it in the roster.
//
// Threads: made and destroyed on the RunLoop thread; the draw runs in the
// pass recorder's job on its render context. Bad input: a device that
// makes no buffer leaves the renderer without lines.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/graphics/instance_record_list.h"
#include "engine/graphics/renderer_roster.h"
#include "engine/renderer/fragment_material.h"
#include "engine/renderer/fragment_renderer.h"
#include "engine/streaming/memory_charge.h"

class MaterialInstance;
class ResourceObject;
class o3dVertexBuffer;
class o3dVertexDeclaration;

class MotionIndicatorLinesRenderer final : public FragmentRenderer {
 public:
  static constexpr const char* kMaterialName = "MotionIndicatorLines";
  static constexpr uint32_t kVertexCapacity = 800;
  static constexpr uint32_t kLineList = 2;

  // The material by name, found in `resources`, when none is given.
  explicit MotionIndicatorLinesRenderer(oFragmentRenderManager* manager,
                                        const FragmentMaterialHandle& material = FragmentMaterialHandle(),
                                        ResourceObject* resources = nullptr);
  ~MotionIndicatorLinesRenderer() override;

  void BeginSubmission() override {}
  void EndSubmission() override {}
  void ReleaseFrameItems() override {}
  bool Initialise() override { return true; }
  // The layer of the material's variant for the pass kind, while there are
  // lines to draw.
  uint32_t PrepareItems(FragmentScene* scene, PassKind* passKind) override;
  // The per-view set-up: the material instance, once the material is
  // loaded (an instance of a material not yet there would have no pass
  // variants for good).
  void BeginView(FragmentScene* scene, PassKind* passKind, o3dDevice* device) override;
  void DrawLayer(FragmentScene* scene, PassKind* passKind, RenderLayer* layer, uint32_t jobIndex,
                 RenderContext* context) override;
  bool DrawOnWorkers() override { return false; }

  InstanceRecordList& Lines() { return *lines_; }
  MaterialInstance* Instance() const { return instance_; }
  o3dVertexBuffer* Buffer() const { return buffer_; }

 private:
  FragmentMaterialHandle material_;
  MaterialInstance* instance_ = nullptr;
  o3dVertexDeclaration* layout_ = nullptr;
  o3dVertexBuffer* buffer_ = nullptr;
  MemoryCharge charge_;
  std::unique_ptr<InstanceRecordList> lines_;
};

class MotionLinesRosterRenderer final : public RosterRenderer {
 public:
  static constexpr uint32_t kPosition = 5;
  MotionLinesRosterRenderer(oFragmentRenderManager* manager, ResourceObject* resources);
  // The roster's factory for position 5 (null without a render manager);
  // the material is found in the context's resources.
  static RosterRenderer* Make(const RosterContext& context);

  uint32_t Status() const override { return 1; }
  uint32_t Initialise() override { return kGoOn; }
  FragmentRenderer* Renderer() const override { return renderer_.get(); }

 private:
  std::unique_ptr<MotionIndicatorLinesRenderer> renderer_;
};
