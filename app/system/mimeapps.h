#pragma once
// The user's mimeapps.list: which desktop entry opens a type or URL scheme by default.
#include <string>
#include <string_view>

namespace zelk {

// `text` with "mime_type=desktop_id;" as the only line for `mime_type` in [Default Applications]
// (the group is added when missing). Every other line stays as it was, comments included.
std::string set_default_application(std::string_view text, std::string_view mime_type, std::string_view desktop_id);

// `text` without the lines "mime_type=desktop_id;" (blanks and the ';' aside) of the
// [Default Applications] groups; every other byte stays as it was. A line naming another entry, or
// more than this one, is the user's and stays.
std::string remove_default_application(std::string_view text, std::string_view mime_type,
                                       std::string_view desktop_id);

}  // namespace zelk
