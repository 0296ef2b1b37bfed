// The stand-in web API: a small HTTP or HTTPS server on 127.0.0.1 (ephemeral
// port) that answers the web services client's requests the way the game's
// web API does, for tests and manual runs. It checks every session request's
// fields (their order at the end of the query) and headers, decrypts
// requests marked "Encrypted" with its own crypto (OpenSSL SHA-1 and RC4,
// snappy), records them, and encrypts its replies under its own nonce.
//
// Routes: GET "1.5/server/time" (raw), GET "1.5/vantor/user/login" (the
// user's e-mail and the TURN credentials in hexadecimal), POST
// "1.5/vantor/event", GET "1.5/vantor/server/list" (the island servers set
// with SetServers: each address as hexadecimal of its dotted text, the port
// in decimal; "rescueservers" only when rescue servers are set), GET
// "1.5/vantor/user/talk", "1.5/vantor/user/friends" and
// "1.5/vantor/user/ignore" (empty lists), PUT "1.5/vantor/comms/join" and
// "1.5/vantor/comms/leave", POST "1.5/vantor/user/report" (a player
// report) and "1.5/vantor/user/textchatlog" (a chat line's log entry), each
// taken as it is. Any path can be scripted (status, body, delay,
// no Content-Length), and one-off statuses (a 411 or 419) go before the next
// reply of a path. With a stand-in commander store (tools/standin_store) it
// also serves the account and its commanders from it: GET and PUT
// "1.5/vantor/user" (the user reply; the own group's status), GET and PUT
// "user/friends", "user/ignore" and "user/privategroup", GET "user/search",
// GET "commander" (the commander document of "cmdrId"), PUT "commander"
// (the save upload and the danger report), PUT "commander/login",
// "commander/logout", "commander/create" (402 a name taken, 403 one
// forbidden), "commander/death", GET "commander/stats" and
// "commander/reputation", PUT "crime/commit"; a commander route without a
// whole "cmdrId" answers 400, an unknown commander 404. The store's market
// answers GET "market/list" and PUT "market/trade", its holds PUT
// "cargo/collect" and "cargo/eject", its wallets PUT
// "commander/spend" and sells PUT "starsystem/traderoutes" (the routes of
// "<fixtures>/traderoutes/<systemAddr>.xml", tools/standin_store/standin_market.h), its law routes
// PUT "ship/scan", GET "voucher/list" and "fine/list", PUT "voucher/pay",
// "voucher/redeem", "voucher/create" and "fine/pay"
// (tools/standin_store/standin_law.h), its shipyard GET
// "shipyard/ships/list" and "shipyard/modules/list", PUT
// "shipyard/ships/buy", "swap" and "sell", "shipyard/modules/trade" and
// "swap" (tools/standin_store/standin_shipyard.h). With news,
// GET "starport/news" answers the news items of the scopes asked for. With a fixtures
// folder, a request whose file "<folder>/<VERB>/<path>.xml" exists is
// answered with that file (status 200) before the other built-in routes;
// without one, a file "<folder>/<VERB>/<path>.<status>.xml" answers with
// that status (100 to 599). A request with a decimal "systemAddr" is
// answered from "<path>/<systemAddr>" instead when that fixture exists.
// The nine survey routes ("1.5/vantor/survey/...") are answered from an
// in-memory survey store (survey_store.h), before the fixtures. It starts
// from the survey masks the commander store keeps and from the level-2
// keys of the files "<folder>/GET/1.5/vantor/survey/info/lite/
// <systemAddr>.xml" (the "info/lite" reply's form), read once at start.
// Test-only; one object per test, any thread may read its records.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tools/standin_store/standin_market.h"
#include "tools/webapi_standin/survey_store.h"

namespace standin_store {
class Store;
}

namespace webapi_standin {

enum class CertKind { Valid, Expired, WrongName };

// A self-signed certificate (its own authority) for 127.0.0.1, in PEM.
struct Certificate {
  std::string certPem;
  std::string keyPem;
};
Certificate MakeCertificate(CertKind kind);

struct RecordedRequest {
  std::string method;
  std::string path;   // without the leading "/" and the query
  std::string query;  // decrypted when it came encrypted
  std::string body;   // decrypted likewise
  std::vector<std::pair<std::string, std::string>> headers;
  bool encrypted = false;
  // Empty when the session fields and headers were as the client must send
  // them; otherwise what was wrong.
  std::string problem;
  std::map<std::string, std::string> fields;  // the decoded query fields
  std::string Header(const std::string& name) const;
};

// A reply as the stand-in sent it: the request's verb and path, the status
// and the body before any encryption (empty for a bare status).
struct RecordedReply {
  std::string method;
  std::string path;
  int status = 0;
  std::string body;
};

struct ScriptedReply {
  int status = 200;
  std::string body;
  bool noContentLength = false;
  int delayMs = 0;
};

struct LoginReply {
  int status = 200;  // 418, 419, 503 ... answer with that status and no body
  std::string user = "pilot";
  std::string email = "pilot@example.invalid";
  bool withEmail = true;
  std::string turnUser = "turn-user";
  std::string turnPassword = "turn-password";
};

class StandIn {
 public:
  struct Options {
    bool https = false;
    CertKind cert = CertKind::Valid;
    // The client token shared with the client; empty: plain requests.
    std::string clientToken;
    // Session requests must carry machine and auth tokens.
    bool sessionFields = true;
    // Replies served from files by verb and path; empty: none.
    std::string fixtures;
    // The account and commanders; null: none (not owned, outlives the server).
    standin_store::Store* store = nullptr;
    // The news GET "starport/news" answers; empty: that path is not served.
    std::vector<standin_store::StoredNews> news;
  };

  explicit StandIn(const Options& options);
  ~StandIn();
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  uint16_t Port() const { return port_; }
  // The certificate in PEM (the CA file a client trusts); empty over HTTP.
  const std::string& CertificatePem() const { return certificate_.certPem; }

  void Script(const std::string& path, const ScriptedReply& reply);
  void ScriptOnce(const std::string& path, int status);
  void SetServerTime(const std::string& unixTimestamp);
  void SetLogin(const LoginReply& reply);
  // The island servers "server/list" names, each "a.b.c.d:port" (entries
  // that do not parse are left out).
  void SetServers(const std::vector<std::string>& servers, const std::vector<std::string>& rescue = {});
  // The survey data the survey routes answer from.
  SurveyStore& Survey();

  std::vector<RecordedRequest> Requests();
  // The replies in the order they were sent (one per request answered).
  std::vector<RecordedReply> Replies();
  std::vector<std::string> Events();  // the bodies of posted events

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  Certificate certificate_;
  uint16_t port_ = 0;
};

// The crypto of the protocol, independent of the client's.
std::string Sha1HexUpper(const std::string& text);
std::string Rc4(const std::string& key, const std::string& data);
std::string HexUpper(const std::string& bytes);
bool Unhex(const std::string& text, std::string& out);
// An encrypted reply body: hexadecimal of RC4(key of the nonce, snappy).
std::string SealReply(const std::string& clientToken, const std::string& nonce, const std::string& plain);
// The "server/list" reply for the servers ("a.b.c.d:port" each).
std::string ServerListReply(const std::vector<std::string>& servers, const std::vector<std::string>& rescue);
// Splits "a,b,c" at its commas (no empty pieces).
std::vector<std::string> SplitList(const std::string& text);

}  // namespace webapi_standin
