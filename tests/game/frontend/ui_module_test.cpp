/*
 * Registers the UI module, walks its row table and checks that each class is found in the factory
 * registry of its kind, component or activity, and not in the other. The registries and the field
 * name table are global state, so the test first requires that no name table exists and at the end
 * unregisters the module and checks that its entries are gone.
 */
#include "game/frontend/ui_module.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/objects/component_type.h"
#include "engine/ui/ui_value.h"
#include "src/core/app/factory_registry.h"
#include "src/core/memory/fixed_pool.h"

namespace {

TEST(UiModuleTest, EveryRowIsRegisteredUnderItsKeyInTheRegistryOfItsKind) {
  ASSERT_EQ(UIFieldNameTable::Get(), nullptr);
  ASSERT_TRUE(RegisterUiModule());
  // The member names come first.
  EXPECT_NE(UIFieldNameTable::Get(), nullptr);
  EXPECT_EQ(UIFieldNameTable::Users(), 1);

  const UiModuleRow* rows = UiModuleRows();
  std::set<uint32_t> keys;
  for (uint32_t i = 0; i < kUiModuleRowCount; ++i) {
    const UiModuleRow& row = rows[i];
    // insert reports false for a key it already holds, so a second row with the same class key
    // fails here under its own name.
    EXPECT_TRUE(keys.insert(row.classKey).second) << row.className;
    // Activity keys are the lower-cased names' class keys; components have
    // constants of their own.
    if (!row.component) {
      EXPECT_EQ(row.classKey, ClassKeyOf(row.className)) << row.className;
    }
    FactoryRegistryCell& own = row.component ? gComponentFactoryRegistry : gActivityFactoryRegistry;
    FactoryRegistryCell& other = row.component ? gActivityFactoryRegistry : gComponentFactoryRegistry;
    EXPECT_NE(FactoryRegistry::Find(own, row.classKey), nullptr) << row.className;
    EXPECT_EQ(FactoryRegistry::Find(other, row.classKey), nullptr) << row.className;
  }
  // The key is a literal, so a change to the class name or to the hashing shows here even when the
  // rows and ClassKeyOf still agree with each other.
  auto* detect = static_cast<ActivityFactory*>(FactoryRegistry::Find(gActivityFactoryRegistry, 0x66b614fcu));
  ASSERT_NE(detect, nullptr);
  EXPECT_STREQ(detect->ClassName(), "DetectSettingsActivity");
  EXPECT_EQ(detect->Create(nullptr, nullptr, 0), nullptr);  // not built: says so once
  EXPECT_EQ(detect->Create(nullptr, nullptr, 0), nullptr);
  auto* ui = static_cast<ClassDescriptor*>(FactoryRegistry::Find(gComponentFactoryRegistry, 0x2b947d08u));
  ASSERT_NE(ui, nullptr);
  EXPECT_STREQ(ui->ClassName(), "UserInterfaceComponent");
  EXPECT_TRUE(IsUiModuleClassBuilt("UserInterfaceComponent"));
  EXPECT_TRUE(IsUiModuleClassBuilt("CommsComponent"));  // the comms panel

  // A second registration changes nothing; the unregistration removes all.
  EXPECT_TRUE(RegisterUiModule());
  // One call undoes both registrations above, so they are not counted and need no matching number
  // of unregistrations.
  UnregisterUiModule();
  EXPECT_FALSE(IsUiModuleRegistered());
  // The rows are read after the unregistration, so the table must not depend on the module being
  // registered. Both registries are searched for each key, whatever the row's kind.
  for (uint32_t i = 0; i < kUiModuleRowCount; ++i) {
    EXPECT_EQ(FactoryRegistry::Find(gActivityFactoryRegistry, rows[i].classKey), nullptr);
    EXPECT_EQ(FactoryRegistry::Find(gComponentFactoryRegistry, rows[i].classKey), nullptr);
  }
  EXPECT_EQ(UIFieldNameTable::Get(), nullptr);
}

}  // namespace
