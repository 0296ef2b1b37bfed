/*
 * Drives one owned transport through its life: Start first drops a running one, Frame does nothing
 * while there is none, and Shutdown may be called repeatedly.
 */
#include "engine/net/transport_host.h"

#include "src/core/diagnostics/log_file.h"

namespace oNet2 {

void TransportHost::ReadConfig(const XmlElement* documentRoot, oStringA* log) {
  ReadNetworkConfig(FindNetworkSection(documentRoot), config_, log);
}

bool TransportHost::Start(uint32_t bindAddress) {
  Shutdown();
  transport_ = new Transport(config_);
  if (bindAddress != 0) transport_->SetBindAddress(bindAddress);
  if (transport_->Start()) return true;
  // Logging goes through the transport itself, so this must come before the delete.
  transport_->LogAtLevel(0, "The network transport could not be started");
  delete transport_;
  transport_ = nullptr;
  return false;
}

void TransportHost::Frame(float dt) {
  if (transport_ == nullptr) return;
  transport_->Update(dt);
  transport_->ClearAddressChangedFlag();
}

void TransportHost::Shutdown() {
  delete transport_;
  transport_ = nullptr;
}

}  // namespace oNet2
