// The HTTP client against real cpp-httplib servers on 127.0.0.1: plain HTTP
// for the request and answer rules, and HTTPS with a certificate authority
// made on the spot for verification and the test hooks.

#include <gtest/gtest.h>

// Debian's cpp-httplib is a compiled library (libcpp-httplib.so) built with
// OpenSSL, zlib and Brotli support; its pkg-config file passes the three
// CPPHTTPLIB_*_SUPPORT macros. Without them the test program does not link
// that library, and this file reports the missing build wiring instead.
#if !defined(CPPHTTPLIB_OPENSSL_SUPPORT)

TEST(HttpClient, NeedsTheCompiledHttplibLibrary) {
  FAIL() << "test_base must link cpp-httplib through pkg-config (PkgConfig::HTTPLIB from "
            "pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)); it brings "
            "-DCPPHTTPLIB_OPENSSL_SUPPORT and friends and -lcpp-httplib";
}

#else

#include <httplib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/http_client.hpp"
#include "support/temp_dir.hpp"
#include "support/http_serve.hpp"
#include "support/refused_port.hpp"

using namespace lumra::base;
using namespace std::chrono_literals;
using lumra::testing::TempDir;

namespace {

// A request needs a non-empty user agent, or the client refuses it before sending.
constexpr const char* kAgent = "LUMRA-test/1.0";

// gzip of 100,000 letters "a" (133 bytes) and of "hello gzip".
const std::string kGzipBomb(
    "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xed\xc1\x31\x01\x00\x00\x00\xc2\xa0\xac\xeb\x5f\xc2\x1a\x1e\x40\x01"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xaf\x06\x87\xfa\xe2\x1b"
    "\xa0\x86\x01\x00",
    133);
// The length is given because the data holds zero bytes, where a string built from the bare
// literal would end.
const std::string kGzipHello(
    "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xcb\x48\xcd\xc9\xc9\x57\x48\xaf\xca\x2c\x00\x00\x19\x6a\xd2\xdf\x0a"
    "\x00\x00\x00",
    30);

// Runs a server on 127.0.0.1 at a free port until destroyed.
class RunningServer {
 public:
  // Binding comes before the thread starts, so the port is known once the constructor returns. If
  // binding fails the exception leaves no thread to join.
  explicit RunningServer(std::unique_ptr<httplib::Server> server) : server_(std::move(server)) {
    // An idle keep-alive connection can hold a worker for about a second at most, which keeps the
    // join in the destructor short.
    server_->set_keep_alive_timeout(1);
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind a test server");
    // The thread works on the server by reference, so the server has to live until the thread has
    // been joined.
    thread_ = ::lumra::testing::serve_in_background(*server_);
    // stop() is a no-op until the accept loop runs, so wait for it.
    for (int i = 0; i < 500 && !server_->is_running(); ++i) std::this_thread::sleep_for(2ms);
  }
  ~RunningServer() {
    // stop() ends the accept loop and lets join() return. Without the join, destroying a running
    // std::thread would terminate the program.
    server_->stop();
    thread_.join();
  }
  int port() const { return port_; }

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
};

// The routes every test server answers.
void add_routes(httplib::Server& s, std::atomic<bool>& stopping) {
  s.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("X-Reply", "yes");
    res.set_content("hello", "text/plain");
  });
  s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("not here", "text/plain");
  });
  s.Get("/echo-headers", [](const httplib::Request& req, httplib::Response& res) {
    // One name=value pair per line. Tests search for the value together with its newline, which
    // proves that nothing follows it; the last pair has no newline.
    res.set_content("ua=" + req.get_header_value("User-Agent") + "\nhost=" + req.get_header_value("Host") +
                        "\naccept=" + req.get_header_value("Accept") + "\nx-test=" +
                        req.get_header_value("X-Test") + "\nencoding=" + req.get_header_value("Accept-Encoding"),
                    "text/plain");
  });
  s.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
    // The method name is part of the answer, so a test can tell which handler ran.
    res.set_content("POST " + req.get_header_value("Content-Type") + " " + req.body, "text/plain");
  });
  s.Put("/echo", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("PUT " + req.body, "text/plain");
  });
  s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
    // Sent with a Content-Length, so a client can learn that the body is too large before reading
    // it.
    res.set_content(std::string(100'000, 'x'), "application/octet-stream");
  });
  s.Get("/big-chunked", [](const httplib::Request&, httplib::Response& res) {
    // A chunked answer announces no length, so a client can enforce its size cap just by counting
    // what arrives.
    res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
      // The offset is the number of body bytes produced so far: 100 blocks of 1,000 bytes, then
      // done() at 100,000, the same size as /big.
      if (offset >= 100'000) {
        sink.done();
        return true;
      }
      const std::string block(1000, 'y');
      return sink.write(block.data(), block.size());
    });
  });
  s.Get("/gzip-bomb", [](const httplib::Request&, httplib::Response& res) {
    // The body is already compressed, so the header is set by hand to make the client decode it.
    res.set_header("Content-Encoding", "gzip");
    res.set_content(kGzipBomb, "text/plain");
  });
  s.Get("/gzip-hello", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Encoding", "gzip");
    res.set_content(kGzipHello, "text/plain");
  });
  s.Get("/slow", [&stopping](const httplib::Request&, httplib::Response& res) {
    // Holds the answer for up to 500 times 10 ms, about 5 seconds. Checking the flag between naps
    // lets the server shut down early instead of waiting that out.
    for (int i = 0; i < 500 && !stopping.load(); ++i) std::this_thread::sleep_for(10ms);
    res.set_content("late", "text/plain");
  });
  s.Get("/redirect", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hello"); });
  // Points back at itself, so just the client's redirect limit ends the chain.
  s.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
  s.Get("/to-ftp", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("ftp://127.0.0.1/x"); });
}

