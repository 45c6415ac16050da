// The conditions a platform call fails with, and the one table of their names and meanings.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvante {

// What went wrong in a platform call. The run-time turns each condition into its own
// error text, so the conditions are told apart here, never as raw system error numbers.
// What each means stands in `platformErrorTexts`, in the enum's order.
enum class PlatformError : std::uint8_t {
  None,
  PathNotFound,
  FileNotFound,
  NameTooLong,
  AccessDenied,
  SharingViolation,
  LockViolation,
  DirectoryFull,
  NoFreeHandle,
  DiskFull,
  // The conditions that DOS reported as critical device errors.
  WriteProtected,
  UnknownUnit,
  NotReady,
  UnknownMedia,
  WriteFault,
  DeviceFailure,
  Other,
};

struct PlatformErrorText {
  PlatformError condition;
  std::string_view name;
  // What the condition means, in the words of a Unix tool's message.
  std::string_view meaning;
};

inline constexpr std::array<PlatformErrorText, 17> platformErrorTexts{{
    {PlatformError::None, "None", "no error"},
    {PlatformError::PathNotFound, "PathNotFound", "a directory of its path does not exist"},
    {PlatformError::FileNotFound, "FileNotFound", "no such file"},
    // Longer than the host takes as a full path.
    {PlatformError::NameTooLong, "NameTooLong", "the name is too long"},
    // Refused without more detail.
    {PlatformError::AccessDenied, "AccessDenied",
     "access denied (a directory, a read-only file or no permission)"},
    // Another program holds the file under a sharing restriction.
    {PlatformError::SharingViolation, "SharingViolation", "in use by another program"},
    // Another program holds a lock on the file or a region of it.
    {PlatformError::LockViolation, "LockViolation", "locked by another program"},
    {PlatformError::DirectoryFull, "DirectoryFull", "no room for a new entry in its directory"},
    // The process or the system has no free file handle.
    {PlatformError::NoFreeHandle, "NoFreeHandle", "too many open files"},
    // The file system took fewer bytes than asked for.
    {PlatformError::DiskFull, "DiskFull", "the disk is full"},
    {PlatformError::WriteProtected, "WriteProtected", "on a read-only file system"},
    {PlatformError::UnknownUnit, "UnknownUnit", "no such device"},
    // No medium, or the device is not ready.
    {PlatformError::NotReady, "NotReady", "the device is not ready"},
    {PlatformError::UnknownMedia, "UnknownMedia", "a medium of an unknown type"},
    {PlatformError::WriteFault, "WriteFault", "the device refused the write"},
    // Any other device error, such as an I/O error.
    {PlatformError::DeviceFailure, "DeviceFailure", "input/output error"},
    {PlatformError::Other, "Other", "the system refused it"},
}};

static_assert(
    [] {
      for (std::size_t index = 0; index < platformErrorTexts.size(); ++index) {
        if (static_cast<std::size_t>(platformErrorTexts[index].condition) != index) return false;
      }
      return platformErrorTexts.back().condition == PlatformError::Other;
    }(),
    "platformErrorTexts lists every condition once, in the enum's order");

// A creation that finds no room on the disk has found none for the new entry: DOS reported a
// full directory then, on every host.
constexpr PlatformError creationCondition(PlatformError error) {
  return error == PlatformError::DiskFull ? PlatformError::DirectoryFull : error;
}

// The table's entry of a condition; nothing for a value outside the enum.
constexpr const PlatformErrorText* platformErrorText(PlatformError error) {
  const auto index = static_cast<std::size_t>(error);
  return index < platformErrorTexts.size() ? &platformErrorTexts[index] : nullptr;
}

}  // namespace korvante
