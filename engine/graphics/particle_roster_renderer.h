// ParticleRosterRenderer: roster position 8, the particle renderer. It owns
// a particle manager made over the build's fragment render manager (so it
// draws into every view of the pipeline) and hands it the build's and the
// frame's part: the effects queue its advance jobs are posted on, its pass
// setups once the presets are loaded, and each frame the fence of the
// effects batch its frame waits for before the gather.
//
// Threads: the RunLoop thread (the roster's polls and the frame).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/graphics/renderer_roster.h"

class ParticleRosterRenderer final : public RosterRenderer {
 public:
  explicit ParticleRosterRenderer(oFragmentRenderManager* manager);
  ~ParticleRosterRenderer() override;

  // The roster's factory for position 8 (null without a render manager).
  static RosterRenderer* Make(const RosterContext& context);

  // 1 once the particle manager has been initialised.
  uint32_t Status() const override;
  uint32_t Initialise() override;
  void SetAcceptsEffects(bool on) override { acceptsEffects_ = on; }
  bool AcceptsEffects() const { return acceptsEffects_; }
  void SetEffectsQueue(JobQueue* queue) override;
  // The particle shader's variants of the pipeline's pass kinds.
  void FinishSetUp() override;
  // The queue the frame's effects were posted on, and the fence the
  // particle frame waits for before it reads them.
  void TakeEffectsBatch(JobQueue* queue, uint32_t fence) override;
  FragmentRenderer* Renderer() const override;
  ParticleManager* Particles() const override { return particles_.get(); }

 private:
  std::unique_ptr<ParticleManager> particles_;
  bool acceptsEffects_ = false;
};
