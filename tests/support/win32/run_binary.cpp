// The child-process runner on Windows: CreateProcessW with its standard handles on files, so
// the bytes a program writes arrive as they are and no pipe can fill up while it runs.
#include "support/run_binary.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "platform/win32/win32_names.h"

namespace korvante::testing {
namespace {

[[noreturn]] void throwLastError(const std::string& what) {
  throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), what);
}

// Gives the absolute path with backslashes. A relative path is resolved against this process's
// current directory, not the one the child will start in.
std::wstring nativePath(std::string_view path) {
  std::wstring text = wideText(path);
  std::replace(text.begin(), text.end(), L'/', L'\\');
  // Asked with no buffer, the call returns the size with the closing null; asked with one, the
  // length without it. "C:\a" gives 5 and then 4, so a length that is not below the size means the
  // path did not fit, and a failed first call ends in the same throw.
  const DWORD size = ::GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
  std::wstring full(size, L'\0');
  const DWORD length = ::GetFullPathNameW(text.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) throwLastError("GetFullPathNameW " + std::string(path));
  full.resize(length);
  return full;
}

// One argument as the C run-time's start-up splits the command line again: quoted when it
// holds blanks or quotes, backslashes doubled only in front of a quote.
void appendArgument(std::wstring& line, const std::wstring& argument) {
  if (!line.empty()) line.push_back(L' ');
  // An empty argument has nothing to quote but still gets its pair of quotes, else it would vanish
  // from the line and the later arguments would move up.
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line.push_back(L'"');
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Before a quote, n backslashes become 2n + 1: the pairs read back as n and the odd one makes
    // the quote a plain character. One backslash and a quote thus become three and a quote; before
    // any other character the backslashes stay as they were.
    line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    line.push_back(c);
  }
  // Backslashes at the end stand before the closing quote, so they are doubled; a single one would
  // turn that quote into text and run the next argument into this one.
  line.append(2 * backslashes, L'\\');
  line.push_back(L'"');
}

std::wstring upper(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
  return text;
}

// The inherited environment with the changes applied, as a block of "NAME=value" strings;
// Windows compares names without regard to case and wants the block sorted that way.
std::wstring environmentBlock(const std::map<std::string, std::optional<std::string>>& changes) {
  std::vector<std::wstring> entries;
  std::vector<std::wstring> changed;
  // The names of variables to set and of variables to remove both go in here, so that the
  // inherited entry is dropped in either case.
  for (const auto& [name, value] : changes) changed.push_back(upper(wideText(name)));
  if (wchar_t* const block = ::GetEnvironmentStringsW()) {
    // The block is a row of null-terminated strings, and an empty string ends it.
    for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
      const std::wstring text(entry);
      // The search starts at the second character because Windows keeps entries such as
      // "=C:=C:\work", whose name itself begins with an equals sign; here the name is "=C:".
      const std::size_t equals = text.find(L'=', 1);
      const std::wstring name = upper(text.substr(0, equals));
      if (std::find(changed.begin(), changed.end(), name) == changed.end()) {
        entries.push_back(text);
      }
    }
    ::FreeEnvironmentStringsW(block);
  }
  // A change without a value adds nothing: as its inherited entry was left out above, the child
  // does not see the variable at all.
  for (const auto& [name, value] : changes) {
    if (value) entries.push_back(wideText(name) + L"=" + wideText(*value));
  }
  std::sort(entries.begin(), entries.end(),
            [](const std::wstring& a, const std::wstring& b) { return upper(a) < upper(b); });
  std::wstring block;
  for (const std::wstring& entry : entries) {
    block += entry;
    block.push_back(L'\0');
  }
  // Each entry brought its own null; this further one ends the block.
  block.push_back(L'\0');
  return block;
}

