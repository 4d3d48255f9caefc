// The way a core's post takes (firewalls, proxies, the local address) and the
// certificates it shows and trusts, over the real cores, against real proxies
// and SOCKS servers and local servers on 127.0.0.1.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gateway/wctp/nx_http.h"
#include "gateway/wctp/nxs_https.h"
#include "tests/gateway/wctp/nx_core_test.h"
#include "tests/gateway/wctp/nx_event_record.h"
#include "tests/support/dante_peer.h"
#include "tests/support/local_http_server.h"
#include "tests/support/microsocks_peer.h"
#include "tests/support/pump_until.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certificates.h"
#include "tests/support/tinyproxy_peer.h"

namespace vltg {
namespace {

using namespace std::string_literals;
using testing::LocalHttpServer;
using vltg::test::PollUntil;
using Strings = std::vector<std::string>;
using Firewall = TnxshttpsFirewallTypes;
using ProxySsl = TnxshttpsProxySSLs;

// The fixture for the route tests. Its Post helper reduces a post to the route steps the core
// reported, followed by the outcome, so each test compares one vector of strings.
class NxRoute : public testing::NxCoreTest {
 protected:
  // Posts and returns the steps of the way and the outcome: "posted" or
  // "raised <message>".
  template <class Component>
  static Strings Post(Component& c, const std::string& url) {
    // The record watches the component before anything is set, so every event of the post lands in
    // record.lines. Only the lines beginning "step " are kept below, so errors and other events
    // recorded alongside stay out of the result.
    testing::NxEventRecord record;
    record.Watch(c);
    // Every post sends the same small body, because these tests check the way the post takes and
    // not its payload.
    c.SetPostBody("<x/>");
    Strings steps;
    // A refused or failed post surfaces as an Exception. Its message becomes "raised <what>", so a
    // caller can compare the last entry with "posted" or with a refusal's full text.
    try {
      c.PostTo(url);
      steps.push_back("posted");
    } catch (const Exception& e) {
      steps.push_back("raised "s + e.what());
    }
    // Steps come first, in the order the record saw them, with the five characters "step "
    // stripped. The outcome comes last, for example {"Firewall connection complete", "Remote host
    // connection complete", "posted"}. Tests that care only about the outcome read back().
    Strings out;
    for (const std::string& line : record.lines) {
      // rfind with position 0 can match only at the start of the line, so it serves as a prefix
      // test.
      if (line.rfind("step ", 0) == 0) out.push_back(line.substr(5));
    }
    out.push_back(steps.back());
    return out;
  }

