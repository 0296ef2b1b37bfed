/*
 * Builds material parameter blocks as raw bytes, applies them to an effect and reads the effect's
 * storage back to see what was written. MakeBlock turns a list of entries into the header, sorted
 * records and values that MaterialParamBlock reads, and EveryKind supplies one such list. The
 * fixture creates the effect and the textures, and keeps one reference to each texture until
 * teardown. The last test works without the fixture: it damages copies of sound blocks and looks
 * for the message that Check gives. Names become symbols in the global table, which has to exist
 * before a block is built.
 */
#include "engine/renderer/material_param_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/text/symbol.h"
#include "tests/core/o3dx/o3dx_fixture.h"

namespace material_param_block_test {
namespace {

using o3dx_test::Bytes;
using o3dx_test::Param;
using Kind = MaterialParamBlock::Kind;

// Interns the text, so a name that no effect has, such as m_missing, still gets a symbol and can
// stand in a record.
uint16_t Symbol(const char* text) {
  oSymbolTable* symbols = oSymbolTable::Global();
  return symbols->Intern(text, symbols->Hash(text), true);
}

// One record before layout. The value bytes go into the block unchanged, so their number has to
// suit the kind, for example 64 for a matrix and 16 for a vector.
struct Entry {
  const char* name;
  uint16_t kind;
  std::vector<uint8_t> value;
};

// A block with the entries' records sorted by kind and their values in order
// after the records.
std::vector<uint8_t> MakeBlock(std::vector<Entry> entries) {
  // The sort is stable so that entries of one kind keep the caller's order. Setters count records
  // within a kind, so the ints of EveryKind, m_int, m_missing and gShared, are 0, 1 and 2.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.kind < b.kind; });
  const size_t count = entries.size();
  std::vector<uint8_t> block(MaterialParamBlock::kHeaderBytes + count * MaterialParamBlock::kRecordBytes);
  for (uint16_t kind = 1; kind < MaterialParamBlock::kKindCount; ++kind) {
    // Header byte kind - 1 holds the index of the first record of that kind, which is the number
    // of records of lower kinds. Kind 0 needs no byte, as its records start at 0. With EveryKind
    // five records precede the ints of kind 5, so byte 4 is 5, and the three ints make byte 5
    // equal to 8.
    block[kind - 1] = static_cast<uint8_t>(
        std::count_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.kind < kind; }));
  }
  // One byte holds the count, which limits a block to 255 entries.
  block[8] = static_cast<uint8_t>(count);
  for (size_t i = 0; i < count; ++i) {
    // The offset is the block's size before the value is appended, counted from the start of the
    // header. With eleven entries the first value is at 9 + 11 * 6 = 75. Being 16 bits wide, it
    // can't reach a value that starts at 65536 or later.
    const uint16_t record[3] = {Symbol(entries[i].name), entries[i].kind, static_cast<uint16_t>(block.size())};
    std::memcpy(&block[MaterialParamBlock::kHeaderBytes + i * MaterialParamBlock::kRecordBytes], record, 6);
    // Inserting may move the storage, so the record is copied first and its address is taken anew
    // in the next round.
    block.insert(block.end(), entries[i].value.begin(), entries[i].value.end());
  }
  return block;
}

std::vector<uint8_t> Zeros(size_t n) { return std::vector<uint8_t>(n, 0); }
// A count byte followed directly by that many null pointers, without padding: three textures take
// 1 + 3 * 8 = 25 bytes. The pointers have to start null, because Check refuses a block that comes
// with one set.
std::vector<uint8_t> TextureArray(uint8_t count) {
  std::vector<uint8_t> v(1 + count * sizeof(void*), 0);
  v[0] = count;
  return v;
}

