#include "runtime/full_path.h"

#include <vector>

#include "platform/ascii_case.h"

namespace korvante {
namespace {

constexpr std::string_view refusedCharacters = "\"+,:;<=>[]|*?";

bool refusedInName(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 32 || refusedCharacters.find(c) != std::string_view::npos;
}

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

bool isAbsoluteName(std::string_view name) {
  return !name.empty() && name.front() == '/';
}

std::optional<std::string> fullPath(std::string_view currentDirectory, std::string_view name) {
  // Only the name is checked: the current directory is the system's, and on POSIX it may
  // hold characters that a DOS directory could not.
  for (const char c : name) {
    if (refusedInName(c)) return std::nullopt;
  }
  std::vector<std::string_view> components;
  if (!isAbsoluteName(name)) addComponents(currentDirectory, components);
  addComponents(name, components);
  std::string path;
  for (const std::string_view component : components) {
    path.push_back('/');
    path.append(component);
    if (path.size() > maxFullPathLength) return std::nullopt;
  }
  if (path.empty()) path.assign(1, '/');
  return inAsciiCapitals(path);
}

}  // namespace korvante
