// The copy of the program that user 65534 can start.
#include "support/posix/ordinary_user.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>

#include "support/scratch_directory.h"

namespace korvante::testing {

namespace {

bool programsMayStartIn(const std::string& directory) {
  struct statvfs status {};
  return ::statvfs(directory.c_str(), &status) == 0 && (status.f_flag & ST_NOEXEC) == 0;
}

// Whether others may read and start `program` where it lies: the emulator of a cross build
// opens the program as the user it runs as.
bool everyoneMayStart(const std::string& program) {
  struct stat status {};
  return ::stat(program.c_str(), &status) == 0 &&
         (status.st_mode & (S_IROTH | S_IXOTH)) == (S_IROTH | S_IXOTH) &&
         everyoneMayEnter(std::filesystem::path(program).parent_path()) &&
         programsMayStartIn(std::filesystem::path(program).parent_path());
}

struct Copy {
  std::unique_ptr<ScratchDirectory> directory;
  std::string path;
};

// The built file itself when user 65534 may reach, read and start or map it, otherwise a copy
// in a temporary directory that user may enter and where programs start; empty when none
// serves.
Copy copyForUser65534(const std::string& built, const std::string& name) {
  Copy made;
  if (::geteuid() != 0 || everyoneMayStart(built)) {
    made.path = built;
    return made;
  }
  for (const std::string& parent : temporaryDirectories()) {
    if (!everyoneMayEnter(parent) || !programsMayStartIn(parent)) continue;
    made.directory = std::make_unique<ScratchDirectory>(parent);
    made.path = made.directory->pathOf(name);
    std::filesystem::copy_file(built, made.path);
    ::chmod(made.path.c_str(), 0755);
    return made;
  }
  return made;
}

}  // namespace

const std::string& programForUser65534() {
  static const Copy copy = copyForUser65534(KORVANTE_BINARY, "korvante");
  return copy.path;
}

const std::string& libraryForUser65534(const std::string& built) {
  static std::map<std::string, Copy> copies;
  auto found = copies.find(built);
  if (found == copies.end()) {
    found = copies.emplace(built, copyForUser65534(built, std::filesystem::path(built).filename()))
                .first;
  }
  return found->second.path;
}

std::string whyUser65534CannotStartTheProgram() {
  if (!programForUser65534().empty()) return "";
  std::string directories;
  for (const std::string& parent : temporaryDirectories()) {
    directories += (directories.empty() ? "" : ", ") + parent;
  }
  return "user 65534 cannot start " + std::string(KORVANTE_BINARY) +
         " and no temporary directory (" + directories +
         ") both lets everyone in and lets programs start (mounted without noexec)";
}

}  // namespace korvante::testing
