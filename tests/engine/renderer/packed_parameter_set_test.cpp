// Packed parameter sets from a nine-list descriptor: the record area, the
// value places by kind, the references they hold and the sets refused.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/renderer/material_param_block.h"
#include "engine/renderer/material_param_descriptor.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/text/symbol.h"
#include "tests/core/o3dx/o3dx_fixture.h"

namespace {

using Kind = MaterialParamBlock::Kind;

// Keeps a symbol reference for each name a test interns. Symbols live in a global table, so a
// reference left behind would outlast the test and shift the counts that later tests read.
class PackedParameterSetTest : public o3dx_test::EffectTest {
 protected:
  // Interns the text under its own hash and notes the symbol for TearDown, so callers use the
  // result without releasing it. Calling it twice with one text notes the symbol twice and
  // releases it twice, which keeps interns and releases paired.
  uint16_t Name(const char* text) {
    oSymbolTable* symbols = oSymbolTable::Global();
    const uint16_t s = symbols->Intern(text, symbols->Hash(text), false);
    names_.push_back(s);
    return s;
  }
  void TearDown() override {
    for (uint16_t s : names_) oSymbolTable::Global()->Release(s);
    EffectTest::TearDown();
  }
  std::vector<uint16_t> names_;
};

// Follows one reference-counted value through a set's whole life: packed, read back through its
// record, then released.
TEST_F(PackedParameterSetTest, OneTextureGivesASixteenByteHeaderAndItsValueAtSixteen) {
  o3dTexture* texture = device->CreateTexture(o3dFormat_B8G8R8A8un_In32, 1, 1, 1, 0);
  ASSERT_NE(texture, nullptr);
  const uint16_t name = Name("pDiffuse_AlphaTexture");
  // Read after Name has interned the text, so the fixture's own reference is already counted. The
  // checks below compare against this base and not against a fixed number.
  const int32_t nameRefs = oSymbolTable::Global()->RefCount(name);
  const MaterialParamDescriptor::Entry entry{name, &texture, 1};
  // The lists left unset count as empty, so the set gets one record from the one list filled here.
  MaterialParamDescriptor d;
  d.lists[Kind::kTexture] = &entry;
  d.counts[Kind::kTexture] = 1;
  PackedParameterSet* set = MaterialParameterSet::Pack(d);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->RefCount(), 1);
  // A record takes 6 bytes, and the record area is rounded up to a multiple of 16 so that the
  // first value starts aligned: 6 becomes 16.
  EXPECT_EQ(set->HeaderBytes(), 16u);
  EXPECT_EQ(set->BlockSize(), 16u + sizeof(void*));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(set->Block()) % 16, 0u);
  ASSERT_EQ(set->RecordCount(), 1u);
  // The record carries the name, the kind and the value's offset from the start of the block, so
  // the offset already includes the 16 header bytes.
  const MaterialParamBlock::Record r = set->GetRecord(0);
  EXPECT_EQ(r.name, name);
  EXPECT_EQ(r.kind, Kind::kTexture);
  EXPECT_EQ(r.offset, 16);
  o3dTexture* stored = nullptr;
  // The block is raw bytes, so the pointer is copied out and not read through a cast.
  std::memcpy(&stored, set->Block() + 16, sizeof stored);
  EXPECT_EQ(stored, texture);
  // The set holds the texture and the name once each, until its release.
  EXPECT_EQ(texture->RefCount(), 2);
  EXPECT_EQ(oSymbolTable::Global()->RefCount(name), nameRefs + 1);
  // Drops the one reference Pack returned. The set goes with it and gives back its holds on the
  // texture and the name, leaving the creator's reference and the base count.
  set->Release();
  EXPECT_EQ(texture->RefCount(), 1);
  EXPECT_EQ(oSymbolTable::Global()->RefCount(name), nameRefs);
  texture->Release();
}

