// libFuzzer target for the missions tab's server replies: fines and
// vouchers bodies of any bytes (and bodies assembled from entries whose
// numbers and faction names are of any text) go into both readers, then
// the list is built from what they kept. Whatever arrives, no list keeps
// more than 4096 entries, reading a body a second time reports no change,
// and the list holds one entry per mission, fine group and voucher key
// plus one separator per part that is not empty.
//
// Built with -DENGINE_FUZZ=ON and clang:
//   build-fuzz/fuzz/hud_fines_reply_fuzzer -max_total_time=60
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/ui/ui_value.h"
#include "game/hud/missions_list.h"
#include "src/core/memory/early_setup.h"
#include "src/core/text/symbol.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "hud_fines_reply_fuzzer: %s\n", what);
  std::abort();
}

bool Start() {
  FrameworkEarlySetUp();
  return oSymbolTable::Acquire() != nullptr && UIValuePool::Create(128);
}

std::string Piece(FuzzedDataProvider& in) { return in.ConsumeRandomLengthString(24); }

// A body of entries whose texts come from the input.
std::string Assembled(FuzzedDataProvider& in, bool fines) {
  std::string body = fines ? "<reply><fines>" : "<reply><vouchers>";
  const int entries = in.ConsumeIntegralInRange<int>(0, 12);
  for (int i = 0; i < entries; ++i) {
    if (fines) {
      body += "<fine><value>" + Piece(in) + "</value><expires>" + Piece(in) + "</expires><active>" + Piece(in) +
              "</active><faction><name>" + Piece(in) + "</name>";
      if (in.ConsumeBool()) body += "<homeSystem><name>" + Piece(in) + "</name></homeSystem>";
      body += "</faction></fine>";
    } else {
      body += "<voucher><type>" + Piece(in) + "</type><value>" + Piece(in) + "</value><faction><name>" + Piece(in) +
              "</name></faction></voucher>";
    }
  }
  return body + (fines ? "</fines></reply>" : "</vouchers></reply>");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = Start();
  if (!started) return 0;
  FuzzedDataProvider in(data, size);
  const bool assembled = in.ConsumeBool();
  const std::string finesBody = assembled ? Assembled(in, true) : in.ConsumeRandomLengthString(4096);
  const std::string vouchersBody = assembled ? Assembled(in, false) : in.ConsumeRemainingBytesAsString();

  FinesMap fines;
  VouchersMap vouchers;
  MissionsListReplies::ReadFines(oStringA(finesBody.c_str()), &fines);
  MissionsListReplies::ReadVouchers(oStringA(vouchersBody.c_str()), &vouchers);
  if (fines.Count() > MissionsListReplies::kMaxEntries) Fail("more fine groups than entries read");
  if (vouchers.Count() > MissionsListReplies::kMaxEntries) Fail("more voucher keys than entries read");
  if (MissionsListReplies::ReadFines(oStringA(finesBody.c_str()), &fines)) Fail("the same fines changed the list");
  if (MissionsListReplies::ReadVouchers(oStringA(vouchersBody.c_str()), &vouchers)) {
    Fail("the same vouchers changed the list");
  }

  std::vector<MissionPanelRow> rows(finesBody.size() % 3);
  for (size_t i = 0; i < rows.size(); ++i) rows[i].id = ~0ull - i;
  const UIValueRef list = MissionsList::BuildList(rows, fines, vouchers, 0);
  const UIRef<UIValueArray> array = list ? list->AsArray() : UIRef<UIValueArray>();
  if (!array) return 0;  // the value pool ran out
  const uint32_t expected = static_cast<uint32_t>(rows.size()) + (rows.empty() ? 0 : 1) + fines.Count() +
                            (fines.IsEmpty() ? 0 : 1) + vouchers.Count() + (vouchers.IsEmpty() ? 0 : 1);
  if (array->Count() != expected) Fail("a list that does not match its parts");
  return 0;
}
