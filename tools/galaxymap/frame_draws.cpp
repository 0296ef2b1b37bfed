/*
 * Turns a device log into a list of one frame's draws and sums them up by kernel name.
 * LastFrameDraws finds the two latest presents from the back, then reads the log forward from its
 * start, following the shader bindings of each context and taking the draws between the presents;
 * ReadDraw gets it the numbers out of an entry's text. KernelsOf then counts the part of such a
 * list that a predicate accepts.
 */
#include "tools/galaxymap/frame_draws.h"

#include <cstdio>
#include <map>

namespace galaxy_map_tool {

namespace {

bool IsDraw(sd3d::Call call) {
  return call == sd3d::Call::Draw || call == sd3d::Call::DrawIndexed || call == sd3d::Call::DrawInstanced ||
         call == sd3d::Call::DrawIndexedInstanced;
}

// The count and instances from the entry's text ("DrawInstanced(6, 46, 0,
// 0)"); false for a text that does not give them (a counters-only log).
bool ReadDraw(const sd3d::LogEntry& entry, FrameDraw* draw) {
  const size_t open = entry.text.find('(');
  if (open == std::string::npos) return false;
  unsigned count = 0, instances = 1;
  const bool instanced = entry.call == sd3d::Call::DrawInstanced || entry.call == sd3d::Call::DrawIndexedInstanced;
  // "DrawInstanced(6, 46, 0, 0)" reads 6 and 46. "Draw(6, 0)" also reads two numbers, but its
  // second is no instance count, so the result keeps 1.
  const int read = std::sscanf(entry.text.c_str() + open + 1, "%u, %u", &count, &instances);
  if (read < (instanced ? 2 : 1)) return false;
  draw->call = entry.call;
  draw->count = count;
  draw->instances = instanced ? instances : 1;
  return true;
}

}  // namespace

std::vector<FrameDraw> LastFrameDraws(const std::vector<sd3d::LogEntry>& entries,
                                      const std::function<std::string(uint32_t)>& kernelOf) {
  size_t last = entries.size();
  size_t before = entries.size();
  for (size_t i = entries.size(); i-- > 0;) {
    if (entries[i].call != sd3d::Call::Present) continue;
    if (last == entries.size()) {
      last = i;
    } else {
      before = i;
      break;
    }
  }
  std::vector<FrameDraw> draws;
  if (before == entries.size()) return draws;
  std::map<uint32_t, uint32_t> shaders;  // context -> vertex shader id
  // Starts at the log's first entry, not after the earlier present, because a shader bound in a
  // former frame and not set again still applies. A binding without an object stores 0, which
  // leaves the kernel empty.
  for (size_t i = 0; i < last; ++i) {
    const sd3d::LogEntry& entry = entries[i];
    if (entry.call == sd3d::Call::VSSetShader) {
      shaders[entry.context] = entry.objects.empty() ? 0u : entry.objects[0];
      continue;
    }
    if (i <= before || !IsDraw(entry.call)) continue;
    FrameDraw draw;
    if (!ReadDraw(entry, &draw)) continue;
    const auto shader = shaders.find(entry.context);
    if (shader != shaders.end() && shader->second != 0 && kernelOf) draw.kernel = kernelOf(shader->second);
    draws.push_back(draw);
  }
  return draws;
}

std::string KernelsOf(const std::vector<FrameDraw>& draws, const std::function<bool(const FrameDraw&)>& which,
                      uint32_t* total) {
  std::map<std::string, uint32_t> byKernel;
  uint32_t sum = 0;
  for (const FrameDraw& draw : draws) {
    if (!which || !which(draw)) continue;
    ++byKernel[draw.kernel.empty() ? "?" : draw.kernel];
    ++sum;
  }
  if (total != nullptr) *total = sum;
  std::string text;
  for (const auto& [kernel, n] : byKernel) {
    if (!text.empty()) text += ", ";
    text += kernel + " " + std::to_string(n);
  }
  return text;
}

}  // namespace galaxy_map_tool
