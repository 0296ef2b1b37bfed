// CameraStack: a named stack of ten camera layers, bottom first. Camera
// entries join a layer; each frame every layer blends its entries over the
// camera coming up from the layer below, and the top layer's output is the
// stack's camera. A stack that is itself an entry of another stack's layer
// (a nested stack) takes that layer's input as the input of its bottom
// layer and reports its total depth as the entry's depth.
//
// Layer i takes mode i of the given modes (mode 0 past their count). The
// map-view flag is set for the names "GalaxyMapView" and "SystemMapView"
// (any case); the output of every layer carries it once the layers join
// the camera hub. Game thread.
#pragma once

#include <cstdint>

#include "game/cameras/camera_layer.h"
#include "game/interfaces/camera_stack.h"

class CameraStack final : public ICameraStack {
 public:
  // name may be null or empty (the stack then has the null name).
  CameraStack(const char* name, const uint8_t* modes, uint32_t modeCount);
  // A stack with the null name and every layer in mode 0, for Configure.
  CameraStack() : CameraStack(nullptr, nullptr, 0) {}
  ~CameraStack();
  CameraStack(const CameraStack&) = delete;
  CameraStack& operator=(const CameraStack&) = delete;

  oStringA GetName() const override { return name_; }
  const CameraSettings* TopCamera() const override { return &layers_[kLayerCount - 1].Output(); }
  const oMatrix44* TopCameraTransform() const override { return &layers_[kLayerCount - 1].Output().transform; }
  const CameraSettings* LayerCamera(uint32_t layer) const override;
  const oMatrix44* LayerCameraTransform(uint32_t layer) const override;
  bool AddEntry(uint32_t layer, CameraEntry* entry) override;
  uint32_t Depth() override;
  void AssignOrders(uint32_t base) override;
  bool IsMapView() const override { return mapView_; }
  ICameraStack* ParentStack() const override;
  void DepthChanged() override;

  // Names the stack and sets the layer modes (before any entry joins).
  void Configure(const char* name, const uint8_t* modes, uint32_t modeCount);

  // The stack service the stack registers in (own object's); null unbinds.
  void BindService(ICameraStackService* service) { service_ = service; }
  ICameraStackService* Service() const { return service_; }
  // The entry through which this stack sits in another stack's layer.
  void SetOwnEntry(CameraEntry* entry) { ownEntry_ = entry; }
  CameraEntry* OwnEntry() const { return ownEntry_; }

  // Inputs: layer 0 from base (null for none), layer i from layer i - 1.
  void LinkInputs(const CameraSettings* base);
  // Every layer joins the camera hub and carries the map-view flag.
  void SubscribeLayers();
  // Every layer leaves the camera hub; the stack then leaves its service.
  void UnsubscribeLayers();

  bool HasDepthCache() const { return depthCached_; }
  void ClearDepthCache() { depthCached_ = false; }
  CameraLayer& Layer(uint32_t i) { return layers_[i]; }
  const CameraLayer& Layer(uint32_t i) const { return layers_[i]; }

 private:
  ICameraStackService* service_ = nullptr;
  oStringA name_;
  CameraLayer layers_[kLayerCount];
  bool depthCached_ = false;
  uint32_t depth_ = 0;
  bool mapView_ = false;
  CameraEntry* ownEntry_ = nullptr;
};

// True for the names of the two map views.
bool IsMapViewStackName(const char* name);
