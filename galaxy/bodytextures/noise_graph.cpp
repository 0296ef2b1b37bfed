/*
 * Keeps named noise nodes wired together, orders their modules for drawing and lends them render
 * targets. Links are made by name, and one whose source does not exist yet waits in a pending list
 * until AddModule brings that name. Modules point directly at their sources' modules, so replacing
 * or removing one also rewrites its readers' bindings. To draw, CollectEvaluationOrder comes
 * first, because AssignTargets works with positions in its list and RunModulePasses needs sources
 * drawn before their readers. The tables at the end derive from one seeded shuffle, so a seed
 * gives the same noise each time.
 */
#include "galaxy/bodytextures/noise_graph.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "galaxy/bodytextures/noise_maths.h"
#include "galaxy/bodytextures/noise_report.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "src/core/serialisation/random.h"

namespace {

bool SameText(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// Answers an empty name for a null module or an index out of range, so the -1 of an unresolved
// output can be passed in directly.
const char* OutputName(const NoiseModule* module, int32_t output) {
  if (module == nullptr || output < 0 || static_cast<uint32_t>(output) >= module->GetOutputCount()) return "";
  return module->GetOutputNames()[output];
}

}  // namespace

// --- NoiseGraphNode ------------------------------------------------------------------------------

NoiseGraphNode::~NoiseGraphNode() {
  // The module goes before its record, because a module may be built on a pointer to the record,
  // as AddConstant does.
  module_.reset();
  params_.reset();
}

// Flags this node and everything that reads it, directly or through other nodes.
void NoiseGraphNode::MarkDirty() {
  // Iterative, so that a cycle of readers ends.
  std::vector<NoiseGraphNode*> stack{this};
  std::set<NoiseGraphNode*> seen;
  while (!stack.empty()) {
    NoiseGraphNode* n = stack.back();
    stack.pop_back();
    if (!seen.insert(n).second) continue;
    n->dirty_ = true;
    for (NoiseGraphNode* d : n->dependents_) stack.push_back(d);
  }
}

void NoiseGraphNode::RemoveDependent(NoiseGraphNode* node) {
  dependents_.erase(std::remove(dependents_.begin(), dependents_.end(), node), dependents_.end());
}

// Binds one input slot and keeps the sources' reader lists in step. The slot list grows to fit the
// index, and a null source unbinds. A source lists this node once, however many slots read it.
void NoiseGraphNode::SetInput(uint32_t index, NoiseGraphNode* source, int32_t output) {
  if (index >= sources_.size()) {
    sources_.resize(index + 1, nullptr);
  } else if (NoiseGraphNode* old = sources_[index]) {
    // Cleared before the search below, which would otherwise find this very slot and never
    // unregister the node.
    sources_[index] = nullptr;
    // Another input may still read the old source.
    if (std::find(sources_.begin(), sources_.end(), old) == sources_.end()) old->RemoveDependent(this);
  }
  if (source != nullptr) {
    if (module_ != nullptr) module_->SetInput(index, source->Module(), output);
    sources_[index] = source;
    if (std::find(source->dependents_.begin(), source->dependents_.end(), this) == source->dependents_.end()) {
      source->dependents_.push_back(this);
    }
  } else if (module_ != nullptr) {
    module_->SetInput(index, nullptr, 0);
  }
  dirty_ = true;
}

// Swaps the module while the node itself stays, so pointers to the node and the links in both
// directions survive. The node takes ownership of both arguments.
void NoiseGraphNode::SetModule(std::unique_ptr<NoiseModule> module, std::unique_ptr<ModuleParams> params) {
  // The output indices this node reads are stored only in the old module, so they are copied out
  // before it is destroyed.
  std::vector<int32_t> ownOutputs(sources_.size(), 0);
  for (uint32_t i = 0; i < sources_.size() && module_ != nullptr && i < module_->InputSlots(); ++i) {
    ownOutputs[i] = module_->Input(i).output;
  }
  module_ = std::move(module);
  params_ = std::move(params);  // the old record goes after the old module
  // Readers keep their output indices on the new module.
  for (NoiseGraphNode* d : dependents_) {
    if (d->module_ == nullptr) continue;
    // A node that reads itself is handled here too, but with the new module's own index; the loop
    // over this node's bindings runs afterwards and puts the saved index back.
    for (uint32_t i = 0; i < d->sources_.size(); ++i) {
      if (d->sources_[i] == this && i < d->module_->InputSlots()) {
        d->module_->SetInput(i, module_.get(), d->module_->Input(i).output);
      }
    }
  }
  // This node's own bindings move to the new module.
  if (module_ != nullptr) {
    for (uint32_t i = 0; i < sources_.size(); ++i) {
      if (sources_[i] != nullptr && i < module_->InputSlots()) {
        module_->SetInput(i, sources_[i]->Module(), ownOutputs[i]);
      }
    }
  }
  // The preview follows the kind of the first output: four floats per pixel for colour, one
  // otherwise. It is reallocated and zeroed only when that kind changes, so a swap within one kind
  // keeps the old picture until it is redrawn.
  const uint32_t kind = module_ != nullptr && module_->GetOutputCount() > 0 ? module_->GetOutputKinds()[0] : 0;
  if (kind != previewKind_) {
    preview_.assign(size_t{kPreviewSize} * kPreviewSize * (kind == kNoiseColourOutput ? 4 : 1), 0.0f);
    previewKind_ = kind;
  }
  dirty_ = true;
}

// --- NoiseGraph --------------------------------------------------------------------------------------

NoiseGraph::NoiseGraph(void* owner) : owner_(owner) {
  // Seed 0 is in force until SetSeed. The second table holds the same entries modulo 12, so 27
  // becomes 3.
  ShufflePermutation(0, perm_);
  for (int i = 0; i < 256; ++i) permMod12_[i] = static_cast<uint8_t>(perm_[i] % 12);
}

NoiseGraph::~NoiseGraph() { Clear(); }

NoiseGraphNode* NoiseGraph::Find(const std::string& name) const {
  auto it = nodes_.find(name);
  return it != nodes_.end() ? it->second.get() : nullptr;
}

const NoiseOutputBinding* NoiseGraph::FindOutput(const std::string& type) const {
  auto it = outputs_.find(type);
  return it != outputs_.end() ? &it->second : nullptr;
}

// Adds a node or updates the one with that name. A non-empty definition equal to the stored one,
// ignoring case, leaves the node untouched; an empty definition always replaces the module.
// Readers stay connected in either case.
NoiseGraphNode* NoiseGraph::AddModule(const std::string& name, std::unique_ptr<NoiseModule> module,
                                      const std::string& definition, std::unique_ptr<ModuleParams> params) {
  NoiseGraphNode* node = Find(name);
  if (node == nullptr) {
    auto created = std::make_unique<NoiseGraphNode>(name);
    node = created.get();
    node->SetModule(std::move(module), std::move(params));
    node->SetDefinition(definition);
    nodes_.emplace(name, std::move(created));
  } else if (!definition.empty() && SameText(definition, node->Definition())) {
    return node;  // the given module and record are destroyed here
  } else {
    node->SetModule(std::move(module), std::move(params));
    node->SetDefinition(definition);
    // Links this node was still waiting for belong to the inputs of the replaced definition, so
    // they are dropped.
    pending_.erase(
        std::remove_if(pending_.begin(), pending_.end(), [node](const PendingLink& p) { return p.dependent == node; }),
        pending_.end());
  }
  if (node->Module() != nullptr) {
    node->Module()->SetSeedBase(seed_);
    node->Module()->SetPermutationTables(perm_, permMod12_);
  }
  // Must come before MarkDirty: it registers the waiting readers as dependents, and only then does
  // the walk reach them.
  ResolvePending(node);
  node->MarkDirty();
  dirty_ = true;
  return node;
}

// Connects every reader that waited for this node's name, ignoring case. Matching links leave the
// pending list first, so each is applied once. Output names are looked up only now, because the
// module that defines them has just arrived.
void NoiseGraph::ResolvePending(NoiseGraphNode* node) {
  std::vector<PendingLink> waiting;
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (SameText(it->source, node->Name())) {
      waiting.push_back(*it);
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  for (const PendingLink& p : waiting) {
    const int32_t output = node->Module() != nullptr ? node->Module()->FindOutput(p.output.c_str()) : -1;
    p.dependent->SetInput(p.input, node, output);
  }
}

NoiseGraphNode* NoiseGraph::AddConstant(const std::string& name, float value) {
  auto params = std::make_unique<ModuleParams>();
  // The record stays at the same address when its ownership moves on below, so the pointer given
  // to the module remains good.
  params->name = name;
  params->value = value;
  std::unique_ptr<NoiseModule> module(CreateConstantModule(params.get(), owner_));
  // Large enough for any finite float: the longest has a sign, 39 digits, a point and 6 decimals,
  // 47 characters in all. The text serves as the definition, so adding 0.5 twice gives "0.500000"
  // both times and keeps the first module.
  char text[64];
  std::snprintf(text, sizeof(text), "%f", value);
  return AddModule(name, std::move(module), text, std::move(params));
}

// Binds at once when the source exists. Otherwise the slot is emptied and the link is kept by name
// for ResolvePending.
void NoiseGraph::ConnectByName(NoiseGraphNode* dependent, const std::string& source, const std::string& output,
                               uint32_t index) {
  if (dependent == nullptr) return;
  if (NoiseGraphNode* target = Find(source)) {
    const int32_t o = target->Module() != nullptr ? target->Module()->FindOutput(output.c_str()) : -1;
    dependent->SetInput(index, target, o);
    return;
  }
  dependent->SetInput(index, nullptr, 0);
  pending_.push_back(PendingLink{dependent, source, output, index});
}

// Removes a node but turns its readers' connections into pending links, so adding a module under
// the same name later reconnects them. Graph outputs bound to the node are erased and do not come
// back that way.
void NoiseGraph::RemoveModule(const std::string& name) {
  auto it = nodes_.find(name);
  if (it == nodes_.end()) return;
  NoiseGraphNode* node = it->second.get();
  for (auto o = outputs_.begin(); o != outputs_.end();) {
    o = o->second.node == node ? outputs_.erase(o) : std::next(o);
  }
  for (NoiseGraphNode* s : node->sources_) {
    if (s != nullptr) s->RemoveDependent(node);
  }
  pending_.erase(
      std::remove_if(pending_.begin(), pending_.end(), [node](const PendingLink& p) { return p.dependent == node; }),
      pending_.end());
  // Keeps the output by name rather than by index, since a later module of this name may order its
  // outputs differently.
  struct Rebind {
    NoiseGraphNode* dependent;
    uint32_t input;
    std::string output;
  };
  std::vector<Rebind> rebinds;
  for (NoiseGraphNode* d : node->dependents_) {
    if (d == node) continue;
    for (uint32_t i = 0; i < d->sources_.size(); ++i) {
      if (d->sources_[i] != node) continue;
      // Read before the SetInput below overwrites the binding with output 0.
      const int32_t output =
          d->Module() != nullptr && i < d->Module()->InputSlots() ? d->Module()->Input(i).output : -1;
      rebinds.push_back(Rebind{d, i, OutputName(node->Module(), output)});
      // Written directly instead of through the node's SetInput, which would remove d from the
      // dependents list this loop is walking.
      d->sources_[i] = nullptr;
      if (d->Module() != nullptr) d->Module()->SetInput(i, nullptr, 0);
      d->dirty_ = true;
    }
  }
  std::unique_ptr<NoiseGraphNode> owned = std::move(it->second);
  nodes_.erase(it);
  node->dependents_.clear();
  // The node has left the map by now, so the lookup in ConnectByName misses it and the link goes
  // to the pending list.
  for (const Rebind& r : rebinds) ConnectByName(r.dependent, name, r.output, r.input);
  owned.reset();
  dirty_ = true;
}

void NoiseGraph::Clear() {
  // Readers first lose their modules' bindings, then every node goes.
  for (auto& [name, node] : nodes_) {
    // Nodes are destroyed in the map's order, not in reading order, so a module could otherwise be
    // left pointing at a source that is already gone.
    if (node->Module() != nullptr) {
      for (uint32_t i = 0; i < node->Module()->InputSlots(); ++i) node->Module()->SetInput(i, nullptr, 0);
    }
  }
  nodes_.clear();
  outputs_.clear();
  pending_.clear();
}

void NoiseGraph::SetSeed(uint32_t seed) {
  // Built from the new seed (not the one stored before the call).
  ShufflePermutation(seed, perm_);
  for (int i = 0; i < 256; ++i) permMod12_[i] = static_cast<uint8_t>(perm_[i] % 12);
  for (auto& [name, node] : nodes_) {
    if (NoiseModule* m = node->Module()) {
      m->SetSeedBase(seed);
      m->SetPermutationTables(perm_, permMod12_);
    }
    // Every node is visited here, so flagging each one directly is enough and no walk through the
    // readers is needed.
    node->dirty_ = true;
  }
  dirty_ = true;
  seed_ = seed;
}

// --- Evaluation order --------------------------------------------------------------------------------

namespace {

// The state of one ordering walk: levels holds the finished modules, walking those on the current
// path from the root.
struct Levelling {
  std::map<NoiseModule*, int32_t> levels;
  std::set<NoiseModule*> walking;
};

// Numbers modules depth first, sources before readers, and returns the next free number. If A
// reads B and C, and both read D, then D gets 0, B 1, C 2 and A 3. On the second visit D returns
// the base unchanged, which is already above its own level.
int32_t ComputeLevels(NoiseModule* module, int32_t base, Levelling& l) {
  if (module == nullptr || l.levels.count(module) != 0) return base;
  // Cuts from an earlier walk are dropped, because which input closes a cycle depends on the
  // module the walk starts from.
  module->ClearCuts();
  l.walking.insert(module);
  int32_t b = base;
  for (uint32_t i = 0; i < module->InputSlots(); ++i) {
    NoiseModule* source = module->Input(i).source;
    if (source == nullptr) continue;
    // For X reading Y and Y reading X, a walk from X cuts Y's input, so Y gets level 0 and X level
    // 1.
    if (l.walking.count(source) != 0) {
      // The input closes a cycle: it reads as unconnected this time.
      NoiseReport("noise graph: cycle at '%s'", source->Name());
      module->CutInput(i);
      continue;
    }
    b = std::max(b, ComputeLevels(source, b, l));
  }
  l.walking.erase(module);
  l.levels[module] = b;
  return b + 1;
}

}  // namespace

std::vector<NoiseModule*> CollectEvaluationOrder(const std::vector<NoiseModule*>& roots) {
  Levelling l;
  int32_t base = 0;
  // The base and the finished set carry over from root to root, so a module shared by several
  // roots is listed once, at its first number.
  for (NoiseModule* root : roots) base = ComputeLevels(root, base, l);
  std::vector<std::pair<int32_t, NoiseModule*>> order;
  order.reserve(l.levels.size());
  for (const auto& [module, level] : l.levels) order.emplace_back(level, module);
  // The map iterates by pointer, so the pairs still need sorting by level.
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : std::less<NoiseModule*>()(a.second, b.second);
  });
  std::vector<NoiseModule*> list;
  list.reserve(order.size());
  for (const auto& entry : order) list.push_back(entry.second);
  return list;
}

