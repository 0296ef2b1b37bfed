/*
 * Runs a loopback HTTP or HTTPS server that plays the web API. Impl::Handle decrypts a request,
 * checks its session fields, records it and takes the first answer it finds: a refusal, a one-time
 * status, a scripted reply, the survey store, the commander store, news, a fixture, a built-in
 * reply, or else 404. Replies with a body go through Impl::Reply, which records the plain text and
 * seals it when the request came encrypted. Handlers run on pool threads while the owner calls the
 * setters and getters, so they share state under Impl::lock; the options are set before the server
 * thread starts and only read by handlers.
 */
#include "tools/webapi_standin/webapi_standin.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>
#include <snappy.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "src/core/xml/xml_document.h"
#include "tools/standin_store/standin_law.h"
#include "tools/standin_store/standin_store.h"

namespace webapi_standin {

// --- Crypto ------------------------------------------------------------------------

std::string Sha1HexUpper(const std::string& text) {
  // SHA-1 yields 20 bytes, so the result is 40 hex digits; the buffer is sized for the longest
  // digest OpenSSL has.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha1(), nullptr);
  return HexUpper(std::string(reinterpret_cast<char*>(digest), length));
}

// RC4 XORs the data with a key stream, so the same call encrypts and decrypts, and the output is
// as long as the input.
std::string Rc4(const std::string& key, const std::string& data) {
  // OpenSSL 3 keeps RC4 in its legacy provider. Loading a provider explicitly stops the default
  // one from loading by itself, so both are loaded, once, at the first call.
  static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
  static OSSL_PROVIDER* base = OSSL_PROVIDER_load(nullptr, "default");
  (void)legacy;
  (void)base;
  std::string out(data.size(), '\0');
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "RC4", nullptr);
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  // Both free functions accept null, so one exit serves whichever of the two failed; the caller
  // gets an empty string.
  if (cipher == nullptr || context == nullptr) {
    EVP_CIPHER_CTX_free(context);
    EVP_CIPHER_free(cipher);
    return std::string();
  }
  // Initialised in two steps: the cipher alone first, then the key length, then the key. RC4
  // assumes a 16-byte key unless told otherwise, and the keys used here are 40 characters.
  EVP_EncryptInit_ex(context, cipher, nullptr, nullptr, nullptr);
  EVP_CIPHER_CTX_set_key_length(context, static_cast<int>(key.size()));
  EVP_EncryptInit_ex(context, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()), nullptr);
  int written = 0;
  if (!data.empty()) {
    // A stream cipher holds back no partial block, so no final call follows.
    EVP_EncryptUpdate(context, reinterpret_cast<unsigned char*>(out.data()), &written,
                      reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  }
  EVP_CIPHER_CTX_free(context);
  EVP_CIPHER_free(cipher);
  return out;
}

std::string HexUpper(const std::string& bytes) { return standin_store::HexOf(bytes); }

// Accepts upper-case digits only; "4f" fails where "4F" gives the byte 79 (4 * 16 + 15). Empty
// text is valid and gives no bytes. After a failure out may hold the bytes decoded so far.
bool Unhex(const std::string& text, std::string& out) {
  out.clear();
  if (text.size() % 2 != 0) return false;
  auto value = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < text.size(); i += 2) {
    const int hi = value(text[i]);
    const int lo = value(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<char>(hi << 4 | lo));
  }
  return true;
}

// Compresses, then encrypts, then writes hex; a reader undoes these in reverse. Compression has to
// come first, as encrypted bytes do not shrink. The key is the hex text of the hash over token and
// nonce, not its raw bytes. Requests use the same key rule but are not compressed.
std::string SealReply(const std::string& clientToken, const std::string& nonce, const std::string& plain) {
  std::string packed;
  snappy::Compress(plain.data(), plain.size(), &packed);
  return HexUpper(Rc4(Sha1HexUpper(clientToken + nonce), packed));
}

// --- Certificates ------------------------------------------------------------------

