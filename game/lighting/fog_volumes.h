// FogVolumes: the fog volumes of a scene behind IFogVolumes. Volumes are
// coloured, translucent regions of a simple shape (sphere, cylinder,
// oriented box, or the sphere that wraps a planetary ring), made through the
// create operations and driven through FogVolumeHandles. Once per view the
// component rebuilds each changed volume's render block, decides whether
// the view's camera is inside it and hands it to the fog volume renderer;
// once per frame its cleanup frees destroyed volumes no handle refers to.
//
// The renderer is the graphics manager's fog volume renderer, asked for
// at every view pass.
//
// Data: the volume scale (float at 0; 1 when the record is shorter), used
// for the inside test and handed to the renderer as its geometry scale.
//
// A handle keeps its record in memory, not the volume alive: `Destroy`
// clears the alive byte; the record is freed by the cleanup pass once its
// last handle is dropped. Changes through a handle to a destroyed volume
// change nothing.
//
// Readiness: shutdown runs the cleanup and waits for "m_volumes" while it
// holds records.
//
// Threads: the kernel thread (the passes and the handles' users).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "galaxy/bodyrender/ring_cell_fog.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

class FragmentScene;
class FrameViewList;
class IGraphicsManager;
class ILocationLighting;
class LightingEnvironment;
class RenderCamera;

enum FogShape : uint32_t { kFogSphere = 0, kFogCylinder = 1, kFogBox = 2, kFogPlanetRingSphere = 3 };

// What the renderer reads of a volume (one block serves every view: the
// renderer keeps its own per-view record of the inside flag and batch).
struct FogVolumeRenderBlock {
  uint32_t batchKey = 0;  // shape << 16 | variant
  oVector4 centre;
  oVector4 orientation[3];
  oVector4 size;
  oVector4 falloff;
  oVector4 a, b, c;
  oVector4 colour;
  uint32_t shape = 0;
  uint32_t variant = 0;
  uint8_t inside = 0;
  LightingEnvironment* environment = nullptr;
};

struct FogVolume {
  uint32_t listCount = 0;
  uint32_t handleCount = 0;
  uint8_t alive = 1;
  uint8_t dirty = 1;
  uint32_t shape = kFogSphere;
  uint32_t variant = 0;
  oMatrix44 world = oMatrix44::Identity();
  oVector4 basis[3] = {oVector4(1.0f, 0.0f, 0.0f, 0.0f), oVector4(0.0f, 1.0f, 0.0f, 0.0f),
                       oVector4(0.0f, 0.0f, 1.0f, 0.0f)};
  oVector4 size = oVector4::Splat(0.5f);
  oVector4 offset = oVector4::Splat(0.0f);
  oVector4 falloff = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
  oVector4 a = oVector4::Splat(0.5f);
  oVector4 b = oVector4::Splat(1.0f);
  oVector4 c = oVector4::Splat(0.5f);
  oVector4 colour = oVector4::Splat(1.0f);
  FogVolumeRenderBlock block;
};

class IFogVolumes;

class FogVolumeHandle {
 public:
  FogVolumeHandle() = default;
  explicit FogVolumeHandle(FogVolume* volume);
  FogVolumeHandle(const FogVolumeHandle& other) : FogVolumeHandle(other.volume_) {}
  FogVolumeHandle& operator=(const FogVolumeHandle& other);
  ~FogVolumeHandle() { Drop(); }

  FogVolume* Get() const { return volume_; }
  bool IsLive() const { return volume_ != nullptr && volume_->alive != 0; }
  void SetColour(oVector4 colour);
  void SetTranslation(oVector4 translation);
  void SetRadius(oVector4 radius);
  // Replaces the world transform (the activity's placement).
  void SetWorld(const oMatrix44& world);
  void Destroy();
  void Drop();
  void CreatePlanetRingSphereInto(IFogVolumes* volumes, oVector4 radius, oVector4 a, oVector4 colour,
                                  oVector4 translation, oVector4 offset, oVector4 falloff, oVector4 b, oVector4 c,
                                  int32_t variant);

 private:
  FogVolume* volume_ = nullptr;
};

class IFogVolumes {
 public:
  static constexpr const char* kInterfaceName = "IFogVolumes";

  virtual FogVolumeHandle CreateCylinder(oVector4 radius, oVector4 length, oVector4 a, oVector4 colour,
                                         oVector4 translation, oVector4 axis, oVector4 offset, oVector4 falloff,
                                         oVector4 b, oVector4 c, int32_t variant) = 0;
  virtual FogVolumeHandle CreateSphere(oVector4 radius, oVector4 a, oVector4 colour, oVector4 translation,
                                       oVector4 offset, oVector4 falloff, oVector4 b, oVector4 c, int32_t variant) = 0;
  virtual FogVolumeHandle CreatePlanetRingSphere(oVector4 radius, oVector4 a, oVector4 colour, oVector4 translation,
                                                 oVector4 offset, oVector4 falloff, oVector4 b, oVector4 c,
                                                 int32_t variant) = 0;
  virtual FogVolumeHandle CreateBox(oVector4 halfExtents, oVector4 a, oVector4 colour, oVector4 translation,
                                    oVector4 axis, oVector4 offset, oVector4 falloff, oVector4 b, oVector4 c,
                                    int32_t variant) = 0;
  virtual void SetEnabled(uint8_t on) = 0;
  virtual uint8_t IsEnabled() const = 0;

 protected:
  ~IFogVolumes() = default;
};

// What the fog volumes hand their volumes to, per view.
class IFogVolumeRenderer {
 public:
  virtual void SetGeometryScale(float scale) = 0;
  virtual void AcceptVolume(FogVolumeRenderBlock* block, FragmentScene* scene, uint32_t viewFlags) = 0;

