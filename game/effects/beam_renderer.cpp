/*
 * Keeps the state of running beams and turns it into instanced draws, with one pass record for
 * each scene. Starting a visual registers it with the renderer and gives it an entry in the passes
 * that hold the renderer's layer; updating it refreshes that entry's instance, light and particle
 * effect. For drawing, Submit gathers instances into batches, UpdatePass resolves their textures,
 * DrawPass copies them into draw records and EndPass empties the batches, in that order. Entries
 * and batches hold plain pointers to visuals and their parameters, so a visual must be stopped,
 * and the batches ended, before these go.
 */
#include "game/effects/beam_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "galaxy/bodyrender/render_services.h"
#include "game/particles/location_particles.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/texture_resources/texture_lookup.h"

namespace beam_render {

// The float machine epsilon; the segment test below compares it with a squared length and with a
// fraction along the beam.
constexpr float kEpsilon = 1.1920929e-7f;

// Slot 0, a missing arena and a null text all give an empty string, which CreateEntry takes to
// mean that there is no particle effect.
std::string TextAt(uint32_t slot) {
  const ResourceArena* arena = ResourceArena::Get();
  const char* text = arena != nullptr && slot != 0 ? arena->TextAt(slot, 256) : nullptr;
  return text != nullptr ? std::string(text) : std::string();
}

float Distance3(const float* a, const float* b) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

}  // namespace beam_render

// Answers the block itself, not a copy, so the data must outlive the result. On failure the result
// is null and reason holds a static text; on success reason is null.
const BeamVisualParams* CheckBeamVisualParams(const void* data, size_t bytes, const char** reason) {
  *reason = nullptr;
  if (data == nullptr || bytes < sizeof(BeamVisualParams)) {
    *reason = "the block is shorter than 252 bytes";
    return nullptr;
  }
  const auto* p = static_cast<const BeamVisualParams*>(data);
  const uint32_t* words = static_cast<const uint32_t*>(data);
  for (size_t i = 0; i < sizeof(BeamVisualParams) / 4; ++i) {
    // These words are not floats, and their bits could happen to read as NaN or infinity and fail
    // a good block.
    if (i == 0 || i == 1 || i == offsetof(BeamVisualParams, particleEffect) / 4 ||
        i == offsetof(BeamVisualParams, unread152) / 4) {
      continue;  // text slots and the unread word
    }
    float v;
    std::memcpy(&v, words + i, 4);
    if (!std::isfinite(v)) {
      *reason = "a value is not finite";
      return nullptr;
    }
  }
  return p;
}

// ---- textures

o3dTexture* ItemDataBeamTextures::Find(const ItemDataRef& data, const char* texture) {
  // Null here is not final: Prepare keeps the record pending and asks again on its next run.
  if (!data.IsLoaded()) return nullptr;
  o3dTexture* found = FindLoadedTexture(texture, data.Unit()->DataScope());
  // The added reference belongs to the caller and is given back through Release.
  if (found != nullptr) found->AddRef();
  return found;
}

void ItemDataBeamTextures::Release(o3dTexture* texture) {
  if (texture != nullptr) texture->Release();
}

// The texture is handed back to the source that found it before the data reference is dropped,
// because it was looked up in that data's scope. Clearing the fields makes a second call harmless.
void BeamTextureRecord::Release() {
  if (found != nullptr && source != nullptr) source->Release(found);
  found = nullptr;
  source = nullptr;
  data.Reset();
}

// ---- the visual

