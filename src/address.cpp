/*
 * Decides which kind of address a text is and fills the spellings that the connection, the reports
 * and the Host header use. Brackets are tried first, then a bare IPv6 literal, then IPv4, then a
 * host name; both IPv6 forms end in ipv6Problem. Address is written only on success, when the
 * returned line is empty.
 */
#include "address.hpp"

#include <boost/asio/ip/address.hpp>

#include "text.hpp"

namespace veycall {
namespace {

bool isNameByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
}

// Empty text fails, so "fe80::1%" is refused for its missing zone.
bool allNameBytes(std::string_view text) {
    for (char c : text) {
        if (!isNameByte(c)) return false;
    }
    return !text.empty();
}

std::string theAddress(std::string_view text) { return "the address " + inQuotes(text); }

std::string bracketed(std::string_view literal) {
    std::string out = "[";
    out.append(literal);
    return out += ']';
}

bool isIpv6(std::string_view literal) {
    boost::system::error_code ec;
    boost::asio::ip::make_address_v6(std::string(literal), ec);
    return !ec;
}

// An IPv6 literal with an optional zone: an interface name or number, which means something to
// this machine only and so stays out of the Host header.
std::string ipv6Problem(std::string_view text, std::string_view whole, Address& address) {
    const std::size_t percent = text.find('%');
    const std::string_view literal = text.substr(0, percent);
    if (!isIpv6(literal)) return theAddress(whole) + " is not an IPv6 address in brackets";
    if (percent != std::string_view::npos && !allNameBytes(text.substr(percent + 1))) {
        return theAddress(whole) + " has a zone that is not an interface name or number";
    }
    // "[fe80::1%eth0]" arrives here without its brackets and gives host "fe80::1%eth0", shown
    // "[fe80::1%eth0]" and inHeader "[fe80::1]".
    address = {std::string(text), bracketed(text), bracketed(literal), true};
    return {};
}

}  // namespace

std::string addressProblem(std::string_view text, Address& address) {
    if (text.empty()) return "the address is empty";
    if (text.front() == '[') {
        if (text.size() < 2 || text.back() != ']') return theAddress(text) + " is not an IPv6 address in brackets";
        return ipv6Problem(text.substr(1, text.size() - 2), text, address);
    }
    // An IPv6 literal, with or without a zone.
    if (isIpv6(text.substr(0, text.find('%')))) return ipv6Problem(text, text, address);
    boost::system::error_code ec;
    boost::asio::ip::make_address_v4(std::string(text), ec);
    if (!ec || allNameBytes(text)) {
        address = {std::string(text), std::string(text), std::string(text), !ec};
        return {};
    }
    return theAddress(text) + " is neither an IP address nor a host name";
}

}  // namespace veycall
