/*
 * Edits the text of a mimeapps.list in memory and returns the new text; reading and writing the
 * file is left to the caller. Both editors walk the text line by line, track whether they are
 * inside a [Default Applications] group, and compare trimmed keys with the MIME type. Removal
 * copies what it keeps byte for byte, while setting splits the text into lines and joins them
 * again.
 */
#include "app/system/mimeapps.h"

#include <vector>

#include "app/core/text.h"

namespace zelk {
namespace {

constexpr std::string_view default_group = "[Default Applications]";

bool is_group_header(std::string_view line) {
  const std::string_view trimmed = trim_blanks(line);
  return !trimmed.empty() && trimmed.front() == '[';
}

// The key of a "key=value" line, blanks around it removed; empty for comments and blank lines.
std::string_view key_of(std::string_view line) {
  const std::string_view trimmed = trim_blanks(line);
  if (trimmed.empty() || trimmed.front() == '#') return {};
  const std::size_t equals = trimmed.find('=');
  if (equals == std::string_view::npos) return {};
  return trim_blanks(trimmed.substr(0, equals));
}

// Lines without their '\n' (a '\r' before it stays part of the line).
std::vector<std::string_view> split_lines(std::string_view text) {
  // "a\nb" and "a\nb\n" both give "a" and "b", with no empty line at the end. The views point into
  // `text`, which must outlive them.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      lines.push_back(text);
      break;
    }
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view value_of(std::string_view line) {
  const std::string_view trimmed = trim_blanks(line);
  // The first '=' splits the line, so a value may itself contain '='.
  const std::size_t equals = trimmed.find('=');
  if (equals == std::string_view::npos) return {};
  return trim_blanks(trimmed.substr(equals + 1));
}

}  // namespace

std::string remove_default_application(std::string_view text, std::string_view mime_type,
                                       std::string_view desktop_id) {
  std::string out;
  bool in_default_group = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // The line with its line feed, so that what is kept is kept byte for byte.
    const std::string_view whole = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
    text.remove_prefix(whole.size());
    std::string_view line = whole;
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (is_group_header(line)) {
      in_default_group = trim_blanks(line) == default_group;
    } else if (in_default_group && key_of(line) == mime_type) {
      std::string_view value = value_of(line);
      // Only one final ';' is dropped: "a.desktop;" matches a.desktop, but "a.desktop;b.desktop;"
      // becomes "a.desktop;b.desktop" and the line stays.
      if (!value.empty() && value.back() == ';') value.remove_suffix(1);
      if (trim_blanks(value) == desktop_id) continue;
    }
    out += whole;
  }
  return out;
}

std::string set_default_application(std::string_view text, std::string_view mime_type, std::string_view desktop_id) {
  const std::string entry = std::string(mime_type) + "=" + std::string(desktop_id) + ";";
  const std::vector<std::string_view> lines = split_lines(text);

  std::vector<std::string> out;
  bool in_default_group = false;
  bool in_first_default_group = false;
  bool seen_default_group = false;
  bool written = false;
  // Where a new line goes: after the last non-blank line of the first [Default Applications] group.
  std::size_t insert_at = std::string::npos;
  for (const std::string_view line : lines) {
    if (is_group_header(line)) {
      in_default_group = trim_blanks(line) == default_group;
      // True only within the first such group. Later ones are still searched for the key but never
      // move the insertion point.
      in_first_default_group = in_default_group && !seen_default_group;
      seen_default_group = seen_default_group || in_default_group;
      out.emplace_back(line);
      // With nothing but blank lines in the group, the entry goes right below its header.
      if (in_first_default_group) insert_at = out.size();
      continue;
    }
    if (in_default_group && key_of(line) == mime_type) {
      // The first one is replaced in place, any repeats are dropped.
      if (!written) out.push_back(entry);
      // A match in a later group counts too, so nothing is added to the first one then.
      written = true;
      continue;
    }
    out.emplace_back(line);
    if (in_first_default_group && !trim_blanks(line).empty()) insert_at = out.size();
  }

  if (!written) {
    if (insert_at != std::string::npos) {
      out.insert(out.begin() + static_cast<std::ptrdiff_t>(insert_at), entry);
    } else {
      // A new group is set off by one blank line, unless the text is empty or already ends in a
      // blank line.
      if (!out.empty() && !trim_blanks(out.back()).empty()) out.emplace_back();
      out.emplace_back(default_group);
      out.push_back(entry);
    }
  }

  std::string result;
  for (const std::string& line : out) {
    result += line;
    // Each line gets a line feed, so the result ends with one even when `text` did not.
    result += '\n';
  }
  return result;
}

}  // namespace zelk
