// SuperCruiseLinesNode: the node that draws the motion lines streaking past
// the player's ship in supercruise, with a chromatic aberration term (not
// the motion indicator lines, which are plain coloured segments). It makes
// one particle effect instance, the line emitter "SuperCruiseMotionLinesLarge",
// from the particle manager it is given, and keeps the effect it was made
// from. Per render context it keeps a record of the line batches submitted
// for that context: a batch is a view index and a list of line instances,
// each with the ship's direction, the line colour, length and width
// multipliers, the aberration scalar and its triangle geometry.
//
// A view of a context draws the batches of that view that hold instances,
// when the node's target of that view is ready: for each instance with
// geometry the six effect values are set (the node's alpha for all), the
// effect is applied and the instance's vertices drawn as a triangle list.
// The parameter handles are looked up on the first draw. The frame's reset
// empties every batch's instance list; the batches stay.
//
// It registers with the fragment render manager when given one, but adds
// no layer of its own to the manager's views: the pipeline asks HasWork and
// Render per context and view.
//
// Threads: made, initialised and reset on the RunLoop thread; a context's
// submissions and draws run in that context's render job, one job per
// context (each context has its own record, so contexts may be recorded in
// parallel). Bad input: a view outside the node's views is refused at
// submission and has no work; an instance marked with geometry but with no
// buffer or fewer than three vertices is skipped; without an effect, a
// device context or a record nothing is drawn.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/graphics/renderer_roster.h"
#include "engine/renderer/fragment_renderer.h"

class ParticleEffectInstance;
class ParticleEffectListener;
class ParticleManager;
class RenderContext;
class ResourceObject;
class o3dVertexBuffer;
class o3dxEffect;
struct ParticleEffectHeader;
struct o3dxEffectParam;

// One line instance of a batch.
struct SuperCruiseLineInstance {
  float shipDirection[4] = {0, 0, 1, 0};
  float colour[4] = {1, 1, 1, 1};
  float lengthMultiplier = 1.0f;
  float widthMultiplier = 1.0f;
  float aberrationScalar = 0.0f;
  // Not counted: the submitter keeps the buffer alive for the frame.
  o3dVertexBuffer* vertices = nullptr;
  uint32_t vertexCount = 0;
  bool hasGeometry = false;
};

struct SuperCruiseLineBatch {
  uint32_t view = 0;
  std::vector<SuperCruiseLineInstance> instances;
};

class SuperCruiseLinesNode : public FragmentRenderer {
 public:
  static constexpr const char* kEmitterName = "SuperCruiseMotionLinesLarge";
  enum Parameter : uint32_t {
    kShipDirection = 0,
    kColour,
    kAlpha,
    kLengthMultiplier,
    kWidthMultiplier,
    kAberrationScalar,
    kParameters
  };
  static constexpr const char* kParameterNames[kParameters] = {
      "gSuperCruiseShipDirection",   "gMotionLinesColour",         "gMotionLinesAlpha",
      "gMotionLineLengthMultiplier", "gMotionLineWidthMultiplier", "gChromaticAbberationScalar"};
  // The frame's views (the main view, the second eye and the auxiliary
  // view).
  static constexpr uint32_t kViews = 3;
  static constexpr uint32_t kTriangleList = 4;

  struct ContextRecord {
    RenderContext* context = nullptr;
    std::vector<SuperCruiseLineBatch> batches;
    ContextRecord* next = nullptr;
  };

  // particles and resources make the emitter (the effect is found by name
  // in resources); owner is told of the emitter's events (may be null).
  // The effect (counted; may be null) draws the lines.
  SuperCruiseLinesNode(oFragmentRenderManager* renderManager, ParticleManager* particles, ResourceObject* resources,
                       ParticleEffectListener* owner, o3dxEffect* effect);
  // Gives the emitter back to the particle manager, destroys every record
  // and releases the effect.
  ~SuperCruiseLinesNode() override;
  SuperCruiseLinesNode(const SuperCruiseLinesNode&) = delete;
  SuperCruiseLinesNode& operator=(const SuperCruiseLinesNode&) = delete;

