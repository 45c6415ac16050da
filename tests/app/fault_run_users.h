// The user file that the fault-injection runs read: two counted users and one left out.
#pragma once

#include <string>

#include "app/user_record.h"

namespace korvante::testing {

inline std::string faultRunUserFile() {
  std::string file;
  for (const UserFields& user :
       {UserFields{1990, 3, 16, 1}, UserFields{2012, 1, 9, 1}, UserFields{1950, 5, 5, 0}}) {
    const UserRecord record = encodeUserRecord(user);
    file.append(record.bytes.begin(), record.bytes.end());
  }
  return file;
}

}  // namespace korvante::testing
