// The one decision of every open: which facts of a look refuse which intent. Every rule is a
// row here.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "support/platform_error_printer.h"

namespace korvante {
namespace {

constexpr FileIdentity userFile{1, 7, true};
constexpr FileIdentity otherFile{1, 8, true};
constexpr FileIdentity device{2, 0, false};
constexpr FileIdentity openedBefore[] = {userFile, device};

constexpr OpenIntent reading(AccessMode access) {
  return {access, FileUse::Reading, openedBefore};
}
constexpr OpenIntent output{AccessMode::WriteOnly, FileUse::Output, openedBefore};

constexpr EntryFacts file(FileIdentity identity = otherFile) {
  return {.identity = identity};
}

constexpr EntryFacts with(EntryFacts facts, bool EntryFacts::*fact) {
  facts.*fact = true;
  return facts;
}

constexpr EntryFacts withNames(EntryFacts facts, std::uint64_t names) {
  facts.names = names;
  return facts;
}

struct RefusalCase {
  const char* name;
  OpenIntent intent;
  EntryFacts entry;
  PlatformError expected;
};

constexpr auto denied = PlatformError::AccessDenied;
constexpr auto none = PlatformError::None;
constexpr EntryFacts shared = with(file(), &EntryFacts::inSharedDirectory);

const RefusalCase cases[] = {
    {"a plain file read", reading(AccessMode::ReadOnly), file(), none},
    {"a plain file written", output, file(), none},
    {"a plain file held by a creation", holdingOnly, file(), none},
    // A directory is no file.
    {"a directory read", reading(AccessMode::ReadOnly), with(file({}), &EntryFacts::directory),
     denied},
    {"a directory held by a creation", holdingOnly, with(file({}), &EntryFacts::directory), denied},
    // DOS's read-only attribute refuses every access that writes, to everyone.
    {"read-only, read", reading(AccessMode::ReadOnly), with(file(), &EntryFacts::readOnlyAttribute),
     none},
    {"read-only, read-write", reading(AccessMode::ReadWrite),
     with(file(), &EntryFacts::readOnlyAttribute), denied},
    {"read-only, write-only step of a read", reading(AccessMode::WriteOnly),
     with(file(), &EntryFacts::readOnlyAttribute), denied},
    {"read-only, output", output, with(file(), &EntryFacts::readOnlyAttribute), denied},
    {"read-only, held by a creation", holdingOnly, with(file(), &EntryFacts::readOnlyAttribute),
     none},
    // The output never lands on a regular file the run opened before; a device holds nothing.
    {"the user file as the output", output, file(userFile), denied},
    {"the user file read again", reading(AccessMode::ReadWrite), file(userFile), none},
    {"a device opened before as the output", output, file(device), none},
    // Nothing goes through a name for another file.
    {"a name for another file read", reading(AccessMode::ReadOnly),
     with(file(), &EntryFacts::nameForAnotherFile), denied},
    {"a name for another file held by a creation", holdingOnly,
     with(file(), &EntryFacts::nameForAnotherFile), denied},
    // Another user's plant in a shared directory is neither read nor written nor held.
    {"another user's entry in a shared directory, read", reading(AccessMode::ReadOnly),
     with(shared, &EntryFacts::ownedByAnotherThere), denied},
    {"another user's entry in a shared directory, output", output,
     with(shared, &EntryFacts::ownedByAnotherThere), denied},
    {"another user's entry in a shared directory, held", holdingOnly,
     with(shared, &EntryFacts::ownedByAnotherThere), denied},
    {"one name in a shared directory", output, shared, none},
    {"two names in a shared directory, read", reading(AccessMode::ReadOnly), withNames(shared, 2),
     denied},
    {"two names in a shared directory, output", output, withNames(shared, 2), denied},
    {"two names in a shared directory, held", holdingOnly, withNames(shared, 2), denied},
    {"two names of a device in a shared directory", output,
     withNames(with(file(device), &EntryFacts::inSharedDirectory), 2), none},
    {"two names elsewhere", output, withNames(file(), 2), none},
};

TEST(OpenRefusal, EachRuleRefusesWhatItNames) {
  for (const RefusalCase& c : cases) {
    EXPECT_EQ(openRefusal(c.intent, c.entry), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace korvante