  static std::string At(const LocalHttpServer& server) { return "127.0.0.1:" + std::to_string(server.Port()); }
};

// Each firewall kind is set against a real peer. Each row checks the reported steps and that the
// peer logged exactly one relay to the server; a refused SOCKS5 logon then reaches nothing.
TEST_F(NxRoute, EachFirewallKindCarriesThePost) {
  LocalHttpServer server({LocalHttpServer::Reply("200 OK", "<ok/>"), false, {}});
  testing::TinyproxyPeer tunnel({"fw", "tunnel-pw"});
  testing::MicrosocksPeer socks5({"fw", "socks pw"});
  testing::DantePeer socks4;
  const struct {
    const char* name;
    Firewall type;
    int port;
    std::string user, password;
    // The peers' logs are read through a callable because they may fill after the post returns;
    // PollUntil calls it again until it is non-empty.
    std::function<Strings()> relayed;  // what the firewall says it carried
    std::string relayedWant;
  } rows[] = {
      {"an HTTP tunnel with a logon", Firewall::fwTunnel, tunnel.Port(), "fw", "tunnel-pw",
       [&] { return tunnel.Requests(); }, "CONNECT " + At(server) + " HTTP/1.1"},
      {"SOCKS5 with a user and password", Firewall::fwSOCKS5, socks5.Port(), "fw", "socks pw",
       [&] { return socks5.Connections(); }, At(server)},
      {"SOCKS4 with a user id", Firewall::fwSOCKS4, socks4.Port(), "gateway", "",
       [&] { return socks4.Connections(); }, At(server)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TnxHTTP http;
    // The row's type comes from the HTTPS core's firewall enum and is cast to the HTTP core's enum
    // for this TnxHTTP.
    http.SetFirewallType(static_cast<TnxhttpFirewallTypes>(row.type));
    http.SetFirewallHost("127.0.0.1");
    http.SetFirewallPort(row.port);
    http.SetFirewallUser(row.user);
    http.SetFirewallPassword(row.password);
    EXPECT_EQ(Post(http, server.Url("/wctp")),
              (Strings{"Firewall connection complete", "Remote host connection complete", "posted"}));
    // Waits for the peer's log to be non-empty before comparing it with the one expected line,
    // since the relay may be logged after the reply arrives.
    EXPECT_TRUE(PollUntil([&] { return !row.relayed().empty(); }));
    EXPECT_EQ(row.relayed(), Strings{row.relayedWant});
  }
  // Three rows, three requests: each firewall kind carried exactly one post to the server.
  EXPECT_EQ(server.Requests().size(), 3u);

  // A SOCKS5 firewall that refuses the logon ends the post before the server.
  TnxHTTP http;
  http.SetFirewallType(TnxhttpFirewallTypes::fwSOCKS5);
  http.SetFirewallHost("127.0.0.1");
  http.SetFirewallPort(socks5.Port());
  http.SetFirewallUser("fw");
  http.SetFirewallPassword("wrong");
  // Only the "raised " prefix is checked, so the refusal's wording is not pinned. The unchanged
  // count of 3 shows the post never reached the server.
  const std::string refused = Post(http, server.Url()).back();
  EXPECT_EQ(refused.rfind("raised ", 0), 0u) << refused;
  EXPECT_EQ(server.Requests().size(), 3u);
}

// A SOCKS5 firewall and a proxy, each with its own logon, carry the post in that order. A proxy
// without a logon is sent no credentials, and pairings the core cannot carry out are refused with
// code 103 before anything is sent.
TEST_F(NxRoute, AProxyStandsBehindASocksFirewallWithItsOwnLogon) {
  LocalHttpServer server({LocalHttpServer::Reply("200 OK", "<ok/>"), false, {}});
  testing::MicrosocksPeer firewall({"fw", "socks pw"});
  testing::TinyproxyPeer proxy({"px", "proxy-pw"});
  LocalHttpServer lookingProxy({LocalHttpServer::Reply("200 OK", "<ok/>"), false, {}});
  // Sets a SOCKS5 firewall with its own credentials and then a proxy behind it. An empty proxyUser
  // also empties the proxy password, so that case carries no proxy credentials at all.
  auto behind = [&](TnxsHTTPS& https, int proxyPort, const std::string& proxyUser) {
    https.SetFirewallType(Firewall::fwSOCKS5);
    https.SetFirewallHost("127.0.0.1");
    https.SetFirewallPort(firewall.Port());
    https.SetFirewallUser("fw");
    https.SetFirewallPassword("socks pw");
    https.SetProxyServer("127.0.0.1");
    https.SetProxyPort(proxyPort);
    https.SetProxyUser(proxyUser);
    https.SetProxyPassword(proxyUser.empty() ? "" : "proxy-pw");
  };
  TnxsHTTPS https;
  behind(https, proxy.Port(), "px");
  // The steps arrive in route order: the firewall, then the proxy, then the remote host.
  EXPECT_EQ(Post(https, server.Url("/wctp")),
            (Strings{"Firewall connection complete", "Proxy connection complete", "Remote host connection complete",
                     "posted"}));
  ASSERT_TRUE(PollUntil([&] { return !firewall.Connections().empty() && !proxy.Requests().empty(); }));
  // The firewall's only connection goes to the proxy and not to the server. The proxy reads a POST
  // that carries the server's full URL, as a proxy does for plain HTTP.
  EXPECT_EQ(firewall.Connections(), Strings{"127.0.0.1:" + std::to_string(proxy.Port())});
  EXPECT_EQ(proxy.Requests(), Strings{"POST " + server.Url("/wctp") + " HTTP/1.1"});

  // A proxy without a logon is given none, and never the firewall's.
  TnxsHTTPS plain;
  // lookingProxy is a LocalHttpServer that answers as the proxy. It records the whole request,
  // headers included, so the test can check that no Proxy-Authorization header was sent.
  behind(plain, lookingProxy.Port(), "");
  EXPECT_EQ(Post(plain, server.Url("/plain")).back(), "posted");
  ASSERT_EQ(lookingProxy.Requests().size(), 1u);
  EXPECT_EQ(lookingProxy.Requests()[0].rfind("POST " + server.Url("/plain"), 0), 0u);
  EXPECT_EQ(lookingProxy.Requests()[0].find("Proxy-Authorization"), std::string::npos) << lookingProxy.Requests()[0];

  // What libcurl cannot carry out is refused by name.
  TnxsHTTPS tunnelFirst;
  // Set up as a proxy behind a SOCKS5 firewall, and then switched to a tunnel firewall. The core
  // refuses that pairing with code 103.
  behind(tunnelFirst, proxy.Port(), "px");
  tunnelFirst.SetFirewallType(Firewall::fwTunnel);
  EXPECT_EQ(Post(tunnelFirst, server.Url()).back(),
            "raised FirewallType: only a SOCKS firewall can stand before a proxy, not a tunnel: 103");
  // A SOCKS4 firewall takes only a user id, so any password is refused. No port is set because the
  // refusal comes first.
  TnxHTTP socks4;
  socks4.SetFirewallType(TnxhttpFirewallTypes::fwSOCKS4);
  socks4.SetFirewallHost("127.0.0.1");
  socks4.SetFirewallPassword("pw");
  EXPECT_EQ(Post(socks4, server.Url()).back(), "raised FirewallPassword: a SOCKS4 firewall takes no password: 103");
  // The lookingProxy post was answered by lookingProxy itself and the two refusals sent nothing,
  // so only the first post reached the server.
  EXPECT_EQ(server.Requests().size(), 1u);
}

// Each ProxySSL mode decides whether the proxy is handed the request line itself or a CONNECT
// tunnel. psNever refuses an https URL. psAlways speaks TLS to the proxy and then TLS again
// through its tunnel.
TEST_F(NxRoute, ProxySslChoosesHowTheProxyIsSpokenTo) {
  LocalHttpServer plain({LocalHttpServer::Reply("200 OK", "<ok/>"), false, {}});
  LocalHttpServer secure({LocalHttpServer::Reply("200 OK", "<ok/>"), false, Certificates().Trusted()});
  testing::TinyproxyPeer proxy;
  const struct {
    ProxySsl mode;
    const LocalHttpServer& server;
    std::string proxied;  // the request line the proxy read, else the refusal
  } rows[] = {
      {ProxySsl::psAutomatic, plain, "POST " + plain.Url("/") + " HTTP/1.1"},
      {ProxySsl::psAutomatic, secure, "CONNECT " + At(secure) + " HTTP/1.1"},
      {ProxySsl::psTunnel, plain, "CONNECT " + At(plain) + " HTTP/1.1"},
      {ProxySsl::psNever, plain, "POST " + plain.Url("/") + " HTTP/1.1"},
      {ProxySsl::psNever, secure,
       "raised ProxySSL: psNever hands the request to the proxy as it is, and an https URL cannot go so: 103"},
  };
  // Counts the proxy requests seen so far, so each row waits for a new one and compares only the
  // newest.
  size_t seen = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.mode));
    SCOPED_TRACE(row.server.Url());
    TnxsHTTPS https;
    https.SetProxyServer("127.0.0.1");
    https.SetProxyPort(proxy.Port());
    https.SetProxySSL(row.mode);
    const std::string outcome = Post(https, row.server.Url()).back();
    // A row whose expectation is a refusal compares the outcome with it and skips the proxy check,
    // since nothing was sent.
    if (row.proxied.rfind("raised ", 0) == 0) {
      EXPECT_EQ(outcome, row.proxied);
      continue;
    }
    EXPECT_EQ(outcome, "posted");
    ASSERT_TRUE(PollUntil([&] { return proxy.Requests().size() > seen; }));
    EXPECT_EQ(proxy.Requests().back(), row.proxied);
    seen = proxy.Requests().size();
  }

