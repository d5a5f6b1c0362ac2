// The server side of TLS: one context holding the certificate and key, shared by every connection
// of a listening socket. TLS 1.2 and 1.3 only, no renegotiation, and a session cache so that a
// client coming back skips the full handshake.
//
//   std::string error;
//   auto tls = TlsContext::load("cert.pem", "key.pem", error);
//   SSL* session = SSL_new(tls->get());
#pragma once

#include <openssl/ssl.h>

#include <filesystem>
#include <memory>
#include <string>

namespace http_server {

class TlsContext {
 public:
  // Nothing, with the reason in `error`, when the files cannot be read or do not belong together.
  static std::unique_ptr<TlsContext> load(const std::filesystem::path& certificate,
                                          const std::filesystem::path& key, std::string& error);
  ~TlsContext();
  TlsContext(const TlsContext&) = delete;
  TlsContext& operator=(const TlsContext&) = delete;

  SSL_CTX* get() const { return context_; }

 private:
  explicit TlsContext(SSL_CTX* context) : context_(context) {}
  SSL_CTX* context_;
};

// The reason for the latest OpenSSL failure on this thread (and clears the queue), for the log.
std::string take_openssl_error();

}  // namespace http_server
