/*
 * Holds the node graph of a pipeline and turns it into the runner's program. Calls that change the
 * graph mark it dirty, and the next BeginFrame rebuilds: Build collects the nodes reachable from
 * the root, validates their links, orders them so that inputs run before their users, then plans
 * and compiles. A failed build leaves a program that draws nothing. A frame is BeginFrame,
 * Execute, EndFrame, in that order.
 */
#include "engine/renderer/render_pipeline.h"

#include <algorithm>

#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/pipeline_effect.h"
#include "engine/renderer/pipeline_thread_manager.h"
#include "engine/renderer/render_pass.h"
#include "engine/renderer/shader_globals.h"
#include "src/core/o3d/o3d_log.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3dx/o3dx_builtin_images.h"

// The thread manager is made before the runner, which keeps a pointer to it. Runner and graph also
// share the address of sharedWord_, so the pipeline must stay where it was made.
RenderPipeline::RenderPipeline(oFragmentRenderManager* manager, o3dDevice* device)
    : manager_(manager), device_(device) {
  threads_ = new oFragmentPipelineThreadManager(manager, this, device);
  runner_ = new RenderPass(manager, this, threads_, &sharedWord_);
  graph_.manager = manager;
  graph_.pipeline = this;
  graph_.sharedWord = &sharedWord_;
  graph_.runner = runner_;
  // Until the first successful build, Execute finds only an end command.
  runner_->SetFailedProgram();
  // The effect is optional: without a manager, shader globals, image or effect the runner gets no
  // binder.
  if (manager_ != nullptr && manager_->shaderGlobals != nullptr) {
    const o3dxBuiltinImage* image = o3dxFindBuiltinImage("oFragmentPipeline");
    o3dxEffect* effect =
        image != nullptr ? manager_->shaderGlobals->GetBuiltInEffect(image->bytes, image->size) : nullptr;
    if (effect != nullptr) {
      effect_ = new PipelineEffect(manager_->effectSystem, effect, manager_->quads);
      runner_->SetEffectBinder(effect_);
    }
  }
}

// Nodes are not deleted, only cut loose. The runner goes before the thread manager and the effect
// because it holds plain pointers to both.
RenderPipeline::~RenderPipeline() {
  // Nodes outlive their pipeline only by mistake; they forget it here.
  for (RenderNode* node : graph_.allNodes) {
    node->ReleaseTargets();
    node->pipeline = nullptr;
  }
  if (graph_.rootSurface != nullptr) graph_.rootSurface->Release();
  delete runner_;
  delete threads_;
  delete effect_;
}

void RenderPipeline::RegisterNode(RenderNode* node) {
  graph_.allNodes.Append(node);
  MarkDirty();
}

// The lists hold plain pointers, so the node is taken out of each of them. Since the program is
// replaced as a whole, nothing is drawn until a later BeginFrame rebuilds it.
void RenderPipeline::UnregisterNode(RenderNode* node) {
  graph_.allNodes.Remove(node);
  graph_.reachable.Remove(node);
  graph_.ordered.Remove(node);
  if (graph_.root == node) graph_.root = nullptr;
  // Its commands must not run again.
  runner_->SetFailedProgram();
  MarkDirty();
}

// Makes dependency run before node without any port link. Duplicates are kept: adding the same
// pair twice stores two entries and raises users by 2, and each removal takes back one.
void RenderPipeline::AddNodeInput(RenderNode* dependency, RenderNode* node) {
  node->dependencies.Append(dependency);
  ++dependency->users;
  MarkDirty();
}

void RenderPipeline::RemoveNodeInput(RenderNode* dependency, RenderNode* node) {
  for (uint32_t i = 0; i < node->dependencies.Count(); ++i) {
    if (node->dependencies[i] == dependency) {
      node->dependencies.EraseAt(i);
      // users drops only when an entry was found, and not below 0.
      if (dependency->users > 0) --dependency->users;
      break;
    }
  }
  MarkDirty();
}

bool RenderPipeline::HasNodeInput(RenderNode* dependency, RenderNode* node) const {
  for (RenderNode* d : node->dependencies) {
    if (d == dependency) return true;
  }
  return false;
}

// Every link is stored at both ends, each naming the other. This form uses key -1 on both sides,
// which Validate reads on output port 1 as all colour slots.
void RenderPipeline::Link(RenderNode* source, uint32_t sourcePort, RenderNode* target, uint32_t targetPort) {
  source->AddOutput(sourcePort, -1, target, targetPort, -1);
  target->SetInput(targetPort, -1, source, sourcePort, -1);
  MarkDirty();
}

