/*
 * Queues supercruise line instances per render context and view, draws them with one effect, and
 * keeps the particle emitter that belongs to them. A context needs a record from
 * CreateContextRecord before Submit accepts anything for it. Render then draws a view once
 * SetTargetReady has marked it, and ResetFrame empties the queues for the next frame. Alpha,
 * target readiness and parameter handles belong to the node and are shared by its contexts. The
 * roster entry at the end creates and owns the node.
 */
#include "game/graphics/supercruise_lines_node.h"

#include <new>

#include "engine/graphics/graphics_manager.h"
#include "engine/particles/particle_effect_instance.h"
#include "engine/particles/particle_manager.h"
#include "engine/particles/particle_system.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/render_context.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3dx/o3dx_effect.h"

SuperCruiseLinesNode::SuperCruiseLinesNode(oFragmentRenderManager* renderManager, ParticleManager* particles,
                                           ResourceObject* resources, ParticleEffectListener* owner, o3dxEffect* effect)
    : FragmentRenderer(renderManager), particles_(particles), resources_(resources), owner_(owner), effect_(effect) {
  // The node takes its own reference, which the destructor gives back, so the caller may drop its
  // own after construction.
  if (effect_ != nullptr) effect_->AddRef();
}

// Each DestroyContextRecord call unlinks the current head, which is what brings the loop over
// records_ to its end.
SuperCruiseLinesNode::~SuperCruiseLinesNode() {
  if (emitter_ != nullptr && particles_ != nullptr) particles_->ReleaseInstance(emitter_);
  emitter_ = nullptr;
  while (records_ != nullptr) DestroyContextRecord(records_->context);
  if (effect_ != nullptr) effect_->Release();
  effect_ = nullptr;
  if (manager != nullptr && slot != -1) manager->DetachRendererFromViews(this);
}

bool SuperCruiseLinesNode::Init() {
  if (emitter_ != nullptr) return true;
  if (particles_ == nullptr) return false;
  const ParticleEffectHeader* effect = Particles::FindEffect(resources_, kEmitterName);
  if (effect == nullptr) return false;
  auto* instance = new (std::nothrow) ParticleEffectInstance(particles_, effect, nullptr, owner_, resources_);
  if (instance == nullptr) return false;
  instance->name = kEmitterName;
  instance->Start();
  // Stored only after the start, so every failure above leaves emitter_ null and Init can be tried
  // again.
  emitter_ = instance;
  emitterResource_ = effect;
  return true;
}

void SuperCruiseLinesNode::BeginFrame(o3dDevice* device, o3dDeviceContext* context) {
  (void)device, (void)context;
  if (emitter_ == nullptr) Init();
}

SuperCruiseLinesNode::ContextRecord* SuperCruiseLinesNode::RecordOf(const RenderContext* context) const {
  for (ContextRecord* r = records_; r != nullptr; r = r->next) {
    if (r->context == context) return r;
  }
  return nullptr;
}

SuperCruiseLinesNode::ContextRecord* SuperCruiseLinesNode::CreateContextRecord(RenderContext* context) {
  if (context == nullptr) return nullptr;
  // Asking again for a known context returns the same record; this keeps contexts unique in the
  // list, as RecordOf stops at the first match.
  if (ContextRecord* existing = RecordOf(context)) return existing;
  auto* record = new (std::nothrow) ContextRecord;
  if (record == nullptr) return nullptr;
  record->context = context;
  ContextRecord** link = &records_;
  while (*link != nullptr) link = &(*link)->next;
  *link = record;
  return record;
}

void SuperCruiseLinesNode::DestroyContextRecord(RenderContext* context) {
  // Walking the links instead of the records lets the head be removed like any other entry. An
  // unknown context changes nothing.
  for (ContextRecord** link = &records_; *link != nullptr; link = &(*link)->next) {
    ContextRecord* record = *link;
    if (record->context != context) continue;
    *link = record->next;
    delete record;
    return;
  }
}

bool SuperCruiseLinesNode::Submit(RenderContext* context, uint32_t view, const SuperCruiseLineInstance& instance) {
  ContextRecord* record = RecordOf(context);
  if (record == nullptr || view >= kViews) return false;
  for (SuperCruiseLineBatch& batch : record->batches) {
    // A record holds at most one batch per view, so this search passes over three entries at most.
    if (batch.view != view) continue;
    batch.instances.push_back(instance);
    return true;
  }
  record->batches.push_back(SuperCruiseLineBatch{view, {instance}});
  return true;
}

void SuperCruiseLinesNode::ResetFrame() {
  for (ContextRecord* r = records_; r != nullptr; r = r->next) {
    // Clearing a vector keeps its capacity, so the next frame's submissions can reuse the memory.
    for (SuperCruiseLineBatch& batch : r->batches) batch.instances.clear();
  }
}

