// The floor a run of korvante on a full user file is measured against: the same file work
// and nothing else. Opens userfile.dat, makes one positioned read of 370 bytes per record (the
// count rounded from the length as korvante rounds it), and writes a report-sized AGESTATS.TXT.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace {

constexpr std::size_t recordLength = 370;

std::size_t recordCount(std::size_t length) {
  const std::size_t whole = length / recordLength;
  const std::size_t rest = length % recordLength;
  if (rest < recordLength / 2) return whole;
  if (rest > recordLength / 2) return whole + 1;
  return whole + whole % 2;
}

}  // namespace

int main() {
  const int input = open("userfile.dat", O_RDWR | O_CREAT, 0644);
  struct stat status {};
  if (input < 0 || fstat(input, &status) != 0) {
    std::perror("userfile.dat");
    return 1;
  }
  std::array<std::uint8_t, recordLength> record{};
  unsigned counted = 0;
  const std::size_t records = recordCount(static_cast<std::size_t>(status.st_size));
  for (std::size_t r = 0; r < records; ++r) {
    if (pread(input, record.data(), record.size(), static_cast<off_t>(r * recordLength)) < 0) {
      std::perror("userfile.dat");
      return 1;
    }
    counted += (record[350] | record[351]) != 0 ? 1U : 0U;
  }
  close(input);
  std::array<char, 270> report{};
  const int length = std::snprintf(report.data(), report.size(), "\r\n counted %u\r\n", counted);
  const int output = open("AGESTATS.TXT", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (output < 0 || length < 0 ||
      write(output, report.data(), report.size()) != static_cast<ssize_t>(report.size())) {
    std::perror("AGESTATS.TXT");
    return 1;
  }
  return close(output) == 0 ? 0 : 1;
}
