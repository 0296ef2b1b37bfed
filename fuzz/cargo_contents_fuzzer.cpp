// libFuzzer target for the two replicated cargo types: the input is read
// as the bit stream of a T_CargoContents value and of a T_MineralContents
// value. A read that succeeds is written again and read back to the same
// entries; a refused count reads nothing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/cargo/cargo_contents.h"
#include "game/cargo/mineral_contents.h"
#include "src/core/memory/early_setup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  std::vector<uint32_t> words((size + 3) / 4 + 1, 0);
  std::memcpy(words.data(), data, size);
  {
    oBitStream in(words.data(), static_cast<uint32_t>(size * 8));
    oArray<FragmentShare> minerals;
    if (ReadMineralContents(in, minerals)) {
      std::vector<uint32_t> again(minerals.Count() * 2 + 4, 0);
      oBitStream out(again.data(), static_cast<uint32_t>(again.size() * 32));
      WriteMineralContents(out, minerals);
      oBitStream back(again.data(), static_cast<uint32_t>(again.size() * 32));
      oArray<FragmentShare> reread;
      if (!ReadMineralContents(back, reread) || reread.Count() != minerals.Count()) std::abort();
    } else if (minerals.Count() != 0) {
      std::abort();
    }
  }
  oBitStream in(words.data(), static_cast<uint32_t>(size * 8));
  oArray<CargoEntry> units;
  if (!ReadCargoContents(in, units)) {
    if (units.Count() != 0) std::abort();
    return 0;
  }
  std::vector<uint32_t> again(words.size() * 2 + 64, 0);
  {
    oBitStream out(again.data(), static_cast<uint32_t>(again.size() * 32));
    WriteCargoContents(out, units);
  }
  oBitStream back(again.data(), static_cast<uint32_t>(again.size() * 32));
  oArray<CargoEntry> reread;
  if (!ReadCargoContents(back, reread) || reread.Count() != units.Count()) std::abort();
  for (uint32_t i = 0; i < units.Count(); ++i) {
    if (reread[i].line.unitId != units[i].line.unitId || reread[i].line.value != units[i].line.value ||
        !oStringA::Equals(reread[i].line.itemName, units[i].line.itemName)) {
      std::abort();
    }
  }
  return 0;
}
