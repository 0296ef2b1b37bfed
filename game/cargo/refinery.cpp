#include "game/cargo/refinery.h"

#include "game/cargo/cargo_arena.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/objects/game_object.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "game/gameflow_api/web_request_context.h"
#include "game/interfaces/ship_control.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/ship_services.h"
#include "src/core/xml/xml_document.h"

namespace {

const UpdatePass<RefineryModule, &RefineryModule::slot_, float, &RefineryModule::Update> kRefineryPass;

bool SameItem(const ItemHandle& a, const ItemHandle& b) { return a.Entry() == b.Entry(); }

void EmptyBin(RefineryBin& bin) {
  bin.material.Reset();
  bin.fill = 0;
}

// A fraction in whole percent (truncated), kept within 0-100.
uint8_t PercentOf(float fraction) {
  const double percent = static_cast<double>(fraction) * 100.0;
  if (!(percent > 0.0)) return 0;
  if (percent >= 100.0) return 100;
  return static_cast<uint8_t>(std::trunc(percent));
}

}  // namespace

void RefineryOperation::ReleaseReservations() {
  for (RefineryProcessEntry& entry : process) {
    if (entry.reservation.valid) entry.reservation.Release();
  }
  for (RefineryConvertEntry& entry : converts) {
    if (entry.reservation.valid) entry.reservation.Release();
  }
}

RefineryModule::RefineryModule(GameObject* owner, const void* data)
    : ComponentBase(owner, data), requests_(std::make_unique<RefineryRequests>(this)) {}

RefineryModule::~RefineryModule() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kRefineryPass);
  ClearQueue();
  if (requests_ != nullptr) requests_->CancelAll();
}

void RefineryModule::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IRefinery>(registry, this, clearing);
}

void RefineryModule::OnAttached() {
  uint32_t count = 0;
  if (const auto* module = LookupInterface<IModule>()) {
    uint32_t slot = 0;
    if (module->GetItem().ReadDataWord(kRecordWord, &slot) && slot != 0 && slot % 4 == 0) {
      if (const uint32_t* record = cargo_detail::ArenaRecord<uint32_t>(slot, 1)) count = *record;
    }
  }
  bins_.Resize(std::min(count, kMaxRefineryBins), RefineryBin());
  if (const auto* players = LookupInterface<IPlayerService>()) {
    GameObjectHandle character;
    if (players->GetLocalCharacter(&character)) commander_ = character;
  }
}

void RefineryModule::OnActivated() {
  const auto* control = LookupInterface<IShipControl>();
  if (control != nullptr && control->IsFlownByLocalPlayer() && !subscribed_) {
    subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kRefineryPass) != nullptr;
  }
  if (IRefineryRegistry* registry = Registry()) registry->Register(GetOwnerHandle());
  if (auto* audio = LookupInterface<IShipAudio>()) audio->SetRefineryActive(true);
  if (ICargoContainer* cargo = Cargo()) {
    cargo->AddListener(this);
    listening_ = true;
  }
}

void RefineryModule::OnDeactivated() {
  if (subscribed_) {
    SubscriberSlot::UnsubscribeFrameUpdate(slot_, kRefineryPass);
    subscribed_ = false;
  }
  if (IRefineryRegistry* registry = Registry()) registry->Unregister(GetOwnerHandle());
  if (listening_) {
    if (ICargoContainer* cargo = Cargo()) cargo->RemoveListener(this);
    listening_ = false;
  }
  if (auto* audio = LookupInterface<IShipAudio>()) audio->SetRefineryActive(false);
}

// --- Services ------------------------------------------------------------------------

bool RefineryModule::IsOn() const {
  const auto* state = LookupInterface<IModuleState>();
  return state != nullptr && state->IsOn();
}

IRefineryRegistry* RefineryModule::Registry() const { return LookupInterface<IRefineryRegistry>(); }

ICargoContainer* RefineryModule::Cargo() const { return LookupInterface<ICargoContainer>(); }

void RefineryModule::Notify(uint32_t flag) const {
  if (IRefineryRegistry* registry = Registry()) registry->NotifyChanged(flag);
}

void RefineryModule::Broadcast(int32_t channel, const char* message) const {
  if (auto* messages = LookupInterface<IShipMessages>()) messages->Broadcast(channel, oStringA(message));
}

bool RefineryModule::IsServerBacked() const {
  if (!commander_.IsSet()) return false;
  const auto* character =
      static_cast<const IPlayerCharacter*>(commander_.QueryInterface(InterfaceIdFor<IPlayerCharacter>()));
  return character != nullptr && character->IsServerCommander() && character->HasCommanderId();
}

