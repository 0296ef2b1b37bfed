// Every test of this program names parameters and tags: the global symbol
// table is up for the whole run.
#include <gtest/gtest.h>

#include "src/core/text/symbol.h"

namespace genericparams_test {
namespace {

class SymbolEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_NE(oSymbolTable::Acquire(), nullptr); }
  void TearDown() override { oSymbolTable::ReleaseGlobal(); }
};

const ::testing::Environment* const kSymbols = ::testing::AddGlobalTestEnvironment(new SymbolEnvironment);

}  // namespace
}  // namespace genericparams_test
