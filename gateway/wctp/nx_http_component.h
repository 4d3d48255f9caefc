/*
 * Wraps one object of an HTTP core library as a typed component. The constructor gets the object
 * from the library's Create entry point, passing EventCallback and the component's address, then
 * writes default values. Each property accessor becomes a Get or Set call keyed by its number from
 * Traits::kProperties, and SetOption, PostTo, ClearState and ShowAbout become Do calls keyed by
 * method number. A nonzero result from Set or Do is thrown as a Traits::Exception through
 * CreateException. EventCallback passes the core's events to Dispatch, which matches them against
 * Traits::kEvents and calls the std::function handlers, the SSL ones only when SslEvents has them.
 */
#pragma once
// What TnxHTTP and TnxsHTTPS share: one object of their core, every property
// read and written through the core's entry points by its number, the
// methods through Do, and the core's events turned into the component's.
// Traits says which core (entry points, numbers, enumerations, exception);
// SslEvents adds the HTTPS component's two events.
#include <exception>
#include <functional>
#include <string>

#include "platform/netxfer/netxfer_abi.h"
#include "platform/netxfer/netxfer_library.h"

namespace vltg {

// The empty base of a component without SSL events; Dispatch's requires check fails on it, so the
// core's SSL event numbers reach no handler.
struct TnxNoSslEvents {};

// The handlers take Self& so that they receive the concrete component, as the shared events do.
template <class Self>
struct TnxSslEvents {
  using TSSLServerAuthenticationEvent =
      std::function<void(Self& Sender, const std::string& CertEncoded, const std::string& CertSubject,
                         const std::string& CertIssuer, const std::string& Status, bool& Accept)>;
  using TSSLStatusEvent = std::function<void(Self& Sender, const std::string& Message)>;

  TSSLServerAuthenticationEvent OnSSLServerAuthentication;
  TSSLStatusEvent OnSSLStatus;
};

// Self must be the class deriving from this template, since Dispatch casts *this to Self&; Core
// supplies the virtual ShowAbout and CreateException that are overridden here.
template <class Self, class Core, class Traits, class SslEvents = TnxNoSslEvents>
class TnxHttpComponent : public Core, public SslEvents {
 public:
  using NxInt = platform::NxInt;
  using AuthSchemes = typename Traits::AuthSchemes;
  using FirewallTypes = typename Traits::FirewallTypes;
  using FollowRedirects = typename Traits::FollowRedirects;

  using TConnectedEvent = std::function<void(Self& Sender, int StatusCode, const std::string& Description)>;
  using TConnectionStatusEvent = std::function<void(Self& Sender, const std::string& ConnectionEvent,
                                                    int StatusCode, const std::string& Description)>;
  using TDisconnectedEvent = std::function<void(Self& Sender, int StatusCode, const std::string& Description)>;
  using TEndTransferEvent = std::function<void(Self& Sender, int Direction)>;
  using TErrorEvent = std::function<void(Self& Sender, int ErrorCode, const std::string& Description)>;
  using THeaderEvent = std::function<void(Self& Sender, const std::string& Field, const std::string& Value)>;
  using TRedirectEvent = std::function<void(Self& Sender, const std::string& Location, bool& Accept)>;
  using TSetCookieEvent =
      std::function<void(Self& Sender, const std::string& Name, const std::string& Value, const std::string& Expires,
                         const std::string& Domain, const std::string& Path, bool Secure)>;
  using TStartTransferEvent = std::function<void(Self& Sender, int Direction)>;
  using TStatusEvent =
      std::function<void(Self& Sender, const std::string& HTTPVersion, int StatusCode, const std::string& Description)>;
  using TTransferEvent =
      std::function<void(Self& Sender, int Direction, int BytesTransferred, const std::string& Text)>;