  // psAlways speaks TLS to the proxy, then through its tunnel to the server.
  LocalHttpServer tlsProxy({"", false, Certificates().Trusted(), 0, nullptr, "", true});
  TnxsHTTPS https;
  https.SetProxyServer("127.0.0.1");
  https.SetProxyPort(tlsProxy.Port());
  https.SetProxySSL(ProxySsl::psAlways);
  Strings checked;
  // Records each certificate check as "status subject". The final bool parameter is left
  // untouched.
  https.OnSSLServerAuthentication = [&](TnxsHTTPS&, const std::string&, const std::string& subject,
                                        const std::string&, const std::string& status, bool&) {
    checked.push_back(status + " " + subject);
  };
  // There are two handshakes: the first with the proxy, the second inside its tunnel with the
  // server.
  EXPECT_EQ(Post(https, secure.Url("/wctp")),
            (Strings{"SSL handshake complete", "Proxy tunnel complete", "SSL handshake complete",
                     "Remote host connection complete", "posted"}));
  // Proxy and server present the same trusted identity, so both checks read the same subject.
  EXPECT_EQ(checked, (Strings{"OK CN=127.0.0.1,O=vltg tests", "OK CN=127.0.0.1,O=vltg tests"}));
  ASSERT_EQ(tlsProxy.Requests().size(), 1u);
  EXPECT_EQ(tlsProxy.Requests()[0].rfind("CONNECT " + At(secure) + " HTTP/1.1\r\n", 0), 0u);
  // The psAutomatic https row above already reached secure once, and the psNever https row was
  // refused, so this post is its second request.
  EXPECT_EQ(secure.Requests().size(), 2u);
}

