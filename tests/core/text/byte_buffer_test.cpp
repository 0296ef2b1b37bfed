// oByteBuffer: holder counts, copies of string text and deep clones.
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "src/core/text/byte_buffer.h"

TEST(ByteBuffer, FromStringCopiesTheCharactersWithoutNul) {
  oStringA text("bytes");
  oByteBuffer buffer = oByteBuffer::FromString(text);
  ASSERT_FALSE(buffer.IsNull());
  ASSERT_EQ(buffer.Size(), 5u);
  EXPECT_EQ(std::memcmp(buffer.Data(), "bytes", 5), 0);
  EXPECT_NE(static_cast<const void*>(buffer.Data()), static_cast<const void*>(text.Text()));
  EXPECT_EQ(buffer.Bytes()->Capacity(), 5u);
  EXPECT_EQ(buffer.Holder()->useCount, 1);
  EXPECT_EQ(buffer.Holder()->secondCount, 1);

  oByteBuffer empty = oByteBuffer::FromString(oStringA());
  ASSERT_FALSE(empty.IsNull());
  EXPECT_EQ(empty.Size(), 0u);
}

TEST(ByteBuffer, ReferencesMoveBothCounts) {
  oByteBuffer first = oByteBuffer::FromString(oStringA("abc"));
  oByteBufferHolder* holder = first.Holder();
  {
    oByteBuffer second(first);
    oByteBuffer third;
    third = second;
    EXPECT_EQ(holder->useCount, 3);
    EXPECT_EQ(holder->secondCount, 3);
    third.Release();
    EXPECT_TRUE(third.IsNull());
    EXPECT_EQ(holder->useCount, 2);
    EXPECT_EQ(holder->secondCount, 2);
  }
  EXPECT_EQ(holder->useCount, 1);
  EXPECT_EQ(holder->secondCount, 1);
  first = first;  // self-assignment keeps the reference
  EXPECT_EQ(holder->useCount, 1);
  // A reference held outside any oByteBuffer is dropped with ReleaseHolder.
  alignas(oByteBuffer) unsigned char raw[sizeof(oByteBuffer)];
  new (raw) oByteBuffer(first);  // never destroyed: its reference is dropped by hand
  EXPECT_EQ(holder->useCount, 2);
  EXPECT_EQ(holder->secondCount, 2);
  oByteBuffer::ReleaseHolder(holder);
  EXPECT_EQ(holder->useCount, 1);
  EXPECT_EQ(holder->secondCount, 1);
  oByteBuffer::ReleaseHolder(nullptr);
}

TEST(ByteBuffer, TheLastDropLowersOnlyTheUseCount) {
  // The drop that reaches 0 frees the holder, so it leaves the second count
  // alone: with the counts apart, the second count shows which drops were
  // not the last one.
  oByteBuffer buffer = oByteBuffer::FromString(oStringA("xy"));
  oByteBufferHolder* holder = buffer.Holder();
  holder->secondCount += 10;
  {
    oByteBuffer copy(buffer);
    EXPECT_EQ(holder->secondCount, 12);
  }
  EXPECT_EQ(holder->secondCount, 11);
  EXPECT_EQ(holder->useCount, 1);
}

TEST(ByteBuffer, CloneIsADeepCopyWithItsOwnCounts) {
  oByteBuffer original = oByteBuffer::FromString(oStringA("payload"));
  oByteBuffer alias(original);
  oByteBuffer clone = original.Clone();
  ASSERT_FALSE(clone.IsNull());
  EXPECT_NE(clone.Holder(), original.Holder());
  EXPECT_NE(clone.Data(), original.Data());
  EXPECT_EQ(clone.Size(), 7u);
  EXPECT_EQ(std::memcmp(clone.Data(), "payload", 7), 0);
  // The clone started with both counts at 0; this buffer holds its one reference.
  EXPECT_EQ(clone.Holder()->useCount, 1);
  EXPECT_EQ(clone.Holder()->secondCount, 1);
  EXPECT_EQ(original.Holder()->useCount, 2);
  clone.Bytes()->Data()[0] = 'P';
  EXPECT_EQ(original.Data()[0], 'p');
  EXPECT_TRUE(oByteBuffer().Clone().IsNull());
}
