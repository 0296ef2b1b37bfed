// SceneLights: the lights' service side of a location (ILightService). The
// lights it makes are SceneLights that their makers (munition glows,
// cinematic rigs, the hyperspace tunnel) hold and mark dirty after each
// change; each is mirrored by an entry of the location's point or spot list
// that the per-view culling and the shadow assigner see. The mirror copies
// position, colour and the two shape values (range and falloff) and, for a
// spot, its direction, outer and inner cone angles and range block (cone
// scale s, base range f, k = f x s, (k + 1)^2) when the light is made and
// whenever its dirty byte is set, then clears the byte; the point flag goes
// with the entry unread. A light nobody holds any more lets its entry go at
// the next update (the list frees it in its purge). Models registered with
// the service are kept for the location's lifetime.
//
// Threads: the kernel thread (the entries' counts are plain).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "galaxy/bodyrender/light_entries.h"
#include "game/interfaces/scene_effects.h"

class LocationLights;

class SceneLights {
 public:
  explicit SceneLights(LocationLights* lists) : lists_(lists) {}
  SceneLights(const SceneLights&) = delete;
  SceneLights& operator=(const SceneLights&) = delete;

  // A point light (its flag kept with the entry); null when the list makes
  // no entry.
  SceneLightRef CreatePointLight(bool flag, float value);
  // A spot light with the SceneLight defaults; null when the list makes no
  // entry.
  SceneLightRef CreateSpotLight();
  void AddModel(ISceneModel* model);
  // Copies each dirty light into its entry; lets go of the entries of
  // lights nobody holds.
  void Update();
  // Lets go of every entry and model (the location shuts down).
  void Clear();

  size_t Count() const { return links_.size(); }
  const std::vector<ISceneModel*>& Models() const { return models_; }

 private:
  struct Link {
    std::weak_ptr<SceneLight> light;
    LightHandle<PointLightEntry> point;
    LightHandle<SpotLightEntry> spot;
  };
  static void Copy(SceneLight& light, Link& link);

  LocationLights* lists_;
  std::vector<Link> links_;
  std::vector<ISceneModel*> models_;
};
