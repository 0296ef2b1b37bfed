#include "client/client_modules.h"

#include "engine/input/input_module.h"
#include "galaxy/service/galaxy_module.h"
#include "src/core/app/framework_application.h"

namespace {

GalaxyModule* gGalaxyModule = nullptr;

void StartGalaxyModule() {
  if (gGalaxyModule != nullptr) return;
  gGalaxyModule = new GalaxyModule;
  if (!gGalaxyModule->Register())
    FrameworkApplication::LogLine(oStringA("Galaxy: the galaxy tables could not be built"));
}

void StopGalaxyModule() {
  delete gGalaxyModule;  // unregisters, in the mirror order
  gGalaxyModule = nullptr;
}

constexpr ModuleStartUp kClientModules[] = {
    {&StartGalaxyModule, &StopGalaxyModule},
    {&InputModule::StartUp, &InputModule::ShutDown},
};

}  // namespace

const ModuleStartUp* ClientModuleTable(uint32_t* count) {
  *count = static_cast<uint32_t>(sizeof kClientModules / sizeof kClientModules[0]);
  return kClientModules;
}

bool IsClientGalaxyModuleRegistered() { return gGalaxyModule != nullptr && gGalaxyModule->IsRegistered(); }
