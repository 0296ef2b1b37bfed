/*
 * Turns create calls into heap-allocated volume records, keeps them in one list and submits the
 * live ones to a renderer for each accepted view. Handles write into a record and mark it dirty;
 * the next accepted view rebuilds its render block before the camera test reads it. A record's
 * alive byte and handle count together decide when the cleanup pass may free it. Services have to
 * be looked up before the passes are joined, and cell fogs have to let go of their records before
 * the component deletes them.
 */
#include "game/lighting/fog_volumes.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/graphics/frame_view_list.h"
#include "engine/graphics/graphics_manager.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/renderer/render_camera.h"
#include "galaxy/bodyrender/render_services.h"
#include "game/interfaces/game_phase_hubs.h"

namespace fog_volumes_detail {

// Normalised; (0, 0, 1) when the result is not finite.
oVector4 NormaliseOrZ(oVector4 v) {
  const float length = Length3f(v);
  // A zero vector gives 0 * infinity, which is NaN, so the finite test below catches it without a
  // separate length check.
  const oVector4 n = v * (1.0f / length);
  if (!std::isfinite(n.x()) || !std::isfinite(n.y()) || !std::isfinite(n.z())) return oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  return oVector4(n.x(), n.y(), n.z(), 0.0f);
}

float Clamp(float v, float limit) { return v < -limit ? -limit : (v > limit ? limit : v); }

}  // namespace fog_volumes_detail

// Each branch swaps two components and negates one, so p is perpendicular to the axis; using the
// largest component keeps p away from zero length for a nonzero axis. Axis (0, 1, 0) takes the
// second branch: p = (1, 0, 0), so basis[1] is (1, 0, 0) and basis[2] is (0, 1, 0).
void FogBasisFromAxis(oVector4 axis, oVector4 basis[3]) {
  const float x = axis.x(), y = axis.y(), z = axis.z();
  oVector4 p;
  if (std::fabs(x) >= std::fabs(y) && std::fabs(x) >= std::fabs(z))
    p = oVector4(-z, 0.0f, x, 0.0f);
  else if (std::fabs(y) >= std::fabs(z))
    p = oVector4(y, -x, 0.0f, 0.0f);
  else
    p = oVector4(0.0f, z, -y, 0.0f);
  basis[1] = fog_volumes_detail::NormaliseOrZ(p);
  basis[2] = fog_volumes_detail::NormaliseOrZ(axis);
  const oVector4 cross = Cross3(basis[1], basis[2]);
  basis[0] = oVector4(cross.x(), cross.y(), cross.z(), 0.0f);
}

// Leaves the block's inside flag and environment alone, because RenderView writes those for each
// view. A value changed on the volume reaches the renderer only after dirty is set again.
void RebuildFogRenderBlock(FogVolume& volume) {
  FogVolumeRenderBlock& block = volume.block;
  const oVector4 local =
      volume.basis[0] * volume.offset.x() + volume.basis[1] * volume.offset.y() + volume.basis[2] * volume.offset.z();
  // The offset is given along the volume's own basis, so it is turned by the basis first and then
  // placed by the world matrix; w = 1 makes the translation count.
  block.centre = volume.world.TransformPoint(oVector4(local.x(), local.y(), local.z(), 1.0f));
  for (int i = 0; i < 3; ++i) {
    const oVector4 row = volume.world.Row(i);
    const oVector4 o = volume.basis[0] * row.x() + volume.basis[1] * row.y() + volume.basis[2] * row.z();
    block.orientation[i] = oVector4(o.x(), o.y(), o.z(), 0.0f);
  }
  block.size = volume.size;
  block.falloff = volume.falloff;
  block.a = volume.a;
  block.b = volume.b;
  block.c = volume.c;
  block.colour = volume.colour;
  block.shape = volume.shape;
  block.variant = volume.variant;
  // Shape fills the upper 16 bits, so a cylinder (1) with variant 3 gets 65536 + 3 = 65539. The
  // variant has to stay within 0 to 65535, or it runs into the shape bits.
  block.batchKey = (volume.shape << 16) + volume.variant;
  volume.dirty = 0;
}

