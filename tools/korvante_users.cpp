/*
 * Carries out a command line that either lists the records of a user file or makes such a file.
 * The entry point hands the words to a dispatcher, which picks the command; each command first
 * goes through its words and refuses a bad line before it touches a file. Files to read come
 * through the host platform, while messages, output and the replacement of a file go through the
 * tool platform. Every step that can fail ends in an exit status, which the helpers return after
 * printing their message, so that a caller can pass it straight on.
 */
#include "tools/korvante_users.h"

#include <charconv>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "app/user_record.h"
#include "app/version.h"
#include "app/version_text.h"
#include "tools/list_reading.h"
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
// The help text and the message for --records spell this number out, so a change here has to be
// made there too. At 370 bytes a record it bounds the drawn file to 37,000,000 bytes and a tail.
constexpr std::uint32_t maxDrawnRecords = 100000;

#if defined(_WIN32)
// Windows programs answer /? as --help.
constexpr std::string_view helpWords = "--help | /? | --version";
constexpr std::string_view informationLines =
    "--help, /?  show this text and exit\n"
    "--version   show the version and exit\n";
constexpr std::string_view manualLine =
    "The manual: korvante-users.html, beside korvante-users.exe.\n";
#else
constexpr std::string_view helpWords = "--help | --version";
constexpr std::string_view informationLines =
    "--help     show this text and exit\n"
    "--version  show the version and exit\n";
constexpr std::string_view manualLine = "The manual: man korvante-users.\n";
#endif

bool asksForHelp(std::string_view argument) {
#if defined(_WIN32)
  if (argument == "/?") return true;
#endif
  return argument == "--help";
}

// A word that list and make take as an option: a help word among them is one they do not know,
// never a name (on Windows, no file has the name /?).
bool optionLike(std::string_view argument, std::string_view start) {
  // A lone "-" is a name. `list` passes "-" as the start and `make` passes "--", so "-x" is an
  // unknown option for `list` but a file name for `make`.
  return (argument.starts_with(start) && argument != "-") || asksForHelp(argument);
}

// Put together at run time because the help words differ by platform and the limit of users is
// taken from the list parser, so that text and check cannot drift apart.
std::string helpText() {
  std::string text =
      "Usage: korvante-users list [--date=YYYY-MM-DD] [--csv] [FILE]\n"
      "       korvante-users make [--force] LIST FILE\n"
      "       korvante-users make [--force] --random=SEED --records=N\n"
      "                           [--tail=BYTES] [--raw] FILE\n"
      "       korvante-users ";
  text += helpWords;
  text +=
      "\n"
      "\n"
      "list  shows each record of the user file FILE (default userfile.dat, the\n"
      "      name found in any case) as korvante reads it: the date of birth and\n"
      "      the inclusion word as stored, the age on the day (default today) and\n"
      "      whether and where the record is counted, then what the report would\n"
      "      show for that day. It only reads FILE.\n"
      "        --date=YYYY-MM-DD  the day to count on, 1980-01-01 to 2099-12-31\n"
      "        --csv              CSV (RFC 4180) with a header row and no summary\n"
      "make  writes the user file FILE from the text list LIST (lines of\n"
      "      \"name | yyyy-mm-dd | yes\", see the example's users.txt; at most\n"
      "      ";
  text += std::to_string(mostListedUsers);
  text +=
      " users), or drawn from a seed. An existing FILE is kept.\n"
      "        --force            replace an existing FILE\n"
      "        --random=SEED      draw the records from the whole number SEED\n"
      "        --records=N        the number of whole records to draw, up to 100000\n"
      "        --tail=BYTES       and BYTES (below 370) of one more record\n"
      "        --raw              draw every byte of the file\n";
  text += informationLines;
  text +=
      "\n"
      "A value may also follow its option as the next word (--date 2024-03-15).\n"
      "After the word --, every word is a name, even one that starts with -.\n"
      "\n"
      "Exit status: 0 done, 1 a file could not be read or written, 2 a bad\n"
      "command line.\n";
  text += manualLine;
  text += "Report bugs to: ";
  text += bugReportAddress;
  text += "\n";
  return text;
}

// Messages go to the error stream, which keeps standard output free for the table or the CSV when
// it is piped on.
void say(ToolPlatform& tool, std::string_view text) {
  tool.writeError(std::string(toolName) + ": " + std::string(text) + "\n");
}

