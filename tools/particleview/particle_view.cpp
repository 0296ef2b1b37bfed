/*
 * Plays particle effects without a window on a recording graphics device and writes down what the
 * particle system produced in every frame. Both entry points share ViewSession, which owns the
 * running systems, StartRender, which fills it, and DrawFrame, which draws and ends a frame.
 * RunParticleView drives effect instances directly and decodes their vertices, while
 * RunParticleScene lets a game object's activities drive the particles through hubs. In either
 * case a frame begins the submission, advances the particles, begins the render frame, prepares
 * the items, waits for the render jobs and then draws. Tear-down order matters throughout and
 * rests on destructors, so any early return cleans up.
 */
#include "tools/particleview/particle_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <tuple>
#include <utility>

#include "engine/activities/code_state_machine.h"
#include "engine/graphics/frame_view_list.h"
#include "engine/graphics/graphics_manager.h"
#include "engine/particles/emitter_state.h"
#include "engine/particles/particle_block_pool.h"
#include "engine/particles/particle_effect_instance.h"
#include "engine/particles/particle_manager.h"
#include "engine/particles/particle_system.h"
#include "engine/renderer/fragment_render_host.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/material_instance.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/render_layer.h"
#include "game/effects/vfx_module.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/kinematics/kinematics_module.h"
#include "game/particles/activities/continuous_particle_activity.h"
#include "game/particles/activities/fire_particle_activity.h"
#include "game/particles/activities/particles_module.h"
#include "game/particles/location_particles_component.h"
#include "platform/d3d11/sd3d_recorder.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/jobs/job_masks.h"
#include "src/core/jobs/job_queue.h"
#include "src/core/jobs/job_system.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_display_desc.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_system.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "src/core/platform/thread.h"
#include "src/core/platform/thread_context.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"
#include "src/core/texture_resources/texture_resource_types.h"
#include "tools/objectworld/object_world.h"
#include "tools/objectworld/scope_items.h"
#include "tools/viewkit/fixed_window.h"
#include "tools/viewkit/png_picture.h"
#include "tools/viewkit/recording_display.h"

namespace {

// The stand-in child's rig is found through this item (its resource is
// named by the rig's descriptor) in the stand-in rigs' pack, which lies
// beside the base pack.
constexpr const char* kChildRigItem = "StandInMuzzle";
constexpr const char* kRigsPack = "StandInRigs";

// A fixed step rather than measured time, so the simulated time does not depend on how fast the
// tool runs.
constexpr float kFrameSeconds = 1.0f / 60.0f;

// The render manager needs a host to call back; this one has nothing to add to a scene.
class QuietHost : public FragmentRenderHost {
 public:
  void SceneCallback(FragmentScene*) override {}
};

// Decodes a 16-bit half float: 1 sign bit, 5 exponent bits, 10 mantissa bits. For example 0xC000
// has sign 1, exponent 16 and mantissa 0, which gives 1024 * 2^-9 = 2 and so -2.
float Half(uint16_t h) {
  const uint32_t sign = (h >> 15) & 1u, exponent = (h >> 10) & 31u, mantissa = h & 1023u;
  float value;
  if (exponent == 0) {
    // Exponent 0 holds zero and the subnormals, which have no implied leading bit: 0x0001 is
    // 2^-24.
    value = std::ldexp(static_cast<float>(mantissa), -24);
  } else if (exponent == 31) {
    // Exponent 31 is kept as infinity or NaN, which FiniteVertex relies on to find bad values in
    // packed fields.
    value = mantissa == 0 ? INFINITY : NAN;
  } else {
    // The implied bit is put back as 1024. The shift of 25 is the exponent bias of 15 plus the 10
    // mantissa bits: 0x3C00 has exponent 15 and gives 1024 * 2^-10 = 1.
    value = std::ldexp(static_cast<float>(mantissa | 1024u), static_cast<int>(exponent) - 25);
  }
  return sign != 0 ? -value : value;
}

// Three decimals keep the report lines short. snprintf cuts a very large value to the buffer
// instead of writing past it.
std::string Fixed(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(v));
  return text;
}

// Reads n floats from v, so the caller must have that many; two values print like "(1.000,
// 0.500)".
std::string Vec(const float* v, int n) {
  std::string out = "(";
  for (int i = 0; i < n; ++i) out += (i != 0 ? ", " : "") + Fixed(v[i]);
  return out + ")";
}

const char* TimingName(EmitterTiming t) {
  switch (t) {
    case EmitterTiming::kWaiting:
      return "waiting";
    case EmitterTiming::kEmitting:
      return "emitting";
    case EmitterTiming::kBetween:
      return "between";
    default:
      return "finished";
  }
}

// Describes one quad of four consecutive vertices. Position and colour come from vertex 0, the
// texture range runs from vertex 0 to vertex 2, and the dimensions are those of vertex 2, so v
// must point at the start of a quad.
std::string Quad(const ParticleVertex* v) {
  const float uv[2] = {Half(v[0].uvs[0]), Half(v[0].uvs[1])};
  const float uv2[2] = {Half(v[2].uvs[0]), Half(v[2].uvs[1])};
  const float dims[2] = {Half(v[2].dimensions[0]), Half(v[2].dimensions[1])};
  char colour[32];
  std::snprintf(colour, sizeof colour, "%u %u %u %u", v[0].colour[0], v[0].colour[1], v[0].colour[2], v[0].colour[3]);
  return "position " + Vec(v[0].position, 3) + " colour " + colour + " uv " + Vec(uv, 2) + "-" + Vec(uv2, 2) +
         " dimensions " + Vec(dims, 2);
}