  // The manager's renderer operations: nothing to prepare or draw in its
  // layers (see the top of this file).
  void BeginSubmission() override {}
  void EndSubmission() override {}
  void ReleaseFrameItems() override {}
  bool Initialise() override { return true; }
  // Init again while the emitter is missing.
  void BeginFrame(o3dDevice* device, o3dDeviceContext* context) override;
  uint32_t PrepareItems(FragmentScene* scene, PassKind* passKind) override {
    (void)scene, (void)passKind;
    return 0;
  }
  void BeginView(FragmentScene* scene, PassKind* passKind, o3dDevice* device) override {
    (void)scene, (void)passKind, (void)device;
  }
  void DrawLayer(FragmentScene* scene, PassKind* passKind, RenderLayer* layer, uint32_t jobIndex,
                 RenderContext* context) override {
    (void)scene, (void)passKind, (void)layer, (void)jobIndex, (void)context;
  }
  bool PrepareOnWorkers() override { return false; }
  bool DrawOnWorkers() override { return false; }

  // Makes the emitter once: a started instance of the effect named
  // kEmitterName, named so itself, with the owner as its listener; the
  // effect it was made from is kept. True when the emitter exists; false
  // (and nothing made) without a particle manager or while the effect is
  // not loaded, so a later call may make it.
  bool Init();
  ParticleEffectInstance* Emitter() const { return emitter_; }
  const ParticleEffectHeader* EmitterResource() const { return emitterResource_; }

  // The context's record, made and linked at the end when missing (null
  // when it cannot be made).
  ContextRecord* CreateContextRecord(RenderContext* context);
  ContextRecord* RecordOf(const RenderContext* context) const;
  // Frees the context's record with its batches.
  void DestroyContextRecord(RenderContext* context);
  // Appends the instance to the context's batch of the view (the batch
  // made when missing); false without a record or for a view outside
  // kViews.
  bool Submit(RenderContext* context, uint32_t view, const SuperCruiseLineInstance& instance);
  // Per frame: empties every batch's instance list.
  void ResetFrame();

  // The readiness of the node's target of a view (none is ready at first);
  // views outside kViews are ignored.
  void SetTargetReady(uint32_t view, bool ready);
  bool TargetReady(uint32_t view) const { return view < kViews && targetReady_[view]; }
  // False when the context's record holds no batches (or there is none),
  // otherwise whether the view's target is ready.
  bool HasWork(const RenderContext* context, uint32_t view) const;
  // Draws the context's batches of the view (see the top of this file).
  void Render(RenderContext* context, uint32_t view);

  // The overall line opacity.
  void SetAlpha(float alpha) { alpha_ = alpha; }
  float Alpha() const { return alpha_; }
  o3dxEffect* Effect() const { return effect_; }
  const o3dxEffectParam* Param(Parameter p) const { return params_[p]; }

 protected:
  // Applies the effect's pass (false when it does not apply).
  virtual bool ApplyEffect();

 private:
  void SetValues(const SuperCruiseLineInstance& instance);

  ParticleManager* particles_;
  ResourceObject* resources_;
  ParticleEffectListener* owner_;
  ParticleEffectInstance* emitter_ = nullptr;
  const ParticleEffectHeader* emitterResource_ = nullptr;
  o3dxEffect* effect_ = nullptr;
  const o3dxEffectParam* params_[kParameters] = {};
  bool paramsLookedUp_ = false;
  float alpha_ = 1.0f;
  bool targetReady_[kViews] = {};
  ContextRecord* records_ = nullptr;
};

// Position 12 of the renderer roster: the node over the particle manager of
// position 8, made by the first poll (the emitter follows once its effect
// is loaded; each later frame's BeginFrame tries again while it is
// missing). No effect is named for the lines yet, so the node is made
// without one and draws nothing.
class SuperCruiseLinesRosterEntry final : public RosterRenderer {
 public:
  static constexpr uint32_t kPosition = 12;
  explicit SuperCruiseLinesRosterEntry(const RosterContext& context) : context_(context) {}
  ~SuperCruiseLinesRosterEntry() override;
  // The roster's factory (null without a render manager).
  static RosterRenderer* Make(const RosterContext& context);

  uint32_t Status() const override { return node_ != nullptr ? 1 : 0; }
  // Makes the node over position 8's particle manager (none when that
  // position has no particle renderer: then no emitter is ever made), then
  // its emitter; goes on either way.
  uint32_t Initialise() override;
  FragmentRenderer* Renderer() const override { return node_; }
  SuperCruiseLinesNode* Node() const { return node_; }

 private:
  RosterContext context_;
  SuperCruiseLinesNode* node_ = nullptr;
};