int usageError(ToolPlatform& tool, std::string_view reason) {
  say(tool, reason);
  tool.writeError("Try 'korvante-users --help'.\n");
  return 2;
}

// Shows `text` on standard output: 0; 1 when standard output did not take it; the quiet end
// of a GNU tool when its reader has gone (`| head`), which is no failure to report.
int show(ToolPlatform& tool, std::string_view text) {
  // Only a failed write leaves the switch and reaches the message below.
  switch (tool.writeOutput(text)) {
    case OutputResult::Written:
      return 0;
    case OutputResult::ReaderGone:
      return readerGoneStatus;
    case OutputResult::Failed:
      break;
  }
  say(tool, "standard output: write failed");
  return 1;
}

// `what` names the step that failed and may be empty: with "read" the message is "name: read:
// reason", without it "name: reason".
int fileError(ToolPlatform& tool, std::string_view name, std::string_view what,
              const ToolFileError& error) {
  std::string text = displayName(tool, name) + ": ";
  if (!what.empty()) text += std::string(what) + ": ";
  say(tool, text + std::string(reasonText(error)));
  return 1;
}

template <typename T>
bool parseWhole(std::string_view text, T& value) {
  // `from_chars` takes neither spaces nor a plus sign and reports a number too large for T. The
  // end must also be reached: "12x" stops at the x and is refused, though `value` may then already
  // hold 12, so callers must not use it after a false.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc{} && end == text.data() + text.size();
}

bool leapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// YYYY-MM-DD, a day of the calendar that the system clock of korvante's hosts gives.
std::optional<LocalDate> parseDate(std::string_view text) {
  LocalDate date;
  // The length is tested first, which keeps the looks at positions 4 and 7 within the text. The
  // fixed places also demand leading zeros: "2024-3-15" has nine characters and is refused.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' ||
      !parseWhole(text.substr(0, 4), date.year) || !parseWhole(text.substr(5, 2), date.month) ||
      !parseWhole(text.substr(8, 2), date.day)) {
    return std::nullopt;
  }
  static constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month has to be in range before it serves as an index into `monthDays` below.
  if (date.year < 1980 || date.year > 2099 || date.month < 1 || date.month > 12)
    return std::nullopt;
  // February 2024 gets 28 + 1 = 29 days and February 2023 stays at 28.
  const int days = monthDays[date.month - 1] + (date.month == 2 && leapYear(date.year) ? 1 : 0);
  if (date.day < 1 || date.day > days) return std::nullopt;
  return date;
}

std::string dateText(const LocalDate& date) {
  // The text starts as ten dashes and the three numbers leave positions 4 and 7 alone, so the
  // separators need no step of their own.
  std::string text(10, '-');
  const auto put = [&](int value, std::size_t at, std::size_t width) {
    // Digits are written from the right, and places left over become 0: month 3 in a width of 2
    // gives "03".
    for (std::size_t index = width; index-- > 0; value /= 10) {
      text[at + index] = static_cast<char>('0' + value % 10);
    }
  };
  put(date.year, 0, 4);
  put(date.month, 5, 2);
  put(date.day, 8, 2);
  return text;
}

// An option word split at its first '=', as "--date=2024-03-15" gives "--date" and the day.
struct OptionWord {
  std::string_view name;
  std::optional<std::string_view> value;
};

OptionWord optionWord(std::string_view word) {
  const std::size_t equals = word.find('=');
  // Only words that start with "--" are split, so a file name such as "a=b.dat" stays whole.
  // "--date=" gives an empty value, which is not the same as the missing value of "--date".
  if (!word.starts_with("--") || equals == std::string_view::npos) return {word, std::nullopt};
  return {word.substr(0, equals), word.substr(equals + 1)};
}

// The words of a command after its name, with the value of an option taken from after its '='
// or from the next word.
class CommandWords {
 public:
  // Keeps a reference, so the arguments must outlive this object. The views in an `OptionWord`
  // also look into those strings, which is why they stay good when `value` steps on to the next
  // word.
  explicit CommandWords(const std::vector<std::string>& arguments) : arguments_(arguments) {}