oStringA RefineryModule::CommanderPrefix() const {
  const auto* character =
      commander_.IsSet()
          ? static_cast<const IPlayerCharacter*>(commander_.QueryInterface(InterfaceIdFor<IPlayerCharacter>()))
          : nullptr;
  return CommanderPrefixOf(character);
}

// --- The queue -------------------------------------------------------------------------

RefineryOperation& RefineryModule::FindOrAppendOperation(Work work) {
  if (!queue_.IsEmpty()) {
    RefineryOperation& last = queue_.Back();
    bool joins = false;
    switch (work) {
      case Work::kProcess:
        joins = last.vents.IsEmpty() && last.converts.IsEmpty() && !last.reallocate;
        break;
      case Work::kVent:
        joins = last.converts.IsEmpty() && !last.reallocate;
        break;
      case Work::kConvert:
        joins = !last.reallocate;
        break;
      case Work::kReallocate:
        joins = true;
        break;
    }
    if (joins) return last;
  }
  queue_.Append(RefineryOperation());
  return queue_.Back();
}

void RefineryModule::ClearQueue() {
  for (RefineryOperation& operation : queue_) operation.ReleaseReservations();
  queue_.Clear();
}

// --- Projections ------------------------------------------------------------------------

oArray<MaterialShare> RefineryModule::GetProjectedHopper() const {
  oArray<MaterialShare> hopper(hopper_);
  for (const RefineryOperation& operation : queue_) {
    for (const RefineryProcessEntry& entry : operation.process) {
      for (uint32_t i = 0; i < hopper.Count(); ++i) {
        if (!SameItem(hopper[i].material, entry.material)) continue;
        hopper[i].amount = hopper[i].amount > entry.amount ? static_cast<uint8_t>(hopper[i].amount - entry.amount) : 0;
        if (hopper[i].amount == 0) hopper.EraseAt(i);
        break;
      }
    }
    if (operation.reallocate) hopper.Clear();
  }
  oArray<MaterialShare> kept;
  for (const MaterialShare& share : hopper) {
    if (share.amount != 0) kept.Append(share);
  }
  std::sort(kept.begin(), kept.end(), [](const MaterialShare& a, const MaterialShare& b) {
    return std::strcmp(a.material.GetName().Text(), b.material.GetName().Text()) < 0;
  });
  return kept;
}

void RefineryModule::ApplyProcessToBins(const RefineryOperation& operation, oArray<RefineryBin>& bins) {
  for (const RefineryProcessEntry& entry : operation.process) {
    if (entry.bin >= bins.Count()) continue;
    RefineryBin& bin = bins[entry.bin];
    if (entry.reservation.valid) {
      EmptyBin(bin);
      continue;
    }
    bin.material = entry.material;
    bin.fill = static_cast<uint8_t>(bin.fill + entry.amount);
  }
}

oArray<RefineryBin> RefineryModule::GetProjectedBins() const {
  oArray<RefineryBin> bins(bins_);
  for (const RefineryOperation& operation : queue_) {
    ApplyProcessToBins(operation, bins);
    for (uint8_t vent : operation.vents) {
      if (vent < bins.Count()) EmptyBin(bins[vent]);
    }
    for (const RefineryConvertEntry& entry : operation.converts) {
      if (entry.bin < bins.Count()) EmptyBin(bins[entry.bin]);
    }
  }
  return bins;
}

void RefineryModule::RemoveProcessFromHopper(const RefineryOperation& operation) {
  for (const RefineryProcessEntry& entry : operation.process) {
    for (uint32_t i = 0; i < hopper_.Count(); ++i) {
      if (!SameItem(hopper_[i].material, entry.material)) continue;
      hopper_[i].amount = hopper_[i].amount > entry.amount ? static_cast<uint8_t>(hopper_[i].amount - entry.amount) : 0;
      if (hopper_[i].amount == 0) hopper_.EraseAt(i);
      break;
    }
  }
}

void RefineryModule::AddUnitOf(const ItemHandle& material, CargoReservation& reservation) {
  if (ICargoContainer* cargo = Cargo()) cargo->AddMissionUnits(material, 1, 0, false, 0, reservation);
  // A unit that could not be added gives its slot back.
  if (reservation.valid) reservation.Release();
}

// --- The player's and the scoop's operations ---------------------------------------------

bool RefineryModule::CanAcceptFragment() const { return hopper_.IsEmpty() && IsOn(); }