// Checks that the layout follows the kind's order whatever order the lists were filled in, and
// that values follow each other with no padding between them.
TEST_F(PackedParameterSetTest, ListsGoInKindOrderWithTheirValueSizes) {
  const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
  const float vector[4] = {1, 2, 3, 4};
  const int32_t whole = -7;
  const uint8_t flag = 1;
  // Null textures are allowed in an array: it still packs with its count of 2 and a place for each
  // pointer.
  o3dTexture* const textures[2] = {nullptr, nullptr};
  // Listed out of kind order on purpose: byte, array, int, vector, matrix.
  const MaterialParamDescriptor::Entry bytes[] = {{Name("b"), &flag, 1}};
  const MaterialParamDescriptor::Entry arrays[] = {{Name("t"), textures, 2}};
  // Two entries of one kind keep their list order, so i is placed before j.
  const MaterialParamDescriptor::Entry ints[] = {{Name("i"), &whole, 1}, {Name("j"), &whole, 1}};
  const MaterialParamDescriptor::Entry vectors[] = {{Name("v"), vector, 1}};
  const MaterialParamDescriptor::Entry matrices[] = {{Name("m"), matrix, 1}};
  MaterialParamDescriptor d;
  d.lists[Kind::kByte] = bytes, d.counts[Kind::kByte] = 1;
  d.lists[Kind::kTextureArray] = arrays, d.counts[Kind::kTextureArray] = 1;
  d.lists[Kind::kInt] = ints, d.counts[Kind::kInt] = 2;
  d.lists[Kind::kVector] = vectors, d.counts[Kind::kVector] = 1;
  d.lists[Kind::kMatrix] = matrices, d.counts[Kind::kMatrix] = 1;
  PackedParameterSet* set = MaterialParameterSet::Pack(d);
  ASSERT_NE(set, nullptr);
  // Six records: 36 bytes, padded to 48.
  EXPECT_EQ(set->HeaderBytes(), 48u);
  // Each offset is the one before plus that value's size: 48 + 64 = 112, + 16 = 128, + 4 = 132, +
  // 4 = 136. The array stores one count byte before its pointers, so these start unaligned at 137,
  // and with 8-byte pointers the byte value lands at 153.
  const struct {
    uint16_t kind;
    uint16_t offset;
  } expected[] = {{Kind::kMatrix, 48},        {Kind::kVector, 112},
                  {Kind::kInt, 128},          {Kind::kInt, 132},
                  {Kind::kTextureArray, 136}, {Kind::kByte, static_cast<uint16_t>(137 + 2 * sizeof(void*))}};
  ASSERT_EQ(set->RecordCount(), 6u);
  for (uint32_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(set->GetRecord(i).kind, expected[i].kind);
    EXPECT_EQ(set->GetRecord(i).offset, expected[i].offset);
  }
  // One byte past the last value: 154 with 8-byte pointers. The end of the block is not rounded
  // up.
  EXPECT_EQ(set->BlockSize(), 138 + 2 * sizeof(void*));
  float m[16];
  std::memcpy(m, set->Block() + 48, sizeof m);
  EXPECT_EQ(m[12], 4.0f);
  int32_t j = 0;
  // Reads the second int, at 132, to show that values and not just offsets are placed right.
  std::memcpy(&j, set->Block() + 132, 4);
  EXPECT_EQ(j, -7);
  EXPECT_EQ(set->Block()[136], 2);  // the array's count byte
  EXPECT_EQ(set->Block()[137 + 2 * sizeof(void*)], 1);
  set->Release();
}

// Both refusals come back as null, so a caller has to test the result of Pack before using it.
TEST_F(PackedParameterSetTest, AnEmptyDescriptorOrOneBeyondSixteenBitOffsetsGivesNoSet) {
  MaterialParamDescriptor empty;
  EXPECT_EQ(MaterialParameterSet::Pack(empty), nullptr);
  // 1,100 matrices: 70,400 value bytes do not fit 16-bit offsets.
  const float matrix[16] = {};
  // The entries share one symbol and one matrix. Name runs once here, so the fixture holds a
  // single reference however many entries repeat it.
  std::vector<MaterialParamDescriptor::Entry> many(1100, MaterialParamDescriptor::Entry{Name("m"), matrix, 1});
  MaterialParamDescriptor big;
  big.lists[Kind::kMatrix] = many.data();
  big.counts[Kind::kMatrix] = static_cast<uint32_t>(many.size());
  EXPECT_EQ(MaterialParameterSet::Pack(big), nullptr);
  // 900 fit: 5,408 header bytes and 57,600 value bytes.
  big.counts[Kind::kMatrix] = 900;
  // Repeated names are not merged: 900 entries give 900 records, 5,400 bytes rounded up to 5,408.
  PackedParameterSet* set = MaterialParameterSet::Pack(big);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->HeaderBytes(), 5408u);
  // The last matrix starts at 62,944, still within the 65,535 that a 16-bit offset can hold.
  EXPECT_EQ(set->GetRecord(899).offset, 5408 + 899 * 64);
  set->Release();
}

}  // namespace