// Example: Link(a, 1, 2, b, 1) gives output port 1 of a the key 2 pointing to b, port 1, key -1,
// and input port 1 of b the key -1 pointing back to a, port 1, key 2.
void RenderPipeline::Link(RenderNode* source, uint32_t sourcePort, int32_t sourceKey, RenderNode* target,
                          uint32_t targetPort) {
  source->AddOutput(sourcePort, sourceKey, target, targetPort, -1);
  target->SetInput(targetPort, -1, source, sourcePort, sourceKey);
  MarkDirty();
}

void RenderPipeline::Link(RenderNode* source, uint32_t sourcePort, int32_t sourceKey, RenderNode* target,
                          uint32_t targetPort, int32_t targetKey) {
  source->AddOutput(sourcePort, sourceKey, target, targetPort, targetKey);
  target->SetInput(targetPort, targetKey, source, sourcePort, sourceKey);
  MarkDirty();
}

// Removes the pair stored by the Link form without keys. A link made with keys needs the overload
// that passes the same keys.
void RenderPipeline::Unlink(RenderNode* source, uint32_t sourcePort, RenderNode* target, uint32_t targetPort) {
  source->RemoveOutput(sourcePort, -1, target, targetPort, -1);
  target->RemoveInput(targetPort, -1, source, sourcePort, -1);
  MarkDirty();
}

void RenderPipeline::Unlink(RenderNode* source, uint32_t sourcePort, int32_t sourceKey, RenderNode* target,
                            uint32_t targetPort) {
  source->RemoveOutput(sourcePort, sourceKey, target, targetPort, -1);
  target->RemoveInput(targetPort, -1, source, sourcePort, sourceKey);
  MarkDirty();
}

void RenderPipeline::Unlink(RenderNode* source, uint32_t sourcePort, int32_t sourceKey, RenderNode* target,
                            uint32_t targetPort, int32_t targetKey) {
  source->RemoveOutput(sourcePort, sourceKey, target, targetPort, targetKey);
  target->RemoveInput(targetPort, targetKey, source, sourcePort, sourceKey);
  MarkDirty();
}

// Removes the links between the two ports whatever their keys. Ports that do not exist are
// skipped.
void RenderPipeline::UnlinkAll(RenderNode* source, uint32_t sourcePort, RenderNode* target, uint32_t targetPort) {
  if (sourcePort < source->outputPorts.Count()) {
    RenderNodePort& out = source->outputPorts[sourcePort];
    // Walks backwards so that a removal does not shift entries still to be visited, and works on a
    // copy because the entry itself goes away.
    for (uint32_t i = out.Count(); i-- > 0;) {
      const RenderNodeConnection c = out[i];
      if (c.node == target && c.nodePort == targetPort)
        source->RemoveOutput(sourcePort, c.key, target, targetPort, c.nodeKey);
    }
  }
  if (targetPort < target->inputPorts.Count()) {
    RenderNodePort& in = target->inputPorts[targetPort];
    for (uint32_t i = in.Count(); i-- > 0;) {
      const RenderNodeConnection c = in[i];
      if (c.node == source && c.nodePort == sourcePort)
        target->RemoveInput(targetPort, c.key, source, sourcePort, c.nodeKey);
    }
  }
  MarkDirty();
}

// One end holding the link is enough for true.
bool RenderPipeline::IsLinked(RenderNode* source, uint32_t sourcePort, int32_t sourceKey, RenderNode* target,
                              uint32_t targetPort, int32_t targetKey) const {
  return source->HasOutput(sourcePort, sourceKey, target, targetPort, targetKey) ||
         target->HasInput(targetPort, targetKey, source, sourcePort, sourceKey);
}

void RenderPipeline::SetRoot(RenderNode* node, o3dSurface* surface) {
  graph_.root = node;
  // The new surface gains its reference before the old one is released, so setting the surface
  // already held cannot drop its last reference in between.
  if (surface != nullptr) surface->AddRef();
  if (graph_.rootSurface != nullptr) graph_.rootSurface->Release();
  graph_.rootSurface = surface;
  MarkDirty();
}

// The surface is handed out without an added reference; either out pointer may be null.
void RenderPipeline::GetRoot(RenderNode** node, o3dSurface** surface) const {
  if (node != nullptr) *node = graph_.root;
  if (surface != nullptr) *surface = graph_.rootSurface;
}

void RenderPipeline::AddObserver(RenderPipelineObserver* observer) { graph_.observers.Append(observer); }

void RenderPipeline::RemoveObserver(RenderPipelineObserver* observer) { graph_.observers.Remove(observer); }