class MaterialParamBlockTest : public o3dx_test::EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    // Symbol uses the global table without a test of its own, so a missing table has to stop the
    // test here.
    ASSERT_NE(oSymbolTable::Global(), nullptr);
  }
  void TearDown() override {
    // Gives back the reference that came with CreateTexture, before the base fixture is torn down.
    for (o3dTexture* t : textures) t->Release();
    EffectTest::TearDown();
  }
  o3dTexture* Texture() {
    o3dTexture* t = device->CreateTexture(o3dFormat_B8G8R8A8un_In8, 4, 4, 1, 0);
    EXPECT_NE(t, nullptr);
    textures.push_back(t);
    return t;
  }
  // One effect with a parameter for every kind a block writes; "m_flag" is
  // settable by materials, "gShared" global.
  o3dxEffect* MaterialEffect() {
    o3dx_test::EffectDescription e = o3dx_test::SimpleEffect("material_block");
    e.params.push_back(Param("m_matrix", 9, 4, 4));
    e.params.push_back(Param("m_vec4", 8, 1, 4));
    // The defaults of -1 show how far a write reaches, which zeros could hide.
    e.params.push_back(Param("m_vec3", 8, 1, 4, 1, false, Bytes<float>({-1, -1, -1, -1})));
    e.params.push_back(Param("m_vec2", 8, 1, 4, 1, false, Bytes<float>({-1, -1, -1, -1})));
    e.params.push_back(Param("m_texture", 10));
    e.params.push_back(Param("m_int", 4));
    e.params.push_back(Param("m_value", 7));
    // Three elements, so an array record with two textures or none leaves elements over to check.
    e.params.push_back(Param("m_textures", 10, 1, 1, 3));
    // If one byte alone were written over the -1, the upper three bytes would stay 255 and 200
    // would read back as -56. Reading 200 proves that all four bytes were set.
    e.params.push_back(Param("m_byte", 4, 1, 1, 1, false, Bytes<int32_t>({-1})));
    o3dx_test::ParamDescription flagged = Param("m_flag", 4);
    flagged.material = true;
    e.params.push_back(flagged);
    e.params.push_back(Param("gShared", 4, 1, 1, 1, true));
    return LoadOne(e);
  }
  // The handle names both a bank and an offset in it, so the same lines reach local parameters and
  // the global gShared. The name must be one the effect has, since EXPECT_NE reports a null but
  // doesn't leave the function.
  static const uint8_t* At(o3dxEffect* effect, const char* name) {
    const o3dxEffectParam* p = effect->FindParameter(name, true);
    EXPECT_NE(p, nullptr) << name;
    return effect->Bank(HandleBank(p->handle)) + HandleOffset(p->handle);
  }
  static std::vector<float> Floats(o3dxEffect* effect, const char* name, size_t n) {
    std::vector<float> out(n);
    std::memcpy(out.data(), At(effect, name), n * 4);
    return out;
  }
  static int32_t Int(o3dxEffect* effect, const char* name) {
    int32_t v;
    std::memcpy(&v, At(effect, name), 4);
    return v;
  }
  static o3dDeviceObject* Object(o3dxEffect* effect, const char* name, uint32_t element = 0) {
    o3dDeviceObject* object;
    // Array elements lie kO3dxObjectBytes apart. The pointer is copied out of the storage without
    // taking a reference, so looking at a binding doesn't disturb the counts under test.
    std::memcpy(&object, At(effect, name) + element * kO3dxObjectBytes, sizeof(object));
    return object;
  }

  std::vector<o3dTexture*> textures;
};

// The list is out of kind order, so MakeBlock has to sort it. m_missing names no parameter of
// MaterialEffect and gShared names a global one, which gives one record that resolves to null and
// one that applying by name passes over.
std::vector<Entry> EveryKind() {
  return {{"m_byte", Kind::kByte, Zeros(1)},       {"m_textures", Kind::kTextureArray, TextureArray(3)},
          {"m_value", Kind::kValue, Zeros(4)},     {"m_int", Kind::kInt, Zeros(4)},
          {"m_texture", Kind::kTexture, Zeros(8)}, {"m_vec2", Kind::kVector2, Zeros(16)},
          {"m_vec3", Kind::kVector3, Zeros(16)},   {"m_vec4", Kind::kVector, Zeros(16)},
          {"m_matrix", Kind::kMatrix, Zeros(64)},  {"m_missing", Kind::kInt, Zeros(4)},
          {"gShared", Kind::kInt, Zeros(4)}};
}