  // A handler left empty means its event is read and dropped.
  TConnectedEvent OnConnected;
  TConnectionStatusEvent OnConnectionStatus;
  TDisconnectedEvent OnDisconnected;
  TEndTransferEvent OnEndTransfer;
  TErrorEvent OnError;
  THeaderEvent OnHeader;
  TRedirectEvent OnRedirect;
  TSetCookieEvent OnSetCookie;
  TStartTransferEvent OnStartTransfer;
  TStatusEvent OnStatus;
  TTransferEvent OnTransfer;

  // The handle goes first: an event the core raises while it ends its object
  // no longer reaches this half-destroyed component.
  ~TnxHttpComponent() override {
    platform::NxDestroyFn destroy = Traits::Library().Destroy;
    const NxInt handle = FHandle;
    FHandle = 0;
    if (handle != 0 && destroy) destroy(handle);
  }

  // Published properties.
  std::string GetAccept() const { return GetText(N().Accept); }
  void SetAccept(const std::string& value) { SetText(N().Accept, value); }
  // Enumerations cross as plain numbers with no range check either way, so a core value outside
  // the enumeration is cast as it is.
  AuthSchemes GetAuthScheme() const { return static_cast<AuthSchemes>(GetNumber(N().AuthScheme)); }
  void SetAuthScheme(AuthSchemes value) { SetNumber(N().AuthScheme, static_cast<NxInt>(value)); }
  std::string GetFirewallHost() const { return GetText(N().FirewallHost); }
  void SetFirewallHost(const std::string& value) { SetText(N().FirewallHost, value); }
  std::string GetFirewallPassword() const { return GetText(N().FirewallPassword); }
  void SetFirewallPassword(const std::string& value) { SetText(N().FirewallPassword, value); }
  int GetFirewallPort() const { return static_cast<int>(GetNumber(N().FirewallPort)); }
  void SetFirewallPort(int value) { SetNumber(N().FirewallPort, value); }
  FirewallTypes GetFirewallType() const { return static_cast<FirewallTypes>(GetNumber(N().FirewallType)); }
  void SetFirewallType(FirewallTypes value) { SetNumber(N().FirewallType, static_cast<NxInt>(value)); }
  std::string GetFirewallUser() const { return GetText(N().FirewallUser); }
  void SetFirewallUser(const std::string& value) { SetText(N().FirewallUser, value); }
  FollowRedirects GetFollowRedirects() const { return static_cast<FollowRedirects>(GetNumber(N().FollowRedirects)); }
  void SetFollowRedirects(FollowRedirects value) { SetNumber(N().FollowRedirects, static_cast<NxInt>(value)); }
  bool GetIdle() const { return GetNumber(N().Idle) != 0; }
  // Idle is read-only: this setter takes a value and writes nothing to the core.
  void SetIdle(bool) {}
  std::string GetLocalFile() const { return GetText(N().LocalFile); }
  void SetLocalFile(const std::string& value) { SetText(N().LocalFile, value); }
  std::string GetLocalHost() const { return GetText(N().LocalHost); }
  void SetLocalHost(const std::string& value) { SetText(N().LocalHost, value); }
  std::string GetPassword() const { return GetText(N().Password); }
  void SetPassword(const std::string& value) { SetText(N().Password, value); }
  std::string GetProxyPassword() const { return GetText(N().ProxyPassword); }
  void SetProxyPassword(const std::string& value) { SetText(N().ProxyPassword, value); }
  int GetProxyPort() const { return static_cast<int>(GetNumber(N().ProxyPort)); }
  void SetProxyPort(int value) { SetNumber(N().ProxyPort, value); }
  std::string GetProxyServer() const { return GetText(N().ProxyServer); }
  void SetProxyServer(const std::string& value) { SetText(N().ProxyServer, value); }
  std::string GetProxyUser() const { return GetText(N().ProxyUser); }
  void SetProxyUser(const std::string& value) { SetText(N().ProxyUser, value); }
  std::string GetRange() const { return GetText(N().Range); }
  void SetRange(const std::string& value) { SetText(N().Range, value); }
  int GetTimeout() const { return static_cast<int>(GetNumber(N().Timeout)); }
  void SetTimeout(int value) { SetNumber(N().Timeout, value); }
  std::string GetURL() const { return GetText(N().URL); }
  void SetURL(const std::string& value) { SetText(N().URL, value); }
  std::string GetUser() const { return GetText(N().User); }
  void SetUser(const std::string& value) { SetText(N().User, value); }