// The scale enlarges the volume's extents but not the camera radius. Reads centre and orientation
// from the block, so a dirty volume has to be rebuilt first.
bool FogCameraInside(const FogVolumeRenderBlock& block, oVector4 cameraCentre, float cameraRadius, float scale) {
  const oVector4 d = cameraCentre - block.centre;
  switch (block.shape) {
    case kFogSphere:
    case kFogPlanetRingSphere:
      return Length3f(d) <= cameraRadius + block.size.x() * scale;
    case kFogCylinder: {
      const oVector4 axis = fog_volumes_detail::NormaliseOrZ(block.orientation[2]);
      const float half = block.size.y() * scale;
      // size.y reaches from the centre to either end. Clamping finds the nearest point on the axis
      // segment, so the ends count as rounded: with radius 2, size.y 5, scale 1 and camera radius
      // 0.5, a camera 7.5 along the axis is 2.5 from the segment and still inside.
      const float along = fog_volumes_detail::Clamp(Dot3f(d, axis), half);
      return Length3f(d - axis * along) <= cameraRadius + block.size.x() * scale;
    }
    case kFogBox: {
      // Builds the box point nearest the camera, axis by axis. With half extents of 1 and scale 1,
      // a camera 1.3 out along one axis clamps to 1, leaving 0.3, which is inside for a camera
      // radius of 0.5. A centre within the box clamps to itself and leaves distance 0.
      oVector4 nearest = oVector4::Splat(0.0f);
      const float half[3] = {block.size.x() * scale, block.size.y() * scale, block.size.z() * scale};
      for (int i = 0; i < 3; ++i) {
        const oVector4 axis = fog_volumes_detail::NormaliseOrZ(block.orientation[i]);
        nearest += axis * fog_volumes_detail::Clamp(Dot3f(d, axis), half[i]);
      }
      return Length3f(d - nearest) <= cameraRadius;
    }
    default:
      return false;
  }
}

// The corner distance is the root of the squared near distance, half height and half width. The
// field of view is the full vertical angle in radians: near distance 1, a right angle and aspect 1
// give halves of 1 and a radius of about 1.73.
float FogNearPlaneRadius(const RenderCamera& camera) {
  const float n = camera.nearDistance;
  float halfHeight = 0.0f;
  if (camera.projectionKind == RenderCamera::kOrthographic || camera.projectionKind == RenderCamera::kBox)
    halfHeight = 0.5f * camera.orthographicScale;
  else
    halfHeight = n * std::tan(camera.fieldOfView * 0.5f);
  const float halfWidth = halfHeight * camera.aspectRatio;
  return std::sqrt(n * n + halfHeight * halfHeight + halfWidth * halfWidth);
}

FogVolumeHandle::FogVolumeHandle(FogVolume* volume) : volume_(volume) {
  if (volume_ != nullptr) ++volume_->handleCount;
}

// Takes a reference on the new record and gives up the old one. The volume held before is not
// destroyed, so it stays alive unless Destroy was called on it.
FogVolumeHandle& FogVolumeHandle::operator=(const FogVolumeHandle& other) {
  if (other.volume_ == volume_) return *this;
  FogVolume* volume = other.volume_;
  if (volume != nullptr) ++volume->handleCount;
  Drop();
  volume_ = volume;
  return *this;
}

void FogVolumeHandle::SetColour(oVector4 colour) {
  if (!IsLive()) return;
  volume_->colour = colour;
  volume_->dirty = 1;
}

void FogVolumeHandle::SetTranslation(oVector4 translation) {
  if (!IsLive()) return;
  // Replaces the whole row, w included, so callers pass w = 1 as CellDustFog::SetPosition does.
  volume_->world.Row(3) = translation;
  volume_->dirty = 1;
}

void FogVolumeHandle::SetRadius(oVector4 radius) {
  if (!IsLive()) return;
  // This is the sphere layout: radius.x fills three components and radius.y goes to w. On a
  // cylinder or box it would overwrite the length or the separate half extents.
  volume_->size = oVector4(radius.x(), radius.x(), radius.x(), radius.y());
  volume_->dirty = 1;
}

void FogVolumeHandle::SetWorld(const oMatrix44& world) {
  if (!IsLive()) return;
  volume_->world = world;
  volume_->dirty = 1;
}

// Ends the volume for every handle on it, since they share the alive byte, and leaves this handle
// empty. Memory is not freed here.
void FogVolumeHandle::Destroy() {
  if (volume_ == nullptr) return;
  volume_->alive = 0;
  Drop();
}

