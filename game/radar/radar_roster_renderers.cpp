/*
 * Wraps the radar's five fragment renderers as entries of the render pipeline's roster and finds
 * them again by position. Register installs the factories; each builds its renderer together with
 * the kind that names its concrete type. Per-frame settings and the lookups depend on that kind to
 * choose the right downcast.
 */
#include "game/radar/radar_roster_renderers.h"

#include "engine/graphics/graphics_manager.h"
#include "engine/renderer/fragment_renderer.h"
#include "engine/renderer/pass_kind.h"
#include "game/radar/radar_display_renderer.h"
#include "game/radar/schematic_impact_view.h"
#include "game/radar/schematic_quad_renderers.h"
#include "game/radar/target_marker_renderer.h"

namespace {

// The cast is unchecked, so the context's owner must be an IGraphicsManager or null; CockpitLayer
// accepts null.
const IGraphicsManager* GraphicsOf(const RosterContext& context) {
  return static_cast<const IGraphicsManager*>(context.owner);
}

}  // namespace

RadarRosterEntry::RadarRosterEntry(Kind kind, std::unique_ptr<FragmentRenderer> renderer)
    : kind_(kind), renderer_(std::move(renderer)) {}

// Defaulted here rather than in the header, where FragmentRenderer is only declared: deleting it
// through the unique_ptr needs the complete type.
RadarRosterEntry::~RadarRosterEntry() = default;

RosterRenderer* RadarRosterEntry::MakeDisplay(const RosterContext& context) {
  if (context.manager == nullptr) return nullptr;
  RenderLayer* layer = RadarRoster::CockpitLayer(GraphicsOf(context));
  // The kind and the renderer's class must match, since later static_casts rely on the kind alone.
  // The layer is looked up once, at construction, and may be null.
  return new RadarRosterEntry(kDisplay, std::make_unique<RadarDisplayRenderer>(context.manager, layer));
}

RosterRenderer* RadarRosterEntry::MakePanels(const RosterContext& context) {
  if (context.manager == nullptr) return nullptr;
  return new RadarRosterEntry(kPanels, std::make_unique<SchematicPanelRenderer>(context.manager));
}

RosterRenderer* RadarRosterEntry::MakeItems(const RosterContext& context) {
  if (context.manager == nullptr) return nullptr;
  return new RadarRosterEntry(kItems, std::make_unique<SchematicItemRenderer>(context.manager));
}

RosterRenderer* RadarRosterEntry::MakeTargetMarkers(const RosterContext& context) {
  if (context.manager == nullptr) return nullptr;
  RenderLayer* layer = RadarRoster::CockpitLayer(GraphicsOf(context));
  return new RadarRosterEntry(kTargetMarkers, std::make_unique<TargetMarkerRenderer>(context.manager, layer));
}

RosterRenderer* RadarRosterEntry::MakeImpacts(const RosterContext& context) {
  if (context.manager == nullptr) return nullptr;
  RenderLayer* layer = RadarRoster::CockpitLayer(GraphicsOf(context));
  return new RadarRosterEntry(kImpacts, std::make_unique<SchematicImpactView>(context.manager, layer));
}

uint32_t RadarRosterEntry::Initialise() {
  // Once the renderer has initialised, further calls do not initialise it again. A failure leaves
  // ready_ false, so the next call tries once more.
  if (!ready_) ready_ = renderer_->Initialise();
  return ready_ ? kGoOn : kTryLater;
}

void RadarRosterEntry::SetGuiBrightness(float factor) {
  // Only the display and the impact view take a brightness; for the other kinds the call does
  // nothing.
  if (kind_ == kDisplay) static_cast<RadarDisplayRenderer*>(renderer_.get())->SetBrightness(factor);
  if (kind_ == kImpacts) static_cast<SchematicImpactView*>(renderer_.get())->SetLuminanceScale(factor);
}

void RadarRosterEntry::SetColourMatrix(const oVector4 rows[3]) {
  if (kind_ == kDisplay) static_cast<RadarDisplayRenderer*>(renderer_.get())->SetColourMatrix(rows);
}

void RadarRosterEntry::AdvanceFrame() {
  if (kind_ == kImpacts) static_cast<SchematicImpactView*>(renderer_.get())->ToggleWriteBuffer();
}

namespace RadarRoster {

void Register(bool on) {
  // The table must keep the order of Kind, because the index is added to the first position:
  // kImpacts is 4 and lands at 15 + 4 = 19. EntryRenderer uses the same sum to find it.
  const RosterFactory factories[RadarRosterEntry::kKindCount] = {
      &RadarRosterEntry::MakeDisplay, &RadarRosterEntry::MakePanels, &RadarRosterEntry::MakeItems,
      &RadarRosterEntry::MakeTargetMarkers, &RadarRosterEntry::MakeImpacts};
  for (uint32_t i = 0; i < RadarRosterEntry::kKindCount; ++i) {
    // A null factory clears the position, so switching off walks the same five places as switching
    // on.
    RendererRoster::SetFactory(RadarRosterEntry::kFirstPosition + i, on ? factories[i] : nullptr);
  }
}

RenderLayer* CockpitLayer(const IGraphicsManager* graphics) {
  PassKind* group = graphics != nullptr ? graphics->GetHdrGroup() : nullptr;
  // The capacity is checked before the array is indexed: pass 19 needs room for at least 20
  // layers.
  if (group == nullptr || group->layers == nullptr || RadarRosterEntry::kCockpitPass >= group->layerCapacity) {
    return nullptr;
  }
  return group->layers[RadarRosterEntry::kCockpitPass];
}

namespace {

FragmentRenderer* EntryRenderer(const IGraphicsManager* graphics, RadarRosterEntry::Kind kind) {
  if (graphics == nullptr) return nullptr;
  // The position may hold another class of entry, for which dynamic_cast gives null. The kind
  // check then justifies the static_casts in DisplayRenderer and ImpactView.
  const auto* entry =
      dynamic_cast<const RadarRosterEntry*>(graphics->GetRosterEntry(RadarRosterEntry::kFirstPosition + kind));
  if (entry == nullptr || entry->EntryKind() != kind) return nullptr;
  return entry->Renderer();
}

}  // namespace

RadarDisplayRenderer* DisplayRenderer(const IGraphicsManager* graphics) {
  return static_cast<RadarDisplayRenderer*>(EntryRenderer(graphics, RadarRosterEntry::kDisplay));
}

SchematicImpactView* ImpactView(const IGraphicsManager* graphics) {
  return static_cast<SchematicImpactView*>(EntryRenderer(graphics, RadarRosterEntry::kImpacts));
}

}  // namespace RadarRoster
