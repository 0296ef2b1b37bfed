// A star system scene for the body renderers' tests that is present and
// holds nothing: no bodies, no octree, a clear colour, no lights kept. A
// test derives from it and answers only what its object reads.
#pragma once

#include "galaxy/bodyrender/star_system_scene_interface.h"

class EmptyStarSystemScene : public IStarSystemScene {
 public:
  virtual ~EmptyStarSystemScene() = default;

  bool IsTornDown() const override { return false; }
  uint64_t GetSystemAddress() const override { return 0; }
  BodyRenderObject* RemoveBodyObject(uint64_t, ComponentBase*) override { return nullptr; }
  void ReserveBodyObject(uint64_t) override {}
  bool AddBodyObject(uint64_t, BodyRenderObject*) override { return false; }
  int32_t GetUpdateOrder() const override { return 0; }
  BodyFrameLocation GetOrigin() const override { return BodyFrameLocation(); }
  SystemBodyRef GetOriginBody() const override { return SystemBodyRef(); }
  oStringA GetOriginBodyName() const override { return oStringA(); }
  void RequestFORShift(const BodyFrameLocation&) override {}
  double GetSystemOffset(const StarSystem*, oVector3d*) const override { return 0.0; }
  double GetGalacticCoreDirection(oVector3d*) const override { return 0.0; }
  float GetGalacticPlaneFactor(const oMatrix44&) const override { return 0.0f; }
  void SetBodyObject(uint64_t, BodyRenderObject*) override {}
  BodyRenderObject* FindBodyObject(uint64_t) const override { return nullptr; }
  BodyRenderObject* FindBodyObjectOf(const SystemBody*) const override { return nullptr; }
  void SetSimulationTime(float) override {}
  double GetSimulationTime() const override { return 0.0; }
  void ForEachBody(IBodyVisitor&) override {}
  LooseOctree* GetOctree() override { return nullptr; }
  oVector4 GetColour(uint32_t) const override { return oVector4(0.0f, 0.0f, 0.0f, 0.0f); }
  void GetSystemOrientation(oMatrix44d*) const override {}
  void AddStarLight(const StarLightRecord&) override {}
};
