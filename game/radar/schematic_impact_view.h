// SchematicImpactView: the fragment renderer that draws hits over the
// holographic schematics of up to four schematic displays (slots 0-3).
// Each hit becomes a camera-facing quad at the hit, tinted with its packed
// colour (0x00RRGGBB), and lasts until its age passes 5 seconds.
//
// New impacts go into one of two buffers of four lists (the write-buffer
// flag chooses; the render pipeline flips it once a frame). An object's
// update takes the impacts of the buffer not being written: each is
// registered (an instance record in every object record), and moves into
// its slot's drawn list, so the first visible object of a frame moves them
// and later objects find the lists empty. A view's update lists, for an
// object of its scene, the drawn impacts of every enabled slot and fills
// each instance record (112 bytes: the slot's transform rows, the first
// vector, size, colour, age, then the direction and 0.3 of a directional
// impact or the offset and the slot's float of a point impact). Update
// ages the drawn impacts, and removes and destroys those past 5 seconds.
// The draw writes the object's records into its instance buffer (stream
// 1) beside the four common vertices (stream 0) and draws one quad per
// record with the effect's "SolidPass".
//
// In the renderer's frame: begin submission empties the draw lists,
// initialise makes the layouts and the common vertices (false until they
// exist), prepare is the view update of the scene's objects (the layer's
// mask while one of them has records), and the layer's draw draws them.
//
// Threads: the RunLoop thread, the draw in the pass recorder's job (not on
// workers). Bad input: a slot index outside 0-3 makes no impact (null); an
// object the renderer does not see gets no record; removing an impact or
// object the view does not hold does nothing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/renderer/fragment_renderer.h"
#include "game/radar/schematic_render_object.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

class RenderLayer;
class o3dVertexBuffer;
class o3dVertexDeclaration;
class o3dxEffect;
class o3dxEffectSystem;
struct o3dxEffectParam;

class SchematicImpactView;

struct SchematicImpact {
  enum Kind : uint8_t { kPoint = 0, kDirectional = 1 };
  SchematicImpactView* owner = nullptr;
  uint8_t registration = 1;  // 0 while registered with the object records
  uint8_t expired = 0;
  uint8_t kind = kPoint;
  float age = 0.0f;
  uint32_t slot = 0;
  float first[3] = {};   // the point, or the unit direction
  float second[3] = {};  // the point's offset; zero for a direction
  uint32_t colour = 0;   // 0x00RRGGBB
  float size = 0.0f;
};

// One drawn impact's GPU record.
struct SchematicImpactInstance {
  float rows[16];
  float first[3];
  float size;
  float colour[3];
  float age;
  float second[3];
  float fourth;

  // Identity rows, then (0, 0.5, 0.5, 0), the rest zero.
  SchematicImpactInstance();
  void Fill(const SchematicImpact& impact, const oMatrix44& slotTransform, float slotFloat);
};
static_assert(sizeof(SchematicImpactInstance) == 112, "one impact's instance record");

// One shown object: its impacts' instance records and this frame's list.
struct SchematicImpactViewRecord {
  SchematicRenderObject* object = nullptr;
  std::unordered_map<const SchematicImpact*, std::unique_ptr<SchematicImpactInstance>> instances;
  std::vector<const SchematicImpactInstance*> drawList;
  o3dVertexBuffer* instanceBuffer = nullptr;
  uint32_t instanceCapacity = 0;
};

class SchematicImpactView final : public FragmentRenderer {
 public:
  static constexpr const char* kEffectName = "SchematicImpactEffect";
  static constexpr const char* kVertexBufferName = "SchematicImpactViewCommonVertices";
  static constexpr uint32_t kSlots = 4;
  static constexpr float kLifetime = 5.0f;
  static constexpr float kDirectionalFourth = 0.3f;
  static constexpr uint32_t kQuadPrimitive = 6;
  // Four vertices of six floats.
  static const float kCommonVertices[4][6];
  enum Constant : uint32_t {
    kViewProjection,
    kCameraPosition,
    kCameraForward,
    kCameraUp,
    kCameraRight,
    kLuminanceScale,
    kConstantCount
  };

