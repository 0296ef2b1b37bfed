/*
 * Sorts the galaxy map's stars into batches of sprites, markers, stalks, labels and nearby stars
 * for one view. A full draw zeroes the octree's weights, empties the batches, walks the visible
 * entries, adds the other stars of loaded systems and then hands labels and nearby stars to their
 * receivers. The walk and the single-star entry point share one routine, which carries each star's
 * fade from call to call and reports its final alpha. Label entries point at requests owned by the
 * octree, so the hand-over has to happen while the walk's iterator still exists.
 */
#include "game/galaxymap/star_field_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/body_kinds.h"
#include "game/galaxymap/galaxy_map_labels.h"
#include "game/galaxymap/octree_iterators.h"
#include "game/interfaces/galaxy_map_ui.h"

namespace star_field {

namespace {

constexpr uint32_t kBlackHole = 41;
constexpr uint32_t kSupermassiveBlackHole = 42;
constexpr uint32_t kSchematicColour = 11;
constexpr uint32_t kDefaultColour = 15;

// The luminosity class wins over the kind; the default is used only when neither table is given or
// has an entry.
uint32_t ColourIndex(uint32_t luminosityClass, uint32_t kind, const StarFieldValues& values) {
  if (values.classColours != nullptr) {
    const auto found = values.classColours->find(luminosityClass);
    if (found != values.classColours->end()) return found->second;
  }
  if (values.kindColours != nullptr) {
    const auto found = values.kindColours->find(kind);
    if (found != values.kindColours->end()) return found->second;
  }
  return kDefaultColour;
}

uint32_t ColourIndex(const SectorStar& star, const StarFieldValues& values) {
  return ColourIndex(star.LuminosityIndex(), star.Kind(), values);
}

// (1 - m) x first + m x second, channel by channel, ARGB read as (r, g, b, a).
oVector4 MixColours(uint32_t first, uint32_t second, float m) {
  float out[4];
  const int shifts[4] = {16, 8, 0, 24};
  for (int i = 0; i < 4; ++i) {
    const float a = static_cast<float>((first >> shifts[i]) & 0xFFu) / 255.0f;
    const float b = static_cast<float>((second >> shifts[i]) & 0xFFu) / 255.0f;
    out[i] = (1.0f - m) * a + m * b;
  }
  return oVector4(out[0], out[1], out[2], out[3]);
}

void AddMarker(std::vector<MarkerEntry>& list, oVector4 p, const int16_t colour[4]) {
  MarkerEntry e;
  e.position[0] = p.x();
  e.position[1] = p.y();
  e.position[2] = p.z();
  for (int i = 0; i < 4; ++i) e.colour[i] = colour[i];
  list.push_back(e);
}

// How far ahead of the walk a request (its star is read from it) and,
// nearer, its star record are fetched. Every entry's request lies elsewhere
// in memory, so a walk that fetched each one as it came would wait once a
// star.
constexpr size_t kRequestsAhead = 16;
constexpr size_t kStarsAhead = 8;
constexpr size_t kSpritesAhead = 8;

// The current entry must lie inside the list, because its index comes from pointer subtraction.
// The star distance must stay the shorter one: finding a star reads its request, whose memory was
// fetched eight entries earlier. The last entries simply fetch nothing.
void PrefetchAhead(const std::vector<OctreePointEntry>& entries, const OctreePointEntry* current) {
  const size_t i = static_cast<size_t>(current - entries.data());
  if (i + kRequestsAhead < entries.size()) __builtin_prefetch(entries[i + kRequestsAhead].request.Get());
  if (i + kStarsAhead < entries.size()) {
    const SystemRequest* request = entries[i + kStarsAhead].request.Get();
    if (request != nullptr) __builtin_prefetch(request->Star());
  }
}

// A sprite written field by field where it lies in the batch (a record put
// together on the stack first is read back whole before its parts have left
// the store buffer).
void AddSprite(std::vector<StarSprite>& batch, oVector4 p, float size, const uint8_t indices[4], oVector4 colour) {
  StarSprite& sprite = batch.emplace_back();
  sprite.position = p;
  sprite.size = size;
  std::memcpy(sprite.indices, indices, sizeof(sprite.indices));
  sprite.colour = colour;
}

float Distance(oVector4 a, oVector4 b) {
  const float x = a.x() - b.x(), y = a.y() - b.y(), z = a.z() - b.z();
  return std::sqrt(x * x + y * y + z * z);
}

}  // namespace

// The query writes straight into the local style, so a refusal returns a fresh default instead of
// whatever was partly filled in.
StarStyle InterfaceStyle(const IGalaxyMapUI* ui, const SystemRequestRef& request, bool selected, bool pointed) {
  StarStyle style;
  float colour[4] = {style.colour.x(), style.colour.y(), style.colour.z(), style.colour.w()};
  if (ui == nullptr || !ui->GetStarStyle(request, selected, pointed, style.size, colour)) return StarStyle();
  style.colour = oVector4(colour[0], colour[1], colour[2], colour[3]);
  return style;
}

// Clearing a vector keeps its capacity, which the write prefetch in the star routine relies on
// from one frame to the next.
void StarFieldBatches::Begin() {
  nearStars.clear();
  farStars.clear();
  blackHoles.clear();
  for (auto& list : markers) list.clear();
  stalks.clear();
  labels.clear();
  labels.reserve(300);
  nearby = NearbyStars();
  drawn = 0;
}

namespace {

// DrawStar's steps, with whether the view has a route filter (asked once a
// walk: the filter does not change while the view is drawn).
void DrawOne(const SystemRequestRef& request, const SectorStar& star, oVector4 p, float* fade, float* alpha,
             const StarFieldValues& values, const StarFieldView& view, IStarFieldQueries& queries,
             StarFieldBatches* out, bool routeFilter) {
  *alpha = 0.0f;
  // The alpha is zeroed before the first early return, so a star that is skipped reports 0 and not
  // the value of an earlier call.
  const uint32_t kind = star.Kind();
  if (!DrawsKind(kind)) return;
  const SystemAddress address = star.Address();
  if (queries.IsExcluded(address)) return;
  const bool selected = star.address == view.selected;
  const bool pointed = star.address == view.pointed;
  const StarStyle style = queries.Style(request, star, selected, pointed);
  const float b = style.size[0];
  if (b == 0.0f) return;
  // The fade moves on only for stars that got past the kind, exclusion and size checks; for the
  // others it stays where it was. A negative result means the star is not drawn in this call.
  const float f = StepFade(fade, values.frameTime);
  if (f < 0.0f) return;
  float a = f;
  // Stars on the route keep their full fade, while the rest are dimmed by position. Without a
  // route filter the route query is never made.
  const bool onRoute = routeFilter && queries.OnRoute(address);
  if (!onRoute) a *= queries.FadeFactor(p);
  if (!(a > 0.0f)) return;
  *alpha = a;

  bool blackHole = false;
  float size = 0.0f;
  uint16_t pair = 0;
  // The schematic view is tested first, so a black hole there becomes an ordinary sprite in the
  // one schematic colour, sized by the style alone.
  if (view.schematic) {
    size = b;
    pair = values.colourTable[kSchematicColour];
  } else if (kind == kBlackHole || kind == kSupermassiveBlackHole) {
    blackHole = true;
    size = b * values.starFactor * (kind == kBlackHole ? values.kind41Factor : 1.0f);
  } else {
    // The mask keeps the index within 0 to 15 whatever number the colour maps hold.
    pair = values.colourTable[ColourIndex(star, values) & 15u];
    size = SpriteSize(b, values.starFactor, static_cast<uint32_t>(star.radius), values.ramp);
  }
  if (!view.schematic && !view.withoutUi) size *= 1.5f;
  // The colour pair is split high byte first: 0x0203 gives the indices 2 and 3.
  const uint8_t indices[4] = {static_cast<uint8_t>(pair >> 8), static_cast<uint8_t>(pair & 0xFF), values.extra[0],
                              values.extra[1]};

  if (blackHole) {
    if (view.blackHoles) {
      const uint8_t blackHoleIndices[4] = {0, 0, 1, 1};
      AddSprite(out->blackHoles, p, size, blackHoleIndices, oVector4(1, 1, 1, 1));
    }
  } else if (view.stars) {
    // The limit is compared with a squared distance, which saves the root. With a limit of 100, a
    // star 9 units from the camera is near and one exactly 10 units away is far.
    const float dx = p.x() - view.camera.x(), dy = p.y() - view.camera.y(), dz = p.z() - view.camera.z();
    std::vector<StarSprite>& batch = dx * dx + dy * dy + dz * dz < values.nearLimit ? out->nearStars : out->farStars;
    // The batch keeps its room from frame to frame: the records a few stars
    // on are fetched for writing now, so the writes a few stars on do not
    // wait for their lines.
    if (batch.size() + kSpritesAhead < batch.capacity()) {
      __builtin_prefetch(batch.data() + batch.size() + kSpritesAhead, 1);
    }
    // The fade touches only the alpha channel. Companions reuse this colour and the same indices,
    // and they land in their star's batch even if they lie across the near limit.
    const oVector4 colour(style.colour.x(), style.colour.y(), style.colour.z(), style.colour.w() * a);
    AddSprite(batch, p, size, indices, colour);
    if (star.byte77 != 0) {
      Companions(address, star.byte77, p, size, &out->scratch);
      for (const Companion& c : out->scratch) AddSprite(batch, c.position, c.size, indices, colour);
    }
  }
  // Counts the star once, even when its sprite layer is switched off; companions add nothing.
  ++out->drawn;

  const bool listed = queries.IsIncluded(address);
  // The exact comparison is meant for stars at full alpha: one that is still fading in, or dimmed
  // by position, gets no stalk or plane marker.
  if (view.planeMarkers && a == 1.0f && queries.InMarkerRegion(p)) {
    // The foot of the stalk: the star's own x and z at the height of the focus.
    const oVector4 r(p.x(), view.focus.y(), p.z(), p.w());
    if (NeedsStalk(p, view.focus.y())) {
      Stalk stalk{r,
                  p,
                  {values.stalkColour[0], values.stalkColour[1], values.stalkColour[2]},
                  values.stalkIntensity,
                  WorkingStalkWidth(values.stalkWidth, view.cameraDistance) * 0.5f};
      // A listed star takes a fixed colour with 3 times the intensity, or 6 times when pointed at.
      // A star that is only pointed at keeps its colour, doubled, also at 6 times.
      if (listed) {
        stalk.colour[0] = 0.9f;
        stalk.colour[1] = 0.47f;
        stalk.colour[2] = 0.0f;
        stalk.intensity *= pointed ? 6.0f : 3.0f;
      } else if (pointed) {
        for (float& c : stalk.colour) c *= 2.0f;
        stalk.intensity *= 6.0f;
      }
      const int16_t plain[4] = {0, 0, 0, 32767};
      std::vector<MarkerEntry>& markers = out->markers[listed ? 1 : 0];
      // A pointed star ends up with three equal markers at the foot, two here and the usual one
      // below, and with a stalk twice as wide.
      if (pointed) {
        AddMarker(markers, r, plain);
        AddMarker(markers, r, plain);
        stalk.width *= 2.0f;
      }
      out->stalks.push_back(stalk);
      AddMarker(markers, r, plain);
    }
  }

  // The pointed position is used only once it is resolved. A star exactly at the jump range still
  // gets its marker.
  if (view.pointedResolved && view.navigationMarkers && listed && Distance(p, view.pointedPosition) <= view.jumpRange) {
    const int16_t colour[4] = {PackSnorm16(values.jumpColour.x()), PackSnorm16(values.jumpColour.y()),
                               PackSnorm16(values.jumpColour.z()), PackSnorm16(values.jumpColour.w())};
    AddMarker(out->markers[2], p, colour);
  }

  // The highlighted star gets no label while its popup is shown. Elsewhere an alpha of 0.5 and a
  // label weight of 0.4 score 0.2, while a route star scores its alpha whatever its distance from
  // the focus.
  if (!(star.address == view.highlighted && view.infoPopupShown)) {
    const float score = onRoute ? a : a * queries.LabelWeight(Distance(view.focus, p));
    if (score > 0.0f) out->labels.push_back({request.Get(), score});
  }
  out->nearby.Offer(p, view.camera, view.nearbyRadius);
}

}  // namespace

// Draws one star into batches the caller has already begun; it neither empties them nor hands
// anything over.
void DrawStar(const SystemRequestRef& request, const SectorStar& star, oVector4 p, float* fade, float* alpha,
              const StarFieldValues& values, const StarFieldView& view, IStarFieldQueries& queries,
              StarFieldBatches* out) {
  DrawOne(request, star, p, fade, alpha, values, view, queries, out, queries.HasRouteFilter());
}

void DrawStars(GalaxyOctree& octree, const FrustumPlanes& planes, const StarFieldValues& values,
               const StarFieldView& view, IStarFieldQueries& queries, StarFieldBatches* out,
               const LoadedSystems* loaded, const StarFieldReceivers* receivers) {
  // The plain walk yields every entry of each node it reaches: a node's
  // entries are cleared together.
  for (OctreeEntryIterator<octree_walk::Points> it(octree); !it.Done(); it.AdvanceNode()) {
    // The culling walk below does not reach nodes outside the planes, so without this pass their
    // entries would keep the weight of an earlier frame. The fade phase is left alone and carries
    // on when a star comes back into view.
    for (OctreePointEntry& entry : it.CurrentNode()->points) entry.weight = 0.0f;
  }
  out->Begin();
  const bool routeFilter = queries.HasRouteFilter();
  // The culling walk's iterator holds the octree's lock shared until the
  // candidates, which point at its entries' requests, have been handed over.
  OctreeEntryIterator<octree_walk::Points> it(octree, &planes);
  for (; !it.Done(); it.Advance()) {
    OctreePointEntry& entry = it.Current();
    PrefetchAhead(it.CurrentNode()->points, &entry);
    const SectorStar* star = entry.request ? entry.request->Star() : nullptr;
    if (star == nullptr) continue;
    // The entry's own phase and weight are passed by address, so the fade and the resulting alpha
    // are stored in the octree itself.
    DrawOne(entry.request, *star, oVector4(entry.x, entry.y, entry.z, 0.0f), &entry.phase, &entry.weight, values, view,
            queries, out, routeFilter);
  }
  // Both pointers are dereferenced below, so loaded systems are left out unless weights and
  // separations are both given.
  if (view.stars && loaded != nullptr && loaded->weights != nullptr && loaded->separations != nullptr) {
    for (const auto& [system, weight] : *loaded->weights) {
      if (system == nullptr) continue;
      const SystemRequestRef& request = system->Request();
      const SectorStar* star = request ? request->Star() : nullptr;
      if (star == nullptr) continue;
      const oVector4 anchor = star->Address().StarPositionLY(star->offsets[0], star->offsets[1], star->offsets[2]);
      // Asked as neither selected nor pointed at, so pointing at a system does not change the size
      // of its other stars.
      const StarStyle style = queries.Style(request, *star, false, false);
      DrawSystemBodies(*system, *star, oVector4(anchor.x(), anchor.y(), anchor.z(), 0.0f), style.size[0], weight,
                       view.schematic, values, loaded->values, *loaded->separations, out);
    }
  }
  // Without receivers the labels and nearby stars stay in the batches for the caller.
  if (receivers != nullptr) HandOver(out, *receivers);
}

// The labels are emptied even when nobody takes them, because their request pointers must not be
// used after the octree walk has ended.
void HandOver(StarFieldBatches* out, const StarFieldReceivers& receivers) {
  if (receivers.labels != nullptr) receivers.labels->SetStarNames(out->labels);
  out->labels.clear();
  out->nearby.HandTo(receivers.audio);
}

// Adds a loaded system's stars around its anchor, leaving out the primary, whose place the sector
// star's own sprite already takes. Systems that are not ready or have no bodies add nothing.
void DrawSystemBodies(const StarSystem& system, const SectorStar& star, oVector4 anchor, float styleSize, float weight,
                      bool schematic, const StarFieldValues& values, const SystemBodyValues& bodies,
                      IKilnstar& separations, StarFieldBatches* out) {
  if (schematic || system.GetState() != StarSystem::kReady || system.BodyTable().IsEmpty()) return;
  const SystemBodyRef primary = system.GetPrimaryBody();
  // Runs from 0 to 1 with the system's weight: weight 0.5 on a scale of 2 gives 0.25. It scales
  // both size and offset, so the bodies grow and move out from the anchor together. A scale of 0
  // or less gives 0 and avoids the division.
  const float u = bodies.weightScale > 0.0f ? std::clamp(weight / bodies.weightScale, 0.0f, 1.0f) : 0.0f;
  const float brightness = styleSize * values.starFactor * u;
  bool standInMet = false;
  for (const StarSystem::TableEntry& entry : system.BodyTable()) {
    const SystemBody* body = entry.body;
    if (body == nullptr || body->Kind() != kBodyStar) continue;
    if (body == primary.Get()) {
      standInMet = true;
      continue;
    }
    const auto& stellar = static_cast<const StarBody&>(*body);
    const uint32_t kind = static_cast<uint32_t>(stellar.starKind);
    const uint32_t luminosity = static_cast<uint32_t>(stellar.luminosityClass);
    // Until the primary or a match has been met, a body with the sector star's kind, luminosity
    // class and subclass is taken for that star and skipped. The flag then stops further matches,
    // so a second star of the same type is still drawn.
    if (!standInMet && kind == star.Kind() && luminosity == star.LuminosityIndex() &&
        static_cast<uint32_t>(stellar.subclassDigit) == star.SubclassDigit()) {
      standInMet = true;
      continue;
    }
    oVector3d direction{0.0, 0.0, 0.0};
    // Distances are measured from the primary; without one, the body serves as its own origin.
    const BodyReference from(primary ? primary->Address() : body->Address(), oMatrix44d::Identity());
    const double metres =
        separations.DistanceBetween(from, BodyReference(body->Address(), oMatrix44d::Identity()), &direction);
    // An infinite or NaN distance would end up in the sprite's position, so the body is dropped.
    if (!std::isfinite(metres)) continue;
    // The minimum first, then the maximum (limits that cross give the maximum).
    const float s =
        std::min(std::max(static_cast<float>(metres * kPerLightYearMetres * bodies.offsetGain), bodies.offsetMin),
                 bodies.offsetMax);
    const float step = u * s;
    const oVector4 p(anchor.x() + static_cast<float>(direction.x) * step,
                     anchor.y() + static_cast<float>(direction.y) * step,
                     anchor.z() + static_cast<float>(direction.z) * step, anchor.w());
    const uint16_t pair = values.colourTable[ColourIndex(luminosity, kind, values) & 15u];
    // These stars go to the near batch without a distance test, at three quarters of the computed
    // brightness. A colour mix of 0 gives the kind colour and 1 the class colour.
    out->nearStars.push_back(
        {p,
         0.75f * brightness,
         {static_cast<uint8_t>(pair >> 8), static_cast<uint8_t>(pair & 0xFF), values.extra[0], values.extra[1]},
         MixColours(stellar.kindColour, stellar.classColour, bodies.colourMix)});
    ++out->drawn;
  }
}

}  // namespace star_field
