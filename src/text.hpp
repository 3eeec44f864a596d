// Outside text (what a service or a command line hands over) made safe to show on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace veycall {

// Appends byte as two lowercase hexadecimal digits.
void appendHex(std::string& out, unsigned char byte);

// Appends text with every byte outside printable ASCII, and every byte of alsoEscaped, written as
// \xNN, so that the text stays on one line and cannot drive a terminal.
void appendPrintable(std::string& out, std::string_view text, std::string_view alsoEscaped = {});

// Outside text as a message quotes it: in double quotes, printable, with its own quotes and
// backslashes escaped too.
std::string inQuotes(std::string_view text);

}  // namespace veycall