// Checks the full floats directly and the packed ones after decoding, as isfinite cannot judge the
// raw 16 bits. The colour is made of integers and needs no test.
bool FiniteVertex(const ParticleVertex& v) {
  for (float f : v.position) {
    if (!std::isfinite(f)) return false;
  }
  for (uint16_t h : v.uvs) {
    if (!std::isfinite(Half(h))) return false;
  }
  for (uint16_t h : v.dimensions) {
    if (!std::isfinite(Half(h))) return false;
  }
  return true;
}

// Adds all descendants to *count, not just the direct children, and leaves out the instance
// itself; the caller sets the count to zero first. Two children, one of which has a child of its
// own, give 3.
void CountChildren(const ParticleEffectInstance* i, uint32_t* count) {
  for (const ParticleEffectInstance* c = i->firstChild; c != nullptr; c = c->next) {
    ++*count;
    CountChildren(c, count);
  }
}

// Everything the run starts, stopped in reverse order.
struct ViewSession {
  RecordingDisplay display;
  // Each flag is set when its system comes up, and the destructor shuts down only what is flagged.
  // Flags left false by StartRender mark systems that belong to the caller.
  bool files = false, symbols = false, resources = false, jobs = false, particles = false, rendererStarted = false;
  // The "Particle" resource type is registered.
  bool particleType = false;
  JobQueue* queue = nullptr;
  QuietHost host;
  std::unique_ptr<oFragmentRenderManager> renderManager;
  std::unique_ptr<PassKind> kind;
  std::unique_ptr<RenderLayer> layer;
  RenderCamera camera;
  std::unique_ptr<FragmentScene> scene;
  std::unique_ptr<ParticleManager> manager;
  ResourceOverlayNode* node = nullptr;
  ResourceOverlay* overlay = nullptr;
  // Made with new by RunParticleView and handed back through the manager's ReleaseInstance, never
  // deleted here.
  std::vector<ParticleEffectInstance*> instances;

  // Takes the session down from any stage of StartRender. The order follows use: instances before
  // their manager, the manager before the scene, the overlay before its node, the render objects
  // before the render manager, and the job queue before the job system.
  ~ViewSession() {
    if (manager != nullptr) {
      for (ParticleEffectInstance* i : instances) {
        i->Stop();
        manager->ReleaseInstance(i);
      }
      // The manager goes through its frame phases once more after the releases, so that work
      // belonging to the stopped instances is finished before the manager itself is destroyed.
      manager->CompleteFrame();
      manager->PostAdvance();
      manager->CompleteFrame();
    }
    // The owning pointers are reset by hand because members are otherwise destroyed after this
    // body has run, when the systems shut down below would already be gone.
    manager.reset();
    scene.reset();
    if (node != nullptr) {
      UnmountOverlay(node, 1, &overlay);
      node->Release();
    }
    // Processed after the unmount and before the renderer and the resource types go away, while
    // the code that handles queued resources is still registered.
    if (resources && ResourceManager::Get() != nullptr) ResourceManager::Get()->ProcessQueue();
    if (rendererStarted) RendererShutdown();
    layer.reset();
    kind.reset();
    renderManager.reset();
    if (particles) Particles::ShutDown();
    if (queue != nullptr) DestroyJobQueue(queue, kJobWaitHelp);
    if (jobs) JobSystem::Shutdown();
    if (particleType) UnregisterParticleResourceType();
    // In a scene run the file, symbol and resource flags stay false, so the world's systems keep
    // running here and end with the world.
    if (resources) ResourceSystem::Shutdown();
    display.Close();
    if (symbols) oSymbolTable::ReleaseGlobal();
    if (files) oFileSystem::ShutDown();
  }
};

// Brings up the recording device, the job system with the worker queue,
// the particle system, the render manager with one forward pass kind and
// its sorted alpha layer, the camera at eye looking at target, the scene
// and the particle manager. With ownSystems the file system, the symbol
// table and the resource system are started too (else the caller's).
bool StartRender(ViewSession& s, uint32_t width, uint32_t height, const std::string& effectsArchive,
                 const oVector4& eye, const oVector4& target, bool ownSystems, std::string* error) {
  // The device comes first because the render manager below is built from the display's device and
  // effects.
  if (!s.display.Open(width, height)) {
    *error = "no recording device";
    return false;
  }
  if (ownSystems) {
    s.files = oFileSystem::StartUp(true);
    s.symbols = oSymbolTable::Acquire() != nullptr;
    s.resources = ResourceSystem::Init(64);
  }
  s.jobs = JobSystem::Init(2);
  ThreadRegistry::RegisterCurrent(-1);
  // Without ownSystems the three flags are false on purpose, so only the job system is tested
  // then.
  if ((ownSystems && (!s.files || !s.symbols || !s.resources)) || !s.jobs) {
    *error = "the engine's systems did not start";
    return false;
  }
  s.queue = JobSystem::Instance()->CreateQueueNamed("ParticleView", 1u << 18, 0xFFFFFFFFu, 0);
  // The flags here and below are set right after each start, so that a later failure still has
  // these undone by the session's destructor.
  RegisterParticleResourceType();
  s.particleType = true;
  Particles::StartUp(Particles::kDefaultBudgetBytes, nullptr, 0);
  s.particles = true;

  oStringA archive;
  NormalisePath(archive, oStringA(effectsArchive.c_str()));
  s.renderManager = std::make_unique<oFragmentRenderManager>(&s.host, s.display.device, s.display.effects,
                                                             archive.Text(), 7, 24, 0x8000);
  // The renderer core: among others the "FragmentMaterial" resource type
  // the effects' render materials load through.
  RendererStartup(s.renderManager.get());
  s.rendererStarted = true;
  static const char* const kTechniques[] = {"Forward"};
  s.kind = std::make_unique<PassKind>(s.renderManager.get(), "Forward", s.renderManager->passKindCount, 1, 1,
                                      kTechniques, 1);
  s.layer = std::make_unique<RenderLayer>(s.kind.get(), "SortedAlpha", 0, 1, true);
  s.kind->sortedAlphaLayer = 0;
  s.camera.transform.translation = eye;
  s.camera.LookAt(target);
  // Both sizes are converted before dividing: as integers 1280 / 720 would give 1 instead of about
  // 1.78. The position, direction and aspect ratio all have to be set before the view projection
  // is computed from them.
  s.camera.aspectRatio = static_cast<float>(width) / static_cast<float>(height);
  s.camera.UpdateViewProjection();
  // With no pipelines registered the scene is built with a null one.
  RenderPipeline* pipeline = s.renderManager->Pipelines().Count() != 0 ? s.renderManager->Pipelines()[0] : nullptr;
  s.scene = std::make_unique<FragmentScene>(s.renderManager.get(), pipeline, &s.camera);
  // Limits the scene to the forward pass kind made above.
  s.scene->passKindMask = s.kind->mask;
  s.manager = std::make_unique<ParticleManager>(s.renderManager.get());
  s.manager->Initialise();
  s.manager->BuildPassSetups();
  // Simulation and render jobs share one queue, so the fences taken from it cover both kinds of
  // work.
  s.manager->SetJobQueue(s.queue);
  s.manager->SetRenderQueue(s.queue);
  return true;
}