// A server whose routes are registered; `stopping` releases slow handlers.
struct TestServer {
  // Declared before the server so that it is destroyed after it; the /slow handler keeps a
  // reference to it.
  std::atomic<bool> stopping{false};
  std::unique_ptr<RunningServer> running;

  explicit TestServer(std::unique_ptr<httplib::Server> server) {
    // Routes are registered before the server starts, so no request can arrive while the route
    // table is still changing.
    add_routes(*server, stopping);
    running = std::make_unique<RunningServer>(std::move(server));
  }
  ~TestServer() {
    // The flag is raised before the server is stopped. In the other order the shutdown could wait
    // up to 5 seconds for a /slow handler.
    stopping = true;
    running.reset();
  }
  int port() const { return running->port(); }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port()) + path; }
};

// Sets just the address and the user agent. Tests change one or two further fields, so the rest of
// the request keeps its defaults.
HttpRequest get(std::string url) {
  HttpRequest r;
  r.url = std::move(url);
  r.user_agent = kAgent;
  return r;
}

// --- a certificate authority and a server certificate, made per test ---

struct KeyFree {
  // A type of its own because unique_ptr needs a deleter it can call. It is not called for a null
  // pointer.
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
  void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// The value uses OpenSSL's configuration syntax. Call this after the public key is set, because
// the value "hash" is computed from the key of the certificate in the context.
void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  // No configuration database is attached, so values may not refer to sections of a configuration
  // file.
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) throw std::runtime_error("bad extension");
  // X509_add_ext stores a copy, which is why the extension is freed right after. The -1 appends it
  // at the end.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A null issuer makes the certificate self-signed; otherwise issuer and issuer_key must belong
