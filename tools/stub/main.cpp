// veycall-stub: stands in for the package-manager and upgrade services on this machine, so that
// veycall can be tried, scripted and tested without the device. One thread; one request per
// connection; state in memory for the run; one log line per request on standard error.
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include "services.hpp"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr std::string_view kUsage =
    "Usage: veycall-stub [--address A] [--veyipk-port P] [--upgrade-port P] [--clock-offset S]\n"
    "                    [--install-running] [--newer-after-probe] [--upgrade-under-way]\n"
    "                    [--local-files ROOT]\n"
    "Stands in for the package-manager service (default port 9999) and the upgrade service\n"
    "(default port 8899) on address A (default 127.0.0.1). Port 0 picks a free port. Once both\n"
    "listen, prints \"veyipk HOST:PORT\" and \"upgrade HOST:PORT\" on standard output. Stops on\n"
    "SIGINT or SIGTERM. --clock-offset S runs its clock S seconds (signed) ahead of this\n"
    "machine's, for its Date header and its magic check, as a device with a wrong clock would.\n"
    "--install-running leaves a package running once installed, as some devices' services do.\n"
    "--newer-after-probe makes the first probe_server bring a newer version of every package of the\n"
    "upgrade service. --upgrade-under-way makes get_status say that an upgrade is under way, and\n"
    "the upgrade service refuse installs. --local-files ROOT makes install_local read its file under\n"
    "ROOT (the device's root), and refuse with 404 a file that is not there.\n";

// Largest request body, 1 MiB (1048576 bytes). Past it the parser ends the read with body_limit,
// which onRead turns into a 413.
constexpr std::size_t kBodyLimit = 1024 * 1024;
// Set on the stream once, in start, and not renewed, so these ten seconds cover reading the
// request and writing the answer together.
constexpr auto kRequestTime = std::chrono::seconds(10);

struct Options {
    std::string address = "127.0.0.1";
    unsigned short veyipkPort = 9999;
    unsigned short upgradePort = 8899;
    std::int64_t clockOffset = 0;  // seconds the stand-in's clock runs ahead of this machine's
    bool installRunning = false;   // an install leaves the package running
    bool newerAfterProbe = false;
    bool upgradeUnderWay = false;
    std::string localFiles;
};

// Seconds in decimal digits with an optional sign, from -10^10 to 10^10 (about 300 years).
bool parseOffset(std::string_view text, std::int64_t& offset) {
    // The sign is taken off first so that what remains must be digits alone: "-3600" leaves
    // "3600", while "-" leaves nothing and "--5" leaves "-5", both refused. On refusal offset
    // keeps its old value.
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos || digits.size() > 11) {
        return false;
    }
    std::int64_t value = 0;
    // At most 11 digits get here, which always fit 64 bits, so the result needs no check for
    // overflow. The limit itself has 11 digits, so 99999999999 passes the length test and is
    // refused by the next line.
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (value > 10000000000) return false;
    offset = text.front() == '-' ? -value : value;
    return true;
}

// A port from 0 (any free one) to 65535, in decimal digits alone.
bool parsePort(std::string_view text, unsigned short& port) {
    // The end pointer must reach the end of the text, so "80x" is refused although 80 was read,
    // and 65536 fails as out of range. After trailing text port may already be overwritten; main
    // then exits, so the value is not used.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty() && text.front() != '+';
}

// Written once by main before the event loop runs and only read afterwards. The Date header and
// the magic check both take their time from unixNow, so they shift together.
std::int64_t clockOffset = 0;

// The stand-in's own clock: this machine's, shifted by --clock-offset.
std::int64_t unixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
               .count() +
           clockOffset;
}

// An HTTP date (IMF-fixdate) of the stand-in's clock.
std::string httpDate() {
    const std::time_t now = static_cast<std::time_t>(unixNow());
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    // The text takes 29 characters, as in "Sun, 06 Nov 1994 08:49:37 GMT". Day and month names
    // come out in English because the program does not call setlocale and so stays in the "C"
    // locale.
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return std::string(text, length);
}

std::string endpointText(const tcp::endpoint& endpoint) {
    const std::string address = endpoint.address().to_string();
    return (endpoint.address().is_v6() ? "[" + address + "]" : address) + ":" + std::to_string(endpoint.port());
}

// One listening port and the target whose routes it serves. Sessions and the pending accept hold
// references to it, so it must keep its address while the event loop runs.
struct Service {
    veycall::Target target;
    const char* name;
    tcp::acceptor acceptor;
};

// One connection: reads a request, answers it, closes. Lives as long as its asynchronous steps.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, Service& service, veycall::stub::State& state)
        : stream_(std::move(socket)), service_(service), state_(state) {
        boost::system::error_code ec;
        peer_ = endpointText(stream_.socket().remote_endpoint(ec));
    }

    // Must be called on an object already owned by a shared_ptr, since shared_from_this throws
    // otherwise; that is why the read does not begin in the constructor. Each handler holds self,
    // which keeps the stream, buffer, parser and response alive until it has run.
    void start() {
        parser_.emplace();
        parser_->body_limit(kBodyLimit);
        stream_.expires_after(kRequestTime);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](boost::system::error_code ec, std::size_t) { self->onRead(ec); });
    }

