// The system map's line object: the connectors between the body nodes drawn
// as one line batch over the "Line" effect. The batch is made once that
// effect has loaded (Load is retried every frame until then); each view's
// drawing empties it, appends every connector's segments as line records of
// the connector's colour and width 0.0075, and submits it.
//
// SystemMapLines, on the system map object, holds the line object over the
// connectors of the map's body tree: it retries Load each frame and draws
// the lines in every view of the view pass.
//
// Threads: the frame thread.
#pragma once

#include <memory>

#include "engine/objects/component_base.h"
#include "game/galaxymap/map_render_items.h"
#include "game/interfaces/item_database.h"
#include "game/maps/system/system_map_connectors.h"
#include "src/core/app/subscriber_hub.h"

class FragmentScene;
class IGraphicsManager;
class ResourceObject;

namespace system_map {

inline constexpr const char* kLineEffect = "Line";

// One connector segment's line record: the ends in position0 and
// position1, texcoord5 (0, 8, width, 0), the colour, and texcoord6
// (width, 10).
BillboardInstance MakeConnectorLine(const MapSegment& segment, const float colour[4], float width);

// Empties the batch's lists and appends every connector's segments to its
// first list, connectors in the order they were added.
void DrawConnectors(const MapLineSources& sources, BillboardListItem& batch, float width);

// Where the line batch comes from.
class IMapLineBatchSource {
 public:
  // A new batch over the "Line" effect (one reference, the caller's); null
  // while the effect is not loaded.
  virtual BillboardListItem* MakeLineBatch() = 0;

 protected:
  ~IMapLineBatchSource() = default;
};

// The batch from the graphics service's item renderer and device, its
// material the "Line" fragment material of the scope.
class GraphicsLineBatchSource final : public IMapLineBatchSource {
 public:
  GraphicsLineBatchSource(IGraphicsManager* graphics, ResourceObject* scope) : graphics_(graphics), scope_(scope) {}
  BillboardListItem* MakeLineBatch() override;

 private:
  IGraphicsManager* graphics_;
  ResourceObject* scope_;
};

class MapLineObject {
 public:
  // The sources outlive the object.
  explicit MapLineObject(const MapLineSources* sources) : sources_(sources) {}
  ~MapLineObject();
  MapLineObject(const MapLineObject&) = delete;
  MapLineObject& operator=(const MapLineObject&) = delete;

  // Makes the batch once; true once it exists.
  bool Load(IMapLineBatchSource& source);
  // Draws the connectors into the batch and submits it to the view's scene;
  // nothing before Load has made the batch.
  void Render(FragmentScene* scene);
  const BillboardListItem* Batch() const { return batch_; }

 private:
  const MapLineSources* sources_;
  BillboardListItem* batch_ = nullptr;
};

class SystemMapLines final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "SystemMapLines";

  SystemMapLines(GameObject* owner, const void* data);
  ~SystemMapLines() override;

  void OnActivated() override;
  void OnDeactivated() override;

  // The frame's load, and the view pass's drawing.
  bool Update(float seconds);
  bool Render(const void* viewList);

  const MapLineObject* Lines() const { return lines_.get(); }

  SubscriberSlot slot_;
  SubscriberSlot renderSlot_;
  static const UpdatePass<SystemMapLines, &SystemMapLines::slot_, float, &SystemMapLines::Update> kPass;
  static const UpdatePass<SystemMapLines, &SystemMapLines::renderSlot_, const void*, &SystemMapLines::Render>
      kRenderPass;

 private:
  std::unique_ptr<MapLineObject> lines_;
  ItemHandle item_;
  ItemDataRef itemData_;
  SubscriberHub* viewHub_ = nullptr;
};

}  // namespace system_map