// together. dns_name is read just for a certificate that is not an authority, so the authority
// passes null.
Cert make_cert(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key, bool ca,
               const char* dns_name, long serial) {
  Cert cert(X509_new());
  // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  // One authority must not reuse a serial number, so the callers pass 1 and 2.
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Valid from an hour ago, so a small clock step cannot make it "not yet valid", and until 24
  // hours from now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600L * 24);
  // The certificate takes its own reference to the key, so the caller still owns and frees its
  // key.
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1,
                             0);
  // For a self-signed certificate the issuer name is its own subject, so the subject has to be
  // filled in before this point.
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  if (ca) {
    // A verifier accepts a certificate as an issuer when it is marked as an authority and its key
    // usage allows signing certificates.
    add_ext(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    add_ext(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_ext(cert.get(), signer, NID_subject_key_identifier, "hash");
  } else {
    add_ext(cert.get(), signer, NID_basic_constraints, "CA:FALSE");
    // Host names are checked against this list. When it holds a DNS name, the common name is not
    // consulted.
    add_ext(cert.get(), signer, NID_subject_alt_name, dns_name);
    add_ext(cert.get(), signer, NID_ext_key_usage, "serverAuth");
  }
  // Signing comes last because the signature covers the fields and extensions above; a later
  // change would invalidate it.
  if (X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256()) == 0) {
    throw std::runtime_error("cannot sign");
  }
  return cert;
}

// Either pointer may be null and is then skipped, so one helper writes both certificate files and
// key files.
void write_pem(const std::filesystem::path& path, X509* cert, EVP_PKEY* key) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) throw std::runtime_error("cannot write pem");
  if (cert) PEM_write_X509(f, cert);
  // No cipher and no passphrase: the key is written unencrypted, so the server can load it without
  // asking.
  if (key) PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
}

// Files ca.pem (the authority) and server.pem / server-key.pem (for the
// name updates.lumra.test), all in `dir`.
void make_tls_files(const TempDir& dir) {
  Key ca_key(EVP_EC_gen("P-256"));
  Key server_key(EVP_EC_gen("P-256"));
  // The authority signs itself and then the server certificate. Its private key is never written
  // to disk, since nothing needs it after this function.
  Cert ca = make_cert(ca_key.get(), "LUMRA Test CA", nullptr, nullptr, true, nullptr, 1);
  Cert server = make_cert(server_key.get(), "updates.lumra.test", ca.get(), ca_key.get(), false,
                          "DNS:updates.lumra.test", 2);
  write_pem(dir / "ca.pem", ca.get(), nullptr);
  write_pem(dir / "server.pem", server.get(), nullptr);
  write_pem(dir / "server-key.pem", nullptr, server_key.get());
}

// GoogleTest builds a new fixture for each test, so each gets its own server and port and no state
// carries over.
class HttpClient : public ::testing::Test {
 protected:
  TestServer server{std::make_unique<httplib::Server>()};
};

}  // namespace

TEST_F(HttpClient, GetReturnsStatusBodyAndHeaders) {
  auto r = http_get(server.url("/hello"), kAgent);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "hello");
  // The server sent "X-Reply"; the lookup ignores case. An absent header gives nullopt, not an
  // empty string.
  EXPECT_EQ(r->header("x-reply"), "yes");
  EXPECT_EQ(r->header("CONTENT-TYPE"), "text/plain");
  EXPECT_EQ(r->header("X-Absent"), std::nullopt);
  EXPECT_EQ(r->effective_url, server.url("/hello"));
}

TEST_F(HttpClient, ErrorStatusIsAnAnswerNotAnError) {
  auto r = http_get(server.url("/missing"), kAgent);
  // The call succeeds whenever an HTTP answer arrives, so callers must look at the status
  // themselves. Errors are kept for requests that got no usable answer.
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->status, 404);
  EXPECT_EQ(r->body, "not here");
}

TEST_F(HttpClient, SendsTheUserAgentAndHeadersOfTheCall) {
  auto r = http_get(server.url("/echo-headers"), "LUMRA-updater",
                    {{"Accept", "application/vnd.github+json"}, {"X-Test", "один"}});
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_NE(r->body.find("ua=LUMRA-updater\n"), std::string::npos) << r->body;
  EXPECT_NE(r->body.find("accept=application/vnd.github+json\n"), std::string::npos) << r->body;
  EXPECT_NE(r->body.find("x-test=один\n"), std::string::npos) << r->body;
  EXPECT_NE(r->body.find("gzip"), std::string::npos) << r->body;  // Accept-Encoding offered
}

