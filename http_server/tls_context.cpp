#include "http_server/tls_context.h"

#include <openssl/err.h>

namespace http_server {
namespace {

constexpr unsigned char SESSION_CONTEXT[] = "http_server";
constexpr long SESSION_CACHE_SIZE = 4096;

}  // namespace

std::string take_openssl_error() {
  char reason[256] = "no details";
  if (const unsigned long code = ERR_peek_last_error(); code != 0)
    ERR_error_string_n(code, reason, sizeof reason);
  ERR_clear_error();
  return reason;
}

std::unique_ptr<TlsContext> TlsContext::load(const std::filesystem::path& certificate,
                                             const std::filesystem::path& key, std::string& error) {
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (context == nullptr) {
    error = "TLS: " + take_openssl_error();
    return nullptr;
  }
  std::unique_ptr<TlsContext> owner(new TlsContext(context));
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  SSL_CTX_set_options(context, SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
  // Writes may take part of a buffer, and a retry may come from a moved buffer with the same
  // bytes; idle connections (a slow client's, say) give their buffers back.
  SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER |
                                SSL_MODE_RELEASE_BUFFERS);
  // One read takes all that has arrived, not a record's header and then its body; the connection
  // reads until OpenSSL wants more, so nothing waits unseen in its buffer.
  SSL_CTX_set_read_ahead(context, 1);
  SSL_CTX_set_session_id_context(context, SESSION_CONTEXT, sizeof SESSION_CONTEXT - 1);
  SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_SERVER);
  SSL_CTX_sess_set_cache_size(context, SESSION_CACHE_SIZE);
  if (SSL_CTX_use_certificate_chain_file(context, certificate.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(context, key.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(context) != 1) {
    error = "cannot load the certificate " + certificate.string() + " with its key " +
            key.string() + ": " + take_openssl_error();
    return nullptr;
  }
  return owner;
}

TlsContext::~TlsContext() { SSL_CTX_free(context_); }

}  // namespace http_server
