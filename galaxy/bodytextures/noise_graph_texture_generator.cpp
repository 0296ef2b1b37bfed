/*
 * Turns the output map of a noise graph into an ordered module list and draws that list into
 * pooled targets. The list is cached and rebuilt only while the graph is dirty, so a change to the
 * output map must set that flag. Generate and PreviewModule share one pool and one pair of seeded
 * table textures, and take the same steps: order the modules, assign targets, refresh the tables,
 * run the passes. PackMaterialOutputs only edits the graph and draws nothing.
 */
#include "galaxy/bodytextures/noise_graph_texture_generator.h"

#include "src/core/o3d/o3d_texture.h"

namespace {

// The outputs that start an evaluation; other map entries, such as "Glossiness", are drawn only if
// one of these reads them.
const char* const kRequested[4] = {"Height", "Colour", "Emissive", "Auxiliary"};

}  // namespace

NoiseGraphTextureGenerator::NoiseGraphTextureGenerator(uint32_t seed) : seed_(seed), graph_(this) {
  graph_.SetSeed(seed);
  RebuildEvaluationLists();
}

// The release walks the graph's nodes, so it must come before Clear; list_ holds plain pointers to
// modules the graph owns.
NoiseGraphTextureGenerator::~NoiseGraphTextureGenerator() {
  ReleaseGpuResources();
  list_.clear();
  graph_.Clear();
}

// The old table textures stay in place until the next Generate or PreviewModule, since only those
// have a device at hand to rebuild them.
void NoiseGraphTextureGenerator::SetSeed(uint32_t seed) {
  graph_.SetSeed(seed);
  seed_ = seed;
  tablesDirty_ = true;
}

o3dTexture* NoiseGraphTextureGenerator::TargetOf(const char* outputName) const {
  const NoiseOutputBinding* b = graph_.FindOutput(outputName);
  if (b == nullptr || b->node == nullptr || b->node->Module() == nullptr || b->output < 0) return nullptr;
  NoiseModule* m = b->node->Module();
  return static_cast<uint32_t>(b->output) < m->GetOutputCount() ? m->OutputTarget(static_cast<uint32_t>(b->output))
                                                                : nullptr;
}

void NoiseGraphTextureGenerator::RebuildEvaluationLists() {
  if (!graph_.IsDirty()) return;
  std::vector<NoiseModule*> roots;
  for (const char* name : kRequested) {
    const NoiseOutputBinding* b = graph_.FindOutput(name);
    // Two outputs of one module push it twice; the ordering lists it once.
    if (b != nullptr && b->node != nullptr && b->node->Module() != nullptr) roots.push_back(b->node->Module());
  }
  list_ = CollectEvaluationOrder(roots);
  graph_.SetDirty(false);
}

std::vector<NoiseOutputRef> NoiseGraphTextureGenerator::Requested() const {
  std::vector<NoiseOutputRef> requested;
  for (const char* name : kRequested) {
    const NoiseOutputBinding* b = graph_.FindOutput(name);
    // A negative index would turn into a huge unsigned one (-1 becomes 4294967295), so such
    // entries are dropped here although their module still runs.
    if (b != nullptr && b->node != nullptr && b->node->Module() != nullptr && b->output >= 0) {
      requested.push_back({b->node->Module(), static_cast<uint32_t>(b->output)});
    }
  }
  return requested;
}

NoiseRenderContext NoiseGraphTextureGenerator::Context() const {
  NoiseRenderContext c;
  c.device = ownDevice_ ? device_ : NoisePassDevice::From(graphics_);
  c.items = items_;
  c.permutationTexture = permutation_;
  c.gradientTable = gradients_;
  return c;
}

void NoiseGraphTextureGenerator::EnsureTables(o3dDevice* device) {
  if (!tablesDirty_) return;
  if (permutation_ != nullptr) permutation_->Release();
  if (gradients_ != nullptr) gradients_->Release();
  permutation_ = CreatePermutationTexture(device, seed_);
  gradients_ = CreateGradientTable(device, seed_);
  tablesDirty_ = false;
}

