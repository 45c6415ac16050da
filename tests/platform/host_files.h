// The fixtures of the file tests: on the host's real file system, a scratch directory, the
// host's platform, and the count of open handles to see that nothing is left open; and the
// same cases on either that or the fake platform's files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/host_platform.h"
#include "support/fake_platform.h"
#include "support/platform_error_printer.h"
#include "support/scratch_directory.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include "support/posix/file_faults.h"
#endif

namespace korvante::testing {

#if defined(_WIN32)
// The null device, which takes every write and holds nothing.
inline const std::string nullDevice = "NUL";

inline int openHandleCount() {
  DWORD count = 0;
  return ::GetProcessHandleCount(::GetCurrentProcess(), &count) ? static_cast<int>(count) : -1;
}
#else
inline const std::string nullDevice = "/dev/null";

inline int openHandleCount() {
  return openDescriptorCount();
}
#endif

inline std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The intent of an open by the access alone: a random-access channel's open that reads the
// file, or with WriteOnly the report's, in a run that has opened nothing before.
inline OpenIntent intentOf(AccessMode access) {
  return {access, access == AccessMode::WriteOnly ? FileUse::Output : FileUse::Reading, {}};
}

// Every byte one read at `position` gives, up to `length`.
inline std::string bytesRead(PlatformFile& file, std::uint64_t position, std::size_t length) {
  std::vector<std::uint8_t> bytes(length, 0xAA);
  const auto read = file.readAt(position, bytes);
  EXPECT_TRUE(read.ok());
  return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(read.value)};
}

class HostFiles : public ::testing::Test {
 protected:
  void SetUp() override { handlesBefore = openHandleCount(); }

  std::string at(std::string_view name) const { return dir.pathOf(name); }

  OpenedFile open(const std::string& name, AccessMode access) {
    return platform.openFile(name, intentOf(access));
  }

  static std::string readAll(PlatformFile& file, std::uint64_t position, std::size_t length) {
    return bytesRead(file, position, length);
  }

  // The host's read-only mark: the owner-write bit, or the read-only attribute.
  void makeReadOnly(std::string_view name) const {
    std::filesystem::permissions(
        at(name), std::filesystem::perms::all ^
                      (std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                       std::filesystem::perms::others_write));
  }

  // The identity of the file that `name` opens to with `access`.
  FileIdentity identityThrough(const std::string& name, AccessMode access) {
    const auto opened = open(name, access);
    EXPECT_EQ(opened.error, PlatformError::None) << name;
    if (!opened.ok()) return FileIdentity{};
    EXPECT_EQ(opened.value->close(), PlatformError::None);
    return opened.value->identity();
  }

  ScratchDirectory dir;
  HostPlatform platform;
  int handlesBefore = 0;
};

// The files of the host's real file system, in a scratch directory.
class HostWorld {
 public:
  static constexpr bool fake = false;

  Platform& platform() { return platform_; }
  std::string at(std::string_view name) const { return dir_.pathOf(name); }
  std::string device() const { return nullDevice; }
  void writeFile(std::string_view name, std::string_view bytes) { dir_.writeFile(name, bytes); }
  std::string readFile(std::string_view name) const { return dir_.readFile(name); }
  void makeDirectory(std::string_view name) {
    ASSERT_TRUE(std::filesystem::create_directory(at(name)));
  }
  // The host's read-only mark: the owner-write bit, or the read-only attribute.
  void makeReadOnly(std::string_view name) const {
    std::filesystem::permissions(
        at(name), std::filesystem::perms::all ^
                      (std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                       std::filesystem::perms::others_write));
  }
  int openHandles() const { return openHandleCount(); }

 private:
  ScratchDirectory dir_;
  HostPlatform platform_;
};

// The fake platform's files, in its working directory, with its null device.
class FakeWorld {
 public:
  static constexpr bool fake = true;

  FakeWorld() {
    platform_.directories.insert("/dev");
    platform_.files["/dev/null"].device = true;
  }
  Platform& platform() { return platform_; }
  std::string at(std::string_view name) const { return platform_.fullPathOf(name); }
  std::string device() const { return "/dev/null"; }
  void writeFile(std::string_view name, std::string_view bytes) {
    platform_.files[at(name)].data.assign(bytes.begin(), bytes.end());
  }
  std::string readFile(std::string_view name) const { return platform_.fileText(name); }
  void makeDirectory(std::string_view name) { platform_.directories.insert(at(name)); }
  void makeReadOnly(std::string_view name) { platform_.files[at(name)].readOnly = true; }
  int openHandles() const { return platform_.openFiles; }

 private:
  FakePlatform platform_;
};

// The cases of the file contract that every host keeps, the fake included.
template <typename World>
class EveryHostsFiles : public ::testing::Test {
 protected:
  void SetUp() override { handlesBefore = world.openHandles(); }

  std::string at(std::string_view name) const { return world.at(name); }
  Platform& platform() { return world.platform(); }

  OpenedFile open(const std::string& name, AccessMode access) {
    return platform().openFile(name, intentOf(access));
  }

  static std::string readAll(PlatformFile& file, std::uint64_t position, std::size_t length) {
    return bytesRead(file, position, length);
  }

  World world;
  int handlesBefore = 0;
};

using EveryHost = ::testing::Types<HostWorld, FakeWorld>;

// Names the worlds in the tests' names.
struct WorldName {
  template <typename World>
  static std::string GetName(int) {
    return World::fake ? "Fake" : "Host";
  }
};

}  // namespace korvante::testing