// The layer's fragments, as the render manager draws them, then the items
// drawn with the layer; the end of the render manager's frame.
void DrawFrame(ViewSession& s) {
  ParticleManager& m = *s.manager;
  m.BeginView(s.scene.get(), s.kind.get(), s.display.device);
  RenderContext* context = s.renderManager->GetRenderContext(true);
  // The merged list walked below is built here, so this has to come before the loop.
  s.layer->Merge();
  // A callback returns the fragment to go on with, so it may draw several at once and skip past
  // them. The loop ends when one returns null.
  for (Fragment* f = s.layer->mergedHead; f != nullptr;) f = f->callback->callback(f->callback->user, f, context);
  // Emptied once the fragments are drawn, so that the next frame does not draw them again.
  s.layer->ResetLists();
  m.DrawLayer(s.scene.get(), s.kind.get(), s.layer.get(), 0, context);
  s.renderManager->EndFrame();
}

}  // namespace

// All cleaning up is left to the session's destructor, whichever return is taken. *out is written
// only at the very end, so a failed run gives an error and no partial report.
bool RunParticleView(const ParticleViewOptions& options, std::string* out, std::string* error) {
  ViewSession s;
  if (!StartRender(s, options.width, options.height, options.effectsArchive, oVector4(0.0f, 1.0f, -8.0f, 1.0f),
                   oVector4(0.0f, 1.0f, 0.0f, 1.0f), true, error)) {
    return false;
  }

  s.node = ResourceSystem::NewOverlayNode(10);
  oStringA base;
  // The mount name is the path without its extension: "packs/fire.ovl" is mounted as "packs/fire".
  NormalisePath(base, oStringA(std::filesystem::path(options.overlay).replace_extension().string().c_str()));
  s.overlay = MountOverlay(s.node, 1, base.Text());
  // State 1 is still loading and state 2 is loaded. The count bounds the wait, so an overlay stuck
  // in state 1 is reported below as one that cannot be loaded.
  for (int i = 0; i < 1000 && s.overlay != nullptr && s.overlay->GetLoadState() == 1; ++i) {
    ResourceManager::Get()->ProcessQueue();
  }
  if (s.overlay == nullptr || s.overlay->GetLoadState() != 2) {
    *error = "cannot load " + options.overlay;
    return false;
  }
  Particles::SetDefaultResourceContext(s.node);

  std::ostringstream report;
  report << "particleview: " << options.effects.size() << " effect(s), " << options.frames
         << " frames at 1/60 s; pass setup " << (s.manager->PassSetup(s.kind->slot) != nullptr ? "found" : "none")
         << "\n";
  if (const o3dVertexDeclaration* declaration = s.manager->VertexDeclaration()) {
    report << "vertex declaration, stride " << declaration->Stride() << ":";
    for (uint32_t e = 0; e < declaration->ElementCount(); ++e) {
      const o3dVertexDeclaration::Element& element = declaration->GetElement(e);
      report << " " << element.semantic << " " << o3dFormatName(element.format);
    }
    report << "\n";
  }
  for (size_t k = 0; k < options.effects.size(); ++k) {
    // An unknown name ends the run; the instances made for the names before it are already in the
    // session's list and are released with it.
    const ParticleEffectHeader* header = Particles::FindEffect(s.node, options.effects[k].c_str());
    if (header == nullptr) {
      *error = "no loaded effect \"" + options.effects[k] + "\"";
      return false;
    }
    auto* instance = new ParticleEffectInstance(s.manager.get(), header, nullptr, nullptr, s.node);
    instance->name = oStringA(options.effects[k].c_str());
    // Side by side, 3 m apart, along x.
    const float position[3] = {3.0f * (static_cast<float>(k) - 0.5f * static_cast<float>(options.effects.size() - 1)),
                               0.0f, 0.0f};
    // The row is centred on x = 0: three effects stand at -3, 0 and 3, two at -1.5 and 1.5.
    instance->SetPosition(position);
    // Scales are matched to effects by position; effects beyond the end of the list keep their
    // default.
    if (k < options.scales.size()) instance->uniformRenderingScale = options.scales[k];
    instance->Start();
    // Listed in the session, which from now on stops and releases it.
    s.instances.push_back(instance);
  }

  std::vector<uint8_t> picture;
  for (uint32_t frame = 1; frame <= options.frames; ++frame) {
    const bool last = frame == options.frames;
    // Remembers where this frame starts in the recorder's log, so that the call list below holds
    // this frame's calls and not earlier ones.
    const uint64_t mark = s.display.recorder.Mark();
    ParticleManager& m = *s.manager;
    m.BeginSubmission();
    // The update passes: collision, then the advance, on the worker queue.
    ParticleJobBlock reservation{s.queue, 32, 32 * 128, 32, 32 * 128};
    // Collision is queued for all the instances before the first advance is queued, hence two
    // loops instead of one.
    for (ParticleEffectInstance* i : s.instances) m.QueueCollision(i, kFrameSeconds, &reservation);
    for (ParticleEffectInstance* i : s.instances) m.AdvanceInstance(i, kFrameSeconds, &reservation);
    s.queue->Publish();
    // Closing the batch yields the fence for the jobs published above. The manager has to hold it
    // before BeginFrame, whose post-advance phase needs the advance jobs finished.
    m.SetAdvanceFence(s.queue->CloseBatch());
    for (ParticleEffectInstance* i : s.instances) i->SubmitToView(s.scene.get(), 0, false, true);
    // The render manager's frame: the particle manager's post-advance
    // phase and gather run in its begin-frame.
    s.renderManager->BeginFrame();
    const uint32_t layerMask = m.PrepareItems(s.scene.get(), s.kind.get());
    // The render jobs write the vertices, so nothing below may read them or the item lists before
    // this returns.
    m.WaitForRenderJobs();

    report << "\nframe " << frame << "\n" << m.StatisticsLine().Text() << "\n";
    for (ParticleEffectInstance* i : s.instances) {
      uint32_t children = 0;
      CountChildren(i, &children);
      report << "  " << i->name.Text() << ": sprites " << i->spriteCount << ", models " << i->modelCount
             << ", children " << children << ", vertices " << i->vertexCount;
      // The box is printed only when its minimum does not exceed its maximum on x, which leaves
      // out a box that nothing has been added to.
      if (i->particleMin[0] <= i->particleMax[0]) {
        report << ", box " << Vec(i->particleMin, 3) << " to " << Vec(i->particleMax, 3);
      }
      report << "\n";
      for (uint32_t e = 0; e < i->emitterCount; ++e) {
        const EmitterState& em = i->emitters[e];
        report << "    emitter " << (em.desc->name ? em.desc->name.Get() : "") << ": " << TimingName(em.timing)
               << ", live " << em.liveCount << ", spawned " << em.spawnCount << "\n";
      }
    }
    const ParticleVertex* vertices = m.MappedVertices();
    const int32_t total = m.verticesRendered;
    const ParticlePassData* pass = m.PassData(s.scene.get());
    report << "  omParticle_Dynamic: " << total << " vertices at " << m.vertexWriteOffset << ", layers 0x" << std::hex
           << layerMask << std::dec << "\n";
    // Either pointer can be null, for instance when the scene has no pass data; the frame then
    // prints its totals without any items.
    if (pass != nullptr && vertices != nullptr) {
      for (const ParticleRenderItem& item : pass->items) {
        const ParticleRenderBucket& bucket = item.instance->buckets[static_cast<size_t>(item.bucket)];
        // The entries of a bucket lie one after another in the mapped vertices, so this start
        // moves on by each entry's count. Entries of 10 quads and then 5, starting at vertex 0,
        // begin at 0 and 40.
        int32_t first = item.firstVertex;
        for (const ParticleRenderBucket::Entry& entry : bucket.entries) {
          if (entry.vertexCount <= 0) continue;
          if (first < 0 || first + entry.vertexCount > total) {
            *error = "frame " + std::to_string(frame) + ": a bucket entry outside the mapped vertices";
            if (options.check) return false;
          }
          // Four vertices make a quad: 12 vertices are 3 quads, and the last one starts at vertex
          // 8.
          const int32_t quads = entry.vertexCount / 4;
          const MaterialInstance* material = item.instance->GetBucketMaterial(static_cast<uint32_t>(item.bucket));
          report << "    " << item.instance->name.Text() << " bucket " << item.bucket
                 << (bucket.sorted ? " sorted" : "") << ": " << quads << " quads"
                 << (material != nullptr && material->Variant(s.kind->slot) != nullptr ? " with its material's variant"
                                                                                       : "")
                 << (item.scaleSlot != 0 ? ", scale slot " + std::to_string(item.scaleSlot) : std::string()) << "\n";
          const ParticleVertex* q = vertices + first;
          if (quads > 0) {
            report << "      first " << Quad(q) << "\n      last  " << Quad(q + 4 * (quads - 1)) << "\n";
          }
          bool backToFront = true;
          // Starting from infinity lets the first quad pass whatever its distance.
          float previous = INFINITY;
          for (int32_t k = 0; k < entry.vertexCount; ++k) {
            if (options.check && !FiniteVertex(q[k])) {
              *error = "frame " + std::to_string(frame) + ": " + item.instance->name.Text() +
                       ": a vertex with a value that is not finite";
              return false;
            }
            // Every vertex is tested for finite values when checking is on, but the order is
            // judged on the first vertex of each quad, and only in sorted buckets.
            if (k % 4 != 0 || !bucket.sorted) continue;
            float d2 = 0.0f;
            for (int c = 0; c < 3; ++c) {
              float eye[4];
              s.camera.transform.translation.Store(eye);
              // Squared distances order the quads the same way as distances do, so no square root
              // is taken.
              d2 += (q[k].position[c] - eye[c]) * (q[k].position[c] - eye[c]);
            }
            // Keys are 12-bit: allow one key step of slack.
            if (d2 > previous * 1.01f + 1e-3f) backToFront = false;
            previous = d2;
          }
          if (bucket.sorted) report << "      back to front: " << (backToFront ? "yes" : "no") << "\n";
          first += entry.vertexCount;
        }
      }
      if (last && !options.png.empty()) {
        // An opaque dark background.
        picture.assign(uint64_t{options.width} * options.height * 4, 16);
        for (size_t k = 3; k < picture.size(); k += 4) picture[k] = 255;
        const oMatrix44& vp = s.camera.GetViewProjection();
        float r[4][4];
        // Points are multiplied as row vectors, so x, y and w below take columns 0, 1 and 3 of
        // these rows. Column 2, the depth, is not needed because the plot has no depth test: later
        // quads are painted over earlier ones.
        for (int i = 0; i < 4; ++i) vp.Row(i).Store(r[i]);
        // Visits whole quads only; a remainder of fewer than four vertices at the end is not
        // plotted.
        for (int32_t k = 0; k + 3 < total; k += 4) {
          const ParticleVertex& v = vertices[k];
          const float* p = v.position;
          const float x = p[0] * r[0][0] + p[1] * r[1][0] + p[2] * r[2][0] + r[3][0];
          const float y = p[0] * r[0][1] + p[1] * r[1][1] + p[2] * r[2][1] + r[3][1];
          const float w = p[0] * r[0][3] + p[1] * r[1][3] + p[2] * r[2][3] + r[3][3];
          // Drops points at or behind the camera, where dividing by w would mirror or blow up the
          // position. Written negated, the test drops a NaN too.
          if (!(w > 0.0001f)) continue;
          // Maps -1..1 to 0..width: on a picture 640 wide, x / w = 0.5 lands at 480. The y axis is
          // turned over in the next line because picture rows run downwards.
          const float px = (x / w + 1.0f) * 0.5f * static_cast<float>(options.width);
          const float py = (1.0f - y / w) * 0.5f * static_cast<float>(options.height);
          // The size shrinks with distance through w: a dimension of 0.25 at w = 10 on a picture
          // 480 high gives 12 pixels.
          const float half = std::fabs(Half(vertices[k + 2].dimensions[0])) * static_cast<float>(options.height) / w;
          // At least 1, so that distant particles still show, and at most 32, so that one close to
          // the camera neither fills the picture nor makes the loops long.
          const int radius = std::max(1, std::min(32, static_cast<int>(half)));
          const float alpha = static_cast<float>(v.colour[3]) / 255.0f;
          for (int dy = -radius; dy <= radius; ++dy) {
            for (int dx = -radius; dx <= radius; ++dx) {
              const int ix = static_cast<int>(px) + dx, iy = static_cast<int>(py) + dy;
              // A square may hang over the edge, so each pixel is tested before its address is
              // formed.
              if (ix < 0 || iy < 0 || ix >= static_cast<int>(options.width) || iy >= static_cast<int>(options.height))
                continue;
              uint8_t* t = picture.data() + (static_cast<uint64_t>(iy) * options.width + static_cast<uint64_t>(ix)) * 4;
              for (int c = 0; c < 3; ++c) {
                // Ordinary alpha blending over what is already there: a background of 16 under a
                // colour of 200 at alpha 0.5 becomes 108.
                t[c] = static_cast<uint8_t>(t[c] * (1.0f - alpha) + v.colour[c] * alpha);
              }
              t[3] = 255;
            }
          }
        }
      }
    }
    // Comes before the call list so that the list includes this frame's draws.
    DrawFrame(s);
    if (last && options.deviceCalls) {
      report << "  device calls:\n";
      for (const sd3d::LogEntry& e : s.display.recorder.Entries(mark)) {
        // Keeps the calls that show how the particle vertices reach the device: mapping, binding
        // and drawing. Everything else in the log is left out.
        if (e.call == sd3d::Call::Draw || e.call == sd3d::Call::DrawInstanced || e.call == sd3d::Call::DrawIndexed ||
            e.call == sd3d::Call::DrawIndexedInstanced || e.call == sd3d::Call::IASetVertexBuffers ||
            e.call == sd3d::Call::Map || e.call == sd3d::Call::Unmap) {
          report << "    " << e.text << "\n";
        }
      }
    }
  }
  if (!options.png.empty()) {
    // With no pass data in the last frame nothing was plotted; an all-zero, fully transparent
    // picture is written so that the requested file still exists.
    if (picture.empty()) picture.assign(uint64_t{options.width} * options.height * 4, 0);
    if (!WriteRgbaPngFile(options.png, options.width, options.height, picture.data(), error)) return false;
  }
  *out = report.str();
  return true;
}