// Lets go without ending the volume. If the last handle is dropped while alive is still set, the
// volume keeps being rendered and Cleanup keeps its record, which also holds up ReadinessPhase3.
void FogVolumeHandle::Drop() {
  if (volume_ == nullptr) return;
  if (volume_->handleCount != 0) --volume_->handleCount;
  volume_ = nullptr;
}

void FogVolumeHandle::CreatePlanetRingSphereInto(IFogVolumes* volumes, oVector4 radius, oVector4 a, oVector4 colour,
                                                 oVector4 translation, oVector4 offset, oVector4 falloff, oVector4 b,
                                                 oVector4 c, int32_t variant) {
  if (volumes == nullptr) return;
  *this = volumes->CreatePlanetRingSphere(radius, a, colour, translation, offset, falloff, b, c, variant);
}

// The static local gives subscribing and unsubscribing the same key object, which lives until the
// program ends.
const UpdatePassInvoker& FogVolumes::CleanupKey() {
  static const UpdatePass<FogVolumes, &FogVolumes::cleanupSlot_, float, &FogVolumes::Cleanup> kPass;
  return kPass;
}

const UpdatePassInvoker& FogVolumes::ViewKey() {
  static const UpdatePass<FogVolumes, &FogVolumes::viewSlot_, const void*, &FogVolumes::RenderViews> kPass;
  return kPass;
}

FogVolumes::FogVolumes(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

void CellDustFog::SetSize(float size) {
  FogVolume* volume = handle_.Get();
  // SetRadius rewrites size.w from its second component, so the present w is passed back to keep
  // it. The record is read only once IsLive has ruled out null.
  if (handle_.IsLive()) handle_.SetRadius(oVector4(size, volume->size.w(), 0.0f, 0.0f));
}

void CellDustFog::Release() {
  handle_.Destroy();
  if (owner_ != nullptr) {
    std::vector<CellDustFog*>& fogs = owner_->cellFogs_;
    for (size_t i = 0; i < fogs.size(); ++i) {
      if (fogs[i] != this) continue;
      // Order in the list does not matter, so the last entry fills the gap and no others have to
      // move.
      fogs[i] = fogs.back();
      fogs.pop_back();
      break;
    }
  }
  // The object frees itself, so the cell must not use its pointer after Release.
  delete this;
}

// Has to run while the record still exists, because Drop lowers its handle count. Clearing the
// owner keeps a later Release from touching the owner's list.
void CellDustFog::Detach() {
  handle_.Drop();
  owner_ = nullptr;
}

FogVolumes::~FogVolumes() {
  Leave();
  // Fogs the cells still hold lose their volumes, which go below.
  for (CellDustFog* fog : cellFogs_) fog->Detach();
  cellFogs_.clear();
  // Handles outliving the component keep pointing at freed records only if
  // their users outlive the scene; the records go with it.
  for (FogVolume* volume : m_volumes) delete volume;
  m_volumes.clear();
}

void FogVolumes::UseServices(const Services& services) {
  // Set here as well as tested in LookUp, so services passed in directly are not replaced when
  // ReadinessPhase1 runs.
  lookedUp_ = true;
  if (Data() != nullptr && DataBytes() >= sizeof(float)) std::memcpy(&scale_, Data(), sizeof(float));
  lighting_ = services.lighting;
  renderer_ = services.renderer;
  graphics_ = services.graphics;
  viewHub_ = services.viewHub;
}

void FogVolumes::LookUp() {
  if (lookedUp_) return;
  Services services;
  services.lighting = LookupInterface<ILocationLighting>();
  services.viewHub = static_cast<SubscriberHub*>(LookupInterface(InterfaceIdFor<GamePhaseHubG>()));
  services.graphics = LookupInterface<IGraphicsManager>();
  UseServices(services);
}

// The two flags make a repeated call harmless: ReadinessPhase3 may already have left when the
// destructor calls this again.
void FogVolumes::Leave() {
  if (viewJoined_ && viewHub_ != nullptr) SubscriberSlot::UnsubscribeHub(viewSlot_, *viewHub_, ViewKey());
  viewJoined_ = false;
  if (subscribed_) SubscriberSlot::UnsubscribeLocal(cleanupSlot_, CleanupKey());
  subscribed_ = false;
}

void FogVolumes::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IFogVolumes>(registry, this, clearing);
  RegisterInterface<IRingCellFogMaker>(registry, this, clearing);
}

