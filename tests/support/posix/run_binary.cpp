/*
 * Starts a program with fork and execve, collects its two output streams and how it ended, and
 * throws when it could not be started. runBinary builds the arguments, the environment and the
 * program path before the fork, because the child may make only async-signal-safe calls. The child
 * redirects its standard streams, runs an optional hook and calls execve; a close-on-exec pipe
 * carries an errno back if the setup or execve fails. The parent drains both outputs, reaps the
 * child and then reads that pipe. execProgramIn instead replaces the calling process.
 */
#include "support/run_binary.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>

#include "support/scratch_directory.h"

extern char** environ;

namespace korvante::testing {
namespace {

[[noreturn]] void throwErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

std::vector<std::string> splitWords(std::string_view text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < text.size()) {
    // Runs of spaces yield no empty words: "a  b" gives "a" and "b", and a text without words
    // gives an empty list.
    const std::size_t end = std::min(text.find(' ', start), text.size());
    if (end > start) words.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// The environment of `environ` with the changes applied, as "NAME=value" strings.
std::vector<std::string> childEnvironment(
    const std::map<std::string, std::optional<std::string>>& changes) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string name(text.substr(0, text.find('=')));
    // Inherited entries named in the changes are left out here, so a changed variable is not
    // listed twice and one without a value ends up unset.
    if (!changes.contains(name)) result.emplace_back(text);
  }
  for (const auto& [name, value] : changes) {
    if (value) result.push_back(name + "=" + *value);
  }
  return result;
}

// execve does not search PATH, and searching in the child after fork is not safe.
std::string resolveProgram(const std::string& name, const std::vector<std::string>& environment) {
  if (name.find('/') != std::string::npos) return name;
  std::string path = "/usr/local/bin:/usr/bin:/bin";
  for (const std::string& entry : environment) {
    if (entry.starts_with("PATH=")) path = entry.substr(5);
  }
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find(':', start), path.size());
    // An empty element stands for the current directory: "/a::/b" tries /a, then ".", then /b.
    const std::string directory = end > start ? path.substr(start, end - start) : ".";
    const std::string candidate = directory + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  // When no directory has it, the bare name goes to execve, which takes it relative to the child's
  // directory.
  return name;
}

// The pointers lead into `words`, which must outlive the result and stay unchanged; execve needs
// the closing null to find the end.
std::vector<char*> pointers(std::vector<std::string>& words) {
  std::vector<char*> result;
  for (std::string& word : words) result.push_back(word.data());
  result.push_back(nullptr);
  return result;
}

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&&) = delete;
  ~Descriptor() { reset(); }
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

void makePipe(Descriptor& readEnd, Descriptor& writeEnd) {
  std::array<int, 2> ends{};
  if (::pipe2(ends.data(), O_CLOEXEC) != 0) throwErrno("pipe2");
  readEnd.reset(ends[0]);
  writeEnd.reset(ends[1]);
}

// Standard input comes from a file rather than a pipe, so a child that ends without reading
// it cannot raise SIGPIPE in the test.
Descriptor standardInputFile(const std::optional<std::string>& bytes) {
  if (!bytes) {
    Descriptor input(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (input.get() < 0) throwErrno("open /dev/null");
    return input;
  }
  // The file loses its name once it is open and lives on through its descriptor, so nothing is
  // left to delete after the run.
  std::string name = temporaryDirectories().front() + "/korvante-stdin-XXXXXX";
  Descriptor input(::mkostemp(name.data(), O_CLOEXEC));
  if (input.get() < 0) throwErrno("mkostemp");
  ::unlink(name.c_str());
  std::size_t done = 0;
  while (done < bytes->size()) {
    const ssize_t written = ::write(input.get(), bytes->data() + done, bytes->size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) throwErrno("write standard input");
    done += static_cast<std::size_t>(written);
  }
  // The child shares this file offset; without the rewind it would start at the end and read
  // nothing.
  if (::lseek(input.get(), 0, SEEK_SET) != 0) throwErrno("lseek standard input");
  return input;
}

}  // namespace