Certificate MakeCertificate(CertKind kind) {
  // Builds a self-signed certificate on a new key for each call and returns both as PEM text.
  Certificate result;
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  X509* cert = X509_new();
  // The stored version counts from zero, so 2 means X.509 v3, which the extensions below require.
  X509_set_version(cert, 2);
  unsigned char serial[8];
  RAND_bytes(serial, sizeof serial);
  // Clearing the top bit keeps the serial below 2^63, so it encodes as a positive integer without
  // an extra leading byte.
  serial[0] &= 0x7F;
  BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert));
  BN_free(number);
  const long day = 24 * 3600;
  // The validity runs from three days ago to one day ago, so the certificate is already over when
  // it is made.
  if (kind == CertKind::Expired) {
    X509_gmtime_adj(X509_getm_notBefore(cert), -3 * day);
    X509_gmtime_adj(X509_getm_notAfter(cert), -day);
  } else {
    // Starting a day back tolerates a client whose clock is somewhat behind.
    X509_gmtime_adj(X509_getm_notBefore(cert), -day);
    X509_gmtime_adj(X509_getm_notAfter(cert), 30 * day);
  }
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  // The wrong name goes into both the common name and the alternative name below, so a client that
  // checks either sees the mismatch.
  const char* common = kind == CertKind::WrongName ? "wrong.invalid" : "127.0.0.1";
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common), -1, -1, 0);
  // Issuer and subject are the same, which makes the certificate its own root.
  X509_set_issuer_name(cert, name);
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
  const char* alt = kind == CertKind::WrongName ? "DNS:wrong.invalid" : "IP:127.0.0.1";
  // X509_add_ext stores a copy, so the extension made here is still ours to free.
  if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, alt)) {
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
  // Marked as a CA so that a client can load this same PEM as the root it checks the server
  // against.
  if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &context, NID_basic_constraints, "critical,CA:TRUE")) {
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
  // Signed last, because the signature covers the names, dates and extensions set above.
  X509_sign(cert, key, EVP_sha256());
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  // The pointer leads into the BIO's own buffer, so the text must be copied out before the BIO is
  // freed.
  long length = BIO_get_mem_data(bio, &data);
  result.certPem.assign(data, static_cast<size_t>(length));
  BIO_free(bio);
  bio = BIO_new(BIO_s_mem());
  // Written without a passphrase; the constructor reads it back with none.
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  length = BIO_get_mem_data(bio, &data);
  result.keyPem.assign(data, static_cast<size_t>(length));
  BIO_free(bio);
  X509_free(cert);
  EVP_PKEY_free(key);
  return result;
}

// --- The server ----------------------------------------------------------------------

std::string RecordedRequest::Header(const std::string& name) const {
  // Header names compare without regard to case, as HTTP requires. The first match wins, and a
  // missing header looks the same as an empty one.
  for (const auto& header : headers) {
    if (strcasecmp(header.first.c_str(), name.c_str()) == 0) return header.second;
  }
  return std::string();
}

// The state handlers share with the owner. It lives on the heap, so the server thread and the
// handlers can keep a plain pointer to it until the destructor has joined the thread.
struct StandIn::Impl {
  Options options;
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  // Guards the recorded lists, the scripted and one-time replies, the time, the login and the
  // server lists. It is not recursive and Reply takes it, so no handler may hold it when calling
  // Reply.
  std::mutex lock;
  std::vector<RecordedRequest> requests;
  std::vector<RecordedReply> replies;
  std::vector<std::string> events;
  std::map<std::string, ScriptedReply> scripted;
  std::map<std::string, std::deque<int>> once;
  std::string serverTime = "1700000000";
  LoginReply login;
  std::vector<std::string> servers;
  std::vector<std::string> rescue;
  // Has a lock of its own and is used without the one above.
  SurveyStore survey;

  void Handle(const httplib::Request& in, httplib::Response& out);
  void Reply(httplib::Response& out, const RecordedRequest& request, int status, const std::string& body,
             bool noContentLength);
};

