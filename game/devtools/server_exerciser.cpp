#include "game/devtools/server_exerciser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/replication/object_log.h"
#include "galaxy/model/system_address.h"
#include "galaxy/service/galactic_regions.h"
#include "src/core/xml/xml_settings.h"

namespace {

template <class T>
T ReadAt(const uint8_t* bytes, size_t offset) {
  T value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

double Length(const oVector3d& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

oVector3d Cross(const oVector3d& a, const oVector3d& b) {
  return oVector3d{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A direction uniformly over the sphere.
oVector3d RandomUnitVector(KissRandom& random) {
  for (;;) {
    const oVector3d v{2.0 * static_cast<double>(random.NextUnit()) - 1.0,
                      2.0 * static_cast<double>(random.NextUnit()) - 1.0,
                      2.0 * static_cast<double>(random.NextUnit()) - 1.0};
    const double length = Length(v);
    if (length > 1e-6 && length <= 1.0) return oVector3d{v.x / length, v.y / length, v.z / length};
  }
}

uint32_t gUnitNumber = 0;
uint32_t gAdminCount = 0;

}  // namespace

// --- records and tables -------------------------------------------------------------

ExerciserData ReadExerciserData(const uint8_t* record, const char* systemName) {
  ExerciserData data;
  data.systemName = systemName != nullptr ? systemName : "";
  data.bodyId = ReadAt<uint32_t>(record, 8);
  for (int i = 0; i < 3; ++i) data.base[i] = ReadAt<float>(record, 12 + 4 * i);
  data.radiusMin = ReadAt<float>(record, 24);
  data.radiusMax = ReadAt<float>(record, 28);
  data.speedMin = ReadAt<float>(record, 32);
  data.speedMax = ReadAt<float>(record, 36);
  data.updateDistance = ReadAt<float>(record, 40);
  for (int i = 0; i < 3; ++i) data.request[i] = ReadAt<float>(record, 48 + 4 * i);
  return data;
}

char ExerciserLetter(uint32_t unitIndex) { return static_cast<char>('a' + unitIndex % 5); }

uint64_t ExerciserLetterValue(uint32_t unitIndex) { return kExerciserLetterValues[unitIndex % 5]; }

ExerciserKindPair ExerciserKindPairFor(uint32_t adminCount) {
  if (adminCount % 7 == 0) return {0, 0};
  if (adminCount % 13 == 0) return {1, 0};
  if (adminCount % 11 == 0) return {4, 0};
  return {-1, -1};
}

oStringA FillExerciserPattern(const oStringA& pattern, char letter) {
  const char* text = pattern.Text();
  const char* first = std::strstr(text, "%c");
  if (first == nullptr || std::strstr(first + 2, "%c") != nullptr) return oStringA();
  std::string filled(text, first);
  filled += letter;
  filled += first + 2;
  return oStringA(filled.c_str());
}

ExerciserPatterns ReadExerciserPatterns(const XmlElement* settings) {
  const SettingsSection section(FindSettingsSection(settings, "ServerExerciser"));
  ExerciserPatterns patterns;
  ReadSettingString(section, "AccountPattern", patterns.account);
  ReadSettingString(section, "PasswordPattern", patterns.password);
  return patterns;
}

IslandClaimInfo ExerciserLocationRequest::ToClaimInfo() const {
  IslandClaimInfo info;
  info.a = values[0];
  info.b = values[1];
  info.c = values[2];
  info.d = zero;
  info.e = letterValue;
  info.f = static_cast<uint64_t>(static_cast<uint32_t>(kinds.first)) |
           (static_cast<uint64_t>(static_cast<uint32_t>(kinds.second)) << 32);
  info.g = static_cast<uint64_t>(words[0]) | (static_cast<uint64_t>(words[1]) << 32);
  info.h = static_cast<uint64_t>(words[2]) | (static_cast<uint64_t>(words[3]) << 32);
  info.i = bytes[0] != 0;
  info.j = bytes[1] != 0;
  return info;
}

// --- ExerciserOrbit ------------------------------------------------------------------

void ExerciserOrbit::Set(const oVector3d& a, const oVector3d& h, const double base[3], double radius, double speed) {
  oMatrix44d basis = oMatrix44d::Identity();
  basis.SetBasisFromDirections(a, h);
  a_ = oVector3d{basis.rows[0][0], basis.rows[0][1], basis.rows[0][2]};
  b_ = oVector3d{basis.rows[2][0], basis.rows[2][1], basis.rows[2][2]};
  radius_ = radius;
  centre_ = oVector3d{base[0] + radius * a_.x, base[1] + radius * a_.y, base[2] + radius * a_.z};
  angularSpeed_ = radius > 0.0 ? speed / radius : 0.0;
  angle_ = 0.0;
  lastSent_ = Position();
}

oVector3d ExerciserOrbit::Position() const {
  const double s = std::sin(angle_) * radius_;
  const double c = std::cos(angle_) * radius_;
  return oVector3d{centre_.x + s * b_.x - c * a_.x, centre_.y + s * b_.y - c * a_.y, centre_.z + s * b_.z - c * a_.z};
}

bool ExerciserOrbit::Advance(float dt, double distance, oVector3d* point) {
  angle_ += static_cast<double>(dt) * angularSpeed_;
  const oVector3d p = Position();
  const oVector3d moved{p.x - lastSent_.x, p.y - lastSent_.y, p.z - lastSent_.z};
  if (!(Length(moved) > distance)) return false;
  lastSent_ = p;
  if (point != nullptr) *point = p;
  return true;
}

// --- ExerciserUnit -------------------------------------------------------------------

ExerciserUnit::ExerciserUnit(const ExerciserUnitSetup& setup, std::unique_ptr<IExerciserClient> client,
                             const oVector3d& a, const oVector3d& h, double radiusFraction, double speedFraction)
    : setup_(setup), data_(setup.data != nullptr ? *setup.data : ExerciserData()), client_(std::move(client)) {
  setup_.data = &data_;
  const double radius = data_.radiusMin + radiusFraction * (static_cast<double>(data_.radiusMax) - data_.radiusMin);
  const double speed = data_.speedMin + speedFraction * (static_cast<double>(data_.speedMax) - data_.speedMin);
  orbit_.Set(a, h, data_.base, radius, speed);
  record_.frameKey = setup_.bodyAddress;
  record_.matrix = oMatrix44d::Identity();
  const oVector3d start = orbit_.Position();
  record_.matrix.rows[3][0] = start.x;
  record_.matrix.rows[3][1] = start.y;
  record_.matrix.rows[3][2] = start.z;
}

ExerciserUnit::~ExerciserUnit() {
  location_.reset();
  client_.reset();
}

void ExerciserUnit::Advance(float dt) {
  if (stage_ == kStopped || client_ == nullptr) return;
  client_->Tick(dt);
  if (stage_ == kWaitForLogin) {
    if (!client_->IsLoggedIn()) return;
    stage_ = kWaitForIds;
  }
  if (stage_ == kWaitForIds) {
    if (!client_->CanAllocateIds()) return;
    client_->Connect();
    stage_ = kWaitForAdmin;
  }
  if (stage_ == kWaitForAdmin) {
    const void* admin = client_->ServerAdmin();
    if (admin == nullptr) return;
    const uint32_t k = ++gAdminCount;
    ObjectLogFormat(0, "ServerExerciser:Advance:Stage_GetServerAdmin - admin=%08x - from SAR=%08x, with SIR=%08x",
                    static_cast<uint32_t>(reinterpret_cast<uintptr_t>(admin)),
                    static_cast<uint32_t>(reinterpret_cast<uintptr_t>(client_->Register())),
                    static_cast<uint32_t>(reinterpret_cast<uintptr_t>(client_->Requester())));
    ExerciserLocationRequest request;
    for (int i = 0; i < 3; ++i) request.values[i] = data_.request[i];
    request.letterValue = setup_.letterValue;
    request.kinds = ExerciserKindPairFor(k);
    location_ = client_->RequestLocation(record_, request.ToClaimInfo());
    stage_ = kWaitForLocation;
  }
  if (stage_ == kWaitForLocation) {
    if (location_ == nullptr || !location_->IsClaimed()) return;
    stage_ = kFlying;
  }
  if (stage_ == kFlying) {
    oVector3d p;
    if (!orbit_.Advance(dt, data_.updateDistance, &p)) return;
    record_.matrix.rows[3][0] = p.x;
    record_.matrix.rows[3][1] = p.y;
    record_.matrix.rows[3][2] = p.z;
    client_->SendPosition(*location_, record_, data_.request[0], data_.request[1]);
  }
}

void ExerciserUnit::Stop() {
  if (stage_ == kStopped) return;
  location_.reset();
  if (client_ != nullptr) {
    client_->LeaveSession();
    client_->KillRoot();
  }
  stage_ = kStopped;
}

void ExerciserUnit::OnJoinSession(const oNet2::MachineHandle& machine, uint64_t sessionId) {
  if (client_ != nullptr) client_->JoinSession(machine, sessionId);
}

uint32_t ExerciserUnit::AdminCount() { return gAdminCount; }

void ExerciserUnit::ResetAdminCount() { gAdminCount = 0; }

// --- ServerExerciser -----------------------------------------------------------------

const UpdatePass<ServerExerciser, &ServerExerciser::updateSlot_, float, &ServerExerciser::Update>
    ServerExerciser::kUpdatePass;

ServerExerciser::ServerExerciser(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  const auto* record = static_cast<const uint8_t*>(DataRecord(Param(0), ExerciserData::kBytes, 4));
  const char* name = record != nullptr ? DataText(ReadAt<uint32_t>(record, 4)) : nullptr;
  if (record == nullptr) {
    dataFault_ = "ServerExerciser: the exerciser record does not lie in the activity's data";
  } else if (name == nullptr) {
    dataFault_ = "ServerExerciser: the target system's name does not lie in the activity's data";
  } else {
    data_ = ReadExerciserData(record, name);
    hasData_ = true;
    auto* regions = owner != nullptr ? owner->LookupInterface<IGalacticRegion>() : nullptr;
    const SystemAddress system = regions != nullptr ? regions->FindSystemByName(name, false) : SystemAddress();
    bodyAddress_ = BodyAddress::Make(system, data_.bodyId).Value();
  }
  if (!dataFault_.IsEmpty()) ObjectLogWrite(1, dataFault_);
  random_.Seed(0x5EED0001u);
  typed_.Link();
}

ServerExerciser::~ServerExerciser() {
  SubscriberSlot::UnsubscribeFrameUpdate(updateSlot_, kUpdatePass);
  units_.clear();
  typed_.Unlink();
}

bool ServerExerciser::IsReadyToStart(ReadinessReporter& reporter) {
  if (hasData_) return true;
  reporter.AddReason(dataFault_);
  return false;
}

void ServerExerciser::Start() {
  if (!maker_) {
    if (auto* clients = Owner() != nullptr ? Owner()->LookupInterface<IExerciserClients>() : nullptr) {
      maker_ = [clients](const ExerciserUnitSetup& setup) { return clients->MakeExerciserClient(setup); };
      patterns_ = clients->GetExerciserPatterns();
    }
  }
  SubscriberSlot::SubscribeFrameUpdate(updateSlot_, kUpdatePass);
  target_ = kStartTarget;
  spawnTimer_ = kSpawnInterval;
  units_.reserve(kStartTarget);
  SpawnUnits(1);
  ReadTyped(false);
}

bool ServerExerciser::Update(float dt) {
  spawnTimer_ -= dt;
  if (spawnTimer_ < 0.0f) {
    SpawnUnits(1);
    spawnTimer_ = kSpawnInterval;
  }
  ReadTyped(true);
  for (const std::unique_ptr<ExerciserUnit>& unit : units_) unit->Advance(dt);
  return false;
}

void ServerExerciser::ReadTyped(bool count) {
  uint32_t code = 0;
  while (typed_.Pop(&code) && code != 0) {
    if (count && code == '+') ++target_;
  }
}

void ServerExerciser::SpawnUnits(uint32_t n) {
  if (!hasData_) return;
  const uint32_t count = static_cast<uint32_t>(units_.size());
  const uint32_t end = std::min(count + n, target_);
  for (uint32_t i = count; i < end; ++i) {
    ExerciserUnitSetup setup;
    setup.index = ++gUnitNumber;
    setup.letter = ExerciserLetter(i);
    setup.letterValue = ExerciserLetterValue(i);
    setup.account = FillExerciserPattern(patterns_.account, setup.letter);
    setup.password = FillExerciserPattern(patterns_.password, setup.letter);
    setup.bodyAddress = bodyAddress_;
    setup.data = &data_;
    std::unique_ptr<IExerciserClient> client = maker_ ? maker_(setup) : nullptr;
    if (client == nullptr) {
      if (!noClientLogged_) ObjectLogFormat(1, "ServerExerciser: no client could be made for Unit%04u", setup.index);
      noClientLogged_ = true;
      return;
    }
    const oVector3d a = RandomUnitVector(random_);
    oVector3d h = RandomUnitVector(random_);
    while (!(Length(Cross(a, h)) > 0.0)) h = RandomUnitVector(random_);
    const double radius = static_cast<double>(random_.NextUnit());
    const double speed = static_cast<double>(random_.NextUnit());
    units_.push_back(std::make_unique<ExerciserUnit>(setup, std::move(client), a, h, radius, speed));
    ++made_;
  }
}

void ServerExerciser::Stop() {
  SubscriberSlot::UnsubscribeFrameUpdate(updateSlot_, kUpdatePass);
  for (const std::unique_ptr<ExerciserUnit>& unit : units_) unit->Stop();
}

bool ServerExerciser::IsReadyToDestroy(ReadinessReporter& reporter) {
  for (const std::unique_ptr<ExerciserUnit>& unit : units_) {
    if (unit->GetStage() != ExerciserUnit::kStopped || !unit->IsTornDown()) {
      reporter.AddReason(oStringA::FromFormat("ServerExerciser: Unit%04u is not torn down yet", unit->Setup().index));
      return false;
    }
  }
  return true;
}