namespace {

// The hubs the graphics manager and the application run in the client,
// registered in the world's global registry: the activity update hub, the
// game phase hub B, the three effects hubs and the view-list hub.
template <class Access>
class SceneEffectsHub final : public Access {
 public:
  // The id comes from the interface given as the template argument, so one body serves all three
  // effects hubs and each still answers to its own id.
  uint32_t GetInterfaceId() const override { return InterfaceIdFor<Access>(); }
  bool IsValid() const override { return true; }
  SubscriberHub& Hub() override { return hub; }
  SubscriberHub hub;
};

// Gives the activities the manager and the queue. Both are null until RegisterHubs fills them in;
// the pointers are borrowed from the session.
class SceneRenderAccess final : public IParticleRenderAccess {
 public:
  uint32_t GetInterfaceId() const override { return InterfaceIdFor<IParticleRenderAccess>(); }
  bool IsValid() const override { return true; }
  ParticleManager* GetParticleRenderer() const override { return manager; }
  JobQueue* GetEffectsQueue() const override { return queue; }
  ParticleManager* manager = nullptr;
  JobQueue* queue = nullptr;
};

// The stand-in objects' world: the real particle, effects and rig modules
// over the object world, with the tool's hubs.
class SceneWorld final : public object_world::ObjectWorld {
 public:
  SceneWorld() = default;
  // The objects go first because clearing them runs more game frames, and those still use the hubs
  // whose lists are released afterwards.
  ~SceneWorld() override {
    ClearObjects();
    activityHub.ReleaseLists();
    phaseHubB.ReleaseLists();
    viewHub.ReleaseLists();
    for (SubscriberHub* hub : {&general.hub, &first.hub, &second.hub}) hub->ReleaseLists();
  }
  void RegisterItems(IItemDatabase* items) { global_.Register(InterfaceIdFor<IItemDatabase>(), items); }
  void RegisterHubs(ParticleManager* manager, JobQueue* queue) {
    access.manager = manager;
    access.queue = queue;
    // The registry receives addresses of members of this world, so they stay good exactly as long
    // as the world does. The casts pass each object as the interface its id stands for.
    global_.Register(InterfaceIdFor<ActivityUpdateHub>(), &activityHub);
    global_.Register(InterfaceIdFor<GamePhaseHubB>(), &phaseHubB);
    global_.Register(InterfaceIdFor<GamePhaseHubG>(), &viewHub);
    global_.Register(InterfaceIdFor<IParticleRenderAccess>(), static_cast<IParticleRenderAccess*>(&access));
    global_.Register(InterfaceIdFor<IGeneralEffectsHub>(), static_cast<IGeneralEffectsHub*>(&general));
    global_.Register(InterfaceIdFor<IFirstEffectsHub>(), static_cast<IFirstEffectsHub*>(&first));
    global_.Register(InterfaceIdFor<ISecondEffectsHub>(), static_cast<ISecondEffectsHub*>(&second));
  }
  // Kills the objects and runs frames until they are gone, then drops the
  // object system (before the particle manager their handles use goes).
  void ClearObjects() {
    // Makes a second call harmless: the scene's guard calls this first and the destructor calls it
    // again, when the object system is already gone. It also covers a world that never started.
    if (system_ == nullptr) return;
    for (const GameObjectHandle& handle : {child, root_}) {
      if (GameObject::FromHandle(handle) != nullptr) handle.KillObject(0);
    }
    // A killed object can take several frames to go, so frames are run until neither handle
    // resolves any more. The limit of 600 keeps an object that never goes from hanging the tool.
    for (int i = 0; i < 600 && (GameObject::FromHandle(child) != nullptr || GameObject::FromHandle(root_) != nullptr);
         ++i) {
      // Full game frames are needed, not just the object update, so that the effects hubs can also
      // carry out what the dying objects ask for.
      GameFrame([] {});
    }
    child.Reset();
    root_.Reset();
    // The factory goes before the object system it creates objects in, and the context after both.
    factory_.reset();
    system_.reset();
    context_.reset();
    // Slot 0 is not touched; slots that were never mounted hold null and are skipped.
    for (uint32_t slot = 1; slot < kSlots; ++slot) {
      if (overlays_[slot] != nullptr) UnmountOverlay(node_, static_cast<int32_t>(slot), &overlays_[slot]);
    }
    if (ResourceManager* resources = ResourceManager::Get()) resources->ProcessQueue();
  }
  // The game's part of a frame: the objects, the frame-update hub, the
  // activity update hub and hub B, then (after beforeEffects) the three
  // effects hubs, each of the last two closing the effects batch and
  // waiting for it.
  template <class Before>
  void GameFrame(Before beforeEffects) {
    Frame();
    float dt = kStep;
    if (!activityHub.IsIdle()) activityHub.Run(&dt);
    if (!phaseHubB.IsIdle()) phaseHubB.Run(&dt);
    beforeEffects();
    const EffectsHubArgument argument{access.queue, kStep};
    if (!general.hub.IsIdle()) general.hub.Run(&argument);
    for (SubscriberHub* hub : {&first.hub, &second.hub}) {
      if (hub->IsIdle()) continue;
      hub->Run(&argument);
      if (access.queue != nullptr) access.queue->WaitForFence(access.queue->CloseBatch(), kJobWaitHelp);
    }
    if (access.manager != nullptr) {
      // Hands over the fence for whatever the hubs queued, as RunParticleView does by hand for its
      // own jobs. With no queue the fence is 0.
      access.manager->SetJobQueue(access.queue);
      access.manager->SetAdvanceFence(access.queue != nullptr ? access.queue->CloseBatch() : 0);
    }
  }
  bool CreateRoot(std::string* error) {
    const ObjectPrototype* prototype = source_->FindPrototype(oStringA("RootGameObject"));
    if (prototype == nullptr) {
      *error = "the base pack holds no \"RootGameObject\"";
      return false;
    }
    // A failed creation shows as a handle that resolves to no object, so the handle is tested
    // through FromHandle and not by itself.
    root_ = factory_->CreateFromPrototype(*prototype, true, GameObjectHandle());
    if (GameObject::FromHandle(root_) == nullptr) {
      *error = "the root object could not be made";
      return false;
    }
    // The overrides are set before the object goes live, so that they are in place when its
    // start-up code runs.
    GameObject::FromHandle(root_)->SetOverrides(this);
    GameObject::FromHandle(root_)->GoLive();
    return true;
  }
  // Needs CreateRoot to have succeeded, because the new object is placed under the root. The
  // caller checks the handle and makes the object live.
  GameObjectHandle Spawn(const std::string& name) { return factory_->Spawn(oStringA(name.c_str()), true, root_); }
  GameObjectHandle Root() const { return root_; }
  int FrameNumber() const { return frame_; }

