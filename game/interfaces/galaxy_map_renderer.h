// IGalaxyMapRenderer: the galaxy map renderer as the map's view and
// interface components reach it. They push their per-frame state into it
// (the focus and the radius of the loaded region, the cells marked along
// plotted routes, switches of the drawing passes, the massive-star share,
// the submission mode, background mode and the camera's zoom) and read it
// back.
//
// IEnvironmentMapSource: a source the environment-map capture of the
// lighting renders into a cube: the cube it renders into, the source's view
// mode, its transform, whether it asks for a capture, and the technique
// that samples the cube.
//
// Game thread (the map components' passes).
#pragma once

#include <cstdint>
#include <unordered_set>

#include "galaxy/model/system_address.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

class GalaxyOctree;
class o3dTexture;

class IGalaxyMapRenderer {
 public:
  static constexpr const char* kInterfaceName = "IGalaxyMapRenderer";

  // One-byte switches the view and the interface component store.
  enum Switch : uint32_t {
    kUnreadA,             // stored, not read by the drawing
    kViewStateSwitch,     // read by the frame update (1 at construction)
    kSubmitLastNode,      // SubmitNodes hands over its last node
    kUnreadB,             // stored, not read by the drawing
    kSubmitExtraNodes,    // SubmitNodes hands over the extra node list
    kEnvironmentCapture,  // what IEnvironmentMapSource::IsCaptureWanted answers
    kFrameSwitchA,        // read by the frame update
    kFrameSwitchB,        // read by the frame update
    kSwitchCount
  };

  // The octree of loaded cells around the focus (null before it exists).
  virtual GalaxyOctree* Octree() = 0;
  // The base radius r0 of the loaded region.
  virtual void SetBaseRadius(float r0) = 0;
  virtual float BaseRadius() const = 0;
  // Focuses the region on a cell: r0 for levels 0 to 6, r0 + 2560 for 7.
  virtual void SetFocusCell(SystemAddress cell) = 0;
  virtual SystemAddress FocusCell() const = 0;
  // Focuses the region on a position (light years): nothing when it lies
  // within 1.1920929e-7 of the stored one; else r0 for levels 0 to 6 and
  // r0 + 1280 x (1 - f) x z for level 7 (f from the galaxy's density at the
  // position, z the stored zoom value).
  virtual void SetFocusPosition(const oVector4& position) = 0;
  virtual void SetFocusCellAndPosition(SystemAddress cell, const oVector4& position) = 0;
  virtual oVector4 FocusPosition() const = 0;
  // {value, 0, 0, 0} of "SystemRenderRadius", "DarkSystemRenderRadius", r0.
  virtual oVector4 SystemRenderRadius() const = 0;
  virtual oVector4 DarkSystemRenderRadius() const = 0;
  virtual oVector4 BaseRadiusVector() const = 0;

  // The level-0 cells along plotted routes.
  virtual void MarkRouteSegment(const oVector4& p, const oVector4& q) = 0;
  virtual void MarkSystemCell(const oVector4& position) = 0;
  virtual void ClearMarkedCells() = 0;
  virtual const std::unordered_set<uint64_t>& MarkedCells() const = 0;

  virtual void SetSwitch(Switch which, bool on) = 0;
  virtual bool GetSwitch(Switch which) const = 0;
  // Words 30, 46, 47, 48 and 49 of the settings record (0 for others).
  virtual uint32_t SettingsWord(uint32_t word) const = 0;
  // The share of massive stars drawn, in percent.
  virtual void SetMassiveStarPercentage(uint16_t percent) = 0;
  virtual uint16_t MassiveStarPercentage() const = 0;
  // The mode the view submission tests.
  virtual void SetSubmissionMode(uint8_t mode) = 0;
  virtual uint8_t SubmissionMode() const = 0;
  // The factor with which the map mixes a star's two colours (0.11).
  virtual float BodyColourMix() const = 0;
  // Background mode: the map drawn as a square galaxy background.
  virtual void BeginBackgroundMode(uint8_t value) = 0;
  virtual bool IsBackgroundMode() const = 0;
  // The cube set through IEnvironmentMapSource::SetTargetCube.
  virtual o3dTexture* EnvironmentCube() const = 0;
  // Stores the camera's zoom value, then focuses on the stored position
  // again; `clearDirty` also clears the dirty byte.
  virtual void StoreZoom(float zoom, bool clearDirty) = 0;
  virtual bool IsDirty() const = 0;

  // What the view hands over; defaults for renderers that draw no system
  // view. Two kinds of change the renderer holds until the view's frame
  // lets it apply them.
  virtual bool HasPendingChange(uint32_t kind) const { return (void)kind, false; }
  virtual void ApplyPendingChange(uint32_t kind) { (void)kind; }
  // The galaxy layer shown (false while the system view is open), the
  // system view's mode and state, and the view's renderer flag.
  virtual void SetGalaxyLayer(bool shown) { (void)shown; }
  virtual void SetSystemViewMode(uint32_t mode) { (void)mode; }
  virtual void SetSystemView(bool on) { (void)on; }
  virtual void SetViewFlag(bool on) { (void)on; }
  virtual void EnterDirectSystemMode() {}
  virtual uint32_t ViewValue() const { return 0; }
  // The focus moved by whole cells: the drawing re-based by `offset` (LY).
  virtual void Rebase(const oVector4& offset) { (void)offset; }
  // The focus relative to the centre of its level-0 cell.
  virtual void SetFocusOffset(SystemAddress cell, const oVector4& offset) { (void)cell, (void)offset; }
  // The star sizes pointer picking weighs (faint stars, the others).
  virtual void GetStarSizes(float* faint, float* other) const { *faint = *other = 0.0f; }

 protected:
  ~IGalaxyMapRenderer() = default;
};

class IEnvironmentMapSource {
 public:
  static constexpr const char* kInterfaceName = "IEnvironmentMapSource";
  // The cube the capture renders into (counted; the previous one released).
  virtual void SetTargetCube(o3dTexture* cube) = 0;
  virtual void SetViewMode(uint32_t mode) = 0;
  virtual void GetTransform(oMatrix44& out) const = 0;
  virtual bool IsCaptureWanted() const = 0;
  virtual const char* TechniqueName() const = 0;

 protected:
  ~IEnvironmentMapSource() = default;
};
