/*
 * Checks a hash table of surface records keyed by a 32-bit material word, first filled by hand
 * through Add and then built from a packed resource. The fixture writes a small pack into a
 * temporary folder, mounts it as an overlay and binds the item by name, so the reader is fed by
 * the real load path. SetUp brings up the file system before the resource system, and TearDown
 * undoes this in reverse. Mount must succeed before Build is called, and a second Mount needs the
 * earlier overlay taken down first.
 */
#include "engine/physics/physics_surfaces_database.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"
#include "src/core/resource/resource_type_info.h"
#include "tests/support/temp_folder.h"
#include "tools/packwriter/pack_writer.h"

using namespace oPhysics;

namespace {

TEST(PhysicsSurfacesDatabase, HashMixesTheWordWithoutBits13To15) {
  // A 64-bit restatement of the mix, truncated after every product, over a
  // spread of words: the 32-bit code must wrap exactly there.
  auto mix = [](uint32_t w) {
    // Clears bits 13 to 15, so 0x00032006 enters the mix as 0x00030006 and the two words hash
    // alike.
    uint64_t x = w & ~0xE000u;
    // The multiplier is 2^12 + 1, so the product is x + (x << 12). The 64-bit product cannot
    // overflow, and the mask then gives what a wrapping uint32_t would hold. Left in place, the
    // carry above bit 31 would be shifted down into the result by the next line.
    x = (x * 4097u) & 0xFFFFFFFFu;
    x ^= x >> 22;
    x = (x * 17u) & 0xFFFFFFFFu;
    x ^= x >> 9;
    x = (x * 1025u) & 0xFFFFFFFFu;
    x ^= x >> 2;
    x = (x * 129u) & 0xFFFFFFFFu;
    x ^= x >> 12;
    return static_cast<uint32_t>(x);
  };
  // The small words hardly overflow in the first products, while 0x1FFFFFFF and 0xFFFFFFFF force
  // the wrap.
  for (uint32_t w : {0u, 1u, 6u, 0x00030006u, 0x1FFFFFFFu, 0xFFFFFFFFu, 0x12345678u}) {
    SCOPED_TRACE(w);
    EXPECT_EQ(PhysicsSurfacesDatabase::Hash(w), mix(w));
    EXPECT_EQ(PhysicsSurfacesDatabase::Hash(w), PhysicsSurfacesDatabase::Hash(w | 0xE000u));
  }
  // Odd multipliers and right-shift xors can be undone on 32 bits, so words that differ outside
  // bits 13 to 15 keep distinct hashes until the bucket modulo.
  EXPECT_NE(PhysicsSurfacesDatabase::Hash(1), PhysicsSurfacesDatabase::Hash(2));
}

TEST(PhysicsSurfacesDatabase, FindMatchesTheIdentityBits) {
  PhysicsSurfacesDatabase db(16);
  ASSERT_TRUE(db.Add(0x00030006u, "Rock", 0.5f, 7));
  // The word is 0x00032006, which has the same hash as Rock but another identity. Find therefore
  // has to compare the stored word and cannot rely on the hash.
  ASSERT_TRUE(db.Add(0x00030006u | 0x2000u, "RockVariant", 0.25f, 8));
  ASSERT_TRUE(db.Add(0x00010003u, "Metal", 1.0f, 9));
  ASSERT_TRUE(db.Add(0x00030006u, "Shadowed", 1.0f, 10));  // the first entry stays the answer

  // 0x00034006 is the sharpest miss: it hashes like Rock and RockVariant but differs from both in
  // bits 13 and 14 or in bit 14 alone, so a comparison that ignored those bits would return a
  // wrong surface.
  const struct {
    uint32_t word;
    const char* name;  // null: no entry
  } cases[] = {
      {0x00030006u, "Rock"},
      {0x00030006u | 0xE0000000u, "Rock"},  // bits 29-31 are no part of the identity
      {0x00030006u | 0x20000000u, "Rock"},
      {0x00032006u, "RockVariant"},  // bits 13-15 still compare
      {0x00034006u, nullptr},
      {0x00010003u, "Metal"},
      {0x00020003u, nullptr},  // another sub-class
      {0x00000000u, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    const PhysicsSurface* s = db.Find(c.word);
    if (c.name == nullptr) {
      EXPECT_EQ(s, nullptr);
    } else {
      ASSERT_NE(s, nullptr);
      EXPECT_STREQ(s->name, c.name);
    }
  }
  // Words that differ only in bits 13-15 share a bucket.
  EXPECT_EQ(PhysicsSurfacesDatabase::Hash(0x00030006u) % db.BucketCount(),
            PhysicsSurfacesDatabase::Hash(0x00032006u) % db.BucketCount());
  const PhysicsSurface* rock = db.Find(0x00030006u);
  EXPECT_EQ(rock->chance, 0.5f);
  // The value 7 belongs to the first entry added for this word; 10 would mean that the later
  // duplicate had replaced or hidden it.
  EXPECT_EQ(rock->parameter, 7u);
  EXPECT_EQ(rock->materialWord, 0x00030006u);
}

TEST(PhysicsSurfacesDatabase, EmptyAndMissingTablesAnswerNone) {
  PhysicsSurfacesDatabase empty;
  EXPECT_EQ(empty.Find(6), nullptr);
  // The static overload takes the table as a pointer and accepts null, so a caller without a table
  // gets the same answer as one with an empty table.
  EXPECT_EQ(PhysicsSurfacesDatabase::Find(nullptr, 6), nullptr);
  PhysicsSurfacesDatabase db(1);
  // Add accepts a null name and a NaN chance but stores neither: they read back as an empty text
  // and 0, so readers need no null or NaN test of their own.
  ASSERT_TRUE(db.Add(6, nullptr, std::numeric_limits<float>::quiet_NaN(), 0));
  EXPECT_STREQ(db.Find(6)->name, "");
  EXPECT_EQ(db.Find(6)->chance, 0.0f);
  db.Clear();
  EXPECT_EQ(db.Find(6), nullptr);
}

// A packed file holding one "PhysicsSurfacesDatabase" item: a header block
// {count, records}, a records block and a names block, linked by the
// writer's local relocations.
class SurfacesResourceTest : public ::testing::Test {
 protected:
  // The source values of one 16-byte record. Mount lays them out as word at 0, name pointer at 4,
  // chance at 8 and parameter at 12.
  struct Surface {
    uint32_t word;
    const char* name;  // null: a null name slot
    float chance;
    uint32_t parameter;
  };
  enum class Damage { kNone, kCountPastRecords, kNameUnterminated };

  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(64));
    type_ = PhysicsSurfacesDatabase::RegisterType();
    ASSERT_NE(type_, nullptr);
    node_ = ResourceSystem::NewOverlayNode(1);
    ASSERT_NE(node_, nullptr);
  }
  // Runs even when an assertion in SetUp failed, hence the null tests. The unmount and the queue
  // pass come before the node is released, and the type is deleted while the resource system is
  // still up.
  void TearDown() override {
    if (overlay_ != nullptr) UnmountOverlay(node_, 0, &overlay_);
    ResourceManager::Get()->ProcessQueue();
    if (node_ != nullptr) node_->Release();
    delete type_;
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
  }