  // The impacts draw in `layer`. Without an effect the built-in
  // "SchematicImpactEffect" is loaded from the manager's effect system;
  // with none the view keeps its impacts but draws nothing.
  SchematicImpactView(oFragmentRenderManager* manager, RenderLayer* layer, o3dxEffect* effect = nullptr);
  ~SchematicImpactView() override;

  SchematicImpact* AddPointImpact(uint32_t index, const oVector4& position, const oVector4& offset, uint32_t colour,
                                  float size);
  SchematicImpact* AddDirectionalImpact(uint32_t index, const oVector4& direction, uint32_t colour, float size);
  void RemoveImpact(SchematicImpact* impact);
  void Update(float frameTime);
  void ToggleWriteBuffer() { writeSecond_ = !writeSecond_; }
  void SetLuminanceScale(float scale) { luminanceScale_ = scale; }
  float LuminanceScale() const { return luminanceScale_; }
  // The slots' values, set by the schematic display.
  void SetSlot(uint32_t index, bool enabled, const oMatrix44& transform, float fourth);

  bool AddObject(SchematicRenderObject* object);
  void RemoveObject(const SchematicRenderObject* object);
  SchematicImpactViewRecord* FindRecord(const SchematicRenderObject* object) const;
  // The per-object update (moves the read buffer's impacts in).
  void UpdateObject(SchematicRenderObject* object);
  // The per-view update of one object; true when it has records to draw.
  bool UpdateView(SchematicRenderObject* object, FragmentScene* scene);
  void DrawRecord(SchematicImpactViewRecord& record, RenderContext* context);

  void BeginSubmission() override;
  void EndSubmission() override {}
  void ReleaseFrameItems() override {}
  bool Initialise() override { return CreateGpuResources(); }
  bool CreateGpuResources();
  uint32_t PrepareItems(FragmentScene* scene, PassKind* passKind) override;
  void BeginView(FragmentScene* scene, PassKind* passKind, o3dDevice* device) override {
    (void)scene, (void)passKind, (void)device;
  }
  void DrawLayer(FragmentScene* scene, PassKind* passKind, RenderLayer* layer, uint32_t jobIndex,
                 RenderContext* context) override;
  bool DrawOnWorkers() override { return false; }

  const std::vector<SchematicImpact*>& WriteList(bool second, uint32_t index) const {
    return buffers_[second ? 1 : 0][index];
  }
  bool WritesSecond() const { return writeSecond_; }
  const std::vector<SchematicImpact*>& Drawn(uint32_t index) const { return drawn_[index]; }
  const std::vector<SchematicImpact*>& Registered() const { return registered_; }
  size_t RecordCount() const { return records_.size(); }
  o3dVertexBuffer* CommonVertices() const { return vertices_; }

 private:
  SchematicImpact* NewImpact(uint32_t index);
  void Register(SchematicImpact* impact);
  void ReleaseRecord(SchematicImpactViewRecord* record);

  RenderLayer* layer_;
  o3dxEffect* effect_ = nullptr;
  const o3dxEffectParam* constants_[kConstantCount] = {};
  int32_t technique_ = -1;
  float luminanceScale_ = 1.0f;
  bool writeSecond_ = false;
  std::vector<SchematicImpact*> buffers_[2][kSlots];
  struct Slot {
    bool enabled = false;
    oMatrix44 transform = oMatrix44::Identity();
    float fourth = 1.0f;
  };
  std::array<Slot, kSlots> slots_{};
  std::vector<SchematicImpact*> drawn_[kSlots];
  std::vector<SchematicImpact*> registered_;
  std::vector<std::unique_ptr<SchematicImpactViewRecord>> records_;
  o3dVertexDeclaration* instanceLayout_ = nullptr;
  o3dVertexDeclaration* vertexLayout_ = nullptr;
  o3dVertexBuffer* vertices_ = nullptr;
};