namespace {

// Splits the query without decoding escapes. The order list keeps every key as it came, repeats
// included, which the sorted map cannot; for a repeated key the map keeps the last value.
std::map<std::string, std::string> ParseFields(const std::string& query, std::vector<std::string>& order) {
  std::map<std::string, std::string> fields;
  size_t at = 0;
  while (at <= query.size() && !query.empty()) {
    size_t end = query.find('&', at);
    if (end == std::string::npos) end = query.size();
    const std::string piece = query.substr(at, end - at);
    const size_t equals = piece.find('=');
    const std::string key = piece.substr(0, equals);
    order.push_back(key);
    // Cut at the first '=' only: "x=1=2" gives x the value "1=2", and a key without '=' gets an
    // empty value.
    fields[key] = equals == std::string::npos ? std::string() : piece.substr(equals + 1);
    at = end + 1;
  }
  return fields;
}

// A fixture file's text; " " for an empty file (so that it still counts).
std::string ReadFixture(const std::filesystem::path& file) {
  // An unreadable file gives an empty string, which callers take as no fixture; that is why an
  // empty file needs a different result.
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::string();
  std::stringstream text;
  text << in.rdbuf();
  return text.str().empty() ? std::string(" ") : text.str();
}

// The fixture file of a path: "<folder>/<VERB>/<path>.xml" with status 200,
// else "<folder>/<VERB>/<path>.<status>.xml" (status 100 to 599) with that
// status; empty when the path could leave the folder or no such file
// exists.
std::string FixtureFile(const std::string& folder, const std::string& method, const std::string& path, int* status);

// The fixture of a request: for a request with a decimal "systemAddr", the
// fixture of "<path>/<systemAddr>" when there is one, else that of the path.
std::string FixtureFor(const std::string& folder, const std::string& method, const std::string& path,
                       const std::map<std::string, std::string>& fields, int* status) {
  // The value becomes part of a file path, so only digits are let through, at most 20 of them.
  const auto system = fields.find("systemAddr");
  if (system != fields.end() && !system->second.empty() && system->second.size() <= 20 &&
      system->second.find_first_not_of("0123456789") == std::string::npos) {
    const std::string own = FixtureFile(folder, method, path + "/" + system->second, status);
    if (!own.empty()) return own;
  }
  return FixtureFile(folder, method, path, status);
}

std::string FixtureFile(const std::string& folder, const std::string& method, const std::string& path, int* status) {
  // The path comes from the request, so anything that could climb out of the folder is refused
  // here, and the loop below limits the characters to a plain set.
  if (folder.empty() || path.empty() || path.find("..") != std::string::npos || path[0] == '/') return std::string();
  for (char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '/' || c == '_' || c == '-';
    if (!plain) return std::string();
  }
  const std::filesystem::path base = std::filesystem::path(folder) / method / path;
  // The ending is appended rather than put in place of an extension, so a path whose last part
  // contains a dot keeps it whole.
  std::string text = ReadFixture(base.string() + ".xml");
  if (!text.empty()) {
    *status = 200;
    return text;
  }
  std::error_code failed;
  const std::string leaf = base.filename().string() + ".";
  // With the error code a missing folder gives an empty walk instead of an exception, and the
  // request simply has no fixture.
  for (const auto& entry : std::filesystem::directory_iterator(base.parent_path(), failed)) {
    const std::string name = entry.path().filename().string();
    // Seven is three status digits plus ".xml". For the path "server/time" the leaf is "time." (5
    // characters), so "time.503.xml" has the required 12, with its digits at 5 and the ending at
    // 8.
    if (name.size() != leaf.size() + 7 || name.compare(0, leaf.size(), leaf) != 0 ||
        name.compare(leaf.size() + 3, 4, ".xml") != 0) {
      continue;
    }
    const char* digits = name.c_str() + leaf.size();
    if (digits[0] < '1' || digits[0] > '5' || digits[1] < '0' || digits[1] > '9' || digits[2] < '0' ||
        digits[2] > '9') {
      continue;
    }
    // If several status files exist for one path, the first readable one in directory order is
    // used, and that order is not specified.
    text = ReadFixture(entry.path());
    if (text.empty()) continue;
    *status = (digits[0] - '0') * 100 + (digits[1] - '0') * 10 + (digits[2] - '0');
    return text;
  }
  return std::string();
}

// The level-2 keys the fixtures give: "<folder>/GET/1.5/vantor/survey/info/
// lite/<systemAddr>.xml", each in the reply's own form (a root with the
// child "systemKey"), go to the survey store as keys of systems not for
// sale. A file whose name or key does not parse, or whose key is 0, is
// left out.
void LoadSystemKeys(const std::string& folder, SurveyStore& survey) {
  if (folder.empty()) return;
  std::error_code failed;
  const std::filesystem::path keys = std::filesystem::path(folder) / "GET/1.5/vantor/survey/info/lite";
  // Walked with the error form: a folder that fails part-way ends the walk
  // rather than the stand-in's start.
  for (std::filesystem::directory_iterator it(keys, failed), end; !failed && it != end; it.increment(failed)) {
    const std::filesystem::directory_entry& entry = *it;
    uint64_t system = 0, key = 0;
    // The file's name without its ending is the system's address.
    if (entry.path().extension() != ".xml" || !standin_store::ParseU64(entry.path().stem().string(), system)) continue;
    const std::string text = ReadFixture(entry.path());
    XmlDocument document;
    if (!document.Parse(text.data(), text.size(), nullptr, XmlWhitespace::Collapse) || document.Root() == nullptr) {
      continue;
    }
    const XmlElementRef found = document.GetRootRef().FindChild("systemKey");
    if (!found.IsValid() || !standin_store::ParseU64(found.GetText(oStringA()).Text(), key) || key == 0) continue;
    SurveyOffer offer;
    offer.key = key;
    // A negative price keeps the system out of the buy list and makes a purchase answer 400, while
    // "info/lite" still gives its key.
    offer.price = -1;
    // Replaces any offer already held for the system; likewise an offer set later through Survey()
    // replaces this one, key included.
    survey.SetOffer(system, offer);
  }
}

// "a.b.c.d:port" as a server list entry; false when it does not parse.
bool ServerEntry(const std::string& text, std::string& entry) {
  unsigned a, b, c, d, port;
  char tail;
  if (std::sscanf(text.c_str(), "%u.%u.%u.%u:%u%c", &a, &b, &c, &d, &port, &tail) != 5) return false;
  if (a > 255 || b > 255 || c > 255 || d > 255 || port > 65535) return false;
  const std::string dotted =
      std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "." + std::to_string(d);
  // The address is rebuilt from the parsed numbers, which drops leading zeros, and sent as the hex
  // of its dotted text.
  entry = "<server><ip>" + HexUpper(dotted) + "</ip><port>" + std::to_string(port) + "</port></server>";
  return true;
}

// The routes of the stand-in commander store; false for a path it does not
// serve.
// A system's stand-in trade routes: "<fixtures>/traderoutes/<systemAddr>.xml"
// for a decimal address; empty when there is none.
std::string TradeRoutesOf(const std::string& fixtures, const std::map<std::string, std::string>& fields) {
  const auto system = fields.find("systemAddr");
  if (fixtures.empty() || system == fields.end() || system->second.empty() || system->second.size() > 20 ||
      system->second.find_first_not_of("0123456789") != std::string::npos) {
    return std::string();
  }
  const std::string text = ReadFixture(std::filesystem::path(fixtures) / "traderoutes" / (system->second + ".xml"));
  // Turns the single space that marks an empty file back into no text.
  return text == " " ? std::string() : text;
}

// Maps a path and verb to a function of the commander store, answering through status and reply.
// False means not served here, and the caller goes on to news, fixtures and built-in replies.
bool StoreRoute(standin_store::Store& store, const std::string& fixtures, const std::string& method,
                const std::string& path, const std::string& query, const std::string& body, int& status,
                std::string& reply) {
  namespace ss = standin_store;
  // Most of these routes take their arguments from the query; the form in the body serves the
  // updates that send one.
  const std::map<std::string, std::string> fields = ss::ParseFormFields(query);
  const std::map<std::string, std::string> form = ss::ParseFormFields(body);
  const bool get = method == "GET";
  const bool put = method == "PUT";
  // The prefix is 11 characters long. A path without it leaves the route empty, which matches
  // nothing below.
  const std::string route = path.compare(0, 11, "1.5/vantor/") == 0 ? path.substr(11) : std::string();
  // Runs a change; the store keeps it only when it succeeded.
  auto change = [&store, &status](const std::function<int(ss::StoreData&)>& run) {
    // The result tells the store whether to keep the change, and the same status becomes the HTTP
    // status, so a refused change and its error go together.
    store.Change([&](ss::StoreData& data) {
      status = run(data);
      return status == 200;
    });
  };
  status = 200;
  // The reply of the routes that succeed without data of their own, such as login, logout and a
  // commander update.
  reply = "<ok/>";
  if (route == "user" && get) {
    reply = ss::UserReply(store.Snapshot());
  } else if (route == "user" && put) {
    change([&](ss::StoreData& data) { return ss::ChangeOwnGroupStatus(data, form, &reply); });
  } else if (route == "user/friends" && (get || put)) {
    // The comms component asks for its friends changes on a GET with the
    // change's fields, the friends screen on a PUT: either one changes the
    // store.
    if (put || fields.count("transactionType") != 0) {
      change([&](ss::StoreData& data) { return ss::ChangeFriend(data, fields, &reply); });
    } else {
      reply = ss::FriendsReply(store.Snapshot());
    }
  } else if (route == "user/ignore" && (get || put)) {
    if (get) reply = ss::IgnoredReply(store.Snapshot());
    if (put) change([&](ss::StoreData& data) { return ss::ChangeIgnore(data, fields, &reply); });
  } else if (route == "user/privategroup" && get) {
    uint64_t group = 0;
    const auto user = fields.find("user");
    // Group numbers are 32-bit, so 4294967296 is refused although it parses; the cast below then
    // loses nothing.
    if (user == fields.end() || !ss::ParseU64(user->second, group) || group > 0xFFFFFFFFu) {
      status = 400;
    } else {
      reply = ss::RosterReply(store.Snapshot(), static_cast<uint32_t>(group));
    }
  } else if (route == "user/privategroup" && put) {
    change([&](ss::StoreData& data) { return ss::ChangeGroup(data, fields, &reply); });
  } else if (route == "user/search" && get) {
    const auto text = fields.find("user");
    const auto flag = fields.find("justPrivateGroupEnabled");
    // A missing "user" searches for empty text, and only the exact value "1" sets the flag.
    reply = ss::SearchReply(store.Snapshot(), text != fields.end() ? text->second : std::string(),
                            flag != fields.end() && flag->second == "1");
  } else if (route == "market/list" && get) {
    // Reads work on a snapshot and set the status directly; only requests that alter the store go
    // through change.
    status = ss::ListMarket(store.Snapshot(), fields, &reply);
  } else if (route == "market/trade" && put) {
    change([&](ss::StoreData& data) { return ss::TradeCommodity(data, fields, &reply); });
  } else if (route == "cargo/collect" && put) {
    change([&](ss::StoreData& data) { return ss::CollectCargo(data, fields, &reply); });
  } else if (route == "cargo/eject" && put) {
    change([&](ss::StoreData& data) { return ss::EjectCargo(data, fields, &reply); });
  } else if (route == "commander/spend" && put) {
    change([&](ss::StoreData& data) { return ss::SpendCredits(data, fields, &reply); });
  } else if (route == "shipyard/ships/list" && get) {
    status = ss::ListShips(store.Snapshot(), fields, &reply);
  } else if (route == "shipyard/ships/buy" && put) {
    change([&](ss::StoreData& data) { return ss::BuyShip(data, fields, &reply); });
  } else if (route == "shipyard/ships/swap" && put) {
    change([&](ss::StoreData& data) { return ss::SwapShip(data, fields, &reply); });
  } else if (route == "shipyard/ships/sell" && put) {
    change([&](ss::StoreData& data) { return ss::SellShip(data, fields, &reply); });
  } else if (route == "shipyard/modules/list" && get) {
    status = ss::ListModules(store.Snapshot(), fields, &reply);
  } else if (route == "shipyard/modules/trade" && put) {
    change([&](ss::StoreData& data) { return ss::TradeModule(data, fields, &reply); });
  } else if (route == "shipyard/modules/swap" && put) {
    change([&](ss::StoreData& data) { return ss::SwapModules(data, fields, &reply); });
  } else if (route == "starsystem/traderoutes" && put) {
    // The file is read before the change starts, so the store is not kept busy with it.
    const std::string routes = TradeRoutesOf(fixtures, fields);
    change([&](ss::StoreData& data) { return ss::BuyTradeRoutes(data, fields, routes, &reply); });
  } else if (route == "ship/scan" && put) {
    change([&](ss::StoreData& data) { return ss::ScanShip(data, fields, &reply); });
  } else if (route == "voucher/list" && get) {
    status = ss::ListVouchers(store.Snapshot(), fields, &reply);
  } else if (route == "voucher/pay" && put) {
    change([&](ss::StoreData& data) { return ss::PayVouchers(data, fields, &reply); });
  } else if (route == "voucher/redeem" && put) {
    change([&](ss::StoreData& data) { return ss::RedeemVouchers(data, fields, &reply); });
  } else if (route == "voucher/create" && put) {
    change([&](ss::StoreData& data) { return ss::CreateVoucher(data, fields, &reply); });
  } else if (route == "fine/list" && get) {
    status = ss::ListFines(store.Snapshot(), fields, &reply);
  } else if (route == "fine/pay" && put) {
    change([&](ss::StoreData& data) { return ss::PayFines(data, fields, &reply); });
  } else if (route == "commander/create" && put) {
    const auto name = fields.find("cmdrName");
    change([&](ss::StoreData& data) {
      return ss::CreateCommander(data, name != fields.end() ? name->second : std::string(), &reply);
    });
  } else if (route == "commander" || route == "commander/login" || route == "commander/logout" ||
             route == "commander/death" || route == "commander/stats" || route == "commander/reputation" ||
             route == "crime/commit") {
    const bool read = route == "commander" || route == "commander/stats" || route == "commander/reputation";
    // The reading routes take GET, and "commander" takes PUT as well; the others take PUT only. A
    // different verb is left for the later handlers.
    if (read ? !(get || (put && route == "commander")) : !put) return false;
    uint64_t id = 0;
    const auto cmdr = fields.find("cmdrId");
    if (cmdr == fields.end() || !ss::ParseU64(cmdr->second, id)) {
      status = 400;
    } else if (route == "commander" && put) {
      change([&](ss::StoreData& data) { return ss::ApplyCommanderUpdate(data, id, form); });
    } else if (route == "commander/death") {
      const auto killer = fields.find("killer");
      change([&](ss::StoreData& data) {
        // The body is handed on as it came, not as parsed form fields.
        return ss::RecordDeath(data, id, killer != fields.end() ? killer->second : std::string(), body);
      });
    } else if (route == "crime/commit") {
      change([&](ss::StoreData& data) { return ss::CommitCrime(data, id, fields, &reply); });
    } else {
      // The commander pointer leads into this copy, so the copy has to live until the reply is
      // built.
      const ss::StoreData data = store.Snapshot();
      const ss::StoredCommander* commander = data.FindCommander(id);
      // Login and logout reach this point too: they only check that the commander exists and then
      // keep the default reply.
      if (commander == nullptr) {
        status = 404;
      } else if (route == "commander") {
        reply = ss::CommanderDocument(data, id);
      } else if (route == "commander/stats") {
        reply = ss::StatsReply(*commander);
      } else if (route == "commander/reputation") {
        reply = ss::ReputationReply(*commander);
      }
    }
  } else {
    return false;
  }
  // An error carries no body; this also removes the default reply set at the top.
  if (status != 200) reply.clear();
  return true;
}

}  // namespace