TEST_F(HttpClient, PostAndCustomMethodsSendTheBody) {
  auto post = http_post(server.url("/echo"), kAgent, "{\"a\":1}", {{"Content-Type", "application/json"}});
  ASSERT_TRUE(post) << post.error().message;
  EXPECT_EQ(post->body, "POST application/json {\"a\":1}");

  // A body above 1 KiB goes without an "Expect: 100-continue" wait.
  const std::string big(5000, 'b');
  auto big_post = http_post(server.url("/echo"), kAgent, big, {{"Content-Type", "text/plain"}});
  ASSERT_TRUE(big_post) << big_post.error().message;
  EXPECT_EQ(big_post->body, "POST text/plain " + big);

  HttpRequest put = get(server.url("/echo"));
  put.method = "PUT";
  put.body = "data";
  auto r = http_fetch(put);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->body, "PUT data");

  // The answer to HEAD may announce the length of a body that never follows. The client must not
  // wait for those bytes.
  HttpRequest head = get(server.url("/hello"));
  head.method = "HEAD";
  auto h = http_fetch(head);
  ASSERT_TRUE(h) << h.error().message;
  EXPECT_EQ(h->status, 200);
  EXPECT_TRUE(h->body.empty());
}

TEST_F(HttpClient, BodyOverTheSizeCapIsAnError) {
  // The same cap has to hold whether the length is announced up front or discovered while reading.
  for (const char* path : {"/big", "/big-chunked"}) {
    HttpRequest r = get(server.url(path));
    r.max_body_bytes = 10'000;
    auto result = http_fetch(r);
    ASSERT_FALSE(result) << path;
    EXPECT_EQ(result.error().kind, HttpErrorKind::too_large) << path << ": " << result.error().message;
    // The message states the limit as plain digits, without grouping.
    EXPECT_NE(result.error().message.find("10000"), std::string::npos);

    r.max_body_bytes = 100'000;  // exactly the size is allowed
    auto fits = http_fetch(r);
    ASSERT_TRUE(fits) << path << ": " << fits.error().message;
    EXPECT_EQ(fits->body.size(), 100'000u);
  }
}

TEST_F(HttpClient, CompressedAnswersAreDecodedAndCappedDecoded) {
  auto hello = http_get(server.url("/gzip-hello"), kAgent);
  ASSERT_TRUE(hello) << hello.error().message;
  EXPECT_EQ(hello->body, "hello gzip");

  HttpRequest bomb = get(server.url("/gzip-bomb"));
  bomb.max_body_bytes = 10'000;  // 133 bytes on the wire, 100,000 decoded
  auto result = http_fetch(bomb);
  ASSERT_FALSE(result);
  // The cap applies to the decoded size. Counting wire bytes would let this answer through, since
  // 133 is far below 10,000.
  EXPECT_EQ(result.error().kind, HttpErrorKind::too_large) << result.error().message;
}

TEST_F(HttpClient, SlowAnswerHitsTheTimeCap) {
  HttpRequest r = get(server.url("/slow"));
  // Far below the 5 seconds the handler can take, so the time cap is what ends the request.
  r.timeout = 200ms;
  auto result = http_fetch(r);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, HttpErrorKind::timeout) << result.error().message;
  EXPECT_FALSE(result.error().message.empty());
}

TEST_F(HttpClient, CancelFlagAbandonsTheRequest) {
  std::atomic<bool> cancel{false};
  HttpRequest r = get(server.url("/slow"));
  // Longer than the handler can hold the answer. If the flag were ignored, "late" would arrive as
  // a success and the test would fail, so a timeout cannot pass for a cancel.
  r.timeout = 20s;
  r.cancel = &cancel;
  std::thread canceller([&] {
    std::this_thread::sleep_for(50ms);
    cancel = true;
  });
  auto result = http_fetch(r);
  // Joined before the assertions, because a failing ASSERT leaves the function and would destroy a
  // thread that is still joinable.
  canceller.join();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, HttpErrorKind::cancelled) << result.error().message;
}

