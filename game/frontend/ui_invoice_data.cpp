/*
 * Maps invoice field kinds to shared string keys and stores Boolean values under them in the
 * caller's map.
 */
#include "game/frontend/ui_invoice_data.h"

namespace {

// The position in this table is the field kind, so the order must match UIInvoiceField. A new
// field needs an entry here, an enumerator and a higher kInvoiceFieldCount.
const char* const kInvoiceKeys[UIData::kInvoiceFieldCount] = {
    "initialBalance",
    "cargoInsurance",
    "fines",
    "bounties",
    "hullCost",
    "modulesCost",
    "weaponsCost",
    "armourCost",
    "allowance",
    "creditorsCut",
    "loanTaxRate",
    "remainingBalance",
    "allowedRemainingBalance",
    "loadoutExceedsMaxLoan",
    "previousLoan",
    "newLoan",
    "totalLoan",
    "maxLoanAvailable",
    "confirmAvailable",
    "bankruptAvailable",
    "finalBalance",
};

}  // namespace

namespace UIData {

const oStringA& InvoiceFieldKey(int32_t kind) {
  // Counted once, shared by every map that takes them; the last is the
  // shared default key.
  struct Keys {
    oStringA key[kInvoiceFieldCount + 1];
    Keys() {
      for (int32_t i = 0; i < kInvoiceFieldCount; ++i) key[i] = oStringA(kInvoiceKeys[i]);
      key[kInvoiceFieldCount] = oStringA("");
    }
  };
  // Built on the first call, which C++ makes safe between threads, and kept afterwards, so the
  // returned references stay valid between calls.
  static const Keys keys;
  // Both ends are checked because the kind is signed: -1 and 21 each give the extra key in slot
  // 21.
  return kind >= 0 && kind < kInvoiceFieldCount ? keys.key[kind] : keys.key[kInvoiceFieldCount];
}

bool SetInvoiceBool(UIValueMap* map, int32_t kind, bool value) {
  if (map == nullptr) return false;
  return map->Set(InvoiceFieldKey(kind), UIValue::MakeBool(value));
}

}  // namespace UIData
