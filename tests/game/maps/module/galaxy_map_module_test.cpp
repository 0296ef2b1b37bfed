// The map module's start-up and shutdown: its component factories with
// their pools, the octree node reserve and the ignore-list resource type,
// counted start-ups, and everything gone after the last shutdown.
#include "game/maps/module/galaxy_map_module.h"

#include <gtest/gtest.h>

#include "engine/activities/activity_type.h"
#include "engine/objects/component_type.h"
#include "engine/objects/readiness_reporter.h"
#include "game/galaxymap/galaxy_octree.h"
#include "game/maps/player/plotted_route_component.h"
#include "game/maps/player/trade_route_cache_component.h"
#include "src/core/app/factory_registry.h"
#include "src/core/memory/fixed_allocator.h"
#include "src/core/resource/resource_type_info.h"

namespace galaxy_map_module_test {
namespace {

// One expected component type: the class name its factory must report and the key it is registered
// under. The same table is walked three times, before the first start-up, while the module is up
// and after the last shutdown, so a row added here is checked in all three states.
struct Row {
  const char* name;
  uint32_t key;
};
// The types built so far, in their registration order.
const Row kRows[] = {{"BlackHoleListComponent", 0xE83D4F14u},
                     {"GalaxyMapRenderer", 0x163D17E6u},
                     {"GalaxyMapUI", 0x86C51A7Au},
                     {"SkyboxMapQueue", 0x074331E1u},
                     {"SystemMapView", 0x12DA6F50u},
                     {"SystemMapLighting", 0x689078B2u},
                     {"OrreryUI", 0x95718756u},
                     {"PlottedRouteComponent", 0x7B3856C9u},
                     {"SkyboxGalaxyRenderer", 0xF4C17D7Au},
                     {"SkyboxMapComponent", 0x407BAC0Du},
                     {"SystemMapOctreeData", 0x4E138005u},
                     {"SystemMap", 0x9B81ECE8u},
                     {"SystemMapCamera", 0xD9117C11u},
                     {"GalaxyMapPlaceholder", 0xB9243AE5u},
                     {"TradeRouteCacheComponent", 0xA0EC424Bu},
                     {"RootSystemMap", ClassKeyOf("RootSystemMap")},
                     {"StarSystemMap", ClassKeyOf("StarSystemMap")},
                     {"TradeRouteDisplayComponent", ClassKeyOf("TradeRouteDisplayComponent")},
                     {"SystemMapScene", ClassKeyOf("SystemMapScene")},
                     {"GalaxyMapLabels", ClassKeyOf("GalaxyMapLabels")},
                     {"VisibleRoutesComponent", 0x40DB8B97u}};

// Looks the key up in the component registry and casts the result without a check; null means that
// no factory is registered under the key.
ClassDescriptor* Factory(uint32_t key) {
  return static_cast<ClassDescriptor*>(FactoryRegistry::Find(gComponentFactoryRegistry, key));
}

TEST(GalaxyMapModuleTest, StartUpRegistersTheTypesTheReserveAndTheIgnoreListsAndShutDownTakesThemBack) {
  // The registry is shared by the whole process, so this holds only if nothing run earlier has
  // left the module started.
  for (const Row& row : kRows) EXPECT_EQ(Factory(row.key), nullptr) << row.name;
  // True is the answer of the start-up that does the registering; the repeated call further down
  // returns false.
  ASSERT_TRUE(GalaxyMapModule::StartUp());
  EXPECT_TRUE(GalaxyMapModule::IsStarted());
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    ClassDescriptor* factory = Factory(row.key);
    // Ends the test on a missing factory, because the next line dereferences it.
    ASSERT_NE(factory, nullptr);
    EXPECT_STREQ(factory->ClassName(), row.name);
  }
  // The map state's controller is an activity of the module.
  ActivityFactory* controller = FindActivityFactory(ClassKeyOf("GalaxyMapController"));
  ASSERT_NE(controller, nullptr);
  EXPECT_STREQ(controller->ClassName(), "GalaxyMapController");
  // Blocks of 20 objects, 20 of them there from the start.
  auto* routes = static_cast<ComponentType<PlottedRouteComponent>*>(Factory(0x7B3856C9u));
  // The cast above is unchecked too, so the key has to be the one of PlottedRouteComponent.
  ASSERT_NE(routes->Pool(), nullptr);
  EXPECT_EQ(routes->Pool()->TotalCapacity(), 20u);
  // 1,500 nodes at least, in blocks of 64.
  const uint32_t nodeBytes = FixedAllocator::StoredElementSize(sizeof(GalaxyOctreeNode));
  // One block is its header plus 64 nodes at the size the allocator stores them, which is asked
  // for rather than taken as the plain sizeof.
  const uint32_t blockBytes = FixedAllocator::kBlockHeaderBytes + 64 * nodeBytes;
  // The integer division counts whole blocks before turning them back into nodes. 23 blocks give
  // 1,472 nodes and fail; 24 give 1,536 and pass.
  EXPECT_GE(GalaxyOctree::NodeBlockBytes() / blockBytes * 64, 1500u);
  struct Kind {
    const GenericResourceType* type;
    const char* name;
    const char* tag;  // kept lower-cased
  };
  // The pointers are read while the module is up; the getters checked after the last shutdown
  // return null.
  const Kind kinds[] = {{GalaxyMapModule::IgnoreListType(), "SystemMapIgnoreList", "systemmapdata"},
                        {GalaxyMapModule::MassiveStarListType(), "MassiveStarList", "str"},
                        {GalaxyMapModule::VisibleRouteDatabaseType(), "VisibleRouteDatabase", "vrl"}};
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    ASSERT_NE(k.type, nullptr);
    EXPECT_STREQ(k.type->Group().Text(), "Project");
    EXPECT_STREQ(k.type->TypeName().Text(), k.name);
    EXPECT_EQ(k.type->Version(), 1u);
    EXPECT_STREQ(k.type->Tag().Text(), k.tag);
  }