std::string ServerListReply(const std::vector<std::string>& servers, const std::vector<std::string>& rescue) {
  std::string xml = "<serverlist><servers>";
  std::string entry;
  // Entries that do not parse are left out without failing the list.
  for (const std::string& server : servers) {
    if (ServerEntry(server, entry)) xml += entry;
  }
  xml += "</servers>";
  // The rescue element appears only when rescue servers were given, whereas the servers element is
  // present even when empty.
  if (!rescue.empty()) {
    xml += "<rescueservers>";
    for (const std::string& server : rescue) {
      if (ServerEntry(server, entry)) xml += entry;
    }
    xml += "</rescueservers>";
  }
  return xml + "</serverlist>";
}

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> pieces;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    // Empty pieces are dropped, so "a,,b," gives a and b.
    if (end > at) pieces.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return pieces;
}

void StandIn::Impl::Reply(httplib::Response& out, const RecordedRequest& request, int status, const std::string& body,
                          bool noContentLength) {
  out.status = status;
  {
    std::lock_guard<std::mutex> guard(lock);
    // Records the text before sealing, so Replies() shows readable bodies for encrypted requests
    // as well.
    replies.push_back({request.method, request.path, status, body});
  }
  std::string sent = body;
  // An empty body is sent as it is, without a nonce.
  if (request.encrypted && !body.empty()) {
    // Eight random bytes become 16 lower-case hex digits. The key is derived from that text, so
    // the header must carry exactly the same characters.
    unsigned char raw[8];
    RAND_bytes(raw, sizeof raw);
    std::string nonce;
    for (unsigned char c : raw) {
      static const char kDigits[] = "0123456789abcdef";
      nonce.push_back(kDigits[c >> 4]);
      nonce.push_back(kDigits[c & 15]);
    }
    out.set_header("Nonce", nonce);
    sent = SealReply(options.clientToken, nonce, body);
  }
  if (noContentLength) {
    // The provider runs after this function has returned, so it shares ownership of the text
    // instead of referring to a local.
    auto shared = std::make_shared<std::string>(sent);
    // A chunked reply has no Content-Length header, which is what the flag asks for.
    out.set_chunked_content_provider("application/xml", [shared](size_t offset, httplib::DataSink& sink) {
      if (offset < shared->size()) sink.write(shared->data() + offset, shared->size() - offset);
      // The sum equals the size of the text, so the first call writes everything and ends the
      // reply.
      if (offset + (shared->size() - offset) >= shared->size()) sink.done();
      return true;
    });
  } else {
    out.set_content(sent, "application/xml");
  }
}

