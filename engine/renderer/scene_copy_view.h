// SceneCopyView: the render view that reads the scene colour and depth of
// other nodes. Connect remembers a colour source, a depth source, an
// optional intermediate node and a user; it attaches the user, links the
// colour source's targets to input port 2 and the depth source's to input
// port 3 (the intermediate node becomes a plain input) and takes the depth
// source's target description. While the view draws, "gSceneColourTexture"
// and "gSceneDepthTexture" hold the sources' colour output and depth
// texture (without sources: the textures behind input ports 2 and 3); the
// availability flags are 1 only when both exist and the colour texture is
// not one of the view's own colour targets. Its pass callbacks replace the
// view's (the attachment's begin and end do not run); registered on another
// node they only clear the availability flags before it draws. Its drawing
// is the layer loop without hooks.
//
// Threads: made, connected and drawn on the thread that drives the
// pipeline. Bad input: Connect without a colour or depth source does
// nothing; a second Connect first disconnects the first; a manager without
// the globals makes the callbacks write nothing.
#pragma once

#include <cstdint>

#include "engine/renderer/render_view.h"

struct SceneCopySources {
  RenderNode* colour = nullptr;
  RenderNode* depth = nullptr;
  RenderNode* intermediate = nullptr;
  RenderViewUser* user = nullptr;
};

class SceneCopyView final : public RenderView {
 public:
  static constexpr uint32_t kColourPort = 2;
  static constexpr uint32_t kDepthPort = 3;

  SceneCopyView(RenderPipeline* graph, PassKind* kindOfPass);
  SceneCopyView(RenderPipeline* graph, FragmentScene* shared, PassKind* kindOfPass);
  ~SceneCopyView() override;

  void Connect(const SceneCopySources& sources);
  // Connects to the view behind `owner` (colour and depth source both),
  // with `user` attached.
  void Connect(RenderViewAttachment* owner, RenderViewUser* user);
  void Disconnect();
  const SceneCopySources& Sources() const { return sources_; }

  // The textures the callbacks bind: the sources' (or the input ports').
  o3dTexture* ColourInput() const;
  o3dTexture* DepthInput() const;

  void RunPassBegin(RenderNode* node, oFragmentPipelineThreadManager* recorder) override;
  void RunPassEnd(RenderNode* node, oFragmentPipelineThreadManager* recorder) override;
  void Render(oFragmentPipelineThreadManager* recorder) override;

 private:
  void AddPorts();
  bool IsOwnColourTarget(const o3dTexture* texture) const;
  void WriteAvailability(int32_t value);

  SceneCopySources sources_;
  uint8_t connected_ = 0;
};
