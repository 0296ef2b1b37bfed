#include "game/cameras/camera_entry.h"

#include "game/cameras/camera_layer.h"
#include "game/cameras/camera_stack.h"

CameraEntry::~CameraEntry() { Remove(); }

void CameraEntry::Remove() {
  CameraLayer* layer = layer_;
  if (layer == nullptr) return;
  layer_ = nullptr;
  layer->Remove(this);
  layer->ClearDepthCache();
  if (CameraStack* stack = layer->Stack()) {
    stack->ClearDepthCache();
    stack->DepthChanged();
  }
}
