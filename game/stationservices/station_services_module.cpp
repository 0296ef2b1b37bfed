/*
 * Registers the station's interaction activities, its service components and two market resource
 * types in one type table. StartUp fills gTypes, ShutDown stops it and IsStarted asks it, so the
 * three functions share its count and each StartUp needs a matching ShutDown.
 */
#include "game/stationservices/station_services_module.h"

#include "engine/activities/activity_type.h"
#include "engine/objects/module_types.h"
#include "game/stationservices/ammo_store_interaction.h"
#include "game/stationservices/cartography_interaction.h"
#include "game/stationservices/fuel_store_interaction.h"
#include "game/stationservices/law_offices.h"
#include "game/stationservices/market_interaction.h"
#include "game/stationservices/missions_interaction.h"
#include "game/stationservices/module_repair_store_interaction.h"
#include "game/stationservices/outfitting_interaction.h"
#include "game/stationservices/recipe_interactions.h"
#include "game/stationservices/services_interaction.h"
#include "game/stationservices/shipyard_interaction.h"
#include "game/stationservices/station_components.h"
#include "src/core/resource/resource_type_info.h"

namespace {

ModuleTypes gTypes;

}  // namespace

namespace StationServicesModule {

void StartUp() {
  // Start is true only for the start-up that has to register; a second StartUp returns here, and
  // nothing is registered twice.
  if (!gTypes.Start()) return;
  MakeActivityType<AmmoStoreInteraction>(gTypes);
  MakeActivityType<FuelStoreInteraction>(gTypes);
  MakeActivityType<BountyStoreInteraction>(gTypes);
  MakeActivityType<CombatBondStoreInteraction>(gTypes);
  MakeActivityType<JurisdictionStoreInteraction>(gTypes);
  MakeActivityType<MarketInteraction>(gTypes);
  MakeActivityType<ModuleRepairStoreInteraction>(gTypes);
  MakeActivityType<ServicesInteraction>(gTypes);
  MakeActivityType<MissionsInteraction>(gTypes);
  MakeActivityType<FactoryInteraction>(gTypes);
  MakeActivityType<RefineryInteraction>(gTypes);
  MakeActivityType<ScrapyardInteraction>(gTypes);
  MakeActivityType<NewsInteraction>(gTypes);
  MakeActivityType<RatingsInteraction>(gTypes);
  MakeActivityType<ShipPurchaseStoreInteraction>(gTypes);
  MakeActivityType<CartographyStoreInteraction>(gTypes);
  MakeActivityType<OutfittingInteraction>(gTypes);
  MakeStationComponentTypes(gTypes);
  // Own hands the registration to gTypes, so no handle is kept here and Stop can undo it with the
  // rest. A type added to this function needs no line in ShutDown if it goes through gTypes too.
  gTypes.Own(RegisterResourceType("Project", "MarketClass", 1, "marketclass"));
  gTypes.Own(RegisterResourceType("Project", "MarketCategory", 1, "marketcategory"));
}

void ShutDown() { gTypes.Stop(); }

bool IsStarted() { return gTypes.IsStarted(); }

}  // namespace StationServicesModule
