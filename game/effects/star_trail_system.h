// StarTrailSystem: the trail system as a star's arcs use it. A star's
// effect is a StarTrailEffect; each arc's trail a StarGlowTrail with its
// path and geometry, registered with the trail fragment renderer and added
// to row 0 of the trail renderer (which submits it to the scenes) until
// the star takes it back. When the fragment renderer goes (the pipeline is
// rebuilt or the device lost), the trails made so far leave the trail
// renderer and keep no registration; their star keeps them, undrawn, until
// it takes them back, and trails made later use the new fragment renderer.
//
// Threads: the game thread, like the trail renderer.
#pragma once

#include <vector>

#include "galaxy/bodyrender/star_arcs.h"
#include "game/effects/star_glow_trail.h"
#include "game/effects/trail_renderer.h"

struct StarTrailEffectRef {
  StarTrailEffect effect;
};

struct StarTrailHandle {
  StarGlowTrail trail;
  TrailPath path;
  StarTrailGeometry geometry{&trail};
  TrailHandle handle{nullptr, 0};
};

class StarTrailSystem final : public IStarTrails {
 public:
  // Without a fragment renderer no trail is made; without a trail renderer
  // the trails are registered but submitted to no scene.
  StarTrailSystem(TrailFragmentRenderer* fragments, ITrailRenderer* renderer)
      : fragments_(fragments), renderer_(renderer) {}

  // The fragment renderer draws one effect group: the group is not kept.
  StarTrailEffectRef* CreateEffect(const char* name, uint32_t group) override;
  void SetEffectValues(StarTrailEffectRef* effect, const StarTrailEffectValues& values) override;
  void DestroyEffect(StarTrailEffectRef* effect) override;
  StarTrailHandle* AddTrail(StarTrailEffectRef* effect, float randomOffset, float randomScale) override;
  void InitialiseTrail(StarTrailHandle* trail, const oVector4 points[5]) override;
  void SetTrailValues(StarTrailHandle* trail, const StarTrailValues& values) override;
  void RemoveTrail(StarTrailHandle* trail) override;

  // The fragment renderer trails are registered with from now on (null:
  // none); on a change the trails made so far are let go as above.
  void SetFragments(TrailFragmentRenderer* fragments);
  TrailFragmentRenderer* Fragments() const { return fragments_; }
  // The trails made and not yet taken back.
  const std::vector<StarTrailHandle*>& LiveTrails() const { return live_; }

 private:
  TrailFragmentRenderer* fragments_;
  ITrailRenderer* renderer_;
  std::vector<StarTrailHandle*> live_;
};