  // The placeholder is made by its factory and passes every check at once.
  ClassDescriptor* placeholders = Factory(0xB9243AE5u);
  ComponentBase* placeholder = placeholders->Create(nullptr, nullptr);
  ASSERT_NE(placeholder, nullptr);
  ReadinessReporter reasons;
  // The && stops at the first phase that refuses, so a later phase is asked only once those before
  // it have passed.
  EXPECT_TRUE(placeholder->ReadinessPhase1(reasons) && placeholder->ReadinessPhase2(reasons) &&
              placeholder->ReadinessPhase3(reasons) && placeholder->ReadinessPhase4(reasons));
  // Goes back to the factory that made it, and before the shutdowns, which take that factory out
  // of the registry.
  placeholders->Destroy(placeholder);

  // A second start-up only counts; the first shutdown keeps everything.
  EXPECT_FALSE(GalaxyMapModule::StartUp());
  GalaxyMapModule::ShutDown();
  EXPECT_TRUE(GalaxyMapModule::IsStarted());
  // One factory stands for the whole table while the count is still 1.
  EXPECT_NE(Factory(0xA0EC424Bu), nullptr);
  GalaxyMapModule::ShutDown();
  EXPECT_FALSE(GalaxyMapModule::IsStarted());
  EXPECT_EQ(GalaxyMapModule::IgnoreListType(), nullptr);
  EXPECT_EQ(GalaxyOctree::NodeBlockBytes(), 0u) << "the node reserve is given back";
  EXPECT_EQ(GalaxyMapModule::MassiveStarListType(), nullptr);
  for (const Row& row : kRows) EXPECT_EQ(Factory(row.key), nullptr) << row.name;
  // Activities are found through a lookup of their own, so the loop over the component table does
  // not cover the controller.
  EXPECT_EQ(FindActivityFactory(ClassKeyOf("GalaxyMapController")), nullptr);
}

}  // namespace
}  // namespace galaxy_map_module_test