// ProxySSL alone says whether the proxy is spoken to over TLS; a scheme
// written in ProxyServer must agree. The TLS proxy ("localhost") shows a
// certificate for localhost only and the server (127.0.0.1) one for 127.0.0.1
// only, so a certificate checked against the other host's name reports a
// mismatch.
TEST_F(NxRoute, ProxySslDecidesAndEachCertificateIsCheckedAgainstItsOwnHost) {
  // Builds options for a server that answers "<ok/>", over TLS when an identity is given, and that
  // accepts CONNECT as a proxy when tunnels is true.
  const auto answering = [](std::optional<testing::PemIdentity> tls, bool tunnels) {
    return LocalHttpServer::Options{LocalHttpServer::Reply("200 OK", "<ok/>"), false, std::move(tls), 0, nullptr, "",
                                    tunnels};
  };
  LocalHttpServer plainServer(answering({}, false));
  LocalHttpServer tlsServer(answering(Certificates().Server("wctp server", "IP:127.0.0.1"), false));
  LocalHttpServer plainProxy(answering({}, true));
  LocalHttpServer tlsProxy(answering(Certificates().Server("tls proxy", "DNS:localhost"), true));
  const LocalHttpServer* all[] = {&plainServer, &tlsServer, &plainProxy, &tlsProxy};

  const std::string proxyHost = "localhost";
  const std::string httpsProxy =
      "raised ProxySSL: an https:// proxy is spoken to over TLS, and only psAlways does so: 103";
  const std::string httpProxy =
      "raised ProxySSL: psAlways speaks TLS to the proxy, and an http:// proxy is spoken to in plain: 103";
  const std::string never =
      "raised ProxySSL: psNever hands the request to the proxy as it is, and an https URL cannot go so: 103";
  // Expected entries read "subject status", the reverse of the order used in the previous test's
  // handler.
  const std::string server = "CN=wctp server,O=vltg tests OK", proxy = "CN=tls proxy,O=vltg tests OK";
  const struct {
    ProxySsl mode;
    const char* written;  // before the proxy's host in ProxyServer
    bool httpsUrl;
    std::string outcome;
    Strings checked;      // subject and status of each certificate check, in order
    // Rows marked httpCore use TnxHTTP, which is given no ProxySSL and no certificate handler
    // here. Their checked list stays empty.
    bool httpCore = false;
  } rows[] = {
      {ProxySsl::psAutomatic, "", false, "posted", {}},
      {ProxySsl::psAutomatic, "", true, "posted", {server}},
      {ProxySsl::psAutomatic, "http://", false, "posted", {}},
      {ProxySsl::psAutomatic, "HTTP://", true, "posted", {server}},
      {ProxySsl::psAutomatic, "https://", false, httpsProxy, {}},
      {ProxySsl::psAutomatic, "https://", true, httpsProxy, {}},
      {ProxySsl::psAlways, "", false, "posted", {proxy}},
      {ProxySsl::psAlways, "", true, "posted", {proxy, server}},
      {ProxySsl::psAlways, "http://", false, httpProxy, {}},
      {ProxySsl::psAlways, "http://", true, httpProxy, {}},
      {ProxySsl::psAlways, "https://", false, "posted", {proxy}},
      {ProxySsl::psAlways, "https://", true, "posted", {proxy, server}},
      {ProxySsl::psNever, "", false, "posted", {}},
      {ProxySsl::psNever, "", true, never, {}},
      {ProxySsl::psNever, "http://", false, "posted", {}},
      {ProxySsl::psNever, "http://", true, never, {}},
      {ProxySsl::psNever, "https://", false, httpsProxy, {}},
      {ProxySsl::psNever, "https://", true, httpsProxy, {}},
      {ProxySsl::psTunnel, "", false, "posted", {}},
      {ProxySsl::psTunnel, "", true, "posted", {server}},
      {ProxySsl::psTunnel, "http://", false, "posted", {}},
      {ProxySsl::psTunnel, "http://", true, "posted", {server}},
      {ProxySsl::psTunnel, "https://", false, httpsProxy, {}},
      {ProxySsl::psTunnel, "https://", true, httpsProxy, {}},
      {ProxySsl::psAutomatic, "socks5://", false,
       "raised ProxyServer: a proxy is spoken to by http:// or https://, not by socks5://: 103", {}},
      {ProxySsl::psAutomatic, "https://", false,
       "raised ProxyServer: this core speaks plain HTTP to a proxy, not https://: 103", {}, true},
      {ProxySsl::psAutomatic, "http://", false, "posted", {}, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.httpCore ? "HTTP core, " : "") + "ProxySSL " +
                 std::to_string(static_cast<int>(row.mode)) + ", \"" + row.written + proxyHost + "\", " +
                 (row.httpsUrl ? "https" : "http") + " URL");
    // Sums the requests of all four servers before the post, so that a refusal can be shown to
    // have sent nothing.
    size_t requests = 0;
    for (const LocalHttpServer* s : all) requests += s->Requests().size();
    // Only psAlways aims at the TLS proxy; every other mode, refused rows included, aims at the
    // plain proxy. For example, psAlways with an https URL meets tlsProxy and then tlsServer,
    // giving the checks {proxy, server}.
    const int proxyPort = (row.mode == ProxySsl::psAlways ? tlsProxy : plainProxy).Port();
    const std::string url = (row.httpsUrl ? tlsServer : plainServer).Url("/wctp");
    Strings checked;
    // A generic lambda, so the same setup serves both cores. The 10 s timeout bounds a row that
    // would otherwise wait on a wrong route.
    const auto post = [&](auto& c) {
      c.SetTimeout(10);
      c.SetProxyServer(row.written + proxyHost);
      c.SetProxyPort(proxyPort);
      return Post(c, url).back();
    };
    std::string outcome;
    if (row.httpCore) {
      TnxHTTP http;
      outcome = post(http);
    } else {
      TnxsHTTPS https;
      https.SetProxySSL(row.mode);
      https.OnSSLServerAuthentication = [&](TnxsHTTPS&, const std::string&, const std::string& subject,
                                            const std::string&, const std::string& status, bool&) {
        checked.push_back(subject + " " + status);
      };
      outcome = post(https);
    }
    EXPECT_EQ(outcome, row.outcome);
    EXPECT_EQ(checked, row.checked);
    size_t after = 0;
    for (const LocalHttpServer* s : all) after += s->Requests().size();
    // A post that went through may add one request or two, at the proxy and at the server, so only
    // refusals are checked for an unchanged total.
    if (row.outcome != "posted") {
      EXPECT_EQ(after, requests);  // refused before anything went
    }
  }
}

