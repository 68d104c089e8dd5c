/*
 * Carries bytes between sway's socket and the window reader. Pump asks for the tree when half a
 * second has passed, sends what is queued, reads until the socket is empty and raises changes_
 * when the reader reports a change. An error or a closed stream ends in Drop, after which Pump and
 * Send return at once.
 */
#include "desktop/wayland/sway_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace desktop {
namespace {

// How often the tree is asked for again, whatever sway said.
constexpr auto kTreePeriod = std::chrono::milliseconds(500);

}  // namespace

std::unique_ptr<SwaySocket> SwaySocket::Connect(const std::string& path, std::string* error) {
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // The terminating zero must fit too, so a path exactly as long as sun_path is refused.
  if (path.size() >= sizeof(address.sun_path)) {
    *error = "the sway socket's path is too long: " + path;
    return nullptr;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    *error = "cannot connect to sway's socket " + path + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return nullptr;
  }
  // Set only after connect, which may therefore wait; from here on a full or empty socket gives
  // EAGAIN instead.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  return std::unique_ptr<SwaySocket>(new SwaySocket(fd));
}

SwaySocket::SwaySocket(int fd) : fd_(fd), lastTree_(std::chrono::steady_clock::now()) {
  unsent_ = windows_.Greeting();
}

SwaySocket::~SwaySocket() {
  Drop();
}

void SwaySocket::Drop() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void SwaySocket::Pump() {
  if (fd_ < 0) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - lastTree_ >= kTreePeriod) {
    windows_.AskTree();
    lastTree_ = now;
  }
  Send();
  char chunk[65536];
  while (fd_ >= 0) {
    const ssize_t got = recv(fd_, chunk, sizeof(chunk), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) break;
    // Zero bytes mean that the peer closed the stream. Drop sets fd_ to -1, which ends the loop.
    if (got <= 0 || !windows_.Feed({chunk, static_cast<size_t>(got)})) Drop();
  }
  if (windows_.TakeChanged()) ++changes_;
}

void SwaySocket::Send() {
  if (fd_ < 0) return;
  unsent_ += windows_.TakeOutgoing();
  while (!unsent_.empty()) {
    const ssize_t sent = send(fd_, unsent_.data(), unsent_.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN) Drop();
      break;
    }
    // A send may take only part of the text; the rest stays in front, so that the messages go out
    // whole and in order.
    unsent_.erase(0, static_cast<size_t>(sent));
  }
}

}  // namespace desktop
