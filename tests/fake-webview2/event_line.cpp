/*
 * Parses one line of JSON into a map from key to value, keeping each value as written and, for
 * strings, decoded as well. A Reader moves a cursor over the text, and parse_event_line drives it
 * through the key, colon and value of each field. A failure at any step gives up the whole line,
 * so callers see all fields or none.
 */
#include "event_line.h"

#include <cstdlib>

#include "json.h"

namespace fake_webview2 {
namespace {

// Views the text without copying it, so the text must outlive the reader. After a method returns
// nothing the cursor may stand mid-token, so the parse has to stop there.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  void skip_space() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' || text_[at_] == '\n'))
      ++at_;
  }
  // Leading space is consumed even when the character does not match, which is harmless between
  // tokens.
  bool take(char c) {
    skip_space();
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  // Leaves the cursor on the character itself, so position() right after a match is where the
  // value begins.
  bool peek(char c) {
    skip_space();
    return at_ < text_.size() && text_[at_] == c;
  }
  bool at_end() {
    skip_space();
    return at_ == text_.size();
  }

  // Returns the decoded text and leaves the cursor behind the closing quote. An unknown escape or
  // a missing closing quote gives nothing.
  std::optional<std::string> string() {
    if (!take('"')) return std::nullopt;
    std::string out;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) return std::nullopt;
      const char escape = text_[at_++];
      switch (escape) {
        case '"': case '\\': case '/': out += escape; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
          const auto unit = hex4();
          if (!unit) return std::nullopt;
          std::wstring units(1, static_cast<wchar_t>(*unit));
          if (*unit >= 0xD800 && *unit < 0xDC00 && text_.substr(at_, 2) == "\\u") {
            at_ += 2;
            const auto low = hex4();
            if (!low) return std::nullopt;
            // A high surrogate and anything but a low one: the two read as one U+FFFD.
            if (*low >= 0xDC00 && *low < 0xE000) units += static_cast<wchar_t>(*low);
            else units = L"\uFFFD";
          }
          // Through the one UTF-16 to UTF-8 conversion of the double; an unpaired surrogate
          // becomes U+FFFD there.
          out += utf8(units);
          break;
        }
        default: return std::nullopt;
      }
    }
    return std::nullopt;
  }

  // Any other value, as its JSON text: a literal or a number, or a nested object or array.
  std::optional<std::string> raw_value() {
    skip_space();
    const size_t begin = at_;
    int depth = 0;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      // Strings are skipped whole, so a bracket or comma inside one, as in ["a]",1], does not
      // change the depth or end the value.
      if (c == '"') {
        if (!string()) return std::nullopt;
        continue;
      }
      if (c == '{' || c == '[') ++depth;
      if (c == '}' || c == ']') {
        // At depth 0 this bracket closes the enclosing object, so it is left for the caller to
        // take.
        if (depth == 0) break;
        --depth;
      }
      if (c == ',' && depth == 0) break;
      ++at_;
    }
    if (depth != 0) return std::nullopt;
    std::string_view value = text_.substr(begin, at_ - begin);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) value.remove_suffix(1);
    // Catches a missing value, as in {"a":}.
    if (value.empty()) return std::nullopt;
    return std::string(value);
  }

  size_t position() const { return at_; }
  std::string_view since(size_t begin) const { return text_.substr(begin, at_ - begin); }

 private:
  std::optional<unsigned long> hex4() {
    if (at_ + 4 > text_.size()) return std::nullopt;
    const std::string digits(text_.substr(at_, 4));
    char* end = nullptr;
    const unsigned long value = std::strtoul(digits.c_str(), &end, 16);
    // strtoul stops at the first character it cannot use, so an end short of four digits means a
    // bad escape.
    if (end != digits.c_str() + 4) return std::nullopt;
    at_ += 4;
    return value;
  }
  std::string_view text_;
  size_t at_ = 0;
};

}  // namespace

std::optional<EventLine> parse_event_line(std::string_view line) {
  Reader reader(line);
  if (!reader.take('{')) return std::nullopt;
  EventLine fields;
  if (!reader.take('}')) {
    do {
      const auto key = reader.string();
      if (!key || !reader.take(':')) return std::nullopt;
      EventValue value;
      if (reader.peek('"')) {
        const size_t begin = reader.position();
        value.text = reader.string();
        if (!value.text) return std::nullopt;
        // The raw form keeps the quotes and escapes, while text holds the decoded string.
        value.json = std::string(reader.since(begin));
      } else {
        auto raw = reader.raw_value();
        if (!raw) return std::nullopt;
        value.json = std::move(*raw);
      }
      // A repeated key overwrites the earlier value.
      fields[*key] = std::move(value);
    } while (reader.take(','));
    // A trailing comma does not get this far: the loop then asks for a key, finds the brace and
    // fails.
    if (!reader.take('}')) return std::nullopt;
  }
  if (!reader.at_end()) return std::nullopt;
  return fields;
}

}  // namespace fake_webview2
