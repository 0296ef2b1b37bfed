// The draws of one whole frame in the recording device's log, each with
// the kernel its vertex shader names: what the system map's picture check
// reads to say which of the map's models and lines were drawn.
//
// Tool code; single-threaded.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/d3d11/sd3d_recorder.h"

namespace galaxy_map_tool {

struct FrameDraw {
  std::string kernel;  // of the vertex shader bound on the draw's context; empty when unknown
  sd3d::Call call = sd3d::Call::Draw;
  uint32_t count = 0;      // vertices, or indices when indexed
  uint32_t instances = 1;  // 1 for a draw that is not instanced
};

// The draws between the last two presents of the entries, in log order;
// none without two presents. The vertex shader a draw uses is the last
// one set on its own context anywhere before it in the entries; kernelOf
// names a shader's kernel by its object id.
std::vector<FrameDraw> LastFrameDraws(const std::vector<sd3d::LogEntry>& entries,
                                      const std::function<std::string(uint32_t)>& kernelOf);

// The draws `which` picks, by kernel: "model_vs 14" (kernels in name
// order, ", " between; "?" for an unknown kernel); empty when it picks
// none. total gets how many it picked.
std::string KernelsOf(const std::vector<FrameDraw>& draws, const std::function<bool(const FrameDraw&)>& which,
                      uint32_t* total);

}  // namespace galaxy_map_tool
