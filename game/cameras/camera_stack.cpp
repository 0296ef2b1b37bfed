/*
 * Runs a fixed column of camera layers in which each layer reads the output of the one below, so
 * the last output is the result of the whole stack. Entries come in through a layer; their depths
 * add up to the stack's depth, which is cached and used to hand out consecutive update orders. A
 * nested stack reaches its parent through its own entry, which is how depth changes travel up and
 * the bottom input comes down.
 */
#include "game/cameras/camera_stack.h"

#include <strings.h>

#include "engine/replication/object_log.h"
#include "game/cameras/camera_entry.h"

bool IsMapViewStackName(const char* name) {
  return name != nullptr && (strcasecmp(name, "GalaxyMapView") == 0 || strcasecmp(name, "SystemMapView") == 0);
}

CameraStack::CameraStack(const char* name, const uint8_t* modes, uint32_t modeCount) {
  Configure(name, modes, modeCount);
}

void CameraStack::Configure(const char* name, const uint8_t* modes, uint32_t modeCount) {
  name_ = name != nullptr && name[0] != '\0' ? oStringA(name) : oStringA();
  mapView_ = IsMapViewStackName(name);
  for (uint32_t i = 0; i < kLayerCount; ++i) layers_[i].Init(this, modes != nullptr && i < modeCount ? modes[i] : 0u);
}

CameraStack::~CameraStack() {
  // The layers' entries leave with the layers.
  UnsubscribeLayers();
}

const CameraSettings* CameraStack::LayerCamera(uint32_t layer) const {
  return layer < kLayerCount ? &layers_[layer].Output() : nullptr;
}

const oMatrix44* CameraStack::LayerCameraTransform(uint32_t layer) const {
  return layer < kLayerCount ? &layers_[layer].Output().transform : nullptr;
}

bool CameraStack::AddEntry(uint32_t layer, CameraEntry* entry) {
  if (entry == nullptr) return false;
  if (layer >= kLayerCount) {
    ObjectLogFormat(1, "Camera stack '%s': layer %u is not one of its %u layers; the entry is not added",
                    name_.IsEmpty() ? "<null>" : name_.Text(), layer, kLayerCount);
    return false;
  }
  if (const ICameraStack* nested = entry->NestedStack()) {
    // Walks from this stack up through its parents. If the entry's stack is met on the way, adding
    // it would close a loop, and Depth and AssignOrders would then recurse without end.
    for (const ICameraStack* above = this; above != nullptr; above = above->ParentStack()) {
      if (above == nested) {
        ObjectLogFormat(1, "Camera stack '%s': a nested stack may not hold itself; the entry is not added",
                        name_.IsEmpty() ? "<null>" : name_.Text());
        return false;
      }
    }
  }
  if (!layers_[layer].Add(entry)) return false;
  layers_[layer].InvalidateDepth();
  return true;
}

uint32_t CameraStack::Depth() {
  if (!depthCached_) {
    uint32_t sum = 0;
    for (CameraLayer& layer : layers_) sum += layer.Depth();
    depth_ = sum;
    depthCached_ = true;
  }
  return depth_;
}

void CameraStack::AssignOrders(uint32_t base) {
  // A nested stack takes its bottom input afresh from the parent layer here; a stack without an
  // own entry keeps what LinkInputs gave it.
  if (ownEntry_ != nullptr) layers_[0].SetInput(ownEntry_->Layer() != nullptr ? ownEntry_->Layer()->Input() : nullptr);
  uint32_t order = base;
  for (CameraLayer& layer : layers_) {
    layer.AssignOrder(order);
    // Each layer gets a range as long as its depth: with base 10 and depths 2, 0, 3 the first
    // layers start at 10, 12 and 12, and the next at 15.
    order += layer.Depth();
  }
}

ICameraStack* CameraStack::ParentStack() const {
  if (ownEntry_ == nullptr || ownEntry_->Layer() == nullptr) return nullptr;
  return ownEntry_->Layer()->Stack();
}

void CameraStack::DepthChanged() {
  if (ownEntry_ != nullptr && ownEntry_->Layer() != nullptr) ownEntry_->Layer()->InvalidateDepth();
}

void CameraStack::LinkInputs(const CameraSettings* base) {
  layers_[0].SetInput(base);
  // The layers keep pointers to their neighbours' outputs, so one linking lasts while the contents
  // change.
  for (uint32_t i = 1; i < kLayerCount; ++i) layers_[i].SetInput(&layers_[i - 1].Output());
}

void CameraStack::SubscribeLayers() {
  for (CameraLayer& layer : layers_) {
    layer.Subscribe();
    layer.Output().mapView = mapView_ ? 1 : 0;
  }
}

void CameraStack::UnsubscribeLayers() {
  for (CameraLayer& layer : layers_) layer.Unsubscribe();
  // The service pointer stays set, so owners call BindService(nullptr) afterwards to keep a later
  // call, such as the destructor's, from reaching the service again.
  if (service_ != nullptr) service_->UnregisterStack(this);
}
