/*
 * Joins the caller's program name to shared version and licence constants; only name and line end
 * vary.
 */
#include "app/version_text.h"

#include "app/version.h"

namespace korvante {

std::string versionText(std::string_view programName, std::string_view lineEnd) {
  const std::string_view lines[] = {
      copyrightText,
      licenceText,
      "This is free software: you are free to change and redistribute it.",
      "There is NO WARRANTY, to the extent permitted by law.",
  };
  // Everything is copied into `text`, so the result outlives both arguments.
  std::string text(programName);
  text.append(" ").append(programVersion).append(lineEnd);
  for (const std::string_view line : lines) text.append(line).append(lineEnd);
  return text;
}

}  // namespace korvante