private:
    void onRead(boost::system::error_code ec) {
        // A client that closes without sending a request, or one that is too slow, gets a log line
        // and no answer. Returning drops the last reference, which closes the connection.
        if (ec == http::error::end_of_stream || ec == beast::error::timeout) {
            log("-", "-", 0, ec.message());
            return;
        }
        if (ec) {
            // Malformed HTTP gets an answer too, so that a client sees why.
            const bool tooLarge = ec == http::error::body_limit;
            log("-", "-", tooLarge ? 413 : 400, ec.message());
            respond({tooLarge ? 413u : 400u, R"({"result":1,"msg":")" + ec.message() + R"("})"});
            return;
        }
        const auto& request = parser_->get();
        // A copy, because target() is only a view into the parser's request, while log and answer
        // take a std::string or keep using the path.
        const std::string target(request.target());
        // The answer for other methods, replaced when the method is POST. Such requests never
        // reach the routes, so they cannot change the state.
        veycall::stub::Answer answer{405, R"({"result":1,"msg":"only POST is served"})"};
        if (request.method() == http::verb::post) {
            answer = veycall::stub::answer(state_, service_.target, target, request.body(), unixNow());
        }
        log(std::string(request.method_string()), target, answer.status, {});
        // HTTP requires a 405 to name the methods allowed. The field is set on the member
        // response_, to which respond adds without clearing it.
        if (answer.status == 405) response_.set(http::field::allow, "POST");
        respond(std::move(answer));
    }

    // The last step of a session, called once for each request that gets an answer. The response
    // is a member because async_write refers to it until the write has ended.
    void respond(veycall::stub::Answer answer) {
        response_.result(answer.status);
        response_.version(11);
        response_.set(http::field::date, httpDate());
        response_.set(http::field::content_type, "application/json");
        response_.set(http::field::connection, "close");
        response_.body() = std::move(answer.body);
        // Sets Content-Length from the body, so it must come after the body is assigned.
        response_.prepare_payload();
        http::async_write(stream_, response_, [self = shared_from_this()](boost::system::error_code, std::size_t) {
            // The client may have closed first, so a failed shutdown is ignored, as is a failed
            // write. When this handler is done the session is destroyed.
            boost::system::error_code ignored;
            self->stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        });
    }

    void log(const std::string& method, const std::string& target, unsigned status, const std::string& note) {
        std::cerr << service_.name << ' ' << peer_ << ' ' << method << ' ' << target << ' ';
        if (status != 0) std::cerr << status;
        if (!note.empty()) std::cerr << (status != 0 ? " " : "") << note;
        std::cerr << std::endl;
    }

    beast::tcp_stream stream_;
    Service& service_;
    veycall::stub::State& state_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::response<http::string_body> response_;
    std::string peer_;
};

// Keeps one accept pending per service: the handler starts a session, then calls this again. Only
// a cancelled accept ends the chain; after another error the next accept is still queued.
void acceptNext(Service& service, veycall::stub::State& state) {
    service.acceptor.async_accept([&service, &state](boost::system::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted) return;
        if (!ec) std::make_shared<Session>(std::move(socket), service, state)->start();
        acceptNext(service, state);
    });
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        const bool hasValue = i + 1 < args.size();
        if (arg == "--address" && hasValue) {
            options.address = args[++i];
        } else if (arg == "--veyipk-port" && hasValue && parsePort(args[i + 1], options.veyipkPort)) {
            ++i;
        } else if (arg == "--upgrade-port" && hasValue && parsePort(args[i + 1], options.upgradePort)) {
            ++i;
        } else if (arg == "--clock-offset" && hasValue && parseOffset(args[i + 1], options.clockOffset)) {
            ++i;
        } else if (arg == "--install-running") {
            options.installRunning = true;
        } else if (arg == "--newer-after-probe") {
            options.newerAfterProbe = true;
        } else if (arg == "--upgrade-under-way") {
            options.upgradeUnderWay = true;
        } else if (arg == "--local-files" && hasValue) {
            options.localFiles = args[++i];
        } else {
            std::cerr << "veycall-stub: bad argument \"" << arg << "\"\n" << kUsage;
            return 2;
        }
    }

    clockOffset = options.clockOffset;
    asio::io_context io;
    boost::system::error_code ec;
    const asio::ip::address address = asio::ip::make_address(options.address, ec);
    if (ec) {
        std::cerr << "veycall-stub: \"" << options.address << "\" is not an IP address\n";
        return 2;
    }
    std::vector<std::unique_ptr<Service>> services;
    services.push_back(std::make_unique<Service>(Service{veycall::Target::veyipk, "veyipk", tcp::acceptor(io)}));
    services.push_back(std::make_unique<Service>(Service{veycall::Target::upgrade, "upgrade", tcp::acceptor(io)}));
    const unsigned short ports[] = {options.veyipkPort, options.upgradePort};
    for (std::size_t i = 0; i < services.size(); ++i) {
        tcp::acceptor& acceptor = services[i]->acceptor;
        const tcp::endpoint endpoint(address, ports[i]);
        acceptor.open(endpoint.protocol(), ec);
        if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
        if (!ec) acceptor.bind(endpoint, ec);
        if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
        if (ec) {
            std::cerr << "veycall-stub: cannot listen on " << endpointText(endpoint) << ": " << ec.message() << "\n";
            return 1;
        }
    }

    veycall::stub::State state = veycall::stub::initialState();
    state.installRunning = options.installRunning;
    state.newerAfterProbe = options.newerAfterProbe;
    state.upgradeUnderWay = options.upgradeUnderWay;
    state.localFiles = options.localFiles;
    for (auto& service : services) {
        std::cout << service->name << ' ' << endpointText(service->acceptor.local_endpoint()) << '\n';
        acceptNext(*service, state);
    }
    std::cout.flush();

    asio::signal_set stop(io, SIGINT, SIGTERM);
    stop.async_wait([&](boost::system::error_code, int signal) {
        std::cerr << "veycall-stub: stopping on signal " << signal << std::endl;
        io.stop();
    });
    io.run();
    return 0;
}
