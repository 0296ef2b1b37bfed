// Shared by the planet benchmarks: the planets of an evolved generator
// tree in the order the final pruning pass reaches them, a generator
// evolved for one stand-in system, and the percentile of a sample. Used on
// the benchmark's one thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include <string>

#include "galaxy/stargen/body_data.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/system_generator.h"
#include "src/core/memory/resource_arena.h"
#include "tools/galaxydump/system_dump.h"
#include "tools/standin_galaxy/standin_world.h"

namespace standin_planets {

inline void CollectPlanets(GenNode* node, std::vector<PlanetData*>* out) {
  if (node == nullptr) return;
  switch (node->kind) {
    case kNodeBody: {
      BodyNode* body = static_cast<BodyNode*>(node);
      if (body->data->kind == kBodyDataPlanet) out->push_back(static_cast<PlanetData*>(body->data));
      for (uint32_t i = 0; i < body->satellites.count; ++i) CollectPlanets(body->satellites[i], out);
      break;
    }
    case kNodeBinary: {
      BinaryNode* pair = static_cast<BinaryNode*>(node);
      CollectPlanets(pair->first, out);
      CollectPlanets(pair->second, out);
      for (uint32_t i = 0; i < pair->satellites.count; ++i) CollectPlanets(pair->satellites[i], out);
      break;
    }
    case kNodeOrbit: {
      OrbitNode* orbit = static_cast<OrbitNode*>(node);
      CollectPlanets(orbit->payload, out);
      CollectPlanets(orbit->leadingTrojan, out);
      CollectPlanets(orbit->trailingTrojan, out);
      break;
    }
    default:
      break;
  }
}

// A full generator of the system at `address` with its tree evolved (and
// not completed); `planets` receives its planets, none when it was given up.
inline std::unique_ptr<SystemGenerator> EvolvedSystem(GenerationWorld& generation, uint64_t address,
                                                      std::vector<PlanetData*>* planets) {
  uint32_t low, high;
  GenerationWorld::DefaultKey(SystemAddress(address), &low, &high);
  auto gen = std::make_unique<SystemGenerator>(generation.Services(), generation.Request(SystemAddress(address)),
                                               nullptr, kGenerationFull, low, high);
  gen->stopAfterEvolution = true;
  bool ready = false;
  for (int call = 0; call < 100000 && !ready && !gen->Abandoned(); ++call) ready = gen->Prepare();
  while (ready && !gen->Abandoned() && !gen->Evolve(1e30f)) {
  }
  planets->clear();
  if (ready && !gen->Abandoned()) CollectPlanets(gen->root, planets);
  return gen;
}

// Starts the resource arena, builds the stand-in world and starts the
// generator over its data; on failure the benchmark is skipped with the
// error, the arena stopped and false returned. The caller stops the arena
// when it is done.
inline bool StartStandIn(benchmark::State& state, const char* galaxySource, const char* generatorDataRoot,
                         standin::StandInWorld* world, GenerationWorld* generation) {
  if (ResourceArena::Start(512) != ResourceArena::StartResult::kStarted) {
    state.SkipWithError("no resource arena");
    return false;
  }
  std::string error;
  if (!world->Build(galaxySource, {}, &error) || !generation->Start(*world, generatorDataRoot, &error)) {
    state.SkipWithError(error.c_str());
    ResourceArena::Stop();
    return false;
  }
  return true;
}

inline double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

}  // namespace standin_planets