void RefineryModule::AddFragment(const oArray<FragmentShare>& fragment) {
  if (!IsOn()) return;
  fragment_.Clear();
  for (const FragmentShare& share : fragment)
    fragment_.Append(MaterialShare{share.material, PercentOf(share.fraction)});
  hopper_.Clear();
  for (const MaterialShare& share : fragment_) {
    if (share.amount != 0) hopper_.Append(share);
  }
  const oArray<MaterialShare> hopper(hopper_);
  for (const MaterialShare& share : hopper) {
    for (const RefineryBin& bin : bins_) {
      if (SameItem(bin.material, share.material) && !bin.material.IsEmpty() && bin.fill < 100) {
        AllocateToBin(share.material);
        break;
      }
    }
  }
  if (!GetProjectedHopper().IsEmpty()) {
    Broadcast(0, "$REFINERY_FRAGMENT_REQUIRES_ALLOCATION;");
  } else {
    RefineryOperation& operation = FindOrAppendOperation(Work::kProcess);
    if (!operation.process.IsEmpty()) operation.closed = true;
    Broadcast(0, "$REFINERY_FRAGMENT_FULLY_PROCESSED;");
  }
  Notify(0);
  if (auto* audio = LookupInterface<IShipAudio>()) audio->PlayRefineryFragmentCue();
}

oStringA RefineryModule::AllocateToBin(const ItemHandle& material) {
  oStringA result("unknown error");
  if (!IsOn()) return oStringA("$INT_PANEL_REFINERY_NOT_ON;");
  const oArray<MaterialShare> hopper = GetProjectedHopper();
  const MaterialShare* share = nullptr;
  for (const MaterialShare& s : hopper) {
    if (SameItem(s.material, material)) share = &s;
  }
  if (share != nullptr) {
    const oArray<RefineryBin> bins = GetProjectedBins();
    int32_t target = -1;
    for (uint32_t i = 0; i < bins.Count() && target < 0; ++i) {
      if (!bins[i].material.IsEmpty() && SameItem(bins[i].material, material) && bins[i].fill != 100) {
        target = static_cast<int32_t>(i);
      }
    }
    for (uint32_t i = 0; i < bins.Count() && target < 0; ++i) {
      if (bins[i].material.IsEmpty()) target = static_cast<int32_t>(i);
    }
    if (target < 0) {
      result = oStringA("$INT_PANEL_REFINERY_NO_SPACE;");
    } else {
      const uint8_t fill = bins[static_cast<uint32_t>(target)].fill;
      const uint32_t sum = static_cast<uint32_t>(share->amount) + fill;
      RefineryOperation& operation = FindOrAppendOperation(Work::kProcess);
      RefineryProcessEntry entry;
      entry.material = material;
      entry.amount = static_cast<uint8_t>(std::min<uint32_t>(sum, 100) - fill);
      entry.bin = static_cast<uint8_t>(target);
      if (auto* audio = LookupInterface<IShipAudio>()) audio->PlayRefineryAllocateCue();
      result = oStringA();
      if (sum >= 100) {
        if (ICargoContainer* cargo = Cargo()) entry.reservation = CargoReservation::TryReserve(*cargo);
        if (entry.reservation.valid) operation.closed = true;
      }
      if (hopper.Count() == 1 && entry.amount >= share->amount) operation.closed = true;
      operation.process.Append(entry);
    }
  }
  Notify(0);
  return result;
}

void RefineryModule::RequestReallocate() {
  FindOrAppendOperation(Work::kReallocate).reallocate = true;
  Notify(0);
}

void RefineryModule::VentBin(uint8_t bin) {
  if (bin >= bins_.Count()) return;  // no such bin
  FindOrAppendOperation(Work::kVent).vents.Append(bin);
  Notify(0);
}

// --- The frame update ---------------------------------------------------------------------

void RefineryModule::HandleCargoChange() {
  if (!cargoChanged_) return;
  cargoChanged_ = false;
  ICargoContainer* cargo = Cargo();
  const oArray<RefineryBin> bins = GetProjectedBins();
  for (uint32_t i = 0; i < bins.Count() && cargo != nullptr; ++i) {
    if (bins[i].material.IsEmpty() || bins[i].fill < 100) continue;
    CargoReservation reservation = CargoReservation::TryReserve(*cargo);
    if (!reservation.valid) break;
    FindOrAppendOperation(Work::kConvert).converts.Append(RefineryConvertEntry{static_cast<uint8_t>(i), reservation});
  }
  Notify(0);
}

