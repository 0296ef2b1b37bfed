/*
 * Detaches an entry from its layer, clearing its own pointer before calling the layer.
 */
#include "game/cameras/camera_entry.h"

#include "game/cameras/camera_layer.h"

CameraEntry::~CameraEntry() { Remove(); }

void CameraEntry::Remove() {
  CameraLayer* layer = layer_;
  if (layer == nullptr) return;
  layer_ = nullptr;
  layer->Remove(this);
  layer->InvalidateDepth();
}
