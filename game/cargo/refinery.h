// RefineryModule: the refinery ship-module component. Mined fragments come
// in as materials with their fractions; the refinery keeps them in a
// hopper, lets the player allocate each material to a bin, fills bins in
// whole percent and turns a bin that reaches 100 into one cargo unit of its
// material, taken with a cargo reservation made beforehand. The player may
// vent a bin or discard the hopper.
//
// Every change is first queued as an operation; what the refinery shows is
// its stored state with the whole queue applied. The frame update (only on
// the ship the local player flies) carries the queue out in order: for a
// commander the web API keeps, each piece of work becomes a request and is
// applied when the server confirms it (the reply's bins and inventory
// correct the client's); otherwise it is applied at once.
//
// Game thread. Reservations held by queued work are released whenever the
// work is dropped without being used.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "game/cargo/refinery_requests.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/refinery.h"
#include "src/core/app/subscriber_hub.h"

class IRefineryRegistry;

struct RefineryProcessEntry {
  ItemHandle material;
  uint8_t amount = 0;
  uint8_t bin = 0;
  CargoReservation reservation;  // valid: the entry fills its bin to 100
};

struct RefineryConvertEntry {
  uint8_t bin = 0;
  CargoReservation reservation;
};

struct RefineryOperation {
  oArray<RefineryProcessEntry> process;
  bool closed = false;
  oArray<uint8_t> vents;
  oArray<RefineryConvertEntry> converts;
  bool reallocate = false;

  bool HasWork() const { return !process.IsEmpty() || !vents.IsEmpty() || !converts.IsEmpty() || reallocate; }
  // Releases every reservation the entries hold.
  void ReleaseReservations();
};

class RefineryModule final : public ComponentBase, public IRefinery, public ICargoListener {
 public:
  static constexpr const char* kClassName = "RefineryModule";
  static constexpr uint32_t kClassKey = 0x430A270Fu;
  static constexpr uint32_t kRecordWord = 44;  // of the fitting record

  enum class Work { kProcess, kVent, kConvert, kReallocate };

  RefineryModule(GameObject* owner, const void* data);
  ~RefineryModule() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  // IRefinery.
  bool HasHopperContents() const override { return !hopper_.IsEmpty(); }
  bool CanAcceptFragment() const override;
  void AddFragment(const oArray<FragmentShare>& fragment) override;
  oArray<MaterialShare> GetFragmentContents() const override { return fragment_; }
  oArray<MaterialShare> GetProjectedHopper() const override;
  oArray<RefineryBin> GetProjectedBins() const override;
  bool HasPendingOperations() const override { return !queue_.IsEmpty(); }
  void RequestReallocate() override;
  oStringA AllocateToBin(const ItemHandle& material) override;
  void VentBin(uint8_t bin) override;
  void SetBins(const oArray<RefineryBin>& bins) override { bins_ = bins; }

  // ICargoListener.
  void OnCargoChanged() override { cargoChanged_ = true; }

  // The frame update (always stays subscribed).
  bool Update(float dt);
  // The operation the new work joins (a cleared one appended when the last
  // one does not accept it).
  RefineryOperation& FindOrAppendOperation(Work work);
  // Compares the reply's bins with the stored ones; with overwrite takes
  // the server's. True when all matched (or the element is unreadable).
  bool SyncBinsFromReply(const XmlElement& refinery, bool overwrite);
  // The request texts of the oldest operation's work.
  WebRequestParams::WebApiQuery ProcessQuery(const RefineryOperation& operation) const;
  WebRequestParams::WebApiQuery VentQuery(uint8_t bin) const;
  WebRequestParams::WebApiQuery ConvertQuery(const RefineryConvertEntry& entry) const;
  // The commander's web API keeps the refinery's state.
  bool IsServerBacked() const;

  void SetRequests(std::unique_ptr<RefineryRequests> requests) { requests_ = std::move(requests); }
  void SetCommander(const GameObjectHandle& commander) { commander_ = commander; }
  const oArray<RefineryBin>& Bins() const { return bins_; }
  const oArray<MaterialShare>& Hopper() const { return hopper_; }
  const oArray<RefineryOperation>& Queue() const { return queue_; }
  void ClearQueue();

  SubscriberSlot slot_;

 private:
  bool IsOn() const;
  IRefineryRegistry* Registry() const;
  ICargoContainer* Cargo() const;
  void Notify(uint32_t flag) const;
  void Broadcast(int32_t channel, const char* message) const;
  oStringA CommanderPrefix() const;
  void RemoveProcessFromHopper(const RefineryOperation& operation);
  static void ApplyProcessToBins(const RefineryOperation& operation, oArray<RefineryBin>& bins);
  void AddUnitOf(const ItemHandle& material, CargoReservation& reservation);
  void HandleCargoChange();
  // Step 2 of the update: polls the requests; answers whether one is still
  // in flight.
  bool HandleReplies();
  void Dispatch();

  GameObjectHandle commander_;
  oArray<MaterialShare> fragment_;
  oArray<MaterialShare> hopper_;
  oArray<RefineryBin> bins_;
  oArray<RefineryOperation> queue_;
  std::unique_ptr<RefineryRequests> requests_;
  bool cargoChanged_ = false;
  bool lastOn_ = false;
  bool subscribed_ = false;
  bool listening_ = false;
};
