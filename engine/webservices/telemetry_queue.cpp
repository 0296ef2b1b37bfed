#include "engine/webservices/telemetry_queue.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "src/core/platform/scoped_lock.h"
#include "src/core/text/checksum.h"

namespace oWeb {

namespace {

std::string Encode(const oStringA& text) {
  std::string out;
  for (int32_t i = 0; i < text.Length(); ++i) {
    const char c = text[static_cast<uint32_t>(i)];
    switch (c) {
      case '%':
        out += "%25";
        break;
      case '|':
        out += "%7C";
        break;
      case '\r':
        out += "%0D";
        break;
      case '\n':
        out += "%0A";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

bool Decode(const std::string& text, oStringA& out) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      plain.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return false;
    const std::string code = text.substr(i + 1, 2);
    if (code == "25") {
      plain.push_back('%');
    } else if (code == "7C") {
      plain.push_back('|');
    } else if (code == "0D") {
      plain.push_back('\r');
    } else if (code == "0A") {
      plain.push_back('\n');
    } else {
      return false;
    }
    i += 2;
  }
  out = oStringA();
  out.AppendChars(plain.data(), static_cast<uint32_t>(plain.size()));
  return true;
}

uint32_t CheckValue(const TelemetryEvent& event) {
  uint8_t time[8];
  for (int i = 0; i < 8; ++i) time[i] = static_cast<uint8_t>(event.time >> (8 * i));
  uint32_t check = Crc32Update(time, sizeof time, TelemetryQueue::kCacheSeed);
  check = Crc32Update(event.data.Text(), static_cast<size_t>(event.data.Length()), check);
  return Crc32Update(event.name.Text(), static_cast<size_t>(event.name.Length()), check);
}

bool ParseUnsigned(const std::string& text, uint64_t limit, uint64_t& value) {
  if (text.empty() || text.size() > 20) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const uint64_t next = value * 10 + static_cast<uint64_t>(c - '0');
    if (next / 10 != value || next > limit) return false;
    value = next;
  }
  return true;
}

}  // namespace

TelemetryQueue::TelemetryQueue() : request_(nullptr, kHttpPost, "1.5/vantor/event") {}

TelemetryQueue::~TelemetryQueue() = default;

uint64_t TelemetryQueue::Now() {
  return serverTime_ != nullptr ? serverTime_->GetServerTime() : static_cast<uint64_t>(std::time(nullptr));
}

void TelemetryQueue::PostEvent(const oStringA& name, const oStringA& data) {
  TelemetryEvent event{name, data, Now()};
  oScopedLock<oCriticalSection> guard(lock_);
  queue_.push_back(event);
  TrimQueue();
}

void TelemetryQueue::PostEventCode(uint32_t code, const oStringA& data) {
  PostEvent(oStringA::FromFormat("%u", code), data);
}

void TelemetryQueue::TrimQueue() {
  oScopedLock<oCriticalSection> guard(lock_);
  if (queue_.size() <= kMaxEvents) return;
  queue_.erase(queue_.begin(), queue_.begin() + kTrimCount);
  queue_.push_back(TelemetryEvent{"ItemsDiscarded", oStringA::FromFormat("count=%u", kTrimCount), Now()});
}

std::deque<TelemetryEvent> TelemetryQueue::Events() {
  oScopedLock<oCriticalSection> guard(lock_);
  return queue_;
}

oStringA TelemetryQueue::CacheLine(const TelemetryEvent& event) {
  const std::string line = Encode(event.name) + "|" + Encode(event.data) + "|" + std::to_string(event.time) + "|" +
                           std::to_string(CheckValue(event)) + "\n";
  return oStringA(line.c_str());
}

bool TelemetryQueue::ParseCacheLine(const oStringA& line, TelemetryEvent& event) {
  std::string text(line.Text(), static_cast<size_t>(line.Length()));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  std::vector<std::string> pieces;
  size_t at = 0;
  for (;;) {
    const size_t bar = text.find('|', at);
    pieces.push_back(text.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
    if (bar == std::string::npos) break;
    at = bar + 1;
  }
  if (pieces.size() != 4) return false;
  TelemetryEvent parsed;
  uint64_t check = 0;
  if (!Decode(pieces[0], parsed.name) || !Decode(pieces[1], parsed.data) ||
      !ParseUnsigned(pieces[2], UINT64_MAX, parsed.time) || !ParseUnsigned(pieces[3], UINT32_MAX, check) ||
      CheckValue(parsed) != check) {
    return false;
  }
  event = parsed;
  return true;
}

void TelemetryQueue::LoadCache() {
  if (cachePath_.IsEmpty()) return;
  std::ifstream file(cachePath_.Text());
  if (!file) return;
  std::string line;
  uint32_t taken = 0;
  while (taken < kMaxCacheLines && std::getline(file, line)) {
    TelemetryEvent event;
    if (!ParseCacheLine(line.c_str(), event)) continue;
    oScopedLock<oCriticalSection> guard(lock_);
    queue_.push_back(event);
    ++taken;
  }
  file.close();
  std::remove(cachePath_.Text());
  TrimQueue();
}

bool TelemetryQueue::SaveCache() {
  if (cachePath_.IsEmpty()) return false;
  // Written beside the file, then moved over it.
  const std::string temporary = std::string(cachePath_.Text()) + ".tmp";
  std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  {
    oScopedLock<oCriticalSection> guard(lock_);
    while (!queue_.empty()) {
      const oStringA line = CacheLine(queue_.front());
      file.write(line.Text(), line.Length());
      queue_.pop_front();
    }
  }
  file.close();
  if (!file || std::rename(temporary.c_str(), cachePath_.Text()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

void TelemetryQueue::SendNextEvent() {
  TelemetryEvent head;
  {
    oScopedLock<oCriticalSection> guard(lock_);
    if (queue_.empty()) return;
    head = queue_.front();
  }
  WebApiConnection* connection = login_->GetConnection();
  request_.SetConnection(connection);
  if (connection != nullptr) connection->Release();
  oStringA query = oStringA::FromFormat("eventTime=%" PRIu64 "&event=", head.time);
  query += head.name;
  oArray<uint8_t> body;
  body.CopyBytes(reinterpret_cast<const uint8_t*>(head.data.Text()), static_cast<uint32_t>(head.data.Length()));
  request_.Send(query, body, false, true);
}

void TelemetryQueue::Update(float dt) {
  if (request_.IsPending()) {
    if (!request_.Update()) return;
    if (request_.Succeeded()) {
      oScopedLock<oCriticalSection> guard(lock_);
      if (!queue_.empty()) queue_.pop_front();
    } else {
      sendTimer_ = kPause;
    }
    return;
  }
  if (login_ == nullptr || !login_->IsLoggedIn()) return;
  {
    oScopedLock<oCriticalSection> guard(lock_);
    if (queue_.empty()) return;
  }
  if (sendTimer_ <= 0.0f) {
    SendNextEvent();
  } else {
    sendTimer_ -= dt;
  }
}

}  // namespace oWeb
