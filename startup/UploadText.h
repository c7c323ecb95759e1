// The texts an upload composes for the new entry.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace UploadText {

inline constexpr std::size_t kMaxEntryText = 30000;

// The description, a blank line and the "Posted by" line, cut to 30000
// bytes, never inside a double-byte character.
std::string EntryText(const std::string& description);
// "Fri Jun 28, 2013 14:05:09", English names.
std::string UploadDateText(const plat::LocalTime& t);
// "-0500" read as the number -500; throws when the text is no number.
std::int32_t OffsetNumber(const std::string& offsetText);

}  // namespace UploadText
