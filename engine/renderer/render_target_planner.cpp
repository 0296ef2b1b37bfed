// Target planning of a pipeline build: sizes, lifetimes, hand-overs, reuse
// of textures whose users are done, allocation through the device, and the
// last node rendering straight into the root surface.
#include "engine/renderer/render_pass.h"
#include "engine/renderer/render_pipeline.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_log.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"

namespace {

// The loops test this bound beside the node's own count because SizePass rejects a larger count
// only for nodes that own their targets; a node that owns none can pass with more and has the
// surplus ignored.
constexpr uint32_t kPlanSlots = RenderTargetDescription::kSlots;
constexpr uint16_t kUsageRenderTexture = 2;
constexpr uint16_t kUsageResolve = 4;
constexpr uint16_t kUsageDepth = 17;
constexpr uint16_t kUsagePlainSurface = 18;

// Counts 0 and 1 both mean single-sampled here.
bool Multisampled(const RenderNode* node) { return node->actual.sampleCount > 1; }

// Needs a build record, which the nodes in the ordered list have. The value 0xFFFFFFFF marks a
// node that has no place in this build, so callers that follow links test for it first.
uint32_t Execution(const RenderNode* node) { return node->build->executionIndex; }

// Puts a new reference into a slot. AddRef comes before Release so that taking the object the slot
// already holds cannot destroy it in between; a null object just empties the slot.
template <typename T>
void Take(T*& slot, T* object) {
  if (object != nullptr) object->AddRef();
  if (slot != nullptr) slot->Release();
  slot = object;
}

// An invalid format: 0, beyond the table, or without a view format.
bool ValidFormat(uint32_t format) {
  return format != 0 && format < kO3dFormatCount && o3dFormatViewFormat(format) != 0;
}

// Number of mip levels, derived from the width alone. Halving stops once the width is below 8, so
// width 64 goes 64, 32, 16, 8, 4 and gives 5, while widths 4 to 7 give 1. Widths under 4 give 0,
// which goes to the texture creation as it is and, not being 1, also rules out reuse in Allocate.
uint32_t MipCount(const RenderNode* node) {
  if (node->generateMips == 0 && node->mipPass == 0) return 1;
  uint32_t width = node->actual.width;
  if (width < 4) return 0;
  uint32_t m = 1;
  while (width > 7) {
    width >>= 1;
    ++m;
  }
  return m;
}

// Holds the planning state for one build. The results go into the nodes' target records and build
// records and into the byte counts of the graph, so the object itself can go once Run returns.
class Planner {
 public:
  Planner(RenderPipelineGraph& graph, o3dDevice* device) : graph_(graph), device_(device) {}

  bool Run();

 private:
  bool SizePass();
  void UseMarks();
  void HandOverMark(RenderNode* node, uint32_t slot, RenderNode* user, uint32_t userSlot);
  void DepthReadability();
  bool AllocateAll();
  bool Allocate(RenderNode* node, uint32_t j);
  bool Share(RenderNode* node, uint32_t j, RenderNode* source, uint32_t a);
  o3dTexture* Reuse(RenderNode* node, uint32_t s, bool resolveKind);
  o3dTexture* NewTexture(uint32_t format, uint32_t w, uint32_t h, uint32_t levels, uint16_t usage);
  o3dSurface* NewSurface(uint32_t format, uint32_t samples, uint32_t w, uint32_t h, uint16_t usage);
  bool MakeResolveTexture(RenderNode* node, uint32_t j, bool reuse);
  void AliasRoot();
  // Returns false so that a failing step can log and leave in one statement. Share, Allocate and
  // MakeResolveTexture return false without logging and leave it to AllocateAll, which keeps a
  // failed build at one line.
  bool Fail(const RenderNode* node, const char* what) {
    o3dLog("Render pipeline build failed: node %p %s\n", static_cast<const void*>(node), what);
    return false;
  }

