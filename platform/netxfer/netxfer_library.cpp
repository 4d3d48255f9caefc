#include "platform/netxfer/netxfer_library.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// The core images the program carries; each pair is defined only in a program
// built with that core embedded (vltg_embed_netxfer_cores), else both are null.
// Each image fills pages of the program's read-only data of its own.
extern "C" {
extern const unsigned char vltg_core_NXSSL6_HTTPS_DTA[] __attribute__((weak));
extern const unsigned char vltg_core_NXSSL6_HTTPS_DTA_end[] __attribute__((weak));
extern const unsigned char vltg_core_NETXFER6_HTTP_DTA[] __attribute__((weak));
extern const unsigned char vltg_core_NETXFER6_HTTP_DTA_end[] __attribute__((weak));
}

namespace vltg::platform {
namespace {

std::span<const unsigned char> Embedded(const unsigned char* begin, const unsigned char* end) {
  if (begin == nullptr || end == nullptr || end <= begin) return {};
  return {begin, static_cast<size_t>(end - begin)};
}

// Gives back the program's pages that lie wholly inside an embedded image. They
// are read-only pages of the program file's own mapping, never written, so they
// hold nothing but the file's bytes and come back from the file if read again
// (which the program does not do: it loads each core once). The hint of random
// reads comes first because it gives these pages a mapping of their own: the
// kernel serves a fault by mapping in whole page-cache folios and neighbouring
// pages, but only within the faulting mapping, so reading other data of the
// program then never maps an image back in.
void ReleaseEmbeddedPages(std::span<const unsigned char> image) {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(image.data()) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(image.data()) + image.size()) & ~(page - 1);
  if (end <= begin) return;
  madvise(reinterpret_cast<void*>(begin), end - begin, MADV_RANDOM);
  madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

bool WriteAll(int fd, std::span<const unsigned char> bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes = bytes.subspan(static_cast<size_t>(written));
  }
  return true;
}

void* Open(const std::string& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }

// The name the dynamic linker and a debugger know a memory file by:
// /proc/<pid>/fd/N, with the process number as /proc counts it. Not
// /proc/self/fd/N: a debugger reading the process's modules would open its own
// descriptor N. Empty without /proc.
std::string MemoryFilePath(int fd) {
  char self[32] = {};
  if (readlink("/proc/self", self, sizeof self - 1) <= 0) return {};
  return std::string("/proc/") + self + "/fd/" + std::to_string(fd);
}

// Loads the image from an anonymous memory file, which the dynamic linker opens
// by its /proc name. Null where memory files are missing or may not hold code
// (vm.memfd_noexec), or /proc is not mounted.
void* LoadFromMemoryFile(std::span<const unsigned char> image, const std::string& name, int& memoryFile) {
#ifdef MFD_EXEC
  int fd = memfd_create(name.c_str(), MFD_CLOEXEC | MFD_EXEC);
  if (fd < 0 && errno == EINVAL) fd = memfd_create(name.c_str(), MFD_CLOEXEC);  // a kernel without the flag
#else
  int fd = memfd_create(name.c_str(), MFD_CLOEXEC);
#endif
  if (fd < 0) return nullptr;
  // The file stays open while the module is loaded: the dynamic linker knows the
  // module by its /proc path, which must not name another core meanwhile.
  const std::string path = MemoryFilePath(fd);
  void* module = !path.empty() && WriteAll(fd, image) ? Open(path) : nullptr;
  if (module == nullptr) {
    close(fd);
    return nullptr;
  }
  memoryFile = fd;
  return module;
}

// Where a temporary core may go, in order: the process's temporary directory
// ($TMPDIR, else /tmp), then /var/tmp, which stays executable on many systems
// that mount /tmp noexec.
std::vector<std::string> TemporaryDirectories() {
  const char* tmpdir = std::getenv("TMPDIR");
  std::vector<std::string> dirs{tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp"};
  if (dirs[0] != "/var/tmp") dirs.push_back("/var/tmp");
  return dirs;
}

// A directory where no other account can put its own file in place of ours
// between our write and the dynamic linker's open: it belongs to us or to
// root, and only its owner may write there or it is sticky.
bool IsPrivateEnough(const std::string& dir) {
  struct stat st;
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_uid == 0 || st.st_uid == geteuid()) &&
         ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0);
}

