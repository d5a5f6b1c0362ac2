/*
 * Helpers on socket descriptors. listen_on() resolves an address and tries each result until one
 * binds and listens. The others read a socket's local port, whether it is on loopback, whether it
 * is a listening stream socket, and an address as text.
 */
#include "http_server/listening_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace http_server {
namespace {

constexpr int BACKLOG = 511;

struct AddressInfoFree {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

bool local_address(int fd, sockaddr_storage& address) {
  socklen_t size = sizeof address;
  return ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
}

}  // namespace

// "localhost" is replaced by IPv4 loopback. `error` collects each failed candidate's reason, so
// two failures give "cannot listen on host:port: reason1: reason2". It is cleared when a socket
// succeeds.
UniqueFd listen_on(const std::string& address, int port, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  const std::string host = address == "localhost" ? "127.0.0.1" : address;
  addrinfo* found = nullptr;
  if (const int status = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
      status != 0) {
    error = "cannot resolve " + address + ": " + gai_strerror(status);
    return {};
  }
  const std::unique_ptr<addrinfo, AddressInfoFree> list(found);
  error = "cannot listen on " + address + ":" + std::to_string(port);
  for (const addrinfo* candidate = list.get(); candidate != nullptr;
       candidate = candidate->ai_next) {
    UniqueFd fd(::socket(candidate->ai_family,
                         candidate->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                         candidate->ai_protocol));
    if (!fd) continue;
    const int on = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // An IPv6 socket takes only IPv6, so it leaves IPv4 traffic to any IPv4 socket on the same
    // port.
    if (candidate->ai_family == AF_INET6)
      ::setsockopt(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    if (::bind(fd.get(), candidate->ai_addr, candidate->ai_addrlen) == 0 &&
        ::listen(fd.get(), BACKLOG) == 0) {
      error.clear();
      return fd;
    }
    error += std::string(": ") + std::strerror(errno);
  }
  return {};
}

// Returns -1 when the address cannot be read or belongs to another family.
int local_port(int fd) {
  sockaddr_storage address{};
  if (!local_address(fd, address)) return -1;
  if (address.ss_family == AF_INET)
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  if (address.ss_family == AF_INET6)
    return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  return -1;
}

bool is_loopback(int fd) {
  sockaddr_storage address{};
  if (!local_address(fd, address)) return false;
  if (address.ss_family == AF_INET) {
    return (ntohl(reinterpret_cast<const sockaddr_in&>(address).sin_addr.s_addr) >> 24) == 127;
  }
  if (address.ss_family != AF_INET6) return false;
  const in6_addr& v6 = reinterpret_cast<const sockaddr_in6&>(address).sin6_addr;
  // In a v4-mapped address, byte 12 is the first byte of the IPv4 address.
  return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
}

bool is_listening_stream(int fd) {
  int type = 0;
  int listening = 0;
  socklen_t size = sizeof type;
  if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM) return false;
  size = sizeof listening;
  return ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening != 0;
}

std::string address_text(const sockaddr_storage& address) {
  // "?" stays when the family is neither IPv4 nor IPv6.
  char text[INET6_ADDRSTRLEN] = "?";
  if (address.ss_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text,
                sizeof text);
  } else if (address.ss_family == AF_INET6) {
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text,
                sizeof text);
  }
  return text;
}

}  // namespace http_server
