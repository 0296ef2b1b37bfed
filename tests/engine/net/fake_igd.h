// A scripted UPnP Internet gateway device for the port mapper's tests: the
// device description and the six WANIPConnection actions the mapper uses,
// served by cpp-httplib on loopback. It keeps its mapping table, records
// every action with its arguments, and answers AddPortMapping with the
// scripted error codes first (718 conflicts, 725 permanent leases only).
#pragma once

#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace oNet2::test {

// Requests are handled on server threads while the test runs on its own, so mutex_ guards the
// error script, the mapping table and the recorded calls. Tests reach these through methods that
// lock and return copies.
class FakeIgd {
 public:
  // The values stay the text that stood in the request, so a later query echoes them without any
  // conversion.
  struct Mapping {
    std::string client, internalPort, description, lease;
  };
  struct Call {
    std::string action;
    std::map<std::string, std::string> args;
  };

  // The order matters: the routes are set before serving starts, and binding comes before the
  // thread so that port_ is known when Url is called. The wait at the end means that a constructed
  // gateway is already serving.
  FakeIgd() {
    server_.Get("/rootDesc.xml",
                [](const httplib::Request&, httplib::Response& res) { res.set_content(kDescription, "text/xml"); });
    server_.Post("/ctl", [this](const httplib::Request& req, httplib::Response& res) { Control(req, res); });
    // The system picks a free port, so several gateways can run side by side.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Stopping makes listen_after_bind return, and the thread can then be joined; destroying a
  // thread that is still joinable would end the program.
  ~FakeIgd() {
    server_.stop();
    thread_.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/rootDesc.xml"; }

  // Errors AddPortMapping answers, in order, before it succeeds.
  void ScriptAddErrors(std::vector<int> codes) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Replaces whatever was left of an earlier script.
    addErrors_ = std::move(codes);
  }
  // Plants an entry as if some other client had made it; nothing is added to the recorded calls.
  void SetMapping(int port, const Mapping& mapping) {
    std::lock_guard<std::mutex> lock(mutex_);
    mappings_[port] = mapping;
  }
  std::map<int, Mapping> Mappings() {
    std::lock_guard<std::mutex> lock(mutex_);
    return mappings_;
  }
  std::vector<Call> Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  // Filters a copy from the locking overload. It must not lock mutex_ itself, since std::mutex
  // cannot be taken twice by one thread.
  std::vector<Call> Calls(const std::string& action) {
    std::vector<Call> out;
    for (const Call& call : Calls()) {
      if (call.action == action) out.push_back(call);
    }
    return out;
  }
  // Read by the server thread when a request comes in, so set it before the mapper starts asking.
  std::string externalAddress = "198.51.100.77";

 private:
  // Must stay equal to the serviceType in the description below, as replies use it as their
  // namespace.
  static constexpr const char* kService = "urn:schemas-upnp-org:service:WANIPConnection:1";
  // The service sits two devices below the root, so the mapper has to walk nested device lists to
  // find it. The controlURL must match the path the constructor posts to.
  static constexpr const char* kDescription =
      "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\"><specVersion><major>1</major>"
      "<minor>0</minor></specVersion><device><deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1"
      "</deviceType><friendlyName>Test gateway</friendlyName><deviceList><device><deviceType>"
      "urn:schemas-upnp-org:device:WANDevice:1</deviceType><deviceList><device><deviceType>"
      "urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType><serviceList><service><serviceType>"
      "urn:schemas-upnp-org:service:WANIPConnection:1</serviceType><serviceId>urn:upnp-org:serviceId:WANIPConn1"
      "</serviceId><controlURL>/ctl</controlURL><eventSubURL>/evt</eventSubURL><SCPDURL>/scpd.xml</SCPDURL>"
      "</service></serviceList></device></deviceList></device></deviceList></device></root>";

  // A plain text search instead of an XML parser: the tag must appear exactly as <name>, without
  // prefix or attributes. For <NewExternalPort>4100</NewExternalPort> the opening tag is 17
  // characters and the closing one is found at 21, which leaves the 4 characters from 17 on. A
  // missing tag gives an empty string.
  static std::string Arg(const std::string& body, const std::string& name) {
    const std::string open = "<" + name + ">", close = "</" + name + ">";
    const size_t a = body.find(open);
    if (a == std::string::npos) return std::string();
    const size_t b = body.find(close, a);
    return b == std::string::npos ? std::string() : body.substr(a + open.size(), b - a - open.size());
  }
  static std::string Envelope(const std::string& inner) {
    return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>" +
           inner + "</s:Body></s:Envelope>";
  }
  // The answer's element is the action's name with Response added. The fields are inserted as they
  // are, so they must already be XML.
  static void Reply(httplib::Response& res, const std::string& action, const std::string& fields) {
    res.set_content(Envelope("<u:" + action + "Response xmlns:u=\"" + std::string(kService) + "\">" + fields +
                             "</u:" + action + "Response>"),
                    "text/xml");
  }
  // UPnP reports a failed action as HTTP 500 with a SOAP fault, and the code inside the fault is
  // what tells the errors apart.
  static void Error(httplib::Response& res, int code, const char* text) {
    res.status = 500;
    res.set_content(Envelope("<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
                             "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>" +
                             std::to_string(code) + "</errorCode><errorDescription>" + text +
                             "</errorDescription></UPnPError></detail></s:Fault>"),
                    "text/xml");
  }

  void Control(const httplib::Request& req, httplib::Response& res) {
    std::string action = req.get_header_value("SOAPAction");
    // The header looks like "urn:...:1#AddPortMapping" with its quotes. Cutting after the hash and
    // dropping the last quote leaves AddPortMapping; without a hash the whole value is kept.
    const size_t hash = action.find('#');
    action = hash == std::string::npos ? action : action.substr(hash + 1);
    if (!action.empty() && action.back() == '"') action.pop_back();
    const std::string& body = req.body;
    // Held to the end, so a test never sees a recorded call whose effect on the table is still to
    // come.
    std::lock_guard<std::mutex> lock(mutex_);
    Call call{action, {}};
    for (const char* name : {"NewExternalPort", "NewInternalPort", "NewInternalClient", "NewPortMappingDescription",
                             "NewLeaseDuration", "NewProtocol", "NewStartPort", "NewEndPort"}) {
      const std::string value = Arg(body, name);
      // Absent and empty arguments look alike: neither gets an entry.
      if (!value.empty()) call.args[name] = value;
    }
    // Recorded before the action is judged, so refused and unknown actions show up too. The
    // lookups with [] further down may add empty entries, but just to the local call.
    calls_.push_back(call);
    // Port 0 when the argument is missing, as atoi gives 0 for an empty string.
    const int port = std::atoi(call.args["NewExternalPort"].c_str());
    if (action == "GetStatusInfo") {
      Reply(res, action,
            "<NewConnectionStatus>Connected</NewConnectionStatus><NewLastConnectionError>ERROR_NONE"
            "</NewLastConnectionError><NewUptime>100</NewUptime>");
    } else if (action == "GetExternalIPAddress") {
      Reply(res, action, "<NewExternalIPAddress>" + externalAddress + "</NewExternalIPAddress>");
    } else if (action == "GetSpecificPortMappingEntry") {
      auto it = mappings_.find(port);
      if (it == mappings_.end()) return Error(res, 714, "NoSuchEntryInArray");
      Reply(res, action,
            "<NewInternalPort>" + it->second.internalPort + "</NewInternalPort><NewInternalClient>" +
                it->second.client +
                "</NewInternalClient><NewEnabled>1</NewEnabled>"
                "<NewPortMappingDescription>" +
                it->second.description + "</NewPortMappingDescription><NewLeaseDuration>" + it->second.lease +
                "</NewLeaseDuration>");
    } else if (action == "AddPortMapping") {
      if (!addErrors_.empty()) {
        const int code = addErrors_.front();
        // One attempt uses up one code and leaves the table alone. With 718 and 725 scripted, the
        // first attempt gets 718, the second 725, and the third is stored.
        addErrors_.erase(addErrors_.begin());
        return Error(res, code, code == 718 ? "ConflictInMappingEntry" : "OnlyPermanentLeasesSupported");
      }
      // The external port alone is the key, so a second mapping of a port replaces the first
      // whatever its protocol.
      mappings_[port] = Mapping{call.args["NewInternalClient"], call.args["NewInternalPort"],
                                call.args["NewPortMappingDescription"], call.args["NewLeaseDuration"]};
      Reply(res, action, "");
    } else if (action == "DeletePortMapping") {
      if (mappings_.erase(port) == 0) return Error(res, 714, "NoSuchEntryInArray");
      Reply(res, action, "");
    } else if (action == "GetListOfPortMappings") {
      // The list is itself an XML document carried as a string argument, hence the CDATA around
      // it. All entries are listed in ascending order of external port; the requested range is
      // recorded but does not filter them.
      std::string list = "<p:PortMappingList xmlns:p=\"urn:schemas-upnp-org:gw:WANIPConnection\">";
      for (const auto& [external, m] : mappings_) {
        list += "<p:PortMappingEntry><p:NewRemoteHost></p:NewRemoteHost><p:NewExternalPort>" +
                std::to_string(external) + "</p:NewExternalPort><p:NewProtocol>UDP</p:NewProtocol><p:NewInternalPort>" +
                m.internalPort + "</p:NewInternalPort><p:NewInternalClient>" + m.client +
                "</p:NewInternalClient><p:NewEnabled>1</p:NewEnabled><p:NewDescription>" + m.description +
                "</p:NewDescription><p:NewLeaseTime>0</p:NewLeaseTime></p:PortMappingEntry>";
      }
      list += "</p:PortMappingList>";
      Reply(res, action, "<u:NewPortListing><![CDATA[" + list + "]]></u:NewPortListing>");
    } else {
      Error(res, 401, "Invalid Action");
    }
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<int> addErrors_;
  std::map<int, Mapping> mappings_;
  std::vector<Call> calls_;
};

}  // namespace oNet2::test
