// IslandMigrationComponent: the root object's component that carries out the
// island migrations servers ask for ("Migrate" messages) and the client's
// own changes of primary server. The queue and steps are IslandMigration's;
// this component is its world: the transport's machines, the server admin
// register's links and island claims, and the login's credentials.
//
// The owner calls Update(dt) every frame while HasPendingRequests().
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

  bool HasPendingRequests() const { return migration_.HasPendingRequests(); }
  bool RequestServerChange(const ServerEndpoint& to);
  bool QueueRequest(const MigrationRequest& request) { return migration_.QueueRequest(request); }
  // One frame; true when nothing is queued afterwards.
  bool Update(float dt) { return migration_.Update(dt); }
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
};