// Loads the image from a private temporary file (mode 0600, close-on-exec),
// removed once the dynamic linker has tried it, loaded or not.
//
// The dynamic linker takes a new file for a module it holds when the name or
// the file (device and inode) is the same. The file cannot be: while a module
// is mapped, even left resident by an unload, its removed file lives on and no
// new file gets its inode. The name could: a removed name is free for
// mkstemp again. So each name carries a number that no other load of this
// process uses, and a later core never meets a resident module by name.
void* LoadFromTemporaryFile(std::span<const unsigned char> image, const std::string& name) {
  static std::atomic<unsigned> loads{0};
  for (const std::string& dir : TemporaryDirectories()) {
    if (!IsPrivateEnough(dir)) continue;
    std::string path = dir + "/" + name + "-" + std::to_string(++loads) + "-XXXXXX";
    int fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) continue;
    const bool written = WriteAll(fd, image);
    close(fd);
    void* module = written ? Open(path) : nullptr;
    unlink(path.c_str());
    if (module != nullptr) return module;
  }
  return nullptr;
}

template <class Fn>
void Resolve(void* module, const std::string& prefix, const char* name, Fn& entry) {
  entry = reinterpret_cast<Fn>(dlsym(module, (prefix + name).c_str()));
}

}  // namespace

NetXferLibrary& HttpsLibrary() {
  static NetXferLibrary library;
  return library;
}

NetXferLibrary& HttpLibrary() {
  static NetXferLibrary library;
  return library;
}

std::span<const unsigned char> EmbeddedHttpsImage() {
  return Embedded(vltg_core_NXSSL6_HTTPS_DTA, vltg_core_NXSSL6_HTTPS_DTA_end);
}

std::span<const unsigned char> EmbeddedHttpImage() {
  return Embedded(vltg_core_NETXFER6_HTTP_DTA, vltg_core_NETXFER6_HTTP_DTA_end);
}

void LoadNetXferImage(NetXferLibrary& library, std::span<const unsigned char> image, const char* prefix,
                      NetXferImageSource source) {
  UnloadNetXferImage(library);
  library = NetXferLibrary{};
  if (image.empty()) return;

  const std::string name = std::string("vltg-") + prefix + "core";
  int memoryFile = -1;
  void* module = source == NetXferImageSource::kMemoryFileFirst ? LoadFromMemoryFile(image, name, memoryFile)
                                                                : nullptr;
  if (module == nullptr) module = LoadFromTemporaryFile(image, name);
  if (module == nullptr) return;
  library.module = module;
  library.memoryFile = memoryFile;
  Resolve(module, prefix, "Create", library.Create);
  Resolve(module, prefix, "Destroy", library.Destroy);
  Resolve(module, prefix, "Set", library.Set);
  Resolve(module, prefix, "Get", library.Get);
  Resolve(module, prefix, "GetLastError", library.GetLastError);
  Resolve(module, prefix, "CheckIndex", library.CheckIndex);
  Resolve(module, prefix, "Do", library.Do);
}

void UnloadNetXferImage(NetXferLibrary& library) {
  if (library.module == nullptr) return;
  void* module = library.module;
  int memoryFile = library.memoryFile;
  library = NetXferLibrary{};  // entry points null before the module goes
  dlclose(module);
  if (memoryFile < 0) return;  // a temporary file's name is never used again
  // A module that stays resident keeps its /proc name: its memory file then
  // stays open too, so that the name never comes to mean another core.
  const std::string path = MemoryFilePath(memoryFile);
  if (path.empty()) return;  // cannot tell: kept open
  if (void* resident = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
    dlclose(resident);
    return;
  }
  close(memoryFile);
}

void LoadHttpsLibrary() {
  LoadNetXferImage(HttpsLibrary(), EmbeddedHttpsImage(), "HTTPS_");
  ReleaseEmbeddedPages(EmbeddedHttpsImage());
}

void LoadHttpLibrary() {
  LoadNetXferImage(HttpLibrary(), EmbeddedHttpImage(), "HTTP_");
  ReleaseEmbeddedPages(EmbeddedHttpImage());
}

void UnloadHttpLibrary() { UnloadNetXferImage(HttpLibrary()); }
void UnloadHttpsLibrary() { UnloadNetXferImage(HttpsLibrary()); }

void LoadNetXferCores() {
  LoadHttpsLibrary();
  LoadHttpLibrary();
}

void UnloadNetXferCores() {
  UnloadHttpLibrary();
  UnloadHttpsLibrary();
}

}  // namespace vltg::platform
