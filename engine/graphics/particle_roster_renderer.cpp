/*
 * Adapts a particle manager to the roster's interface by forwarding the roster's calls to it. Make
 * is the checked way in: the other methods use particles_ without a null test.
 */
#include "engine/graphics/particle_roster_renderer.h"

#include <new>

#include "engine/particles/particle_manager.h"

ParticleRosterRenderer::ParticleRosterRenderer(oFragmentRenderManager* manager)
    : particles_(new (std::nothrow) ParticleManager(manager)) {}

ParticleRosterRenderer::~ParticleRosterRenderer() = default;

RosterRenderer* ParticleRosterRenderer::Make(const RosterContext& context) {
  if (context.manager == nullptr) return nullptr;
  auto* renderer = new (std::nothrow) ParticleRosterRenderer(context.manager);
  // Both allocations are nothrow, so the renderer can exist while its particle manager does not;
  // such a half-made object is deleted here and the caller gets null.
  if (renderer != nullptr && renderer->particles_ == nullptr) {
    delete renderer;
    return nullptr;
  }
  return renderer;
}

uint32_t ParticleRosterRenderer::Status() const { return particles_->initialised != 0 ? 1 : 0; }

uint32_t ParticleRosterRenderer::Initialise() { return particles_->Initialise() ? kGoOn : kTryLater; }

void ParticleRosterRenderer::SetEffectsQueue(JobQueue* queue) { particles_->SetJobQueue(queue); }

void ParticleRosterRenderer::FinishSetUp() { particles_->BuildPassSetups(); }

void ParticleRosterRenderer::TakeEffectsBatch(JobQueue* queue, uint32_t fence) {
  // The fence belongs to a batch on this queue, so the two are handed over together.
  particles_->SetJobQueue(queue);
  particles_->SetAdvanceFence(fence);
}

FragmentRenderer* ParticleRosterRenderer::Renderer() const { return particles_.get(); }
