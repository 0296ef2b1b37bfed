// DustMoteFieldInstance: the field of dust motes around the camera in
// flight. The motes stay fixed in the world inside a cube centred on the
// camera; when the camera moves, the motes that fell out of the cube are
// placed again in the part of the new cube the old one did not cover (three
// slabs chosen by their squared diagonals), so the field is never rebuilt
// while flying. A render item: it draws its motes as quads from two
// streams (positions, four floats a vertex; corners, four half floats a
// vertex) with the ship's motion relative to the dust in two global shader
// parameters.
// DustMoteColourParams: the parameter source that gives the field's
// material its colour and alpha ("pDustMoteColour", "pDustMoteAlpha").
//
// Threads: the thread that updates the in-flight scene; the draw in the
// pass that draws the field. Bad input: a count is rounded down to a
// multiple of 8; a device that makes no buffers leaves the field undrawn
// (the motes are still kept and moved).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/modelparts/material_binding.h"
#include "engine/renderer/render_item.h"
#include "engine/streaming/memory_charge.h"
#include "src/core/maths/matrix.h"

class o3dDevice;
class o3dVertexBuffer;
class o3dVertexDeclaration;
struct o3dxEffectParam;

class DustMoteFieldInstance final : public RenderItem {
 public:
  static constexpr const char* kDebugName = "DustMoteFieldInstance";
  static constexpr uint32_t kQuadList = 6;

  struct Mote {
    oVector4 drawn;
    oVector4 drift;  // not read
    oVector4 target;
  };
  // An axis-aligned box; its weight is its squared diagonal (0 when empty).
  struct Box {
    float lo[3], hi[3];
    float Weight() const;
  };

  // The debug name, the members' start values, the two streams (none
  // without a device) and a first Build.
  DustMoteFieldInstance(ItemFragmentRenderer* renderer, const FragmentMaterialHandle& material, o3dDevice* device,
                        uint32_t requestedCount, uint32_t atlasCells);
  ~DustMoteFieldInstance() override;

  void RequestRebuild() { rebuildRequested_ = true; }
  // Once a frame with the camera's position: Build when asked, the reset
  // when asked, WritePositions, then Replace.
  void SetCentre(oVector4 position);
  // Has no effect.
  void RebuildField() {}

  void BeginDraw(RenderContext* context) override;
  void Draw(RenderContext* context) override;
  void EndDraw(RenderContext* context) override;

  // The steps of SetCentre.
  void Build();
  void WritePositions();
  void ResetPositions();
  void Replace();
  // The three slabs that cover the new cube less the old one, each within
  // the new cube.
  static void Slabs(oVector4 centre, oVector4 previous, float halfExtent, Box out[3]);

  uint32_t MoteCount() const { return count_; }
  const std::vector<Mote>& Motes() const { return motes_; }
  std::vector<Mote>& MutableMotes() { return motes_; }
  float HalfExtent() const { return halfExtent_; }
  oVector4 Centre() const { return centre_; }
  oVector4 PreviousCentre() const { return previous_; }
  o3dVertexBuffer* PositionBuffer() const { return positions_; }
  o3dVertexBuffer* CornerBuffer() const { return corners_; }

  // Written by the owner.
  float relativeDirection[3] = {0.0f, 0.0f, 0.0f};
  float relativeSpeed = 0.0f;
  float sizeMinimum = 0.005f;
  float sizeMaximum = 0.01f;
  float fieldSize = 250.2f;
  float sizeFactor = 1.0f;
  float driftMinimum = 0.0f;
  float driftMaximum = 0.78f;
  bool visible = true;
  bool positionsCleared = false;
  bool resetRequested = false;
  // Stored for the shaders that may read them.
  oVector4 furtherVectors[7];

 private:
  uint32_t count_;
  uint32_t atlasCells_;
  o3dVertexDeclaration* positionLayout_ = nullptr;
  o3dVertexDeclaration* cornerLayout_ = nullptr;
  o3dVertexBuffer* positions_ = nullptr;
  o3dVertexBuffer* corners_ = nullptr;
  MemoryCharge positionCharge_;
  MemoryCharge cornerCharge_;
  const o3dxEffectParam* speedParam_ = nullptr;
  const o3dxEffectParam* directionParam_ = nullptr;
  const void* paramsOf_ = nullptr;
  oVector4 centre_ = oVector4::Zero();
  oVector4 previous_ = oVector4::Zero();
  std::vector<Mote> motes_;
  float halfExtent_;
  bool rebuildRequested_ = true;
};

class DustMoteColourParams final : public MaterialParameterSource {
 public:
  // Count 1 (the creator's).
  DustMoteColourParams(const MaterialParamVector& colour, float alpha, const char* materialName);

  void AddRef() { ++refs_; }
  // Deletes the source at 0.
  void Release();
  int32_t RefCount() const { return refs_; }

  // A binding holds a use of the source while attached.
  void OnAttached(MaterialBinding* binding) override;
  void OnDetached(MaterialBinding* binding) override;
  // Both values go to the set of the material only (made from the default
  // set when new).
  void Contribute(MaterialParamBindings& parameters) override;

  // The owner's writes: the colour compared on x, y and z, the alpha whole.
  bool SetColour(const MaterialParamVector& colour) { return colour_.ChangeXyz(colour); }
  bool SetAlpha(float alpha) { return alpha_.Change(alpha); }

  VectorParamValueB& Colour() { return colour_; }
  FloatParamValue& Alpha() { return alpha_; }
  const oStringA& MaterialName() const { return materialName_; }

 private:
  ~DustMoteColourParams() override = default;
  int32_t refs_ = 1;
  VectorParamValueB colour_{"pDustMoteColour"};
  FloatParamValue alpha_{"pDustMoteAlpha"};
  oStringA materialName_;
};
