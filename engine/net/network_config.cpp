#include "engine/net/network_config.h"

#include "src/core/xml/xml_document.h"
#include "src/core/xml/xml_settings.h"

bool NetworkBlockEntry::Matches(uint32_t address) const {
  if (prefixBits <= 0) return true;
  if (prefixBits >= 32) return address == ipv4;
  const uint32_t mask = ~0u << (32 - prefixBits);
  return (address & mask) == ipv4;
}

bool NetworkConfig::IsBlocked(uint32_t ipv4) const {
  for (const NetworkBlockEntry& entry : blockList) {
    if (entry.Matches(ipv4)) return true;
  }
  return false;
}

uint32_t UpRateBurstFor(uint32_t maxUpRate) { return maxUpRate < 64002u ? 32000u : maxUpRate / 2; }

namespace {

// Integers as written (decimal or "0x" hexadecimal, signed): the low 32 bits.
bool ReadNetworkInteger(const XmlElement* section, const char* name, int64_t& out) {
  const XmlValue* value = FindSettingValue(section, name);
  if (value == nullptr || value->IsEmpty()) return false;
  bool parsed = false;
  const int64_t signedValue = value->AsInt64(&parsed);
  if (parsed) {
    out = signedValue;
    return true;
  }
  const uint64_t unsignedValue = value->AsUInt64(&parsed);
  if (!parsed) return false;
  out = static_cast<int64_t>(unsignedValue);
  return true;
}

bool ReadNetworkFloat(const XmlElement* section, const char* name, float& out) {
  const XmlValue* value = FindSettingValue(section, name);
  if (value == nullptr || value->IsEmpty()) return false;
  bool parsed = false;
  const float number = value->AsFloat(&parsed);
  if (!parsed) return false;
  out = number;
  return true;
}

bool ReadNetworkBool(const XmlElement* section, const char* name, bool& out) {
  const XmlValue* value = FindSettingValue(section, name);
  if (value == nullptr) return false;
  bool parsed = false;
  const bool flag = value->AsBool(&parsed);
  if (parsed) {
    out = flag;
    return true;
  }
  int64_t number = 0;
  if (!ReadNetworkInteger(section, name, number)) return false;
  out = number != 0;
  return true;
}

template <typename T>
void ReadNetworkInt(const XmlElement* section, const char* name, T& out) {
  int64_t value = 0;
  if (ReadNetworkInteger(section, name, value)) out = static_cast<T>(static_cast<uint32_t>(value));
}

// Clamped as an unsigned value: a negative number becomes the upper bound.
template <typename T>
void ReadNetworkClampedUnsigned(const XmlElement* section, const char* name, T& out, uint32_t low, uint32_t high) {
  int64_t value = 0;
  if (!ReadNetworkInteger(section, name, value)) return;
  uint32_t u = static_cast<uint32_t>(value);
  if (u < low) u = low;
  if (u > high) u = high;
  out = static_cast<T>(u);
}

void ReadNetworkBlock(const XmlElement* element, NetworkConfig& config, oStringA* log) {
  const oStringA& text = element->GetTextValue().AsString();
  oNet2::Address address;
  if (!oNet2::ParseAddress(text.Text(), address)) {
    if (log != nullptr) log->Append(oStringA::FromFormat("Block entry \"%s\" is not an address: ignored\n", text.Text()));
    return;
  }
  XmlAttribute* mask = nullptr;
  int64_t prefix = 0;
  bool parsed = false;
  if (element->Attributes().Find("mask", &mask, true)) prefix = mask->Value().AsInt64(&parsed);
  if (!parsed || prefix < 0 || prefix > 32) {
    if (log != nullptr) {
      log->Append(oStringA::FromFormat("Block entry %s has mask \"%s\" outside 0..32: ignored\n", text.Text(),
                                       mask != nullptr ? mask->Value().AsString().Text() : ""));
    }
    return;
  }
  NetworkBlockEntry entry;
  entry.ipv4 = address.ipv4;
  entry.port = address.port;
  entry.prefixBits = static_cast<int32_t>(prefix);
  config.blockList.Append(entry);
}

}  // namespace

const XmlElement* FindNetworkSection(const XmlElement* root) {
  return FindSettingsSection(root, "Network");
}

void ReadNetworkConfig(const XmlElement* section, NetworkConfig& config, oStringA* log) {
  if (section == nullptr) return;
  ReadNetworkInt(section, "Port", config.port);
  ReadNetworkInt(section, "PortMax", config.portMax);
  ReadNetworkInt(section, "SendBufferSize", config.sendBufferSize);
  ReadNetworkFloat(section, "SyncResendTime", config.syncResendTime);
  int64_t syncRetry = 0;
  if (ReadNetworkInteger(section, "SyncRetryLimit", syncRetry)) {
    config.syncRetryLimit = static_cast<int32_t>(static_cast<uint32_t>(syncRetry) & 0xFFFFu);
  }
  ReadNetworkFloat(section, "PingTime", config.pingTime);
  ReadNetworkFloat(section, "ConnectionTimeout", config.connectionTimeout);
  ReadNetworkClampedUnsigned(section, "AckRetryLimit", config.ackRetryLimit, 4, 20);
  ReadNetworkBool(section, "SentinelsEnabled", config.sentinelsEnabled);
  float hold = 0.0f;
  if (ReadNetworkFloat(section, "HoldMachineTimeout", hold)) {
    if (!(hold >= 5.0f)) hold = 5.0f;
    if (hold > 300.0f) hold = 300.0f;
    config.holdMachineTimeout = hold;
  }
  ReadNetworkBool(section, "DatestampLog", config.datestampLog);
  ReadNetworkBool(section, "ReportSentLetters", config.reportSentLetters);
  ReadNetworkBool(section, "ReportReceivedLetters", config.reportReceivedLetters);
  int64_t upRate = 0;
  if (ReadNetworkInteger(section, "MaxUpRate", upRate)) {
    config.maxUpRate = static_cast<uint32_t>(upRate);
    config.upRateBurst = UpRateBurstFor(config.maxUpRate);
  }
  if (const XmlValue* path = FindSettingValue(section, "UpnpRouterPath")) config.upnpRouterPath = path->AsString();
  ReadNetworkInt(section, "Stun", config.stunEnabled);
  ReadNetworkInt(section, "Turn", config.turnEnabled);
  for (const XmlElement* block = section->FindChild("Block"); block != nullptr;) {
    ReadNetworkBlock(block, config, log);
    XmlElement* next = nullptr;
    if (!block->NextSiblingSameName(&next)) break;
    block = next;
  }
  ReadNetworkInt(section, "VerboseLogging", config.verbosity);
  ReadNetworkBool(section, "Compression", config.compression);
  ReadNetworkClampedUnsigned(section, "UpnpLease", config.portMappingLease, 300, 30000);
}
