// The insurance invoice's data for its movie: a string-keyed value map
// (UIValueMap) whose keys are the invoice's field names, one per field kind
// in the order below. A kind outside the table writes under the table's
// shared default key, the empty name.
//
// Threads: any thread that may make UI values (the map is the caller's).
#pragma once

#include <cstdint>

#include "engine/ui/ui_value.h"

enum class UIInvoiceField : int32_t {
  kInitialBalance = 0,
  kCargoInsurance,
  kFines,
  kBounties,
  kHullCost,
  kModulesCost,
  kWeaponsCost,
  kArmourCost,
  kAllowance,
  kCreditorsCut,
  kLoanTaxRate,
  kRemainingBalance,
  kAllowedRemainingBalance,
  kLoadoutExceedsMaxLoan,
  kPreviousLoan,
  kNewLoan,
  kTotalLoan,
  kMaxLoanAvailable,
  kConfirmAvailable,
  kBankruptAvailable,
  kFinalBalance,
};

namespace UIData {

inline constexpr int32_t kInvoiceFieldCount = 21;

// The key of an invoice field kind ("" for a kind outside 0-20).
const oStringA& InvoiceFieldKey(int32_t kind);

// Stores a Boolean under the field's key of the map (the value replaces
// the one stored there); false without a map or when the map cannot take
// the key.
bool SetInvoiceBool(UIValueMap* map, int32_t kind, bool value);
inline bool SetInvoiceBool(UIValueMap* map, UIInvoiceField kind, bool value) {
  return SetInvoiceBool(map, static_cast<int32_t>(kind), value);
}

}  // namespace UIData
