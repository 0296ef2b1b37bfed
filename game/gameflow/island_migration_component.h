// IslandMigrationComponent: the root object's component that carries out the
// island migrations servers ask for ("Migrate" messages) and the client's
// own changes of primary server. The queue and steps are IslandMigration's;
// this component is its world: the transport's machines, the server admin
// register's links and island claims, and the login's credentials.
//
// The component joins the frame-update hub when a request is queued and
// leaves it once its update finds the queue empty, or when it is
// deactivated.
//
// Game thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/net/machine_handle.h"
#include "engine/objects/component_base.h"
#include "game/gameflow/island_migration.h"
#include "game/gameflow/server_admin.h"
#include "game/gameflow/server_admin_register.h"
#include "src/core/app/subscriber_hub.h"

class IslandMigrationComponent final : public ComponentBase,
                                       public IMigrationHost,
                                       public IAdminStartSink,
                                       public IServerMessageHandler {
 public:
  static constexpr const char* kInterfaceName = "IslandMigration";
  static constexpr uint32_t kFactoryKey = 0x62D3D40Eu;

  IslandMigrationComponent(GameObject* owner, const void* data);
  ~IslandMigrationComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // Registers the "Migrate" handler with the server admin register.
  void OnAttached() override;
  // Leaves the frame-update hub.
  void OnDeactivated() override;

  bool HasPendingRequests() const { return migration_.HasPendingRequests(); }
  bool RequestServerChange(const ServerEndpoint& to);
  bool QueueRequest(const MigrationRequest& request);
  // One frame; true when nothing is queued afterwards (the hub then lets
  // the component go).
  bool Update(float dt) { return migration_.Update(dt); }
  bool IsSubscribed() const { return slot_.GetState() != SubscriberSlot::kNone; }
  const IslandMigration& Migration() const { return migration_; }
  const ServerLinkRef& TargetLink() const { return target_; }

  // IAdminStartSink.
  void OnAdminStart(const oNet2::MachineHandle& sender, uint16_t result) override;
  // "Migrate" from a server admin.
  void OnServerMessage(ServerAdmin* context, const XmlElement& root) override;

  // IMigrationHost.
  void GetCredentials(oStringA* machineId, oStringA* machineToken, oStringA* authToken) override;
  bool StartRequest(const MigrationRequest& request) override;
  int32_t PollLogin() override;
  void ClaimIslands() override;
  void MoveObjectsToTargetLink() override;
  void RearmResourceRequests() override;
  void Revert() override;
  void ReleaseRequest() override;
  void Log(const oStringA& line) override;

 private:
  ServerAdminRegister* Register() const { return LookupInterface<ServerAdminRegister>(); }
  oNet2::MachineHandle MachineFor(const ServerEndpoint& endpoint) const;
  void MoveServerMachineTo(const oNet2::MachineHandle& machine);

  IslandMigration migration_{*this};
  std::unique_ptr<NamedRegistration> registration_;
  oNet2::MachineHandle source_;
  std::vector<IslandClaimRef> objects_;
  bool sourceIsPrimary_ = false;
  ServerLinkRef target_;
  SubscriberSlot slot_;
  static const UpdatePass<IslandMigrationComponent, &IslandMigrationComponent::slot_, float,
                          &IslandMigrationComponent::Update>
      kPass;
  // Joins the hub when requests wait.
  void SubscribeWhilePending();
};