// The last position in the list that still needs an output. A requested output gives the list's
// size, which is past every module, so its target is never handed on. Unconnected inputs do not
// count as readers, and an output nobody reads gives 0.
uint32_t FindLastReader(const std::vector<NoiseModule*>& list, const std::vector<NoiseOutputRef>& requested,
                        const NoiseModule* module, uint32_t output) {
  for (const NoiseOutputRef& r : requested) {
    if (r.module == module && r.output == output) return static_cast<uint32_t>(list.size());
  }
  uint32_t last = 0;
  for (uint32_t p = 0; p < list.size(); ++p) {
    const NoiseModule* reader = list[p];
    for (uint32_t i = 0; i < reader->InputSlots(); ++i) {
      const NoiseModuleInput& in = reader->Input(i);
      if (reader->IsConnected(i) && in.source == module && in.output == static_cast<int32_t>(output)) last = p;
    }
  }
  return last;
}

// --- Targets -----------------------------------------------------------------------------------------

NoiseTargetPool::NoiseTargetPool(o3dDevice* device, uint32_t width, uint32_t height, uint32_t floats, uint32_t colours)
    : width_(width), height_(height) {
  // Without a device both lists stay empty, and AssignTargets then leaves every output without a
  // target.
  if (device == nullptr) return;
  const uint16_t flags = kO3dTextureRenderTarget | kO3dTextureCpuRead;
  for (uint32_t i = 0; i < floats; ++i)
    floats_.push_back(device->CreateTexture(o3dFormat_R32f_In32, width, height, 1, flags, ""));
  for (uint32_t i = 0; i < colours; ++i) {
    colours_.push_back(device->CreateTexture(o3dFormat_B8G8R8A8un_In8, width, height, 1, flags, ""));
  }
}