TEST_F(HttpClient, RedirectsAreFollowedUpToTheLimit) {
  auto followed = http_get(server.url("/redirect"), kAgent);
  ASSERT_TRUE(followed) << followed.error().message;
  EXPECT_EQ(followed->status, 200);
  EXPECT_EQ(followed->body, "hello");
  // effective_url is the address that finally answered, not the one asked for.
  EXPECT_EQ(followed->effective_url, server.url("/hello"));
  EXPECT_EQ(followed->header("X-Reply"), "yes");  // headers of the final answer
  EXPECT_EQ(followed->header("Location"), std::nullopt);

  HttpRequest not_followed = get(server.url("/redirect"));
  // Zero redirects means the 302 itself is the answer, with its Location header as the server sent
  // it. Running out of a non-zero limit, as in the loop below, is an error instead.
  not_followed.max_redirects = 0;
  auto raw = http_fetch(not_followed);
  ASSERT_TRUE(raw) << raw.error().message;
  EXPECT_EQ(raw->status, 302);
  EXPECT_EQ(raw->header("Location"), "/hello");

  HttpRequest loop = get(server.url("/loop"));
  loop.max_redirects = 3;
  auto looped = http_fetch(loop);
  ASSERT_FALSE(looped);
  EXPECT_EQ(looped.error().kind, HttpErrorKind::too_many_redirects) << looped.error().message;

  // A redirect to a scheme the request does not allow is refused as such.
  auto ftp = http_get(server.url("/to-ftp"), kAgent);
  ASSERT_FALSE(ftp);
  // The first address was allowed, so this differs from asking for ftp directly, which gives
  // invalid_request.
  EXPECT_EQ(ftp.error().kind, HttpErrorKind::refused_scheme);
}

TEST_F(HttpClient, ResolveHookSendsAHostNameTo127001) {
  const std::string port = std::to_string(server.port());
  HttpRequest r = get("http://updates.lumra.test:" + port + "/echo-headers");
  // The entry reads host:port:address. The port has to match the one in the URL, or the entry does
  // not apply.
  r.resolve = {"updates.lumra.test:" + port + ":127.0.0.1"};
  auto result = http_fetch(r);
  ASSERT_TRUE(result) << result.error().message;
  // Only the connection is redirected; the Host header still carries the original name and port.
  EXPECT_NE(result->body.find("host=updates.lumra.test:" + port + "\n"), std::string::npos) << result->body;
}

TEST_F(HttpClient, ConnectionFailureIsATransportError) {
  // A port that was just free: nothing listens there.
  int closed_port = 0;
  {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in addr is zero, so the system picks a free one. listen() is never called, and the
    // socket is closed before the request.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    // getsockname() reports the chosen port in network byte order, hence the ntohs below.
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    closed_port = ntohs(addr.sin_port);
    ::close(fd);
  }
  auto r = http_get("http://127.0.0.1:" + std::to_string(closed_port) + "/", kAgent);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, HttpErrorKind::transport);
  EXPECT_FALSE(r.error().message.empty());
}

// The user reads the cause in Russian; libcurl's and OpenSSL's English
// ("Failed to connect", "wrong version number") stays in the log text.
TEST_F(HttpClient, FailuresCarryARussianReasonBesideTheLibraryText) {
  lumra::testing::RefusedPort refused;
  std::string tls_to_plain = server.url("/hello");
  // Swaps the leading "http" for "https", so the client starts a TLS handshake with a server that
  // speaks plain HTTP.
  tls_to_plain.replace(0, 4, "https");
  HttpRequest slow = get(server.url("/slow"));
  slow.timeout = 200ms;
  struct Case {
    HttpRequest request;
    std::string reason;
  };
  // One case for each cause: refused connection, failed handshake, timeout, and a request rejected
  // before sending. The Russian reason must match exactly, while the library text just has to be
  // present.
  for (const Case& c : {Case{get("http://" + refused.address() + "/"), "сервер не отвечает"},
                        Case{get(tls_to_plain), "не удалось установить защищённое соединение"},
                        Case{slow, "сервер не ответил вовремя"},
                        Case{get("ftp://127.0.0.1/"), "недопустимый адрес или запрос"}}) {
    SCOPED_TRACE(c.request.url);
    auto r = http_fetch(c.request);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().reason, c.reason);
    EXPECT_FALSE(r.error().message.empty());
  }
}