TEST_F(MaterialParamBlockTest, SettersAndApplyByNameWriteEveryKindAsItsParameterTakesIt) {
  o3dxEffect* effect = MaterialEffect();
  ASSERT_NE(effect, nullptr);
  std::vector<uint8_t> bytes = MakeBlock(EveryKind());
  ASSERT_TRUE(MaterialParamBlock::Check(bytes.data(), bytes.size(), nullptr));
  MaterialParamBlock block(bytes.data(), bytes.size());
  EXPECT_EQ(block.RecordsOf(Kind::kInt), 3u);  // m_int, m_missing, gShared

  float matrix[16];
  for (int i = 0; i < 16; ++i) matrix[i] = float(i + 1);
  const float v[4] = {10, 20, 30, 40};
  block.SetMatrix(0, matrix);
  block.SetVector(0, v);
  block.SetVector3(0, v);
  block.SetVector2(0, v);
  o3dTexture* one = Texture();
  o3dTexture* two = Texture();
  block.SetTexture(0, one);
  block.SetInt(0, -7);
  block.SetInt(2, 99);  // gShared: global, not written by name
  // The value goes in as a 32-bit pattern. m_value is a float parameter, so the same bits read
  // back as 3.14159274.
  block.SetValue(0, 0x40490FDBu);
  // Element 2 is set while element 0 stays null, so a wrong stride between elements would show in
  // the checks below.
  block.SetTextureArrayElement(0, 2, two);
  block.SetByte(0, 200);

  block.ApplyByName(effect);
  EXPECT_EQ(Floats(effect, "m_matrix", 16), std::vector<float>(matrix, matrix + 16));
  EXPECT_EQ(Floats(effect, "m_vec4", 4), (std::vector<float>{10, 20, 30, 40}));
  EXPECT_EQ(Floats(effect, "m_vec3", 4), (std::vector<float>{10, 20, 30, -1}));  // 12 bytes
  EXPECT_EQ(Floats(effect, "m_vec2", 4), (std::vector<float>{10, 20, -1, -1}));  // 8 bytes
  EXPECT_EQ(Object(effect, "m_texture"), one);
  EXPECT_EQ(Int(effect, "m_int"), -7);
  EXPECT_EQ(Floats(effect, "m_value", 1)[0], 3.14159274f);
  EXPECT_EQ(Object(effect, "m_textures", 0), nullptr);
  EXPECT_EQ(Object(effect, "m_textures", 2), two);
  EXPECT_EQ(Int(effect, "m_byte"), 200);  // unsigned byte widened
  EXPECT_EQ(Int(effect, "gShared"), 0);

  // Resolved records reach the global too; null entries are skipped.
  std::unique_ptr<const o3dxEffectParam*[]> resolved(block.Resolve(effect));
  // Resolve gives one entry for each record, in record order, in an array the caller has to free.
  // gShared is found here, although ApplyByName left it at 0.
  for (uint32_t i = 0; i < block.RecordCount(); ++i) {
    const bool missing = block.GetRecord(i).name == Symbol("m_missing");
    EXPECT_EQ(resolved[i] == nullptr, missing) << i;
  }
  block.SetInt(0, 5);
  block.SetByte(0, 1);
  for (uint32_t i = 0; i < block.RecordCount(); ++i) {
    // With its entry nulled, the byte record is passed over: the block now holds 1, but the effect
    // has to keep the 200 from the first pass.
    if (block.GetRecord(i).name == Symbol("m_byte")) resolved[i] = nullptr;
  }
  block.ApplyResolved(effect, resolved.get());
  EXPECT_EQ(Int(effect, "m_int"), 5);
  EXPECT_EQ(Int(effect, "gShared"), 99);
  EXPECT_EQ(Int(effect, "m_byte"), 200);
  // The block holds references of its own to both textures, apart from those the fixture gives
  // back in TearDown.
  block.ReleaseTextures();
}

