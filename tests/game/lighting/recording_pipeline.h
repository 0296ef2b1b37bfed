// A render pipeline service that keeps the passes and device object
// holders registered with it, and can close as the client's pipeline does
// at the run's end: each holder told once and forgotten. Calls made after
// the close are counted.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/graphics/render_pass_services.h"

namespace lighting_test {

class RecordingPipeline final : public IRenderPipelineService {
 public:
  bool RegisterRenderPass(const char* name, IPipelinePassRenderer* renderer) override {
    if (closed) ++callsAfterClose;
    passes[name] = renderer;
    return true;
  }
  void UnregisterRenderPass(const char* name, IPipelinePassRenderer* renderer) override {
    if (closed) ++callsAfterClose;
    auto found = passes.find(name);
    if (found != passes.end() && found->second == renderer) passes.erase(found);
  }
  void AddDeviceObjectHolder(IDeviceObjectHolder* holder) override {
    if (closed) ++callsAfterClose;
    if (std::find(holders.begin(), holders.end(), holder) == holders.end()) holders.push_back(holder);
  }
  void RemoveDeviceObjectHolder(IDeviceObjectHolder* holder) override {
    if (closed) ++callsAfterClose;
    holders.erase(std::remove(holders.begin(), holders.end(), holder), holders.end());
  }
  void Close() {
    std::vector<IDeviceObjectHolder*> told = std::move(holders);
    holders.clear();
    for (IDeviceObjectHolder* holder : told) holder->ReleaseDeviceObjects();
    closed = true;
  }

  std::map<std::string, IPipelinePassRenderer*> passes;
  std::vector<IDeviceObjectHolder*> holders;
  bool closed = false;
  int callsAfterClose = 0;
};

}  // namespace lighting_test
