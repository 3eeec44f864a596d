// Outside text (what a service or a command line hands over) made safe to show on a terminal, or
// written as JSON text; UTF-8 sequences; ASCII case folding.
#pragma once

#include <string>
#include <string_view>

namespace veycall {

// c with an ASCII capital letter made small; every other byte as it is.
constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Appends the JSON escape of byte c (\", \\, \b, \f, \n, \r, \t, or \u00XX for another control
// character) and returns true; returns false, appending nothing, for a byte that stands as itself.
bool appendJsonEscape(std::string& out, unsigned char c);

// How far the bytes at the front of text go as one UTF-8 sequence (RFC 3629: no overlong forms,
// no surrogates, nothing past U+10FFFF): its length when it is whole; else how many bytes could
// still begin one, 0 for a byte that begins none.
struct Utf8Front {
    std::size_t length;
    bool whole;
};
Utf8Front utf8Front(std::string_view text);

// The length of the UTF-8 sequence at the front of text, or 0 when it is not one.
std::size_t utf8Length(std::string_view text);

// Appends text as a JSON string, as the documents write outside text: quoted, escaped as
// appendJsonEscape says, and each stretch that is no UTF-8 (a byte that begins no sequence, or the
// bytes of a sequence as far as it goes) replaced by one U+FFFD.
void appendJsonText(std::string& out, std::string_view text);

// Appends byte as two lowercase hexadecimal digits.
void appendHex(std::string& out, unsigned char byte);

// Appends text with every byte outside printable ASCII, and every byte of alsoEscaped, written as
// \xNN, so that the text stays on one line and cannot drive a terminal.
void appendPrintable(std::string& out, std::string_view text, std::string_view alsoEscaped = {});

// Outside text as a message quotes it: in double quotes, printable, with its own quotes and
// backslashes escaped too.
std::string inQuotes(std::string_view text);

}  // namespace veycall