  // Steps to the next word; false after the last.
  bool next() { return ++index_ < arguments_.size(); }
  const std::string& word() const { return arguments_[index_]; }
  // The value of the option word in hand; nothing when it has none (or an empty one).
  std::optional<std::string> value(const OptionWord& option) {
    // An empty value after '=' is refused here and does not fall through to the next word.
    if (option.value) {
      if (option.value->empty()) return std::nullopt;
      return std::string(*option.value);
    }
    // The next word is taken as it stands, even if it looks like an option: "--date --csv" takes
    // "--csv" for the date, and `parseDate` then refuses it.
    if (!next()) return std::nullopt;
    return word();
  }

 private:
  const std::vector<std::string>& arguments_;
  std::size_t index_ = 0;  // the command's own word comes first
};

int takesNoValue(ToolPlatform& tool, const OptionWord& option) {
  return usageError(tool, displayName(tool, option.name) + " takes no value");
}

int listCommand(Platform& host, ToolPlatform& tool, const std::vector<std::string>& arguments) {
  std::optional<LocalDate> date;
  bool csv = false;
  std::optional<std::string> file;
  bool options = true;
  CommandWords words(arguments);
  while (words.next()) {
    const std::string& argument = words.word();
    const OptionWord option = optionWord(argument);
    // The word is tested before the other options. Once it has been seen, `options` is false and
    // each later word, even a second "--", drops through to the branches for a name.
    if (options && argument == "--") {
      options = false;
    } else if (options && option.name == "--csv") {
      if (option.value) return takesNoValue(tool, option);
      csv = true;
    } else if (options && option.name == "--date") {
      const auto text = words.value(option);
      if (!text) return usageError(tool, "--date needs a date, YYYY-MM-DD");
      // When --date is given more than once, the last day holds, but each one has to be valid.
      date = parseDate(*text);
      if (!date) {
        return usageError(tool,
                          "not a date from 1980-01-01 to 2099-12-31: " + displayName(tool, *text));
      }
    } else if (options && optionLike(argument, "-")) {
      return usageError(tool, "unknown option for list: " + displayName(tool, argument));
    } else if (file) {
      return usageError(tool, "list takes one FILE");
    } else {
      file = argument;
    }
  }
  const std::string name = file.value_or(std::string(defaultUserFile));
  auto opened = openForReading(host, name);
  if (!opened.ok()) return fileError(tool, name, "", openFailure(tool, name, opened.error));
  // The clock is asked only when no day was given.
  const LocalDate today = date ? *date : host.localDate();
  const UserListing listing = listUserFile(host, std::move(opened.value), today);
  // After a failed read nothing is shown on standard output, not even the rows read before it.
  if (listing.readError != PlatformError::None) {
    return fileError(tool, name, "read", {listing.readError});
  }
  if (csv) return show(tool, listingCsv(listing));
  return show(tool,
              listingTable(listing, "The records of " + displayName(tool, name) +
                                        " as korvante reads them on " + dateText(today) + ":"));
}

// What make writes, from a list or drawn from a seed.
struct MakeRequest {
  // The names are gathered in the order given and counted only after the last word, since an
  // option such as --random may follow them and changes how many are needed.
  bool replace = false;
  bool random = false;
  std::vector<std::string> names;  // LIST FILE, or FILE
};

