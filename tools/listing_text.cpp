/*
 * Turns a finished listing into text in two forms, both built from the same records. The table
 * makes every cell as a string first, then measures the columns and only then writes, because
 * alignment needs the widest cell before the first line goes out. Below the rows it puts either
 * the report or the error lines, converted from code page 437. The CSV form writes record after
 * record and carries neither the report nor the note on a partial record. No state is kept between
 * calls.
 */
#include "tools/listing_text.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "app/user_record.h"
#include "tools/cp437_text.h"

namespace korvante::tools {
namespace {

// The age in the last case comes from minimumCountedAge, so the word follows the rule that did the
// counting. Both forms use this text, and scripts reading the CSV see it too.
std::string statusWord(RecordStatus status) {
  switch (status) {
    case RecordStatus::Counted:
      return "counted";
    case RecordStatus::Excluded:
      return "excluded";
    case RecordStatus::UnderMinimumAge:
      break;
  }
  return "under " + std::to_string(minimumCountedAge);
}

// "band 5: 30 to 39", the ages from the bands the age rule counts by.
std::string bandText(int band) {
  // Bands count from 1 and the array from 0, so band must lie between 1 and the number of bands; a
  // 0 would wrap to a huge index.
  const AgeBand& ages = ageBands[static_cast<std::size_t>(band - 1)];
  std::string text = "band " + std::to_string(band) + ": " + std::to_string(ages.lowestAge);
  if (static_cast<std::size_t>(band) == ageBands.size()) return text + " and over";
  return text + " to " + std::to_string(ages.highestAge);
}

std::string verdictText(const ListedRecord& record) {
  // The band is read only for a counted record; the other statuses show their word instead.
  std::string text = record.verdict.status == RecordStatus::Counted
                         ? bandText(record.verdict.band)
                         : statusWord(record.verdict.status);
  // With a record length of 370, a last record of 100 bytes gets " (partial record: 100 of 370
  // bytes, the rest read as 0)".
  if (record.bytesInFile < static_cast<std::size_t>(userRecordLength)) {
    text += " (partial record: " + std::to_string(record.bytesInFile) + " of " +
            std::to_string(userRecordLength) + " bytes, the rest read as 0)";
  }
  return text;
}

// The fields of a record in the table's column order.
constexpr std::array<std::string_view, 7> columnTitles{"record",    "year", "month",  "day",
                                                       "inclusion", "age",  "verdict"};

std::array<std::string, 7> rowCells(const ListedRecord& record) {
  return {std::to_string(record.number),
          std::to_string(record.birthYear),
          std::to_string(record.birthMonth),
          std::to_string(record.birthDay),
          std::to_string(record.inclusionWord),
          std::to_string(record.verdict.age),
          verdictText(record)};
}

// The lines of a CR LF text without its leading and trailing empty lines.
std::vector<std::string_view> innerLines(std::string_view text) {
  // The views point into the caller's text, which must outlive them.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    // Without a final LF, find gives npos, and the smaller value makes the rest of the text the
    // last line.
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    // The LF is skipped as well, but never past the end, which remove_prefix does not allow:
    // "a\r\nb" gives "a" and then "b".
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  while (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace

std::string listingTable(const UserListing& listing, std::string_view title) {
  std::vector<std::array<std::string, 7>> rows;
  rows.reserve(listing.records.size());
  for (const ListedRecord& record : listing.records) rows.push_back(rowCells(record));
  std::array<std::size_t, 7> widths{};
  for (std::size_t column = 0; column < widths.size(); ++column) {
    // Starting from the title keeps the header aligned even when there are no records. Sizes are
    // bytes, which equal terminal columns because the cells are plain ASCII.
    widths[column] = columnTitles[column].size();
    for (const auto& row : rows) widths[column] = std::max(widths[column], row[column].size());
  }
  std::string text(title);
  text += "\n\n";
  // Numbers to the right of their column, the verdict to the left, no blanks at line ends.
  const auto appendRow = [&](const auto& cells) {
    for (std::size_t column = 0; column + 1 < cells.size(); ++column) {
      // The width is at least that of any cell in the column, so the subtraction cannot wrap. A 7
      // under "month" gets four blanks before it.
      text.append(widths[column] - std::string_view(cells[column]).size(), ' ');
      text.append(cells[column]);
      text.append("  ");
    }
    text.append(cells.back());
    text.push_back('\n');
  };
  appendRow(columnTitles);
  for (const auto& row : rows) appendRow(row);
  text.push_back('\n');
  // An error report takes precedence: when it is not empty, the report is not shown.
  if (listing.errorReport.empty()) {
    for (const std::string_view line : innerLines(listing.report)) {
      text += utf8FromCp437(line);
      text.push_back('\n');
    }
  } else {
    for (const std::string_view line : innerLines(listing.errorReport)) {
      // An empty line between error lines would otherwise give the prefix with nothing behind it.
      if (line.empty()) continue;
      text += "korvante would end with: " + utf8FromCp437(line);
      text.push_back('\n');
    }
  }
  return text;
}

std::string csvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (const char character : text) {
    // A quote inside a quoted field is doubled, so a"b becomes "a""b".
    if (character == '"') quoted.push_back('"');
    quoted.push_back(character);
  }
  quoted.push_back('"');
  return quoted;
}

std::string listingCsv(const UserListing& listing) {
  std::string text = "record,birth_year,birth_month,birth_day,inclusion,age,status,band\r\n";
  for (const ListedRecord& record : listing.records) {
    // A record that is not counted leaves its band field empty, which keeps eight fields in every
    // row.
    const bool counted = record.verdict.status == RecordStatus::Counted;
    const std::array<std::string, 8> fields{
        std::to_string(record.number),        std::to_string(record.birthYear),
        std::to_string(record.birthMonth),    std::to_string(record.birthDay),
        std::to_string(record.inclusionWord), std::to_string(record.verdict.age),
        statusWord(record.verdict.status),    counted ? std::to_string(record.verdict.band) : ""};
    for (std::size_t index = 0; index < fields.size(); ++index) {
      if (index > 0) text.push_back(',');
      text += csvField(fields[index]);
    }
    text += "\r\n";
  }
  return text;
}

}  // namespace korvante::tools