std::vector<std::string> emulatorCommand() {
  return splitWords(KORVANTE_EMULATOR);
}

std::vector<std::string> binaryCommand(const std::string& binary) {
  std::vector<std::string> command = emulatorCommand();
  command.push_back(binary);
  return command;
}

RunResult runBinary(const RunOptions& options) {
  // The order is wrapper, emulator words, binary, arguments, so the word looked up in PATH is the
  // wrapper's first when there is a wrapper.
  std::vector<std::string> argv = options.wrapper;
  for (std::string& word : options.throughEmulator ? binaryCommand(options.binary)
                                                   : std::vector<std::string>{options.binary}) {
    argv.push_back(std::move(word));
  }
  argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
  std::vector<std::string> environment = childEnvironment(options.environment);
  const std::string program = resolveProgram(argv.front(), environment);
  std::vector<char*> argvPointers = pointers(argv);
  std::vector<char*> environmentPointers = pointers(environment);

  const Descriptor input = standardInputFile(options.standardInput);
  Descriptor outputRead, outputWrite, errorRead, errorWrite, execRead, execWrite;
  makePipe(outputRead, outputWrite);
  makePipe(errorRead, errorWrite);
  makePipe(execRead, execWrite);

  const pid_t child = ::fork();
  if (child < 0) throwErrno("fork");
  if (child == 0) {
    // Only async-signal-safe calls from here on; a failure reports its errno on execWrite.
    int failure = 0;
    if (::chdir(options.directory.c_str()) != 0 || ::dup2(input.get(), 0) < 0 ||
        ::dup2(outputWrite.get(), 1) < 0 || ::dup2(errorWrite.get(), 2) < 0) {
      failure = errno;
    } else {
      if (options.inChild) options.inChild();
      ::execve(program.c_str(), argvPointers.data(), environmentPointers.data());
      failure = errno;
    }
    (void)!::write(execWrite.get(), &failure, sizeof failure);
    ::_exit(127);
  }
  // The parent must give up its own write ends, or the reads below would never meet end of file.
  outputWrite.reset();
  errorWrite.reset();
  execWrite.reset();
  // The child may not have reached execve yet, and its output is not read while this call runs.
  if (options.whileRunning) options.whileRunning(child);

  RunResult result;
  std::array<pollfd, 2> watched{{{outputRead.get(), POLLIN, 0}, {errorRead.get(), POLLIN, 0}}};
  std::array<std::string*, 2> sinks{&result.standardOutput, &result.standardError};
  int open = 2;
  // Both pipes are watched together: reading one to its end first could leave the child blocked on
  // the other once that is full.
  while (open > 0) {
    if (::poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      throwErrno("poll");
    }
    for (std::size_t i = 0; i < watched.size(); ++i) {
      if (watched[i].fd < 0 || watched[i].revents == 0) continue;
      std::array<char, 65536> buffer{};
      const ssize_t got = ::read(watched[i].fd, buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        // poll ignores negative descriptors, so a finished stream is passed over while the other
        // goes on.
        watched[i].fd = -1;
        --open;
      } else {
        sinks[i]->append(buffer.data(), static_cast<std::size_t>(got));
      }
    }
  }

  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) throwErrno("waitpid");
  }
  int failure = 0;
  // A successful execve closes the child's write end, so this read finds end of file. A whole int
  // means the program never started, and the 127 the child exited with is not passed off as its
  // exit code.
  if (::read(execRead.get(), &failure, sizeof failure) == sizeof failure) {
    throw std::system_error(failure, std::generic_category(),
                            "cannot start " + program + " in " + options.directory);
  }
  if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

void execProgramIn(const std::string& directory) {
  // Exit code 90 marks a directory that cannot be entered and 91 a failed execv, which does not
  // search PATH for the first word.
  if (::chdir(directory.c_str()) != 0) ::_exit(90);
  std::vector<std::string> words = binaryCommand();
  std::vector<char*> argv = pointers(words);
  ::execv(argv[0], argv.data());
  ::_exit(91);
}

}  // namespace korvante::testing
