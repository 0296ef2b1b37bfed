#include "src/client/client_startup_resources.h"

#include "engine/objects/component_type.h"
#include "src/core/resource/resource_type_info.h"
#include "src/core/startupres/stellar_resource_manager.h"

struct ClientStartupResources::State {
  ComponentType<StellarResourceManager> managerType{StellarResourceManager::kClassName, 1};
  std::unique_ptr<GenericResourceType> mainType{
      RegisterResourceType(StellarResourceManager::kMainTypeGroup, StellarResourceManager::kMainTypeName,
                           StellarResourceManager::kMainTypeVersion, StellarResourceManager::kMainTypeTag)};
};

ClientStartupResources::ClientStartupResources() : state_(std::make_unique<State>()) {}

ClientStartupResources::~ClientStartupResources() = default;