  // Public members: the request written, the reply read, both length-counted.
  void SetPostContentType(const std::string& value) { SetText(N().PostContentType, value); }
  // A counted value passes its byte count along with the pointer, while SetText passes a length of
  // 0 and only the C string; the post and reply bodies therefore carry exact lengths.
  void SetPostBody(const std::string& value) { SetCounted(N().PostBody, value); }
  // Get fills the length; a null text or a length of 0 or less reads as an empty body.
  std::string GetReplyBody() const { return GetCounted(N().ReplyBody); }

  // Sets an option ("name=value"); the result is the core's answer.
  std::string SetOption(const std::string& option) {
    std::string answer;
    platform::NxDoFn call = Traits::Library().Do;
    // With no Do entry point the option is not sent and the answer is empty, with no error raised.
    if (!call) return answer;
    // argv[0] carries the option text and argv[1] is a slot the core may fill with its answer
    // text; argc counts only the option.
    NxInt argv[] = {Pointer(option), 0};
    NxInt lengths[] = {0, 0};
    NxInt result = call(FHandle, platform::kNxMethodSetOption, 1, argv, lengths);
    if (result != 0) RaiseError(static_cast<int>(result), "");
    // A slot left at 0 gives an empty answer.
    answer = Copy(argv[1]);
    return answer;
  }

  // Posts PostBody to the URL and returns when the reply has arrived.
  void PostTo(const std::string& URL) {
    platform::NxDoFn call = Traits::Library().Do;
    // With no Do entry point this returns without posting and without raising.
    if (!call) return;
    NxInt argv[] = {Pointer(URL), 0};
    NxInt lengths[] = {0, 0};
    NxInt result = call(FHandle, platform::kNxMethodPostTo, 1, argv, lengths);
    // A nonzero result throws; RaiseError fills the empty description with the core's last error
    // text.
    if (result != 0) RaiseError(static_cast<int>(result), "");
  }

  void ClearState() {
    platform::NxDoFn call = Traits::Library().Do;
    if (!call) return;
    NxInt result = call(FHandle, platform::kNxMethodClearState, 0, nullptr, nullptr);
    if (result != 0) RaiseError(static_cast<int>(result), "");
  }

  void ShowAbout() override {
    platform::NxDoFn call = Traits::Library().Do;
    // The result is ignored, so About never raises.
    if (call) call(FHandle, platform::kNxMethodAbout, 0, nullptr, nullptr);
  }

  std::exception_ptr CreateException(int code, const std::string& description) const override {
    // Every RaiseError throws through this, so the thrown type is Traits::Exception holding the
    // code and the description.
    return std::make_exception_ptr(typename Traits::Exception(code, description));
  }

