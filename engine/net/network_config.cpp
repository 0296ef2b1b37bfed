/*
 * Turns the settings found under one XML section into fields of a NetworkConfig and answers
 * block-list queries from the result. ReadNetworkConfig goes through the keys in turn, deriving
 * the up-rate burst from the rate as it goes, and passes each Block element to ReadNetworkBlock,
 * which appends only entries it can parse. IsBlocked later tests an address against those entries
 * in order and stops at the first match.
 */
#include "engine/net/network_config.h"

#include "src/core/xml/xml_document.h"
#include "src/core/xml/xml_settings.h"

bool NetworkBlockEntry::Matches(uint32_t address) const {
  // Prefix 0 is answered first because shifting a 32-bit value by 32 is undefined. For 24 the mask
  // is 0xFFFFFF00, so 0x0A010203 becomes 0x0A010200 and matches an entry holding that value.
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

// The two branches meet without a step: 64001 gives 32000 and 64002 gives 32001, so the burst is
// never below 32000, even for a rate of 0.
uint32_t UpRateBurstFor(uint32_t maxUpRate) { return maxUpRate < 64002u ? 32000u : maxUpRate / 2; }

namespace {

void ReadNetworkBlock(const XmlElement* element, NetworkConfig& config, oStringA* log) {
  const oStringA& text = element->GetTextValue().AsString();
  oNet2::Address address;
  if (!oNet2::ParseAddress(text.Text(), address)) {
    if (log != nullptr)
      log->Append(oStringA::FromFormat("Block entry \"%s\" is not an address: ignored\n", text.Text()));
    return;
  }
  XmlAttribute* mask = nullptr;
  int64_t prefix = 0;
  bool parsed = false;
  if (element->Attributes().Find("mask", &mask, true)) prefix = mask->Value().AsInt64(&parsed);
  // A missing mask attribute leaves parsed false, so the entry is refused rather than read as
  // prefix 0, which would block every address.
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

const XmlElement* FindNetworkSection(const XmlElement* root) { return FindSettingsSection(root, "Network"); }

void ReadNetworkConfig(const XmlElement* section, NetworkConfig& config, oStringA* log) {
  if (section == nullptr) return;
  // Numbers as written (decimal or "0x" hexadecimal, signed), their low 32
  // bits; a value that does not parse or is clamped is not noted.
  SettingsSection settings(section);
  settings.numbers = SettingNumbers::kAsWritten;
  ReadSettingInteger(settings, "Port", config.port);
  ReadSettingInteger(settings, "PortMax", config.portMax);
  ReadSettingInteger(settings, "SendBufferSize", config.sendBufferSize);
  ReadSettingFloat(settings, "SyncResendTime", config.syncResendTime);
  uint32_t syncRetry = 0;
  if (ReadSettingUInt(settings, "SyncRetryLimit", syncRetry)) {
    // Only the low 16 bits are kept, so 0x10005 is stored as 5.
    config.syncRetryLimit = static_cast<int32_t>(syncRetry & 0xFFFFu);
  }
  ReadSettingFloat(settings, "PingTime", config.pingTime);
  ReadSettingFloat(settings, "ConnectionTimeout", config.connectionTimeout);
  // Clamped as an unsigned value: a negative number becomes the upper bound.
  uint32_t ackRetry = 0;
  if (ReadSettingUIntClamped(settings, "AckRetryLimit", ackRetry, 4, 20)) {
    config.ackRetryLimit = static_cast<int32_t>(ackRetry);
  }
  ReadSettingBool(settings, "SentinelsEnabled", config.sentinelsEnabled);
  ReadSettingFloatClamped(settings, "HoldMachineTimeout", config.holdMachineTimeout, 5.0f, 300.0f);
  ReadSettingBool(settings, "DatestampLog", config.datestampLog);
  ReadSettingBool(settings, "ReportSentLetters", config.reportSentLetters);
  ReadSettingBool(settings, "ReportReceivedLetters", config.reportReceivedLetters);
  // The burst follows the rate only when the key is read; otherwise both keep what the caller's
  // record held.
  if (ReadSettingUInt(settings, "MaxUpRate", config.maxUpRate)) config.upRateBurst = UpRateBurstFor(config.maxUpRate);
  ReadSettingString(settings, "UpnpRouterPath", config.upnpRouterPath);
  ReadSettingInteger(settings, "Stun", config.stunEnabled);
  ReadSettingInteger(settings, "Turn", config.turnEnabled);
  // Entries are added to the list already in config, so reading a second section extends the block
  // list.
  for (const XmlElement* block = section->FindChild("Block"); block != nullptr;) {
    ReadNetworkBlock(block, config, log);
    XmlElement* next = nullptr;
    if (!block->NextSiblingSameName(&next)) break;
    block = next;
  }
  ReadSettingInteger(settings, "VerboseLogging", config.verbosity);
  ReadSettingBool(settings, "Compression", config.compression);
  ReadSettingUIntClamped(settings, "UpnpLease", config.portMappingLease, 300, 30000);
}