BeamVisual::BeamVisual(BeamRenderer* renderer, ILocationLighting* lighting, ILocationParticles* particles,
                       ItemHandle item, const void* record, uint32_t mode, float duration, bool variant)
    : renderer_(renderer),
      lighting_(lighting),
      particles_(particles),
      item_(std::move(item)),
      itemName_(item_.GetName().Text()),
      record_(static_cast<const uint8_t*>(record)),
      params_(record == nullptr ? nullptr : reinterpret_cast<const BeamVisualParams*>(record_ + (mode == 2 ? 0 : 8))),
      mode_(mode),
      duration_(duration),
      variant_(mode == 2 ? false : variant) {
  // Without a record the visual stays inert: Start does not register it, so no entry ever reads
  // the null parameters.
  if (params_ == nullptr) return;
  // Time starts below zero by the delay: a delay of 0.5 starts it at -0.5, and the pre-fire swell
  // is over when it reaches 0.
  time = -params_->startDelay;
  beamsTexture_ = beam_render::TextAt(params_->beamsTexture);
  cloudTexture_ = beam_render::TextAt(params_->cloudTexture);
  particleEffect_ = beam_render::TextAt(params_->particleEffect);
}

BeamVisual::~BeamVisual() = default;

// In mode 1 the duration is the float at byte 4 of the record, inside the 8 bytes that precede the
// parameters. Other modes use the value given to the constructor.
float BeamVisual::Duration() const {
  if (mode_ != 1 || record_ == nullptr) return duration_;
  float d;
  std::memcpy(&d, record_ + 4, 4);
  return d;
}

void BeamVisual::Start() {
  if (renderer_ != nullptr && params_ != nullptr) renderer_->AddBeam(this);
  stopped_ = 0;
}

void BeamVisual::Update() {
  if (renderer_ != nullptr && stopped_ == 0) renderer_->UpdateBeam(this);
}

// The flag lets a second call pass without effect. When the renderer has gone first it has nulled
// the pointer here, and only the flag is set.
bool BeamVisual::Stop() {
  if (stopped_ == 0) {
    if (renderer_ != nullptr) renderer_->RemoveBeam(this);
    stopped_ = 1;
  }
  return false;
}

// Adds the beam to the scene's batches for the coming draw. Nothing is collected once the beam is
// stopped, or for a scene that has no pass record or does not hold the renderer's layer.
void BeamVisual::Submit(BeamScene* scene) {
  if (renderer_ == nullptr || scene == nullptr || stopped_ != 0) return;
  BeamPassData* pass = renderer_->PassData(scene);
  if (pass != nullptr && pass->Holds(renderer_->LayerBit())) pass->CollectBeam(this);
}

// ---- entries