TEST_F(HttpClient, ProxyIsUsedOnlyWhenAsked) {
  // A proxy that answers every absolute-form request itself.
  auto proxy_server = std::make_unique<httplib::Server>();
  proxy_server->Get(".*", [](const httplib::Request& req, httplib::Response& res) {
    // A client sends a proxy the full URL as the request target. Echoing it proves both that the
    // proxy was used and what it was asked for.
    res.set_content("via proxy for " + req.target, "text/plain");
  });
  RunningServer proxy(std::move(proxy_server));
  const std::string proxy_url = "http://127.0.0.1:" + std::to_string(proxy.port());

  // The name needs no DNS entry here, because the client connects to the proxy and leaves the name
  // to it.
  HttpRequest r = get("http://site.lumra.test/page");
  r.proxy = proxy_url;
  auto via = http_fetch(r);
  ASSERT_TRUE(via) << via.error().message;
  EXPECT_EQ(via->body, "via proxy for http://site.lumra.test/page");

  // The environment's proxy variables are ignored when the request names
  // no proxy.
  const char* old = std::getenv("http_proxy");
  // Copied because setenv() may invalidate the pointer that getenv() returned.
  const std::string saved = old ? old : "";
  ::setenv("http_proxy", proxy_url.c_str(), 1);
  auto direct = http_get(server.url("/hello"), kAgent);
  // The variable is put back before the assertions, so a failure cannot leak the proxy setting
  // into later tests. An unset variable is removed again, not left empty.
  if (old) {
    ::setenv("http_proxy", saved.c_str(), 1);
  } else {
    ::unsetenv("http_proxy");
  }
  ASSERT_TRUE(direct) << direct.error().message;
  EXPECT_EQ(direct->body, "hello");
}

// Requests built all over the program name no proxy: they take the route
// the program set for its own requests, and none leaves while it is closed.
TEST_F(HttpClient, RequestsWithoutAProxyOfTheirOwnTakeTheOwnRequestRoute) {
  auto proxy_server = std::make_unique<httplib::Server>();
  proxy_server->Get(".*", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("via route for " + req.target, "text/plain");
  });
  RunningServer proxy(std::move(proxy_server));
  // The route is process-wide state. The destructor resets it even when an ASSERT leaves early,
  // and it runs before the proxy is destroyed because it is declared later.
  struct Reset {
    ~Reset() { set_own_request_route({}); }
  } reset;

  set_own_request_route({.proxy = "http://127.0.0.1:" + std::to_string(proxy.port())});
  auto routed = http_get(server.url("/hello"), kAgent);
  ASSERT_TRUE(routed) << routed.error().message;
  EXPECT_EQ(routed->body, "via route for " + server.url("/hello"));
  // A request's own proxy still wins.
  HttpRequest own = get(server.url("/hello"));
  // An empty string is a choice of its own, meaning a direct connection. Leaving the field unset
  // would take the program's route.
  own.proxy = "";
  auto direct = http_fetch(own);
  ASSERT_TRUE(direct) << direct.error().message;
  EXPECT_EQ(direct->body, "hello");

  set_own_request_route({.proxy = std::nullopt, .closed = true});
  // The same address worked a moment ago, so the refusal comes from the closed route and not from
  // the server.
  auto refused = http_get(server.url("/hello"), kAgent);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, HttpErrorKind::no_route);

  set_own_request_route({});
  auto back = http_get(server.url("/hello"), kAgent);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back->body, "hello");
}

