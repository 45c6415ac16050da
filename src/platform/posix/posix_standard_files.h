// The report on the file that is open as standard output or standard error, as in
// `korvante >> run.log` with the report linked to /dev/stdout: it goes through that
// descriptor, as it would through a pipe, at the descriptor's position and in its mode (an
// appending descriptor keeps appending), and it is never cut, so the log's earlier lines and
// the run's own error line stay.
#pragma once

#include <string>
#include <vector>

namespace korvante {

class StandardFileRoutes {
 public:
  // Room for one more route, taken before the open, so that a heap that gives none leaves
  // nothing open.
  void reserveOne() { routes_.reserve(routes_.size() + 1); }
  // For the output descriptor `fd` of a regular file: a duplicate of standard output (or else
  // standard error) when that is open for writing on the same file, else `fd` itself; -1 with
  // errno when no descriptor is free. `fd` stays open beside the duplicate until `release`,
  // holding the file's lock: a lock taken through the duplicate would belong to the
  // descriptor that the program was started with and outlast the run.
  int route(int fd);
  // For an output open of `path` that the host refused with ENXIO: a duplicate of standard
  // output (or else standard error) when that is the socket `path` leads to, as /dev/stdout
  // does under a service manager that gives the program a socket; -1 otherwise.
  int routeToSocket(const std::string& path);
  // Whether `handle` writes through a standard descriptor, whose file is never cut.
  bool writesThrough(int handle) const;
  // Lets go of what `handle` holds beside itself; standard output and error stay open for
  // the error lines that may follow.
  void release(int handle);

 private:
  struct Route {
    int handle = -1;         // the duplicate of the standard descriptor
    int ownDescriptor = -1;  // the output open's own descriptor, which holds the lock; -1
                             // for a socket, which no open reaches
  };
  std::vector<Route> routes_;
};

}  // namespace korvante
