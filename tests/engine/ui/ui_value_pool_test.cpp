// The value pool's count of live values across threads, and where data
// objects of every size keep their field values.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/ui/ui_value.h"

namespace {

// Field values of each object size, in pools of two element sizes: the
// values live beside the object, in an element of their own or on the heap,
// and in every case each field holds its own reference, which goes with the
// object.
TEST(UIValuePoolDataObjects, EverySizeHoldsAndReleasesItsFields) {
  using Create = UIRef<UIDataObject> (*)();
  const struct {
    uint32_t poolValueSize;
    uint32_t fields;
    Create create;
  } cases[] = {
      {128, 6, &UIDataObject6::Create},   {128, 9, &UIDataObject9::Create},   {128, 10, &UIDataObject10::Create},
      {128, 16, &UIDataObject16::Create}, {128, 17, &UIDataObject17::Create}, {128, 20, &UIDataObject20::Create},
      {64, 3, &UIDataObject3::Create},    {64, 4, &UIDataObject4::Create},    {64, 9, &UIDataObject9::Create},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.poolValueSize) + " / " + std::to_string(c.fields));
    ASSERT_TRUE(UIValuePool::Create(c.poolValueSize));
    {
      const UIValueRef shared = UIValue::MakeInt(-1);
      ASSERT_TRUE(shared);
      {
        UIRef<UIDataObject> data = c.create();
        ASSERT_TRUE(data);
        ASSERT_EQ(data->FieldCount(), c.fields);
        for (uint32_t i = 0; i < c.fields; ++i) {
          const std::string name = "f" + std::to_string(i);
          ASSERT_TRUE(i % 2 == 0 ? data->SetValue(i, name.c_str(), shared)
                                 : data->SetIntField(i, name.c_str(), static_cast<int32_t>(i)));
        }
        EXPECT_EQ(shared->RefCount(), 1 + static_cast<int32_t>((c.fields + 1) / 2));
        EXPECT_EQ(UIValuePool::LiveValues(), 2 + static_cast<int64_t>(c.fields / 2));
        for (uint32_t i = 0; i < c.fields; ++i) {
          EXPECT_EQ(data->FieldName(i), "f" + std::to_string(i));
          EXPECT_EQ(data->FieldValue(i)->AsInt(), i % 2 == 0 ? -1 : static_cast<int32_t>(i));
        }
      }
      EXPECT_EQ(shared->RefCount(), 1);
      EXPECT_EQ(UIValuePool::LiveValues(), 1);
    }
    EXPECT_EQ(UIValuePool::LiveValues(), 0);
    UIValuePool::Destroy();
  }
}

// A released object gives back the elements of exactly the field values it
// held the last reference of, its nested object's among them; each comes
// out of the pool again once, and the value held elsewhere stays intact.
TEST(UIValuePoolDataObjects, AReleasedObjectReturnsTheElementsOfItsLastHeldValuesOnce) {
  ASSERT_TRUE(UIValuePool::Create(128));
  {
    const UIValueRef kept = UIValue::MakeInt(-7);
    std::set<const void*> owned;
    const void* rowElement = nullptr;
    {
      UIRef<UIDataObject> row = UIDataObject12::Create();
      ASSERT_TRUE(row);
      rowElement = row.Get();
      UIRef<UIDataObject> nested = UIDataObject2::Create();
      ASSERT_TRUE(nested && nested->SetIntField(0, "a", 1) && nested->SetStringField(1, "b", "two"));
      for (uint32_t i = 0; i < 2; ++i) owned.insert(nested->FieldValue(i).Get());
      owned.insert(nested.Get());
      for (uint32_t i = 0; i < 12; ++i) {
        const std::string name = "f" + std::to_string(i);
        if (i == 3) {
          ASSERT_TRUE(row->SetValue(i, name.c_str(), kept));
        } else if (i == 8) {
          ASSERT_TRUE(row->SetObjectField(i, name.c_str(), std::move(nested)));
        } else if (i != 5) {  // field 5 stays unset
          ASSERT_TRUE(row->SetUIntField(i, name.c_str(), i));
          owned.insert(row->FieldValue(i).Get());
        }
      }
      ASSERT_EQ(owned.size(), 12u);
      EXPECT_EQ(UIValuePool::LiveValues(), 1 + 1 + static_cast<int64_t>(owned.size()));
    }
    EXPECT_EQ(UIValuePool::LiveValues(), 1);
    EXPECT_EQ(kept->RefCount(), 1);
    EXPECT_EQ(kept->AsInt(), -7);

    // The row's element and its values' element come out first, then the
    // values' own; every one of them once.
    std::vector<UIValueRef> again;
    std::set<const void*> seen;
    for (size_t i = 0; i < owned.size() + 2; ++i) {
      again.push_back(UIValue::MakeInt(static_cast<int32_t>(i)));
      ASSERT_TRUE(again.back());
      EXPECT_TRUE(seen.insert(again.back().Get()).second);
    }
    for (const void* element : owned) EXPECT_EQ(seen.count(element), 1u) << element;
    EXPECT_EQ(seen.count(rowElement), 1u);
    EXPECT_EQ(seen.count(kept.Get()), 0u);
    EXPECT_EQ(kept->AsInt(), -7);
  }
  EXPECT_EQ(UIValuePool::LiveValues(), 0);
  UIValuePool::Destroy();
}

