// The cores' events and the request properties behind them, over the real
// cores, against local servers on 127.0.0.1.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gateway/wctp/nx_http.h"
#include "gateway/wctp/nxs_https.h"
#include "platform/netxfer/netxfer_library.h"
#include "tests/gateway/wctp/nx_event_record.h"
#include "tests/support/http_digest.h"
#include "tests/support/local_http_server.h"
#include "tests/support/run_as_user.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certificates.h"

namespace vltg {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::LocalHttpServer;
using Strings = std::vector<std::string>;

LocalHttpServer::Options Answering(const std::string& reply, std::optional<testing::PemIdentity> tls = {}) {
  return {reply, false, std::move(tls)};
}

std::string Moved(const std::string& status, const std::string& location, const std::string& body = "") {
  return "HTTP/1.1 " + status + "\r\nLocation: " + location + "\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

class NxEvents : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { platform::LoadNetXferCores(); }
  static void TearDownTestSuite() { platform::UnloadNetXferCores(); }

  // Posts and returns the events, then "posted" or "raised <message>".
  template <class Component>
  static Strings Post(Component& c, const std::string& url, const std::string& body = "<x/>") {
    testing::NxEventRecord record;
    record.Watch(c);
    c.SetPostBody(body);
    try {
      c.PostTo(url);
      record.lines.push_back("posted");
    } catch (const Exception& e) {
      record.lines.push_back("raised "s + e.what());
    }
    return record.lines;
  }

  static const testing::TestCertificates& Certificates() {
    static const testing::TestCertificates certificates;
    return certificates;
  }
};

TEST_F(NxEvents, OnePostsEventsComeInOrderWithEachPieceWhole) {
  LocalHttpServer server(Answering(LocalHttpServer::Reply("200 OK", "<ok/>\0tail"s)));
  TnxHTTP http;
  EXPECT_EQ(Post(http, server.Url("/wctp"), "<wctp>\0</wctp>"s),
            (Strings{"step Remote host connection complete", "connected 0",
                     "start 0", "transfer 0 14 <wctp>\0</wctp>"s, "end 0",
                     "HTTP/1.1 200 OK", "start 1", "transfer 1 10 <ok/>\0tail"s, "end 1",
                     "disconnected 0", "posted"}));

  // Over TLS the handshake is a step of its own, told by the TLS layer too;
  // a pinned self-signed certificate is trusted.
  LocalHttpServer secure(Answering(LocalHttpServer::Reply("200 OK", "<ok/>"), Certificates().SelfSigned()));
  TnxsHTTPS https;
  https.SetSSLAcceptServerCert(Certificates().SelfSigned().certificate);
  std::string verdict;
  https.OnSSLServerAuthentication = [&](TnxsHTTPS&, const std::string&, const std::string&, const std::string&,
                                        const std::string& status, bool& accept) {
    verdict = status + (accept ? " accept" : " refuse");
  };
  testing::NxEventRecord record;
  record.tlsMessages = true;
  record.Watch(https);
  https.SetPostBody("<x/>");
  https.PostTo(secure.Url());
  EXPECT_EQ(verdict, "OK accept");
  Strings steps, messages;
  for (const std::string& line : record.lines) (line.rfind("tls ", 0) == 0 ? messages : steps).push_back(line);
  EXPECT_EQ(steps, (Strings{"step SSL handshake complete", "step Remote host connection complete", "connected 0",
                            "start 0", "transfer 0 4 <x/>", "end 0", "HTTP/1.1 200 OK", "start 1",
                            "transfer 1 5 <ok/>", "end 1", "disconnected 0"}));
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.front(), "tls Handshake started");
  EXPECT_NE(std::find_if(messages.begin(), messages.end(),
                         [](const std::string& m) { return m.rfind("tls Handshake complete: TLSv1.", 0) == 0; }),
            messages.end());

  // A connection that never stands is reported as such, before the error.
  const std::string nowhere = "http://127.0.0.1:" + std::to_string(testing::UnusedLocalPort()) + "/";
  Strings failed = Post(http, nowhere);
  ASSERT_EQ(failed.size(), 3u);
  EXPECT_EQ(failed[0].rfind("connected 7 ", 0), 0u) << failed[0];
  EXPECT_EQ(failed[1], "error 7 " + failed[0].substr(12));
}

