/*
 * Runs one epoll loop over the reply mailbox, the listening sockets and the connections, each
 * registered with a 64-bit tag. The tags are 0 for the mailbox, the listener's index plus one for
 * each listener, and numbers from FIRST_CONNECTION up for connections. Readiness on a connection
 * calls advance(), and update() then re-registers the socket for what the connection awaits, or
 * closes it. Answers given later come in through the mailbox and reach answer(). Every
 * SWEEP_EVERY, sweep() closes late connections, resumes accepting, and checks the idle exit.
 * per_client_ counts open connections per address; admit() raises the count and close() lowers it.
 */
#include "http_server/http_server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <thread>

#include "http_server/listening_socket.h"
#include "http_server/log.h"

namespace http_server {
namespace {

// epoll tags: the mailbox, then one per listener, then connections.
constexpr std::uint64_t MAILBOX_TAG = 0;
// Connection ids start at 65536. run() tells listener tags apart by comparing the tag with
// listeners_.size().
constexpr std::uint64_t FIRST_CONNECTION = 1 << 16;
// Also the epoll_wait timeout, so sweeps go on when no events arrive.
constexpr std::chrono::milliseconds SWEEP_EVERY{100};
// Caps the accepts per listener readiness. Without EPOLLET, connections still pending make the
// listener ready again on the next wait.
constexpr int ACCEPTS_PER_TURN = 64;

std::uint32_t events_for(Connection::Wait wait) {
  switch (wait) {
    case Connection::Wait::readable:
      return EPOLLIN;
    case Connection::Wait::writable:
      return EPOLLOUT;
    case Connection::Wait::answer:
      return EPOLLRDHUP;  // nothing from the socket but the client's leaving
    default:
      return 0;
  }
}

}  // namespace

// The epoll descriptor is made first and handed to the server. The mailbox is checked because its
// own setup can fail, and only then are the mailbox and the listeners registered.
std::unique_ptr<HttpServer> HttpServer::create(std::vector<Listener> listeners,
                                               const ServerSettings& settings, std::string& error) {
  UniqueFd epoll(::epoll_create1(EPOLL_CLOEXEC));
  if (!epoll) {
    error = std::string("epoll: ") + std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<HttpServer> server(
      new HttpServer(std::move(listeners), settings, std::move(epoll)));
  if (!server->mailbox_->ok()) {
    error = std::string("eventfd: ") + std::strerror(errno);
    return nullptr;
  }
  server->watch(server->mailbox_->fd(), MAILBOX_TAG, EPOLLIN, EPOLL_CTL_ADD);
  server->watch_listeners(EPOLL_CTL_ADD);
  return server;
}

HttpServer::HttpServer(std::vector<Listener> listeners, const ServerSettings& settings,
                       UniqueFd epoll)
    : listeners_(std::move(listeners)),
      settings_(settings),
      epoll_(std::move(epoll)),
      mailbox_(std::make_shared<ReplyMailbox>()),
      next_id_(FIRST_CONNECTION) {
  // A client that hangs up while TLS writes to it must not end the process.
  ::signal(SIGPIPE, SIG_IGN);
}

HttpServer::~HttpServer() = default;

// The tag travels in data.u64, so events are matched to their source by tag rather than by
// descriptor.
void HttpServer::watch(int fd, std::uint64_t tag, std::uint32_t events, int operation) {
  epoll_event event{};
  event.events = events;
  event.data.u64 = tag;
  ::epoll_ctl(epoll_.get(), operation, fd, &event);
}

void HttpServer::watch_listeners(int operation) {
  for (std::size_t i = 0; i < listeners_.size(); ++i)
    watch(listeners_[i].socket.get(), i + 1, EPOLLIN, operation);
}

void HttpServer::stop() {
  stopping_ = true;
  // Wakes epoll_wait, so the loop sees stopping_ without waiting for the timeout.
  mailbox_->wake();
}

void HttpServer::run() {
  epoll_event events[64];
  mailbox_->set_loop_thread(std::this_thread::get_id());
  Clock::time_point next_sweep = Clock::now() + SWEEP_EVERY;
  idle_since_ = Clock::now();
  while (!stopping_) {
    const int count = ::epoll_wait(epoll_.get(), events, 64, static_cast<int>(SWEEP_EVERY.count()));
    const Clock::time_point now = Clock::now();
    for (int i = 0; i < count; ++i) {
      const std::uint64_t tag = events[i].data.u64;
      if (tag == MAILBOX_TAG) {
        deliver_answers(now);
      } else if (tag <= listeners_.size()) {
        accept_from(tag - 1, now);
      } else if (const auto it = connections_.find(tag); it != connections_.end()) {
        // A client that hangs up while its answer is being made will not read it.
        const bool hung_up = it->second.events == EPOLLRDHUP &&
                             (events[i].events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0;
        // A hang-up counts only while the socket is watched for EPOLLRDHUP alone, that is, while
        // the answer is awaited. The connection is then closed without calling advance().
        if (hung_up) it->second.connection->log_departure(now);
        update(tag, hung_up ? Connection::Wait::closed : it->second.connection->advance(now));
      }
    }
    if (now >= next_sweep) {
      sweep(now);
      next_sweep = now + SWEEP_EVERY;
    }
  }
  // On leaving, every connection is taken off epoll and destroyed.
  for (auto& [id, open] : connections_)
    ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, open.connection->fd(), nullptr);
  connections_.clear();
  per_client_.clear();
}

void HttpServer::accept_from(std::size_t listener, Clock::time_point now) {
  for (int i = 0; i < ACCEPTS_PER_TURN; ++i) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    UniqueFd socket(::accept4(listeners_[listener].socket.get(),
                              reinterpret_cast<sockaddr*>(&address), &size,
                              SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!socket) {
      // These retries count toward the ACCEPTS_PER_TURN limit.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // The listeners are taken off epoll, since their readiness would otherwise wake the loop at
      // once, again and again. The next sweep puts them back.
      if (errno == EMFILE || errno == ENFILE) {
        log_line("out of file descriptors: accepting again in a moment");
        watch_listeners(EPOLL_CTL_DEL);
        accepting_paused_ = true;
      }
      return;
    }
    admit(std::move(socket), address_text(address), listener, now);
  }
}

void HttpServer::admit(UniqueFd socket, const std::string& client, std::size_t listener,
                       Clock::time_point now) {
  // Creates a count of zero for a new address. A refusal erases it again at the end, so no empty
  // entries are left behind.
  std::size_t& from_client = per_client_[client];
  if (connections_.size() >= settings_.max_connections) {
    log_line("refused " + client + ": " + std::to_string(connections_.size()) +
             " connections are open");
  } else if (from_client >= settings_.connections_per_client) {
    log_line("refused " + client + ": " + std::to_string(from_client) +
             " connections from this address are open");
  } else {
    const int on = 1;
    ::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const Listener& source = listeners_[listener];
    Transport transport = source.tls != nullptr ? Transport::tls(std::move(socket), source.tls)
                                                : Transport::plain(std::move(socket));
    const std::uint64_t id = next_id_++;
    // The lambda keeps the mailbox, a reference to the listener's handler, and the connection's
    // id. take_for() returns the answer if the handler replied during the call.
    auto dispatch = [mailbox = mailbox_, &handler = source.handler, id](Request& request) {
      try {
        handler(request, Reply(mailbox, id));
      } catch (const std::exception& e) {  // the unanswered Reply has answered 500 on its way out
        log_line(request.client + " " + request.head.method + " " +
                 std::string(request.head.path()) + ": " + e.what());
      }
      return mailbox->take_for(id);  // an answer from the store, given at once
    };
    auto connection = std::make_unique<Connection>(std::move(transport), client, settings_,
                                                   std::move(dispatch), now);
    // Registered for reading first; the first advance() then decides what to watch.
    watch(connection->fd(), id, EPOLLIN, EPOLL_CTL_ADD);
    ++from_client;
    Connection& added =
        *connections_.emplace(id, Open{std::move(connection), EPOLLIN}).first->second.connection;
    update(id, added.advance(now));
    return;
  }
  if (from_client == 0) per_client_.erase(client);
}

// epoll_ctl is called only when the watched events change. A connection that is already gone is
// ignored.
void HttpServer::update(std::uint64_t id, Connection::Wait wait) {
  const auto it = connections_.find(id);
  if (it == connections_.end()) return;
  if (wait == Connection::Wait::closed) return close(id);
  const std::uint32_t events = events_for(wait);
  if (events != it->second.events) {
    watch(it->second.connection->fd(), id, events, EPOLL_CTL_MOD);
    it->second.events = events;
  }
}

void HttpServer::close(std::uint64_t id) {
  const auto it = connections_.find(id);
  if (it == connections_.end()) return;
  ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, it->second.connection->fd(), nullptr);
  const auto counted = per_client_.find(it->second.connection->client());
  // The address entry is removed when its last connection closes.
  if (counted != per_client_.end() && --counted->second == 0) per_client_.erase(counted);
  connections_.erase(it);
}

void HttpServer::deliver_answers(Clock::time_point now) {
  // Answers for connections closed in the meantime are dropped.
  for (auto& [id, response] : mailbox_->take()) {
    const auto it = connections_.find(id);
    if (it != connections_.end())
      update(id, it->second.connection->answer(std::move(response), now));
  }
}

// Late ids are gathered first and closed after the loop, because close() erases from the map being
// walked. idle_since_ moves forward while any connection is open. An exit_when_idle of zero turns
// off the idle exit.
void HttpServer::sweep(Clock::time_point now) {
  std::vector<std::uint64_t> late;
  for (const auto& [id, open] : connections_) {
    if (const std::optional<std::string> reason = open.connection->overdue(now)) {
      if (!reason->empty()) log_line("closed " + open.connection->client() + ": " + *reason);
      late.push_back(id);
    }
  }
  for (const std::uint64_t id : late) close(id);
  if (accepting_paused_) {
    accepting_paused_ = false;
    watch_listeners(EPOLL_CTL_ADD);
  }
  if (!connections_.empty()) idle_since_ = now;
  if (settings_.exit_when_idle.count() > 0 && now - idle_since_ >= settings_.exit_when_idle) {
    log_line("no connection for " + std::to_string(settings_.exit_when_idle.count() / 1000) +
             " s: stopping");
    stopping_ = true;
  }
}

}  // namespace http_server