void NoiseGraphTextureGenerator::Generate(const float generation[4], const float*, const float*, uint32_t width,
                                          uint32_t height) {
  RebuildEvaluationLists();
  NoiseRenderContext c = Context();
  if (pool_ == nullptr || pool_->Width() != width || pool_->Height() != height) {
    // Destroys the old pool first, so that two full sets of targets never exist together.
    pool_.reset();
    pool_ = std::make_unique<NoiseTargetPool>(c.device.device, width, height);
  }
  // Requested outputs count as read past the end of the list, which keeps a later module from
  // taking over their targets.
  pool_->AssignTargets(list_, Requested());
  EnsureTables(c.device.device);
  // Context copied the table pointers before EnsureTables could replace them, so they are set
  // again.
  c.permutationTexture = permutation_;
  c.gradientTable = gradients_;
  RunModulePasses(list_, generation, c);
}

// Draws from a list of its own and leaves list_ alone; the dirty flag makes the next Generate pick
// up the new "Auxiliary" root. An existing pool is used at its own size, so width and height count
// only when there is none.
o3dTexture* NoiseGraphTextureGenerator::PreviewModule(const float generation[4], const std::string& module,
                                                      const std::string& output, uint32_t width, uint32_t height) {
  NoiseGraphNode* node = graph_.Find(module);
  if (node == nullptr || node->Module() == nullptr) {
    graph_.Outputs().erase("Auxiliary");
    graph_.SetDirty(true);
    return nullptr;
  }
  const int32_t index = node->Module()->FindOutput(output.c_str());
  graph_.Outputs()["Auxiliary"] = NoiseOutputBinding{node, index};
  graph_.SetDirty(true);
  const std::vector<NoiseModule*> list = CollectEvaluationOrder({node->Module()});
  NoiseRenderContext c = Context();
  if (pool_ == nullptr) pool_ = std::make_unique<NoiseTargetPool>(c.device.device, width, height);
  std::vector<NoiseOutputRef> requested;
  if (index >= 0) requested.push_back({node->Module(), static_cast<uint32_t>(index)});
  pool_->AssignTargets(list, requested);
  EnsureTables(c.device.device);
  c.permutationTexture = permutation_;
  c.gradientTable = gradients_;
  RunModulePasses(list, generation, c);
  return index >= 0 ? node->Module()->OutputTarget(static_cast<uint32_t>(index)) : nullptr;
}

void NoiseGraphTextureGenerator::ReleaseGpuResources() {
  // Modules lose their pooled targets with the pool.
  for (auto& [name, node] : graph_.Nodes()) {
    if (NoiseModule* m = node->Module()) {
      // Covers the whole graph, not just list_, because a preview may have given targets to
      // modules outside it.
      for (uint32_t j = 0; j < m->GetOutputCount(); ++j) m->SetOutputTarget(j, nullptr);
    }
  }
  pool_.reset();
  if (permutation_ != nullptr) permutation_->Release();
  if (gradients_ != nullptr) gradients_->Release();
  permutation_ = nullptr;
  gradients_ = nullptr;
  tablesDirty_ = true;
}

// --- Material packing --------------------------------------------------------------------------------

