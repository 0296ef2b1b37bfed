// RendererRoster: the 21 fragment renderers of the render pipeline by roster
// position (1 second-format models, 2 dynamic instanced models, 3 and 6
// further instanced models, 4 a plain fragment renderer, 5 motion indicator
// lines, 7 the galaxy-map copy pass, 8 particles, 9 trails, 10 the galaxy
// background, 11 and 20 the celestial body renderers, 12 the supercruise
// motion-line node, 13 beams, 14 projectiles, 15 the radar display, 16-19
// schematic impact views, 21 fog volumes). Each position is made by the
// factory its owner registers; a position without one gets a placeholder
// renderer that is ready at once and draws nothing. The pipeline build
// creates the roster, then polls it until every renderer is ready.
//
// Threads: the RunLoop thread (factories are registered at start-up).
// Bad input: a position outside 1-21 is refused (false, null); a factory
// that makes nothing leaves the placeholder in its place.
#pragma once

#include <cstdint>

#include "src/core/maths/vector.h"

class FragmentRenderer;
class JobQueue;
class ParticleManager;
class oFragmentRenderManager;
class omModel2Renderer;

class RosterRenderer {
 public:
  // Initialise results.
  enum : uint32_t { kGoOn = 1, kTryLater = 2, kFailed = 3 };
  virtual ~RosterRenderer() = default;
  // 1 when ready.
  virtual uint32_t Status() const = 0;
  // 0 or 1: go on; 2: try again later; 3: failed (asked again on the next
  // poll).
  virtual uint32_t Initialise() = 0;
  // The particle renderer takes effects once the poll has passed it.
  virtual void SetAcceptsEffects(bool on) { (void)on; }
  // The particle renderer's part of the build and the frame: the effects
  // queue once every renderer is ready, the rest of its set-up once the
  // presets are loaded, and each frame the queue with the fence of the
  // batch it last closed.
  virtual void SetEffectsQueue(JobQueue* queue) { (void)queue; }
  virtual void FinishSetUp() {}
  // Once every renderer of the roster is ready (the fog volume renderer
  // makes its materials).
  virtual void BuildMaterials() {}
  virtual void TakeEffectsBatch(JobQueue* queue, uint32_t fence) { (void)queue, (void)fence; }
  // The fragment renderer behind the entry (null for a placeholder), and
  // the particle manager behind the particle renderer's.
  virtual FragmentRenderer* Renderer() const { return nullptr; }
  virtual ParticleManager* Particles() const { return nullptr; }
  // The second-format model renderer behind the entry (position 1).
  virtual omModel2Renderer* ModelRenderer() const { return nullptr; }
  // What the graphics manager hands some renderers each frame: the GUI
  // brightness (the radar display, the first schematic view and the
  // schematic impact view), the beams' flag (the beam renderer hands it to
  // each of its beams) and the frame's advance (the schematic impact view);
  // and the GUI colour matrix (three rows) for the radar display's element.
  virtual void SetGuiBrightness(float factor) { (void)factor; }
  virtual void SetBeamFlag(bool on) { (void)on; }
  virtual void AdvanceFrame() {}
  virtual void SetColourMatrix(const oVector4 rows[3]) { (void)rows; }
};

// A renderer whose owner is not built: ready, draws nothing.
class PlaceholderRenderer final : public RosterRenderer {
 public:
  uint32_t Status() const override { return 1; }
  uint32_t Initialise() override { return kGoOn; }
};

// What a factory is given (the objects its renderer's constructor needs).
struct RosterContext {
  oFragmentRenderManager* manager = nullptr;
  void* resourceContext = nullptr;
  void* owner = nullptr;  // the graphics manager
};
using RosterFactory = RosterRenderer* (*)(const RosterContext& context);

class RendererRoster {
 public:
  static constexpr uint32_t kPositions = 21;
  static constexpr uint32_t kParticles = 8;
  // The attempt from which a renderer that keeps asking for a retry is
  // reported as a failure.
  static constexpr uint32_t kRetryReportLimit = 29;
  static constexpr const char* kRetryReason = "Failed to init renderers. Will retry.";
  static constexpr const char* kFailedReason = "Failed to init renderers";

  // The global factory table (null removes a factory).
  static bool SetFactory(uint32_t position, RosterFactory factory);
  static RosterFactory Factory(uint32_t position);

  RendererRoster() = default;
  ~RendererRoster() { Release(); }
  RendererRoster(const RendererRoster&) = delete;
  RendererRoster& operator=(const RendererRoster&) = delete;

  // Makes positions 1-21 in order (placeholders where no factory is
  // registered or the factory makes nothing).
  void Create(const RosterContext& context);
  // Deletes the renderers in reverse roster order.
  void Release();

  struct PollResult {
    uint32_t result = 0;           // of the renderer the poll stopped at; 1 when all are ready
    uint32_t position = 0;         // that renderer's position; 0 when none stopped it
    const char* reason = nullptr;  // the waiting reason; null when all are ready
  };
  // Polls positions 1-21 in order: a renderer with status 1 is ready, any
  // other is initialised; the poll stops at the first that answers 2 or 3.
  // Each poll counts as one attempt.
  PollResult Poll();

  RosterRenderer* At(uint32_t position) const {
    return position >= 1 && position <= kPositions ? renderers_[position] : nullptr;
  }
  bool IsPlaceholder(uint32_t position) const;
  uint32_t Attempts() const { return attempts_; }

 private:
  RosterRenderer* renderers_[kPositions + 1] = {};
  bool placeholder_[kPositions + 1] = {};
  uint32_t attempts_ = 0;
};
