/*
 * Drives one client connection through a chain of phases: TLS handshake, request head, body,
 * waiting for the handler, writing the answer, and lingering before close. Each phase gets a
 * deadline that is restarted when the phase is entered. advance() runs the current phase's step
 * again and again until that step needs the socket. Bytes received pile up in in_, where the head
 * scanner and then the body reader take them. prepare() puts the answer into out_ and, for a file
 * body, file_, and write_answer() sends them. The event loop calls answer() only after advance()
 * has returned answer, and polls overdue() to close connections that are late.
 */
#include "http_server/connection.h"

#include <algorithm>

#include "http_server/log.h"

namespace http_server {
namespace {

// Size of the stack buffer that read_more() fills in one read call.
constexpr std::size_t READ_STEP = std::size_t{16} * 1024;
// Bytes one connection may move per turn, so that a fast download cannot starve the others.
constexpr std::uint64_t TURN_BUDGET = 1 << 20;
// Written whole through interim_ before any body byte is taken, when the body reader says the
// client expects it.
constexpr std::string_view CONTINUE = "HTTP/1.1 100 Continue\r\n\r\n";
// What a closing connection still reads and drops: more than any client of ours sends after an
// answer (the rest of a body over the cap, say), far less than a flood.
constexpr std::uint64_t LINGER_BYTES = 4 << 20;

// Keeps one decimal only when it is not zero. A count of 2500 gives tenths 25 and "2.5 s", and a
// count of 30000 gives tenths 300 and "30 s". Anything finer than a tenth is dropped by the
// integer division.
std::string seconds(ServerSettings::Duration duration) {
  const auto tenths = duration.count() / 100;
  return std::to_string(tenths / 10) + (tenths % 10 != 0 ? "." + std::to_string(tenths % 10) : "") +
         " s";
}

}  // namespace

Connection::Connection(Transport transport, std::string client, const ServerSettings& settings,
                       Dispatch dispatch, Clock::time_point now)
    : transport_(std::move(transport)),
      client_(std::move(client)),
      settings_(settings),
      dispatch_(std::move(dispatch)) {
  // The handshake deadline counts from `now`, the moment the connection is made, not from the
  // first advance().
  enter(Phase::handshake, now);
}

// Every phase change goes through here, so each phase's clock starts fresh. For example, the head
// deadline of a keep-alive request starts only once the previous answer has been written.
void Connection::enter(Phase phase, Clock::time_point now) {
  phase_ = phase;
  switch (phase) {
    case Phase::handshake:
      deadline_ = now + settings_.handshake;
      break;
    case Phase::head:
      deadline_ = now + settings_.head;
      break;
    case Phase::body:
      deadline_ = now + settings_.body;
      break;
    case Phase::handling:
      deadline_ = now + settings_.handling;
      break;
    case Phase::writing:
      deadline_ = now + settings_.write_stall;
      break;
    case Phase::lingering:
      deadline_ = now + settings_.linger;
      break;
  }
}

// A step that returns nothing has changed the phase, and the loop runs the new phase at once. One
// readiness event can therefore carry a request from head through body, dispatch and writing. The
// loop stops only when the socket must be waited on, when the connection is done, or when the
// handler's answer is awaited.
Connection::Wait Connection::advance(Clock::time_point now) {
  for (;;) {
    Step step;
    switch (phase_) {
      case Phase::handshake:
        step = handshake(now);
        break;
      case Phase::head:
        step = read_head(now);
        break;
      case Phase::body:
        step = read_body(now);
        break;
      case Phase::handling:
        // No socket work belongs to this phase; the loop waits for answer() instead.
        return Wait::answer;
      case Phase::writing:
        step = write_answer(now);
        break;
      case Phase::lingering:
        step = linger();
        break;
    }
    if (step) return *step;
  }
}

// Only want_read and want_write keep the connection; any other status ends it.
Connection::Step Connection::wait_for(const Io& io) {
  if (io.status == Io::want_read) return Wait::readable;
  if (io.status == Io::want_write) return Wait::writable;
  return Wait::closed;
}

// Progress means the handshake is finished, so the head phase starts with its own deadline. A
// closed handshake is logged with the transport's reason.
Connection::Step Connection::handshake(Clock::time_point now) {
  const Io io = transport_.handshake();
  if (io.status == Io::progress) {
    enter(Phase::head, now);
    return std::nullopt;
  }
  if (io.status == Io::closed)
    log_line("TLS handshake with " + client_ + " failed: " + transport_.failure_reason());
  return wait_for(io);
}

// Appends at most READ_STEP bytes to in_. Returning nothing makes advance() rerun the phase, so
// the scanner or the body reader sees the new bytes. A close is logged only in the middle of a
// request. A keep-alive client that leaves between requests, with in_ empty, goes silently.
Connection::Step Connection::read_more() {
  char buffer[READ_STEP];
  const Io io = transport_.read(buffer, sizeof buffer);
  if (io.status == Io::progress) {
    in_.append(buffer, io.bytes);
    return std::nullopt;
  }
  if (io.status == Io::closed && (phase_ == Phase::body || !in_.empty())) {
    log_line("closed " + client_ + ": it left in the middle of a request (" +
             transport_.failure_reason() + ")");
  }
  return wait_for(io);
}

Connection::Step Connection::read_head(Clock::time_point now) {
  switch (scanner_.scan(in_)) {
    case HeadScanner::incomplete:
      return read_more();
    case HeadScanner::too_large:
      refuse(431, "request head over 16 KiB or 64 lines", now);
      return std::nullopt;
    case HeadScanner::complete:
      break;
  }
  // Set before parsing so that a refusal of a malformed head logs "-" and its time is measured
  // from this moment.
  started_ = now;
  request_line_ = "-";
  auto parsed = parse_request_head(std::string_view(in_).substr(0, scanner_.size()));
  // Only the head's bytes are removed, so body bytes, or a pipelined next request, stay at the
  // front of in_. A new scanner is put in place for the next head.
  in_.erase(0, scanner_.size());
  scanner_ = HeadScanner();
  if (const auto* malformed = std::get_if<MalformedHead>(&parsed)) {
    refuse(400, "malformed request head: " + std::string(malformed->reason), now);
    return std::nullopt;
  }
  head_ = std::move(std::get<RequestHead>(parsed));
  request_line_ = head_->method + " " + std::string(head_->path());
  // For a HEAD request, prepare() then sends no body and logs 0 body bytes.
  head_only_ = head_->method == "HEAD";
  // A refusal carries its own status, which is passed on unchanged.
  auto framing = BodyReader::for_head(*head_, settings_.body_cap);
  if (const auto* refusal = std::get_if<FramingRefusal>(&framing)) {
    refuse(refusal->status, "unreadable body framing: " + std::string(refusal->reason), now);
    return std::nullopt;
  }
  body_ = std::move(std::get<BodyReader>(framing));
  if (body_->expects_continue()) interim_ = CONTINUE;
  enter(Phase::body, now);
  return std::nullopt;
}

// The interim response is drained first, one write per pass. Each partial write returns nothing,
// so advance() comes back here until interim_ is empty. The reader then takes what it can from
// in_, and bytes past the body stay for the next request.
Connection::Step Connection::read_body(Clock::time_point now) {
  if (!interim_.empty()) {
    const Io io = transport_.write(interim_.data(), interim_.size());
    if (io.status != Io::progress) return wait_for(io);
    interim_.erase(0, io.bytes);
    return std::nullopt;
  }
  in_.erase(0, body_->feed(in_));
  switch (body_->state()) {
    case BodyReader::reading:
      return read_more();
    case BodyReader::complete:
      dispatch(false, now);
      break;
    case BodyReader::over_cap:
      // A body over the cap still goes to the handler, flagged and with an empty body.
      dispatch(true, now);
      break;
    case BodyReader::malformed:
      refuse(400, "malformed chunked body", now);
      break;
  }
  return std::nullopt;
}

// Over the cap, keep-alive is dropped, so the connection closes after the answer. With
// requests_per_connection at 100, the 100th request makes requests_ equal 100, and it is the last
// on the connection. The phase is handling before dispatch_ runs. An answer given at once
// therefore moves the connection straight to writing; otherwise advance() returns answer.
void Connection::dispatch(bool over_cap, Clock::time_point now) {
  Request request{client_, std::move(*head_), over_cap ? std::string() : std::move(body_->body()),
                  over_cap};
  ++requests_;
  keep_alive_ =
      !over_cap && request.head.keeps_alive() && requests_ < settings_.requests_per_connection;
  head_.reset();
  body_.reset();
  enter(Phase::handling, now);
  if (std::optional<Response> answer = dispatch_(request)) prepare(std::move(*answer), now);
}

// In the head phase, a too-large head has not yet set started_ or request_line_, which would still
// hold the previous request's values. Refusals always close the connection, and the reason text is
// sent even for a HEAD request.
void Connection::refuse(int status, std::string_view reason, Clock::time_point now) {
  if (phase_ == Phase::head) {
    started_ = now;
    request_line_ = "-";
  }
  log_line("refused " + client_ + " " + request_line_ + ": " + std::string(reason));
  keep_alive_ = false;
  head_only_ = false;
  prepare(text_response(status, std::string(reason) + "\n"), now);
}

Connection::Wait Connection::answer(Response response, Clock::time_point now) {
  // An answer that arrives in any other phase gets closed in return, and the event loop closes the
  // connection on that.
  if (phase_ != Phase::handling) return Wait::closed;
  prepare(std::move(response), now);
  return advance(now);
}

// status_ and body_bytes_ are kept for the log line. A body in memory is appended to out_ right
// after the head, so both go out in one series of writes. A file is sent after out_ by
// write_answer().
void Connection::prepare(Response response, Clock::time_point now) {
  status_ = response.status;
  out_ = response_head(response, keep_alive_);
  out_sent_ = 0;
  body_bytes_ = head_only_ ? 0 : response.body_length();
  if (!head_only_ && response.file) {
    file_ = std::move(response.file);
  } else if (!head_only_) {
    out_ += response.body;
  }
  enter(Phase::writing, now);
}

// Each write that makes progress pushes the deadline forward. write_stall therefore limits the
// time without progress, not the time of the whole answer.
Connection::Step Connection::write_answer(Clock::time_point now) {
  const auto gone = [&](const Io& io) {
    if (io.status == Io::closed)
      log_exchange(now, " (cut short: " + transport_.failure_reason() + ")");
    return wait_for(io);
  };
  while (out_sent_ < out_.size()) {
    const Io io = transport_.write(out_.data() + out_sent_, out_.size() - out_sent_);
    if (io.status != Io::progress) return gone(io);
    out_sent_ += io.bytes;
    deadline_ = now + settings_.write_stall;
  }
  // At most TURN_BUDGET bytes of the file go out per call. After that, writable is returned so
  // that other sockets get served, and the rest is sent on the next readiness. Subtracting at most
  // the remaining budget keeps it from wrapping below zero.
  for (std::uint64_t budget = TURN_BUDGET; file_ && file_->length > 0;) {
    if (budget == 0) return Wait::writable;
    const auto step = static_cast<std::size_t>(std::min(file_->length, budget));
    const Io io = transport_.send_file(file_->file.get(), file_->offset, step);
    if (io.status != Io::progress) return gone(io);
    file_->offset += io.bytes;
    file_->length -= io.bytes;
    budget -= std::min<std::uint64_t>(budget, io.bytes);
    deadline_ = now + settings_.write_stall;
  }
  file_.reset();
  out_.clear();
  log_exchange(now, "");
  // With keep-alive, the head phase starts at once, and a pipelined request already in in_ is read
  // in this same advance().
  if (keep_alive_) {
    enter(Phase::head, now);
  } else {
    // Ends the sending side, so the client sees the end of the answer while its bytes are still
    // read.
    transport_.shut_down_writing();
    enter(Phase::lingering, now);
  }
  return std::nullopt;
}

// Drops up to TURN_BUDGET bytes per call. discarded_ adds up over calls, so the LINGER_BYTES limit
// holds for the whole linger. Any status other than progress or want_read ends the connection.
Connection::Step Connection::linger() {
  for (std::uint64_t budget = TURN_BUDGET; budget > 0;) {
    const Io io = transport_.discard();
    if (io.status != Io::progress)
      return io.status == Io::want_read ? Wait::readable : Wait::closed;
    budget -= std::min<std::uint64_t>(budget, io.bytes);
    discarded_ += io.bytes;
    if (discarded_ > LINGER_BYTES) return Wait::closed;  // a client that keeps sending is cut off
  }
  return Wait::readable;
}

// The time is measured from started_, which is set when the request head was complete.
void Connection::log_exchange(Clock::time_point now, std::string_view note) const {
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(now - started_).count();
  log_line(client_ + " " + request_line_ + " " + std::to_string(status_) + " " +
           std::to_string(body_bytes_) + " bytes " + std::to_string(milliseconds) + " ms" +
           std::string(note));
}

void Connection::log_departure(Clock::time_point now) const {
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(now - started_).count();
  log_line(client_ + " " + request_line_ + " left after " + std::to_string(milliseconds) +
           " ms, before its answer");
}

// Reports nothing until the deadline has passed. An empty reason means the connection is closed
// without a log line: a connection idle after at least one request with nothing buffered, or the
// end of lingering.
std::optional<std::string> Connection::overdue(Clock::time_point now) const {
  if (now < deadline_) return std::nullopt;
  switch (phase_) {
    case Phase::handshake:
      return "no TLS handshake within " + seconds(settings_.handshake);
    case Phase::head:
      if (!in_.empty()) return "request head not complete within " + seconds(settings_.head);
      if (requests_ == 0) return "no request within " + seconds(settings_.head);
      return "";  // idle after its requests, as keep-alive connections are
    case Phase::body:
      return "request body not complete within " + seconds(settings_.body);
    case Phase::handling:
      return "no answer within " + seconds(settings_.handling);
    case Phase::writing:
      return "the client took none of the answer for " + seconds(settings_.write_stall);
    case Phase::lingering:
      return "";
  }
  return "";
}

}  // namespace http_server
