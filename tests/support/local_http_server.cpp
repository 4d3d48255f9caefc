/*
 * Runs the test server declared alongside it. The constructor binds a loopback listener on a port
 * the kernel picks, opens an eventfd for stopping, and starts Serve, which accepts connections and
 * gives each one its own thread running ServeConnection. Each connection wraps its socket in a
 * Channel and reads until CompleteMessageLength reports a whole request. It records the request
 * under lock_ and notifies waiters, then floods, stays silent, replies or relays a CONNECT tunnel.
 * Every blocking poll also watches the eventfd, so the destructor's single write to it wakes the
 * accept loop and all connection threads before they are joined.
 */
#include "tests/support/local_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "tests/support/http_message.h"

namespace vltg::testing {
namespace {

int BoundSocket(bool listening) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      (listening && listen(fd, 8) != 0)) {
    if (fd >= 0) close(fd);
    throw std::runtime_error("local test server: cannot bind 127.0.0.1");
  }
  return fd;
}

// The port the kernel bound, converted from network byte order.
int PortOf(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  return ntohs(address.sin_port);
}

// Parses the first PEM certificate in `pem`, or returns null when none parses; the caller owns the
// result.
X509* ReadCertificate(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  return certificate;
}

// Builds a TLS server context holding the identity's certificate and key. The parsed objects can
// be freed right away because SSL_CTX_use_certificate and SSL_CTX_use_PrivateKey take their own
// references. A non-empty client_authority is both trusted for verifying client certificates and
// sent to clients as the acceptable CA name. Any failure frees the context and throws.
SSL_CTX* ServerContext(const PemIdentity& identity, const std::string& client_authority) {
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  BIO* key = BIO_new_mem_buf(identity.key.data(), static_cast<int>(identity.key.size()));
  X509* x509 = ReadCertificate(identity.certificate);
  EVP_PKEY* pkey = PEM_read_bio_PrivateKey(key, nullptr, nullptr, nullptr);
  bool ok = context && x509 && pkey && SSL_CTX_use_certificate(context, x509) == 1 &&
            SSL_CTX_use_PrivateKey(context, pkey) == 1;
  X509_free(x509);
  EVP_PKEY_free(pkey);
  BIO_free(key);
  if (ok && !client_authority.empty()) {
    // Only clients with a certificate the authority signed get through the handshake.
    X509* authority = ReadCertificate(client_authority);
    ok = authority && X509_STORE_add_cert(SSL_CTX_get_cert_store(context), authority) == 1 &&
         SSL_CTX_add_client_CA(context, authority) == 1;
    X509_free(authority);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
  }
  if (!ok) {
    SSL_CTX_free(context);
    throw std::runtime_error("local test server: bad TLS identity or client authority");
  }
  return context;
}

// The client's IPv4 address as text, or an empty string if getpeername fails.
std::string PeerAddress(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  char text[INET_ADDRSTRLEN] = "";
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  }
  return text;
}

// The subject of the client's certificate in RFC 2253 form, or empty when the client showed none.
// A memory BIO's data is not null-terminated, so the string is built from the length
// BIO_get_mem_data returns.
std::string ClientSubject(SSL* ssl) {
  X509* certificate = SSL_get1_peer_certificate(ssl);
  if (!certificate) return "";
  BIO* bio = BIO_new(BIO_s_mem());
  X509_NAME_print_ex(bio, X509_get_subject_name(certificate), 0, XN_FLAG_RFC2253);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  std::string subject(data, static_cast<size_t>(size));
  BIO_free(bio);
  X509_free(certificate);
  return subject;
}

// A reply that frames its body by length leaves the connection open, unless it says otherwise.
bool KeepsConnection(const std::string& reply) {
  // A reply without Content-Length (chunked or close-delimited) always ends the connection, and so
  // does "Connection: close" when the value matches exactly.
  const auto connection = HeaderField(reply, "Connection");
  return HeaderField(reply, "Content-Length") && !(connection && *connection == "close");
}

// A connected socket to "host:port", or -1.
int ConnectTo(const std::string& target) {
  // The last colon splits host from port, so an IPv6 literal such as "[::1]:443" keeps its inner
  // colons in the host.
  const size_t colon = target.rfind(':');
  if (colon == std::string::npos) return -1;
  std::string host = target.substr(0, colon);
  // Strips the brackets of an IPv6 literal: "[::1]" becomes "::1".
  if (host.size() > 1 && host.front() == '[') host = host.substr(1, host.size() - 2);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), target.substr(colon + 1).c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  // Tries each resolved address in turn and stops at the first one that connects.
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd >= 0 && connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  return fd;
}

}  // namespace