// LocalHost reads back the address the connection came from. When set, it binds the next
// connection to that address, and an address the machine lacks is refused under LocalHost.
TEST_F(NxRoute, LocalHostIsWhereTheConnectionIsMadeFrom) {
  LocalHttpServer server({LocalHttpServer::Reply("200 OK", "<ok/>"), false, {}});
  TnxHTTP http;
  // LocalHost is empty before any post and afterwards holds the address the library connected
  // from.
  EXPECT_EQ(http.GetLocalHost(), "");
  EXPECT_EQ(Post(http, server.Url()).back(), "posted");
  EXPECT_EQ(http.GetLocalHost(), "127.0.0.1");  // what the library had
  http.SetLocalHost("127.0.0.2");
  EXPECT_EQ(Post(http, server.Url()).back(), "posted");
  EXPECT_EQ(http.GetLocalHost(), "127.0.0.2");
  const auto requests = server.ReceivedRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].connection.peer_address, "127.0.0.1");
  EXPECT_EQ(requests[1].connection.peer_address, "127.0.0.2");

  http.SetLocalHost("192.0.2.1");  // no address of this machine
  const std::string refused = Post(http, server.Url()).back();
  EXPECT_EQ(refused.rfind("raised LocalHost: ", 0), 0u) << refused;
}

