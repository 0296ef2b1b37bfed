#include "engine/net/bad_datagram_log.h"

#include <algorithm>

namespace oNet2 {

const char* BadDatagramReasonName(BadDatagramReason reason) {
  switch (reason) {
    case BadDatagramReason::kBlocked:
      return "blocked";
    case BadDatagramReason::kShortPacket:
      return "short packet";
    case BadDatagramReason::kFingerprint:
      return "fingerprint";
    case BadDatagramReason::kChecksum:
      return "checksum";
    case BadDatagramReason::kLetterError:
      return "letter error";
    case BadDatagramReason::kOversize:
      return "oversize";
  }
  return "?";
}

uint32_t BadDatagramLog::DetailOf(const oStringA& text) {
  uint32_t hash = 2166136261u;
  for (int32_t i = 0; i < text.Length(); ++i) {
    hash ^= static_cast<uint8_t>(text.Text()[i]);
    hash *= 16777619u;
  }
  return hash;
}

bool BadDatagramLog::Count(const Address& from, BadDatagramReason reason, uint32_t detail) {
  const uint32_t r = static_cast<uint32_t>(reason);
  if (r >= kBadDatagramReasons) return false;
  ++totals_[r];
  auto it = std::find_if(sources_.begin(), sources_.end(), [&](const Source& source) {
    return source.address == from && source.reason == reason && source.detail == detail;
  });
  bool first = false;
  if (it == sources_.end()) {
    if (sources_.size() < kMaxSources) {
      Source source;
      source.address = from;
      source.reason = reason;
      source.detail = detail;
      sources_.push_back(source);
      it = sources_.end() - 1;
      first = true;
    }
  }
  if (it != sources_.end()) {
    ++it->count;
    it->idle = 0.0f;
  }
  if (first && linesThisSecond_ < kFirstLinesPerSecond) {
    ++linesThisSecond_;
    return true;
  }
  ++unwritten_[r];
  if (it != sources_.end()) ++it->unwritten;
  return false;
}

uint64_t BadDatagramLog::CountFor(const Address& from, BadDatagramReason reason) const {
  uint64_t count = 0;
  for (const Source& source : sources_) {
    if (source.address == from && source.reason == reason) count += source.count;
  }
  return count;
}

oStringA BadDatagramLog::Advance(float dt) {
  if (!(dt > 0.0f)) return oStringA();
  secondClock_ += dt;
  sinceSummary_ += dt;
  if (secondClock_ >= 1.0f) {
    secondClock_ = 0.0f;
    linesThisSecond_ = 0;
  }
  for (Source& source : sources_) source.idle += dt;
  uint64_t unwritten = 0;
  for (uint64_t count : unwritten_) unwritten += count;
  oStringA line;
  if (unwritten != 0 && sinceSummary_ >= 1.0f) {
    line = oStringA::FromFormat("Refused %llu more bad datagrams in %.1fs:", static_cast<unsigned long long>(unwritten),
                                static_cast<double>(sinceSummary_));
    for (uint32_t r = 0; r < kBadDatagramReasons; ++r) {
      if (unwritten_[r] == 0) continue;
      line += oStringA::FromFormat(" %s=%llu", BadDatagramReasonName(static_cast<BadDatagramReason>(r)),
                                   static_cast<unsigned long long>(unwritten_[r]));
    }
    const Source* most = nullptr;
    uint32_t sources = 0;
    for (const Source& source : sources_) {
      if (source.unwritten == 0) continue;
      ++sources;
      if (most == nullptr || source.unwritten > most->unwritten) most = &source;
    }
    if (most != nullptr) {
      line +=
          oStringA::FromFormat("; %u sources, most from %s (%s=%llu)", sources, most->address.ToString().Text(),
                               BadDatagramReasonName(most->reason), static_cast<unsigned long long>(most->unwritten));
    }
    std::fill(std::begin(unwritten_), std::end(unwritten_), 0u);
    for (Source& source : sources_) source.unwritten = 0;
    sinceSummary_ = 0.0f;
  }
  sources_.erase(
      std::remove_if(sources_.begin(), sources_.end(),
                     [](const Source& source) { return source.idle > kForgetSeconds && source.unwritten == 0; }),
      sources_.end());
  return line;
}

}  // namespace oNet2
