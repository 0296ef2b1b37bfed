// The inputs of the model set fuzz targets for a set, so that every writer
// of seeds (the model-block seeds, the stand-in models) lays them out one
// way: model2_set_fuzzer takes {u16 parts, u16 models, u16 names, u16
// declarations}, the u32 size and bytes of the name block, the u32 size and
// bytes of the body, then each part's CPU bytes; model_set_fuzzer takes
// {u16 buffers, u16 models, u16 names}, then the main block.
//
// Test and tool code only; any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/modelblocks/model_set2_writer.h"
#include "tools/modelblocks/model_set_writer.h"

namespace modelblocks {

// The name count includes the names the declarations add.
std::vector<uint8_t> Model2SetFuzzInput(const ModelSet2Params& params);
std::vector<uint8_t> ModelSetFuzzInput(const ModelSetParams& params);

}  // namespace modelblocks
