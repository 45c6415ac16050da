// make_user_file LIST OUTPUT: writes the user file that the readable LIST describes.
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "tools/user_file_list.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_user_file LIST OUTPUT\n";
    return 2;
  }
  std::ifstream input(argv[1], std::ios::binary);
  if (!input) {
    std::cerr << "make_user_file: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::stringstream text;
  // An empty list sets the fail state of text, which does not matter here: str() then gives an
  // empty string and the output becomes an empty file.
  text << input.rdbuf();
  std::string error;
  // Parsing comes before the output is opened, so a bad list leaves an existing output file as it
  // was.
  const auto users = korvante::tools::parseUserList(text.str(), error);
  if (!users) {
    std::cerr << "make_user_file: " << argv[1] << ", " << error << "\n";
    return 1;
  }
  const auto bytes = korvante::tools::userFileBytes(*users);
  std::ofstream output(argv[2], std::ios::binary | std::ios::trunc);
  output.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  // A failed open or write leaves the stream failed, so this one test covers them along with the
  // flush.
  if (!output.flush()) {
    std::cerr << "make_user_file: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