void BeamEntry::Update(const float camera[3]) {
  const BeamVisual& v = *visual;
  const BeamVisualParams& p = *v.params_;
  const float c = v.Duration();
  const float m = v.time;
  const float wmax = std::max({p.w0, p.w1, p.w2});
  float width, fourth;
  float colour[4];
  // Blends width, fourth value and colour between two keys by the fraction s; passing the same key
  // twice with s = 0 holds it.
  auto blend = [&](const float* a, const float* b, float wa, float wb, float va, float vb, float s) {
    width = wa + s * (wb - wa);
    fourth = va + s * (vb - va);
    for (int k = 0; k < 4; ++k) colour[k] = a[k] + s * (b[k] - a[k]);
  };
  if (m <= p.f1 * c) {
    // The pre-fire swell (none without a start delay).
    const float x = p.startDelay > 0.0f ? -m / p.startDelay : 0.0f;
    // x falls from 1 to 0 over the delay, and the squared term goes 0, 1, 0 with it: at x = 0.25
    // inner is -0.75 and the swell 0.5625 of delaySwell, at x = 0.5 all of it.
    const float inner = (2.0f * x - 1.0f) * (2.0f * x - 1.0f) - 1.0f;
    blend(p.c0, p.c0, p.w0, p.w0, p.v0, p.v0, 0.0f);
    width += p.startDelay > 0.0f ? inner * inner * p.delaySwell : 0.0f;
  } else if (m < p.f2 * c) {
    // The key times are fractions of the duration. With a duration of 2, f1 = 0.1 and f2 = 0.5,
    // the blend runs from 0.2 to 1.0, and time 0.6 gives (0.6 - 0.2) / 0.8 = 0.5.
    blend(p.c0, p.c1, p.w0, p.w1, p.v0, p.v1, (m - p.f1 * c) / (p.f2 * c - p.f1 * c));
  } else if (m < p.f3 * c) {
    blend(p.c1, p.c2, p.w1, p.w2, p.v1, p.v2, (m - p.f2 * c) / (p.f3 * c - p.f2 * c));
  } else {
    blend(p.c2, p.c2, p.w2, p.w2, p.v2, p.v2, 0.0f);
  }
  // The override replaces width and the first three colour values; colour[3] and the fourth value
  // keep their blend. It comes before the brightness, so the light follows the overridden width.
  if (v.overrideFlag != 0) {
    width = p.overrideWidth;
    for (int k = 0; k < 3; ++k) colour[k] = p.overrideColour[k];
  }
  // The light scales with the width relative to the widest key: width 2 of 4, colour[3] 0.5 and
  // intensity 8 give 2. Widths that are all 0 give no light rather than a division by zero.
  const float brightness = std::max(0.0f, wmax > 0.0f ? width / wmax * colour[3] * p.lightIntensity : 0.0f);
  const float start[3] = {v.origin.translation.Lane(0), v.origin.translation.Lane(1), v.origin.translation.Lane(2)};
  const float end[3] = {v.target.translation.Lane(0), v.target.translation.Lane(1), v.target.translation.Lane(2)};
  // The camera's distance to the segment.
  const float se[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
  const float squared = se[0] * se[0] + se[1] * se[1] + se[2] * se[2];
  // A beam this short is treated as a point, which also keeps the division below away from zero.
  if (squared < beam_render::kEpsilon) {
    cameraDistance = beam_render::Distance3(camera, start);
  } else {
    // Projects the camera on the beam as a fraction of its length, and values outside 0 to 1 fall
    // back to the nearer end. For a beam from (0,0,0) to (10,0,0) and a camera at (4,3,0), s is 40
    // / 100 = 0.4 and the distance 3.
    const float s =
        ((camera[0] - start[0]) * se[0] + (camera[1] - start[1]) * se[1] + (camera[2] - start[2]) * se[2]) / squared;
    if (s < beam_render::kEpsilon) {
      cameraDistance = beam_render::Distance3(camera, start);
    } else if (s > 1.0f) {
      cameraDistance = beam_render::Distance3(camera, end);
    } else {
      const float at[3] = {start[0] + s * se[0], start[1] + s * se[1], start[2] + s * se[2]};
      cameraDistance = beam_render::Distance3(camera, at);
    }
  }
  BeamInstance& i = instance;
  for (int k = 0; k < 3; ++k) {
    i.end[k] = end[k];
    i.start[k] = start[k];
  }
  i.end[3] = p.endWeight;
  i.start[3] = v.variant_ ? 1.0f : p.startWeight;
  i.shape[0] = m;
  i.shape[1] = std::sqrt(squared);
  i.shape[2] = width;
  i.shape[3] = fourth;
  std::memcpy(i.colour, colour, sizeof(colour));
  i.extra[0] = v.secondFlag != 0 ? 5.0f : p.i4x;
  i.extra[1] = p.i4y;
  i.extra[2] = p.i4z;
  i.extra[3] = cameraDistance;
  if (BeamLightEntry* l = light.Get()) {
    for (int k = 0; k < 3; ++k) {
      l->position[k] = start[k];
      l->end[k] = end[k];
    }
    l->position[3] = l->end[3] = 1.0f;
    for (int k = 0; k < 4; ++k) l->colour[k] = brightness * colour[k];
    l->range = p.lightRange;
    l->falloff = p.lightFalloff;
  }
}

// Keeps the effect emitting between effectStart and effectEnd and moves it with the beam's origin.
// A handle that has no instance yet counts as idle, so emission is asked for again on each call
// inside the window.
void BeamEntry::ControlEffect() {
  LocationParticle* h = particle.Get();
  if (h == nullptr) return;
  const BeamVisualParams& p = *visual->params_;
  const float t = visual->time;
  if (t >= p.effectEnd) h->SetEmitting(false);
  const bool idle = h->instance == nullptr || !h->emitting;
  if (idle) {
    if (p.effectStart <= t && t <= p.effectEnd) h->SetEmitting(true);
  } else if (t >= p.effectEnd || t <= p.effectStart) {
    h->SetEmitting(false);
  }
  h->SetTransform(visual->origin);
}

// ---- pass data

BeamEntry* BeamPassData::Find(const BeamVisual* visual) const {
  for (const auto& e : entries) {
    if (e.first == visual) return e.second.get();
  }
  return nullptr;
}

// Makes the visual's entry in this pass, with the particle effect and light it calls for. Either
// may be absent, and the entry still draws.
BeamEntry* BeamPassData::CreateEntry(BeamVisual* visual) {
  auto entry = std::make_unique<BeamEntry>();
  entry->visual = visual;
  if (!visual->particleEffect_.empty() && visual->particles_ != nullptr) {
    entry->particle = LocationParticleRef::Adopt(visual->particles_->CreateHandle(visual->particleEffect_.c_str(), ""));
  }
  if (renderer->beamLights_ != 0 && visual->lighting_ != nullptr) {
    entry->light = visual->lighting_->AddBeamLight();
    if (BeamLightEntry* l = entry->light.Get()) {
      std::memset(l->colour, 0, sizeof(l->colour));
      l->range = visual->params_->lightRange;
      l->falloff = visual->params_->lightFalloff;
    }
  }
  if (binders > 0) entry->ControlEffect();
  // The entry lives on the heap, so this pointer stays good after the move and when the vector
  // grows.
  BeamEntry* made = entry.get();
  entries.emplace_back(visual, std::move(entry));
  // Fills the instance at once, because CollectBeam copies it straight after creating an entry.
  made->Update(scene->camera);
  return made;
}

// Both lists are searched, so beams of the same item share one record for each texture. Records
// are held by pointer: a batch can keep the address while Prepare moves the record from pending to
// resolved.
BeamTextureRecord* BeamPassData::Record(const BeamVisual& visual, const std::string& texture) {
  for (auto* list : {&resolved, &pending}) {
    for (auto& r : *list) {
      if (r->item == visual.itemName_ && r->texture == texture) return r.get();
    }
  }
  pending.push_back(std::make_unique<BeamTextureRecord>());
  BeamTextureRecord& made = *pending.back();
  made.item = visual.itemName_;
  made.texture = texture;
  made.handle = visual.item_;
  return &made;
}

void BeamPassData::CollectBeam(BeamVisual* visual) {
  BeamEntry* entry = Find(visual);
  // Covers a beam that was started before this pass existed or before it held the layer.
  if (entry == nullptr) entry = CreateEntry(visual);
  // Beams with the same item name and variant share a batch, and the first one collected supplies
  // its textures and parameters; later ones add only their instance.
  const Key key(visual->itemName_, visual->variant_);
  auto it = batches.find(key);
  if (it != batches.end()) {
    it->second.instances.push_back(entry->instance);
    return;
  }
  BeamBatch batch;
  batch.beams = Record(*visual, visual->beamsTexture_);
  batch.cloud = Record(*visual, visual->cloudTexture_);
  batch.params = visual->params_;
  batch.instances.push_back(entry->instance);
  batches.emplace(key, std::move(batch));
}

// Takes texture records from state 0 (no data reference) through 1 (data set, texture not found)
// to 2 (texture held). A record that cannot advance stays pending for the next call, and one call
// can take it all the way.
void BeamPassData::Prepare(IBeamTextures* textures) {
  for (size_t i = 0; i < pending.size();) {
    BeamTextureRecord& r = *pending[i];
    if (r.state == 0) {
      r.data = r.handle.GetDataRef();
      if (r.data.IsSet()) r.state = 1;
    }
    if (r.state == 1 && textures != nullptr) r.found = textures->Find(r.data, r.texture.c_str());
    if (r.state == 1 && r.found != nullptr) {
      r.source = textures;
      r.state = 2;
      resolved.push_back(std::move(pending[i]));
      // The next record slides into this index, so i is not advanced.
      pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    ++i;
  }
  // Records in use are reset before the sweep below. Otherwise one that had been idle past the
  // limit and is needed again would be freed while a batch still points to it.
  for (auto& b : batches) {
    b.second.beams->idle = 0.0f;
    b.second.cloud->idle = 0.0f;
  }
  for (size_t i = 0; i < resolved.size();) {
    BeamTextureRecord& r = *resolved[i];
    if (r.idle > BeamRenderer::kIdleLimit) {
      r.Release();
      resolved.erase(resolved.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    ++i;
  }
  // The count never falls. Once a pass has prepared a batch it stays above 0, and that is what
  // lets ControlEffect run for its entries.
  binders = std::max<uint32_t>(binders, static_cast<uint32_t>(batches.size()));
}

std::vector<BeamDraw> BeamPassData::Draw() const {
  std::vector<BeamDraw> draws;
  for (const auto& entry : batches) {
    const BeamBatch& b = entry.second;
    // A batch waits until both textures are held; it is left out of this draw, not drawn with one
    // of them.
    if (b.instances.empty() || b.beams->state != 2 || b.cloud->state != 2) continue;
    // The instances are charged while the draw holds them.
    MemoryCharge instanceCharge;
    instanceCharge.SetPerItem(static_cast<uint16_t>(sizeof(BeamInstance)), b.instances.size());
    BeamDraw d;
    d.item = entry.first.first;
    d.variant = entry.first.second;
    d.beamsTexture = b.beams->found;
    d.cloudTexture = b.cloud->found;
    // A pass in its own time mode scrolls by its own clock, the others by the scroll value the
    // renderer shares among them.
    d.scroll = passTimeMode != 0 ? passTime : renderer->scroll_;
    const BeamVisualParams& p = *b.params;
    const float speeds[3] = {p.cloudScroll, p.coreScroll, p.edgeScroll};
    const float scales[3] = {p.cloudScale, p.coreScale, p.edgeScale};
    std::memcpy(d.uvScrollSpeeds, speeds, sizeof(speeds));
    std::memcpy(d.colourScales, scales, sizeof(scales));
    std::memcpy(d.cloudUV, p.cloudUV, sizeof(d.cloudUV));
    std::memcpy(d.coreUV, p.coreUV, sizeof(d.coreUV));
    std::memcpy(d.edgeUV, p.edgeUV, sizeof(d.edgeUV));
    d.featherRadius = p.featherRadius;
    std::memcpy(d.featherSize, p.featherSize, sizeof(d.featherSize));
    std::memcpy(d.camera, scene->camera, sizeof(d.camera));
    // Instances are copied, so the draw stays complete after EndPass clears the batches.
    d.instances = b.instances;
    draws.push_back(std::move(d));
    instanceCharge.Clear();
  }
  return draws;
}

// ---- the renderer

BeamRenderer::BeamRenderer(uint32_t layer, IBeamTextures* textures) : layer_(layer), textures_(textures) {}

BeamRenderer::~BeamRenderer() {
  // Visuals that outlive the renderer are drawn nowhere from now on.
  for (BeamVisual* visual : visuals_) visual->renderer_ = nullptr;
  commonCharge_.Clear();
}

uint32_t BeamRenderer::CreateResources() {
  // Only the first call fills and charges the vertices; DrawPass answers nothing until it has been
  // made.
  if (common_.empty()) {
    common_ = {0, 1, 0, -1, 2.0f, 0, 0, 0, 1, 2.0f, 1, 0, 0, 1, 3.0f, 1, 1, 0, -1, 3.0f};
    commonCharge_.SetPerItem(kCommonVertexStride, kCommonVertexCount);
  }
  return 1;
}

// Each scene gets one record, and asking again answers the existing one. Beams already running get
// their entries here when they are next submitted.
BeamPassData* BeamRenderer::CreatePassData(BeamScene* scene) {
  if (BeamPassData* existing = PassData(scene)) return existing;
  passes_.push_back(std::make_unique<BeamPassData>());
  passes_.back()->renderer = this;
  passes_.back()->scene = scene;
  passes_.back()->passTimeMode = passTimeMode_;
  return passes_.back().get();
}

void BeamRenderer::DestroyPassData(BeamScene* scene) {
  passes_.erase(std::remove_if(passes_.begin(), passes_.end(),
                               [scene](const std::unique_ptr<BeamPassData>& p) { return p->scene == scene; }),
                passes_.end());
}

BeamPassData* BeamRenderer::PassData(const BeamScene* scene) const {
  for (const auto& p : passes_) {
    if (p->scene == scene) return p.get();
  }
  return nullptr;
}

void BeamRenderer::AddBeam(BeamVisual* visual) {
  visuals_.push_back(visual);
  for (auto& p : passes_) {
    if (p->Holds(LayerBit())) p->CreateEntry(visual);
  }
}

// Drops the visual from the list and from each pass, telling its effect to stop while the handle
// is still held. An instance already collected stays in its batch until EndPass.
void BeamRenderer::RemoveBeam(BeamVisual* visual) {
  visuals_.erase(std::remove(visuals_.begin(), visuals_.end(), visual), visuals_.end());
  for (auto& p : passes_) {
    for (auto it = p->entries.begin(); it != p->entries.end(); ++it) {
      if (it->first != visual) continue;
      if (LocationParticle* h = it->second->particle.Get()) h->SetEmitting(false);
      p->entries.erase(it);
      break;
    }
  }
}

// Refreshes entries that exist and creates none, measuring each against its own scene's camera.
void BeamRenderer::UpdateBeam(BeamVisual* visual) {
  for (auto& p : passes_) {
    if (!p->Holds(LayerBit())) continue;
    BeamEntry* e = p->Find(visual);
    if (e == nullptr) continue;
    e->Update(p->scene->camera);
    if (p->binders > 0) e->ControlEffect();
  }
}

void BeamRenderer::Advance(float dt) {
  scroll_ += kScrollRate * dt;
  // One wrap is taken off per call, which is enough as long as a step adds less than a full wrap.
  if (scroll_ > kScrollWrap) scroll_ -= kScrollWrap;
  for (auto& p : passes_) {
    // Idle time grows for all resolved textures, used or not; Prepare sets it back to 0 for those
    // a batch uses.
    for (auto& r : p->resolved) r->idle += dt;
    p->passTime += dt;
    if (p->passTime > kPassTimeWrap) p->passTime -= kPassTimeWrap;
  }
}

void BeamRenderer::SetPassTimeMode(uint8_t on) {
  passTimeMode_ = on;
  for (auto& p : passes_) p->passTimeMode = on;
}

uint32_t BeamRenderer::PreparePass(BeamScene* scene) const {
  const BeamPassData* p = PassData(scene);
  if (p == nullptr || !p->Holds(LayerBit()) || p->batches.empty()) return 0;
  // The pass number is folded into 32 bits: 35 gives bit 3, the value 8. A result of 0 means there
  // is nothing to draw.
  return 1u << (scene->passBit % 32);
}

void BeamRenderer::UpdatePass(BeamScene* scene) {
  BeamPassData* p = PassData(scene);
  if (p != nullptr && p->Holds(LayerBit())) p->Prepare(textures_);
}

std::vector<BeamDraw> BeamRenderer::DrawPass(BeamScene* scene, uint32_t passLayer) const {
  const BeamPassData* p = PassData(scene);
  if (p == nullptr || !p->Holds(LayerBit()) || passLayer != layer_ || common_.empty()) return {};
  return p->Draw();
}

// Entries and resolved textures are kept. Without this step the next Submit would add each beam's
// instance a second time.
void BeamRenderer::EndPass() {
  for (auto& p : passes_) p->batches.clear();
}