  GameObjectHandle child;
  SubscriberHub activityHub;
  SubscriberHub phaseHubB;
  SubscriberHub viewHub;
  SceneRenderAccess access;
  SceneEffectsHub<IGeneralEffectsHub> general;
  SceneEffectsHub<IFirstEffectsHub> first;
  SceneEffectsHub<ISecondEffectsHub> second;
};

// Returns the first component that is a C or derives from it, or null when the handle resolves to
// no object or the object has none. The component stays owned by its object.
template <class C>
C* SceneComponent(const GameObjectHandle& handle) {
  GameObject* object = GameObject::FromHandle(handle);
  if (object == nullptr) return nullptr;
  for (ComponentBase* component : object->Components()) {
    if (auto* found = dynamic_cast<C*>(component)) return found;
  }
  return nullptr;
}

// The RunLoop's job bit on this thread while the scene plays (handles are
// made only there and on the "Render" thread).
struct RunLoopThread {
  // Bit index 0 and mask 1 belong together, as 1 << 0 is 1: they name this thread as the run loop.
  // Both old values are saved before the change and put back at the end.
  RunLoopThread() : savedBit(ThreadContext::Current().jobThreadBit), savedMask(gRunLoopThreadMask.load()) {
    ThreadContext::Current().jobThreadBit = 0;
    gRunLoopThreadMask = 1u;
  }
  ~RunLoopThread() {
    gRunLoopThreadMask = savedMask;
    ThreadContext::Current().jobThreadBit = savedBit;
  }
  int32_t savedBit;
  uint32_t savedMask;
};

// One activity's state in the report.
std::string ActivityState(const Activity* activity) {
  // Starts with the type name and adds what that type can tell, for example " waves 2, fired 3 of
  // 8" for a fire activity. Types not known here fall back to blocking or done.
  std::string text = activity->TypeName();
  if (const auto* smoke = dynamic_cast<const ContinuousParticleActivity*>(activity)) {
    text += smoke->IsOn() ? " on" : " off";
  } else if (const auto* fire = dynamic_cast<const FireParticleActivity*>(activity)) {
    size_t fired = 0;
    for (const FireParticleActivity::WaveEntry& entry : fire->Entries()) fired += entry.fired ? 1 : 0;
    text += " waves " + std::to_string(fire->WaveCount()) + ", fired " + std::to_string(fired) + " of " +
            std::to_string(fire->Entries().size());
  } else {
    text += activity->IsBlocking() ? " blocking" : " done";
  }
  return text;
}

}  // namespace