TEST_F(MaterialParamBlockTest, TexturesAreCountedAndAnEmptyArrayBindsNothing) {
  o3dxEffect* effect = MaterialEffect();
  ASSERT_NE(effect, nullptr);
  std::vector<uint8_t> bytes =
      MakeBlock({{"m_texture", Kind::kTexture, Zeros(8)}, {"m_textures", Kind::kTextureArray, TextureArray(2)}});
  MaterialParamBlock block(bytes.data(), bytes.size());
  o3dTexture* one = Texture();
  o3dTexture* two = Texture();
  // The starting count is read instead of assumed, and the later checks are relative to it. It
  // serves for both textures, which are created alike.
  const int32_t base = one->RefCount();
  block.SetTexture(0, one);
  block.SetTexture(0, one);  // the same texture takes no second reference
  EXPECT_EQ(one->RefCount(), base + 1);
  block.SetTexture(0, two);
  EXPECT_EQ(one->RefCount(), base);
  EXPECT_EQ(two->RefCount(), base + 1);
  // Each array element counts for itself, even when both hold the same texture, so one goes up by
  // two.
  block.SetTextureArrayElement(0, 0, one);
  block.SetTextureArrayElement(0, 1, one);
  EXPECT_EQ(one->RefCount(), base + 2);
  EXPECT_EQ(block.GetTextureArrayElement(0, 1), one);
  // Applying adds the effect's references to the block's. Afterwards one is at base + 4, from two
  // elements on each side, and two is at base + 2. ReleaseTextures then takes away the block's
  // share.
  block.ApplyByName(effect);
  EXPECT_EQ(Object(effect, "m_textures", 0), one);
  EXPECT_EQ(Object(effect, "m_textures", 1), one);
  EXPECT_EQ(Object(effect, "m_textures", 2), nullptr);
  block.ReleaseTextures();
  EXPECT_EQ(one->RefCount(), base + 2);  // the effect's bindings
  EXPECT_EQ(two->RefCount(), base + 1);
  EXPECT_EQ(block.GetTexture(0), nullptr);

  std::vector<uint8_t> empty = MakeBlock({{"m_textures", Kind::kTextureArray, TextureArray(0)}});
  ASSERT_TRUE(MaterialParamBlock::Check(empty.data(), empty.size(), nullptr));
  // An array of no textures clears all three elements instead of leaving the earlier bindings,
  // which returns the effect's two references to one.
  MaterialParamBlock(empty.data(), empty.size()).ApplyByName(effect);
  for (uint32_t e = 0; e < 3; ++e) EXPECT_EQ(Object(effect, "m_textures", e), nullptr) << e;
  EXPECT_EQ(one->RefCount(), base);
}

