// How much of a reply the cores keep: at most kNxMostReplyBytes of one
// response's body. Over the real cores, against local servers on 127.0.0.1,
// some of which never end their reply.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gateway/wctp/nx_http.h"
#include "gateway/wctp/nxs_https.h"
#include "platform/netxfer/netxfer_abi.h"
#include "tests/gateway/wctp/nx_core_test.h"
#include "tests/support/local_http_server.h"
#include "tests/support/process_usage.h"

namespace vltg {
namespace {

using namespace std::string_literals;
using testing::LocalHttpServer;
using Flood = LocalHttpServer::Options::Flood;
using Strings = std::vector<std::string>;

constexpr size_t kMost = platform::kNxMostReplyBytes;
const std::string kTooLarge = "Reply too large: its body passed 262144 bytes, the most a reply may bring";

// What a post may add to the process's peak besides the bound: the
// libraries' and the server threads' own needs. Under AddressSanitizer every
// freed block stays quarantined, so the peak grows by all a post allocates;
// under ThreadSanitizer every block has its shadow.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int64_t kSlackKib = 16 << 10;
#else
constexpr int64_t kSlackKib = 2 << 10;
#endif

int64_t PeakKib() {
  const std::optional<testing::ProcessUsage> usage = testing::ReadProcessUsage(::getpid());
  return usage ? usage->peak_rss_kib : 0;
}

class NxReplyBound : public testing::NxCoreTest {
 protected:
  // Posts and returns the errors the events carried, then "posted" or
  // "raised <message>". Nothing of the reply is recorded: the test measures
  // what the core keeps.
  template <class Component>
  static Strings Post(Component& c, const std::string& url, const std::string& option, int timeout = 5) {
    Strings seen;
    c.OnError = [&](Component&, int code, const std::string& text) {
      seen.push_back("error " + std::to_string(code) + " " + text);
    };
    c.OnDisconnected = [&](Component&, int code, const std::string& text) {
      if (code != 0) seen.push_back("disconnected " + std::to_string(code) + " " + text);
    };
    c.SetTimeout(timeout);
    c.SetOption(option);
    c.SetPostBody("<x/>");
    try {
      c.PostTo(url);
      seen.push_back("posted");
    } catch (const Exception& e) {
      seen.push_back("raised "s + e.what());
    }
    return seen;
  }
};

TEST_F(NxReplyBound, AReplyWithoutEndEndsThePostAtOnceAndKeepsTheBound) {
  const struct {
    const char* name;
    Flood flood;
    bool tls;
    bool localFile;
  } rows[] = {
      {"a 4 GiB Content-Length", Flood::kLength, false, false},
      {"endless chunks", Flood::kChunked, false, false},
      {"endless chunks for LocalFile", Flood::kChunked, false, true},
      {"a 4 GiB Content-Length over TLS", Flood::kLength, true, false},
  };
  // The libraries' first allocations come with a first post of each kind.
  LocalHttpServer plain({LocalHttpServer::Reply("200 OK", "<ok/>"), false, {}});
  LocalHttpServer secure({LocalHttpServer::Reply("200 OK", "<ok/>"), false, Certificates().Trusted()});
  for (const LocalHttpServer* server : {&plain, &secure}) {
    TnxsHTTPS https;
    ASSERT_EQ(Post(https, server->Url(), "MaxTransferredData=0"), Strings{"posted"});
  }
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    LocalHttpServer::Options options;
    options.flood = row.flood;
    if (row.tls) options.tls = Certificates().Trusted();
    LocalHttpServer server(options);
    TnxsHTTPS https;
    if (row.localFile) https.SetLocalFile((directory_ / "reply.xml").string());
    const int64_t before = PeakKib();
    const auto started = std::chrono::steady_clock::now();
    const Strings seen = Post(https, server.Url(), "MaxTransferredData=0", 60);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(seen, (Strings{"disconnected 111 " + kTooLarge, "error 111 " + kTooLarge,
                             "raised " + kTooLarge + ": 111"}));
    EXPECT_LT(seconds, 30.0);  // not left to its 60 s
    EXPECT_LT(server.FloodBytesSent(), size_t{16} << 20);  // the socket buffers' worth, not the 64 MiB on offer
    EXPECT_FALSE(std::filesystem::exists(directory_ / "reply.xml"));
    // The peak of what this process holds: the bound and the slack, never the flood.
    const int64_t grown = PeakKib() - before;
    EXPECT_LT(grown, static_cast<int64_t>(kMost / 1024) + kSlackKib) << grown << " KiB";
  }
}

TEST_F(NxReplyBound, RepliesUpToTheBoundPassWholeAndMaxTransferredDataCutsBelowIt) {
  const std::string whole(kMost, 'x');
  const std::string over(kMost + 1, 'x');
  LocalHttpServer atBound({LocalHttpServer::Reply("200 OK", whole), false, {}});
  LocalHttpServer pastBound({LocalHttpServer::Reply("200 OK", over), false, {}});
  LocalHttpServer small({LocalHttpServer::Reply("200 OK", std::string(1000, 'y')), false, {}});
  // A redirection's body counts on its own: two responses at the bound pass.
  LocalHttpServer mover({"HTTP/1.1 302 Found\r\nLocation: " + atBound.Url("/next") + "\r\nContent-Length: " +
                             std::to_string(kMost) + "\r\nConnection: close\r\n\r\n" + whole,
                         false, {}});
  const struct {
    const char* name;
    const LocalHttpServer& server;
    std::string option;
    bool localFile;
    std::string outcome;
    size_t kept;  // of ReplyBody, or of LocalFile
  } rows[] = {
      {"a reply of the bound", atBound, "MaxTransferredData=0", false, "posted", kMost},
      {"one byte more", pastBound, "MaxTransferredData=0", false, "raised " + kTooLarge + ": 111", 0},
      {"an option at the bound is the bound", pastBound, "MaxTransferredData=262144", false,
       "raised " + kTooLarge + ": 111", 0},
      {"an option above it too", pastBound, "MaxTransferredData=1073741824", false, "raised " + kTooLarge + ": 111",
       0},
      {"100 bytes of a short reply", small, "MaxTransferredData=100", false, "posted", 100},
      {"100 bytes of a reply past the bound", pastBound, "MaxTransferredData=100", false, "posted", 100},
      {"a redirection and its target, each at the bound", mover, "MaxTransferredData=0", false, "posted", kMost},
      {"LocalFile takes the bound", atBound, "MaxTransferredData=0", true, "posted", kMost},
      {"LocalFile, one byte more", pastBound, "MaxTransferredData=0", true, "raised " + kTooLarge + ": 111", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::filesystem::path file = directory_ / "reply.xml";
    std::filesystem::remove(file);
    TnxHTTP http;
    http.SetFollowRedirects(TnxhttpFollowRedirects::frAlways);
    if (row.localFile) http.SetLocalFile(file.string());
    EXPECT_EQ(Post(http, row.server.Url(), row.option).back(), row.outcome);
    if (row.outcome != "posted") continue;
    const std::string kept = row.localFile ? directory_.Read("reply.xml") : http.GetReplyBody();
    EXPECT_EQ(kept.size(), row.kept);
    EXPECT_EQ(kept.find_first_not_of(kept.substr(0, 1)), std::string::npos);
  }
}

}  // namespace
}  // namespace vltg
