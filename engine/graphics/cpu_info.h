// CpuInfo: the processor's identity from CPUID (leaf 0: the vendor text from
// EBX, EDX, ECX; leaf 1: stepping, model, family, extended model, extended
// family and the logical processor count; leaves 0x80000002-0x80000004 when
// the largest extended leaf is above 0x80000003: the brand text, kept from
// its first character that is neither a tab nor a blank) and the system's
// processor count. Matching uses the 4-bit base family and model.
//
// Fill once on any thread; read-only afterwards.
#pragma once

#include <cstdint>

struct CpuInfo {
  uint32_t stepping = 0;
  uint32_t model = 0;
  uint32_t family = 0;
  uint32_t extendedModel = 0;
  uint32_t extendedFamily = 0;
  uint32_t logicalProcessors = 0;
  char vendor[13] = {};
  char brandText[49] = {};
  uint32_t brandStart = 0;  // first character that is not a blank or tab
  uint32_t processorCount = 0;
  bool valid = false;

  // Fills from this processor; false (valid clear) when CPUID answers
  // nothing.
  bool Fill();
  // Fills from the leaves' registers (tests give their own).
  void FromLeaves(const uint32_t leaf0[4], const uint32_t leaf1[4], uint32_t largestExtended, const uint32_t brand[12],
                  uint32_t processors);
  // The brand text without its leading blanks.
  const char* Brand() const { return brandText + brandStart; }
};
