// NoiseGraphTextureGenerator: the body texture generator whose textures come
// from a noise module graph. Generate renders the graph's "Height",
// "Colour", "Emissive" and "Auxiliary" outputs into pooled targets of the
// requested size; PreviewModule renders any one module output (and keeps it
// as "Auxiliary"). PackMaterialOutputs rewrites a graph's outputs into the
// packed material layout: height remapped to [0, 1], albedo with
// glossiness, and emissive colour with its mask.
//
// Threads: the device thread; one caller at a time. Bad input: a missing
// output gives no target; a graph without outputs renders nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "galaxy/bodytextures/astro_texture_generator.h"
#include "galaxy/bodytextures/noise_graph.h"

class NoiseGraphTextureGenerator : public AstroTextureGenerator {
 public:
  explicit NoiseGraphTextureGenerator(uint32_t seed);
  ~NoiseGraphTextureGenerator() override;

  bool IsReady() override { return true; }
  void Prepare() override {}
  bool RenderTile(const float*, const float*, const float*, o3dSurface*, int32_t, int32_t, int32_t, int32_t, int32_t,
                  int32_t, float, uint32_t, uint32_t) override {
    return true;
  }
  bool RenderTileMultiTarget(const float*, const float*, const float*, o3dSurface*, o3dSurface*, o3dSurface*, int32_t,
                             int32_t, int32_t, int32_t, int32_t, int32_t, float, uint32_t, uint32_t) override {
    return true;
  }
  void SetGraphicsManager(IGraphicsManager* graphicsManager) override { graphics_ = graphicsManager; }
  void SetItemDatabase(IBodyTextureItems* items) override { items_ = items; }
  void SetEffectCache(IGeneratorEffectCache*) override {}
  void SetOutputSize(uint32_t) override {}
  uint32_t GetOutputSize() override { return 0; }
  bool RenderTexture(o3dTexture*, uint32_t) override { return true; }
  bool RenderTextureWithCamera(const float*, const float*, const float*, o3dTexture*, uint32_t, float) override {
    return true;
  }
  void Generate(const float generation[4], const float parameters[4], const float extra[4], uint32_t width,
                uint32_t height) override;
  bool HasOutput(uint32_t) override { return true; }
  o3dTexture* GetHeightTarget() override { return TargetOf("Height"); }
  o3dTexture* GetColourTarget() override { return TargetOf("Colour"); }
  o3dTexture* GetEmissiveTarget() override { return TargetOf("Emissive"); }
  void ReleaseGpuResources() override;
  int32_t GetKind() override { return 2; }

  // Renders one module output and returns its target (none for an unknown
  // module or output).
  o3dTexture* PreviewModule(const float generation[4], const std::string& module, const std::string& output,
                            uint32_t width, uint32_t height);
  void SetSeed(uint32_t seed);
  uint32_t Seed() const { return seed_; }
  NoiseGraph& Graph() { return graph_; }
  // The pass device the graphics manager gives (tests may set their own).
  void SetPassDevice(const NoisePassDevice& device) {
    device_ = device;
    ownDevice_ = true;
  }
  const NoiseTargetPool* Pool() const { return pool_.get(); }
  o3dTexture* PermutationTexture() const { return permutation_; }
  o3dTexture* GradientTable() const { return gradients_; }
  // The target of a named output of the output map.
  o3dTexture* TargetOf(const char* outputName) const;

 private:
  void RebuildEvaluationLists();
  void EnsureTables(o3dDevice* device);
  NoiseRenderContext Context() const;
  std::vector<NoiseOutputRef> Requested() const;

  uint32_t seed_;
  NoiseGraph graph_;
  std::unique_ptr<NoiseTargetPool> pool_;
  bool tablesDirty_ = true;
  o3dTexture* permutation_ = nullptr;
  o3dTexture* gradients_ = nullptr;
  std::vector<NoiseModule*> list_;
  IGraphicsManager* graphics_ = nullptr;
  IBodyTextureItems* items_ = nullptr;
  NoisePassDevice device_;
  bool ownDevice_ = false;
};

// Rewrites the graph's outputs into the packed material layout.
void PackMaterialOutputs(NoiseGraph& graph);
