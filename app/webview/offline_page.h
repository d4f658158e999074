#pragma once
// The app's own pages, shown as local documents: the service cannot be reached, or its server's
// certificate is not trusted.
#include <chrono>
#include <string>
#include <string_view>

namespace zelk {

inline constexpr char offline_retry_label[] = "Erneut versuchen";

// Says in German what happened and counts down to the next automatic try. Its "Erneut versuchen"
// button is a plain link to `url` (the page that failed): the navigation passes the filter like
// any other, and the retry logic hears of it there. `url` is escaped for the attribute.
std::string offline_page(std::string_view url, std::chrono::seconds next_try);

// The app's own page for a service whose server certificate the engine does not trust. It says so
// in German and has only the "Erneut versuchen" link to `url`; nothing offers to go on.
std::string certificate_page(std::string_view url);
// "Die Verbindung zu <host> ist nicht sicher: ...": the page's text.
std::string certificate_text(std::string_view host);

// A local page in the app's look: title, heading, one paragraph, the "Erneut versuchen" link to
// `retry_url`, then `after_button`. The heading (a <span> in it stays on one line) and
// `after_button` are markup of the app's own and go in as they are; the other texts are escaped.
std::string local_page(std::string_view title, std::string_view heading_html, std::string_view text,
                       std::string_view retry_url, std::string_view after_button);

// & < > " ' as character references, so a text can stand in an element or a quoted attribute.
std::string escape_html(std::string_view text);

}  // namespace zelk
