/*
 * CollectLabels and AppendNebulaLabels only append to the caller's list, while HandLabels passes
 * the whole list on and empties it, so it has to come last for a view. Stars are filtered by
 * distance, name and view; nebulae are taken as they come.
 */
#include "game/galaxymap/map_name_labels.h"

#include "engine/renderer/frustum_planes.h"
#include "galaxy/data/star_data.h"
#include "galaxy/sectors/system_access.h"

namespace name_labels {

// Only the bytes a to z fail, so digits and spaces pass: "AB 12" is true, "Ab" is false and an
// empty name is true.
bool IsAllCapitals(const char* name) {
  for (const char* c = name; *c != '\0'; ++c) {
    if (*c >= 'a' && *c <= 'z') return false;
  }
  return true;
}

void CollectLabels(const SystemAccess& access, const LabelDistances& distances, oVector4 camera,
                   const FrustumPlanes& view, LabelList* labels) {
  if (!distances.enabled) return;
  const uint32_t count = access.GetCatalogueListCount();
  for (uint32_t i = 0; i < count; ++i) {
    CatalogueNamedStar star;
    // A failed read ends the whole walk, while a star without a name is only skipped.
    if (!access.GetNamedStar(i, &star)) break;
    const char* name = star.name.Get();
    if (name == nullptr || *name == '\0') continue;
    const oVector4 position(static_cast<float>(star.position[0]) * 0.03125f,
                            static_cast<float>(star.position[1]) * 0.03125f,
                            static_cast<float>(star.position[2]) * 0.03125f, 0.0f);
    const float d = Length3f(position - camera);
    const bool inRange = distances.nearDistance <= d && d <= distances.farDistance;
    // With distances 5 to 50, a star at 80 named "Vega" is dropped here and one named "VEGA" goes
    // on to the view test.
    if (!inRange && !IsAllCapitals(name)) continue;
    if (view.ContainsPoint(position) != 1) continue;
    IGalaxyMapLabels::RegionName label;
    label.position[0] = position.x();
    label.position[1] = position.y();
    label.position[2] = position.z();
    label.name = oStringA(name);
    label.alpha = kStarLabelAlpha;
    labels->push_back(std::move(label));
  }
}

void AppendNebulaLabels(const std::vector<nebula_volumes::NebulaLabel>& nebulae, LabelList* labels) {
  for (const nebula_volumes::NebulaLabel& nebula : nebulae) {
    IGalaxyMapLabels::RegionName label;
    label.position[0] = nebula.position.x();
    label.position[1] = nebula.position.y();
    label.position[2] = nebula.position.z();
    label.name = oStringA(nebula.name.c_str());
    label.alpha = nebula.alpha;
    labels->push_back(std::move(label));
  }
}

void HandLabels(IGalaxyMapLabels* receiver, LabelList* labels) {
  if (receiver != nullptr) receiver->SetRegionNames(*labels);
  // Swapping with a temporary gives up the storage too; clear would keep the capacity.
  LabelList().swap(*labels);
}

}  // namespace name_labels