  RenderPipelineGraph& graph_;
  o3dDevice* device_;
};

// The order matters: sizes and sample counts must be settled before the use marks compare them,
// the marks decide what is allocated, and the root can replace a surface only once all records are
// filled. Targets are released for all registered nodes, not just the ordered ones, so a node that
// dropped out of the graph gives its targets back too.
bool Planner::Run() {
  for (RenderNode* node : graph_.allNodes) node->ReleaseTargets();
  graph_.textureBytes = 0;
  graph_.surfaceBytes = 0;
  if (!SizePass()) return false;
  UseMarks();
  DepthReadability();
  if (!AllocateAll()) return false;
  AliasRoot();
  return true;
}

// Settles the actual description of each ordered node, lowers sample counts to match their sources
// and notes the last reader of each slot. It relies on sources standing before their users: a
// source resets its own marks on its turn, and later users then raise them.
bool Planner::SizePass() {
  for (RenderNode* node : graph_.ordered) {
    const uint32_t index = Execution(node);
    node->actual = node->configured;
    if (node->IsRenderNode()) {
      for (uint32_t s = 0; s < node->configured.count && s < kPlanSlots; ++s) {
        node->build->slots[s].textureLastUse = 0;
        node->build->slots[s].resolveLastUse = 0;
      }
      for (RenderNode* d : node->dependencies) {
        if (d->build == nullptr) continue;
        for (uint32_t s = 0; s < d->configured.count && s < kPlanSlots; ++s) {
          NodeBuildRecord::Slot& e = d->build->slots[s];
          // 0xFFFFFFFF counts as unset, so it is replaced instead of being taken for the largest
          // index. A slot used by nodes 4 and 7 goes from 0 to 4 and then to 7.
          if (e.textureLastUse == 0xFFFFFFFFu || e.textureLastUse < index) e.textureLastUse = index;
          if (e.resolveLastUse == 0xFFFFFFFFu || e.resolveLastUse < index) e.resolveLastUse = index;
        }
      }
      auto compare = [node](const RenderNode* source) {
        // The lower sample count wins, in this build already.
        if (node->configured.sampleCount >= source->actual.sampleCount) {
          // A node configured for 4 samples behind a source with 1 ends at 1. As the configured
          // value is changed too, the next build starts from the lowered count.
          node->configured.sampleCount = source->actual.sampleCount;
          node->actual.sampleCount = source->actual.sampleCount;
        }
      };
      // Inputs on port 1 are matched slot by slot and take precedence; the chain on port 0 is
      // consulted only when port 1 has none.
      if (node->inputPorts[1].Count() != 0) {
        for (uint32_t j = 0; j < node->actual.count && j < kPlanSlots; ++j) {
          const RenderNodeConnection c = node->GetInput(1, static_cast<int32_t>(j));
          if (c.node != nullptr) compare(c.node);
        }
      } else {
        const RenderNodeConnection c = node->GetSingleInput(0);
        if (c.node != nullptr) compare(c.node);
      }
    }
    if (node->actual.width == 0 || node->actual.height == 0) return Fail(node, "has a zero width or height");
    if (node->ownsTargets != 0) {
      if (node->actual.count > kPlanSlots) return Fail(node, "has more than eight colour targets");
      for (uint32_t j = 0; j < node->actual.count; ++j) {
        if (!ValidFormat(node->actual.formats[j])) return Fail(node, "has an invalid colour format");
      }
    }
  }
  return true;
}

// Prepares a slot for a user that goes on rendering into it. A single-sampled slot must supply a
// texture if the user's slot will be read; a slot with more samples than its user, say 4 against
// 1, needs a surface to resolve into. The user's marks must already be final.
void Planner::HandOverMark(RenderNode* node, uint32_t slot, RenderNode* user, uint32_t userSlot) {
  if (slot >= kPlanSlots || userSlot >= kPlanSlots) return;
  NodeBuildRecord::Slot& mine = node->build->slots[slot];
  const NodeBuildRecord::Slot& theirs = user->build->slots[userSlot];
  if (!Multisampled(node) && (theirs.readable != 0 || theirs.needsResolveTexture != 0)) {
    mine.needsResolveTexture = 1;
  } else if (user->actual.sampleCount < node->actual.sampleCount) {
    mine.needsResolveSurface = 1;
  }
  // The texture is shared with the user, so it has to live as long as the user's slot does: a last
  // use of 3 here and 6 there becomes 6. Otherwise Reuse could hand it to node 5 while it is still
  // needed.
  if (theirs.textureLastUse != 0xFFFFFFFFu &&
      (mine.textureLastUse == 0xFFFFFFFFu || mine.textureLastUse < theirs.textureLastUse)) {
    mine.textureLastUse = theirs.textureLastUse;
  }
}

// Walks from the last node to the first, because HandOverMark copies marks from the user back to
// its source. Going forwards, a need at the end of a chain of hand-overs would reach only the node
// just before it.
void Planner::UseMarks() {
  for (uint32_t n = graph_.ordered.Count(); n-- > 0;) {
    RenderNode* node = graph_.ordered[n];
    if (!node->IsRenderNode()) continue;
    if (node->outputPorts.Count() > 1) {
      for (const RenderNodeConnection& c : node->outputPorts[1]) {
        RenderNode* t = c.node;
        if (t == nullptr || !t->IsRenderNode() || t->build == nullptr || t->build->executionIndex == 0xFFFFFFFFu)
          continue;
        const uint32_t tIndex = Execution(t);
        // Ports from 2 up read the target as a texture. The reader's own input says which slot it
        // reads; a link without a key means slot 0.
        if (c.nodePort >= 2) {
          const RenderNodeConnection single = t->GetSingleInput(c.nodePort);
          const uint32_t d = single.node != nullptr && single.nodeKey >= 0 ? static_cast<uint32_t>(single.nodeKey) : 0;
          if (d >= kPlanSlots) continue;
          NodeBuildRecord::Slot& e = node->build->slots[d];
          e.readable = 1;
          if (e.textureLastUse == 0xFFFFFFFFu || e.textureLastUse < tIndex) e.textureLastUse = tIndex;
          if (e.resolveLastUse == 0xFFFFFFFFu || e.resolveLastUse < tIndex) e.resolveLastUse = tIndex;
        } else if (c.nodePort == 1 && c.key == -1 && c.nodeKey == -1) {
          // A link without keys on both ends passes all slots straight across, 0 to 0, 1 to 1 and
          // so on. Asking the user for its input of each slot leaves out those where a keyed link
          // or another source supplies the target instead.
          for (uint32_t k = 0; k < node->actual.count && k < kPlanSlots; ++k) {
            const RenderNodeConnection in = t->GetInput(1, static_cast<int32_t>(k));
            if (in.node == node && in.nodeKey == -1) HandOverMark(node, k, t, k);
          }
        } else if (c.nodePort == 1) {
          // With keys, the connection names the user's slot and the user's input names ours. A
          // user key of 2 whose input carries key 1 hands our slot 1 to its slot 2; a negative key
          // stands for slot 0.
          const uint32_t b = c.nodeKey < 0 ? 0 : static_cast<uint32_t>(c.nodeKey);
          const RenderNodeConnection in = t->GetInput(1, static_cast<int32_t>(b));
          const uint32_t d = in.nodeKey < 0 ? 0 : static_cast<uint32_t>(in.nodeKey);
          HandOverMark(node, d, t, b);
        }
      }
    }
    if (node->targetsReadByUsers != 0 && node->users != 0) {
      for (uint32_t j = 0; j < node->actual.count && j < kPlanSlots; ++j) node->build->slots[j].readable = 1;
    }
  }
}

// Carries the need for readable depth back along the port 0 chain. The first node of a chain makes
// the depth target and the others take it over, so that node must know whether a later one reads
// it. Walking backwards reaches it in one pass: with A, B, C chained and C readable, B and then A
// get the propagated mark.
void Planner::DepthReadability() {
  for (uint32_t n = graph_.ordered.Count(); n-- > 0;) {
    RenderNode* node = graph_.ordered[n];
    if (node->readableDepth != 0) node->build->depthReadable = 1;
    if (node->build->depthReadable != 0 || node->build->depthReadablePropagated != 0) {
      const RenderNodeConnection c = node->GetSingleInput(0);
      if (c.node != nullptr && c.node->build != nullptr) c.node->build->depthReadablePropagated = 1;
    }
  }
}

// Returns a reference the caller owns, or null without a device or when creation fails. The byte
// count uses the level count the texture reports, not the one asked for.
o3dTexture* Planner::NewTexture(uint32_t format, uint32_t w, uint32_t h, uint32_t levels, uint16_t usage) {
  if (device_ == nullptr) return nullptr;
  o3dTexture* texture = device_->CreateTexture(format, w, h, levels, usage);
  if (texture == nullptr) return nullptr;
  texture->EnsureResource();
  graph_.textureBytes += static_cast<uint32_t>(o3dTextureSize(format, w, h, texture->Levels(), 1));
  return texture;
}

o3dSurface* Planner::NewSurface(uint32_t format, uint32_t samples, uint32_t w, uint32_t h, uint16_t usage) {
  if (device_ == nullptr) return nullptr;
  o3dSurface* surface = device_->CreateSurface(format, samples, w, h, usage);
  if (surface == nullptr) return nullptr;
  // Multisampled surfaces count once per sample, so 4 samples add four times the plain size; 0 and
  // 1 both count once.
  graph_.surfaceBytes += static_cast<uint32_t>(o3dSurfaceSize(format, w, h) * (samples > 1 ? samples : 1));
  return surface;
}

// Finds a texture of an earlier node whose users are done, or returns null. The caller must add
// its own reference. Only slots marked as owner are considered, so a texture passed along several
// nodes is judged by a single last use.
o3dTexture* Planner::Reuse(RenderNode* node, uint32_t s, bool resolveKind) {
  const uint32_t index = Execution(node);
  for (RenderNode* q : graph_.ordered) {
    if (Execution(q) >= index) break;
    if (!q->IsRenderNode() || q->exclusiveTargets != 0) continue;
    for (uint32_t j = 0; j < q->actual.count && j < kPlanSlots; ++j) {
      if (static_cast<int32_t>(j) == q->outputSlot) continue;
      NodeBuildRecord::Slot& e = q->build->slots[j];
      o3dTexture* candidate = resolveKind ? q->targets[j].resolveTexture : q->targets[j].texture;
      if ((resolveKind ? e.ownsResolveTexture : e.ownsTexture) == 0 || candidate == nullptr) continue;
      const uint32_t lastUse = resolveKind ? e.resolveLastUse : e.textureLastUse;
      // A render texture must be finished before this node starts, since the node may not read
      // what it draws into. A resolve texture may still be read by this very node, as it is
      // written after the drawing. With last use 5 and this node at 5, the resolve texture
      // qualifies and the render texture does not.
      if (resolveKind ? !(lastUse <= index) : !(lastUse < index)) continue;
      if (candidate->Levels() != 1 || candidate->Width() != node->actual.width ||
          candidate->Height() != node->actual.height || q->actual.formats[j] != node->actual.formats[s] ||
          q->actual.sampleCount != node->actual.sampleCount) {
        continue;
      }
      // The owner's mark now covers the new user's readers as well, which keeps a third node from
      // taking the texture while they still need it.
      const NodeBuildRecord::Slot& mine = node->build->slots[s];
      (resolveKind ? e.resolveLastUse : e.textureLastUse) = resolveKind ? mine.resolveLastUse : mine.textureLastUse;
      return candidate;
    }
  }
  return nullptr;
}

// Gives a slot a resolve texture, reused if allowed, and points the resolve surface at its level
// 0. A reused texture does not set the ownership mark: its first owner keeps it, and the last use
// is tracked there.
bool Planner::MakeResolveTexture(RenderNode* node, uint32_t j, bool reuse) {
  RenderTargetRecord& r = node->targets[j];
  NodeBuildRecord::Slot& e = node->build->slots[j];
  o3dTexture* found = reuse && node->exclusiveTargets == 0 ? Reuse(node, j, true) : nullptr;
  if (found != nullptr) {
    Take(r.resolveTexture, found);
  } else {
    o3dTexture* t = NewTexture(node->actual.formats[j], node->actual.width, node->actual.height, 1, kUsageResolve);
    if (t == nullptr) return false;
    if (r.resolveTexture != nullptr) r.resolveTexture->Release();
    r.resolveTexture = t;
    e.ownsResolveTexture = 1;
  }
  if (r.resolveSurface != nullptr) r.resolveSurface->Release();
  r.resolveSurface = r.resolveTexture->GetSurface(0, 0);
  r.hasResolve = 1;
  return true;
}

// Makes targets for a slot with no source. A single-sampled slot that is read renders straight
// into a texture; one that nobody reads gets a bare surface. A multisampled slot renders into a
// surface and adds a resolve texture if it is read.
bool Planner::Allocate(RenderNode* node, uint32_t j) {
  RenderTargetRecord& r = node->targets[j];
  NodeBuildRecord::Slot& e = node->build->slots[j];
  const RenderTargetDescription& a = node->actual;
  const uint32_t m = MipCount(node);
  if (!Multisampled(node)) {
    if (e.needsResolveTexture != 0 && e.readable != 0 && !MakeResolveTexture(node, j, true)) return false;
    if (e.readable != 0 || e.needsResolveTexture != 0) {
      // Reuse accepts one-level textures only, so a node with a mip chain goes straight to a new
      // one.
      o3dTexture* found = node->exclusiveTargets == 0 && m == 1 ? Reuse(node, j, false) : nullptr;
      if (found != nullptr) {
        Take(r.texture, found);
      } else {
        r.texture = NewTexture(a.formats[j], a.width, a.height, m, kUsageRenderTexture);
        if (r.texture == nullptr) return false;
        e.ownsTexture = 1;
      }
    }
  } else if (e.readable != 0 && !MakeResolveTexture(node, j, true)) {
    return false;
  }
  if (r.texture != nullptr) {
    r.renderSurface = r.texture->GetSurface(0, 0);
  } else {
    r.renderSurface = NewSurface(a.formats[j], a.sampleCount, a.width, a.height, kUsagePlainSurface);
    e.newSurface = 1;
  }
  if (r.renderSurface == nullptr) return false;
  if (node->exclusiveTargets != 0 && e.ownsTexture != 0) r.renderSurface->EnsureResource();
  return true;
}

// Lets a slot continue on a source's slot. With equal sample counts both hold the same surface and
// texture. With different counts the node renders into what the source resolves to, so the source
// has to be allocated first.
bool Planner::Share(RenderNode* node, uint32_t j, RenderNode* source, uint32_t a) {
  if (a >= kPlanSlots) return false;
  RenderTargetRecord& r = node->targets[j];
  NodeBuildRecord::Slot& e = node->build->slots[j];
  RenderTargetRecord& s = source->targets[a];
  const RenderTargetDescription& d = node->actual;
  if (node->actual.sampleCount == source->actual.sampleCount) {
    if (Multisampled(node) && e.readable != 0) {
      if (!MakeResolveTexture(node, j, false)) return false;
    } else if (e.needsResolveSurface != 0) {
      // This slot's own user has fewer samples, so the surface it will continue on is made now;
      // that user's Share then finds it here.
      r.resolveSurface = NewSurface(d.formats[j], 0, d.width, d.height, kUsageResolve);
      r.hasResolve = r.resolveSurface != nullptr ? 1 : 0;
    }
    Take(r.renderSurface, s.renderSurface);
    Take(r.texture, s.texture);
    if (!Multisampled(node) && e.readable != 0 && e.needsResolveTexture != 0 && !MakeResolveTexture(node, j, true)) {
      return false;
    }
  } else if (e.readable != 0 && s.resolveTexture != nullptr) {
    r.renderSurface = s.resolveTexture->GetSurface(0, 0);
  } else if (source->build->slots[a].needsResolveSurface != 0) {
    // Created by the first user that needs it and stored on the source, so that a second user with
    // fewer samples picks up the same surface.
    if (s.resolveSurface == nullptr) {
      s.resolveSurface = NewSurface(d.formats[j], 0, d.width, d.height, kUsageResolve);
      s.hasResolve = s.resolveSurface != nullptr ? 1 : 0;
    }
    Take(r.renderSurface, s.resolveSurface);
  } else {
    r.renderSurface = NewSurface(d.formats[j], d.sampleCount, d.width, d.height, kUsageResolve);
    e.newSurface = 1;
  }
  return r.renderSurface != nullptr;
}

// Goes forwards because Share and the depth chain copy from records that must be filled already. A
// slot with neither a source nor owned targets stays empty, which is not an error.
bool Planner::AllocateAll() {
  for (RenderNode* node : graph_.ordered) {
    if (!node->IsRenderNode()) continue;
    const RenderTargetDescription& a = node->actual;
    for (uint32_t j = 0; j < a.count && j < kPlanSlots; ++j) {
      const RenderNodeConnection c = node->inputPorts[1].Count() != 0 ? node->GetInput(1, static_cast<int32_t>(j))
                                                                      : RenderNodeConnection{nullptr, 0, -1, -1};
      bool ok = true;
      if (c.node != nullptr && c.node->build != nullptr) {
        ok = Share(node, j, c.node, c.nodeKey < 0 ? j : static_cast<uint32_t>(c.nodeKey));
      } else if (node->ownsTargets != 0) {
        ok = Allocate(node, j);
      }
      if (!ok) return Fail(node, "could not get its colour targets");
      RenderTargetRecord& r = node->targets[j];
      if (r.texture != nullptr && r.texture->Levels() > 1) {
        // One reference per level, level 0 included, also for a texture shared from a source.
        for (uint32_t level = 0; level < r.texture->Levels(); ++level) {
          r.mipSurfaces.Append(r.texture->GetSurface(0, level));
        }
      }
    }
    const RenderNodeConnection chain = node->GetSingleInput(0);
    if (chain.node != nullptr) {
      Take(node->depthSurface, chain.node->depthSurface);
      Take(node->depthTexture, chain.node->depthTexture);
    } else if (node->hasDepth != 0) {
      // Depth that is read has to be a texture; otherwise a surface with the node's sample count
      // will do. The new-depth mark is set on the node that made the target, not on those that
      // took it over through the chain.
      if (node->build->depthReadable != 0 || node->build->depthReadablePropagated != 0) {
        node->depthTexture = NewTexture(node->depthFormat, a.width, a.height, 1, kUsageDepth);
        if (node->depthTexture == nullptr) return Fail(node, "could not get its depth texture");
        node->depthSurface = node->depthTexture->GetSurface(0, 0);
      } else {
        node->depthSurface = NewSurface(node->depthFormat, a.sampleCount, a.width, a.height, kUsageDepth);
      }
      if (node->depthSurface == nullptr) return Fail(node, "could not get its depth target");
      node->build->newDepth = 1;
    }
  }
  return true;
}

// Swaps the surface the last node renders into for the root surface, so the frame lands there
// directly. That needs one colour target with the root's size, format and sample count; on any
// mismatch nothing changes. Sample levels 0 and 1 are treated as equal.
void Planner::AliasRoot() {
  o3dSurface* root = graph_.rootSurface;
  if (root == nullptr || graph_.ordered.Count() == 0) return;
  RenderNode* last = graph_.ordered.Back();
  const RenderTargetDescription& a = last->actual;
  const uint32_t rootSamples = root->MultisampleLevel() > 1 ? root->MultisampleLevel() : 0;
  const uint32_t lastSamples = a.sampleCount > 1 ? a.sampleCount : 0;
  if (!last->IsRenderNode() || a.count != 1 || root->Width() != a.width || root->Height() != a.height ||
      root->Format() != a.formats[0] || rootSamples != lastSamples) {
    return;
  }
  o3dSurface* aliased = last->targets[0].renderSurface;
  if (aliased == nullptr) return;
  aliased->AddRef();  // kept until every record has let go of it
  for (RenderNode* node : graph_.ordered) {
    for (uint32_t j = 0; j < kPlanSlots; ++j) {
      RenderTargetRecord& r = node->targets[j];
      NodeBuildRecord::Slot& e = node->build->slots[j];
      // Nodes that share the surface through Share must all move to the root together, or part of
      // the picture would end up in the old target.
      if (r.renderSurface == aliased) {
        Take(r.renderSurface, root);
        if (r.texture != nullptr) r.texture->Release();
        r.texture = nullptr;
        for (o3dSurface*& s : r.mipSurfaces) s->Release();
        r.mipSurfaces.Clear();
        // The texture behind the old surface is gone from this slot, so readers need a resolve
        // texture to sample from.
        if (e.readable != 0 && r.resolveTexture == nullptr) {
          r.resolveTexture =
              NewTexture(node->actual.formats[j], node->actual.width, node->actual.height, 1, kUsageResolve);
          if (r.resolveTexture != nullptr) {
            r.resolveSurface = r.resolveTexture->GetSurface(0, 0);
            r.hasResolve = 1;
            e.ownsResolveTexture = 1;
          }
        }
        e.newSurface = 0;
        e.ownsTexture = 0;
      }
      // Reached when the last node continues on what a multisampled source resolves to: that
      // source now resolves straight into the root. The root may have no texture of its own, in
      // which case the slot is left without one.
      if (r.resolveSurface == aliased) {
        Take(r.resolveSurface, root);
        if (r.resolveTexture != nullptr) {
          r.resolveTexture->Release();
          r.resolveTexture = root->Texture();
          if (r.resolveTexture != nullptr) r.resolveTexture->AddRef();
          e.ownsResolveTexture = 0;
        }
      }
    }
  }
  aliased->Release();
}

}  // namespace

// The program is cleared before planning, so a failed plan cannot leave commands that refer to
// released targets. Compile runs only once the nodes have theirs.
bool RenderPipeline::PlanAndCompile() {
  runner_->ClearProgram();
  Planner planner(graph_, device_);
  if (!planner.Run()) return false;
  runner_->Compile(graph_.ordered);
  return true;
}
