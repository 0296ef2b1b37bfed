// ImpactBeamVisuals: where the weapons' beams are drawn from. Every beam
// impact that starts its visual gets a BeamVisual (weapon mode 0) on the
// pipeline's beam renderer: the beam record is its parameter record (the
// visual block 8 bytes in), the record's item its item, the impact's
// duration its duration, and while the hardpoint's damage scale is below 1
// the variant is drawn (a change remakes the visual at the beam's time).
// Each update copies the beam's muzzle and end
// frames and its time (the elapsed time less the start delay) and updates
// the beam; the stop stops the visual and drops it. The live visuals are
// handed to every scene being filled (SubmitScene), under the list's lock.
//
// Bad input: a beam record too short for the block, or whose block holds
// values that are not finite, logs "BeamVisualParams '<item>': <reason>"
// once per item name and draws nothing for that beam.
//
// Threads: the weapons' hub passes start, update and stop visuals; scenes
// are filled on the frame's thread; the lock keeps the list whole.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "game/effects/beam_renderer.h"
#include "game/weapons/impacts/beam_impact.h"

class ILocationLighting;
class ILocationParticles;

class ImpactBeamVisuals {
 public:
  // The visual block's offset in a weapon's beam record.
  static constexpr size_t kBlockOffset = 8;

  explicit ImpactBeamVisuals(BeamRenderer* renderer = nullptr, ILocationLighting* lighting = nullptr,
                             ILocationParticles* particles = nullptr);
  ~ImpactBeamVisuals();
  ImpactBeamVisuals(const ImpactBeamVisuals&) = delete;
  ImpactBeamVisuals& operator=(const ImpactBeamVisuals&) = delete;

  // A new renderer (a rebuilt pipeline, or none): the live beams stop on
  // the old one and start again on the new one at their times and frames.
  // A renderer that goes before it is replaced takes its beams along: until
  // the next one they are kept, drawn nowhere.
  void SetRenderer(BeamRenderer* renderer);
  BeamRenderer* Renderer() const;
  // The lights and particles of beams started from now on.
  void SetServices(ILocationLighting* lighting, ILocationParticles* particles) {
    lighting_ = lighting;
    particles_ = particles;
  }

  void Start(ImpactBeamVisual& visual);
  void Update(ImpactBeamVisual& visual);
  void Stop(ImpactBeamVisual& visual);

  // Every live beam's instance into the scene's pass data.
  void SubmitScene(BeamScene* scene) const;

  size_t LiveCount() const;
  // The drawn visual of a beam (null when it has none).
  const BeamVisual* VisualOf(const ImpactBeamVisual& visual) const;

 private:
  struct Live {
    bool variant = false;
    std::unique_ptr<BeamVisual> drawn;
  };
  // The renderer while it lives (null after it went).
  BeamRenderer* Current() const { return alive_.expired() ? nullptr : renderer_; }
  // The live beam drawn by the current renderer (none without one).
  void Redraw(Live& live, const ImpactBeamVisual& visual) const;
  static void Place(BeamVisual& drawn, const ImpactBeamVisual& visual);

  BeamRenderer* renderer_;
  std::weak_ptr<const int> alive_;
  ILocationLighting* lighting_;
  ILocationParticles* particles_;
  mutable std::mutex lock_;
  std::map<const ImpactBeamVisual*, Live> live_;
  std::set<std::string> refused_;
};