 protected:
  // Makes the core's object and writes the creation values, in this order,
  // each write's error swallowed.
  TnxHttpComponent() {
    platform::NxCreateFn create = Traits::Library().Create;
    // The component's address is the user value that EventCallback gets back. FHandle stays 0
    // until Create returns, so events raised during creation are dropped.
    if (create) FHandle = create(&TnxHttpComponent::EventCallback, reinterpret_cast<NxInt>(this), 0);
    // A null Create or a handle of 0 throws code -1 with Traits::kCreateError; because this throws
    // from the constructor, the destructor does not run.
    if (FHandle == 0) RaiseError(-1, Traits::kCreateError);

    const platform::NxPropertyNumbers& n = N();
    // Each default write goes through Swallow, so a property the core refuses keeps its own value
    // and the later writes still happen.
    auto text = [this](int number, const std::string& value) { Swallow([&] { SetText(number, value); }); };
    auto counted = [this](int number, const std::string& value) { Swallow([&] { SetCounted(number, value); }); };
    auto whole = [this](int number, NxInt value) { Swallow([&] { SetNumber(number, value); }); };
    text(n.Accept, "");
    whole(n.AuthScheme, 0);  // authBasic
    text(n.FirewallHost, "");
    text(n.FirewallPassword, "");
    whole(n.FirewallPort, 0);
    whole(n.FirewallType, 0);  // fwNone
    text(n.FirewallUser, "");
    whole(n.FollowRedirects, 0);  // frNever
    text(n.LocalFile, "");
    text(n.Password, "");
    text(n.ProxyPassword, "");
    whole(n.ProxyPort, 80);
    text(n.ProxyServer, "");
    // A property number of 0 marks a property this core does not have: ProxySSL and the
    // certificate-store group are written only for a core that numbers them.
    if (n.ProxySSL != 0) whole(n.ProxySSL, 0);  // psAutomatic
    text(n.ProxyUser, "");
    text(n.Range, "");
    if (n.SSLCertStore != 0) {
      // The store name is written counted, with its byte count (2 for "MY").
      counted(n.SSLCertStore, "MY");
      text(n.SSLCertStorePassword, "");
      whole(n.SSLCertStoreType, 0);  // sstUser
      text(n.SSLCertSubject, "");
    }
    whole(n.Timeout, 60);
    text(n.URL, "");
    text(n.User, "");
  }

  static constexpr const platform::NxPropertyNumbers& N() { return Traits::kProperties; }

  // A write is ignored while the core lacks Set; a refusal raises.
  void Write(int number, NxInt value, NxInt length) {
    platform::NxSetFn set = Traits::Library().Set;
    if (!set) return;
    // Texts and numbers go with a length of 0; only counted values pass a length.
    NxInt result = set(FHandle, number, 0, value, length);
    if (result != 0) RaiseError(static_cast<int>(result), "");
  }
  void SetText(int number, const std::string& value) { Write(number, Pointer(value), 0); }
  void SetCounted(int number, const std::string& value) {
    Write(number, Pointer(value), static_cast<NxInt>(value.size()));
  }
  void SetNumber(int number, NxInt value) { Write(number, value, 0); }

  // Reads never raise; without Get a text reads empty and a number 0.
  std::string GetText(int number) const {
    platform::NxGetFn get = Traits::Library().Get;
    // Get's result is the text's pointer for a text property and the value itself for a number.
    return get ? Copy(get(FHandle, number, 0, nullptr)) : std::string();
  }
  std::string GetCounted(int number) const {
    platform::NxGetFn get = Traits::Library().Get;
    if (!get) return {};
    NxInt length = 0;
    // Get writes the byte count into `length` for a counted property.
    NxInt text = get(FHandle, number, 0, &length);
    return Copy(text, length);
  }
  NxInt GetNumber(int number) const {
    platform::NxGetFn get = Traits::Library().Get;
    return get ? get(FHandle, number, 0, nullptr) : 0;
  }

  [[noreturn]] void RaiseError(int code, std::string description) const {
    platform::NxGetLastErrorFn lastError = Traits::Library().GetLastError;
    // An empty description is filled from the core's last error for this handle; a given one, such
    // as the create error, is kept.
    if (description.empty() && lastError) description = Copy(reinterpret_cast<NxInt>(lastError(FHandle)));
    // The function never returns, because rethrow_exception always throws.
    std::rethrow_exception(this->CreateException(code, description));
  }

  // The pointer stays valid only while `text` lives unchanged, which holds for the single core
  // call each write or method makes with it.
  static NxInt Pointer(const std::string& text) { return reinterpret_cast<NxInt>(text.c_str()); }
  static std::string Copy(NxInt text) {
    const char* chars = reinterpret_cast<const char*>(text);
    return chars ? std::string(chars) : std::string();
  }
  static std::string Copy(NxInt text, NxInt length) {
    const char* chars = reinterpret_cast<const char*>(text);
    return chars && length > 0 ? std::string(chars, static_cast<size_t>(length)) : std::string();
  }