bool FogVolumes::ReadinessPhase1(ReadinessReporter&) {
  LookUp();
  if (!subscribed_) {
    subscribed_ = true;
    cleanupSlot_.BindHub(&gFrameUpdateHub);
    SubscriberSlot::SubscribeLocal(cleanupSlot_, CleanupKey());
  }
  // A failed subscription leaves the flag false, so another call tries again; readiness is
  // reported either way. LookUp has to come first, as it fills in viewHub_.
  if (!viewJoined_ && viewHub_ != nullptr) {
    viewJoined_ = SubscriberSlot::SubscribeHub(viewSlot_, *viewHub_, ViewKey()) != nullptr;
  }
  return true;
}

bool FogVolumes::ReadinessPhase3(ReadinessReporter& reporter) {
  Cleanup(0.0f);
  if (!m_volumes.empty()) return reporter.AppendArrayWait("m_volumes", m_volumes);
  Leave();
  return true;
}

// Takes ownership of the record; null, from a failed allocation, yields an empty handle. A falloff
// that cannot be normalised becomes (0, 0, 1).
FogVolumeHandle FogVolumes::Add(FogVolume* volume) {
  if (volume == nullptr) return FogVolumeHandle();
  volume->falloff = fog_volumes_detail::NormaliseOrZ(volume->falloff);
  volume->dirty = 1;
  volume->listCount = 1;
  // Grows by about half: requested capacities run 1, 2, 4, 7. Handles point at the records and not
  // into the vector, so growth does not disturb them.
  if (m_volumes.size() == m_volumes.capacity()) m_volumes.reserve(m_volumes.size() + m_volumes.size() / 2 + 1);
  m_volumes.push_back(volume);
  return FogVolumeHandle(volume);
}

namespace fog_volumes_detail {

// Leaves size and basis at their defaults for the caller to fill in. The record belongs to the
// caller until Add puts it in the list.
FogVolume* MakeVolume(uint32_t shape, oVector4 a, oVector4 colour, oVector4 translation, oVector4 offset,
                      oVector4 falloff, oVector4 b, oVector4 c, int32_t variant) {
  auto* volume = new (std::nothrow) FogVolume();
  if (volume == nullptr) return nullptr;
  volume->shape = shape;
  volume->a = a;
  volume->b = b;
  volume->c = c;
  volume->colour = colour;
  volume->world.Row(3) = oVector4(translation.x(), translation.y(), translation.z(), 1.0f);
  volume->offset = offset;
  volume->falloff = falloff;
  volume->variant = static_cast<uint32_t>(variant);
  return volume;
}

}  // namespace fog_volumes_detail

FogVolumeHandle FogVolumes::CreateCylinder(oVector4 radius, oVector4 length, oVector4 a, oVector4 colour,
                                           oVector4 translation, oVector4 axis, oVector4 offset, oVector4 falloff,
                                           oVector4 b, oVector4 c, int32_t variant) {
  FogVolume* volume =
      fog_volumes_detail::MakeVolume(kFogCylinder, a, colour, translation, offset, falloff, b, c, variant);
  if (volume != nullptr) {
    // The length sits in size.y although the axis is basis row 2; FogCameraInside pairs them the
    // same way.
    volume->size = oVector4(radius.x(), length.x(), 0.0f, 0.0f);
    FogBasisFromAxis(axis, volume->basis);
  }
  return Add(volume);
}

FogVolumeHandle FogVolumes::CreateSphere(oVector4 radius, oVector4 a, oVector4 colour, oVector4 translation,
                                         oVector4 offset, oVector4 falloff, oVector4 b, oVector4 c, int32_t variant) {
  FogVolume* volume =
      fog_volumes_detail::MakeVolume(kFogSphere, a, colour, translation, offset, falloff, b, c, variant);
  if (volume != nullptr) volume->size = oVector4(radius.x(), radius.x(), radius.x(), radius.y());
  return Add(volume);
}

FogVolumeHandle FogVolumes::CreatePlanetRingSphere(oVector4 radius, oVector4 a, oVector4 colour, oVector4 translation,
                                                   oVector4 offset, oVector4 falloff, oVector4 b, oVector4 c,
                                                   int32_t variant) {
  FogVolume* volume =
      fog_volumes_detail::MakeVolume(kFogPlanetRingSphere, a, colour, translation, offset, falloff, b, c, variant);
  if (volume != nullptr) volume->size = oVector4(radius.x(), radius.x(), radius.x(), radius.y());
  return Add(volume);
}

