// libFuzzer target for the death and insurance dialog's replies: any text
// read as the options reply and as the final reply. Whatever the text, the
// readers answer without harm; a read offer's free option costs nothing,
// the rebuy at least its hull, every optional module has a value and its
// slot token, the kept and optional modules are no more than the ship's,
// and the invoice of any choice never sets the three fields the dialog
// leaves out.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "game/flowdialogs/death_insurance.h"
#include "src/core/memory/early_setup.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Every name is an item; its kind and rules come from its first letter.
class AnyItems final : public IRebuyItems {
 public:
  RebuyItemFacts Find(const oStringA& name) const override {
    RebuyItemFacts facts;
    const uint32_t c = name.IsEmpty() ? 0u : static_cast<uint8_t>(name[0]);
    facts.known = c != 'x';
    facts.flags = (c & 1u) != 0 ? 0x40u : (c & 2u) != 0 ? 0x10u : 0u;
    facts.rules.present = true;
    facts.rules.category = 1ull << (c % 34u);
    facts.hasShipData = c != 'y';
    facts.name = name;
    facts.nameKey = oStringA("$") + name + ";";
    return facts;
  }
};

class Wallet final : public IInsuranceFinance {
 public:
  int64_t Credits() const override { return 5000; }
  int64_t Loan() const override { return 100; }
  float RuleValue(int32_t kind) const override { return static_cast<float>(kind) * 1000.0f; }
  bool CanPay(int64_t change, int64_t* balanceChange, int64_t* newLoan, int64_t* cut) const override {
    const int64_t borrowed = change < -5000 ? -5000 - change : 0;
    if (balanceChange != nullptr) *balanceChange = change + borrowed;
    if (newLoan != nullptr) *newLoan = borrowed;
    if (cut != nullptr) *cut = borrowed / 10;
    return borrowed < 100000;
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  oStringA text;
  text.AppendChars(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
  const AnyItems items;
  ResurrectOffer offer;
  if (ReadResurrectOptions(text, items, &offer)) {
    Check(offer.options[ResurrectOffer::kFree].cost == 0);
    Check(offer.options[ResurrectOffer::kFree].optional.empty());
    const RespawnOption& rebuy = offer.options[ResurrectOffer::kRebuy];
    Check(rebuy.cost >= rebuy.ship.unloanedValue);
    Check(rebuy.optional.size() + rebuy.keptSlots.size() <= rebuy.ship.modules->entries.size());
    for (const RebuyModuleLine& line : rebuy.optional) {
      Check(line.value != 0);
      Check(line.category >= RebuyModuleLine::kWeapons && line.category <= RebuyModuleLine::kModules);
      Check(line.slotToken == oStringA("$") + line.slot + ";");
      Check(line.slotId < rebuy.ship.modules->entries.size());
    }
    for (bool rebuyChosen : {false, true}) {
      InsuranceChoice choice;
      choice.rebuy = rebuyChosen;
      choice.confirm = true;
      choice.chosenSlots = rebuy.keptSlots;
      if (!rebuy.optional.empty()) choice.chosenSlots.push_back(rebuy.optional.front().slot);
      const InsuranceInvoice invoice = ComputeInsuranceInvoice(offer, choice, Wallet());
      for (int32_t field : {6, 7, 8}) Check(invoice[field].kind == InvoiceValue::kUnset);
      Check(invoice[13].kind == InvoiceValue::kInteger && (invoice[13].integer == 0 || invoice[13].integer == 1));
      Check((invoice[15].kind == InvoiceValue::kUnset) == (invoice[16].kind == InvoiceValue::kUnset));
      Check(invoice[18].kind == InvoiceValue::kBool && invoice[19].kind == InvoiceValue::kBool);
    }
    (void)ListsRebuyOption(offer, true);
  }
  ResurrectResult result;
  (void)ReadResurrectResult(text, &result);
  return 0;
}