bool RefineryModule::SyncBinsFromReply(const XmlElement& refinery, bool overwrite) {
  oArray<ServerBin> server;
  if (!ReadRefineryBins(refinery, server)) return true;
  bool matched = true;
  if (server.Count() != bins_.Count()) {
    if (overwrite) bins_.Resize(server.Count(), RefineryBin());
    matched = false;
  }
  const uint32_t common = std::min(server.Count(), bins_.Count());
  auto* items = LookupInterface<IItemDatabase>();
  for (uint32_t i = 0; i < common; ++i) {
    RefineryBin& bin = bins_[i];
    const ServerBin& theirs = server[i];
    if (static_cast<int32_t>(bin.fill) != theirs.level) {
      if (overwrite) bin.fill = static_cast<uint8_t>(std::clamp(theirs.level, 0, 100));
      matched = false;
    }
    const oStringA& mine = bin.material.GetName();
    if (mine.Length() != theirs.name.Length() || strcasecmp(mine.Text(), theirs.name.Text()) != 0) {
      if (overwrite) bin.material = items != nullptr ? items->FindItemByName(theirs.name) : ItemHandle();
      matched = false;
    }
  }
  return matched;
}

WebRequestParams::WebApiQuery RefineryModule::ProcessQuery(const RefineryOperation& operation) const {
  std::vector<WebRequestParams::RefineryBucket> buckets;
  ICargoContainer* cargo = Cargo();
  for (const RefineryProcessEntry& entry : operation.process) {
    WebRequestParams::RefineryBucket bucket;
    bucket.bucket = entry.bin;
    bucket.material = entry.material.GetName();
    bucket.first = entry.amount;
    const uint8_t stored = entry.bin < bins_.Count() ? bins_[entry.bin].fill : 0;
    bucket.second = static_cast<uint8_t>(stored + entry.amount);
    bucket.flag = entry.reservation.valid;
    bucket.amount =
        entry.reservation.valid && cargo != nullptr ? static_cast<uint32_t>(cargo->CountItem(entry.material)) + 1 : 0;
    buckets.push_back(bucket);
  }
  return WebRequestParams::RefineryProcess(CommanderPrefix(), buckets);
}

WebRequestParams::WebApiQuery RefineryModule::VentQuery(uint8_t bin) const {
  const oStringA name = bin < bins_.Count() ? bins_[bin].material.GetName() : oStringA();
  return WebRequestParams::RefineryVent(CommanderPrefix(), bin, name);
}

WebRequestParams::WebApiQuery RefineryModule::ConvertQuery(const RefineryConvertEntry& entry) const {
  const ItemHandle material = entry.bin < bins_.Count() ? bins_[entry.bin].material : ItemHandle();
  ICargoContainer* cargo = Cargo();
  const uint32_t quantity = (cargo != nullptr ? static_cast<uint32_t>(cargo->CountItem(material)) : 0) + 1;
  return WebRequestParams::RefineryConvert(CommanderPrefix(), entry.bin, material.GetName(), quantity);
}

