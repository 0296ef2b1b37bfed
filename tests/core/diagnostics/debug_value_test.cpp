// The shared slots of debug values.
#include <gtest/gtest.h>

#include "src/core/diagnostics/debug_value.h"

namespace {

class SampleValue : public DebugValue {};

TEST(DebugValue, NameIdAndSelf) {
  oStringA name;
  DebugValue::InterfaceName(&name);
  EXPECT_STREQ(name.Text(), "IDEBUGVALUE");
  EXPECT_EQ(name.Length(), 11);
  InterfaceId id = -5;
  DebugValue::InterfaceIdOfValues(&id);
  EXPECT_EQ(id, gDebugValueInterfaceId);
  EXPECT_GE(id, 0);
  SampleValue value;
  void* object = nullptr;
  uint64_t out = 0;
  value.GetSelf(42, &object, &out);
  // The expected address is cast to the DebugValue base because GetSelf hands the object back as a
  // void pointer, which carries no type. The 42 passed in comes back through out.
  EXPECT_EQ(object, static_cast<DebugValue*>(&value));
  EXPECT_EQ(out, 42u);
}

}  // namespace
