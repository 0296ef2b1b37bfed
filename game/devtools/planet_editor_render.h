// The planet editor's render objects: the sphere it draws, the node the
// draws take their lighting from, and the motion object that places it.
//
// PlanetEditorRenderObject: a named sphere shape of one radius (a body
// container over a radius block) with its own sphere mesh, built coarse at
// once; each frame's camera lets the container cull its motion object and
// fit the mesh's resolution to the planet's size on screen. Its identifier
// word is unique in the process (from 1).
//
// PlanetEditorRenderNode: the render item of every pass kind of the shell
// record: the lighting environment (referenced) and render layer of the
// editor's draws, its two creation flag words, and its frame data (the
// object's camera) double buffered: the frame writes the back copy and
// swaps it in.
//
// PlanetEditorMotion: the planet's placement as a node of the object's
// container: three orientation rows and an origin; Update makes the
// transform and the current vector (the origin, w 1) from them unless the
// motion is held; RenderBlock places it for a view and answers the seven
// words of its placed record.
//
// Threads: the editor's frame update and the view submissions, both on
// the thread that runs the frame.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_item.h"
#include "galaxy/bodyrender/body_scene_container.h"
#include "src/core/maths/matrix.h"
#include "src/core/text/string.h"

class LightingEnvironment;

// What the render node keeps of a frame: the object's camera.
struct PlanetEditorFrameData {
  oMatrix44 cameraTransform = oMatrix44::Identity();
  float fieldOfView = 0.0f;
  uint32_t projectionKind = 0;
};

class PlanetEditorRenderNode final : public RenderItem {
 public:
  static constexpr uint32_t kCreationFlags[2] = {0x30001u, 0x40000u};

  // References the environment (null: none).
  explicit PlanetEditorRenderNode(LightingEnvironment* lighting);
  ~PlanetEditorRenderNode() override;
  void BeginDraw(RenderContext*) override {}
  void Draw(RenderContext*) override {}

  uint32_t Flags(uint32_t i) const { return kCreationFlags[i & 1u]; }
  PlanetEditorFrameData& BackData() { return data_[front_ ^ 1u]; }
  const PlanetEditorFrameData& FrontData() const { return data_[front_]; }
  void SwapData() {
    front_ ^= 1u;
    ++swaps_;
  }
  uint32_t Swaps() const { return swaps_; }

 private:
  PlanetEditorFrameData data_[2];
  uint32_t front_ = 0;
  uint32_t swaps_ = 0;
};

class PlanetEditorMotion final : public BodySceneNode {
 public:
  explicit PlanetEditorMotion(BodySceneContainer* container);

  // The three orientation rows (rows 0-2) and the origin (row 3).
  void SetPlacement(const oMatrix44& placement);
  void Update();
  // Placed for a view with its instance parameters: the seven words of the
  // packed record.
  void RenderBlock(const uint32_t parameters[4], uint32_t out[7]);

  const oMatrix44& Transform() const { return transform_; }
  const oVector4& Current() const { return current_; }
  uint32_t Updates() const { return updates_; }
  bool held = false;

 private:
  oMatrix44 placement_ = oMatrix44::Identity();
  oMatrix44 transform_ = oMatrix44::Identity();
  oVector4 current_ = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  uint32_t updates_ = 0;
};

class PlanetEditorRenderObject {
 public:
  PlanetEditorRenderObject(const char* name, float radius);
  ~PlanetEditorRenderObject();
  PlanetEditorRenderObject(const PlanetEditorRenderObject&) = delete;
  PlanetEditorRenderObject& operator=(const PlanetEditorRenderObject&) = delete;

  // False when the shape or its mesh could not be made (a radius that is
  // not positive and finite).
  bool IsUsable() const;
  const oStringA& Name() const { return name_; }
  uint32_t Id() const { return id_; }
  // The shape's size vector: the radius first.
  oVector4 ShapeSize() const;
  BodySceneContainer* Container() const { return container_.get(); }
  const DynamicMeshWriteSet* Mesh() const { return usable_ ? &mesh_ : nullptr; }
  // The frame's camera: culls and fits the mesh for a view of that size.
  void Update(RenderCamera& camera, float step, oVector4 viewportSize);
  uint32_t Updates() const { return updates_; }
  float LastStep() const { return lastStep_; }

 private:
  oStringA name_;
  uint32_t id_;
  std::unique_ptr<BodySceneContainer> container_;
  std::vector<float> vertices_;
  std::vector<uint16_t> indices_;
  DynamicMeshWriteSet mesh_;
  bool usable_ = false;
  uint32_t updates_ = 0;
  float lastStep_ = 0.0f;
};
