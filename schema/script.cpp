/*
 * Cuts an SQL script into statements and runs them one by one. A single pass from left to right
 * looks for the current terminator and steps over quoted literals and comments whole, so a
 * terminator inside them ends nothing. SET TERM lines only change the terminator for what follows
 * and are not sent to the database. Execution starts after the whole script has been split and
 * stops at the first statement that fails.
 */
#include "schema/script.h"

#include <cctype>

#include "data/query.h"
#include "schema/schema.h"

namespace orgtree {

namespace {

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Length of the quoted literal that starts at i, 0 when none does; a doubled
// quote stays inside the literal.
std::size_t QuotedLength(std::string_view s, std::size_t i) {
  char q = s[i];
  if (q != '\'' && q != '"') return 0;
  std::size_t j = i + 1;
  while (j < s.size()) {
    if (s[j] != q) {
      ++j;
    } else if (j + 1 < s.size() && s[j + 1] == q) {
      j += 2;
    } else {
      return j + 1 - i;
    }
  }
  // A literal that is never closed takes the rest of the script.
  return s.size() - i;
}

// Length of the comment that starts at i, 0 when none does.
std::size_t CommentLength(std::string_view s, std::size_t i) {
  if (s.substr(i, 2) == "--") {
    std::size_t end = s.find('\n', i);
    return (end == std::string_view::npos ? s.size() : end + 1) - i;
  }
  if (s.substr(i, 2) == "/*") {
    std::size_t end = s.find("*/", i + 2);
    return (end == std::string_view::npos ? s.size() : end + 2) - i;
  }
  return 0;
}

// Skips blanks and comments from i on.
std::size_t SkipBlank(std::string_view s, std::size_t i) {
  while (i < s.size()) {
    if (IsSpace(s[i])) {
      ++i;
    } else if (std::size_t n = CommentLength(s, i)) {
      i += n;
    } else {
      break;
    }
  }
  return i;
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// word must be given in upper case, since only s is converted. A blank or the end must follow it,
// so "SETTLE" doesn't match "SET".
bool StartsWithWordNoCase(std::string_view s, std::string_view word) {
  if (s.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(s[i])) != word[i]) return false;
  }
  return s.size() == word.size() || IsSpace(s[word.size()]);
}

// The new terminator when statement is "SET TERM x", else empty.
std::string SetTermArgument(std::string_view statement) {
  if (!StartsWithWordNoCase(statement, "SET")) return {};
  std::string_view rest = statement.substr(3);
  while (!rest.empty() && IsSpace(rest.front())) rest.remove_prefix(1);
  if (!StartsWithWordNoCase(rest, "TERM")) return {};
  rest.remove_prefix(4);
  while (!rest.empty() && IsSpace(rest.front())) rest.remove_prefix(1);
  return std::string(rest);
}

}  // namespace

std::vector<std::string> SplitScript(std::string_view script) {
  std::vector<std::string> statements;
  std::string terminator = ";";
  std::size_t i = SkipBlank(script, 0);
  std::size_t start = i;
  while (i < script.size()) {
    // A quote can't also start a comment, so at most one of the two lengths is above zero.
    if (std::size_t skip = QuotedLength(script, i) + CommentLength(script, i)) {
      i += skip;
      continue;
    }
    if (script.compare(i, terminator.size(), terminator) != 0) {
      ++i;
      continue;
    }
    std::string_view statement = TrimRight(script.substr(start, i - start));
    // Moves past the terminator still in force before a SET TERM can replace it: "SET TERM ^ ;" is
    // itself ended by ";". Comments in front of the next statement are dropped here, while those
    // inside a statement stay.
    i = SkipBlank(script, i + terminator.size());
    if (std::string term = SetTermArgument(statement); !term.empty()) {
      terminator = term;
    } else if (!statement.empty()) {
      statements.emplace_back(statement);
    }
    start = i;
  }
  // The last statement may lack a terminator.
  std::string_view tail = TrimRight(script.substr(std::min(start, script.size())));
  if (!tail.empty()) statements.emplace_back(tail);
  return statements;
}

void RunScript(Database& db, const std::string& script) {
  for (const std::string& statement : SplitScript(script)) {
    try {
      Query q(db);
      q.SetSQL(statement);
      q.ExecSQL();
    } catch (const DbError& e) {
      // Only the first line is quoted; without a line break find gives npos and substr takes the
      // whole statement.
      std::string head = statement.substr(0, statement.find('\n'));
      throw DbError(std::string(e.what()) + "\nStatement: " + head);
    }
  }
}

}  // namespace orgtree