  void Mount(const std::vector<Surface>& surfaces, Damage damage) {
    // The key is made from the same group, type name, tag and version that the type entry below
    // carries, so the packed item matches the type registered in SetUp.
    const uint32_t key = ResourceTypeInfo::TypeKey(PhysicsSurfacesDatabase::kGroup, PhysicsSurfacesDatabase::kTypeName,
                                                   PhysicsSurfacesDatabase::kTag, PhysicsSurfacesDatabase::kVersion);
    PackWriter w;
    const uint32_t t = w.AddType(std::string(PhysicsSurfacesDatabase::kGroup) + ":" +
                                     PhysicsSurfacesDatabase::kTypeName + ":" + PhysicsSurfacesDatabase::kTag,
                                 key, PhysicsSurfacesDatabase::kVersion);
    w.AddItem(PhysicsSurfacesDatabase::kTypeName, t);
    PackWriterStream main;
    main.name = "STATIC";
    PackWriterBlock header, records, names;
    header.bytes.assign(8, 0);
    uint32_t count = static_cast<uint32_t>(surfaces.size());
    // In 32 bits, 0x10000000 records of 16 bytes wrap to a size of 0, so a range check has to
    // multiply in a wider type to catch this count.
    if (damage == Damage::kCountPastRecords) count = 0x10000000u;  // 4 GiB of records
    std::memcpy(header.bytes.data(), &count, 4);
    header.pointerSlots = {4};
    records.bytes.assign(16 * surfaces.size(), 0);
    names.alignment = 1;
    std::vector<std::pair<uint32_t, uint32_t>> nameSlots;  // record offset of the slot, name offset
    for (size_t i = 0; i < surfaces.size(); ++i) {
      const Surface& s = surfaces[i];
      uint8_t* r = records.bytes.data() + 16 * i;
      std::memcpy(r, &s.word, 4);
      std::memcpy(r + 8, &s.chance, 4);
      std::memcpy(r + 12, &s.parameter, 4);
      // A null name gets no pointer slot and no relocation, so its four bytes stay zero from the
      // assign above.
      if (s.name != nullptr) {
        records.pointerSlots.push_back(static_cast<uint32_t>(16 * i + 4));
        // The name offset is read before the text is appended. For Asteroid_Rock (13 letters and a
        // zero) followed by Hull_Metal, the pairs are {4, 0} and {20, 14}.
        nameSlots.push_back({static_cast<uint32_t>(16 * i + 4), static_cast<uint32_t>(names.bytes.size())});
        names.bytes.insert(names.bytes.end(), s.name, s.name + std::strlen(s.name));
        if (damage != Damage::kNameUnterminated) names.bytes.push_back(0);
      }
    }
    // Keeps the names block from being empty when no surface has a name.
    if (names.bytes.empty()) names.bytes.push_back(0);
    main.blocks = {header, records, names};
    main.blockDefs.push_back({0, 0, 0});
    // Locals read as source block, slot offset, target block, target offset: the header's pointer
    // at byte 4 leads to the start of the records. The block numbers follow the order in
    // main.blocks.
    main.locals.push_back({0, 4, 1, 0});
    for (const auto& [slot, offset] : nameSlots) main.locals.push_back({1, slot, 2, offset});
    w.AddStream(main);
    PackWriterOutput out;
    std::string error;
    ASSERT_TRUE(w.Build(out, &error)) << error;
    ASSERT_TRUE(out.WriteFiles(temp_.Path() + "/surfaces"));
    oStringA base;
    NormalisePath(base, oStringA((temp_.Path() + "/surfaces").c_str()));
    overlay_ = MountOverlay(node_, 0, base.Text());
    ASSERT_NE(overlay_, nullptr);
    ResourceManager::Get()->ProcessQueue();
    // Damaged packs must reach this state too, since the damage lies in the contents; it is
    // BuildFromResource that has to refuse them.
    ASSERT_EQ(overlay_->GetLoadState(), 2) << overlay_->LoadInfo()->Note().Text();
  }

