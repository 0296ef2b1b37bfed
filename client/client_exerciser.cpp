/*
 * Gathers the settings for exerciser clients once from the transport and the configuration roots,
 * then makes one client per unit from them, refreshing the web service pointers at each call.
 */
#include "client/client_exerciser.h"

#include "engine/replication/object_log.h"
#include "engine/webservices/web_services_components.h"
#include "engine/webservices/web_services_startup.h"

ClientExerciserClients::ClientExerciserClients(const XmlElement* const* roots, uint32_t count,
                                               const oNet2::Transport* transport, IPrototypeSource* prototypes) {
  if (transport != nullptr) settings_.network = transport->GetConfig();
  settings_.prototypes = prototypes;
  // Later roots win, field by field: if the first gives both patterns and the second only a
  // password, the account stays from the first.
  for (uint32_t i = 0; i < count; ++i) {
    if (roots[i] == nullptr) continue;
    ReadExerciserServerAddress(roots[i], settings_.server);
    const ExerciserPatterns patterns = ReadExerciserPatterns(roots[i]);
    if (!patterns.account.IsEmpty()) patterns_.account = patterns.account;
    if (!patterns.password.IsEmpty()) patterns_.password = patterns.password;
  }
}

std::unique_ptr<IExerciserClient> ClientExerciserClients::MakeExerciserClient(const ExerciserUnitSetup& setup) {
  // The web services start after the root's services: taken as each unit
  // is made.
  settings_.http = oWeb::GetHttpClient();
  settings_.web = oWeb::GetWebApiSettings();
  oStringA why;
  std::unique_ptr<ExerciserNetClient> client = ExerciserNetClient::Make(settings_, setup, &why);
  // Only the first refusal is logged, so a run of many failing units does not fill the log; the
  // caller still gets null for each.
  if (client == nullptr && !refusalLogged_) {
    ObjectLogFormat(1, "ServerExerciser: Unit%04u has no client: %s", setup.index, why.Text());
    refusalLogged_ = true;
  }
  return client;
}
