#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

#include "support/error.h"

namespace orgtree {

// Doubles every double quote, so the text can stand between double quotes as
// a dialect-1 string literal.
std::string EscapeQuotes(std::string_view text);
// The comparison form of a name (Windows-1251 bytes): drops 16 punctuation
// bytes and upper-cases a..z and а..я.
std::string ClearStr(std::string_view text);
// text as a dialect-1 string literal: between double quotes, its own doubled.
std::string SqlQuoted(std::string_view text);
// The condition that column's comparison form (the server's UDF_AClearStr)
// equals name's.
std::string ClearNameEquals(std::string_view column, std::string_view name);
// The statement pattern with each %d or %s replaced, in order, by the next of
// values (already in text form); nothing in a value is read as a marker.
std::string FillSql(std::string_view pattern, std::initializer_list<std::string> values);
// Cuts the first field off line: head receives it, line keeps what follows
// the separator (all of it goes to head when the separator is absent).
void SplitFirst(std::string_view separator, std::string& line, std::string& head);

// A character that Windows-1251 cannot hold, or bytes that are not UTF-8.
class EncodingError : public Error {
 public:
  using Error::Error;
};

// The one conversion pair between the core's Windows-1251 texts and UTF-8.
std::string Win1251ToUtf8(std::string_view text);
std::string Utf8ToWin1251(std::string_view text);  // raises EncodingError

}  // namespace orgtree
