/*
 * Each connector's segments become line records in one batch, which is emptied, refilled and
 * submitted again for each view drawn. SystemMapLines runs on two subscriptions: the frame update
 * asks for the batch until the map item's data gives a material scope, and the view hub triggers
 * the drawing. MapLineObject sits between them and holds the batch reference, so drawing before a
 * successful load does nothing. Deactivation unsubscribes both passes before it drops the line
 * object they use.
 */
#include "game/galaxymap/map_line_object.h"

#include <algorithm>
#include <vector>

#include "engine/graphics/frame_view_list.h"
#include "engine/graphics/graphics_manager.h"
#include "engine/renderer/fragment_material.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/item_fragment_renderer.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/maps/system/system_map_resources.h"

namespace system_map {

namespace {

// The line kind byte of a connector's record.
constexpr uint8_t kLineKind = 8;
// The record's last value: the line's end style.
constexpr float kLineEnds = 10.0f;

}  // namespace

// The width goes into the record twice, once as its own argument and once in extra ahead of the
// end style, so the two must stay equal.
BillboardInstance MakeConnectorLine(const MapSegment& segment, const float colour[4], float width) {
  const float extra[2] = {width, kLineEnds};
  return MakeBillboardInstance(segment.a, oVector4::Zero(), segment.b, oVector4::Zero(), 0.0f,
                               oVector4(colour[0], colour[1], colour[2], colour[3]), 0, kLineKind, width, 0.0f, extra);
}

void DrawConnectors(const MapLineSources& sources, BillboardListItem& batch, float width) {
  batch.Clear();
  std::vector<MapSegment> segments;
  for (size_t i = 0; i < sources.Count(); ++i) {
    const MapConnector& connector = sources.At(i);
    // One vector serves all the connectors; emptying it here keeps one connector's segments from
    // being drawn again in the next one's colour, while its storage is reused.
    segments.clear();
    connector.Segments(segments);
    for (const MapSegment& segment : segments) batch.Add(MakeConnectorLine(segment, connector.colour, width), false);
  }
}

BillboardListItem* GraphicsLineBatchSource::MakeLineBatch() {
  // Missing graphics, scope or material data all give null before a batch is allocated, so the
  // caller can ask again later.
  if (graphics_ == nullptr || scope_ == nullptr) return nullptr;
  const FragmentMaterialHandle material = FragmentMaterialHandle::FromName(kLineEffect, scope_, true);
  if (material.Data() == nullptr) return nullptr;
  auto* renderer = dynamic_cast<ItemFragmentRenderer*>(graphics_->GetGenericRenderer());
  auto* batch = new BillboardListItem(renderer, material, nullptr, graphics_->GetRenderDevice());
  // The lines are unlit, but the renderer leaves out an item without a
  // lighting environment: they take the manager's first, as the text meshes
  // and instanced quads do.
  batch->SetLightingEnvironment(graphics_->GetLightingEnvironment(0));
  return batch;
}

MapLineObject::~MapLineObject() {
  if (batch_ != nullptr) batch_->Release();
}

// Once a batch is held the source is not asked again, so repeated calls neither replace it nor
// lose its reference.
bool MapLineObject::Load(IMapLineBatchSource& source) {
  if (batch_ == nullptr) batch_ = source.MakeLineBatch();
  return batch_ != nullptr;
}

void MapLineObject::Render(FragmentScene* scene) {
  if (batch_ == nullptr) return;
  if (sources_ != nullptr) {
    DrawConnectors(*sources_, *batch_, kConnectorWidth);
  } else {
    batch_->Clear();
  }
  batch_->Submit(scene);
}

// --- SystemMapLines ---------------------------------------------------------------

const UpdatePass<SystemMapLines, &SystemMapLines::slot_, float, &SystemMapLines::Update> SystemMapLines::kPass;
const UpdatePass<SystemMapLines, &SystemMapLines::renderSlot_, const void*, &SystemMapLines::Render>
    SystemMapLines::kRenderPass;

SystemMapLines::SystemMapLines(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

SystemMapLines::~SystemMapLines() {
  // Covers destruction without an earlier OnDeactivated; after one, viewHub_ is null and the hub
  // is not touched again.
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  if (viewHub_ != nullptr) SubscriberSlot::UnsubscribeHub(renderSlot_, *viewHub_, kRenderPass);
}

void SystemMapLines::OnActivated() {
  // The map's connectors live on its resources component beside this one.
  auto* resources = static_cast<SystemMapResources*>(LookupInterface<ISystemMap>());
  lines_ = std::make_unique<MapLineObject>(resources != nullptr ? &resources->Lines() : nullptr);
  if (auto* items = LookupInterface<IItemDatabase>()) item_ = items->FindItem(SystemMapResources::kItemName);
  if (!item_.IsEmpty()) itemData_ = item_.GetDataRef();
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
  viewHub_ = static_cast<SubscriberHub*>(LookupInterface(InterfaceIdFor<GamePhaseHubG>()));
  if (viewHub_ != nullptr) SubscriberSlot::SubscribeHub(renderSlot_, *viewHub_, kRenderPass);
}

void SystemMapLines::OnDeactivated() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  // Needs the hub pointer, so it comes before viewHub_ is cleared.
  if (viewHub_ != nullptr) SubscriberSlot::UnsubscribeHub(renderSlot_, *viewHub_, kRenderPass);
  viewHub_ = nullptr;
  lines_.reset();
}

bool SystemMapLines::Update(float seconds) {
  (void)seconds;
  if (lines_ == nullptr || lines_->Batch() != nullptr) return false;
  // While the item's data is not loaded the scope is null, MakeLineBatch answers null and the next
  // frame tries again.
  ResourceObject* scope = itemData_.IsLoaded() && itemData_.Unit() != nullptr ? itemData_.Unit()->DataScope() : nullptr;
  GraphicsLineBatchSource source(LookupInterface<IGraphicsManager>(), scope);
  lines_->Load(source);
  return false;
}

bool SystemMapLines::Render(const void* viewList) {
  const auto* views = static_cast<const FrameViewList*>(viewList);
  if (views == nullptr || lines_ == nullptr) return false;
  // The cap keeps the index below the list's capacity even if Count reports more; a count of 0
  // draws nothing.
  const int32_t count = std::min<int32_t>(views->Count(), FrameViewList::kCapacity);
  for (int32_t v = 0; v < count; ++v) lines_->Render(views->At(v).scene);
  return false;
}

}  // namespace system_map
