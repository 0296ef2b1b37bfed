// A movie argument of the input's choosing for the cockpit panel fuzzers:
// undefined, a bool, a signed or unsigned integer, a number, a short text,
// an array of up to four such values (three deep at most), a small
// unsigned number up to small (so that ids, rows and slots meet the
// records and their edges now and then) or none.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

#include "engine/ui/ui_value.h"

inline UIValueRef FuzzPanelValue(FuzzedDataProvider& in, uint32_t small, int depth = 0) {
  switch (in.ConsumeIntegralInRange<int>(0, 8)) {
    case 0:
      return UIValue::MakeUndefined();
    case 1:
      return UIValue::MakeBool(in.ConsumeBool());
    case 2:
      return UIValue::MakeInt(in.ConsumeIntegral<int32_t>());
    case 3:
      return UIValue::MakeUInt(in.ConsumeIntegral<uint32_t>());
    case 4:
      return UIValue::MakeNumber(in.ConsumeFloatingPoint<double>());
    case 5:
      return UIValue::MakeText(in.ConsumeRandomLengthString(32).c_str());
    case 6: {
      UIRef<UIValueArray> array = UIValueArray::Create(4);
      const int n = depth < 3 ? in.ConsumeIntegralInRange<int>(0, 4) : 0;
      for (int i = 0; array && i < n; ++i) array->Append(FuzzPanelValue(in, small, depth + 1));
      return array;
    }
    case 7:
      return UIValue::MakeUInt(in.ConsumeIntegralInRange<uint32_t>(0, small));
    default:
      return nullptr;
  }
}
