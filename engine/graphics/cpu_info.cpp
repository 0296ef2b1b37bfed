/*
 * Turns raw CPUID registers into vendor, version and brand fields. Fill queries the processor and
 * passes the registers to FromLeaves, which only decodes what it is given.
 */
#include "engine/graphics/cpu_info.h"

#include <cpuid.h>

#include <cstring>

#include "src/core/platform/processor_count.h"

void CpuInfo::FromLeaves(const uint32_t leaf0[4], const uint32_t leaf1[4], uint32_t largestExtended,
                         const uint32_t brand[12], uint32_t processors) {
  *this = CpuInfo();
  // Registers in the order EAX, EBX, ECX, EDX; the vendor text is EBX, EDX,
  // ECX.
  std::memcpy(vendor, &leaf0[1], 4);
  std::memcpy(vendor + 4, &leaf0[3], 4);
  std::memcpy(vendor + 8, &leaf0[2], 4);
  vendor[12] = '\0';
  // For EAX 0x000906EA this gives stepping 10, model 14, family 6, extended model 9 and extended
  // family 0.
  const uint32_t eax = leaf1[0];
  stepping = eax & 0xF;
  model = (eax >> 4) & 0xF;
  family = (eax >> 8) & 0xF;
  extendedModel = (eax >> 16) & 0xF;
  extendedFamily = (eax >> 20) & 0xFF;
  logicalProcessors = (leaf1[1] >> 16) & 0xFF;
  if (largestExtended > 0x80000003u && brand != nullptr) {
    std::memcpy(brandText, brand, 48);
    // The brand can use all 48 bytes, so the terminator needs the 49th; it also stops the loop
    // below on a text of blanks only.
    brandText[48] = '\0';
    while (brandText[brandStart] == ' ' || brandText[brandStart] == '\t') ++brandStart;
  }
  processorCount = processors;
  valid = true;
}

bool CpuInfo::Fill() {
  uint32_t leaf0[4] = {};
  uint32_t leaf1[4] = {};
  if (__get_cpuid(0, &leaf0[0], &leaf0[1], &leaf0[2], &leaf0[3]) == 0) {
    *this = CpuInfo();
    return false;
  }
  // Leaf 0 answers the highest basic leaf in EAX; if that is 0, leaf1 stays zeroed.
  if (leaf0[0] >= 1) __get_cpuid(1, &leaf1[0], &leaf1[1], &leaf1[2], &leaf1[3]);
  const uint32_t largest = __get_cpuid_max(0x80000000u, nullptr);
  uint32_t brand[12] = {};
  if (largest > 0x80000003u) {
    for (uint32_t i = 0; i < 3; ++i) {
      __get_cpuid(0x80000002u + i, &brand[i * 4], &brand[i * 4 + 1], &brand[i * 4 + 2], &brand[i * 4 + 3]);
    }
  }
  FromLeaves(leaf0, leaf1, largest, brand, GetProcessorCount());
  return valid;
}
