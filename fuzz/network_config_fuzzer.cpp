// libFuzzer target for the reader of the "Network" settings: the input is
// the section's inner XML. Every value that does not parse is ignored, every
// clamp holds and no "Block" prefix outside 0..32 is kept.
//
// Built with -DENGINE_FUZZ=ON and clang (see fuzz/CMakeLists.txt):
//   ./network_config_fuzzer -max_total_time=30 -max_len=2048
#include <cstdint>
#include <string>

#include "engine/net/network_config.h"
#include "src/core/memory/early_setup.h"
#include "src/core/xml/xml_document.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  const std::string text =
      "<AppConfig><Network>" + std::string(reinterpret_cast<const char*>(data), size) + "</Network></AppConfig>";
  XmlDocument document;
  if (!document.Parse(text.data(), text.size(), nullptr)) return 0;
  NetworkConfig config;
  oStringA log;
  ReadNetworkConfig(FindNetworkSection(document.Root()), config, &log);
  if (config.ackRetryLimit < 4 || config.ackRetryLimit > 20) __builtin_trap();
  if (!(config.holdMachineTimeout >= 5.0f && config.holdMachineTimeout <= 300.0f)) __builtin_trap();
  if (config.portMappingLease != 0 && (config.portMappingLease < 300 || config.portMappingLease > 30000)) {
    __builtin_trap();
  }
  for (const NetworkBlockEntry& entry : config.blockList) {
    if (entry.prefixBits < 0 || entry.prefixBits > 32) __builtin_trap();
    (void)entry.Matches(0x7F000001u);
  }
  return 0;
}
