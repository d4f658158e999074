/*
 * Splits a Windows command line into program name and arguments, and builds one the other way.
 * Both directions treat the program name apart: backslashes there are plain characters, while in
 * arguments the meaning of a run of backslashes depends on whether a quote follows. The joining
 * side quotes by the rules the splitting side reads, so a change to one needs its counterpart in
 * the other.
 */
#include "platform/command_line.h"

namespace zelk::platform {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> split_command_line(std::string_view line) {
  std::vector<std::string> out;
  std::size_t i = 0;

  // The program name: no escapes, a quote only toggles grouping.
  std::string program;
  bool quoted = false;
  for (; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && is_blank(c)) {
      break;
    } else {
      program += c;
    }
  }
  // Pushed even when empty, so the result has at least one entry.
  out.push_back(std::move(program));

  for (;;) {
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i >= line.size()) break;
    std::string argument;
    quoted = false;
    while (i < line.size()) {
      const char c = line[i];
      if (c == '\\') {
        // Three backslashes and a quote give one backslash and a literal quote; with two, one
        // backslash is kept and the quote is left for the next round, which handles it as a
        // grouping quote.
        std::size_t run = 0;
        while (i < line.size() && line[i] == '\\') ++run, ++i;
        if (i < line.size() && line[i] == '"') {
          argument.append(run / 2, '\\');
          if (run % 2 == 1) {
            argument += '"';
            ++i;
          }
        } else {
          argument.append(run, '\\');
        }
      } else if (c == '"') {
        if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          argument += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else if (!quoted && is_blank(c)) {
        break;
      } else {
        argument += c;
        ++i;
      }
    }
    out.push_back(std::move(argument));
  }
  return out;
}

std::string quote_argument(std::string_view argument) {
  // An empty argument has to be written as "" or it would vanish between the spaces.
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    return std::string(argument);
  }
  std::string out = "\"";
  for (std::size_t i = 0;; ++i) {
    std::size_t backslashes = 0;
    while (i < argument.size() && argument[i] == '\\') ++backslashes, ++i;
    if (i == argument.size()) {
      // Doubled so that the closing quote stays a quote.
      out.append(backslashes * 2, '\\');
      break;
    }
    if (argument[i] == '"') {
      // One backslash before a quote becomes three: two for itself, one to escape the quote.
      out.append(backslashes * 2 + 1, '\\');
      out += '"';
    } else {
      out.append(backslashes, '\\');
      out += argument[i];
    }
  }
  out += '"';
  return out;
}

std::string join_command_line(const std::vector<std::string>& arguments) {
  std::string out;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i == 0) {
      const std::string& program = arguments[0];
      const bool needs_quotes = program.empty() || program.find_first_of(" \t") != std::string::npos;
      out += needs_quotes ? "\"" + program + "\"" : program;
    } else {
      out += ' ';
      out += quote_argument(arguments[i]);
    }
  }
  return out;
}

}  // namespace zelk::platform