int makeCommand(Platform& host, ToolPlatform& tool, const std::vector<std::string>& arguments) {
  MakeRequest request;
  RandomUserFile drawn;
  bool records = false;
  bool options = true;
  CommandWords words(arguments);
  while (words.next()) {
    const std::string& argument = words.word();
    const OptionWord option = optionWord(argument);
    // Takes the option's value, from the next word if need be, and gives false both for a missing
    // and for a malformed one, so one message serves for both. The type is unsigned, so "-1" does
    // not parse.
    const auto number = [&](std::uint32_t& value) {
      const auto text = words.value(option);
      return text && parseWhole(std::string_view(*text), value);
    };
    // Sets the flag even when a value such as "--raw=1" is attached; the caller then ends the
    // command, so the setting has no effect.
    const auto flag = [&](bool& value) {
      value = true;
      return !option.value;
    };
    if (!options || !optionLike(argument, "--")) {
      request.names.push_back(argument);
    } else if (argument == "--") {
      options = false;
    } else if (option.name == "--force") {
      if (!flag(request.replace)) return takesNoValue(tool, option);
    } else if (option.name == "--raw") {
      if (!flag(drawn.raw)) return takesNoValue(tool, option);
    } else if (option.name == "--random") {
      if (!number(drawn.seed)) return usageError(tool, "--random needs a seed, a whole number");
      // Kept apart from the seed because 0 is a valid seed and could not show whether --random was
      // given.
      request.random = true;
    } else if (option.name == "--records") {
      // Beyond the 32,767 records korvante counts, a larger file only needs its length.
      if (!number(drawn.records) || drawn.records > maxDrawnRecords) {
        return usageError(tool, "--records needs a whole number up to 100000");
      }
      records = true;
    } else if (option.name == "--tail") {
      // A tail of 370 bytes would be one more whole record, so 369 is the most.
      if (!number(drawn.tail) || drawn.tail >= static_cast<std::uint32_t>(userRecordLength)) {
        return usageError(tool, "--tail needs a number of bytes below 370");
      }
    } else {
      return usageError(tool, "unknown option for make: " + displayName(tool, argument));
    }
  }
  std::vector<std::uint8_t> bytes;
  if (request.random) {
    if (!records || request.names.size() != 1) {
      return usageError(tool, "make --random needs --records and one FILE");
    }
    bytes = randomUserFileBytes(drawn);
  } else {
    // Options that only make sense for drawn records are refused here instead of being ignored.
    if (records || drawn.raw || drawn.tail != 0 || request.names.size() != 2) {
      return usageError(tool, "make needs LIST and FILE, or --random");
    }
    // The list is read and parsed to its end before the output is touched, so a mistake in it
    // leaves an existing FILE as it was.
    const ReadList list = readUserList(host, request.names[0]);
    if (list.readError != PlatformError::None) {
      return fileError(tool, request.names[0], "",
                       openFailure(tool, request.names[0], list.readError));
    }
    if (!list.users) {
      say(tool, displayName(tool, request.names[0]) + ": " + list.problem);
      return 1;
    }
    bytes = userFileBytes(*list.users);
    // With --force, writing FILE would replace the very list it was made from. The test compares
    // the files, not the spelling of their names.
    if (sameFile(host, request.names[0], request.names[1])) {
      say(tool, displayName(tool, request.names[1]) +
                    ": the list itself (make reads LIST and writes FILE)");
      return 1;
    }
  }
  // The last name is FILE in both forms: the second of LIST FILE or the only one after --random.
  // The checks above make sure there is one.
  const std::string& output = request.names.back();
  const ReplacementResult made = tool.replaceFile(output, bytes, request.replace);
  // An existing file gets its own message because --force is the way past it; other failures are
  // told by their cause.
  if (made.existed) {
    say(tool, displayName(tool, output) + ": the file exists (--force replaces it)");
    return 1;
  }
  if (made.error.failed()) return fileError(tool, output, "", made.error);
  return 0;
}

int runCommand(Platform& host, ToolPlatform& tool, const std::vector<std::string>& arguments) {
  // Help and version count only as the sole word. With a further word, as in "--help list", the
  // line is refused below with status 2.
  if (arguments.size() == 1 && asksForHelp(arguments[0])) return show(tool, helpText());
  if (arguments.size() == 1 && arguments[0] == "--version") {
    return show(tool, versionText(toolName, "\n"));
  }
  if (arguments.empty()) return usageError(tool, "a command is needed: list or make");
  if (asksForHelp(arguments[0]) || arguments[0] == "--version") {
    return usageError(tool, displayName(tool, arguments[0]) + " takes no other argument");
  }
  if (arguments[0] == "list") return listCommand(host, tool, arguments);
  if (arguments[0] == "make") return makeCommand(host, tool, arguments);
  return usageError(tool, "unknown command: " + displayName(tool, arguments[0]));
}

}  // namespace

// For a caller that could not turn an argument into a name at all; `shown` is a form for display
// only and is quoted so that it cannot break the line.
int refuseUnnamableArgument(ToolPlatform& tool, std::string_view shown) {
  return usageError(tool, quotedForDisplay(shown) +
                              ": a character outside the code page that korvante takes names in");
}

int korvanteUsers(Platform& host, ToolPlatform& tool, const std::vector<std::string>& arguments) {
  // One handler covers both commands, whichever allocation fails. Other exceptions are not caught
  // here and go on to the caller.
  try {
    return runCommand(host, tool, arguments);
  } catch (const std::bad_alloc&) {
    // The listing and the list's users went with the unwinding; the message allocates nothing.
    tool.writeError(toolName);
    tool.writeError(": out of memory\n");
    return 1;
  }
}

}  // namespace korvante::tools