// Copied texts: one that fits the element behind the value's 16-byte head
// and its NUL stays in the element (each reading makes a new buffer), a
// longer one keeps a counted buffer of its own (readings share it). Either
// way the value holds a copy, and a text at the limit leaves the next
// element alone.
TEST(UIValuePoolTexts, CopiedTextsUpToTheirElementStayInsideAndLongerOnesGetABuffer) {
  const struct {
    uint32_t poolValueSize;
    size_t length;
    bool inside;
  } cases[] = {
      {128, 0, true},    {128, 9, true}, {128, 111, true}, {128, 112, false},
      {128, 400, false}, {64, 47, true}, {64, 48, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.poolValueSize) + " / " + std::to_string(c.length));
    ASSERT_TRUE(UIValuePool::Create(c.poolValueSize));
    {
      // Fresh elements come in address order: the text takes the element
      // just below the one `next` holds.
      UIValueRef first = UIValue::MakeInt(1);
      const UIValueRef next = UIValue::MakeInt(42);
      ASSERT_TRUE(first && next);
      const char* slot = reinterpret_cast<const char*>(first.Get());
      ASSERT_EQ(reinterpret_cast<const char*>(next.Get()) - slot, static_cast<ptrdiff_t>(UIValuePool::ElementSize()));
      first = nullptr;

      std::string text(c.length, 'x');
      for (size_t i = 0; i < c.length; ++i) text[i] = static_cast<char>('a' + i % 26);
      UIValueRef value = UIValue::MakeText(text.c_str());
      ASSERT_TRUE(value);
      const std::string expected = text;
      std::fill(text.begin(), text.end(), '?');  // the value has its own copy
      EXPECT_EQ(value->Type(), kUIValueString);
      EXPECT_EQ(value->AsStringA().Text(), expected);
      EXPECT_TRUE(value->AsStringW().IsEmpty());
      sui::Value kit;
      value->ToKitValue(&kit, nullptr);
      ASSERT_EQ(kit.Type(), sui::kValueString);
      EXPECT_EQ(kit.GetString(), expected);
      EXPECT_EQ(reinterpret_cast<const char*>(value.Get()), slot);
      const bool shared = c.length != 0 && value->AsStringA().SharesBufferWith(value->AsStringA());
      EXPECT_EQ(shared, !c.inside);
      EXPECT_EQ(next->AsInt(), 42);
      EXPECT_EQ(next->RefCount(), 1);
      EXPECT_EQ(UIValuePool::LiveValues(), 2);
    }
    EXPECT_EQ(UIValuePool::LiveValues(), 0);
    UIValuePool::Destroy();
  }
}

// Values made on one thread and released on others count once each, and
// the counts of threads that have ended stay in the total.
TEST(UIValuePoolThreads, ValuesCrossingThreadsAreCountedOnceEach) {
  ASSERT_TRUE(UIValuePool::Create(128));
  constexpr int kThreads = 4, kGiven = 500, kMade = 300;
  std::vector<std::vector<UIValueRef>> given(kThreads), made(kThreads);
  for (auto& list : given) {
    for (int i = 0; i < kGiven; ++i) list.push_back(UIValue::MakeInt(i));
  }
  EXPECT_EQ(UIValuePool::LiveValues(), kThreads * kGiven);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      given[t].clear();
      for (int i = 0; i < kMade; ++i) made[t].push_back(UIValue::MakeNumber(i * 0.5));
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(UIValuePool::LiveValues(), kThreads * kMade);
  for (auto& list : made) {
    for (int i = 0; i < kMade; ++i) ASSERT_EQ(list[i]->AsDouble(), i * 0.5);
    list.clear();
  }
  EXPECT_EQ(UIValuePool::LiveValues(), 0);
  // The elements the threads released serve this thread.
  std::vector<UIValueRef> again;
  for (int i = 0; i < kThreads * (kGiven + kMade); ++i) again.push_back(UIValue::MakeUInt(static_cast<uint32_t>(i)));
  for (int i = 0; i < kThreads * (kGiven + kMade); ++i) ASSERT_EQ(again[i]->AsUInt(), static_cast<uint32_t>(i));
  again.clear();
  EXPECT_EQ(UIValuePool::LiveValues(), 0);
  UIValuePool::Destroy();
}

