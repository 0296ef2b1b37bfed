// The argument records of the server admin methods on the wire: field
// order, the optional references, double transforms through quaternions,
// pre-allocation completeness and array counts that cannot fit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/replication/server_admin_records.h"
#include "src/core/serialisation/type_id.h"

namespace {

// A stream over words with an error sink that keeps what it is told.
class TestStream final : public oBitStream, public IStreamErrorSink {
 public:
  TestStream(uint32_t* words, uint32_t bits) : oBitStream(words, bits) {}
  explicit TestStream(oBitField& field) : oBitStream(field, 0) {}
  // Code that reads from the stream can ask it for an error sink and gets this object; a request
  // for any other interface gets null.
  void* FindInterface(InterfaceId id) override {
    return id == InterfaceIdOf<IStreamErrorSink>() ? static_cast<IStreamErrorSink*>(this) : nullptr;
  }
  void ReportError(const oStringA& message) override { errors.push_back(message.Text()); }
  std::vector<std::string> errors;
};

// Bits written by a callback, as words and a length.
struct Written {
  // `bits` is the exact length of what was written; `words` is rounded up to whole words and has a
  // spare one at the end.
  std::vector<uint32_t> words;
  uint32_t bits = 0;
};

template <class Fn>
Written Write(Fn write) {
  oBitField field;
  TestStream out(field);
  write(out);
  Written w;
  w.bits = out.Position();
  // The words are copied out because the field they live in ends with this function. The spare
  // zero word keeps the vector from being empty even when the callback writes nothing.
  w.words.assign(field.Words(), field.Words() + field.WordCount());
  w.words.push_back(0);
  return w;
}

template <class T>
Written Encode(const T& value) {
  return Write([&](oBitStream& s) { RemoteArgument<T>::Write(s, value); });
}

template <class T>
bool Decode(Written& w, T& value, std::vector<std::string>* errors = nullptr) {
  TestStream in(w.words.data(), w.bits);
  // Success means that the reader accepted the value and also used every bit, so a record that
  // leaves a tail unread fails too. The caller's error list is replaced, not added to, so its size
  // afterwards counts this call alone.
  const bool ok = RemoteArgument<T>::Read(in, value);
  if (errors != nullptr) *errors = in.errors;
  return ok && in.Position() == w.bits;
}

uint32_t FloatBits(float v) {
  uint32_t bits;
  // Comparing bit patterns checks the float exactly as it lies on the wire, with no rounding and
  // no special treatment of zero or NaN.
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

TEST(ServerAdminRecords, RotationVectorsBecomeRowsThroughAQuaternion) {
  const double pi = 3.14159265358979323846;
  struct Case {
    const char* name;
    oVector3d v;
    double rows[3][3];
  };
  // The vector's direction is the axis and its length the angle in radians. Each row is where an
  // axis ends up: a quarter turn about x takes y to z, so the second row is (0, 0, 1), and z to
  // minus y, so the third is (0, -1, 0). The first vector, at 1e-17, is below 2^-52, which is
  // about 2.2e-16.
  const Case cases[] = {
      {"shorter than 2^-52", {1e-17, 0.0, 0.0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
      {"half turn about z", {0.0, 0.0, pi}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}},
      {"quarter turn about x", {pi / 2, 0.0, 0.0}, {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoubleTransform t;
    t.frameKey = 0x0123456789ABCDEFull;
    // Row 3 is the position. The values are chosen so that a detour through float would show:
    // 1.5e12 would be rounded and 3.0e-300 would become zero. Negative zero equals zero under ==,
    // which is why the position is compared with memcmp below.
    t.matrix.rows[3][0] = 1.5e12;
    t.matrix.rows[3][1] = -0.0;
    t.matrix.rows[3][2] = 3.0e-300;
    // The wire form is built by hand as seven 64-bit values: the key, three positions and three
    // rotation components. This tests the reader against the layout itself rather than against its
    // own writer.
    const Written w = Write([&](oBitStream& s) {
      s.SetPendingWidth(64).WriteUInt64(t.frameKey);
      for (int i = 0; i < 3; ++i) {
        uint64_t bits;
        std::memcpy(&bits, &t.matrix.rows[3][i], sizeof bits);
        s.SetPendingWidth(64).WriteUInt64(bits);
      }
      for (double r : {c.v.x, c.v.y, c.v.z}) {
        uint64_t bits;
        std::memcpy(&bits, &r, sizeof bits);
        s.SetPendingWidth(64).WriteUInt64(bits);
      }
    });
    Written copy = w;
    DoubleTransform read;
    ASSERT_TRUE(Decode(copy, read));
    EXPECT_EQ(read.frameKey, t.frameKey);
    for (int i = 0; i < 3; ++i) {
      // The position must come through bit for bit, while the rotation is computed from the vector
      // and so gets a small tolerance.
      EXPECT_EQ(std::memcmp(&read.matrix.rows[3][i], &t.matrix.rows[3][i], sizeof(double)), 0) << i;
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(read.matrix.rows[i][j], c.rows[i][j], 1e-15) << i << "," << j;
    }
    if (c.v.x == 1e-17) {
      // Exactly the identity, not a rotation of 1e-17.
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) EXPECT_EQ(read.matrix.rows[i][j], i == j ? 1.0 : 0.0);
      }
    }
    // Written again, the transform keeps its key and position exactly.
    Written again = Encode(read);
    DoubleTransform twice;
    ASSERT_TRUE(Decode(again, twice));
    EXPECT_EQ(twice.frameKey, t.frameKey);
    EXPECT_EQ(std::memcmp(twice.matrix.rows[3], read.matrix.rows[3], 3 * sizeof(double)), 0);
    for (int i = 0; i < 3; ++i) {
      // Encoding has to turn the matrix back into a vector, hence the wider tolerance. Matrices
      // are compared rather than vectors because a half turn about z and one about minus z are the
      // same rotation.
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(twice.matrix.rows[i][j], read.matrix.rows[i][j], 1e-12);
    }
  }
}

TEST(ServerAdminRecords, FiniteTransformsLookAtTheTwelveUsedValuesOnly) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  DoubleTransform fresh;
  EXPECT_FALSE(IsFiniteTransformD(fresh)) << "a new transform has a NaN position";
  struct Case {
    const char* name;
    int row, column;
    double value;
    bool finite;
  };
  const Case cases[] = {
      {"a placed transform", 3, 0, 0.0, true},
      {"NaN in the position row", 3, 2, nan, false},
      {"infinity in a rotation row", 1, 1, -inf, false},
      {"the fourth value of a rotation row is not used", 0, 3, nan, true},
      {"negative zero", 2, 2, -0.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoubleTransform t;
    // A new transform has a NaN position, so the position is filled in first. Otherwise each case
    // would be non-finite whatever value it plants.
    t.matrix.rows[3][0] = t.matrix.rows[3][1] = t.matrix.rows[3][2] = 1.0;
    t.matrix.rows[c.row][c.column] = c.value;
    EXPECT_EQ(IsFiniteTransformD(t), c.finite);
  }
}

TEST(ServerAdminRecords, ClaimInfoTravelsInItsWireOrder) {
  // The fields get values that differ from one another, so two fields swapped on the wire cannot
  // go unnoticed. Those with the top bit set also show that all 64 bits travel.
  IslandClaimInfo info;
  info.a = 1.5f;
  info.b = -2.0f;
  info.c = 1e30f;
  info.d = 0.25f;
  info.e = 0xE0E0E0E0E0E0E0E0ull;
  info.f = 6;
  info.g = 7;
  info.h = 0x8000000000000008ull;
  info.i = true;
  info.j = false;
  Written w = Encode(info);
  // The record has no optional or variable part, so its minimum size is also its exact size.
  ASSERT_EQ(w.bits, RemoteArgument<IslandClaimInfo>::kMinimumBits);
  // a, b, c, f, g, i, d, h, j, e.
  TestStream in(w.words.data(), w.bits);
  // Plain reads in the expected order catch a mistake that a round trip cannot: if writer and
  // reader both swapped the same two fields, the decoded record would still match.
  EXPECT_EQ(in.SetPendingWidth(32).ReadUInt32(), FloatBits(1.5f));
  EXPECT_EQ(in.SetPendingWidth(32).ReadUInt32(), FloatBits(-2.0f));
  EXPECT_EQ(in.SetPendingWidth(32).ReadUInt32(), FloatBits(1e30f));
  EXPECT_EQ(in.SetPendingWidth(64).ReadUInt64(), 6u);
  EXPECT_EQ(in.SetPendingWidth(64).ReadUInt64(), 7u);
  EXPECT_TRUE(in.ReadBool());
  EXPECT_EQ(in.SetPendingWidth(32).ReadUInt32(), FloatBits(0.25f));
  EXPECT_EQ(in.SetPendingWidth(64).ReadUInt64(), 0x8000000000000008ull);
  EXPECT_FALSE(in.ReadBool());
  EXPECT_EQ(in.SetPendingWidth(64).ReadUInt64(), 0xE0E0E0E0E0E0E0E0ull);
  IslandClaimInfo back;
  ASSERT_TRUE(Decode(w, back));
  // Compares a, b, c and d in one go, which relies on the four floats being declared next to each
  // other.
  EXPECT_EQ(std::memcmp(&back.a, &info.a, 4 * sizeof(float)), 0);
  EXPECT_EQ(back.e, info.e);
  EXPECT_EQ(back.h, info.h);
  EXPECT_TRUE(back.i);
  EXPECT_FALSE(back.j);
}

TEST(ServerAdminRecords, ReferencesAreWrittenOnlyWhenSet) {
  IslandClaimObject none;
  none.id = 9;
  none.name = "Wake";
  none.flag = true;
  none.s = 11;
  IslandClaimObject with = none;
  with.ref = 0x44;
  with.refSlot = 3;
  Written w0 = Encode(none);
  Written w1 = Encode(with);
  // The difference is exactly the two reference fields, so whatever marks their presence takes the
  // same room in both encodings.
  EXPECT_EQ(w1.bits - w0.bits, 96u);
  IslandClaimObject back;
  // Starting from 5 shows that reading a record without a reference sets both fields to zero
  // instead of leaving the old values.
  back.ref = 5;
  back.refSlot = 5;
  ASSERT_TRUE(Decode(w0, back));
  EXPECT_EQ(back.ref, 0u);
  EXPECT_EQ(back.refSlot, 0u);
  EXPECT_EQ(back.id, 9u);
  EXPECT_STREQ(back.name.Text(), "Wake");
  EXPECT_TRUE(back.flag);
  EXPECT_EQ(back.s, 11u);
  ASSERT_TRUE(Decode(w1, back));
  EXPECT_EQ(back.ref, 0x44u);
  EXPECT_EQ(back.refSlot, 3u);

  AllocationSlotRecord slot;
  slot.group = 77;
  slot.name = "DockingBays";
  slot.p = 1;
  slot.q = 2;
  slot.flag = true;
  Written ws = Encode(slot);
  AllocationSlotRecord slotBack;
  // Set beforehand for the same reason: the decoded slot carries no reference, so this 1 must be
  // cleared.
  slotBack.ref = 1;
  ASSERT_TRUE(Decode(ws, slotBack));
  EXPECT_EQ(slotBack.ref, 0u);
  EXPECT_EQ(slotBack.group, 77u);
  EXPECT_STREQ(slotBack.name.Text(), "DockingBays");
  EXPECT_FALSE(slotBack.first);
  EXPECT_TRUE(slotBack.flag);
}

TEST(ServerAdminRecords, PreallocationRecordsAndTheirCompleteness) {
  const PreallocationRecord empty;
  // The default group id has all bits set, and a record in that state does not count as complete.
  EXPECT_EQ(empty.groupId, ~0ull);
  EXPECT_FALSE(empty.IsComplete());
  struct Case {
    const char* name;
    PreallocationRecord record;
    bool complete;
  };
  const std::vector<uint8_t> bays{1, 2, 255};
  // Each incomplete case departs from the first one in a single respect. What was granted must
  // reach what was requested, so 3 for 2 passes and 1 for 2 does not; 0 for 0 fails as well,
  // because something must have been requested.
  const Case cases[] = {
      {"complete", PreallocationRecord(5, oStringA("DockingBays"), bays, 2, 2, true), true},
      {"more granted than requested", PreallocationRecord(5, oStringA("DockingBays"), bays, 2, 3, false), true},
      {"group 0", PreallocationRecord(0, oStringA("DockingBays"), bays, 2, 2, false), false},
      {"no name", PreallocationRecord(5, oStringA(), bays, 2, 2, false), false},
      {"no data", PreallocationRecord(5, oStringA("DockingBays"), {}, 2, 2, false), false},
      {"nothing requested", PreallocationRecord(5, oStringA("DockingBays"), bays, 0, 0, false), false},
      {"less granted", PreallocationRecord(5, oStringA("DockingBays"), bays, 2, 1, false), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.record.IsComplete(), c.complete);
    // Incomplete records have to survive the wire too. Reading does not judge completeness, so the
    // receiver can work out the same answer from the fields.
    Written w = Encode(c.record);
    PreallocationRecord back;
    ASSERT_TRUE(Decode(w, back));
    EXPECT_EQ(back.groupId, c.record.groupId);
    EXPECT_STREQ(back.name.Text(), c.record.name.Text());
    EXPECT_EQ(back.data, c.record.data);
    EXPECT_EQ(back.requested, c.record.requested);
    EXPECT_EQ(back.granted, c.record.granted);
    EXPECT_EQ(back.withMachine, c.record.withMachine);
    EXPECT_EQ(back.IsComplete(), c.complete);
  }
}

TEST(ServerAdminRecords, MissionRecordsRoundTrip) {
  // The empty second list sits between filled fields, so a count of zero must not disturb what is
  // read after it.
  MissionItemRecord mission{{1, 2}, {}, oStringA("Deliver"), 40};
  Written w = Encode(mission);
  MissionItemRecord back;
  ASSERT_TRUE(Decode(w, back));
  EXPECT_EQ(back.first, mission.first);
  EXPECT_TRUE(back.second.empty());
  EXPECT_STREQ(back.name.Text(), "Deliver");
  EXPECT_EQ(back.value, 40u);

  ItemRecordA item;
  item.a = -3;
  item.text = "Gold";
  item.b = ~0ull;
  // The smallest 64-bit value and the largest 16-bit one show that neither sign nor width is lost.
  item.c[2] = INT64_MIN;
  item.d[0] = 65535;
  Written wa = Encode(item);
  // The number for `a`, the text's length and its four characters, then `b`, three 64-bit and
  // three 16-bit values: 32 + 32 + 32 + 64 + 192 + 48 = 400 bits. No terminator is sent for the
  // text.
  EXPECT_EQ(wa.bits, 32u + 32u + 4u * 8u + 64u + 3u * 64u + 3u * 16u);
  ItemRecordA itemBack;
  ASSERT_TRUE(Decode(wa, itemBack));
  EXPECT_EQ(itemBack.a, -3);
  EXPECT_STREQ(itemBack.text.Text(), "Gold");
  EXPECT_EQ(itemBack.b, ~0ull);
  EXPECT_EQ(itemBack.c[2], INT64_MIN);
  EXPECT_EQ(itemBack.d[0], 65535);
}

TEST(ServerAdminRecords, ItemListsRoundTripAndAnEmptyListIsItsHeaderAlone) {
  ListedItemRecord item;
  item.first = {7};
  item.second = {1, 2, 3};
  item.name = "Gold";
  item.value = 12;
  item.kind = 65535;
  item.text = "t";
  // Three bits with only the middle one set, a length that does not fill a word.
  item.bits.Resize(3);
  item.bits.Words()[0] = 2;
  NamedItemList named;
  named.name = "cargo";
  // A default item follows the filled one, so the reader must cope with a record whose lists are
  // empty, and must not carry anything over from the item before.
  named.items = {item, ListedItemRecord{}};
  IdItemList byId;
  byId.id = ~0ull;
  byId.items = {item};
  Written wn = Encode(named);
  Written wi = Encode(byId);
  NamedItemList namedBack;
  IdItemList byIdBack;
  ASSERT_TRUE(Decode(wn, namedBack));
  ASSERT_TRUE(Decode(wi, byIdBack));
  EXPECT_STREQ(namedBack.name.Text(), "cargo");
  ASSERT_EQ(namedBack.items.size(), 2u);
  EXPECT_EQ(byIdBack.id, ~0ull);
  ASSERT_EQ(byIdBack.items.size(), 1u);
  // The same item went through both kinds of list, so one set of checks covers the two.
  for (const ListedItemRecord* back : {&namedBack.items[0], &byIdBack.items[0]}) {
    EXPECT_EQ(back->first, item.first);
    EXPECT_EQ(back->second, item.second);
    EXPECT_STREQ(back->name.Text(), "Gold");
    EXPECT_EQ(back->value, 12u);
    EXPECT_EQ(back->kind, 65535);
    EXPECT_STREQ(back->text.Text(), "t");
    EXPECT_EQ(back->bits, item.bits);
  }
  EXPECT_TRUE(namedBack.items[1].first.empty());
  // An empty named list: the name and a count of none.
  Written empty = Encode(NamedItemList{});
  EXPECT_EQ(empty.bits, Encode(oStringA()).bits + Encode(std::vector<ListedItemRecord>{}).bits);
  // A list whose count its bits cannot hold is refused.
  Written over = Write([](oBitStream& s) {
    // A valid id and then a count of 1000 with no items behind it: the reader gets past the id and
    // must stop at the count with a single error.
    RemoteArgument<uint64_t>::Write(s, 5);
    WriteArgumentCount(s, 1000);
  });
  std::vector<std::string> errors;
  EXPECT_FALSE(Decode(over, byIdBack, &errors));
  EXPECT_EQ(errors.size(), 1u);
}

TEST(ServerAdminRecords, ArrayCountsThatCannotFitAreRefusedBeforeAnythingIsReserved) {
  // A count of a million claim records in a few hundred bits.
  Written w = Write([](oBitStream& s) {
    WriteArgumentCount(s, 1000000);
    // One real record follows the count, so the stream is not simply empty. The refusal has to
    // come from comparing the count with the bits that are left, and the error names the count.
    RemoteArgument<IslandClaimInfo>::Write(s, IslandClaimInfo{});
  });
  std::vector<IslandClaimInfo> claims;
  std::vector<std::string> errors;
  EXPECT_FALSE(Decode(w, claims, &errors));
  EXPECT_TRUE(claims.empty());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("1000000"), std::string::npos);

  // Two records fit exactly; a third would not.
  std::vector<IslandClaimObject> two(2);
  Written fits = Encode(two);
  std::vector<IslandClaimObject> back;
  EXPECT_TRUE(Decode(fits, back));
  EXPECT_EQ(back.size(), 2u);
  Written over = Write([](oBitStream& s) {
    // The bits are those of two records but the count says three. The single error expected below
    // is from this decode alone, since Decode replaces the list that the earlier failure filled.
    WriteArgumentCount(s, 3);
    for (int i = 0; i < 2; ++i) RemoteArgument<IslandClaimObject>::Write(s, IslandClaimObject{});
  });
  EXPECT_FALSE(Decode(over, back, &errors));
  EXPECT_EQ(errors.size(), 1u);
}

}  // namespace
