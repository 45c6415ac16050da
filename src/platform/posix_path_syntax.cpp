#include "platform/posix_path_syntax.h"

#include <vector>

namespace korvante {
namespace {

// Appends the components of `path` to `components`, resolving "." and ".." as it goes;
// ".." at the root stays at the root.
void addComponents(std::string_view path, std::vector<std::string_view>& components) {
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view component = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      if (!components.empty()) components.pop_back();
      continue;
    }
    components.push_back(component);
  }
}

}  // namespace

bool isAbsolutePosixName(std::string_view name) {
  return !name.empty() && name.front() == '/';
}

std::optional<std::string> joinedPosixPath(std::string_view currentDirectory,
                                           std::string_view name) {
  std::vector<std::string_view> components;
  if (!isAbsolutePosixName(name)) addComponents(currentDirectory, components);
  addComponents(name, components);
  std::string path;
  for (const std::string_view component : components) {
    path.push_back('/');
    path.append(component);
    if (path.size() > maxPosixPathLength) return std::nullopt;
  }
  if (path.empty()) path.assign(1, '/');
  return path;
}

}  // namespace korvante