// A single record that names a local parameter with the material flag is enough: m_flag carries
// the first case although m_int has no flag. Unflagged, global and unknown names don't count, and
// neither does an empty list.
TEST_F(MaterialParamBlockTest, AcceptsOnlyLocalParametersSettableByMaterials) {
  o3dxEffect* effect = MaterialEffect();
  ASSERT_NE(effect, nullptr);
  struct Case {
    std::vector<Entry> entries;
    bool accepted;
  } cases[] = {
      {{{"m_int", Kind::kInt, Zeros(4)}, {"m_flag", Kind::kValue, Zeros(4)}}, true},
      {{{"m_int", Kind::kInt, Zeros(4)}, {"m_vec4", Kind::kVector, Zeros(16)}}, false},
      {{{"gShared", Kind::kInt, Zeros(4)}, {"m_missing", Kind::kInt, Zeros(4)}}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = MakeBlock(c.entries);
    EXPECT_EQ(MaterialParamBlock(bytes.data(), bytes.size()).Accepts(effect), c.accepted);
    // Without the 9 header bytes the records come first, so an offset shrinks by 9. With two
    // records the first value moves from 21 to 12.
    std::vector<uint8_t> set(bytes.begin() + MaterialParamBlock::kHeaderBytes, bytes.end());
    const uint32_t count = bytes[8];
    // The same records as a bare set: offsets count from the records.
    for (uint32_t i = 0; i < count; ++i) {
      uint16_t offset;
      std::memcpy(&offset, &set[i * 6 + 4], 2);
      offset = static_cast<uint16_t>(offset - MaterialParamBlock::kHeaderBytes);
      std::memcpy(&set[i * 6 + 4], &offset, 2);
    }
    // The empty case gets here with a count and size of 0. Check has to pass it as sound, and
    // Accepts is what turns it down.
    ASSERT_TRUE(MaterialParameterSet::Check(set.data(), count, set.size(), nullptr));
    EXPECT_EQ(MaterialParameterSet(set.data(), count, set.size()).Accepts(effect), c.accepted);
  }
}

TEST_F(MaterialParamBlockTest, ParameterSetAppliesByNameAndAnswersItsFirstValueRecord) {
  o3dxEffect* effect = MaterialEffect();
  ASSERT_NE(effect, nullptr);
  // Records {name, kind, offset} then values, offsets from the first record.
  std::vector<uint8_t> set(4 * 6);
  // Appends a value and points record i at it. The 24 bytes of the four records exist from the
  // start, so the values land at 24, 28, 32 and 36.
  auto add = [&](int i, const char* name, uint16_t kind, int32_t value) {
    const uint16_t record[3] = {Symbol(name), kind, static_cast<uint16_t>(set.size())};
    std::memcpy(&set[i * 6], record, 6);
    const std::vector<uint8_t> bytes = Bytes<int32_t>({value});
    set.insert(set.end(), bytes.begin(), bytes.end());
  };
  add(0, "pRenderLayer", Kind::kInt, 3);
  add(1, "pRenderLayer", Kind::kValue, 11);
  add(2, "pRenderLayer", Kind::kValue, 30);
  add(3, "m_int", Kind::kValue, 42);
  ASSERT_TRUE(MaterialParameterSet::Check(set.data(), 4, set.size(), nullptr));
  MaterialParameterSet parameters(set.data(), 4, set.size());
  int32_t out = 0;
  // The kInt record with 3 has the right name but is passed over. The first kValue record answers,
  // so the result is 11 and not 30.
  EXPECT_TRUE(parameters.GetInt(&out, Symbol("pRenderLayer")));
  EXPECT_EQ(out, 11);
  EXPECT_FALSE(parameters.GetInt(&out, Symbol("m_missing")));
  parameters.Apply(effect);
  EXPECT_EQ(Int(effect, "m_int"), 42);
}

// Without the fixture, the test acquires the symbol table itself before MakeBlock interns a name,
// and releases it after the last block is built.
TEST(MaterialParamBlockCheckTest, BlocksFromOutsideAreCheckedBeforeUse) {
  ASSERT_NE(oSymbolTable::Acquire(), nullptr);
  const std::vector<uint8_t> good = MakeBlock(EveryKind());
  ASSERT_TRUE(MaterialParamBlock::Check(good.data(), good.size(), nullptr));
  const size_t records = MaterialParamBlock::kHeaderBytes;
  // Of a record's three 16-bit fields, the offset starts at byte 4 and the kind at byte 2.
  auto setOffset = [&](std::vector<uint8_t>& b, size_t record, uint16_t offset) {
    std::memcpy(&b[records + record * 6 + 4], &offset, 2);
  };
  auto setKind = [&](std::vector<uint8_t>& b, size_t record, uint16_t kind) {
    std::memcpy(&b[records + record * 6 + 2], &kind, 2);
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> block;
    const char* message;  // a part of the message, or null when sound
  };
  std::vector<Case> cases;
  cases.push_back({"short header", std::vector<uint8_t>(good.begin(), good.begin() + 8), "shorter than its header"});
  {
    // 9 + 66 - 1 = 74 bytes: the header promises eleven records and the last one lacks a byte.
    std::vector<uint8_t> b(good.begin(), good.begin() + 9 + 6 * 11 - 1);
    cases.push_back({"records cut", b, "records past the end"});
  }
  {
    std::vector<uint8_t> b = good;
    // Kinds run from 0 to 8. Raising the last record keeps the kinds in ascending order, so the
    // kind itself is what Check has to report.
    setKind(b, 10, 9);
    cases.push_back({"unknown kind", b, "unknown kind 9"});
  }
  {
    std::vector<uint8_t> b = good;
    setKind(b, 0, 1);  // the first two records swap kinds
    // Kinds 0 and 1 still have one record each, so the header's first-record bytes stay right and
    // the order alone is wrong.
    setKind(b, 1, 0);
    cases.push_back({"kind order", b, "out of kind order"});
  }
  {
    std::vector<uint8_t> b = good;
    // Byte 4 goes from 5 to 6, while the first int is still record 5.
    b[4] = static_cast<uint8_t>(b[4] + 1);
    cases.push_back({"first record", b, "first record of kind 5"});
  }
  {
    std::vector<uint8_t> b = good;
    // The offset is 15, inside the record table, which runs from 9 to 75.
    setOffset(b, 3, static_cast<uint16_t>(records + 6));
    cases.push_back({"value over the records", b, "outside the values"});
  }
  {
    std::vector<uint8_t> b = good;
    setOffset(b, 0, static_cast<uint16_t>(b.size() - 63));  // the matrix one byte short
    cases.push_back({"matrix past the end", b, "past the end"});
  }
  {
    std::vector<uint8_t> b = good;
    setOffset(b, 0, static_cast<uint16_t>(b.size()));
    cases.push_back({"value at the end", b, "outside the values"});
    // Plain values may share their bytes.
    std::vector<uint8_t> shared = good;
    std::memcpy(&shared[records + 1 * 6 + 4], &shared[records + 2 * 6 + 4], 2);
    cases.push_back({"two vectors sharing a value", shared, nullptr});
  }
  {
    std::vector<uint8_t> b = MakeBlock({{"m_textures", Kind::kTextureArray, TextureArray(2)}});
    // The sound block has 9 + 6 + 17 = 32 bytes. In the remaining 31 the count byte still promises
    // two whole pointers.
    b.pop_back();
    cases.push_back({"array count past the end", b, "past the end"});
    std::vector<uint8_t> c = MakeBlock({{"m_textures", Kind::kTextureArray, TextureArray(2)}});
    // One nonzero byte is enough, here the last of the second pointer and in the next case the
    // first of a lone texture.
    c.back() = 1;
    cases.push_back({"texture pointer in the file", c, "texture pointer"});
    std::vector<uint8_t> d = MakeBlock({{"m_texture", Kind::kTexture, Zeros(8)}});
    d[d.size() - 8] = 0x10;
    cases.push_back({"texture pointer in the file", d, "texture pointer"});
  }
  {
    // Records 4 (texture) and 5 (int): the int moved into the pointer.
    std::vector<uint8_t> b = good;
    uint16_t texture;
    std::memcpy(&texture, &b[records + 4 * 6 + 4], 2);
    ASSERT_EQ(b[records + 4 * 6 + 2], Kind::kTexture);
    // The int would cover bytes 2 to 5 of the 8-byte pointer, so setting it would alter the
    // pointer. Sharing bytes is allowed for plain values, not for textures.
    setOffset(b, 5, static_cast<uint16_t>(texture + 2));
    cases.push_back({"int over a texture", b, "overlaps the textures of record 4"});
  }
  // The value is the count byte alone, the last of 16 bytes, and a count of 0 asks for nothing
  // after it.
  cases.push_back(
      {"empty array at the end", MakeBlock({{"m_textures", Kind::kTextureArray, TextureArray(0)}}), nullptr});
  cases.push_back({"no records", MakeBlock({}), nullptr});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_EQ(MaterialParamBlock::Check(c.block.data(), c.block.size(), &error), c.message == nullptr);
    // A null message means the block has to pass. Otherwise the text is searched for a part, so
    // the rest of the wording may change.
    if (c.message != nullptr) {
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
  }
  oSymbolTable::ReleaseGlobal();
}

}  // namespace
}  // namespace material_param_block_test