bool RefineryModule::HandleReplies() {
  bool inFlight = false;
  bool failed = false;
  bool corrected = false;
  for (uint32_t k = 0; k < RefineryRequests::kKinds; ++k) {
    const auto kind = static_cast<RefineryRequests::Kind>(k);
    if (!requests_->IsPending(kind)) continue;
    const RefineryRequests::Outcome outcome = requests_->Poll(kind);
    if (!outcome.finished) {
      inFlight = true;
      continue;
    }
    if (!outcome.succeeded) {
      failed = true;
      if (outcome.serverFailure) {
        if (auto* flow = LookupInterface<IMainGameFlow>())
          flow->ReportWebError(RefineryRequests::Name(kind), outcome.status);
      }
      continue;
    }
    XmlDocument document;
    const bool parsed = document.Parse(outcome.reply, nullptr) && document.Root() != nullptr;
    const XmlElement* refinery = parsed ? document.Root()->FindChild("refinery") : nullptr;
    ICargoContainer* cargo = Cargo();
    if (queue_.IsEmpty()) continue;
    RefineryOperation& operation = queue_[0];
    switch (kind) {
      case RefineryRequests::kProcess: {
        RemoveProcessFromHopper(operation);
        ApplyProcessToBins(operation, bins_);
        for (RefineryProcessEntry& entry : operation.process) {
          if (entry.reservation.valid) AddUnitOf(entry.material, entry.reservation);
        }
        // A reply without a "refinery" element says nothing of the bins.
        if (refinery != nullptr && !SyncBinsFromReply(*refinery, true)) corrected = true;
        if (parsed && cargo != nullptr) cargo->SyncWithInventoryText(outcome.reply, true, true);
        operation.process.Clear();
        operation.closed = false;
        if (hopper_.IsEmpty()) Notify(1);
        break;
      }
      case RefineryRequests::kVent: {
        if (!operation.vents.IsEmpty()) {
          const uint8_t bin = operation.vents[0];
          if (bin < bins_.Count()) {
            if (!bins_[bin].material.IsEmpty()) {
              if (auto* audio = LookupInterface<IShipAudio>()) audio->PlayRefineryEmptyCue();
            }
            EmptyBin(bins_[bin]);
          }
          if (refinery != nullptr && !SyncBinsFromReply(*refinery, false)) corrected = true;
          operation.vents.EraseAt(0);
        }
        break;
      }
      default: {
        if (!operation.converts.IsEmpty()) {
          RefineryConvertEntry& entry = operation.converts[0];
          if (entry.bin < bins_.Count()) {
            const ItemHandle material = bins_[entry.bin].material;
            AddUnitOf(material, entry.reservation);
            EmptyBin(bins_[entry.bin]);
          } else if (entry.reservation.valid) {
            entry.reservation.Release();
          }
          if (refinery != nullptr && !SyncBinsFromReply(*refinery, true)) corrected = true;
          if (parsed && cargo != nullptr) cargo->SyncWithInventoryText(outcome.reply, true, true);
          operation.converts.EraseAt(0);
        }
        break;
      }
    }
  }
  if (failed) {
    Broadcast(1, hopper_.IsEmpty() ? "$INT_PANEL_REFINERY_WEBREQUEST_FAILED;"
                                   : "$INT_PANEL_REFINERY_WEBREQUEST_FAILED_REALLOCATE;");
    ClearQueue();
    Notify(0);
  }
  const bool work = queue_.Count() > 1 || (queue_.Count() == 1 && queue_[0].HasWork());
  if (corrected && work) {
    Broadcast(1, "$INT_PANEL_REFINERY_WEBREQUEST_CORRECTED_CONTENTS;");
    ClearQueue();
  }
  return inFlight;
}

void RefineryModule::Dispatch() {
  const bool server = IsServerBacked();
  while (!queue_.IsEmpty()) {
    RefineryOperation& operation = queue_[0];
    if (!operation.process.IsEmpty()) {
      if (!operation.closed && operation.vents.IsEmpty() && operation.converts.IsEmpty() && !operation.reallocate) {
        return;  // the batch stays open
      }
      if (server) {
        requests_->Send(RefineryRequests::kProcess, ProcessQuery(operation));
        return;
      }
      RemoveProcessFromHopper(operation);
      ApplyProcessToBins(operation, bins_);
      for (RefineryProcessEntry& entry : operation.process) {
        if (entry.reservation.valid) AddUnitOf(entry.material, entry.reservation);
      }
      operation.process.Clear();
      operation.closed = false;
      continue;
    }
    if (!operation.vents.IsEmpty()) {
      const uint8_t bin = operation.vents[0];
      if (server) {
        requests_->Send(RefineryRequests::kVent, VentQuery(bin));
        return;
      }
      if (bin < bins_.Count()) {
        if (!bins_[bin].material.IsEmpty()) {
          if (auto* audio = LookupInterface<IShipAudio>()) audio->PlayRefineryEmptyCue();
        }
        EmptyBin(bins_[bin]);
      }
      operation.vents.EraseAt(0);
      return;  // one local vent per update
    }
    if (!operation.converts.IsEmpty()) {
      RefineryConvertEntry& entry = operation.converts[0];
      if (server) {
        requests_->Send(RefineryRequests::kConvert, ConvertQuery(entry));
        return;
      }
      if (entry.bin < bins_.Count()) {
        const ItemHandle material = bins_[entry.bin].material;
        AddUnitOf(material, entry.reservation);
        EmptyBin(bins_[entry.bin]);
      } else if (entry.reservation.valid) {
        entry.reservation.Release();
      }
      operation.converts.EraseAt(0);
      continue;
    }
    if (operation.reallocate) {
      hopper_.Clear();
      operation.reallocate = false;
      Notify(1);
      if (auto* audio = LookupInterface<IShipAudio>()) audio->PlayRefineryEmptyCue();
      continue;
    }
    queue_.EraseAt(0);
    return;
  }
}

bool RefineryModule::Update(float) {
  HandleCargoChange();
  const bool inFlight = HandleReplies();
  if (!inFlight) Dispatch();
  const bool on = IsOn();
  if (on != lastOn_) {
    lastOn_ = on;
    Notify(0);
  }
  return false;
}
