// ImpactProjectileVisuals: where the weapons' projectiles are drawn from.
// Every projectile that starts its visual gets a ProjectileVisual on the
// pipeline's projectile renderer: the weapon's item name is its type, the
// projectile's visual record its parameters, its frame at launch the start
// point and transform, and it is attached to the location's lighting. Each
// update copies the projectile's frame and elapsed time and moves the
// light; the stop detaches the visual and drops it. The live visuals are
// handed to every scene being filled (SubmitScene), under the list's lock.
//
// The per-view hand-over of the weapons' view hub adds nothing: a view
// entry names no scene, and the scenes' pass hands every live visual to
// each scene once.
//
// Bad input: a visual record that is too short or holds values that are
// not finite logs "ProjectileVisualParams '<item>': <reason>" once per item
// name and draws nothing for that projectile.
//
// Threads: the weapons' hub passes start, update and stop visuals; scenes
// are filled on the frame's thread; the lock keeps the list whole.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "game/effects/projectile_renderer.h"
#include "game/weapons/impacts/projectile_impact.h"

class ILocationLighting;

class ImpactProjectileVisuals final : public IProjectileRenderer {
 public:
  // The weapon's scalar every visual is made with.
  static constexpr float kScalar = 1.0f;

  explicit ImpactProjectileVisuals(ProjectileRenderer* renderer = nullptr, ILocationLighting* lighting = nullptr);
  ~ImpactProjectileVisuals();
  ImpactProjectileVisuals(const ImpactProjectileVisuals&) = delete;
  ImpactProjectileVisuals& operator=(const ImpactProjectileVisuals&) = delete;

  // A new renderer (a rebuilt pipeline, or none): the live visuals are
  // made again on it with their start points, transforms and ages.
  void SetRenderer(ProjectileRenderer* renderer);
  ProjectileRenderer* Renderer() const { return renderer_; }
  // Lights of visuals started from now on.
  void SetLighting(ILocationLighting* lighting) { lighting_ = lighting; }

  void Start(ImpactProjectileVisual& visual) override;
  void Update(ImpactProjectileVisual& visual) override;
  void Stop(ImpactProjectileVisual& visual) override;
  void Draw(const ImpactProjectileVisual& visual, const WeaponViewEntry& view) override;

  // Every live visual's entry into the scene's pass data.
  void SubmitScene(ProjectileScene* scene) const;

  size_t LiveCount() const;
  // The drawn visual of a projectile (null when it has none).
  const ProjectileVisual* VisualOf(const ImpactProjectileVisual& visual) const;

 private:
  struct Live {
    std::string type;
    const ProjectileVisualParams* params;
    // The launch point, kept while no renderer draws the visual.
    float start[4];
    std::unique_ptr<ProjectileVisual> drawn;
  };
  // The live visual drawn by the current renderer (none without one).
  void Redraw(Live& live, const ImpactProjectileVisual& visual) const;

  ProjectileRenderer* renderer_;
  ILocationLighting* lighting_;
  mutable std::mutex lock_;
  std::map<const ImpactProjectileVisual*, Live> live_;
  std::set<std::string> refused_;
};
