// UI values: 100,000 mixed values made and released through the value pool,
// side by side with std::make_shared of an equivalent std::variant.
// DataObjectRows / PlainFieldRows: 100,000 twelve-field rows filled as UI
// data objects (field names interned once, pooled values) and released,
// side by side with the same values in vectors of (name, variant) pairs.
// Goal: data objects at least 0.5 times as fast. DataObjectRowsByText
// names each field by its text.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "benchmarks/support/twelve_field_row.h"
#include "engine/ui/ui_value.h"

namespace {

constexpr int kValues = 100000;

using PlainValue = std::variant<std::monostate, bool, int32_t, uint32_t, float, double, std::string>;

void UIValues(benchmark::State& state) {
  UIValuePool::Create(128);
  const oStringA text("label");
  std::vector<UIValueRef> values(kValues);
  for (auto _ : state) {
    for (int i = 0; i < kValues; ++i) {
      switch (i % 6) {
        case 0:
          values[i] = UIValue::MakeInt(i);
          break;
        case 1:
          values[i] = UIValue::MakeUInt(static_cast<uint32_t>(i));
          break;
        case 2:
          values[i] = UIValue::MakeFloat(static_cast<float>(i));
          break;
        case 3:
          values[i] = UIValue::MakeNumber(i * 0.5);
          break;
        case 4:
          values[i] = UIValue::MakeBool((i & 1) != 0);
          break;
        default:
          values[i] = UIValue::MakeString(text);
          break;
      }
    }
    for (UIValueRef& v : values) v.Reset();
    benchmark::ClobberMemory();
  }
  UIValuePool::Destroy();
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(UIValues);

void SharedVariants(benchmark::State& state) {
  const std::string text("label");
  std::vector<std::shared_ptr<PlainValue>> values(kValues);
  for (auto _ : state) {
    for (int i = 0; i < kValues; ++i) {
      switch (i % 6) {
        case 0:
          values[i] = std::make_shared<PlainValue>(int32_t{i});
          break;
        case 1:
          values[i] = std::make_shared<PlainValue>(static_cast<uint32_t>(i));
          break;
        case 2:
          values[i] = std::make_shared<PlainValue>(static_cast<float>(i));
          break;
        case 3:
          values[i] = std::make_shared<PlainValue>(i * 0.5);
          break;
        case 4:
          values[i] = std::make_shared<PlainValue>((i & 1) != 0);
          break;
        default:
          values[i] = std::make_shared<PlainValue>(text);
          break;
      }
    }
    for (auto& v : values) v.reset();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(SharedVariants);

// The builders' way: field names interned once.
void DataObjectRows(benchmark::State& state) {
  UIValuePool::Create(128);
  {
    const bench::TwelveFieldNames names;
    std::vector<UIRef<UIDataObject>> rows(kValues);
    for (auto _ : state) {
      for (int i = 0; i < kValues; ++i) rows[i] = bench::TwelveFieldRow(i, names);
      for (auto& row : rows) row = nullptr;
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * kValues);
  UIValuePool::Destroy();
}
BENCHMARK(DataObjectRows)->Unit(benchmark::kMillisecond);

// Each field's name looked up by its text.
void DataObjectRowsByText(benchmark::State& state) {
  UIValuePool::Create(128);
  std::vector<UIRef<UIDataObject>> rows(kValues);
  for (auto _ : state) {
    for (int i = 0; i < kValues; ++i) rows[i] = bench::TwelveFieldRow(i);
    for (auto& row : rows) row = nullptr;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kValues);
  UIValuePool::Destroy();
}
BENCHMARK(DataObjectRowsByText)->Unit(benchmark::kMillisecond);

void PlainFieldRows(benchmark::State& state) {
  std::vector<std::vector<bench::PlainField>> rows(kValues);
  for (auto _ : state) {
    for (int i = 0; i < kValues; ++i) rows[i] = bench::TwelvePlainFields(i);
    for (auto& row : rows) std::vector<bench::PlainField>().swap(row);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(PlainFieldRows)->Unit(benchmark::kMillisecond);

}  // namespace