// One client connection, plain or TLS, over a non-blocking socket: every wait
// also ends when the server is told to stop, so no client holds it up.
class LocalHttpServer::Channel {
 public:
  // The socket is made non-blocking so that every wait goes through Wait, which also watches
  // `stop`. With a context, a fresh SSL is attached to the fd; without one, ssl_ stays null and
  // the channel is plain.
  Channel(int fd, int stop, SSL_CTX* tls) : fd_(fd), stop_(stop) {
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    if (tls) {
      ssl_ = SSL_new(tls);
      SSL_set_fd(ssl_, fd_);
    }
  }
  // Ends sending while ssl_ is still alive, since close_notify needs it, then leaves this thread's
  // OpenSSL error queue empty.
  ~Channel() {
    EndSending();
    SSL_free(ssl_);
    ERR_clear_error();
  }
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Tells the client no more bytes come (TLS close_notify, or a plain half close).
  void EndSending() {
    // ended_ makes sure the end is sent once, even though both Relay and the destructor call this.
    if (ended_) return;
    ended_ = true;
    // close_notify is sent only after a completed handshake. A plain socket half closes instead,
    // so the client's bytes can still be read.
    if (ssl_ && handshaken_) SSL_shutdown(ssl_);
    if (!ssl_) shutdown(fd_, SHUT_WR);
  }

  int fd() const { return fd_; }
  SSL* ssl() const { return ssl_; }
  // True when TLS holds decrypted bytes that a poll on the socket cannot see; Relay reads these
  // before it polls.
  bool Buffered() const { return ssl_ && SSL_pending(ssl_) > 0; }

  // The TLS handshake, when there is TLS; false when it fails.
  bool Handshake() {
    if (!ssl_) return true;
    // SSL_accept can ask for reads or writes several times, and Retry waits for whichever one it
    // asks for.
    handshaken_ = Retry([this] { return SSL_accept(ssl_); }, POLLIN) > 0;
    return handshaken_;
  }

  // Some bytes; 0 when the client has ended, -1 on error or stop.
  int Receive(char* buffer, int size) {
    if (ssl_) return Retry([&] { return SSL_read(ssl_, buffer, size); }, POLLIN);
    return Retry([&] { return static_cast<int>(recv(fd_, buffer, static_cast<size_t>(size), 0)); }, POLLIN);
  }

  bool Send(const std::string& bytes) {
    // SSL_write and send can take fewer bytes than offered, so the loop sends the rest; an error
    // or a stop returns false.
    for (size_t sent = 0; sent < bytes.size();) {
      const int size = static_cast<int>(bytes.size() - sent);
      const int n = ssl_ ? Retry([&] { return SSL_write(ssl_, bytes.data() + sent, size); }, POLLOUT)
                         : Retry([&] { return static_cast<int>(::send(fd_, bytes.data() + sent, size, MSG_NOSIGNAL)); },
                                 POLLOUT);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }

  // Until the socket is ready for `events`; false when the server stops.
  bool Wait(short events) const {
    // An untimed poll on both the socket and the stop eventfd; EINTR restarts it.
    pollfd fds[] = {{fd_, events, 0}, {stop_, POLLIN, 0}};
    while (poll(fds, 2, -1) < 0) {
      if (errno != EINTR) return false;
    }
    // Any event on the eventfd means stop, even when the socket became ready at the same time.
    return fds[1].revents == 0;
  }

 private:
  // Runs `step` (a read, write or handshake) again after each wait it asks
  // for; a plain socket's step waits for `plain_events`.
  template <typename Step>
  int Retry(Step step, short plain_events) {
    // A positive count returns at once. With TLS, SSL_get_error says whether the step needs the
    // socket readable or writable, which can differ from the step itself, and a close_notify gives
    // 0. On a plain socket, 0 means the peer closed, and EAGAIN or EINTR waits for plain_events.
    // Any other error, or a stop, gives -1.
    for (;;) {
      const int n = step();
      if (n > 0) return n;
      short events = 0;
      if (ssl_) {
        const int error = SSL_get_error(ssl_, n);
        if (error == SSL_ERROR_ZERO_RETURN) return 0;
        if (error == SSL_ERROR_WANT_READ) events = POLLIN;
        if (error == SSL_ERROR_WANT_WRITE) events = POLLOUT;
      } else if (n == 0) {
        return 0;
      } else if (errno == EAGAIN || errno == EINTR) {
        events = plain_events;
      }
      if (events == 0 || !Wait(events)) return -1;
    }
  }

  int fd_;
  int stop_;
  SSL* ssl_ = nullptr;
  bool handshaken_ = false;
  bool ended_ = false;
};

// The TLS context, listener and eventfd exist before the thread starts, because Serve and the
// connection threads read them.
LocalHttpServer::LocalHttpServer(Options options) : options_(std::move(options)) {
  if (options_.tls) tls_ = ServerContext(*options_.tls, options_.client_authority);
  listener_ = BoundSocket(true);
  port_ = PortOf(listener_);
  stop_ = eventfd(0, EFD_CLOEXEC);
  thread_ = std::thread([this] { Serve(); });
}

// Stopping is signalled two ways. stopping_, set under lock_ with notify_all, wakes threads in
// WaitForRequests, and the eventfd write wakes every poll; the eventfd is never reset, so later
// polls see it too. The accept thread is joined first so that connections_ no longer grows while
// it is walked.
LocalHttpServer::~LocalHttpServer() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
  }
  requests_changed_.notify_all();
  uint64_t one = 1;
  if (write(stop_, &one, sizeof one) < 0) std::abort();
  thread_.join();
  for (auto& connection : connections_) connection.join();
  close(stop_);
  close(listener_);
  SSL_CTX_free(tls_);
}

