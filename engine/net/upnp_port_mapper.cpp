#include "engine/net/upnp_port_mapper.h"

#include <arpa/inet.h>
// miniupnpc's headers choose the width of UNSIGNED_INTEGER from
// __STDC_VERSION__, which C++ does not define; the library is built as C99,
// where it is unsigned long long. Fix it here so that the port-listing
// records read with the library's layout.
#ifndef MINIUPNPCTYPES_H_INCLUDED
#define MINIUPNPCTYPES_H_INCLUDED
#define UNSIGNED_INTEGER unsigned long long
#define STRTOUI strtoull
#endif
#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/portlistingparse.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/net/network_config.h"
#include "engine/net/transport.h"
#include "src/core/diagnostics/log_file.h"
#include "src/core/serialisation/random.h"

namespace oNet2 {

namespace {

const char* ErrorText(int code) {
  const char* text = strupnperror(code);
  return text != nullptr ? text : "unknown error";
}

uint32_t ParseIpv4(const char* text) {
  in_addr parsed{};
  if (text == nullptr || inet_pton(AF_INET, text, &parsed) != 1) return 0;
  return ntohl(parsed.s_addr);
}

uint64_t CounterTicks() { return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()); }

}  // namespace

UpnpPortMapper::UpnpPortMapper() : urls_(new UPNPUrls()), data_(new IGDdatas()) {
  std::memset(urls_, 0, sizeof(*urls_));
  std::memset(data_, 0, sizeof(*data_));
}

UpnpPortMapper::~UpnpPortMapper() {
  if (haveGateway_) FreeUPNPUrls(urls_);
  if (devices_ != nullptr) freeUPNPDevlist(devices_);
  delete urls_;
  delete data_;
}

void UpnpPortMapper::Log(const oStringA& text) {
  if (log_ != nullptr) {
    log_->Line(0, text);
  } else if (LogFile* file = LogFile::Instance()) {
    file->Write(0, text);
  }
}

bool UpnpPortMapper::Discover(const oStringA& url) {
  if (haveGateway_) {
    FreeUPNPUrls(urls_);
    haveGateway_ = false;
  }
  if (!url.IsEmpty()) {
    const int result = UPNP_GetIGDFromUrl(url.Text(), urls_, data_, lanAddress_, sizeof(lanAddress_));
    haveGateway_ = result != 0;
    Log(oStringA::FromFormat("UPNP_GetIGDFromUrl() - Code %d: url=%s lanip=%s", result,
                             urls_->controlURL != nullptr ? urls_->controlURL : "", lanAddress_));
    return result == 1;
  }
  int error = 0;
  if (devices_ != nullptr) freeUPNPDevlist(devices_);
  devices_ = upnpDiscover(2000, nullptr, nullptr, 0, 0, 2, &error);
  if (devices_ == nullptr) {
    Log(oStringA::FromFormat("upnpDiscover() error code=%d", error));
    return false;
  }
  const int found = UPNP_GetValidIGD(devices_, urls_, data_, lanAddress_, sizeof(lanAddress_));
  haveGateway_ = found != 0;
  return found != 0;
}

uint32_t UpnpPortMapper::GetExternalAddress() {
  if (!haveGateway_) return 0;
  externalAddress_[0] = '\0';
  if (UPNP_GetExternalIPAddress(urls_->controlURL, data_->first.servicetype, externalAddress_) != UPNPCOMMAND_SUCCESS) {
    return 0;
  }
  return ParseIpv4(externalAddress_);
}

uint32_t UpnpPortMapper::Candidate(uint32_t port, uint32_t portMax) {
  if (port == 0) return 49152u + static_cast<uint32_t>(random_() % 16383u);
  if (portMax > port) return RandomBetween(port, portMax);
  return port;
}

bool UpnpPortMapper::AddPortMapping(uint32_t port, uint32_t portMax, int32_t& triedPort, int32_t& mappedPort) {
  if (!haveGateway_) return false;
  std::snprintf(internalPort_, sizeof(internalPort_), "%u", port);
  random_.seed(static_cast<uint32_t>(ParseIpv4(lanAddress_) + static_cast<uint32_t>(CounterTicks())));
  uint32_t candidate = Candidate(port, portMax);
  std::snprintf(internalPort_, sizeof(internalPort_), "%u", candidate);
  char leaseText[16];
  std::snprintf(leaseText, sizeof(leaseText), "%u", permanentOnly_ ? 0u : lease_);
  for (int attempt = 0; attempt < 10; ++attempt) {
    triedPort = static_cast<int32_t>(candidate);
    PortMappingRecord existing;
    if (GetPortMapping(static_cast<int32_t>(candidate), existing)) {
      if (std::strcmp(existing.internalClient, lanAddress_) == 0) {
        mappedPort = static_cast<int32_t>(candidate);
        return RefreshPortMapping(static_cast<int32_t>(candidate));
      }
      candidate = Candidate(port, portMax);
      std::snprintf(internalPort_, sizeof(internalPort_), "%u", candidate);
      continue;
    }
    char external[8];
    std::snprintf(external, sizeof(external), "%u", candidate);
    const int code = UPNP_AddPortMapping(urls_->controlURL, data_->first.servicetype, external, internalPort_,
                                         lanAddress_, description_.Text(), "UDP", nullptr, leaseText);
    if (code == UPNPCOMMAND_SUCCESS) {
      mappedPort_ = static_cast<int32_t>(candidate);
      mappedPort = static_cast<int32_t>(candidate);
      return true;
    }
    Log(oStringA::FromFormat("AddPortMapping(%s, %s, %s) failed with code %d (%s)", external, internalPort_,
                             lanAddress_, code, ErrorText(code)));
    if (code == 725) {
      std::snprintf(leaseText, sizeof(leaseText), "0");
      permanentOnly_ = true;
    } else if (code == 718) {
      candidate = Candidate(port, portMax);
      std::snprintf(internalPort_, sizeof(internalPort_), "%u", candidate);
    } else {
      return false;
    }
  }
  return false;
}

