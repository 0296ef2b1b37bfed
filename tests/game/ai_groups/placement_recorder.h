// The location control of a ship or group the AI makes, as the AI tests see
// it: only the scene placement is kept; every other call does nothing.
#pragma once

#include "galaxy/systems/location_interface.h"

class PlacementRecorder : public ILocationControl {
 public:
  void MakeFORAnchor() override {}
  void SetLocationFrom(const GameObjectHandle&, const BodyFrameLocation&) override {}
  void SetTransformInScene(const GameObjectHandle& scene, const oMatrix44& transform) override {
    sceneObject = scene;
    placed = transform;
    ++placements;
  }
  void SetMotion(const oVector4&, const oVector4&, const oMatrix44&, float, bool) override {}
  void SetPendingTransform(const oVector4&, const oVector4&, const oMatrix44&) override {}
  void SetTransformAndSmooth(const oMatrix44&, float, bool) override {}
  void SetVelocity(const oVector4&) override {}
  void SetAngularVelocity(const oVector4&) override {}
  void SetRenderTransform(const oMatrix44&) override {}
  void SetLocation(const BodyFrameLocation&) override {}
  void SetCallerFlag(bool) override {}
  bool GetCallerFlag() const override { return false; }

  GameObjectHandle sceneObject;
  oMatrix44 placed = oMatrix44::Identity();
  int placements = 0;

 protected:
  ~PlacementRecorder() = default;
};
