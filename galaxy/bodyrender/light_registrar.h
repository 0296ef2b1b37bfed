// LightRegistrar: the lights a location registers for its two lighting
// environments (objects: ships, stations, particles, model instances;
// bodies: planets and other celestial bodies). Each environment keeps an
// unbounded registration list and a light table of 12 that the renderer
// reads; the table always holds the first 12 registered lights in
// registration order. A 13th and later light stays in the list without a
// table place (written to the log once per environment) and moves into the
// table when an earlier one is removed.
//
// As a light list source (the location's root lighting node hands it to
// forward-lit geometry) it answers the object environment's table.
//
// Threads: the kernel thread.
#pragma once

#include <cstdint>

#include "galaxy/bodyrender/lighting_node.h"
#include "src/core/containers/array.h"

class LightRegistrar final : public ILightListSource {
 public:
  static constexpr uint32_t kTableLights = 12;
  enum Environment : uint32_t { kObjects = 0, kBodies = 1, kEnvironments = 2 };

  void AddObjectLight(LightParamObject* light) { Add(kObjects, light); }
  void RemoveObjectLight(LightParamObject* light) { Remove(kObjects, light); }
  void AddBodyLight(LightParamObject* light) { Add(kBodies, light); }
  void RemoveBodyLight(LightParamObject* light) { Remove(kBodies, light); }

  uint32_t RegisteredCount(Environment environment) const { return lists_[environment].registered.Count(); }
  LightParamObject* Registered(Environment environment, uint32_t index) const {
    return lists_[environment].registered[index];
  }
  // The environment's light table.
  uint32_t TableCount(Environment environment) const { return lists_[environment].tableCount; }
  LightParamObject* const* Table(Environment environment) const { return lists_[environment].table; }

  uint32_t LightCount() const override { return lists_[kObjects].tableCount; }
  LightParamObject* Light(uint32_t index) const override {
    return index < lists_[kObjects].tableCount ? lists_[kObjects].table[index] : nullptr;
  }

 private:
  struct Lights {
    oArray<LightParamObject*> registered;
    LightParamObject* table[kTableLights] = {};
    uint32_t tableCount = 0;
    bool overflowReported = false;
  };

  void Add(Environment environment, LightParamObject* light);
  void Remove(Environment environment, LightParamObject* light);
  static void FillTable(Lights& lights);

  Lights lists_[kEnvironments];
};