NoiseTargetPool::~NoiseTargetPool() {
  for (o3dTexture* t : floats_) {
    if (t != nullptr) t->Release();
  }
  for (o3dTexture* t : colours_) {
    if (t != nullptr) t->Release();
  }
}

// Shares the targets among the outputs in list order, reusing one once its last reader has run.
// Slots 0 to f - 1 are the float targets and f to f + c - 1 the colour ones; an output takes the
// first free slot of its own kind.
void NoiseTargetPool::AssignTargets(const std::vector<NoiseModule*>& list,
                                    const std::vector<NoiseOutputRef>& requested) {
  const uint32_t f = static_cast<uint32_t>(floats_.size()), c = static_cast<uint32_t>(colours_.size());
  // The last position at which each slot is still needed; -1 marks a slot not used yet, which is
  // free even for position 0.
  std::vector<int64_t> busyUntil(f + c, -1);
  for (uint32_t i = 0; i < list.size(); ++i) {
    NoiseModule* m = list[i];
    // Cleared first, so an output that finds no free slot ends up with null and not with the
    // target of an earlier assignment.
    for (uint32_t j = 0; j < m->GetOutputCount(); ++j) m->SetOutputTarget(j, nullptr);
    for (uint32_t j = 0; j < m->GetOutputCount(); ++j) {
      const bool colour = m->GetOutputKinds()[j] == kNoiseColourOutput;
      const uint32_t first = colour ? f : 0, end = colour ? f + c : f;
      for (uint32_t k = first; k < end; ++k) {
        // Equality counts as busy, because a module cannot draw into a texture it is reading. A
        // target written at 0 and last read at 2 is refused to modules 1 and 2 and free again for
        // module 3.
        if (busyUntil[k] >= static_cast<int64_t>(i)) continue;
        o3dTexture* target = colour ? colours_[k - f] : floats_[k];
        if (target == nullptr) continue;
        m->SetOutputTarget(j, target);
        busyUntil[k] = FindLastReader(list, requested, m, j);
        break;
      }
    }
  }
}