void StandIn::Impl::Handle(const httplib::Request& in, httplib::Response& out) {
  RecordedRequest request;
  request.method = in.method;
  // The leading slash is dropped here, so scripted paths, fixture paths and the routes are written
  // without one.
  request.path = in.path.size() > 1 ? in.path.substr(1) : std::string();
  for (const auto& header : in.headers) request.headers.emplace_back(header.first, header.second);
  // The query as it came, before the library split it.
  std::string query;
  const size_t mark = in.target.find('?');
  if (mark != std::string::npos) query = in.target.substr(mark + 1);
  std::string body = in.body;
  request.encrypted = in.get_header_value("Encrypted") == "1";
  // The clock request is exempt from the encryption, Request-Time and session checks below.
  const bool raw = request.path == "1.5/server/time";
  if (request.encrypted) {
    std::string cipherQuery;
    std::string cipherBody;
    if (options.clientToken.empty() || !Unhex(query, cipherQuery) || !Unhex(body, cipherBody)) {
      request.problem = "undecodable encrypted request";
    } else {
      const std::string key = Sha1HexUpper(options.clientToken + in.get_header_value("Nonce"));
      // Query and body share one key stream, so they are decrypted joined and then split. With a
      // query of 10 bytes and a body of 30, the body uses the stream from byte 10 on; decrypting
      // it alone would start at 0 and garble it.
      const std::string plain = Rc4(key, cipherQuery + cipherBody);
      query = plain.substr(0, cipherQuery.size());
      body = plain.substr(cipherQuery.size());
    }
  } else if (!options.clientToken.empty() && !raw) {
    request.problem = "plain request to an encrypting host";
  }
  request.query = query;
  request.body = body;
  std::vector<std::string> order;
  request.fields = ParseFields(query, order);
  if (request.problem.empty()) {
    // Login is the one other request accepted without a Request-Time, though its session fields
    // are still checked.
    if (!raw && in.get_header_value("Request-Time").empty() && request.path != "1.5/vantor/user/login") {
      request.problem = "no Request-Time";
    }
    if (!raw) {
      std::vector<std::string> want = {"machineId", "oTime"};
      if (options.sessionFields) {
        want.push_back("machineToken");
        want.push_back("authToken");
      }
      // The session fields must be the last ones, in exactly this order; a request's own fields
      // come before them. The size is compared first because stepping back further than the list
      // is long would be invalid.
      if (order.size() < want.size() ||
          !std::equal(want.begin(), want.end(), order.end() - static_cast<long>(want.size()))) {
        request.problem = "session fields missing or out of order";
      } else if (in.get_header_value("User-Agent") != "VQGame/7.0" ||
                 in.get_header_value("Accept") != "application/xml") {
        request.problem = "session headers missing";
      }
    }
  }
  int onceStatus = 0;
  ScriptedReply scriptedReply;
  bool isScripted = false;
  {
    std::lock_guard<std::mutex> guard(lock);
    // Recorded before an answer is chosen, so Requests() lists refused requests too, with their
    // problem.
    requests.push_back(request);
    auto pending = once.find(request.path);
    if (pending != once.end() && !pending->second.empty()) {
      onceStatus = pending->second.front();
      // The queued status is used up by this request even if a problem then makes the answer 400.
      pending->second.pop_front();
    }
    auto found = scripted.find(request.path);
    if (found != scripted.end()) {
      scriptedReply = found->second;
      isScripted = true;
    }
  }
  if (!request.problem.empty()) {
    Reply(out, request, 400, request.problem, false);
    return;
  }
  if (onceStatus != 0) {
    out.status = onceStatus;
    std::lock_guard<std::mutex> guard(lock);
    replies.push_back({request.method, request.path, onceStatus, std::string()});
    return;
  }
  if (isScripted) {
    // Sleeps without the lock, so a slow scripted reply does not hold up other requests.
    if (scriptedReply.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(scriptedReply.delayMs));
    Reply(out, request, scriptedReply.status, scriptedReply.body, scriptedReply.noContentLength);
    return;
  }
  {
    int status = 0;
    std::string reply;
    // Comes before the fixtures, so a fixture file for a survey route is not served directly; the
    // "info/lite" ones take effect through the keys loaded at the start.
    if (survey.Handle(in.method, request.path, query, body, options.store, status, reply)) {
      Reply(out, request, status, reply, false);
      return;
    }
  }
  if (options.store != nullptr) {
    int status = 0;
    std::string reply;
    if (StoreRoute(*options.store, options.fixtures, in.method, request.path, query, body, status, reply)) {
      Reply(out, request, status, reply, false);
      return;
    }
  }
  // Without news in the options the request goes on to the fixtures.
  if (request.path == "1.5/vantor/starport/news" && in.method == "GET" && !options.news.empty()) {
    std::string reply;
    const int status = standin_store::NewsReply(options.news, standin_store::ParseFormFields(query), &reply);
    Reply(out, request, status, status == 200 ? reply : std::string(), false);
    return;
  }
  int fixtureStatus = 200;
  const std::string fixture = FixtureFor(options.fixtures, in.method, request.path, request.fields, &fixtureStatus);
  if (!fixture.empty()) {
    // The single space stands for an empty fixture file and is sent as an empty body.
    Reply(out, request, fixtureStatus, fixture == " " ? std::string() : fixture, false);
    return;
  }
  if (raw && in.method == "GET") {
    std::string time;
    {
      // Copies the value and releases the lock before replying, because Reply locks again.
      std::lock_guard<std::mutex> guard(lock);
      time = serverTime;
    }
    Reply(out, request, 200, "<time><unixTimestamp>" + time + "</unixTimestamp></time>", false);
    return;
  }
  if (request.path == "1.5/vantor/user/login" && in.method == "GET") {
    LoginReply reply;
    {
      std::lock_guard<std::mutex> guard(lock);
      reply = login;
    }
    if (reply.status != 200) {
      out.status = reply.status;
      return;
    }
    std::string xml = "<login><user><name>" + reply.user + "</name>";
    // The email and the turn fields travel as hex; the user name goes in as it is.
    if (reply.withEmail) xml += "<email>" + HexUpper(reply.email) + "</email>";
    xml += "</user><turnUser>" + HexUpper(reply.turnUser) + "</turnUser><turnPassword>" + HexUpper(reply.turnPassword) +
           "</turnPassword></login>";
    Reply(out, request, 200, xml, false);
    return;
  }
  if (request.path == "1.5/vantor/event" && in.method == "POST") {
    {
      std::lock_guard<std::mutex> guard(lock);
      // Stores the decrypted body, which Events() then returns.
      events.push_back(body);
    }
    Reply(out, request, 200, "<ok/>", false);
    return;
  }
  if (request.path == "1.5/vantor/server/list" && in.method == "GET") {
    std::string xml;
    {
      std::lock_guard<std::mutex> guard(lock);
      xml = ServerListReply(servers, rescue);
    }
    Reply(out, request, 200, xml, false);
    return;
  }
  // Fixed replies as a last resort. With a commander store the friends and ignore lists are
  // answered earlier, and a fixture takes precedence over all of these.
  static const std::map<std::pair<std::string, std::string>, std::string> kSocial = {
      {{"GET", "1.5/vantor/user/talk"}, "<ok/>"},
      {{"GET", "1.5/vantor/user/friends"}, "<reply><friends/></reply>"},
      {{"GET", "1.5/vantor/user/ignore"}, "<reply><ignored/></reply>"},
      {{"PUT", "1.5/vantor/comms/join"}, "<ok/>"},
      {{"PUT", "1.5/vantor/comms/leave"}, "<ok/>"},
      {{"POST", "1.5/vantor/user/report"}, "<ok/>"},
      {{"POST", "1.5/vantor/user/textchatlog"}, "<ok/>"},
  };
  auto social = kSocial.find({in.method, request.path});
  if (social != kSocial.end()) {
    Reply(out, request, 200, social->second, false);
    return;
  }
  Reply(out, request, 404, "", false);
}