// Locals are destroyed in reverse order of declaration, and the order below depends on it: the
// objects go first, then the item list, the rig types, the modules, the thread mark, the render
// session and finally the world. Moving a declaration changes what is still alive when the objects
// are cleared.
bool RunParticleScene(const ParticleSceneOptions& options, std::string* out, std::string* error) {
  if (options.object.empty() || options.basePack.empty() || options.particlesOverlay.empty()) {
    *error = "an object, the base pack and the particle overlay are needed";
    return false;
  }
  // The world first: its systems are the run's and stop last.
  SceneWorld world;
  if (!world.Start(error)) return false;
  ViewSession s;
  if (!StartRender(s, options.width, options.height, options.effectsArchive, oVector4(0.0f, 12.0f, -40.0f, 1.0f),
                   oVector4(0.0f, 2.0f, 10.0f, 1.0f), false, error)) {
    return false;
  }
  // Declared before the objects' guard, so the mark is still set while the objects are killed and
  // their last frames run.
  RunLoopThread runLoop;
  ParticlesModule::StartUp();
  VfxModule::StartUp();
  // A guard object instead of calls at the end, since many returns follow. The modules are shut
  // down in the reverse of their start order.
  struct Modules {
    ~Modules() {
      VfxModule::ShutDown();
      ParticlesModule::ShutDown();
    }
  } modules;
  // The child's kinematic rig: the "KRig" type and the rig component, its
  // item with the core node as its data scope.
  KinematicsModule::Register();
  struct Kinematics {
    ~Kinematics() { KinematicsModule::Unregister(); }
  } kinematics;
  // Registered by address in the world, so it is declared before the objects' guard and outlives
  // the objects that look items up in it.
  object_world::ScopeItems items;
  items.Add(kChildRigItem);
  // The hubs and the item list have to be in the registry before any object exists, since objects
  // look up the interfaces they need there.
  world.RegisterHubs(s.manager.get(), s.queue);
  world.RegisterItems(&items);
  // The objects go before the modules, the particle manager and the
  // "Particle" type they use.
  struct Objects {
    SceneWorld& world;
    ~Objects() { world.ClearObjects(); }
  } objects{world};
  // The base pack (prototypes, machines, the particle rules) and the
  // particle overlay in the core node, where the location particles find
  // their effects.
  const std::string base = std::filesystem::path(options.basePack).replace_extension().string();
  const std::string particles = std::filesystem::path(options.particlesOverlay).replace_extension().string();
  // MountPack returns the load state, where 2 means loaded. Each pack has its own slot, 1 to 3,
  // and Note gives the reason for that slot.
  if (world.MountPack(base, 1) != 2) {
    *error = "cannot load " + options.basePack + ": " + world.Note(1);
    return false;
  }
  if (world.MountPack(particles, 2) != 2) {
    *error = "cannot load " + options.particlesOverlay + ": " + world.Note(2);
    return false;
  }
  // The stand-in rigs beside the base pack.
  const std::string rigs = (std::filesystem::path(base).parent_path() / kRigsPack).string();
  if (world.MountPack(rigs, 3) != 2) {
    *error = "cannot load " + rigs + ".ovl: " + world.Note(3);
    return false;
  }
  // Set once the packs are mounted and before any object is created, so that the rig item can
  // already be resolved when the child needs it.
  items.SetScope(world.GetCoreResourceNode());
  if (!world.CreateRoot(error)) return false;
  world.child = world.Spawn(options.object);
  if (GameObject::FromHandle(world.child) == nullptr) {
    *error = "no prototype \"" + options.object + "\"";
    return false;
  }
  GameObject::FromHandle(world.child)->GoLive();
  // The particle component lives on the root, the machines and parameters on the child. A null
  // params is accepted here and becomes an error only when a scripted parameter has to be written.
  auto* particlesComponent = SceneComponent<LocationParticlesComponent>(world.Root());
  auto* host = SceneComponent<StateMachineHost>(world.child);
  auto* params = SceneComponent<GenericParamsComponent>(world.child);
  if (particlesComponent == nullptr || host == nullptr) {
    *error = "the root has no location particles or \"" + options.object + "\" no machine host";
    return false;
  }
  LocationParticleService& service = particlesComponent->Service();

  std::ostringstream report;
  report << "particleview: scene " << options.object << ", " << options.frames << " frames at 1/60 s; pass setup "
         << (s.manager->PassSetup(s.kind->slot) != nullptr ? "found" : "none") << "\n";
  // The fire activities' waves and fired entries at the last frame (an
  // activity gone from its machine is forgotten: a later one may come from
  // the same pool slot).
  std::map<const Activity*, std::pair<int32_t, size_t>> waves;
  for (uint32_t frame = 1; frame <= options.frames; ++frame) {
    // The scripted parameters of this frame, on the object's table.
    std::string written;
    // Parameters apply in the order given, so the later of two writes to one name in the same
    // frame wins. One for a frame past the end of the run is never written.
    for (const ParticleSceneOptions::Parameter& p : options.parameters) {
      if (p.frame != frame) continue;
      if (params == nullptr) {
        *error = "\"" + options.object + "\" has no parameter table";
        return false;
      }
      // The name is tried as a number first and as a switch when that gives null. For a switch 0
      // means off and any other value on.
      if (float* value = params->Table().GetOrInsertFloat(p.name.c_str())) {
        *value = p.value;
      } else if (bool* flag = params->Table().GetOrInsertBool(p.name.c_str())) {
        *flag = p.value != 0.0f;
      } else {
        *error = "the parameter \"" + p.name + "\" is neither a number nor a switch";
        return false;
      }
      written += "  set " + p.name + " " + Fixed(p.value) + "\n";
    }
    ParticleManager& m = *s.manager;
    m.BeginSubmission();
    // The bits each live handle has raised when the apply pass takes them.
    std::vector<std::pair<LocationParticle*, uint32_t>> raised;
    // The callback runs after the activities have updated and before the effects hubs, which is
    // the moment when the raised bits can still be read.
    world.GameFrame([&] {
      for (LocationParticle* h : service.GetHandleLists()->live) raised.push_back({h, h->PendingBits()});
    });
    // The render phase: the view-list hub with the frame's one view.
    FrameViewList views;
    views.Add(s.scene.get(), &s.camera, nullptr, nullptr, false, true);
    if (!world.viewHub.IsIdle()) {
      // Subscribers receive the address of a pointer to the list and not the list itself, hence
      // the extra variable.
      const void* list = &views;
      world.viewHub.Run(&list);
    }
    s.renderManager->BeginFrame();
    m.PrepareItems(s.scene.get(), s.kind.get());
    m.WaitForRenderJobs();

    report << "frame " << frame << " t=" << Fixed(static_cast<float>(frame) * kFrameSeconds) << "\n" << written;
    std::map<const Activity*, std::pair<int32_t, size_t>> seenWaves;
    // Lists the machines by entry name; one that the object does not have is skipped without an
    // error.
    for (const char* entry : {"TickTock", "Glow"}) {
      const CodeStateMachine* machine = host->Machine(entry);
      if (machine == nullptr) continue;
      report << "  " << entry << " "
             << (machine->GetCurrentStateName() != nullptr ? machine->GetCurrentStateName() : "-") << ":";
      const char* separator = " ";
      for (const Activity* activity : machine->CurrentActivities()) {
        report << separator << ActivityState(activity);
        separator = ", ";
        if (const auto* fire = dynamic_cast<const FireParticleActivity*>(activity)) {
          size_t fired = 0;
          for (const FireParticleActivity::WaveEntry& e : fire->Entries()) fired += e.fired ? 1 : 0;
          const auto before = waves.find(activity);
          // A new map entry starts at zero for both counts, so the first waves of an activity seen
          // for the first time are reported too. For one seen before, the previous counts replace
          // the zeros: going from wave 1 with 2 fired to wave 2 with 5 prints "[wave 2 fired] [3
          // entries fired]".
          auto& [lastWaves, lastFired] = seenWaves[activity];
          if (before != waves.end()) std::tie(lastWaves, lastFired) = before->second;
          if (fire->WaveCount() != lastWaves) {
            report << " [wave " << fire->WaveCount() << " fired]";
          }
          if (fired > lastFired)
            report << " [" << (fired - lastFired) << " entr" << (fired - lastFired == 1 ? "y" : "ies") << " fired]";
          // These are references into seenWaves, so the assignments store the counts for the next
          // frame.
          lastWaves = fire->WaveCount();
          lastFired = fired;
        }
      }
      report << "\n";
    }
    // Replacing the whole map is what drops the activities that were not seen in this frame.
    waves = std::move(seenWaves);
    for (const auto& [handle, bits] : raised) {
      bool live = false;
      // A handle noted before the effects hubs ran may be gone by now, so its pointer is only
      // compared with the live ones. The test below checks live first and reads through the
      // pointer only when it is set.
      for (LocationParticle* h : service.GetHandleLists()->live) live = live || h == handle;
      if (!live || bits == 0 || handle->instance == nullptr) continue;
      char text[16];
      std::snprintf(text, sizeof text, "0x%X", bits);
      report << "  took " << text << " from " << handle->effectName.Text();
      if ((bits & LocationParticle::kSpawnRate) != 0) report << " (spawn rate " << Fixed(handle->spawnRateScale) << ")";
      report << "\n";
    }
    report << "  " << service.SummaryLine().Text() << "\n";
    // Drawing ends the render manager's frame, so it is needed in every pass of the loop even
    // though the scene report reads nothing from it.
    DrawFrame(s);
  }
  *out = report.str();
  return true;
}