// --- Passes ------------------------------------------------------------------------------------------

void RunModulePasses(const std::vector<NoiseModule*>& list, const float generation[4],
                     const NoiseRenderContext& context) {
  const NoisePassDevice& d = context.device;
  if (d.device != nullptr) d.device->BeginFrame();
  if (d.effects != nullptr) d.effects->BeginUse();
  for (NoiseModule* m : list) {
    bool missing = false;
    const uint8_t* required = m->GetRequiredInputs();
    // An input cut from a cycle counts as missing here if the module requires it.
    for (uint32_t i = 0; i < m->GetInputCount(); ++i) missing = missing || (required[i] != 0 && !m->IsConnected(i));
    if (m->GetInputCount() > 0 && missing) {
      // The module is skipped, but its readers still sample its outputs, so these point to the
      // default texture instead of a target that holds another module's picture.
      for (uint32_t j = 0; j < m->GetOutputCount(); ++j) m->SetOutputTarget(j, d.defaultTexture);
      continue;
    }
    m->Render(generation, context);
  }
  if (d.effects != nullptr) d.effects->EndUse();
  if (o3dDeviceContext* c = o3dDeviceContext::Current()) c->ReleaseTransientBuffers();
  if (d.device != nullptr) d.device->EndFrame();
}

// --- Tables ------------------------------------------------------------------------------------------