  // 0 while there is no core object: before Create returns, and from the moment the destructor
  // starts.
  NxInt FHandle = 0;

 private:
  template <class Write>
  static void Swallow(Write write) {
    try {
      write();
    } catch (const std::exception&) {
    }
  }

  // The core's callback. The handlers' exceptions stop here, never in the core;
  // a handler that throws refuses what its Accept was asked. A component
  // without its object (being destroyed) hears nothing.
  static NxInt EventCallback(NxInt user, NxInt event, NxInt /*argc*/, NxInt* argv, NxInt* lengths) noexcept {
    // Null argument arrays or an event number of 0 or less are ignored.
    if (argv == nullptr || lengths == nullptr || event <= 0) return 0;
    auto* component = reinterpret_cast<TnxHttpComponent*>(user);
    if (component->FHandle == 0) return 0;
    try {
      component->Dispatch(static_cast<int>(event), argv, lengths);
    } catch (...) {
    }
    return 0;
  }

  void Dispatch(int event, NxInt* argv, NxInt* lengths) {
    const platform::NxEventNumbers& e = Traits::kEvents;
    Self& sender = static_cast<Self&>(*this);
    auto text = [&](int i) { return Copy(argv[i]); };
    auto counted = [&](int i) { return Copy(argv[i], lengths[i]); };
    auto number = [&](int i) { return static_cast<int>(argv[i]); };
    // Only the low byte counts: 0x101 reads true and 0x100 reads false.
    auto flag = [&](int i) { return (argv[i] & 0xFF) != 0; };
    if (event == e.Connected) {
      if (OnConnected) OnConnected(sender, number(0), text(1));
    } else if (event == e.ConnectionStatus) {
      if (OnConnectionStatus) OnConnectionStatus(sender, text(0), number(1), text(2));
    } else if (event == e.Disconnected) {
      if (OnDisconnected) OnDisconnected(sender, number(0), text(1));
    } else if (event == e.EndTransfer) {
      if (OnEndTransfer) OnEndTransfer(sender, number(0));
    } else if (event == e.Error) {
      if (OnError) OnError(sender, number(0), text(1));
    } else if (event == e.Header) {
      if (OnHeader) OnHeader(sender, text(0), text(1));
    } else if (event == e.Redirect) {
      bool accept = flag(1);
      // argv[1] is zeroed before the handler runs, so a handler that throws leaves the redirect
      // refused. Otherwise the handler's verdict, which starts from the core's flag, is written
      // back as 1 or 0.
      argv[1] = 0;
      if (OnRedirect) OnRedirect(sender, text(0), accept);
      argv[1] = accept ? 1 : 0;
    } else if (event == e.SetCookie) {
      if (OnSetCookie) OnSetCookie(sender, text(0), text(1), text(2), text(3), text(4), flag(5));
    } else if (event == e.StartTransfer) {
      if (OnStartTransfer) OnStartTransfer(sender, number(0));
    } else if (event == e.Status) {
      if (OnStatus) OnStatus(sender, text(0), number(1), text(2));
    } else if (event == e.Transfer) {
      if (OnTransfer) OnTransfer(sender, number(0), number(1), counted(2));
    } else if constexpr (requires { SslEvents::OnSSLServerAuthentication; }) {
      if (event == e.SSLServerAuthentication) {
        // The same pattern as Redirect, with the flag in argv[4]; the encoded certificate in
        // argv[0] is counted, and the subject, issuer and status are texts.
        bool accept = flag(4);
        argv[4] = 0;
        if (this->OnSSLServerAuthentication) {
          this->OnSSLServerAuthentication(sender, counted(0), text(1), text(2), text(3), accept);
        }
        argv[4] = accept ? 1 : 0;
      } else if (event == e.SSLStatus) {
        if (this->OnSSLStatus) this->OnSSLStatus(sender, text(0));
      }
    }
  }
};

}  // namespace vltg
