/*
 * Writes group containers into a bit stream, reads them back and compares the result, for member
 * arrays, role lists and keyed texts. Written captures the bits a lambda produces, and a second
 * stream over the same words feeds the matching Read function, which returns nullptr on success or
 * a text giving the reason for refusal. Some streams are put together by hand to hold what a
 * container would not produce, such as a repeated key or a count over the limit. The last test
 * drives the same formats through the replicated variables, where reading and applying are
 * separate steps.
 */
#include "game/ai_groups/group_containers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/core/serialisation/bit_stream.h"

namespace group_containers_test {

GroupMemberRecord Member(const char* ship, const char* role, int32_t entry, int32_t slot, MemberTask task,
                         MemberStatus status, bool optional, bool placed, bool fromPrototype, bool customise) {
  GroupMemberRecord r;
  r.shipName = oStringA(ship);
  r.role = oStringA(role);
  r.entryIndex = entry;
  r.formationSlot = slot;
  r.task = task;
  r.status = status;
  r.optional = optional;
  r.placed = placed;
  r.fromPrototype = fromPrototype;
  r.needsCustomising = customise;
  return r;
}

oArray<oStringA> Texts(const std::vector<const char*>& texts) {
  oArray<oStringA> out;
  for (const char* t : texts) out.Append(oStringA(t));
  return out;
}

// The words start at zero, so bits after the written ones are the same in any two wires and whole
// words can be compared. It also means a stream given a length beyond bits reads zeros there, as
// long as it stays within the 16384 bits of the buffer.
struct Wire {
  uint32_t words[512] = {};
  uint32_t bits = 0;
};

// The stream takes its size in bits, hence the byte size times 8. Its position after the write is
// the exact length of the message, which the readers need to know where the data ends. The wire is
// returned by value, so each reading stream must be built on the caller's copy.
template <class Write>
Wire Written(Write write) {
  Wire wire;
  oBitStream stream(wire.words, sizeof(wire.words) * 8);
  write(stream);
  wire.bits = stream.Position();
  return wire;
}

TEST(GroupContainers, MembersTravelFieldByFieldAndAnEmptyArrayIsItsCountAlone) {
  GroupMemberArray members;
  members.Append(Member("StandInCarrier", "Capital", -1, -1, MemberTask::kUnallocated, MemberStatus::kFlying, false,
                        false, false, false));
  members.Append(Member("StandInFighter", "Escort", 3, 2, MemberTask::kAttack, MemberStatus::kJumpingRequested, true,
                        true, true, true));
  members.Append(Member("", "", 0, 0, MemberTask::kFormation, MemberStatus::kDead, false, true, false, true));
  Wire wire = Written([&](oBitStream& s) { GroupContainers::WriteMembers(s, members); });
  GroupMemberArray read;
  // The target already holds a record, so the count of 3 further down shows that a read replaces
  // the old contents and does not append to them.
  read.Append(Member("old", "old", 9, 9, MemberTask::kAttack, MemberStatus::kFlying, true, true, true, true));
  oBitStream in(wire.words, wire.bits);
  ASSERT_EQ(GroupContainers::ReadMembers(in, &read), nullptr);
  // The reader must stop exactly where the writer did; anything that follows in the same stream
  // would otherwise be read from the wrong bit.
  EXPECT_EQ(in.Position(), wire.bits);
  EXPECT_TRUE(GroupContainers::MembersEqual(read, members));
  ASSERT_EQ(read.Count(), 3u);
  EXPECT_STREQ(read[1].shipName.Text(), "StandInFighter");
  EXPECT_EQ(read[1].entryIndex, 3);
  EXPECT_EQ(read[1].status, MemberStatus::kJumpingRequested);
  EXPECT_EQ(read[0].entryIndex, -1);
  // A record that differs in one flag makes the arrays unequal.
  read[2].needsCustomising = false;
  EXPECT_FALSE(GroupContainers::MembersEqual(read, members));

  Wire empty = Written([](oBitStream& s) { GroupContainers::WriteMembers(s, GroupMemberArray()); });
  Wire count = Written([](oBitStream& s) { s.ApplyFlag(oBitStream::kCompact).WriteUInt32(0); });
  // Equal length and an equal first word show that nothing but the compact count of 0 was written.
  EXPECT_EQ(empty.bits, count.bits);
  EXPECT_EQ(empty.words[0], count.words[0]);
}

TEST(GroupContainers, RoleListsKeepTheirOrderWithinAListAndCompareByRole) {
  GroupRoleLists lists;
  lists.Insert(oStringA("Escort"), Texts({"Lead", "Capital"}));
  lists.Insert(oStringA("Lone"), Texts({}));
  Wire wire = Written([&](oBitStream& s) { GroupContainers::WriteRoleLists(s, lists); });
  GroupRoleLists read;
  oBitStream in(wire.words, wire.bits);
  ASSERT_EQ(GroupContainers::ReadRoleLists(in, &read), nullptr);
  EXPECT_TRUE(GroupContainers::RoleListsEqual(read, lists));
  ASSERT_NE(read.Find(oStringA("Lone")), nullptr);
  EXPECT_EQ(read.Find(oStringA("Lone"))->value.Count(), 0u);
  // Role names are looked up with their case, so "escort" does not find "Escort".
  EXPECT_EQ(read.Find(oStringA("escort")), nullptr);

  // A role with an empty list travels as its name and a count of 0.
  GroupRoleLists lone;
  lone.Insert(oStringA("Lone"), Texts({}));
  Wire loneWire = Written([&](oBitStream& s) { GroupContainers::WriteRoleLists(s, lone); });
  Wire expected = Written([](oBitStream& s) {
    s.ApplyFlag(oBitStream::kCompact).WriteUInt32(1);
    s.WriteString(oStringA("Lone"));
    s.ApplyFlag(oBitStream::kCompact).WriteUInt32(0);
  });
  ASSERT_EQ(loneWire.bits, expected.bits);
  // The condition takes in a last word that is only partly filled: 40 bits would compare words 0
  // and 1. The unused bits of that word are zero on both sides.
  for (uint32_t i = 0; i * 32 < expected.bits; ++i) EXPECT_EQ(loneWire.words[i], expected.words[i]) << i;

  GroupRoleLists reordered;
  // The order of texts within a role carries meaning, so swapping two of them makes the lists
  // unequal, whereas the order of the roles themselves does not count.
  reordered.Insert(oStringA("Escort"), Texts({"Capital", "Lead"}));
  reordered.Insert(oStringA("Lone"), Texts({}));
  EXPECT_FALSE(GroupContainers::RoleListsEqual(reordered, lists));
  // The same entries in another bucket order are equal.
  GroupRoleLists rebucketed;
  rebucketed.Insert(oStringA("Lone"), Texts({}));
  rebucketed.Insert(oStringA("Escort"), Texts({"Lead", "Capital"}));
  rebucketed.Rehash(23);
  EXPECT_TRUE(GroupContainers::RoleListsEqual(rebucketed, lists));
  GroupRoleLists copy;
  GroupContainers::CopyRoleLists(lists, &copy);
  EXPECT_EQ(copy.BucketCount(), 17u);
  EXPECT_TRUE(GroupContainers::RoleListsEqual(copy, lists));
}

TEST(GroupContainers, AKeyedTextReceivedTwiceKeepsItsFirstText) {
  Wire wire = Written([](oBitStream& s) {
    s.ApplyFlag(oBitStream::kCompact).WriteUInt32(3);
    // The message is built by hand because a map cannot hold key 0 twice. Three entries are
    // announced and all three must be consumed, yet two remain: the later "Capital" for key 0 is
    // read and dropped.
    for (auto [key, text] : {std::pair<uint32_t, const char*>{0, "Escort"}, {1, "Lead"}, {0, "Capital"}}) {
      s.WriteUInt32(key);
      s.WriteString(oStringA(text));
    }
  });
  GroupKeyedTexts read;
  oBitStream in(wire.words, wire.bits);
  ASSERT_EQ(GroupContainers::ReadKeyedTexts(in, &read), nullptr);
  EXPECT_EQ(read.Count(), 2u);
  EXPECT_STREQ(read.Find(0)->value.Text(), "Escort");
  EXPECT_STREQ(read.Find(1)->value.Text(), "Lead");
  // Written again and read back, the map compares equal.
  Wire again = Written([&](oBitStream& s) { GroupContainers::WriteKeyedTexts(s, read); });
  GroupKeyedTexts back;
  oBitStream in2(again.words, again.bits);
  ASSERT_EQ(GroupContainers::ReadKeyedTexts(in2, &back), nullptr);
  EXPECT_TRUE(GroupContainers::KeyedTextsEqual(back, read));
  // Same keys and same count, but one text differs, so the comparison has to look at the values
  // too.
  back.Find(1)->value = oStringA("Capital");
  EXPECT_FALSE(GroupContainers::KeyedTextsEqual(back, read));
}

TEST(GroupContainers, PeersContainersOutsideTheBoundsAreRefusedAndTheOldOnesKept) {
  struct Case {
    const char* name;
    void (*write)(oBitStream&);
    const char* reason;
  };
  // Each row breaks one rule and names the reason it must give. The writer does not check limits
  // or enum ranges, which lets WriteMembers itself produce the messages with a bad status, a bad
  // task or an overlong name; the checks belong to the reader.
  const Case members[] = {
      {"257 members", [](oBitStream& s) { s.ApplyFlag(oBitStream::kCompact).WriteUInt32(257); },
       "more than 256 members"},
      {"more members than bits", [](oBitStream& s) { s.ApplyFlag(oBitStream::kCompact).WriteUInt32(200); },
       "more members than bits left"},
      {"status 6",
       [](oBitStream& s) {
         GroupMemberArray one;
         one.Append(
             Member("a", "b", 0, 0, MemberTask::kAttack, static_cast<MemberStatus>(6), false, false, false, false));
         GroupContainers::WriteMembers(s, one);
       },
       "a member's status is out of range"},
      {"task 3",
       [](oBitStream& s) {
         GroupMemberArray one;
         one.Append(
             Member("a", "b", 0, 0, static_cast<MemberTask>(3), MemberStatus::kFlying, false, false, false, false));
         GroupContainers::WriteMembers(s, one);
       },
       "a member's task is out of range"},
      {"a 257-byte ship name",
       [](oBitStream& s) {
         GroupMemberArray one;
         // One byte over the limit of 256. The temporary std::string lives until the end of the
         // whole statement, so its pointer stays valid while Member builds the record.
         one.Append(Member(std::string(257, 'x').c_str(), "b", 0, 0, MemberTask::kAttack, MemberStatus::kFlying, false,
                           false, false, false));
         GroupContainers::WriteMembers(s, one);
       },
       "a text is longer than 256 bytes"},
  };
  for (const Case& c : members) {
    SCOPED_TRACE(c.name);
    Wire wire = Written(c.write);
    // This record must survive the refusal, even when the fault shows up only after the count and
    // part of a member have been read. The reader therefore may not touch its target before the
    // whole message has passed.
    GroupMemberArray kept;
    kept.Append(
        Member("kept", "Lead", 0, 0, MemberTask::kUnallocated, MemberStatus::kFlying, false, false, false, false));
    // The 64 extra bits keep the stream from simply ending after the count. 200 members pass the
    // limit of 256 but not the 64 bits left. 257 would fail both checks, and the expected reason
    // shows that the limit is tested first.
    oBitStream in(wire.words, wire.bits + 64);
    const char* reason = GroupContainers::ReadMembers(in, &kept);
    ASSERT_NE(reason, nullptr);
    EXPECT_STREQ(reason, c.reason);
    ASSERT_EQ(kept.Count(), 1u);
    EXPECT_STREQ(kept[0].shipName.Text(), "kept");
  }
  const Case maps[] = {
      {"65 roles", [](oBitStream& s) { s.ApplyFlag(oBitStream::kCompact).WriteUInt32(65); }, "more than 64 roles"},
      {"65 texts of a role",
       [](oBitStream& s) {
         s.ApplyFlag(oBitStream::kCompact).WriteUInt32(1);
         s.WriteString(oStringA("Escort"));
         s.ApplyFlag(oBitStream::kCompact).WriteUInt32(65);
       },
       "a role lists more than 64 texts"},
      {"a text past the stream",
       [](oBitStream& s) {
         // One role is announced, then a text length of 200 with no text behind it. That is within
         // 256 bytes, but it needs 1600 bits and only the 40 added below are left.
         s.ApplyFlag(oBitStream::kCompact).WriteUInt32(1);
         s.WriteUInt32(200);
       },
       "a text runs past the stream"},
  };
  for (const Case& c : maps) {
    SCOPED_TRACE(c.name);
    Wire wire = Written(c.write);
    GroupRoleLists kept;
    kept.Insert(oStringA("Kept"), Texts({"A"}));
    oBitStream in(wire.words, wire.bits + 40);
    const char* reason = GroupContainers::ReadRoleLists(in, &kept);
    ASSERT_NE(reason, nullptr);
    EXPECT_STREQ(reason, c.reason);
    EXPECT_NE(kept.Find(oStringA("Kept")), nullptr);
  }
  Wire many = Written([](oBitStream& s) { s.ApplyFlag(oBitStream::kCompact).WriteUInt32(65); });
  GroupKeyedTexts texts;
  // With 4000 bits to spare, 65 entries cannot be refused for outnumbering the bits left, so the
  // limit of 64 has to be what stops them.
  oBitStream in(many.words, many.bits + 4000);
  EXPECT_STREQ(GroupContainers::ReadKeyedTexts(in, &texts), "more than 64 keyed texts");
}

TEST(GroupContainers, TheReplicatedVariablesApplyAReadValueOnlyWhenTheLetterIsAppliedAndSnapshotByValue) {
  GroupKeyedTexts sent;
  sent.Insert(0, oStringA("Escort"));
  sent.Insert(2, oStringA("Lead"));
  auto out = MakeGroupKeyedTextsVariable(&sent);
  EXPECT_STREQ(out->TypeName(), "oHashMap<uint32, oStringA>");
  EXPECT_FALSE(out->IsFixedSize());
  Wire wire = Written([&](oBitStream& s) { out->Write(s); });
  GroupKeyedTexts got;
  auto in = MakeGroupKeyedTextsVariable(&got);
  oBitStream stream(wire.words, wire.bits);
  // Reading decodes into the pending value alone. The container behind the variable stays empty
  // until Apply, so a message can be read in full before any of it takes effect.
  ReplRef<PendingValue> pending = in->ReadPending(stream);
  ASSERT_TRUE(pending);
  EXPECT_EQ(got.Count(), 0u);
  pending->Apply();
  EXPECT_TRUE(GroupContainers::KeyedTextsEqual(got, sent));
  ReplRef<ValueSnapshot> before = in->Snapshot();
  // Snapshots from two different variables compare by content, so the sender's equals the
  // receiver's once the value has been applied. After a text in got changes, a new snapshot of it
  // no longer matches.
  ReplRef<ValueSnapshot> same = out->Snapshot();
  EXPECT_TRUE(before->Equals(*same));
  got.Find(2)->value = oStringA("Capital");
  EXPECT_FALSE(in->Snapshot()->Equals(*same));

  // The type name does not depend on the container, so a null pointer is enough for these two
  // calls.
  EXPECT_STREQ(MakeGroupMembersVariable(nullptr)->TypeName(), "oArray<GroupMemberRecord>");
  EXPECT_STREQ(MakeGroupRoleListsVariable(nullptr)->TypeName(), "oHashMap<oStringA, oArray<oStringA> >");
  // A refused value gives no pending value.
  Wire bad = Written([](oBitStream& s) { s.ApplyFlag(oBitStream::kCompact).WriteUInt32(300); });
  GroupMemberArray members;
  auto memberVariable = MakeGroupMembersVariable(&members);
  oBitStream badStream(bad.words, bad.bits);
  EXPECT_FALSE(memberVariable->ReadPending(badStream));
}

}  // namespace group_containers_test