void ShufflePermutation(uint32_t seed, uint8_t table[256]) {
  MersenneTwister mt;
  mt.Seed(seed);
  table[0] = 0;
  // A shuffle that grows the table: after step i the first i entries are a permutation of 0 to i -
  // 1. At i = 2, j = 1 gives 0, 1 and j = 0 gives 1, 0. The last step places 255, the largest
  // value a byte holds.
  for (uint32_t i = 2; i <= 256; ++i) {
    const uint32_t j = mt.Next() % i;
    // When j is the new entry itself there is nothing to move, and table[j] has not been written
    // yet.
    if (j != i - 1) table[i - 1] = table[j];
    table[j] = static_cast<uint8_t>(i - 1);
  }
}

namespace {

// Creates a one-level texture and calls fill once per row with that row's start. Null means no
// device or a failed creation; if the surface or its lock is unavailable, the texture is still
// returned but fill is never called. The caller owns the result.
template <typename Fill>
o3dTexture* FilledTexture(o3dDevice* device, uint32_t format, uint32_t width, uint32_t height, Fill fill) {
  if (device == nullptr) return nullptr;
  o3dTexture* t = device->CreateTexture(format, width, height, 1, kO3dTextureCpuWrite | kO3dTextureCpuRead, "");
  if (t == nullptr) return nullptr;
  o3dSurface* s = t->GetSurface(0, 0);
  if (s != nullptr) {
    const o3dLockedRect r = s->Lock(nullptr, 2);
    if (r.bits != nullptr) {
      // Rows are stepped by the locked pitch, which may be wider than the pixels of one row.
      for (uint32_t y = 0; y < height; ++y) fill(y, static_cast<uint8_t*>(r.bits) + size_t{y} * r.pitch);
      s->Unlock();
    }
    s->Release();
  }
  return t;
}

}  // namespace