std::string LocalHttpServer::Url(const std::string& path) const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

// Copies under lock_, so the caller gets a snapshot while connection threads keep appending.
std::vector<std::string> LocalHttpServer::Requests() const {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<std::string> requests;
  for (const auto& request : requests_) requests.push_back(request.bytes);
  return requests;
}

std::vector<LocalHttpServer::ReceivedRequest> LocalHttpServer::ReceivedRequests() const {
  std::lock_guard<std::mutex> guard(lock_);
  return requests_;
}

// For example, Reply("200 OK", "<a/>") gives "Content-Length: 4". Its "Connection: close" makes
// KeepsConnection false, so each such reply ends its connection.
std::string LocalHttpServer::Reply(const std::string& statusLine, const std::string& body,
                                   const std::string& contentType) {
  return "HTTP/1.1 " + statusLine + "\r\nContent-Type: " + contentType +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// number goes up on every pass, including a failed accept, so connection numbers start at 1 but
// can skip. Only this thread adds to connections_, and each connection thread closes its own
// client socket when ServeConnection returns.
void LocalHttpServer::Serve() {
  for (int number = 1;; ++number) {
    pollfd fds[] = {{listener_, POLLIN, 0}, {stop_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 || fds[1].revents != 0) return;
    int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    connections_.emplace_back([this, client, number] {
      ServeConnection(client, number);
      close(client);
    });
  }
}

// Blocks until replies_wait_for requests have arrived across all connections, or until the server
// stops; each notify_all after a recorded request re-checks the count.
bool LocalHttpServer::WaitForRequests() {
  std::unique_lock<std::mutex> guard(lock_);
  requests_changed_.wait(guard, [this] { return stopping_ || requests_.size() >= options_.replies_wait_for; });
  return !stopping_;
}

// Calls to answer are serialized by answering_ rather than lock_, so Requests() stays usable from
// inside an answer. Without answer, a CONNECT to a tunnelling server gets kTunnelEstablished and
// every other request gets options_.reply.
std::string LocalHttpServer::ReplyTo(const std::string& request, const Connection& connection) {
  if (options_.answer) {
    std::lock_guard<std::mutex> guard(answering_);
    return options_.answer(request, connection);
  }
  return options_.tunnels && RequestMethod(request) == "CONNECT" ? kTunnelEstablished : options_.reply;
}

// A failed handshake or a stop ends the connection before anything is recorded.
void LocalHttpServer::ServeConnection(int client, int number) {
  Channel channel(client, stop_, tls_);
  if (!channel.Handshake()) return;
  // Built once per connection, so every request on it shares its number, address and subject.
  const Connection connection{number, PeerAddress(client), channel.ssl() ? ClientSubject(channel.ssl()) : ""};

  std::string pending;  // what came after the requests served so far
  char buffer[4096];
  for (;;) {
    size_t length;
    // A length of 0 means more bytes are needed. When Receive ends (0) or fails (-1), the partial
    // request is dropped unrecorded.
    while ((length = CompleteMessageLength(pending)) == 0) {
      const int got = channel.Receive(buffer, sizeof buffer);
      if (got <= 0) return;
      pending.append(buffer, static_cast<size_t>(got));
    }
    // Bytes past the request stay in pending: a pipelined next request, or tunnel bytes sent right
    // after CONNECT.
    const std::string request = pending.substr(0, length);
    pending.erase(0, length);
    {
      std::lock_guard<std::mutex> guard(lock_);
      requests_.push_back({request, connection});
    }
    // Wakes connections waiting in WaitForRequests to re-check the count.
    requests_changed_.notify_all();

    if (options_.flood != Options::Flood::kNone) {
      Flood(channel);
      return;
    }
    // replies_wait_for counts requests from all connections, so each of N connections holds its
    // reply until the Nth request arrives.
    if (options_.silent || (options_.replies_wait_for > 0 && !WaitForRequests())) {
      // Say nothing until the client hangs up or the server stops.
      while (channel.Receive(buffer, sizeof buffer) > 0) {
      }
      return;
    }
    const std::string reply = ReplyTo(request, connection);
    // An empty reply, whether from answer or from an empty reply option, ends the connection
    // unanswered.
    if (reply.empty() || !channel.Send(reply)) return;
    // Only a 2xx status starts a tunnel; any other reply to CONNECT falls through to
    // KeepsConnection like any reply.
    if (options_.tunnels && RequestMethod(request) == "CONNECT" && reply.rfind("HTTP/1.1 2", 0) == 0) {
      Relay(channel, RequestTarget(request), std::move(pending));
      return;
    }
    if (!KeepsConnection(reply)) return;
  }
}

// The head claims 4294967296 bytes or chunked framing; each chunk carries 16384 bytes, written
// 4000 in hex. Pieces go out while fewer than flood_most bytes were sent, so the 64 MiB default
// gives 4096 pieces and a flood_most of 1 still sends one. flood_sent_ counts body bytes only,
// without chunk framing.
void LocalHttpServer::Flood(Channel& client) {
  const bool chunked = options_.flood == Options::Flood::kChunked;
  const std::string head = std::string("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n") +
                           (chunked ? "Transfer-Encoding: chunked\r\n\r\n" : "Content-Length: 4294967296\r\n\r\n");
  const std::string piece(16384, 'x');
  const std::string chunk = "4000\r\n" + piece + "\r\n";
  if (!client.Send(head)) return;
  for (size_t sent = 0; sent < options_.flood_most; sent += piece.size()) {
    if (!client.Send(chunked ? chunk : piece)) return;
    flood_sent_ += piece.size();
  }
}

// A failed connect ends the tunnel with nothing more sent to the client. Bytes that came after the
// CONNECT go to the far host first, and if that send fails, the client's side counts as ended.
void LocalHttpServer::Relay(Channel& client, const std::string& target, std::string early_bytes) {
  const int far = ConnectTo(target);
  if (far < 0) return;
  // Each side's end is passed on to the other, and the relay goes on the
  // other way until that side ends too: neither sees its last bytes refused.
  bool from_client = early_bytes.empty() || ::send(far, early_bytes.data(), early_bytes.size(), MSG_NOSIGNAL) > 0;
  bool from_far = true;
  if (!from_client) shutdown(far, SHUT_WR);
  char buffer[16384];
  while (from_client || from_far) {
    // poll ignores an entry whose fd is negative, so a side that has ended is no longer watched.
    pollfd fds[] = {{from_client ? client.fd() : -1, POLLIN, 0}, {from_far ? far : -1, POLLIN, 0}, {stop_, POLLIN, 0}};
    // When TLS already holds decrypted bytes, poll is skipped, so this pass only reads the client;
    // the revents stay zero, which leaves the far side and the stop check for the next pass.
    const bool buffered = from_client && client.Buffered();
    if (!buffered && poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[2].revents != 0) break;
    if (buffered || fds[0].revents != 0) {
      const int got = client.Receive(buffer, sizeof buffer);
      // Short or failed sends to the far host count as the client's side ending, and the far host
      // is told through a half close.
      if (got <= 0 || ::send(far, buffer, static_cast<size_t>(got), MSG_NOSIGNAL) != got) {
        from_client = false;
        shutdown(far, SHUT_WR);
      }
    }
    if (fds[1].revents != 0) {
      const ssize_t got = recv(far, buffer, sizeof buffer, 0);
      // When the far host ends or a send to the client fails, EndSending tells the client, while
      // the client's direction keeps relaying.
      if (got <= 0 || !client.Send(std::string(buffer, static_cast<size_t>(got)))) {
        from_far = false;
        client.EndSending();
      }
    }
  }
  close(far);
}

// The socket never listens, so nothing accepts on the port; after close the port is free and
// another socket could bind it later.
int UnusedLocalPort() {
  int fd = BoundSocket(false);
  int port = PortOf(fd);
  close(fd);
  return port;
}

}  // namespace vltg::testing
