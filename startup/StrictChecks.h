// "/STRICT": what the command line's rules would take silently is refused
// instead, before the run writes anything: an option no one knows (a
// misspelling, or the rest of a value that " /" cut off), a switch with text
// after it, an option given twice, and a file name longer than the entry's
// field, under which the file would be stored with a name its entry does not
// hold.
#pragma once

#include <optional>
#include <string>

#include "startup/Run.h"

namespace modStartup {

// The file name field of an entry: a longer name is cut there.
inline constexpr std::size_t kEntryNameLength = 12;

// The first thing wrong with the command line, as the line that ends the
// run; nothing when all is as meant.
std::optional<Ending> CheckOptionsStrictly(const std::string& arguments);

// The line that refuses a stored name longer than the entry holds; nothing
// when it fits.
std::optional<Ending> CheckNameFitsTheEntry(const std::string& storedName);

}  // namespace modStartup
