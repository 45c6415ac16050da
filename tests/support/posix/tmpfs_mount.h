// A small tmpfs mounted for one test: a real full disk or a real read-only file system.
#pragma once

#include <string>
#include <string_view>

namespace korvante::testing {

class TmpfsMount {
 public:
  // Mounts a tmpfs with `options` (such as "size=64k") on the existing `directory`, in the test
  // process's own mount namespace (see mount_namespace.h), which its children share.
  // `whyNot()` tells why it is not mounted.
  TmpfsMount(std::string directory, std::string_view options);
  // Unmounts, also when the test failed.
  ~TmpfsMount();
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& whyNot() const { return whyNot_; }
  const std::string& path() const { return directory_; }
  // Makes the mounted file system read-only; false (with `whyNot()`) when refused.
  bool remountReadOnly();

 private:
  std::string directory_;
  std::string options_;
  bool mounted_ = false;
  std::string whyNot_;
};

}  // namespace korvante::testing