// Owns one Windows handle and closes it once. Moving leaves INVALID_HANDLE_VALUE behind, so the
// source closes nothing. Null counts as empty too, since Windows calls report failure with either
// value.
class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  Handle& operator=(Handle&&) = delete;
  ~Handle() {
    if (handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr) ::CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// A temporary file that the child inherits and that goes away with the last handle.
Handle temporaryFile() {
  wchar_t directory[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  // With 0 as its number, GetTempFileNameW picks a free name and creates the empty file to reserve
  // it, so the file already exists when CREATE_ALWAYS opens it below.
  if (::GetTempPathW(MAX_PATH + 1, directory) == 0 ||
      ::GetTempFileNameW(directory, L"krv", 0, name) == 0) {
    throwLastError("GetTempFileNameW");
  }
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle file(::CreateFileW(
      name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) throwLastError("CreateFileW temporary file");
  return file;
}

// Writes in a loop, as one call may take only part of the bytes, and counts a write of nothing as
// a failure so that the loop ends. The rewind at the end is needed because the child inherits this
// file position and would otherwise start reading behind the last byte.
void writeAll(HANDLE file, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written,
                     nullptr) ||
        written == 0) {
      throwLastError("WriteFile standard input");
    }
    done += written;
  }
  ::SetFilePointer(file, 0, nullptr, FILE_BEGIN);
}

std::string readAll(HANDLE file) {
  std::string bytes;
  // The child wrote through the same file object, which left the shared position at the end of its
  // output, so reading has to go back to the start.
  LARGE_INTEGER start{};
  ::SetFilePointerEx(file, start, nullptr, FILE_BEGIN);
  char buffer[65536];
  DWORD got = 0;
  while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    bytes.append(buffer, got);
  }
  return bytes;
}

// Without bytes the child reads from NUL, which is at its end at once. An empty string is a
// different case, an empty temporary file, though the child finds no input in either.
Handle standardInput(const std::optional<std::string>& bytes) {
  if (bytes) {
    Handle input = temporaryFile();
    writeAll(input.get(), *bytes);
    return input;
  }
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle input(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                             OPEN_EXISTING, 0, nullptr));
  if (input.get() == INVALID_HANDLE_VALUE) throwLastError("CreateFileW NUL");
  return input;
}

}  // namespace

// Inside Windows a Windows program starts on its own: no emulator between.
std::vector<std::string> emulatorCommand() {
  return {};
}

std::vector<std::string> binaryCommand(const std::string& binary) {
  return {binary};
}

RunResult runBinary(const RunOptions& options) {
  if (!options.wrapper.empty()) {
    throw std::invalid_argument("a command wrapper is a POSIX tool; Windows has none");
  }
  const std::wstring program = nativePath(options.binary);
  // Not const, because CreateProcessW may write into the command line it is given.
  std::wstring commandLine;
  appendArgument(commandLine, program);
  for (const std::string& argument : options.arguments)
    appendArgument(commandLine, wideText(argument));
  std::wstring environment = environmentBlock(options.environment);
  const std::wstring directory = nativePath(options.directory);

  // These three stay open until the function returns: closing the last handle deletes the file,
  // and the outputs are read only after the child has ended.
  const Handle input = standardInput(options.standardInput);
  const Handle output = temporaryFile();
  const Handle error = temporaryFile();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.get();
  startup.hStdOutput = output.get();
  startup.hStdError = error.get();
  PROCESS_INFORMATION process{};
  // Without a console of its own the child's standard handles are the files, never a console.
  if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT | DETACHED_PROCESS, environment.data(),
                        directory.c_str(), &startup, &process)) {
    throwLastError("cannot start " + options.binary + " in " + options.directory);
  }
  // Owned from here on, so that both handles are closed even when the exit code cannot be had.
  const Handle processHandle(process.hProcess);
  const Handle threadHandle(process.hThread);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 0;
  if (!::GetExitCodeProcess(process.hProcess, &exitCode)) throwLastError("GetExitCodeProcess");
  RunResult result;
  // The code is unsigned on Windows, so that of a crash comes out negative: 0xC0000005 becomes
  // -1073741819.
  result.exitCode = static_cast<int>(exitCode);
  result.standardOutput = readAll(output.get());
  result.standardError = readAll(error.get());
  return result;
}

}  // namespace korvante::testing
