#pragma once
// The app's own page for a service that cannot be reached, shown as a local document.
#include <chrono>
#include <string>
#include <string_view>

namespace zelk {

inline constexpr char offline_retry_label[] = "Erneut versuchen";

// Says in German what happened and counts down to the next automatic try. Its "Erneut versuchen"
// button is a plain link to `url` (the page that failed): the navigation passes the filter like
// any other, and the retry logic hears of it there. `url` is escaped for the attribute.
std::string offline_page(std::string_view url, std::chrono::seconds next_try);

// & < > " ' as character references, so a text can stand in an element or a quoted attribute.
std::string escape_html(std::string_view text);

}  // namespace zelk