// A 256 × 1 texture whose texel i is the gradient numbered perm[i] modulo 12, with 0 in the fourth
// channel. It saves a reader the permutation lookup and the modulo.
o3dTexture* CreateGradientTable(o3dDevice* device, uint32_t seed) {
  uint8_t perm[256];
  ShufflePermutation(seed, perm);
  return FilledTexture(device, o3dFormat_R32G32B32A32f_In32, 256, 1, [&](uint32_t, uint8_t* row) {
    for (uint32_t i = 0; i < 256; ++i) {
      const float* g = noise::kGradients[perm[i] % 12];
      const float texel[4] = {g[0], g[1], g[2], 0.0f};
      std::memcpy(row + 16 * i, texel, 16);
    }
  });
}

o3dTexture* CreatePermutationTexture(o3dDevice* device, uint32_t seed) {
  uint8_t perm[256];
  ShufflePermutation(seed, perm);
  return FilledTexture(device, o3dFormat_R8un_In8, 256, 256, [&](uint32_t y, uint8_t* row) {
    // Two chained permutation lookups in one texel, with the sum wrapped to the table: for perm[y]
    // = 250 and x = 10, 260 wraps to 4 and the texel is perm[4].
    for (uint32_t x = 0; x < 256; ++x) row[x] = perm[(perm[y] + x) & 255u];
  });
}