// No rebuild is needed, since the runner reads the callbacks when it draws and they are not part
// of the program.
void RenderPipeline::AddNodeCallback(NodeCallback* callback, RenderNode* node) { node->callbacks.Append(callback); }

void RenderPipeline::BeginFrame() {
  inFrame = 1;
  frameEnded = 0;
  if (dirty != 0) {
    // Cleared before the build, so a change marked while building is kept for the next frame. A
    // failed build is not tried again until something marks the pipeline dirty.
    dirty = 0;
    Build();
  }
  runner_->ResetCounter();
  // Nodes not reachable from the root get no frame calls. After a build that failed in Validate,
  // the collected nodes still get them although nothing draws.
  for (uint32_t i = 0; i < graph_.reachable.Count(); ++i) graph_.reachable[i]->OnFrameBegin();
}

void RenderPipeline::Execute() { runner_->Execute(); }

void RenderPipeline::EndFrame() {
  for (uint32_t i = 0; i < graph_.reachable.Count(); ++i) graph_.reachable[i]->OnFrameEnd();
  inFrame = 0;
  frameEnded = 1;
}

bool RenderPipeline::Build() {
  oArray<NodeBuildRecord> records;
  // Sized once, before pointers to the elements are handed out; growing the array later would
  // leave those pointers dangling.
  records.Resize(graph_.allNodes.Count(), NodeBuildRecord());
  for (uint32_t i = 0; i < graph_.allNodes.Count(); ++i) graph_.allNodes[i]->build = &records[i];
  graph_.reachable.Free();
  bool ok = false;
  if (graph_.root == nullptr) {
    o3dLog("Render pipeline build failed: no root node\n");
  } else {
    Collect(graph_.root);
    graph_.ordered.Clear();
    if (Validate()) {
      Order(graph_.root);
      ok = PlanAndCompile();
    }
  }
  // The records end with this function, so the nodes drop them on success and failure alike.
  // Observers run after this and find no build record on the nodes.
  for (RenderNode* node : graph_.allNodes) node->build = nullptr;
  if (!ok) {
    graph_.ordered.Clear();
    runner_->SetFailedProgram();
  }
  for (uint32_t i = 0; i < graph_.observers.Count(); ++i) graph_.observers[i]->OnPipelineBuilt(ok);
  return ok;
}

// Appends a node after its inputs and dependencies. The flag is set before the recursion, so a
// node shared by several users is added once and a cycle ends.
void RenderPipeline::Collect(RenderNode* node) {
  // Members of another pipeline have no record here and are not followed.
  if (node->build == nullptr || node->build->collected != 0) return;
  node->build->collected = 1;
  for (const RenderNodePort& port : node->inputPorts) {
    for (uint32_t i = 0; i < port.Count(); ++i) {
      if (port[i].node != nullptr) Collect(port[i].node);
    }
  }
  for (uint32_t i = 0; i < node->dependencies.Count(); ++i) Collect(node->dependencies[i]);
  graph_.reachable.Append(node);
}

// Checks the links between render nodes only. Output port 0 may chain onto the port 0 of one node
// at most; output port 1 may hand each colour slot to one node at most, while links from it to
// ports 2 and above are not limited.
bool RenderPipeline::Validate() {
  for (RenderNode* node : graph_.reachable) {
    if (!node->IsRenderNode()) continue;
    const RenderNodePort& chain = node->outputPorts[0];
    uint32_t chainTargets = 0;
    for (const RenderNodeConnection& c : chain) {
      if (c.node == nullptr || !c.node->IsRenderNode()) continue;
      if (c.nodePort == 0) {
        ++chainTargets;
      } else if (c.nodePort == 1 || node->chainToSideInput == 0) {
        o3dLog("Render pipeline build failed: node %p links its chain output to input port %u of node %p\n",
               static_cast<void*>(node), c.nodePort, static_cast<void*>(c.node));
        return false;
      }
    }
    if (chainTargets > 1) {
      o3dLog("Render pipeline build failed: node %p chains onto %u nodes\n", static_cast<void*>(node), chainTargets);
      return false;
    }
    if (node->outputPorts.Count() < 2) continue;
    RenderNode* last[RenderTargetDescription::kSlots] = {};
    uint32_t counts[RenderTargetDescription::kSlots] = {};
    for (const RenderNodeConnection& c : node->outputPorts[1]) {
      if (c.node == nullptr || !c.node->IsRenderNode()) continue;
      if (c.nodePort == 0) {
        o3dLog("Render pipeline build failed: node %p hands its targets to the chain input of node %p\n",
               static_cast<void*>(node), static_cast<void*>(c.node));
        return false;
      }
      if (c.nodePort != 1) continue;
      // A negative key covers all eight slots, any other key just its own; a key of 8 or more
      // covers none. Example: key -1 to A and key 2 to B bring counts[2] to 2 and fail, while key
      // 0 to A and key 1 to B pass.
      const uint32_t first = c.key < 0 ? 0 : static_cast<uint32_t>(c.key);
      const uint32_t end = c.key < 0 ? RenderTargetDescription::kSlots : first + 1;
      for (uint32_t s = first; s < end && s < RenderTargetDescription::kSlots; ++s) {
        // Repeated links to the same node count once for a slot.
        if (c.node != last[s]) {
          ++counts[s];
          last[s] = c.node;
        }
        if (counts[s] > 1) {
          o3dLog("Render pipeline build failed: node %p hands slot %u to more than one node\n",
                 static_cast<void*>(node), s);
          return false;
        }
      }
    }
  }
  return true;
}