StandIn::StandIn(const Options& options) : impl_(new Impl()) {
  impl_->options = options;
  // The survey routes start from the masks the store keeps and the keys
  // the fixtures give.
  if (options.store != nullptr) {
    // Fills the masks before the server starts, so the first request already sees them.
    for (const auto& [commander, systems] : options.store->KnownSystems()) {
      for (const auto& [system, bodies] : systems) {
        for (const auto& [body, mask] : bodies) impl_->survey.SetMask(commander, body, mask);
      }
    }
  }
  LoadSystemKeys(options.fixtures, impl_->survey);
  if (options.https) {
    certificate_ = MakeCertificate(options.cert);
    // The BIO reads the PEM text in place and does not own it; the parsed certificate and key are
    // separate objects.
    BIO* bio = BIO_new_mem_buf(certificate_.certPem.data(), static_cast<int>(certificate_.certPem.size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    bio = BIO_new_mem_buf(certificate_.keyPem.data(), static_cast<int>(certificate_.keyPem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    impl_->server = std::make_unique<httplib::SSLServer>(cert, key);
    // The TLS context holds its own references to the certificate and key, so ours are released
    // here.
    X509_free(cert);
    EVP_PKEY_free(key);
  } else {
    impl_->server = std::make_unique<httplib::Server>();
  }
  // Replies go out at once, and every kept-alive client has a thread.
  impl_->server->set_tcp_nodelay(true);
  impl_->server->set_keep_alive_max_count(1000000);
  // A kept-alive connection occupies a pool thread while it stays open, so 64 clients are served
  // at once. The server deletes the pool.
  impl_->server->new_task_queue = [] { return new httplib::ThreadPool(64); };
  Impl* impl = impl_.get();
  auto handler = [impl](const httplib::Request& in, httplib::Response& out) { impl->Handle(in, out); };
  impl_->server->Get(".*", handler);
  impl_->server->Post(".*", handler);
  impl_->server->Put(".*", handler);
  impl_->server->Delete(".*", handler);
  // Binding happens before the thread starts, so the port the system chose is known when the
  // constructor returns. A failed bind leaves port 0.
  const int port = impl_->server->bind_to_any_port("127.0.0.1");
  port_ = static_cast<uint16_t>(port > 0 ? port : 0);
  impl_->thread = std::thread([impl] { impl->server->listen_after_bind(); });
  // A stop before the server runs would be lost (and its thread never end):
  // wait until it listens (the bound socket queues clients meanwhile).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // With port 0 nothing will listen, so the wait is skipped; otherwise the deadline bounds it.
  while (port_ != 0 && !impl_->server->is_running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

StandIn::~StandIn() {
  // Stopping makes the listen call return, and the join keeps Impl alive until then. Destroying a
  // thread that was not joined would end the program.
  impl_->server->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

// Refers to the live store, valid as long as this object; it locks itself, so tests may change it
// while requests run.
SurveyStore& StandIn::Survey() { return impl_->survey; }

void StandIn::Script(const std::string& path, const ScriptedReply& reply) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  // Stays in force for the path until another script replaces it, and answers whatever the verb.
  impl_->scripted[path] = reply;
}

void StandIn::ScriptOnce(const std::string& path, int status) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  // Statuses queue up per path: after 503 and then 500, the first request gets 503, the second 500
  // and the third the usual answer.
  impl_->once[path].push_back(status);
}

void StandIn::SetServerTime(const std::string& unixTimestamp) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->serverTime = unixTimestamp;
}

void StandIn::SetLogin(const LoginReply& reply) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->login = reply;
}

void StandIn::SetServers(const std::vector<std::string>& servers, const std::vector<std::string>& rescue) {
  // Both lists change under one lock, so a server list reply never mixes old and new ones.
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->servers = servers;
  impl_->rescue = rescue;
}

std::vector<RecordedRequest> StandIn::Requests() {
  std::lock_guard<std::mutex> guard(impl_->lock);
  // Returns a copy, which the caller can read while handlers go on appending.
  return impl_->requests;
}

std::vector<RecordedReply> StandIn::Replies() {
  std::lock_guard<std::mutex> guard(impl_->lock);
  return impl_->replies;
}

std::vector<std::string> StandIn::Events() {
  std::lock_guard<std::mutex> guard(impl_->lock);
  return impl_->events;
}

}  // namespace webapi_standin
