// "MilkyWayLayerJob": the job that fills one Milky Way level record with a
// new star list. It walks the record's requested box on its grid, asks the
// galaxy's density queries of the level-0 cell of every grid point (set A's
// a column of cells at a time, the points of one x and z) and
// scatters one star about the cell's centre where the density allows (set
// A: wherever both volume values exceed 0.001; set B: in the plane band, by
// the cell's star probability). Every draw is seeded by the cell's hash, so
// the same box always gives the same stars. The new list replaces the old
// one under the record's lock and the record's state becomes "new data".
//
// Threads: the job runs on a worker; only the swap of the star list touches
// what the renderer reads, and that is done under the record's lock. Bad
// input: a step of 0 is walked as 1 light year, so the walk always ends.
#pragma once

#include <cstdint>

#include "game/galaxymap/milky_way_layers.h"

class IGalaxySectors;
class JobDescriptor;
class JobQueue;

namespace milky_way {

// A normally distributed value from a MINSTD state by the polar method
// (two draws or more per call; the pair's second value is not kept).
float GaussianRandom(uint32_t& state, float mean, float spread);

// The values the component hands every job.
struct LayerJobSettings {
  float spread[3] = {0.5f, 0.5f, 0.5f};
  float sizeMin = 0.75f;
  float sizeMax = 1.5f;
  float further = 0.3f;
  float brightness = 0.5f;
  float probability = 0.1f;
  uint8_t parentTest = 1;
  float parentRatio = 0.05f;  // 1 - 95 x 0.01
};

enum LayerMode : uint8_t { kSetA = 0, kSetB = 1 };

// The job's parameters (its payload).
struct LayerJobParams {
  const IGalaxySectors* density = nullptr;
  JobQueue* queue = nullptr;
  LayerRecord* record = nullptr;
  oCriticalSection* lock = nullptr;
  LayerJobSettings settings;
  uint8_t mode = kSetA;
};

// The job body: walks a pending record's box and publishes its stars.
void RunLayerJob(const LayerJobParams& params);

// The static descriptor of "MilkyWayLayerJob".
JobDescriptor& LayerJobDescriptor();

// Posts a job for a record made pending by PlanRequest, closes the batch
// and lists {now, fence}. False when the queue took nothing.
bool PostLayerJob(JobQueue& queue, const LayerJobParams& params, LayerJobFences& fences, uint64_t now);

}  // namespace milky_way
