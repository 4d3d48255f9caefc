// Loads the HTTP cores this program carries, as the gateway does at start,
// creates one component of each kind, unloads, and prints what it saw:
//   memory files: N         (cores held in anonymous memory files)
//   mapped cores: N         (cores mapped into the process)
//   HTTPS entry points: 7   (non-null entry points, 0 to 7)
//   TnxsHTTPS: created      (or the exception's message)
// once after loading and once after unloading; after loading also
//   embedded pages resident: 0   (program pages wholly inside the images)
// and last, after loading once more,
//   loaded again: 14             (non-null entry points of both cores)
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <span>
#include <string>

#include "gateway/wctp/nx_http.h"
#include "gateway/wctp/nxs_https.h"
#include "platform/netxfer/netxfer_library.h"

namespace {

int MemoryFiles() {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  while (dirent* entry = readdir(dir)) {
    char target[256] = {};
    std::string path = std::string("/proc/self/fd/") + entry->d_name;
    if (readlink(path.c_str(), target, sizeof target - 1) > 0 && std::string(target).rfind("/memfd:", 0) == 0) {
      ++count;
    }
  }
  closedir(dir);
  return count;
}

int MappedCores() {
  std::set<std::string> cores;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    size_t at = line.find("/memfd:vltg-");
    if (at != std::string::npos) cores.insert(line.substr(at));
  }
  return static_cast<int>(cores.size());
}

int EntryPoints(const vltg::platform::NetXferLibrary& l) {
  return (l.Create != nullptr) + (l.Destroy != nullptr) + (l.Set != nullptr) + (l.Get != nullptr) +
         (l.GetLastError != nullptr) + (l.CheckIndex != nullptr) + (l.Do != nullptr);
}

template <class Component>
std::string TryCreate() {
  try {
    Component component;
    return "created";
  } catch (const vltg::Exception& e) {
    return e.what();
  }
}

// Pages wholly inside `image` that are mapped in (bit 63 of /proc/self/pagemap).
int ResidentPages(std::span<const unsigned char> image) {
  const uintptr_t page = sysconf(_SC_PAGESIZE), at = reinterpret_cast<uintptr_t>(image.data());
  int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC), resident = 0;
  for (uintptr_t n = (at + page - 1) / page; n < (at + image.size()) / page; ++n) {
    uint64_t entry = 0;
    resident += pread(fd, &entry, sizeof entry, static_cast<off_t>(n * sizeof entry)) == sizeof entry
                    ? static_cast<int>(entry >> 63) : 1000;  // unreadable: far from none
  }
  close(fd);
  return resident;
}

void Report() {
  std::printf("memory files: %d\n", MemoryFiles());
  std::printf("mapped cores: %d\n", MappedCores());
  std::printf("HTTPS entry points: %d\n", EntryPoints(vltg::platform::HttpsLibrary()));
  std::printf("HTTP entry points: %d\n", EntryPoints(vltg::platform::HttpLibrary()));
  std::printf("TnxsHTTPS: %s\n", TryCreate<vltg::TnxsHTTPS>().c_str());
  std::printf("TnxHTTP: %s\n", TryCreate<vltg::TnxHTTP>().c_str());
}

}  // namespace

int main() {
  using namespace vltg::platform;
  LoadNetXferCores();
  Report();
  std::printf("embedded pages resident: %d\n",
              ResidentPages(EmbeddedHttpsImage()) + ResidentPages(EmbeddedHttpImage()));
  UnloadNetXferCores();
  Report();
  LoadNetXferCores();  // reads the images again, which come back from the program file
  std::printf("loaded again: %d\n", EntryPoints(HttpsLibrary()) + EntryPoints(HttpLibrary()));
  UnloadNetXferCores();
  return 0;
}