void SuperCruiseLinesNode::SetTargetReady(uint32_t view, bool ready) {
  if (view < kViews) targetReady_[view] = ready;
}

bool SuperCruiseLinesNode::HasWork(const RenderContext* context, uint32_t view) const {
  const ContextRecord* record = RecordOf(context);
  // This looks at neither the batch's view nor its instances: after a first submission to view 0,
  // view 1 also reports work once its target is ready. Render does the finer filtering.
  if (record == nullptr || record->batches.empty()) return false;
  return TargetReady(view);
}

// Does not test effect_ itself; Render has already returned when there is none.
bool SuperCruiseLinesNode::ApplyEffect() { return effect_->Apply(); }

void SuperCruiseLinesNode::SetValues(const SuperCruiseLineInstance& instance) {
  // A parameter the effect lacks has a null handle and is skipped, so the remaining values are
  // still set.
  auto vector = [this](Parameter p, const float* v) {
    if (params_[p] != nullptr) effect_->SetBytes(params_[p], v, 4 * sizeof(float));
  };
  auto scalar = [this](Parameter p, float v) {
    if (params_[p] != nullptr) effect_->SetFloat(params_[p], v);
  };
  vector(kShipDirection, instance.shipDirection);
  vector(kColour, instance.colour);
  scalar(kAlpha, alpha_);
  scalar(kLengthMultiplier, instance.lengthMultiplier);
  scalar(kWidthMultiplier, instance.widthMultiplier);
  scalar(kAberrationScalar, instance.aberrationScalar);
}

void SuperCruiseLinesNode::Render(RenderContext* context, uint32_t view) {
  ContextRecord* record = RecordOf(context);
  // A null context ends here too, since no record is ever made for one; context can therefore be
  // used below.
  if (record == nullptr || effect_ == nullptr || !TargetReady(view)) return;
  o3dDeviceContext* device = context->DeviceContext();
  if (device == nullptr) return;
  bool bound = false;
  for (const SuperCruiseLineBatch& batch : record->batches) {
    if (batch.view != view || batch.instances.empty()) continue;
    // The flag, not the handles, marks the lookup as done, because a missing parameter stays null
    // and would otherwise be searched for on every draw. The effect is fixed at construction, so
    // the handles need no renewal.
    if (!paramsLookedUp_) {
      for (uint32_t p = 0; p < kParameters; ++p) params_[p] = effect_->FindParameter(kParameterNames[p], true);
      paramsLookedUp_ = true;
    }
    for (const SuperCruiseLineInstance& instance : batch.instances) {
      if (!instance.hasGeometry || instance.vertices == nullptr || instance.vertexCount < 3) continue;
      // Values go in before the effect is applied so that each draw uses those of its own
      // instance. A failed apply drops this instance only.
      SetValues(instance);
      if (!ApplyEffect()) continue;
      device->SetStreamSource(0, instance.vertices, 0, nullptr);
      // Whole triangles only: 8 vertices give 2 triangles and the last 2 vertices are not drawn.
      device->DrawPrimitive(kTriangleList, instance.vertexCount / 3, 0);
      bound = true;
    }
  }
  // The submitter keeps its buffers only for the frame, so the last one is not left bound to the
  // stream.
  if (bound) device->SetStreamSource(0, nullptr, 0, nullptr);
}

SuperCruiseLinesRosterEntry::~SuperCruiseLinesRosterEntry() { delete node_; }

RosterRenderer* SuperCruiseLinesRosterEntry::Make(const RosterContext& context) {
  if (context.manager == nullptr) return nullptr;
  return new (std::nothrow) SuperCruiseLinesRosterEntry(context);
}

uint32_t SuperCruiseLinesRosterEntry::Initialise() {
  // A repeated call keeps the existing node and only tries the emitter again.
  if (node_ == nullptr) {
    const auto* graphics = static_cast<const IGraphicsManager*>(context_.owner);
    RosterRenderer* particleEntry =
        graphics != nullptr ? graphics->GetRosterEntry(RendererRoster::kParticles) : nullptr;
    ParticleManager* particles = particleEntry != nullptr ? particleEntry->Particles() : nullptr;
    node_ = new (std::nothrow) SuperCruiseLinesNode(
        context_.manager, particles, static_cast<ResourceObject*>(context_.resourceContext), nullptr, nullptr);
    if (node_ == nullptr) return kFailed;
  }
  // The result is ignored because a missing emitter is no failure here; only a failed allocation
  // of the node is.
  node_->Init();
  return kGoOn;
}