namespace {

// Links are made by name, so a binding's index has to be turned back into the output's name.
std::string OutputNameOf(const NoiseOutputBinding& b) {
  if (b.node == nullptr || b.node->Module() == nullptr || b.output < 0 ||
      static_cast<uint32_t>(b.output) >= b.node->Module()->GetOutputCount()) {
    return "";
  }
  return b.node->Module()->GetOutputNames()[b.output];
}

// Maps [-1, 1] to [0, 1] as value · 0.5 + 0.5: -1 gives 0, 0 gives 0.5 and 1 gives 1. The source's
// node must not be null, which Entry ensures.
NoiseGraphNode* AddRemap(NoiseGraph& graph, const std::string& name, const NoiseOutputBinding& source) {
  auto params = std::make_unique<ModuleParams>();
  params->name = name;
  params->scale = 0.5f;
  params->bias = 0.5f;
  std::unique_ptr<NoiseModule> module(CreateScaleBiasConstModule(params.get(), &graph));
  // The module was built on the record's address, which the move leaves unchanged; the node then
  // owns both. With an empty definition, an existing node of this name gets the new module instead
  // of keeping its old one.
  NoiseGraphNode* node = graph.AddModule(name, std::move(module), "", std::move(params));
  graph.ConnectByName(node, source.node->Name(), OutputNameOf(source), 0);
  return node;
}

NoiseGraphNode* AddConstantColour(NoiseGraph& graph, const std::string& name) {
  auto params = std::make_unique<ModuleParams>();
  params->name = name;
  std::unique_ptr<NoiseModule> module(CreateNoiseModule("ConstantColourModule", params.get(), 0, &graph));
  return graph.AddModule(name, std::move(module), "", std::move(params));
}

NoiseGraphNode* AddPack(NoiseGraph& graph, const std::string& name, const std::string& colourNode,
                        const std::string& colourOutput, const std::string& maskNode) {
  auto params = std::make_unique<ModuleParams>();
  params->name = name;
  params->channels = 0x4210;
  std::unique_ptr<NoiseModule> module(CreateChannelPackModule(params.get(), &graph));
  NoiseGraphNode* node = graph.AddModule(name, std::move(module), "", std::move(params));
  graph.ConnectByName(node, colourNode, colourOutput, 0);
  graph.ConnectByName(node, maskNode, "out", 1);
  return node;
}

// A usable copy of an output-map entry, or none.
bool Entry(NoiseGraph& graph, const char* name, NoiseOutputBinding* out) {
  const NoiseOutputBinding* b = graph.FindOutput(name);
  if (b == nullptr || b->node == nullptr) return false;
  *out = *b;
  return true;
}

}  // namespace

// Expects outputs that are not packed yet: on a second run "Height" would already name the remap
// node, which would then read itself.
void PackMaterialOutputs(NoiseGraph& graph) {
  NoiseOutputBinding b;
  if (Entry(graph, "Height", &b)) {
    NoiseGraphNode* remap = AddRemap(graph, "m_height_remap_12313", b);
    graph.Outputs()["Height"] = NoiseOutputBinding{remap, 0};
  }
  std::string albedoNode = "m_albedo_1337", albedoOutput = "out";
  if (Entry(graph, "Colour", &b)) {
    albedoNode = b.node->Name();
    albedoOutput = OutputNameOf(b);
  } else {
    AddConstantColour(graph, albedoNode);
  }
  if (Entry(graph, "Glossiness", &b)) {
    AddRemap(graph, "m_glossiness_1337", b);
  } else {
    // The fallback skips the remap, which would turn 0 into 0.5.
    graph.AddConstant("m_glossiness_1337", 0.0f);
  }
  NoiseGraphNode* colour = AddPack(graph, "m_colour_pack_1337", albedoNode, albedoOutput, "m_glossiness_1337");
  graph.Outputs()["Colour"] = NoiseOutputBinding{colour, 0};
  std::string emissiveNode = "m_emissive_colour_1337", emissiveOutput = "out";
  if (Entry(graph, "EmissiveColour", &b)) {
    emissiveNode = b.node->Name();
    emissiveOutput = OutputNameOf(b);
  } else {
    AddConstantColour(graph, emissiveNode);
  }
  if (Entry(graph, "EmissiveMask", &b)) {
    AddRemap(graph, "m_emissive_mask_1337", b);
  } else {
    graph.AddConstant("m_emissive_mask_1337", 0.0f);
  }
  NoiseGraphNode* emissive =
      AddPack(graph, "m_emissive_pack_1337", emissiveNode, emissiveOutput, "m_emissive_mask_1337");
  graph.Outputs()["Emissive"] = NoiseOutputBinding{emissive, 0};
  // Writing through Outputs() does not mark the graph, so without this the generator would keep
  // its old list.
  graph.SetDirty(true);
}
