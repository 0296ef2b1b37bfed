/*
 * Places the viewer along its flight and turns each frame into text, one line per drawn body.
 * DescribeFrame walks the body table twice: first it submits the stars to a common view, then it
 * measures each body, refits its sphere, adds its star or planet details and, with an open device,
 * has it drawn. Sphere buffers persist between frames, keyed by container. Text is only appended,
 * so the caller clears the string.
 */
#include "tools/systemrender/approach_path.h"

#include <cinttypes>
#include <cmath>

#include "engine/modelparts/material_binding.h"
#include "galaxy/bodyrender/body_scene_container.h"
#include "galaxy/bodyrender/body_texture_builder.h"
#include "galaxy/bodyrender/body_visual_sizing.h"
#include "galaxy/bodyrender/planet_render_object.h"
#include "galaxy/bodyrender/star_render_object.h"
#include "galaxy/bodyrender/star_texture_generation.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/star_system.h"
#include "galaxy/systemscene/star_system_scene.h"
#include "tools/galaxydump/dump_text.h"
#include "tools/systemrender/approach_device.h"

namespace systemrender {

using dump_text::Append;

// Each step covers an equal ratio: from 1000 to 10 in 3 frames, frame 1 has t = 0.5 and lies at
// 100. The frame is not clamped, so one past the last overshoots the end.
double ApproachDistance(double start, double end, uint32_t frame, uint32_t frames) {
  // One frame would divide by zero below, and zero frames would wrap the unsigned subtraction. The
  // negated comparisons also catch NaN, which a plain <= 0 test would let through.
  if (frames <= 1 || !(start > 0.0) || !(end > 0.0)) return end;
  const double t = static_cast<double>(frame) / static_cast<double>(frames - 1);
  return start * std::pow(end / start, t);
}

ApproachView::ApproachView() = default;
ApproachView::~ApproachView() = default;

DynamicMeshWriteSet* ApproachView::SphereOf(BodySceneContainer* container) {
  std::unique_ptr<Sphere>& sphere = spheres_[container];
  if (sphere == nullptr) {
    sphere = std::make_unique<Sphere>();
    // Three floats per vertex, sized once to full capacity. The mesh keeps raw pointers into both
    // vectors, so resizing either later would leave it dangling.
    sphere->vertices.assign(3 * size_t{kLargeSphereMeshVertices}, 0.0f);
    sphere->indices.assign(kLargeSphereMeshIndices, 0);
    sphere->mesh.vertices = sphere->vertices.data();
    sphere->mesh.indices = sphere->indices.data();
    sphere->mesh.vertexCapacity = kLargeSphereMeshVertices;
    sphere->mesh.indexCapacity = kLargeSphereMeshIndices;
  }
  // A container made again at the same address takes the buffer again.
  if (container->MeshBuffer() != &sphere->mesh) {
    container->SetMeshBuffer(&sphere->mesh);
    container->BuildCoarseSphereMesh();
  }
  // Entries are not erased, so this pointer holds until the view is destroyed; a container must
  // not use its buffer after that.
  return &sphere->mesh;
}

namespace {

// An unnamed body prints as "", since a null passed to %s is undefined.
const char* DrawnName(const SystemBody& body) { return body.name.Text() != nullptr ? body.name.Text() : ""; }
const char* DrawnKind(uint32_t kind) { return kind == kBodyStar ? "star" : "planet"; }

}  // namespace

void ApproachView::DescribeFrame(const StarSystem& system, StarSystemScene& scene, const oMatrix44& camera,
                                 const StarTextureGeneration* starTexture, ApproachDevice* device,
                                 uint32_t queuedBatches, std::string* out) {
  const oVector4 viewpoint(camera.translation.x(), camera.translation.y(), camera.translation.z(), 1.0f);
  ViewCameraRecord record;
  record.transform = camera;
  record.fieldOfView = kFieldOfView;
  record.nearDistance = 1.0f;
  record.farDistance = 100.0f;
  PlanetViewInputs inputs;
  inputs.fieldOfView = kFieldOfView;
  inputs.viewWidth = kWidth;
  inputs.viewHeight = kHeight;
  inputs.aspectRatio = kWidth / kHeight;
  RenderCamera renderCamera;
  MakeBodyContainerCamera(record, inputs, &renderCamera);
  const uint32_t parameters[4] = {};
  // The frame's submission to the view: the star records take the view.
  BodyRenderView view;
  view.cameraPosition = viewpoint;
  view.fieldOfView = kFieldOfView;
  // All stars are submitted before any line is written, so the star figures read in the second
  // walk follow this frame's submission.
  for (const StarSystem::TableEntry& entry : system.BodyTable()) {
    if (BodyRenderObject* object = scene.FindBodyObjectOf(entry.body)) {
      if (auto* s = dynamic_cast<StarRenderObject*>(object)) s->SubmitToView(&view);
    }
  }
  uint32_t drawn = 0;
  for (const StarSystem::TableEntry& entry : system.BodyTable()) {
    const SystemBody& body = *entry.body;
    BodyRenderObject* object = scene.FindBodyObjectOf(&body);
    BodySceneContainer* container = nullptr;
    oMatrix44 frame;
    float radius = 0.0f;
    StarRenderObject* star = nullptr;
    // Casting a null object gives null, so a body without a render object falls through to the
    // continue. Past that point exactly one of planet and star is set, and its Visual() is not
    // null; the code below relies on both.
    PlanetRenderObject* planet = dynamic_cast<PlanetRenderObject*>(object);
    if (planet != nullptr && planet->Visual() != nullptr) {
      container = planet->Visual()->Container();
      frame = planet->Visual()->frame;
      radius = planet->Visual()->Radius();
    } else if (auto* s = dynamic_cast<StarRenderObject*>(object); s != nullptr && s->Visual() != nullptr) {
      star = s;
      container = s->Visual()->Container();
      frame = s->Visual()->frame;
      radius = s->Visual()->Radius();
    } else {
      continue;
    }
    ++drawn;
    const oVector4 centre(frame.translation.x(), frame.translation.y(), frame.translation.z(), 1.0f);
    // The size is a share of the view height: 0.25 is 180 px of 720.
    const float size = BodyAngularSize(viewpoint, &centre, radius, kFieldOfView).x();
    Append(out, "  %s \"%s\": %.4g px, textures %.0f px", DrawnKind(body.Kind()), DrawnName(body),
           static_cast<double>(size * kHeight), static_cast<double>(BodyTexturePixelSize(kHeight, size)));
    if (container != nullptr) {
      // A planet with a texture builder draws the sphere the builder holds;
      // the others are refitted into the tool's buffers.
      BodyTextureBuilder* builder = planet != nullptr ? planet->Visual()->TextureBuilder() : nullptr;
      DynamicMeshWriteSet* mesh =
          builder != nullptr && builder->Mesh() != nullptr ? builder->Mesh() : SphereOf(container);
      // SphereOf has already attached its own buffer, so this fires for a builder's mesh that the
      // container does not hold yet.
      if (container->MeshBuffer() != mesh) {
        container->SetMeshBuffer(mesh);
        container->BuildCoarseSphereMesh();
      }
      // Placing comes before culling, and the resolution and built counts are read last, so the
      // line describes this frame. With n = 4 it reports 6 x 4 x 4 = 96 patches.
      container->PlaceAllNodes(parameters, frame);
      container->CullAndSelect(renderCamera, oVector4(kWidth, kHeight, 0.0f, 0.0f));
      const uint32_t n = container->Resolution().Resolution();
      Append(out, ", sphere n %u (%u patches, %u vertices, %u indices)", n, 6u * n * n, mesh->builtVertices,
             mesh->builtIndices);
    }
    if (star != nullptr) {
      const StarVisual& visual = *star->Visual();
      bool chosen = false;
      if (starTexture != nullptr && starTexture->IsActive()) {
        const oVector4& p = starTexture->SelectedPosition();
        // Exact float equality with no tolerance: a position that went through different
        // arithmetic would read as not chosen.
        chosen = p.x() == centre.x() && p.y() == centre.y() && p.z() == centre.z();
      }
      Append(out, "; glare fade %.4f, uncovered %.4f, arcs %zu, star texture %s",
             static_cast<double>(StarVisual::GlareFade(size)), static_cast<double>(star->MainViewVisibleFraction()),
             visual.Arcs().size(), chosen ? "chosen" : "not chosen");
    }
    if (planet != nullptr) {
      BodyTextureBuilder* builder = planet->Visual()->TextureBuilder();
      static const char* const kStates[] = {"not started", "generating", "finished"};
      if (builder == nullptr) {
        out->append("; texture queue: no builder");
      } else {
        // Busy wins over ready: a set that is both prints "busy".
        auto setState = [](bool busy, bool ready) { return busy ? "busy" : ready ? "ready" : "idle"; };
        // The modulo keeps the index inside the three names. The batch count is the caller's
        // single figure, repeated on every planet's line that has a builder.
        Append(out, "; texture queue: %s, %u x %u, %u starts, surface set %s, normal set %s, %u batches queued",
               kStates[builder->GetState() % 3], builder->Width(), builder->Height(), builder->Starts(),
               setState(builder->MainSet().IsBusy(), builder->MainSet().IsReady()),
               setState(builder->NormalSet().IsBusy(), builder->NormalSet().IsReady()), queuedBatches);
        out->append(builder->Binding() != nullptr && builder->Binding()->RenderState() != nullptr ? ", material bound"
                                                                                                  : ", no material");
      }
    }
    if (device != nullptr && device->IsOpen()) {
      // A fresh record per body, this time carrying the device's view, so a star is submitted a
      // second time here.
      BodyRenderView deviceView;
      deviceView.view = device->View();
      deviceView.cameraPosition = viewpoint;
      deviceView.fieldOfView = kFieldOfView;
      // The lambda captures locals by reference, so it must not be kept beyond this call. Passing
      // `out` puts the drawing's description on the same line, ahead of the newline.
      device->DrawBody(
          renderCamera,
          [&] {
            if (planet != nullptr) planet->SubmitToView(&deviceView);
            if (star != nullptr) star->SubmitToView(&deviceView);
          },
          out);
    }
    out->append("\n");
  }
  if (drawn == 0) out->append("  no body drawn\n");
}

}  // namespace systemrender