FogVolumeHandle FogVolumes::CreateBox(oVector4 halfExtents, oVector4 a, oVector4 colour, oVector4 translation,
                                      oVector4 axis, oVector4 offset, oVector4 falloff, oVector4 b, oVector4 c,
                                      int32_t variant) {
  FogVolume* volume = fog_volumes_detail::MakeVolume(kFogBox, a, colour, translation, offset, falloff, b, c, variant);
  if (volume != nullptr) {
    // Components follow the basis rows, so halfExtents.z is measured along the given axis.
    volume->size = halfExtents;
    FogBasisFromAxis(axis, volume->basis);
  }
  return Add(volume);
}

IRingCellFog* FogVolumes::MakeFog(oVector4 position, float size, oVector4 colour, uint32_t kind) {
  // A default record supplies the values a cell does not choose, so they follow the initialisers
  // in FogVolume.
  const FogVolume defaults{};
  FogVolumeHandle handle =
      CreateSphere(oVector4(size, 0.0f, 0.0f, 0.0f), defaults.a, colour, position, oVector4::Zero(), defaults.falloff,
                   defaults.b, defaults.c, static_cast<int32_t>(kind));
  if (!handle.IsLive()) return nullptr;
  auto* fog = new (std::nothrow) CellDustFog(this, handle);
  if (fog == nullptr) {
    // Marks the volume dead and drops the one handle, so the next Cleanup frees the record.
    handle.Destroy();
    return nullptr;
  }
  cellFogs_.push_back(fog);
  return fog;
}

// Compacts in place and keeps the order. The write index cannot pass the read position, so no
// unread entry is overwritten: with the middle of three records freed, the third moves to index 1
// and the list shrinks to 2.
bool FogVolumes::Cleanup(float) {
  size_t kept = 0;
  for (FogVolume* volume : m_volumes) {
    if (volume->alive == 0 && volume->handleCount == 0 && volume->listCount == 1) {
      delete volume;
    } else {
      m_volumes[kept++] = volume;
    }
  }
  m_volumes.resize(kept);
  return false;
}

void FogVolumes::RenderView(FragmentScene* scene, uint32_t viewFlags, const RenderCamera& camera) {
  // Bit 0 must be set and bit 3 clear: flags 1 go on, flags 9 return here.
  if (enabled_ == 0 || (viewFlags & 1u) == 0 || (viewFlags & 8u) != 0) return;
  if (renderer_ != nullptr) renderer_->SetGeometryScale(scale_);
  const oVector4 eye = camera.transform.Row(3);
  const float radius = FogNearPlaneRadius(camera);
  LightingEnvironment* environment = lighting_ != nullptr ? lighting_->GetObjectEnvironment() : nullptr;
  for (FogVolume* volume : m_volumes) {
    if (volume->alive == 0) continue;
    if (volume->dirty != 0) RebuildFogRenderBlock(*volume);
    // Rewritten for every view in the same block, so the renderer has to take the flag during
    // AcceptVolume, before the next view changes it.
    volume->block.inside = FogCameraInside(volume->block, eye, radius, scale_) ? 1 : 0;
    volume->block.environment = environment;
    if (renderer_ != nullptr) renderer_->AcceptVolume(&volume->block, scene, viewFlags);
  }
}

bool FogVolumes::RenderViews(const void* viewList) {
  const auto* views = static_cast<const FrameViewList*>(viewList);
  if (views == nullptr) return false;
  // Replaces any renderer given through UseServices whenever graphics_ is set. The cast gives null
  // for an object of another type, and RenderView then submits nothing.
  if (graphics_ != nullptr) renderer_ = dynamic_cast<IFogVolumeRenderer*>(graphics_->GetFogVolumeRenderer());
  const int32_t count = views->Count() < FrameViewList::kCapacity ? views->Count() : FrameViewList::kCapacity;
  for (int32_t v = 0; v < count; ++v) {
    const FrameViewList::Entry& entry = views->At(v);
    RenderView(entry.scene, entry.sceneFlags, entry.camera);
  }
  return false;
}

uint32_t FogVolumes::LiveCount() const {
  uint32_t live = 0;
  for (const FogVolume* volume : m_volumes) live += volume->alive != 0 ? 1u : 0u;
  return live;
}