 protected:
  ~IFogVolumeRenderer() = default;
};

// The basis of a cylinder or box from its axis: rows 1 and 2 the
// normalised perpendicular and axis, row 0 their cross product; a row
// that cannot be normalised is (0, 0, 1).
void FogBasisFromAxis(oVector4 axis, oVector4 basis[3]);
// Rebuilds the render block from the volume's values and clears dirty.
void RebuildFogRenderBlock(FogVolume& volume);
// Whether a camera sphere (centre, radius) overlaps the volume's shape at
// the scale.
bool FogCameraInside(const FogVolumeRenderBlock& block, oVector4 cameraCentre, float cameraRadius, float scale);
// The camera sphere of a view: its position and the largest distance to
// the corners of its near plane.
float FogNearPlaneRadius(const RenderCamera& camera);

class FogVolumes;

// A ring cell's dust fog over one of the fog volumes' spheres; the cell
// holds it and releases it (which destroys the volume). When the fog
// volumes go first the fog is let go of its volume and stays inactive
// until the cell releases it.
class CellDustFog final : public IRingCellFog {
 public:
  CellDustFog(FogVolumes* owner, const FogVolumeHandle& handle) : owner_(owner), handle_(handle) {}
  bool IsActive() const override { return handle_.IsLive(); }
  void SetPosition(oVector4 position) override {
    handle_.SetTranslation(oVector4(position.x(), position.y(), position.z(), 1.0f));
  }
  void SetSize(float size) override;
  void SetColour(oVector4 colour) override { handle_.SetColour(colour); }
  void Release() override;
  // The fog volumes are going: the volume's record goes with them.
  void Detach();
  const FogVolumeHandle& Handle() const { return handle_; }

 private:
  ~CellDustFog() = default;
  FogVolumes* owner_;
  FogVolumeHandle handle_;
};

class FogVolumes final : public ComponentBase, public IFogVolumes, public IRingCellFogMaker {
 public:
  static constexpr const char* kClassName = "FogVolumes";
  static constexpr uint32_t kClassKey = 0xA8CFE054u;
  static constexpr uint32_t kPoolElements = 20;

  FogVolumes(GameObject* owner, const void* data);
  ~FogVolumes() override;

  // The services otherwise looked up on the owner (tools and tests).
  // Without a renderer the graphics manager's fog volume renderer is
  // asked for at every view pass (it goes and comes with the pipeline).
  struct Services {
    ILocationLighting* lighting = nullptr;
    IFogVolumeRenderer* renderer = nullptr;
    SubscriberHub* viewHub = nullptr;
    IGraphicsManager* graphics = nullptr;
  };
  void UseServices(const Services& services);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  bool ReadinessPhase3(ReadinessReporter& reporter) override;

  FogVolumeHandle CreateCylinder(oVector4 radius, oVector4 length, oVector4 a, oVector4 colour, oVector4 translation,
                                 oVector4 axis, oVector4 offset, oVector4 falloff, oVector4 b, oVector4 c,
                                 int32_t variant) override;
  FogVolumeHandle CreateSphere(oVector4 radius, oVector4 a, oVector4 colour, oVector4 translation, oVector4 offset,
                               oVector4 falloff, oVector4 b, oVector4 c, int32_t variant) override;
  FogVolumeHandle CreatePlanetRingSphere(oVector4 radius, oVector4 a, oVector4 colour, oVector4 translation,
                                         oVector4 offset, oVector4 falloff, oVector4 b, oVector4 c,
                                         int32_t variant) override;
  FogVolumeHandle CreateBox(oVector4 halfExtents, oVector4 a, oVector4 colour, oVector4 translation, oVector4 axis,
                            oVector4 offset, oVector4 falloff, oVector4 b, oVector4 c, int32_t variant) override;
  // A cell's dust fog: a sphere of radius `size` at the position, in the
  // colour, with the kind as its falloff variant (null when no volume can
  // be made).
  IRingCellFog* MakeFog(oVector4 position, float size, oVector4 colour, uint32_t kind) override;
  void SetEnabled(uint8_t on) override { enabled_ = on; }
  uint8_t IsEnabled() const override { return enabled_; }

  // The cleanup pass (stays subscribed).
  bool Cleanup(float dt);
  // One view: its scene, flags and camera.
  void RenderView(FragmentScene* scene, uint32_t viewFlags, const RenderCamera& camera);
  // The view-list hub's pass: every view of the frame's list.
  bool RenderViews(const void* viewList);

  const std::vector<FogVolume*>& Volumes() const { return m_volumes; }
  // The cells' fogs not yet released.
  size_t CellFogCount() const { return cellFogs_.size(); }
  // Live volumes (alive byte set).
  uint32_t LiveCount() const;
  float VolumeScale() const { return scale_; }
  bool JoinedViews() const { return viewJoined_; }

 private:
  static const UpdatePassInvoker& CleanupKey();
  static const UpdatePassInvoker& ViewKey();
  FogVolumeHandle Add(FogVolume* volume);
  void LookUp();
  void Leave();

  friend class CellDustFog;

  std::vector<FogVolume*> m_volumes;
  std::vector<CellDustFog*> cellFogs_;
  uint8_t enabled_ = 1;
  float scale_ = 1.0f;
  bool lookedUp_ = false;
  ILocationLighting* lighting_ = nullptr;
  IFogVolumeRenderer* renderer_ = nullptr;
  IGraphicsManager* graphics_ = nullptr;
  SubscriberHub* viewHub_ = nullptr;
  UpdateSlot cleanupSlot_;
  SubscriberSlot viewSlot_;
  bool subscribed_ = false;
  bool viewJoined_ = false;
};