TEST_F(NxEvents, RedirectionsAreFollowedOnlyWhenAccepted) {
  LocalHttpServer target(Answering(LocalHttpServer::Reply("200 OK", "<ok/>")));
  LocalHttpServer second(Answering(Moved("307 Temporary Redirect", target.Url("/end"))));
  LocalHttpServer first(Answering(Moved("302 Found", second.Url("/next"), "<moved/>")));
  LocalHttpServer secure(Answering(LocalHttpServer::Reply("200 OK", "<ok/>"), Certificates().SelfSigned()));
  LocalHttpServer toSecure(Answering(Moved("301 Moved Permanently", secure.Url("/"))));

  const struct {
    const char* name;
    TnxshttpsFollowRedirects follow;
    std::optional<bool> answer;  // the handler's, else Accept stays as it came
    LocalHttpServer& start;
    Strings redirects;           // "<location> <accept as it came>"
    std::string outcome;
  } rows[] = {
      {"frAlways follows the chain", TnxshttpsFollowRedirects::frAlways, {}, first,
       {second.Url("/next") + " true", target.Url("/end") + " true"}, "posted"},
      {"the handler refuses", TnxshttpsFollowRedirects::frAlways, false, first,
       {second.Url("/next") + " true"}, "raised HTTP protocol error. 302 Found: 100"},
      {"frNever asks, and the handler may still follow", TnxshttpsFollowRedirects::frNever, true, first,
       {second.Url("/next") + " false", target.Url("/end") + " false"}, "posted"},
      {"frNever without a handler", TnxshttpsFollowRedirects::frNever, {}, first,
       {second.Url("/next") + " false"}, "raised HTTP protocol error. 302 Found: 100"},
      {"frSameScheme keeps to http", TnxshttpsFollowRedirects::frSameScheme, {}, toSecure,
       {secure.Url("/") + " false"}, "raised HTTP protocol error. 301 Moved Permanently: 100"},
      {"frSameScheme follows within http", TnxshttpsFollowRedirects::frSameScheme, {}, first,
       {second.Url("/next") + " true", target.Url("/end") + " true"}, "posted"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TnxsHTTPS https;
    https.SetFollowRedirects(row.follow);
    Strings redirects;
    https.OnRedirect = [&](TnxsHTTPS&, const std::string& location, bool& accept) {
      redirects.push_back(location + (accept ? " true" : " false"));
      if (row.answer) accept = *row.answer;
    };
    Strings events = Post(https, row.start.Url("/start"));
    EXPECT_EQ(redirects, row.redirects);
    EXPECT_EQ(events.back(), row.outcome);
    // A refused redirection's own reply is what the post brought.
    if (row.outcome != "posted" && &row.start == &first) {
      EXPECT_EQ(https.GetReplyBody(), "<moved/>");
    }
  }
  // Each redirection is posted to again, the body with it.
  for (const std::string& request : second.Requests()) {
    EXPECT_EQ(request.rfind("POST /next HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_EQ(request.substr(request.size() - 4), "<x/>");
  }
  EXPECT_EQ(target.Requests().size(), 3u);
  EXPECT_TRUE(secure.Requests().empty());
}

TEST_F(NxEvents, CookiesComeWithTheirParts) {
  LocalHttpServer server(Answering(
      "HTTP/1.1 200 OK\r\n"
      "Set-Cookie: session=abc123; Expires=Wed, 21 Oct 2026 07:28:00 GMT; Domain=wctp.example; Path=/; Secure; "
      "HttpOnly\r\n"
      "Set-Cookie: id=\"a b\"; path=/wctp\r\n"
      "Set-Cookie: lone\r\n"
      "Content-Length: 0\r\nConnection: close\r\n\r\n"));
  TnxHTTP http;
  Strings cookies;
  for (const std::string& line : Post(http, server.Url())) {
    if (line.rfind("cookie ", 0) == 0) cookies.push_back(line);
  }
  EXPECT_EQ(cookies, (Strings{
                         "cookie session=abc123 expires=Wed, 21 Oct 2026 07:28:00 GMT domain=wctp.example path=/ secure",
                         "cookie id=a b expires= domain= path=/wctp",
                         "cookie =lone expires= domain= path=",
                     }));
}

TEST_F(NxEvents, TheRequestCarriesAcceptRangeAndTheLogon) {
  LocalHttpServer server(Answering(LocalHttpServer::Reply("206 Partial Content", "<o")));
  LocalHttpServer mover(Answering(Moved("302 Found", server.Url("/elsewhere"))));
  TnxHTTP http;
  http.SetAccept("text/xml");
  http.SetRange("0-1");
  http.SetUser("gateway");
  http.SetPassword("s:cret");
  EXPECT_EQ(Post(http, server.Url()).back(), "posted");
  EXPECT_EQ(http.GetReplyBody(), "<o");
  http.SetRange("bytes=5-");
  http.SetFollowRedirects(TnxhttpFollowRedirects::frAlways);
  EXPECT_EQ(Post(http, mover.Url()).back(), "posted");

  ASSERT_EQ(server.Requests().size(), 2u);
  const std::string first = server.Requests()[0], redirected = server.Requests()[1];
  EXPECT_NE(first.find("\r\nAccept: text/xml\r\n"), std::string::npos) << first;
  EXPECT_EQ(first.find("*/*"), std::string::npos) << first;
  EXPECT_NE(first.find("\r\nRange: bytes=0-1\r\n"), std::string::npos) << first;
  EXPECT_EQ(first.find("Content-Range"), std::string::npos) << first;
  EXPECT_NE(first.find("\r\nAuthorization: Basic Z2F0ZXdheTpzOmNyZXQ=\r\n"), std::string::npos) << first;
  // The logon goes only to where the post was made; the rest follows the redirection.
  EXPECT_NE(redirected.find("\r\nRange: bytes=5-\r\n"), std::string::npos) << redirected;
  EXPECT_EQ(redirected.find("Authorization"), std::string::npos) << redirected;
  EXPECT_NE(mover.Requests().at(0).find("Authorization: Basic"), std::string::npos);

  // A header value with a line break is refused before anything is sent; the
  // logon too, whether it would go (a digest logon quotes the user as it is)
  // or not (a password without a user).
  for (auto [set, name] : {std::pair{&TnxHTTP::SetAccept, "Accept"}, {&TnxHTTP::SetRange, "Range"},
                           {&TnxHTTP::SetPostContentType, "PostContentType"}, {&TnxHTTP::SetUser, "User"},
                           {&TnxHTTP::SetPassword, "Password"}}) {
    TnxHTTP refused;
    refused.SetAuthScheme(TnxhttpAuthSchemes::authDigest);
    (refused.*set)("x\r\nX-Injected: 1");
    EXPECT_EQ(Post(refused, server.Url()),
              (Strings{"error 103 "s + name + ": a header cannot hold a line break",
                       "raised "s + name + ": a header cannot hold a line break: 103"}));
  }
  EXPECT_EQ(server.Requests().size(), 2u);
}

TEST_F(NxEvents, DigestLogonAnswersTheChallenge) {
  const std::string realm = "wctp", nonce = "f00d";
  LocalHttpServer server({"", false, {}, 0, [&](const std::string& request, const LocalHttpServer::Connection&) {
                            if (testing::DigestAuthorized(request, "gateway", "s3cret", realm, nonce)) {
                              return LocalHttpServer::Reply("200 OK", "<ok/>");
                            }
                            return "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: " +
                                   testing::DigestChallenge(realm, nonce) +
                                   "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                          }});
  for (const auto& [password, outcome] : {std::pair{"s3cret", "posted"},
                                          {"wrong", "raised HTTP protocol error. 401 Unauthorized: 100"}}) {
    TnxHTTP http;
    http.SetAuthScheme(TnxhttpAuthSchemes::authDigest);
    http.SetUser("gateway");
    http.SetPassword(password);
    Strings statuses;
    for (const std::string& line : Post(http, server.Url("/wctp?a=1"))) {
      if (line.rfind("HTTP/", 0) == 0 || line.rfind("raised", 0) == 0 || line == "posted") statuses.push_back(line);
    }
    EXPECT_EQ(statuses, (Strings{"HTTP/1.1 401 Unauthorized", password == "wrong"s ? "HTTP/1.1 401 Unauthorized"
                                                                                   : "HTTP/1.1 200 OK",
                                 outcome}));
  }
  const std::string answered = server.Requests().at(1);
  EXPECT_NE(answered.find("Authorization: Digest username=\"gateway\""), std::string::npos) << answered;
  EXPECT_EQ(answered.substr(answered.size() - 4), "<x/>");
}

TEST_F(NxEvents, LocalFileTakesTheReplyOfASuccessfulPostOnly) {
  const std::string body = "<ok>\0</ok>"s;
  LocalHttpServer server(Answering(LocalHttpServer::Reply("200 OK", body)));
  LocalHttpServer failing(Answering(LocalHttpServer::Reply("500 Internal Server Error", "<no/>")));
  testing::TempDir directory;
  const fs::path file = directory / "reply.xml";
  const mode_t umask = ::umask(0);
  TnxHTTP http;
  http.SetLocalFile(file.string());
  EXPECT_EQ(Post(http, server.Url()).back(), "posted");
  ::umask(umask);
  EXPECT_EQ(directory.Read("reply.xml"), body);
  EXPECT_EQ(http.GetReplyBody(), "");
  EXPECT_EQ(fs::status(file).permissions(), fs::perms(0640));

  EXPECT_EQ(Post(http, failing.Url()).back(), "raised HTTP protocol error. 500 Internal Server Error: 100");
  EXPECT_EQ(directory.Read("reply.xml"), body);
}

TEST_F(NxEvents, LocalFileIsNeverWrittenThroughAnotherUsersLink) {
  if (!testing::RunningAsRoot()) GTEST_SKIP() << "only root can make a link owned by another user";
  LocalHttpServer server(Answering(LocalHttpServer::Reply("200 OK", "<ok/>")));
  testing::TempDir directory, outside;
  outside.Write("kept", "kept");
  const fs::path link = directory / "link.xml";
  fs::create_symlink(outside / "kept", link);
  const testing::OrdinaryUser user = testing::TheOrdinaryUser();
  ASSERT_EQ(::lchown(link.c_str(), user.uid, user.gid), 0);
  TnxHTTP http;
  http.SetLocalFile(link.string());
  const std::string outcome = Post(http, server.Url()).back();
  EXPECT_EQ(outcome.rfind("raised LocalFile: ", 0), 0u) << outcome;
  EXPECT_NE(outcome.find("Symbolic link of another user"), std::string::npos) << outcome;
  EXPECT_EQ(outside.Read("kept"), "kept");
}

}  // namespace
}  // namespace vltg
