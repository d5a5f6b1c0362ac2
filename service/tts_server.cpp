/*
 * Wires the speech service together. create checks the options, makes or loads the certificate and
 * builds Parts (encoders, store, queue), then opens the sockets and hands one or two listeners to
 * the HTTP server. A synthesis request is parsed and turned into a key. When that key's file is
 * already stored it is answered at once; otherwise it goes to the queue, whose work speaks the
 * text into a file, and the queue's callback sends the reply. Audio requests on either listener
 * open the stored file and send it whole or as one byte range.
 */
#include "service/tts_server.h"

#include <variant>

#include "http_server/byte_range.h"
#include "http_server/http_server.h"
#include "http_server/listening_socket.h"
#include "http_server/log.h"
#include "http_server/socket_activation.h"
#include "http_server/tls_context.h"
#include "service/answers.h"
#include "service/audio_address.h"
#include "service/audio_store.h"
#include "service/certificate.h"
#include "service/encoder_stock.h"
#include "service/speech_engine.h"
#include "service/speech_to_file.h"
#include "service/synthesis_request.h"

namespace service {

using http_server::ActivatedSocket;
using http_server::ByteRange;
using http_server::choose_range;
using http_server::FileBody;
using http_server::HttpServer;
using http_server::is_loopback;
using http_server::listen_on;
using http_server::Listener;
using http_server::local_port;
using http_server::log_line;
using http_server::Reply;
using http_server::Request;
using http_server::Response;
using http_server::take_activated_sockets;
using http_server::text_response;
using http_server::TlsContext;
using http_server::UniqueFd;
using http_server::Unsatisfiable;

namespace {

constexpr std::string_view SYNTHESIS_PATH = "/functions/tts/text";
constexpr std::string_view AUDIO_PATH = "/audio/";
constexpr std::string_view HEALTH_PATH = "/health";

Response json_answer(std::string body) {
  return Response{.headers = {{"Content-Type", "application/json; charset=utf-8"}},
                  .body = std::move(body)};
}

// Only BUSY changes the status, to 503 with a one-second Retry-After. Every other failure keeps
// the default status and carries its failure in the JSON body.
Response failure_response(const Failure& failure) {
  Response response = json_answer(failure_answer(failure));
  if (failure.code == BUSY.code) {
    response.status = 503;
    response.headers.emplace_back("Retry-After", "1");
  }
  return response;
}

Response not_found() { return text_response(404, "not found\n"); }

struct Sockets {
  UniqueFd https;
  UniqueFd audio;  // loopback only
};

// The activated sockets by name; without names, the first is "https" and the second "audio".
bool take_activated(Sockets& sockets, std::string& error) {
  std::optional<std::vector<ActivatedSocket>> activated = take_activated_sockets(error);
  if (!activated) return false;
  for (std::size_t i = 0; i < activated->size(); ++i) {
    ActivatedSocket& socket = (*activated)[i];
    // Two unnamed sockets become https and audio. A third unnamed one gets an empty name and is
    // refused below.
    const std::string name = !socket.name.empty() ? socket.name
                             : i == 0             ? "https"
                             : i == 1             ? "audio"
                                                  : "";
    UniqueFd* slot = name == "https" ? &sockets.https : name == "audio" ? &sockets.audio : nullptr;
    if (slot == nullptr) {
      error = "socket activation: a socket named \"" + name +
              "\"; the service takes \"https\" and \"audio\"";
      return false;
    }
    if (*slot) {
      // One socket unit gives all its sockets one name: each port needs a unit of its own.
      error = "socket activation: two sockets named \"" + name + "\"";
      return false;
    }
    *slot = std::move(socket.fd);
  }
  // An empty list leaves both slots empty and is not an error: open_sockets then binds its own. A
  // nonempty list must include https.
  if (activated->empty() || sockets.https) return true;
  error = "socket activation: no socket named \"https\"";
  return false;
}

std::optional<Sockets> open_sockets(const ServiceOptions& options, std::string& error) {
  Sockets sockets;
  if (!take_activated(sockets, error)) return std::nullopt;
  // Binds only when activation handed over no https socket.
  if (!sockets.https) sockets.https = listen_on(options.address, options.port, error);
  if (!sockets.https) return std::nullopt;
  // Off loopback, the plain HTTP audio socket is dropped, even an activated one, and audio is
  // served only over HTTPS.
  if (!is_loopback(sockets.https.get())) {
    if (sockets.audio)
      log_line("not on loopback: the audio socket stays unused, audio goes over HTTPS");
    sockets.audio.reset();
    return sockets;
  }
  if (!sockets.audio) {
    // Port 8443 gives audio port 8444. Port 0 gives 0, a free port of the system's choosing,
    // rather than the fixed port 1.
    const int audio_port = options.audio_port >= 0 ? options.audio_port
                           : options.port == 0     ? 0
                                                   : options.port + 1;
    sockets.audio = listen_on(options.address, audio_port, error);
    if (!sockets.audio) return std::nullopt;
  }
  // An activated audio socket may be bound apart from the https one, so it is checked as well;
  // plain HTTP is served only on loopback.
  if (!is_loopback(sockets.audio.get())) {
    error = "the audio port must listen on loopback, like the service";
    return std::nullopt;
  }
  return sockets;
}

}  // namespace

struct TtsServer::Parts {
  Parts(const ServiceOptions& options, SpeechEngine& engine)
      : options(options),
        engine(engine),
        encoders(engine.sample_rate(), options.synthesis.workers),
        store(options.data_folder / "audio", options.store_cap),
        queue(options.synthesis, [this](const SynthesisRequest& request, const std::string& key) {
          // The same text may have been finished between the look-up and this turn.
          return store.contains(key) ? std::nullopt
                                     : speak_to_file(this->engine, encoders, store, request, key);
        }) {}