bool UpnpPortMapper::GetPortMapping(int32_t port, PortMappingRecord& out) {
  out = PortMappingRecord();
  if (!haveGateway_) return false;
  char external[8];
  std::snprintf(external, sizeof(external), "%d", port);
  char enabled[8] = {};
  const int code = UPNP_GetSpecificPortMappingEntry(urls_->controlURL, data_->first.servicetype, external, "UDP",
                                                    nullptr, out.internalClient, out.internalPortText, out.description,
                                                    enabled, out.leaseDuration);
  out.status = code;
  // miniupnpc fills fixed buffers; make sure each ends.
  out.internalClient[sizeof(out.internalClient) - 1] = '\0';
  out.internalPortText[sizeof(out.internalPortText) - 1] = '\0';
  out.description[sizeof(out.description) - 1] = '\0';
  out.leaseDuration[sizeof(out.leaseDuration) - 1] = '\0';
  if (code != UPNPCOMMAND_SUCCESS) {
    Log(oStringA::FromFormat("GetPortMapping(%d) failed with code %d (%s)", port, code, ErrorText(code)));
    return false;
  }
  Log(oStringA::FromFormat("GetPortMapping(%d) External %s:%s -> internal %s:%s (%s)", port, externalAddress_, external,
                           out.internalClient, out.internalPortText, out.leaseDuration));
  out.internalAddress = ParseIpv4(out.internalClient);
  char* end = nullptr;
  const long internal = std::strtol(out.internalPortText, &end, 10);
  out.internalPort =
      (end != out.internalPortText && internal > 0 && internal <= 65535) ? static_cast<int32_t>(internal) : 0;
  return true;
}

bool UpnpPortMapper::DeletePortMapping(int32_t port) {
  if (!haveGateway_) return false;
  char external[8];
  std::snprintf(external, sizeof(external), "%d", port);
  const int code = UPNP_DeletePortMapping(urls_->controlURL, data_->first.servicetype, external, "UDP", nullptr);
  if (code != UPNPCOMMAND_SUCCESS) {
    Log(oStringA::FromFormat("DeletePortMapping(%d) failed with code %d (%s)", port, code, ErrorText(code)));
    return false;
  }
  return true;
}

bool UpnpPortMapper::RefreshPortMapping(int32_t port) {
  if (permanentOnly_) return true;
  if (!haveGateway_) return false;
  const auto start = std::chrono::steady_clock::now();
  DeletePortMapping(port);
  char external[8];
  std::snprintf(external, sizeof(external), "%d", port);
  const int code = UPNP_AddPortMapping(urls_->controlURL, data_->first.servicetype, external, internalPort_,
                                       lanAddress_, "VantorQuorlan", "UDP", nullptr, "900");
  const int ms = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  const bool ok = code == UPNPCOMMAND_SUCCESS;
  Log(oStringA::FromFormat("RefreshPortMapping;%s; %dms", ok ? "ok" : "fail", ms));
  if (ok) mappedPort_ = port;
  return ok;
}

void UpnpPortMapper::RemoveStaleMappings() {
  PortMappingParserData list{};
  if (UPNP_GetListOfPortMappings(urls_->controlURL, data_->first.servicetype, "0", "65535", "UDP", "1000", &list) !=
      UPNPCOMMAND_SUCCESS) {
    return;
  }
  std::vector<int32_t> stale;
  for (const PortMapping* entry = list.l_head; entry != nullptr; entry = entry->l_next) {
    if (strncasecmp(entry->description, description_.Text(), 64) == 0) stale.push_back(entry->externalPort);
  }
  FreePortListing(&list);
  for (int32_t port : stale) DeletePortMapping(port);
}

bool UpnpPortMapper::Init(NetworkConfig& config) {
  description_ = oStringA("VantorQuorlan_") + config.portMappingDescriptionSuffix;
  SetLease(config.portMappingLease);
  if (!Discover(config.upnpRouterPath)) {
    Log("failed to initialise upnp");
    return false;
  }
  const uint32_t external = GetExternalAddress();
  RemoveStaleMappings();
  int32_t tried = 0, mapped = 0;
  if (!AddPortMapping(config.port, config.portMax, tried, mapped)) {
    Log("failed to initialise upnp");
    return false;
  }
  PortMappingRecord record;
  GetPortMapping(mapped, record);
  config.port = static_cast<uint16_t>(tried);
  config.portMax = static_cast<uint16_t>(tried);
  config.publicAddress = Address{external, static_cast<uint16_t>(mapped)};
  config.portMapperState = 1;
  return true;
}

}  // namespace oNet2
