// Loading the HTTP cores from memory, or through a temporary file: what a
// good, a broken and a foreign image leave in a library record.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/netxfer/netxfer_library.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace vltg::platform {
namespace {

// Reads the built core file whole into bytes; a file that is missing or unreadable gives an empty
// vector, which the first test rejects before loading.
std::vector<unsigned char> CoreImage(const std::string& core) {
  std::ifstream file(std::string(VLTG_BINARY_DIR) + "/platform/netxfer/libvltg_netxfer_" + core + ".so",
                     std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Adds one for each of the seven entry points that is non-null, so 7 means every one resolved and
// 0 means none did.
int Resolved(const NetXferLibrary& l) {
  return (l.Create != nullptr) + (l.Destroy != nullptr) + (l.Set != nullptr) + (l.Get != nullptr) +
         (l.GetLastError != nullptr) + (l.CheckIndex != nullptr) + (l.Do != nullptr);
}

// fcntl with F_GETFD fails with -1 on a descriptor that is not open, so this checks whether
// unloading closed the memory file.
bool IsOpen(int fd) { return fd >= 0 && fcntl(fd, F_GETFD) != -1; }

// readlink appends no terminating zero, so it reads at most one byte less than the zeroed buffer;
// a failed read gives an empty string.
std::string Target(int fd) {
  char target[256] = {};
  return readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1) > 0 ? target : "";
}

TEST(NetXferLibrary, LoadsACoreFromAMemoryFileAndUnloadsItCompletely) {
  std::vector<unsigned char> image = CoreImage("https");
  ASSERT_FALSE(image.empty());
  NetXferLibrary library;
  LoadNetXferImage(library, image, "HTTPS_");
  ASSERT_NE(library.module, nullptr);
  EXPECT_EQ(Resolved(library), 7);
  // A descriptor from memfd_create links to a name beginning "/memfd:", so the image was loaded
  // from memory and not from a file on disk.
  EXPECT_EQ(Target(library.memoryFile).rfind("/memfd:", 0), 0u) << Target(library.memoryFile);

  NxInt handle = library.Create(nullptr, 0, 0);
  EXPECT_NE(handle, 0);
  EXPECT_EQ(library.Get(handle, 43, 0, nullptr), 60);  // Timeout
  EXPECT_EQ(library.Destroy(handle), 0);
  EXPECT_NE(library.Destroy(handle), 0);  // a stale handle is refused

  int memoryFile = library.memoryFile;
  UnloadNetXferImage(library);
  EXPECT_EQ(Resolved(library), 0);
  EXPECT_EQ(library.module, nullptr);
  // Unloading closes the memory file as well as clearing the record.
  EXPECT_FALSE(IsOpen(memoryFile));
  UnloadNetXferImage(library);  // a second unload does nothing
}

TEST(NetXferLibrary, AnImageThatIsMissingOrDoesNotLoadLeavesTheEntryPointsNull) {
  // Bytes that are not a shared object: dlopen fails, and the record keeps a null module and no
  // memory file.
  std::vector<unsigned char> garbage(4096, 0x5a);
  NetXferLibrary library;
  LoadNetXferImage(library, garbage, "HTTP_");
  EXPECT_EQ(library.module, nullptr);
  EXPECT_EQ(Resolved(library), 0);
  EXPECT_EQ(library.memoryFile, -1);

  LoadNetXferImage(library, {}, "HTTP_");
  EXPECT_EQ(library.module, nullptr);
  EXPECT_EQ(Resolved(library), 0);

  // A core without the asked-for exports loads, but resolves nothing.
  LoadNetXferImage(library, CoreImage("http"), "HTTPS_");
  EXPECT_NE(library.module, nullptr);
  EXPECT_EQ(Resolved(library), 0);
  // This core did load, so it still needs an unload even though it resolved nothing.
  UnloadNetXferImage(library);
}

TEST(NetXferLibrary, ACoreThatStaysResidentNeverLendsItsNameToTheNext) {
  NetXferLibrary first, second;
  LoadNetXferImage(first, CoreImage("http"), "HTTP_");
  ASSERT_NE(first.module, nullptr);
  // Pin it, as a module that cannot be unloaded would be.
  std::string path = "/proc/self/fd/" + std::to_string(first.memoryFile);
  // RTLD_NOLOAD finds the module already loaded through its descriptor's path, and RTLD_NODELETE
  // keeps it mapped after every dlclose, so this dlclose only drops the extra reference.
  void* pinned = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
  ASSERT_NE(pinned, nullptr);
  dlclose(pinned);
  int memoryFile = first.memoryFile;
  UnloadNetXferImage(first);
  EXPECT_EQ(Resolved(first), 0);
  // The pinned module keeps the memory file open, although the record's entry points are cleared.
  EXPECT_TRUE(IsOpen(memoryFile));

  LoadNetXferImage(second, CoreImage("https"), "HTTPS_");
  EXPECT_NE(second.memoryFile, memoryFile);
  EXPECT_EQ(Resolved(second), 7);
  UnloadNetXferImage(second);
}

TEST(NetXferLibrary, ACoreLoadsThroughATemporaryFileThatIsRemovedLoadedOrNot) {
  const testing::TempDir temp;
  const std::string dir = temp.Path().string();
  // Points TMPDIR at a fresh directory, so the temporary file is made there and its removal can be
  // checked.
  const testing::ScopedEnv tmpdir("TMPDIR", dir);

  NetXferLibrary library;
  LoadNetXferImage(library, CoreImage("https"), "HTTPS_", NetXferImageSource::kTemporaryFile);
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  ASSERT_NE(library.module, nullptr);
  EXPECT_EQ(Resolved(library), 7);
  link_map* module = nullptr;
  // The link map's l_name is the path that dlopen was given, which shows the core came from a
  // temporary file in that directory.
  ASSERT_EQ(dlinfo(library.module, RTLD_DI_LINKMAP, &module), 0);
  EXPECT_EQ(std::string(module->l_name).rfind(dir + "/vltg-HTTPS_core-", 0), 0u) << module->l_name;
  NxInt handle = library.Create(nullptr, 0, 0);
  EXPECT_EQ(library.Get(handle, 43, 0, nullptr), 60);  // Timeout
  EXPECT_EQ(library.Destroy(handle), 0);
  UnloadNetXferImage(library);

  LoadNetXferImage(library, std::vector<unsigned char>(4096, 0x5a), "HTTP_", NetXferImageSource::kTemporaryFile);
  EXPECT_EQ(library.module, nullptr);
  // A failed load through a temporary file also leaves no file behind.
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

}  // namespace
}  // namespace vltg::platform