// The client certificate is taken from a PKCS#12 file, from PKCS#12 bytes, or from a machine or
// user store found through VLTG_ROOT or HOME. Wrong passwords, subjects and store names are
// refused by setting.
TEST_F(NxRoute, TheClientCertificateComesFromItsStore) {
  // The sixth option is the authority's PEM, which is what the server checks client certificates
  // against.
  LocalHttpServer server({LocalHttpServer::Reply("200 OK", "<ok/>"), false, Certificates().Trusted(), 0, nullptr,
                          Certificates().AuthorityPem()});
  const std::string one = testing::Pkcs12(Certificates().Client("gateway one"), "pw one");
  const std::string two = testing::Pkcs12(Certificates().Client("gateway two"), "pw two");
  // The store layouts: home gets .vltg/certstores/MY/a.p12 holding "gateway one". root gets
  // certstores/MY/a.pfx holding "gateway two" and b.p12 holding "gateway one". With "pw one",
  // a.pfx does not open, which gives the "1 files do not open" in the no-such-subject row.
  testing::TempDir home, root;
  directory_.Write("one.p12", one);
  for (const auto& [dir, name, bytes] : {std::tuple{&home, "a.p12", one}, {&root, "a.pfx", two},
                                         {&root, "b.p12", one}}) {
    std::filesystem::create_directories(*dir / ".vltg" / "certstores" / "MY");
    std::filesystem::create_directories(*dir / "certstores" / "MY");
    // Only files in home go under .vltg; files in root sit directly under certstores. Both trees
    // are created in both directories.
    dir->Write(std::string(dir == &home ? ".vltg/" : "") + "certstores/MY/" + name, bytes);
  }
  testing::ScopedEnv homeEnv("HOME", home.Path().string()), rootEnv("VLTG_ROOT", root.Path().string());

  using Store = TnxshttpsSSLCertStoreTypes;
  const struct {
    const char* name;
    Store type;
    std::string store, password, subject;
    std::string shown;  // the subject the server saw, else the refusal
  } rows[] = {
      {"a PKCS#12 file", Store::sstPFXFile, (directory_ / "one.p12").string(), "pw one", "*",
       "CN=gateway one,O=vltg tests"},
      {"PKCS#12 bytes", Store::sstPFXBlob, two, "pw two", "gateway two", "CN=gateway two,O=vltg tests"},
      {"the machine store by subject", Store::sstMachine, "MY", "pw one", "CN=Gateway One,O=vltg tests",
       "CN=gateway one,O=vltg tests"},
      {"the machine store, first that opens", Store::sstMachine, "MY", "pw two", "*",
       "CN=gateway two,O=vltg tests"},
      {"the user's store", Store::sstUser, "MY", "pw one", "gateway one", "CN=gateway one,O=vltg tests"},
      {"a wrong password", Store::sstPFXBlob, two, "pw one", "*",
       "raised SSLCertStorePassword: the PKCS#12 bytes does not open with it: 103"},
      {"no such subject", Store::sstMachine, "MY", "pw one", "gateway three",
       "raised SSLCertSubject: no certificate \"gateway three\" in the store (1 files do not open with "
       "SSLCertStorePassword): 103"},
      {"no such store", Store::sstUser, "../MY", "", "*", "raised SSLCertStore: \"../MY\" is no store name: 103"},
  };
  // Counts the posts that reached the server, since refused rows add no request.
  size_t served = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TnxsHTTPS https;
    https.SetSSLCertStoreType(row.type);
    https.SetSSLCertStore(row.store);
    https.SetSSLCertStorePassword(row.password);
    https.SetSSLCertSubject(row.subject);
    const std::string outcome = Post(https, server.Url()).back();
    if (row.shown.rfind("raised ", 0) == 0) {
      EXPECT_EQ(outcome, row.shown);
      continue;
    }
    EXPECT_EQ(outcome, "posted");
    const auto requests = server.ReceivedRequests();
    // Each posted row adds exactly one received request, whose client certificate is the one this
    // row chose.
    ASSERT_EQ(requests.size(), ++served);
    EXPECT_EQ(requests.back().connection.client_certificate, row.shown);
  }
  // An empty subject shows none, and this server takes no one without.
  TnxsHTTPS none;
  none.SetSSLCertStoreType(Store::sstPFXBlob);
  none.SetSSLCertStore(one);
  none.SetSSLCertStorePassword("pw one");
  EXPECT_EQ(Post(none, server.Url()).back().rfind("raised ", 0), 0u);
  EXPECT_EQ(server.Requests().size(), served);
}

}  // namespace
}  // namespace vltg
