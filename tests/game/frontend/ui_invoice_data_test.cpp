/*
 * Checks how invoice fields are written into a UI map: a numeric kind picks the key, and a bool
 * value is stored under it. The tests cover the choice of key, the replacement of a stored value
 * and the reference counts, and the pool's live value count serves as the measure for leaks.
 */
#include "game/frontend/ui_invoice_data.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class UIInvoiceDataTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(UIValuePool::Create(128)); }
  void TearDown() override {
    // The map is a fixture member and outlives the test body. It has to be released here, or it
    // and its values would still count as live in the next line.
    map = nullptr;
    EXPECT_EQ(UIValuePool::LiveValues(), 0);
    UIValuePool::Destroy();
  }
  UIRef<UIValueMap> map;
};

TEST_F(UIInvoiceDataTest, EachFieldKindWritesUnderItsKeyAndOtherKindsShareTheDefaultKey) {
  map = UIValueMap::Create();
  ASSERT_NE(map.Get(), nullptr);
  struct Case {
    int32_t kind;
    const char* key;
    bool value;
  };
  const Case cases[] = {
      {0, "initialBalance", true},
      {1, "cargoInsurance", false},
      {10, "loanTaxRate", true},
      {13, "loadoutExceedsMaxLoan", true},
      {19, "bankruptAvailable", false},
      {20, "finalBalance", true},
      {21, "", false},
      {-1, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_STREQ(UIData::InvoiceFieldKey(c.kind).Text(), c.key);
    EXPECT_TRUE(UIData::SetInvoiceBool(map.Get(), c.kind, c.value));
    // The value is read back before the next case runs. Kind 21 stores false under the shared key
    // and kind -1 then overwrites it with true, so a check after the loop would fail for 21.
    UIValueRef stored = map->Get(oStringA(c.key));
    ASSERT_NE(stored.Get(), nullptr);
    EXPECT_EQ(stored->Type(), kUIValueBool);
    EXPECT_EQ(stored->AsBool(), c.value);
  }
  // Kinds 21 and -1 wrote the same member.
  EXPECT_EQ(map->Count(), 7u);
  EXPECT_TRUE(UIData::SetInvoiceBool(map.Get(), UIInvoiceField::kConfirmAvailable, true));
  EXPECT_TRUE(map->Get(oStringA("confirmAvailable"))->AsBool());
  EXPECT_FALSE(UIData::SetInvoiceBool(nullptr, 0, true));
}

TEST_F(UIInvoiceDataTest, SettingAFieldAgainReplacesItsValueAndTheSameReferenceChangesNoCount) {
  map = UIValueMap::Create();
  ASSERT_NE(map.Get(), nullptr);
  ASSERT_TRUE(UIData::SetInvoiceBool(map.Get(), UIInvoiceField::kFines, true));
  const int64_t live = UIValuePool::LiveValues();
  ASSERT_TRUE(UIData::SetInvoiceBool(map.Get(), UIInvoiceField::kFines, false));
  EXPECT_EQ(map->Count(), 1u);
  EXPECT_FALSE(map->Get(oStringA("fines"))->AsBool());
  EXPECT_EQ(UIValuePool::LiveValues(), live);  // the replaced value went back to the pool

  UIValueRef stored = map->Get(oStringA("fines"));
  ASSERT_EQ(stored->RefCount(), 2);  // the map and this holder
  // Setting the value that the key already holds must end at 2 again. One reference too many would
  // keep the value alive past the test, one too few would free it while a holder still points to
  // it.
  ASSERT_TRUE(map->Set(oStringA("fines"), stored));
  EXPECT_EQ(stored->RefCount(), 2);
  EXPECT_EQ(map->Get(oStringA("fines")).Get(), stored.Get());
}

}  // namespace