  void serve_synthesis(Request& request, Reply reply);
  void serve_audio(Request& request, Reply reply);
  // The address is the prefix, the key and ".mp3", the parts serve_audio strips back off.
  Response success(const std::string& key) const {
    return json_answer(success_answer(audio_prefix + key + ".mp3"));
  }

  // The queue's workers use everything declared before it, so it is destroyed (and its workers
  // joined) before any of that; the HTTP server goes first of all.
  const ServiceOptions options;
  SpeechEngine& engine;
  EncoderStock encoders;
  AudioStore store;
  std::string audio_prefix;
  // Filled in by create once the sockets are open; audio_port stays 0 when there is no audio
  // socket.
  int port = 0;
  int audio_port = 0;
  SynthesisQueue queue;
  std::unique_ptr<TlsContext> tls;
  std::unique_ptr<HttpServer> http;
};

void TtsServer::Parts::serve_synthesis(Request& request, Reply reply) {
  // Any method but POST on the synthesis path gets the same 404 as an unknown path.
  if (request.head.method != "POST") return reply.send(not_found());
  if (request.body_over_cap) {
    // Only a text far over the limit makes a body this large; the client hears about the limit.
    log_line("refused " + request.client + " POST " + std::string(SYNTHESIS_PATH) +
             ": a body over " + std::to_string(options.http.body_cap) + " bytes");
    return reply.send(failure_response(TEXT_TOO_LONG));
  }
  const auto read = read_synthesis_request(request.body);
  if (const auto* failure = std::get_if<Failure>(&read))
    return reply.send(failure_response(*failure));
  const auto& synthesis = std::get<SynthesisRequest>(read);
  const std::string key = audio_key(synthesis);
  // An empty key would make the address end in "/.mp3" with no name.
  if (key.empty()) return reply.send(failure_response(INTERNAL_ERROR));
  // A stored file is answered at once without the queue. The queue's work checks the store again,
  // since the file may appear in between.
  if (store.contains(key)) return reply.send(success(key));
  // The Reply is held by shared_ptr so the copyable std::function can carry it. The callback may
  // run on a worker, the deadline thread, inside submit, or in the queue's destructor.
  auto waiting = std::make_shared<Reply>(std::move(reply));
  queue.submit(key, synthesis, [this, waiting, key](std::optional<Failure> failure) {
    waiting->send(failure ? failure_response(*failure) : success(key));
  });
}

void TtsServer::Parts::serve_audio(Request& request, Reply reply) {
  const std::string_view path = request.head.path();
  if (request.head.method != "GET" && request.head.method != "HEAD") return reply.send(not_found());
  // "/audio/" and ".mp3" cannot overlap, so the cut below never underflows. For example,
  // "/audio/abc.mp3" loses 7 characters in front and 4 behind, giving the key "abc".
  if (!path.starts_with(AUDIO_PATH) || !path.ends_with(".mp3")) return reply.send(not_found());
  std::optional<StoredAudio> audio =
      store.open(path.substr(AUDIO_PATH.size(), path.size() - AUDIO_PATH.size() - 4));
  if (!audio) return reply.send(not_found());
  const std::string size = std::to_string(audio->size);
  Response response{.headers = {{"Content-Type", "audio/mpeg"},
                                {"Accept-Ranges", "bytes"},
                                {"Cache-Control",
                                 "max-age=31536000, immutable"}}};  // a key never changes its sound
  // Without a Range header an empty string goes to choose_range. Any result other than
  // Unsatisfiable or a ByteRange sends the whole file with the default status.
  const auto range = choose_range(request.head.field("range").value_or(""), audio->size);
  if (std::holds_alternative<Unsatisfiable>(range)) {
    response.status = 416;
    response.headers.emplace_back("Content-Range", "bytes */" + size);
    return reply.send(std::move(response));
  }
  FileBody body{std::move(audio->file), 0, audio->size};
  if (const auto* part = std::get_if<ByteRange>(&range)) {
    response.status = 206;
    response.headers.emplace_back("Content-Range", "bytes " + std::to_string(part->first) + "-" +
                                                       std::to_string(part->last) + "/" + size);
    body.offset = part->first;
    // first and last are inclusive: bytes 0-99 give a length of 100.
    body.length = part->last - part->first + 1;
  }
  response.file = std::move(body);
  reply.send(std::move(response));
}

std::unique_ptr<TtsServer> TtsServer::create(const ServiceOptions& options, std::string& error) {
  std::filesystem::path certificate = options.certificate;
  std::filesystem::path key = options.private_key;
  // Exactly one of the two given is an error; both empty means a self-signed pair in the data
  // folder.
  if (certificate.empty() != key.empty()) {
    error = "a certificate needs its key, and a key its certificate";
    return nullptr;
  }
  std::error_code folder_error;
  // The error is not checked here; a folder that could not be made surfaces through store.ok()
  // below.
  std::filesystem::create_directories(options.data_folder, folder_error);
  if (certificate.empty()) {
    certificate = options.data_folder / "cert.pem";
    key = options.data_folder / "key.pem";
    if (!ensure_self_signed_certificate(certificate, key, error)) return nullptr;
  }
  SpeechEngine* engine = SpeechEngine::shared(error);
  if (engine == nullptr) return nullptr;
  // Building Parts constructs the queue, so its worker threads start here, before any socket
  // exists.
  auto parts = std::make_unique<Parts>(options, *engine);
  if (!parts->store.ok()) {
    error = "cannot create the audio folder in " + options.data_folder.string();
    return nullptr;
  }
  // The TLS context is loaded before any socket is bound, so a bad certificate or key fails
  // without taking a port.
  parts->tls = TlsContext::load(certificate, key, error);
  if (!parts->tls) return nullptr;
  std::optional<Sockets> sockets = open_sockets(options, error);
  if (!sockets) return nullptr;
  // Read back from the socket, so a configured port of 0 reports the one the system picked.
  parts->port = local_port(sockets->https.get());
  parts->audio_port = sockets->audio ? local_port(sockets->audio.get()) : 0;
  const std::string host =
      options.public_host.empty() ? default_public_host(options.address) : options.public_host;
  // audio_base wins when set; otherwise the prefix depends on whether a plain audio socket exists.
  parts->audio_prefix = !options.audio_base.empty()
                            ? options.audio_base
                            : audio_address_prefix({host, static_cast<bool>(sockets->audio),
                                                    parts->port, parts->audio_port});

  // The handlers capture a raw Parts pointer. http is declared last, so it is destroyed before the
  // members the handlers reach.
  Parts* p = parts.get();
  std::vector<Listener> listeners;
  listeners.push_back(
      {std::move(sockets->https), parts->tls->get(), [p](Request& request, Reply reply) {
         const std::string_view path = request.head.path();
         if (path == SYNTHESIS_PATH) return p->serve_synthesis(request, std::move(reply));
         // A balancer's check: the service is up and its event loop turns.
         if (path == HEALTH_PATH && request.head.method == "GET")
           return reply.send(text_response(200, "ok\n"));
         p->serve_audio(request, std::move(reply));
       }});
  if (sockets->audio) {
    // With no TLS context this listener speaks plain HTTP and reaches only serve_audio, so the
    // synthesis path gets 404 there.
    listeners.push_back({std::move(sockets->audio), nullptr, [p](Request& request, Reply reply) {
                           p->serve_audio(request, std::move(reply));
                         }});
  }
  parts->http = HttpServer::create(std::move(listeners), options.http, error);
  if (!parts->http) return nullptr;
  // The constructor is private, so std::make_unique cannot reach it.
  return std::unique_ptr<TtsServer>(new TtsServer(std::move(parts)));
}

TtsServer::TtsServer(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
TtsServer::~TtsServer() = default;

int TtsServer::port() const { return parts_->port; }
int TtsServer::audio_port() const { return parts_->audio_port; }
const std::string& TtsServer::audio_prefix() const { return parts_->audio_prefix; }
// Blocks the calling thread until the HTTP server stops.
void TtsServer::run() { parts_->http->run(); }
void TtsServer::stop() { parts_->http->stop(); }
std::size_t TtsServer::syntheses() const { return parts_->queue.syntheses(); }

}  // namespace service
