// Loaded into the program under test (LD_PRELOAD, inherited by the
// engine's processes): every name the program asks this machine's resolver
// for is written to the file named by LUMRA_NAME_WATCH_LOG, one line
// "<pid>\t<process name>\t<name>". Addresses given as numbers and the
// machine's own names are not lookups and are not written.
//
// Names under ".test" stand for sites served on this machine: they resolve
// to 127.0.0.1, as a site's name would resolve on a network, so a request
// that goes around the route reaches the test's site and is seen there.
// Under a route that resolves names at its far end, any line at all is a
// name that left the machine around the route.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using GetAddrInfo = int (*)(const char*, const char*, const addrinfo*, addrinfo**);

GetAddrInfo real_getaddrinfo() {
  static GetAddrInfo real = reinterpret_cast<GetAddrInfo>(dlsym(RTLD_NEXT, "getaddrinfo"));
  return real;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

bool is_number_address(const char* node) {
  unsigned char buffer[sizeof(in6_addr)];
  return inet_pton(AF_INET, node, buffer) == 1 || inet_pton(AF_INET6, node, buffer) == 1;
}

bool is_own_machine(const std::string& name) {
  return name.empty() || name == "localhost" || name.ends_with(".localhost") || name == "localhost.localdomain";
}

std::string process_name() {
  char buffer[64] = {};
  const int fd = ::open("/proc/self/comm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "?";
  const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  std::string name(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
  return name;
}

// One write per line, so lines of several processes never mix.
void record(const char* node) {
  const char* path = std::getenv("LUMRA_NAME_WATCH_LOG");
  if (path == nullptr || *path == '\0') return;
  const std::string line = std::to_string(::getpid()) + "\t" + process_name() + "\t" + node + "\n";
  const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  (void)!::write(fd, line.data(), line.size());
  ::close(fd);
}

}  // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result) {
  const GetAddrInfo real = real_getaddrinfo();
  if (real == nullptr) return EAI_SYSTEM;
  if (node == nullptr || is_number_address(node)) return real(node, service, hints, result);
  const std::string name = lower(node);
  if (is_own_machine(name)) return real(node, service, hints, result);
  record(node);
  if (!name.ends_with(".test")) return real(node, service, hints, result);
  if (hints != nullptr && hints->ai_family == AF_INET6) return EAI_NONAME;
  addrinfo v4{};
  if (hints != nullptr) v4 = *hints;
  v4.ai_family = AF_INET;
  v4.ai_flags = (v4.ai_flags & ~(AI_CANONNAME | AI_ADDRCONFIG)) | AI_NUMERICHOST;
  return real("127.0.0.1", service, &v4, result);
}
