/*
 * Runs the command line of a tool that lists a user file or makes one. `korvanteUsers` answers the
 * help and version requests itself and hands the rest to `listCommand` or `makeCommand`, which
 * check the whole command line before they touch a file. Files are reached through the given
 * `Platform`; results go to standard output through `show`, and complaints to the error output
 * through `say`. Each path returns the exit status: 0 for done, 1 for a failed file or output, 2
 * for a bad command line.
 */
#include "tools/korvante_users.h"

#include <charconv>
#include <optional>
#include <string_view>

#include "app/user_record.h"
#include "app/version.h"
#include "tools/listing_text.h"
#include "tools/random_user_file.h"
#include "tools/tool_console.h"
#include "tools/tool_files.h"
#include "tools/user_file_list.h"
#include "tools/user_listing.h"

namespace korvante::tools {
namespace {

constexpr std::string_view toolName = "korvante-users";
constexpr std::string_view defaultUserFile = "userfile.dat";
// Bounds the memory for a drawn file, which is built whole before it is written: 100,000 records
// of 370 bytes are 37 MB. The message for `--records` spells the number out and has to change with
// it.
constexpr std::uint32_t maxDrawnRecords = 100000;

constexpr std::string_view helpText =
    "Usage: korvante-users list [--date YYYY-MM-DD] [--csv] [FILE]\n"
    "       korvante-users make [--force] LIST FILE\n"
    "       korvante-users make [--force] --random SEED --records N\n"
    "                           [--tail BYTES] [--raw] FILE\n"
    "       korvante-users --help | --version\n"
    "\n"
    "list  shows each record of the user file FILE (default userfile.dat, the\n"
    "      name found in any case) as korvante reads it: the date of birth and\n"
    "      the inclusion word as stored, the age on the day (default today) and\n"
    "      whether and where the record is counted, then what the report would\n"
    "      show for that day. It only reads FILE.\n"
    "      --date  the day to count on, 1980-01-01 to 2099-12-31\n"
    "      --csv   CSV (RFC 4180) with a header row and no summary\n"
    "make  writes the user file FILE from the text list LIST (lines of\n"
    "      \"name | yyyy-mm-dd | yes\", see the example's users.txt), or with --random\n"
    "      N records and BYTES of a partial one drawn from SEED, every byte drawn\n"
    "      with --raw. An existing FILE is kept unless --force.\n"
    "\n"
    "Exit status: 0 done, 1 a file could not be read or written, 2 a bad\n"
    "command line.\n"
#if defined(_WIN32)
    "The manual: korvante-users.html, beside korvante-users.exe.\n";
#else
    "The manual: man korvante-users.\n";
#endif

void say(std::string_view text) {
  writeToolError(std::string(toolName) + ": " + std::string(text) + "\n");
}

// Returns the status 2 so that a caller can report and leave in one statement; `fileError` does
// the same with 1.
int usageError(std::string_view reason) {
  say(reason);
  writeToolError("Try 'korvante-users --help'.\n");
  return 2;
}

// Shows `text` on standard output: 0, or 1 when standard output did not take it.
int show(std::string_view text) {
  if (writeToolOutput(text)) return 0;
  say("standard output: write failed");
  return 1;
}

// Prints "NAME: WHAT: REASON", or "NAME: REASON" when `what` is empty.
int fileError(std::string_view name, std::string_view what, PlatformError error) {
  std::string text = displayName(name) + ": ";
  if (!what.empty()) text += std::string(what) + ": ";
  say(text + std::string(reasonText(error)));
  return 1;
}

// True only when the whole text is one number that fits T. `std::from_chars` stops without an
// error at the first character it cannot use, so "12x" is caught by the comparison with the end.
// By then `value` already holds 12, so callers must not use it after false.
template <typename T>
bool parseWhole(std::string_view text, T& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc{} && end == text.data() + text.size();
}

bool leapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// YYYY-MM-DD, a day of the calendar that the system clock of korvante's hosts gives.
std::optional<LocalDate> parseDate(std::string_view text) {
  LocalDate date;
  // The length is checked first, which keeps the look at positions 4 and 7 and the three
  // substrings within the text.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' ||
      !parseWhole(text.substr(0, 4), date.year) || !parseWhole(text.substr(5, 2), date.month) ||
      !parseWhole(text.substr(8, 2), date.day)) {
    return std::nullopt;
  }
  static constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month has to be in range before it serves as an index into `monthDays`.
  if (date.year < 1980 || date.year > 2099 || date.month < 1 || date.month > 12)
    return std::nullopt;
  // 2024-02-29 passes, as February then has 28 + 1 days, while 2023-02-29 is refused.
  const int days = monthDays[date.month - 1] + (date.month == 2 && leapYear(date.year) ? 1 : 0);
  if (date.day < 1 || date.day > days) return std::nullopt;
  return date;
}

std::string dateText(const LocalDate& date) {
  // Starting from ten dashes leaves the two separators in place. `put` fills each field from its
  // last digit backwards, so a month of 3 becomes "03".
  std::string text(10, '-');
  const auto put = [&](int value, std::size_t at, std::size_t width) {
    for (std::size_t index = width; index-- > 0; value /= 10) {
      text[at + index] = static_cast<char>('0' + value % 10);
    }
  };
  put(date.year, 0, 4);
  put(date.month, 5, 2);
  put(date.day, 8, 2);
  return text;
}

// Reads its arguments from index 1, as index 0 is the command itself. A repeated `--date` replaces
// the earlier one, a lone "-" is a file name, and after "--" even names that begin with a dash are
// accepted.
int listCommand(Platform& host, const std::vector<std::string>& arguments) {
  std::optional<LocalDate> date;
  bool csv = false;
  std::optional<std::string> file;
  bool options = true;
  for (std::size_t index = 1; index < arguments.size(); ++index) {
    const std::string& argument = arguments[index];
    if (options && argument == "--") {
      options = false;
    } else if (options && argument == "--csv") {
      csv = true;
    } else if (options && argument == "--date") {
      // Steps onto the option's value, so the loop does not take the date for a file name.
      if (++index == arguments.size()) return usageError("--date needs a date, YYYY-MM-DD");
      date = parseDate(arguments[index]);
      if (!date) {
        return usageError("not a date from 1980-01-01 to 2099-12-31: " +
                          displayName(arguments[index]));
      }
    } else if (options && argument.starts_with("-") && argument != "-") {
      return usageError("unknown option for list: " + displayName(argument));
    } else if (file) {
      return usageError("list takes one FILE");
    } else {
      file = argument;
    }
  }
  const std::string name = file.value_or(std::string(defaultUserFile));
  const auto opened = host.openFile(name, AccessMode::ReadOnly);
  if (!opened.ok()) return fileError(name, "", opened.error);
  // The host's own date counts only when no `--date` was given.
  const LocalDate today = date.value_or(host.localDate());
  // There is no close here because `listUserFile` closes the handle, also when a read fails.
  const UserListing listing = listUserFile(host, opened.value, today);
  if (listing.readError != PlatformError::None) return fileError(name, "read", listing.readError);
  if (csv) return show(listingCsv(listing));
  return show(listingTable(listing, "The records of " + displayName(name) +
                                        " as korvante reads them on " + dateText(today) + ":"));
}

// What make writes, from a list or drawn from a seed.
struct MakeRequest {
  bool replace = false;
  bool random = false;
  std::vector<std::string> names;  // LIST FILE, or FILE
};

// Builds all the bytes in memory, from the list or from the seed, and writes them in one step at
// the end. A bad option, an unreadable list or a mistake in it therefore leaves an existing FILE
// as it was.
int makeCommand(Platform& host, const std::vector<std::string>& arguments) {
  MakeRequest request;
  RandomUserFile drawn;
  bool records = false;
  bool options = true;
  for (std::size_t index = 1; index < arguments.size(); ++index) {
    const std::string& argument = arguments[index];
    // Takes the next argument as an option's value. It moves the loop's own `index`, captured by
    // reference, so the value is not looked at again; false when there is none or it is not a
    // whole number in range.
    const auto number = [&](std::uint32_t& value) {
      return ++index < arguments.size() && parseWhole(std::string_view(arguments[index]), value);
    };
    // Only a double dash starts an option here, so "-x" is a file name to make but an unknown
    // option to list.
    if (!options || !argument.starts_with("--")) {
      request.names.push_back(argument);
    } else if (argument == "--") {
      options = false;
    } else if (argument == "--force") {
      request.replace = true;
    } else if (argument == "--raw") {
      drawn.raw = true;
    } else if (argument == "--random") {
      if (!number(drawn.seed)) return usageError("--random needs a seed, a whole number");
      request.random = true;
    } else if (argument == "--records") {
      // Beyond the 32,767 records korvante counts, a larger file only needs its length.
      if (!number(drawn.records) || drawn.records > maxDrawnRecords) {
        return usageError("--records needs a whole number up to 100000");
      }
      records = true;
    } else if (argument == "--tail") {
      // A tail is part of a record, at most 369 bytes; 370 would be one more whole record.
      if (!number(drawn.tail) || drawn.tail >= static_cast<std::uint32_t>(userRecordLength)) {
        return usageError("--tail needs a number of bytes below 370");
      }
    } else {
      return usageError("unknown option for make: " + displayName(argument));
    }
  }
  std::vector<std::uint8_t> bytes;
  if (request.random) {
    // `records` notes that the option was given, so that `--records 0` is a valid request and not
    // mistaken for a missing one.
    if (!records || request.names.size() != 1) {
      return usageError("make --random needs --records and one FILE");
    }
    bytes = randomUserFileBytes(drawn);
  } else {
    // The options that shape a drawn file are refused with a list instead of being silently
    // ignored.
    if (records || drawn.raw || drawn.tail != 0 || request.names.size() != 2) {
      return usageError("make needs LIST and FILE, or --random");
    }
    std::string text;
    if (const PlatformError error = readWholeFile(host, request.names[0], text);
        error != PlatformError::None) {
      return fileError(request.names[0], "", error);
    }
    std::string problem;
    const auto users = parseUserList(text, problem);
    if (!users) {
      say(displayName(request.names[0]) + ": " + problem);
      return 1;
    }
    bytes = userFileBytes(*users);
    // Has to come before the write: with `--force` the output would otherwise replace the very
    // list it was made from. Two different spellings can name one file, so comparing the names
    // would not do.
    if (sameFile(host, request.names[0], request.names[1])) {
      say(displayName(request.names[1]) + ": the list itself (make reads LIST and writes FILE)");
      return 1;
    }
  }
  // FILE is the last name in both forms: the only one with `--random`, the second after LIST.
  const std::string& output = request.names.back();
  bool existed = false;
  const PlatformError error = writeWholeFile(host, output, bytes, request.replace, existed);
  // Looked at before `error`, so that an existing file gets the message that mentions `--force`
  // and not a general reason.
  if (existed) {
    say(displayName(output) + ": the file exists (--force replaces it)");
    return 1;
  }
  if (error != PlatformError::None) return fileError(output, "", error);
  return 0;
}

}  // namespace

// Counts as a bad command line, status 2, because no file could be looked up under such a name.
int refuseUnnamableArgument(std::string_view shown) {
  return usageError(std::string(shown) +
                    ": a character outside the code page that korvante takes names in");
}

int korvanteUsers(Platform& host, const std::vector<std::string>& arguments) {
  if (arguments.size() == 1 && arguments[0] == "--help") {
    return show(helpText);
  }
  if (arguments.size() == 1 && arguments[0] == "--version") {
    return show(std::string(toolName) + " " + std::string(programVersion) + "\n" +
                std::string(licenceText) + "\n");
  }
  // Everything below reads `arguments[0]`, so an empty command line has to leave here.
  if (arguments.empty()) return usageError("a command is needed: list or make");
  // Reached only when more arguments follow, as the option alone was answered above.
  if (arguments[0] == "--help" || arguments[0] == "--version") {
    return usageError(displayName(arguments[0]) + " takes no other argument");
  }
  if (arguments[0] == "list") return listCommand(host, arguments);
  if (arguments[0] == "make") return makeCommand(host, arguments);
  return usageError("unknown command: " + displayName(arguments[0]));
}

}  // namespace korvante::tools
