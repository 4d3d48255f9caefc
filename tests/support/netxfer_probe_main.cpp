// Loads the HTTP cores this program carries, as the gateway does at start,
// creates one component of each kind, unloads, and prints what it saw:
//   memory files: N         (cores held in anonymous memory files)
//   mapped cores: N         (cores mapped into the process)
//   HTTPS entry points: 7   (non-null entry points, 0 to 7)
//   TnxsHTTPS: created      (or the exception's message)
// once after loading and once after unloading; and after loading
//   embedded pages resident: N   (program pages wholly inside the images)
//   embedded images intact: N    (images equal to the cores' files in the
//                                 build directory given as the argument)
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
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

// Counts the pages wholly inside `image` that are mapped in (bit 63 of their
// /proc/self/pagemap entries).
int ResidentPages(std::span<const unsigned char> image) {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(image.data()) + page - 1) / page;
  const uintptr_t end = (reinterpret_cast<uintptr_t>(image.data()) + image.size()) / page;
  int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  int resident = 0;
  for (uintptr_t at = begin; at < end; ++at) {
    uint64_t entry = 0;
    if (pread(fd, &entry, sizeof entry, static_cast<off_t>(at * sizeof entry)) != sizeof entry) resident = -1;
    if (resident >= 0 && (entry >> 63) != 0) ++resident;
  }
  close(fd);
  return resident;
}

bool Intact(std::span<const unsigned char> image, const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return !image.empty() && bytes.size() == image.size() &&
         std::equal(bytes.begin(), bytes.end(), reinterpret_cast<const char*>(image.data()));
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

int main(int argc, char** argv) {
  using vltg::platform::EmbeddedHttpImage;
  using vltg::platform::EmbeddedHttpsImage;
  vltg::platform::LoadNetXferCores();
  Report();
  std::printf("embedded pages resident: %d\n",
              ResidentPages(EmbeddedHttpsImage()) + ResidentPages(EmbeddedHttpImage()));
  const std::string images = std::string(argc > 1 ? argv[1] : ".") + "/platform/netxfer/embedded/libvltg_netxfer_";
  std::printf("embedded images intact: %d\n",
              Intact(EmbeddedHttpsImage(), images + "https.so") + Intact(EmbeddedHttpImage(), images + "http.so"));
  vltg::platform::UnloadNetXferCores();
  Report();
  return 0;
}
