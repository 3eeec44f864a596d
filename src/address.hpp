// The service address given with "-a": an IPv4 literal, an IPv6 literal (bare or in brackets,
// with an optional zone) or a host name, taken apart for the connection and the Host header.
#pragma once

#include <string>
#include <string_view>

namespace veycall {

struct Address {
    std::string host;      // what is connected to: the literal, with its zone, or the host name
    std::string shown;     // how reports name it: an IPv6 literal in brackets, with its zone
    std::string inHeader;  // how the Host header names it: as shown, but without a zone
    bool numeric = false;  // an IP literal, needing no lookup
};

// Why text cannot be used as an address, on one printable line; empty when it can, and then
// address holds its parts.
std::string addressProblem(std::string_view text, Address& address);

}  // namespace veycall