  // Binds the resource as the start-up reader does and builds the table.
  bool Build(PhysicsSurfacesDatabase* db, oStringA* error) {
    // The lock is held while the reference is bound and the table is built. The inner scope ends
    // the reference before the unlock, and the result is declared outside it so that it survives.
    ResourceManager::Get()->PlainLock();
    oStringA name(PhysicsSurfacesDatabase::kTypeName);
    name.AppendChar(':');
    name.AppendCString(PhysicsSurfacesDatabase::kTag);
    bool built;
    {
      ResourceRef ref(name, node_);
      built = db->BuildFromResource(reinterpret_cast<const void*>(ref.DataAddress()), error);
    }
    ResourceManager::Get()->PlainUnlock();
    return built;
  }

  test_support::TempFolder temp_{"engine_physics_surfaces_"};
  GenericResourceType* type_ = nullptr;
  ResourceOverlayNode* node_ = nullptr;
  ResourceOverlay* overlay_ = nullptr;
};

TEST_F(SurfacesResourceTest, AWriterMadeResourceNamesTheContactsMaterials) {
  // A failed ASSERT inside Mount returns from Mount alone, so the wrapper is needed to stop the
  // test as well.
  ASSERT_NO_FATAL_FAILURE(Mount(
      {{0x00030006u, "Asteroid_Rock", 0.75f, 3}, {0x00010003u, "Hull_Metal", 1.0f, 4}, {0x00020003u, nullptr, 0.0f, 5}},
      Damage::kNone));
  PhysicsSurfacesDatabase db;
  oStringA error;
  ASSERT_TRUE(Build(&db, &error)) << error.Text();
  EXPECT_EQ(db.EntryCount(), 3u);
  ASSERT_NE(db.Find(0xE0030006u), nullptr);
  EXPECT_STREQ(db.Find(0xE0030006u)->name, "Asteroid_Rock");
  EXPECT_EQ(db.Find(0x00030006u)->chance, 0.75f);
  EXPECT_STREQ(db.Find(0x00010003u)->name, "Hull_Metal");
  EXPECT_EQ(db.Find(0x00010003u)->parameter, 4u);
  EXPECT_STREQ(db.Find(0x00020003u)->name, "");
  EXPECT_EQ(db.Find(0x00040003u), nullptr);
}

TEST_F(SurfacesResourceTest, BadResourcesAreRefusedAndLeaveTheTableEmpty) {
  const struct {
    Damage damage;
    const char* error;
  } cases[] = {
      {Damage::kCountPastRecords, "PhysicsSurfacesDatabase: the records lie outside the resource arena"},
      {Damage::kNameUnterminated,
       "PhysicsSurfacesDatabase: a surface name is not a terminated text in the resource arena"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // Both passes write the same pack path and use the same overlay slot, so the first overlay is
    // unmounted and the queue processed before the files are written again.
    if (overlay_ != nullptr) {
      UnmountOverlay(node_, 0, &overlay_);
      ResourceManager::Get()->ProcessQueue();
    }
    // A count whose records run past the end of the arena; a name of 5000 bytes with no end,
    // longer than any name the reader accepts.
    std::string longName(c.damage == Damage::kNameUnterminated ? 5000 : 4, 'x');
    ASSERT_NO_FATAL_FAILURE(Mount({{6u, longName.c_str(), 0.5f, 0}}, c.damage));
    PhysicsSurfacesDatabase db;
    // An entry from before the build shows that a refused build also drops the old contents
    // instead of leaving them in place.
    ASSERT_TRUE(db.Add(1u, "Stale", 1.0f, 0));
    oStringA error;
    EXPECT_FALSE(Build(&db, &error));
    EXPECT_STREQ(error.Text(), c.error);
    EXPECT_EQ(db.EntryCount(), 0u);
    EXPECT_EQ(db.Find(6u), nullptr);
  }
  PhysicsSurfacesDatabase db;
  oStringA error;
  EXPECT_FALSE(db.BuildFromResource(nullptr, &error));
}

}  // namespace
