/*
 * Turns the radar display of a contact list into a PNG. Open builds a small render chain around a
 * float target, Write draws the display source once through that chain and converts the target's
 * bytes to 8-bit colour, and Close takes the chain down. Between Open and Write the contact list
 * must attach its display to the renderer that Renderer returns. A failed Open leaves the picture
 * closed, and both calls need an error string to write their reason to.
 */
#include "tools/flighttest/flight_radar_picture.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/renderer/fragment_render_host.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_context.h"
#include "engine/renderer/render_layer.h"
#include "game/physics/physics_system_interface.h"
#include "game/radar/radar_display_renderer.h"
#include "game/radar/radar_display_source.h"
#include "game/radar/radar_kernels.h"
#include "game/radar/sensor_contacts_component.h"
#include "platform/d3d11/sd3d_resource.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "tools/viewkit/png_picture.h"

namespace flighttest {
namespace {

// The picture's projection of the display's own axes: x across, z (away
// from the viewer) up the picture with a little of y, the radar's edge
// (0.645 x the size scale 0.5) at 80 % of the half width.
oMatrix44 PictureProjection() {
  // Points are row vectors and w stays 1, so nothing shrinks with distance. The radar's edge at x
  // = 0.3225 lands at 2.5 * 0.3225 = 0.81. Depth is 0.5 + 0.001 z, which keeps the display well
  // inside 0..1 while larger z still counts as further away.
  oMatrix44 p = oMatrix44::Identity();
  p.rows[0] = oVector4(2.5f, 0.0f, 0.0f, 0.0f);
  p.rows[1] = oVector4(0.0f, 2.5f, 0.0f, 0.0f);
  p.rows[2] = oVector4(0.0f, 1.8f, 0.001f, 0.0f);
  p.translation = oVector4(0.0f, -0.1f, 0.5f, 1.0f);
  return p;
}

// The matrix a view gathers from the source (the transform written last).
oMatrix44 SourceMatrix(const RadarDisplaySource& source) {
  const oVector4* rows = source.UsesAlternate() ? source.AlternateTransform() : source.MainTransform();
  oMatrix44 m = oMatrix44::Identity();
  // The first row's w is replaced by 0; the other rows keep the w the source gives them.
  m.rows[0] = oVector4(rows[0].x(), rows[0].y(), rows[0].z(), 0.0f);
  m.rows[1] = rows[1];
  m.rows[2] = rows[2];
  m.translation = rows[3];
  return m;
}

// Tests the determinant of the upper 3x3 part. A uniform scale of 0.001 gives 1e-9 and passes, one
// of 0.00001 gives 1e-15 and counts as flat. NaN fails both comparisons, so it is refused too.
bool Invertible(const oMatrix44& m) {
  const oVector4 a = m.rows[0], b = m.rows[1], c = m.rows[2];
  const float det = a.x() * (b.y() * c.z() - b.z() * c.y()) - a.y() * (b.x() * c.z() - b.z() * c.x()) +
                    a.z() * (b.x() * c.y() - b.y() * c.x());
  return det > 1e-12f || det < -1e-12f;
}

}  // namespace

// Member order matters: the manager takes the host's address and the scene the camera's, and
// destruction runs from the last member up, so each user goes before what it uses.
struct RadarPicture::Parts {
  // Nothing here submits scenes through the frame.
  class Host final : public FragmentRenderHost {
   public:
    void SceneCallback(FragmentScene*) override {}
  };
  o3dDevice* device = nullptr;
  Host host;
  std::unique_ptr<oFragmentRenderManager> manager;
  std::unique_ptr<PassKind> kind;
  std::unique_ptr<RenderLayer> layer;
  RenderCamera camera;
  std::unique_ptr<FragmentScene> scene;
  std::unique_ptr<RadarDisplayRenderer> renderer;
  // A counted reference held as a plain pointer: destroying Parts does not release it, so Close
  // and the failure path in Open do.
  o3dSurface* target = nullptr;
};

RadarPicture::RadarPicture() = default;
RadarPicture::~RadarPicture() { Close(); }

RadarDisplayRenderer* RadarPicture::Renderer() const { return parts_ != nullptr ? parts_->renderer.get() : nullptr; }

oPhysics::World* RadarPictureScene::GetPhysicsWorld() const {
  const auto* physics = location_.GetInterfacePlain<IPhysicsSystem>();
  return physics != nullptr ? physics->GetWorld() : nullptr;
}

bool RadarPicture::Open(o3dDevice* device, o3dxEffectSystem* effects, std::string* error) {
  // Opening again replaces the open picture, and kernel registration stays paired with its
  // removal.
  Close();
  if (device == nullptr || effects == nullptr) {
    *error = "the radar picture needs the recording device";
    return false;
  }
  // Built in a local that moves to parts_ at the very end, so an early return destroys the
  // half-made chain and Renderer stays null.
  auto parts = std::make_unique<Parts>();
  parts->device = device;
  // The radar's effects are built in: no archive.
  parts->manager = std::make_unique<oFragmentRenderManager>(&parts->host, device, effects, nullptr, 7, 24, 0x8000);
  static const char* const kTechniques[] = {"Main"};
  parts->kind =
      std::make_unique<PassKind>(parts->manager.get(), "Radar", parts->manager->passKindCount, 1, 1, kTechniques, 1);
  parts->layer = std::make_unique<RenderLayer>(parts->kind.get(), "radar", 0, 1, false);
  parts->scene = std::make_unique<FragmentScene>(parts->manager.get(), parts->manager->Pipelines()[0], &parts->camera);
  parts->renderer = std::make_unique<RadarDisplayRenderer>(parts->manager.get(), parts->layer.get());
  if (!parts->renderer->Initialise()) {
    *error = "the radar display renderer's device objects cannot be made";
    return false;
  }
  parts->target = device->CreateSurface(o3dFormat_R32G32B32A32f_In32, 1, kSize, kSize, kO3dUsageRenderTarget);
  if (parts->target == nullptr || !parts->target->EnsureResource()) {
    if (parts->target != nullptr) parts->target->Release();
    parts->target = nullptr;
    *error = "the radar picture's target cannot be made";
    return false;
  }
  // Registered after the last step that can fail, so no failure path has to unregister.
  RegisterRadarKernels();
  parts_ = std::move(parts);
  return true;
}

void RadarPicture::Close() {
  if (parts_ == nullptr) return;
  UnregisterRadarKernels();
  // The target is unbound before its reference is released, so the context does not keep it as
  // output. The resets below then run from the renderer back to the manager.
  if (RenderContext* context = parts_->manager->GetRenderContext(true)) {
    if (o3dDeviceContext* device = context->DeviceContext()) device->SetRenderTarget(0, nullptr);
  }
  parts_->target->Release();
  parts_->renderer.reset();
  parts_->scene.reset();
  parts_->layer.reset();
  parts_->kind.reset();
  parts_->manager.reset();
  parts_.reset();
}

bool RadarPicture::Write(const SensorContactsComponent& list, const std::string& path, std::string* error) {
  if (parts_ == nullptr) {
    *error = "the radar picture is not open";
    return false;
  }
  Parts& p = *parts_;
  // Drawing the source needs the renderer it is attached to, so a display attached elsewhere, or
  // to nothing, is refused.
  if (list.AttachedRenderer() != p.renderer.get()) {
    *error = "the radar display is not attached to the picture's renderer";
    return false;
  }
  const RadarDisplaySource& source = list.Display();
  // Undo the owner's transform, so the display is seen in its own axes.
  const oMatrix44 world = SourceMatrix(source);
  // With row vectors the inverse stands on the left: a display point times world, times its
  // inverse, times the projection leaves the projection alone. A flat transform cannot be undone,
  // so it gets the plain projection.
  p.camera.viewProjection = Invertible(world) ? RowProduct(world.Inverse(), PictureProjection()) : PictureProjection();
  p.camera.dirty &= ~static_cast<uint32_t>(RenderCamera::kDirtyViewProjection);

  RenderContext* context = p.manager->GetRenderContext(true);
  o3dDeviceContext* device = context != nullptr ? context->DeviceContext() : nullptr;
  sd3d::Resource* resource = p.target->Gpu() != nullptr ? p.target->Gpu()->resource : nullptr;
  if (device == nullptr || resource == nullptr) {
    *error = "the radar picture has no device context or target";
    return false;
  }
  p.renderer->BeginSubmission();
  p.renderer->Submit(p.scene.get(), &source);
  const bool listed = p.renderer->PrepareItems(p.scene.get(), p.kind.get()) != 0;
  const uint32_t pitch = resource->Layout(0).rowPitch;
  // Clears the target through its memory, whole rows including any padding, to black.
  std::memset(resource->SubresourceBytes(0), 0, size_t{pitch} * kSize);
  device->SetRenderTarget(0, p.target);
  const o3dViewport viewport = {0, 0, kSize, kSize, 0.0f, 1.0f};
  device->SetViewport(&viewport);
  if (listed) p.renderer->DrawLayer(p.scene.get(), p.kind.get(), p.layer.get(), 0, context);
  device->SetRenderTarget(0, nullptr);
  if (!listed) {
    *error = "the radar display gathered nothing to draw";
    return false;
  }
  // The display's colours run past 1 (the luminance factors): each
  // channel c is shown as c / (1 + c), opaque, so a viewer shows them.
  std::vector<uint8_t> rgba(size_t{kSize} * kSize * 4);
  for (uint32_t y = 0; y < kSize; ++y) {
    // Rows are stepped by the pitch, which may exceed the 512 * 16 = 8192 bytes of texels in a
    // row.
    const uint8_t* row = resource->SubresourceBytes(0) + size_t{y} * pitch;
    for (uint32_t x = 0; x < kSize; ++x) {
      float texel[4];
      std::memcpy(texel, row + 16u * x, sizeof texel);
      uint8_t* out = rgba.data() + (size_t{y} * kSize + x) * 4;
      for (int c = 0; c < 3; ++c) {
        const float v = texel[c] > 0.0f ? texel[c] : 0.0f;  // NaN too
        // A value of 1 gives 0.5 * 255 + 0.5 = 128 and a value of 3 gives 191; the added 0.5
        // rounds to nearest.
        out[c] = static_cast<uint8_t>(v / (1.0f + v) * 255.0f + 0.5f);
      }
      out[3] = 255;
    }
  }
  return WriteRgbaPngFile(path, kSize, kSize, rgba.data(), error);
}

}  // namespace flighttest
