// The in-memory figures of the contact records on this build. The 32-bit
// layout had 80-byte contacts, 16-byte stream headers and a 3136-byte
// reservation for a manifold being built (39 contacts); pointers of eight
// bytes make these 112, 32 and 4400.
#include <gtest/gtest.h>

#include "engine/physics/contact.h"
#include "engine/physics/contact_store.h"
#include "engine/physics/pair_cache.h"
#include "engine/physics/persistent_manifold.h"

using namespace oPhysics;

namespace {

TEST(ContactLayout, SixtyFourBitFigures) {
  struct Figure {
    const char* what;
    size_t actual;
    size_t bytes64;
    size_t bytes32;
  };
  const Figure figures[] = {
      {"contact", sizeof(Contact), 112, 80},
      {"stream record header", ManifoldRecordBytes(0), 32, 16},
      {"manifold reservation (39 contacts)", ManifoldRecordBytes(39), 4400, 3136},
      {"closed manifold record (15 contacts)", ManifoldRecordBytes(15), 1712, 1216},
  };
  for (const Figure& f : figures) {
    EXPECT_EQ(f.actual, sizeof(void*) == 8 ? f.bytes64 : f.bytes32) << f.what;
  }
  EXPECT_EQ(alignof(Contact), 16u);
  EXPECT_EQ(sizeof(Contact::carried), sizeof(void*));  // the carried word holds an address
  EXPECT_EQ(offsetof(PersistentManifold, slots) % 16, 0u);
  // A closed record of 15 contacts fits the 16-bit record size.
  EXPECT_LT(ManifoldRecordBytes(39), 65536u);
}

}  // namespace