// Rows released on several threads at once, each holding one value all of
// them share: the shared value loses one reference a row and survives, and
// every other value goes back to the pool and counts once.
TEST(UIValuePoolThreads, RowsReleasedOnSeveralThreadsReturnTheirValuesOnce) {
  ASSERT_TRUE(UIValuePool::Create(128));
  {
    constexpr int kThreads = 4, kRows = 200;
    const UIValueRef shared = UIValue::MakeText("shared");
    std::vector<std::vector<UIRef<UIDataObject>>> rows(kThreads);
    for (auto& list : rows) {
      for (int i = 0; i < kRows; ++i) {
        UIRef<UIDataObject> row = UIDataObject12::Create();
        ASSERT_TRUE(row);
        for (uint32_t f = 0; f < 12; ++f) {
          const std::string name = "f" + std::to_string(f);
          ASSERT_TRUE(f == 7 ? row->SetValue(f, name.c_str(), shared) : row->SetIntField(f, name.c_str(), i));
        }
        list.push_back(std::move(row));
      }
    }
    EXPECT_EQ(shared->RefCount(), 1 + kThreads * kRows);
    EXPECT_EQ(UIValuePool::LiveValues(), 1 + kThreads * kRows * 12);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back([&, t] { rows[t].clear(); });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(shared->RefCount(), 1);
    EXPECT_EQ(UIValuePool::LiveValues(), 1);
    EXPECT_STREQ(shared->AsStringA().Text(), "shared");
    // Every released element serves again, none twice.
    std::vector<UIValueRef> again;
    std::set<const void*> seen;
    for (int i = 0; i < kThreads * kRows * 13; ++i) {
      again.push_back(UIValue::MakeUInt(static_cast<uint32_t>(i)));
      ASSERT_TRUE(again.back());
      ASSERT_TRUE(seen.insert(again.back().Get()).second) << i;
    }
    EXPECT_EQ(seen.count(shared.Get()), 0u);
  }
  EXPECT_EQ(UIValuePool::LiveValues(), 0);
  UIValuePool::Destroy();
}

// Elements released on a thread beyond what it keeps for itself, and the
// ones it keeps when it ends, all serve another thread again, each once,
// before the pool makes a new element.
TEST(UIValuePoolThreads, ElementsReleasedOnAnEndedThreadAllServeAnotherOnce) {
  ASSERT_TRUE(UIValuePool::Create(128));
  {
    constexpr int kValues = 3001;
    std::vector<UIValueRef> values;
    std::thread maker([&] {
      for (int i = 0; i < kValues; ++i) values.push_back(UIValue::MakeInt(i));
    });
    maker.join();
    std::set<const void*> released;
    for (const UIValueRef& v : values) {
      ASSERT_TRUE(v);
      released.insert(v.Get());
    }
    ASSERT_EQ(released.size(), static_cast<size_t>(kValues));
    std::thread releaser([&] { values.clear(); });
    releaser.join();
    EXPECT_EQ(UIValuePool::LiveValues(), 0);
    std::vector<UIValueRef> again;
    std::set<const void*> seen;
    for (int i = 0; i < kValues; ++i) {
      again.push_back(UIValue::MakeInt(-i));
      ASSERT_TRUE(again.back());
      ASSERT_TRUE(seen.insert(again.back().Get()).second) << i;
      ASSERT_EQ(released.count(again.back().Get()), 1u) << i;
    }
    for (int i = 0; i < kValues; ++i) ASSERT_EQ(again[i]->AsInt(), -i);
  }
  EXPECT_EQ(UIValuePool::LiveValues(), 0);
  UIValuePool::Destroy();
}

// A thread that kept released elements of a pool since destroyed takes
// none of them into the next pool: its new values never share an element
// with values of the new pool alive elsewhere.
TEST(UIValuePoolThreads, ElementsKeptForADestroyedPoolAreNotHandedOutByTheNext) {
  ASSERT_TRUE(UIValuePool::Create(128));
  std::mutex lock;
  std::condition_variable changed;
  int step = 0;
  std::vector<UIValueRef> made;
  std::thread worker([&] {
    {
      std::vector<UIValueRef> scratch;
      for (int i = 0; i < 200; ++i) scratch.push_back(UIValue::MakeInt(i));
    }  // the worker now keeps their elements
    std::unique_lock<std::mutex> guard(lock);
    step = 1;
    changed.notify_all();
    ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(60), [&] { return step == 2; }));
    for (int i = 0; i < 200; ++i) made.push_back(UIValue::MakeInt(1000 + i));
    step = 3;
    changed.notify_all();
  });
  {
    std::unique_lock<std::mutex> guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(60), [&] { return step == 1; }));
  }
  UIValuePool::Destroy();
  ASSERT_TRUE(UIValuePool::Create(128));
  // The new pool's first blocks may well lie where the old ones did.
  std::vector<UIValueRef> here;
  for (int i = 0; i < 400; ++i) here.push_back(UIValue::MakeInt(-i));
  {
    std::unique_lock<std::mutex> guard(lock);
    step = 2;
    changed.notify_all();
    ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(60), [&] { return step == 3; }));
  }
  worker.join();
  std::set<const void*> elements;
  for (const UIValueRef& v : here) ASSERT_TRUE(elements.insert(v.Get()).second);
  for (const UIValueRef& v : made) {
    ASSERT_TRUE(v);
    EXPECT_TRUE(elements.insert(v.Get()).second) << v.Get();
  }
  for (int i = 0; i < 400; ++i) EXPECT_EQ(here[i]->AsInt(), -i);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(made[i]->AsInt(), 1000 + i);
  here.clear();
  made.clear();
  EXPECT_EQ(UIValuePool::LiveValues(), 0);
  UIValuePool::Destroy();
}

}  // namespace