TEST_F(HttpClient, InvalidRequestsAreRefusedBeforeSending) {
  const auto kind_of = [](const HttpRequest& r) { return http_fetch(r).error().kind; };
  // These schemes are turned down on the first address, before any redirect is involved.
  EXPECT_EQ(kind_of(get("ftp://127.0.0.1/x")), HttpErrorKind::invalid_request);
  EXPECT_EQ(kind_of(get("file:///etc/passwd")), HttpErrorKind::invalid_request);

  // From here on the address is one the server would answer, so the single changed field is the
  // reason for the refusal.
  HttpRequest no_agent = get(server.url("/hello"));
  no_agent.user_agent.clear();
  EXPECT_EQ(kind_of(no_agent), HttpErrorKind::invalid_request);

  HttpRequest injected = get(server.url("/hello"));
  // A line break inside a value would end the header and start a second one, so X-Evil would be
  // sent as a real header.
  injected.headers = {{"X-Test", "a\r\nX-Evil: 1"}};
  EXPECT_EQ(kind_of(injected), HttpErrorKind::invalid_request);

  HttpRequest bad_name = get(server.url("/hello"));
  // Header names may not contain spaces.
  bad_name.headers = {{"Bad Name", "v"}};
  EXPECT_EQ(kind_of(bad_name), HttpErrorKind::invalid_request);

  HttpRequest bad_method = get(server.url("/hello"));
  // The method is the first word of the request line, so a space in it would move a forged path
  // into that line.
  bad_method.method = "GET /x";
  EXPECT_EQ(kind_of(bad_method), HttpErrorKind::invalid_request);
}

// --- HTTPS --------------------------------------------------------------

class HttpsClient : public ::testing::Test {
 protected:
  // The order matters: the server loads its certificate and key from these files when it is
  // constructed, and the port is known after it has started.
  HttpsClient() {
    make_tls_files(dir);
    server = std::make_unique<TestServer>(std::make_unique<httplib::SSLServer>(
        (dir / "server.pem").c_str(), (dir / "server-key.pem").c_str()));
    port = std::to_string(server->port());
  }
  // The overrides reach the whole process, so they are cleared after each test here, including one
  // that stopped at a failed ASSERT.
  ~HttpsClient() override { clear_http_test_overrides(); }

  // Maps the given name to the local server while the URL keeps that name, so certificate checks
  // still run against it.
  HttpRequest tls_get(const std::string& host, const std::string& path) {
    HttpRequest r = get("https://" + host + ":" + port + path);
    r.resolve = {host + ":" + port + ":127.0.0.1"};
    return r;
  }

  TempDir dir;
  std::unique_ptr<TestServer> server;
  std::string port;
};

TEST_F(HttpsClient, TrustedTestAuthorityAndResolvedNameSucceed) {
  HttpRequest r = tls_get("updates.lumra.test", "/hello");
  r.ca_file = dir / "ca.pem";
  auto result = http_fetch(r);
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(result->status, 200);
  EXPECT_EQ(result->body, "hello");
}

TEST_F(HttpsClient, UnknownAuthorityIsRefused) {
  // No ca_file is given. The authority was made moments ago for this test, so the default
  // certificate store cannot know it.
  auto result = http_fetch(tls_get("updates.lumra.test", "/hello"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, HttpErrorKind::transport);
  EXPECT_NE(result.error().message.find("certificate"), std::string::npos) << result.error().message;
}

TEST_F(HttpsClient, NameMismatchIsRefused) {
  // The authority is accepted and the name does reach the server, so the certificate's single
  // name, updates.lumra.test, is the one thing that does not match.
  HttpRequest r = tls_get("other.lumra.test", "/hello");
  r.ca_file = dir / "ca.pem";
  auto result = http_fetch(r);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, HttpErrorKind::transport) << result.error().message;
}

TEST_F(HttpsClient, ProcessWideOverridesReachRequestsBuiltElsewhere) {
  // http_get has no parameter for an authority or a resolve entry. The overrides supply both to
  // callers that build their requests out of the test's reach.
  set_http_test_overrides({.ca_file = dir / "ca.pem", .resolve = {"updates.lumra.test:" + port + ":127.0.0.1"}});
  auto result = http_get("https://updates.lumra.test:" + port + "/echo-headers", "LUMRA-updater");
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_NE(result->body.find("ua=LUMRA-updater\n"), std::string::npos);

  clear_http_test_overrides();
  auto after = http_get("https://updates.lumra.test:" + port + "/hello", "LUMRA-updater");
  ASSERT_FALSE(after);  // the name no longer resolves to the test server
}

#endif  // CPPHTTPLIB_OPENSSL_SUPPORT