namespace {

struct OrderEntry {
  RenderNode* node;
  uint32_t cls;
  uint32_t index;
};

// Compares by class first and by index only within the same class.
bool Larger(uint32_t cls, uint32_t index, const OrderEntry& e) {
  return cls > e.cls || (cls == e.cls && index > e.index);
}

// Keeps one entry per node, with its largest rank. Example: a node that is both the texture on
// port 3 (class 2, index 3) and the chain source (class 4, index 0) keeps class 4 and so stays
// next to its user.
void Give(oArray<OrderEntry>& entries, RenderNode* node, uint32_t cls, uint32_t index) {
  if (node == nullptr) return;
  for (OrderEntry& e : entries) {
    if (e.node == node) {
      if (Larger(cls, index, e)) {
        e.cls = cls;
        e.index = index;
      }
      return;
    }
  }
  entries.Append(OrderEntry{node, cls, index});
}

}  // namespace

// Appends the node after everything it needs. Classes rise with how close an input should run to
// the node: dependencies 0, those of the same group 1, textures 2, colour hand-over 3, chain
// source 4. An input already ordered through another node keeps its earlier place. The flag set up
// front ends cycles.
void RenderPipeline::Order(RenderNode* node) {
  if (node->build == nullptr || node->build->ordered != 0) return;
  node->build->ordered = 1;
  oArray<OrderEntry> entries;
  if (node->IsRenderNode()) {
    // Group 0 means no group, so two nodes that both answer 0 do not count as grouped together.
    const uint32_t group = node->grouped != 0 ? node->GetGroup() : 0;
    for (uint32_t i = 0; i < node->dependencies.Count(); ++i) {
      RenderNode* d = node->dependencies[i];
      const bool sameGroup = group != 0 && d->IsRenderNode() && d->grouped != 0 && d->GetGroup() == group;
      Give(entries, d, sameGroup ? 1 : 0, i);
    }
    for (uint32_t p = 2; p < node->inputPorts.Count(); ++p) {
      if (node->inputPorts[p].Count() == 1) Give(entries, node->inputPorts[p][0].node, 2, p);
    }
    // The cast turns key -1 into 0xFFFFFFFF, so a link for all slots sorts after those for single
    // slots: keys -1 and 2 are visited as 2, then -1.
    for (const RenderNodeConnection& c : node->inputPorts[1]) Give(entries, c.node, 3, static_cast<uint32_t>(c.key));
    if (node->inputPorts[0].Count() == 1) Give(entries, node->inputPorts[0][0].node, 4, 0);
  } else {
    for (uint32_t i = 0; i < node->dependencies.Count(); ++i) Give(entries, node->dependencies[i], 0, i);
    for (uint32_t p = 0; p < node->inputPorts.Count(); ++p) {
      // Links on the same port tie in class and index, and std::sort does not promise an order
      // among them.
      for (const RenderNodeConnection& c : node->inputPorts[p]) Give(entries, c.node, 2, p);
    }
  }
  std::sort(entries.begin(), entries.end(), [](const OrderEntry& a, const OrderEntry& b) {
    return a.cls != b.cls ? a.cls < b.cls : a.index < b.index;
  });
  // Example: a root with chain source A and texture T on port 2, neither with inputs, sorts T (2,
  // 2) before A (4, 0), so the order is T, A, root with execution indexes 0, 1, 2.
  for (const OrderEntry& e : entries) Order(e.node);
  node->build->executionIndex = graph_.ordered.Count();
  graph_.ordered.Append(node);
}
