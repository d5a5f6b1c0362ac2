// The speech service: the synthesis endpoint over HTTPS and the audio files it makes.
//
//   POST /functions/tts/text  form body value, voice, volume, speech_rate, pitch_rate, type
//        -> {"code":0,"data":"<audio address>"}, or a failure answer (status 200; 503 for busy)
//   GET  /audio/<key>.mp3     -> the MP3 as audio/mpeg, streamed from the file, one byte range
//   GET  /health              -> 200 "ok", for a load balancer's checks
//   anything else             -> 404
//
// Bound to loopback, the service also serves the audio (and nothing else) over plain HTTP on a
// second loopback port, and its answers point there (see audio_address.h). It listens on the
// sockets the service manager hands over when started by socket activation ("https", "audio").
//
//   std::string error;
//   auto server = TtsServer::create({.port = 0, .data_folder = dir}, error);
//   std::thread t([&] { server->run(); });   // server->port() is the port the system picked
//   server->stop(); t.join();
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "http_server/server_settings.h"
#include "service/synthesis_queue.h"

namespace service {

struct ServiceOptions {
  std::string address = "localhost";  // "localhost" listens on 127.0.0.1
  int port = 8443;                    // 0: the system picks a free one
  int audio_port = -1;                // on loopback; -1: port + 1, or a free one when port is 0
  std::string public_host{};          // host of the audio addresses; empty: see default_public_host
  std::string audio_base{};           // what audio addresses start with (behind a balancer); empty:
                                      // made from the public host and the ports
  std::filesystem::path data_folder{};  // holds audio/ and, when made here, cert.pem and key.pem
  std::filesystem::path certificate{};  // both empty: a self-signed pair in the data folder
  std::filesystem::path private_key{};
  std::uint64_t store_cap = std::uint64_t{256} << 20;  // bytes of audio kept
  SynthesisQueue::Limits synthesis{};
  // The server's limits as the service needs them: a text of 5,000 characters, percent-encoded
  // (60,000 bytes) with the other fields, fits the body cap; the time for an answer includes a
  // long text's synthesis.
  http_server::ServerSettings http{.handling = std::chrono::seconds(120),
                                   .body_cap = std::size_t{64} * 1024};
};

class TtsServer {
 public:
  // Prepares the data folder and the certificate, loads the speech engine and binds the
  // addresses (or takes the activated sockets). Nothing, with the reason in `error`, when any of
  // that fails (a port is taken, say).
  static std::unique_ptr<TtsServer> create(const ServiceOptions& options, std::string& error);
  ~TtsServer();
  TtsServer(const TtsServer&) = delete;
  TtsServer& operator=(const TtsServer&) = delete;

  int port() const;
  // The plain HTTP audio port; 0 when the service is not on loopback.
  int audio_port() const;
  // What every audio address starts with, e.g. "http://localhost:8444/audio/".
  const std::string& audio_prefix() const;

  // Serves until stop(), or until idle for options.http.exit_when_idle.
  void run();
  // Safe from any thread.
  void stop();

  // How often the engine has run; requests answered from the store do not count.
  std::size_t syntheses() const;

 private:
  struct Parts;
  explicit TtsServer(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

}  // namespace service
