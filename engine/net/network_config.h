// NetworkConfig: every setting of the transport, with its defaults, and the
// reader of the "Network" section of the application configuration.
//
// A plain value record: copy it freely; the transport keeps its own copy.
// ReadNetworkConfig takes any element (or null: nothing changes); a value
// that does not parse leaves its field alone, and a "Block" entry with a bad
// address or a prefix length outside 0..32 is refused with a log line.
#pragma once

#include <cstdint>

#include "engine/net/address.h"
#include "src/core/containers/array.h"
#include "src/core/text/string.h"

class XmlElement;

// One refused sender prefix.
struct NetworkBlockEntry {
  uint32_t ipv4 = 0;
  uint16_t port = 0;  // kept, never compared
  int32_t prefixBits = 0;

  // The prefix rule: the address's top prefixBits bits equal the entry's;
  // prefix 0 matches every address.
  bool Matches(uint32_t address) const;
};

struct NetworkConfig {
  uint16_t port = 0;                // "Port"
  uint16_t portMax = 0;             // "PortMax"
  int32_t sendBufferSize = 32768;   // "SendBufferSize"
  float syncResendTime = 3.0f;      // "SyncResendTime"
  int32_t syncRetryLimit = 5;       // "SyncRetryLimit" (low 16 bits)
  float pingTime = 30.0f;           // "PingTime"
  float connectionTimeout = 75.0f;  // "ConnectionTimeout"
  int32_t ackRetryLimit = 8;        // "AckRetryLimit", 4..20
  bool sentinelsEnabled = false;    // "SentinelsEnabled"
  int32_t mtu = 1500;
  float minRetransmitTimeout = 1.0f;
  float initialRoundTrip = 1.0f;
  float maxRetransmitTimeout = 5.0f;
  float variationGain = 0.25f;
  float initialVariationFactor = 0.5f;
  float roundTripGain = 0.125f;
  float variationMultiplier = 4.0f;
  float roundTripMultiplier = 1.0f;
  float resendBackOff = 1.2f;
  int32_t laterAckThreshold = 2;
  float holdMachineTimeout = 30.0f;    // "HoldMachineTimeout", 5..300
  bool datestampLog = false;           // "DatestampLog"
  bool reportSentLetters = false;      // "ReportSentLetters"
  bool reportReceivedLetters = false;  // "ReportReceivedLetters"
  float simulatedLoss = 0.0f;
  float simulatedLag = 0.0f;
  uint32_t maxUpRate = 0;    // "MaxUpRate"
  uint32_t upRateBurst = 0;  // derived from "MaxUpRate"
  oStringA upnpRouterPath;   // "UpnpRouterPath"
  oNet2::Address publicAddress;
  int32_t stunEnabled = 1;  // "Stun"
  int32_t turnEnabled = 1;  // "Turn"
  oStringA turnServerHost;  // empty: no STUN or TURN server
  oStringA spareText1;
  oStringA spareText2;
  oNet2::Address publicAddressOverride;
  oArray<NetworkBlockEntry> blockList;  // "Block" elements, attribute "mask"
  int32_t verbosity = 0;                // "VerboseLogging"
  bool compression = false;             // "Compression"
  uint32_t portMappingLease = 0;        // "UpnpLease", 300..30000
  uint8_t portMapperState = 0;
  oStringA portMappingDescriptionSuffix;  // the host name, set by the application
  oStringA spareText3;
  uint32_t spareWords[3] = {0, 0, 0};
  uint8_t addressRecordFlags[2] = {0, 0};

  // True when the address matches an entry of the block list.
  bool IsBlocked(uint32_t ipv4) const;
};

// The burst that goes with an up-rate: 32000 below 64002, else half the rate.
uint32_t UpRateBurstFor(uint32_t maxUpRate);

// Applies the keys found under `section` (child element first, else
// attribute of the same name), in the order of the record. Refusals are
// appended to `log` (one line each, "\n"-terminated) when it is given.
void ReadNetworkConfig(const XmlElement* section, NetworkConfig& config, oStringA* log);

// The "Network" section of a configuration document: the element itself when
// it is named "Network", else its child of that name, else null.
const XmlElement* FindNetworkSection(const XmlElement* root);
