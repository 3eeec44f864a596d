#include "service_client.hpp"

#include <md5.h>
#include <sys/mman.h>

#include <array>
#include <charconv>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/optional/optional.hpp>

#include "build_config.hpp"

namespace veycall {

Settings settings;

namespace {

std::string_view signKey(Target target) {
    return target == Target::upgrade ? build::kUpgradeSignKey : build::kVeyipkSignKey;
}

constexpr std::string_view kCreateFailed = "create new http request failed,";
constexpr std::string_view kSendFailed = "send http request failed,";
constexpr std::string_view kReadFailed = "read http response failed,";

// Replies larger than this header section are not HTTP as the services speak it.
constexpr std::uint32_t kHeaderLimit = 1024 * 1024;
constexpr std::size_t kReadChunk = 64 * 1024;

bool isHostNameByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
}

void appendHex(std::string& out, unsigned char byte) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0xf]);
}

// The address as it may stand in a message: printable ASCII kept, anything else as \xNN.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            out += "\\x";
            appendHex(out, c);
        }
    }
    out.push_back('"');
    return out;
}

// Why a text that is not an IP literal cannot be used as a host name, or empty when it can.
std::string hostNameProblem(std::string_view address) {
    if (address.empty()) return "the address is empty";
    for (unsigned char c : address) {
        if (!isHostNameByte(c)) {
            return "the address " + quoted(address) + " is neither an IP address nor a host name";
        }
    }
    return {};
}

// Memory for reply bytes comes in pages, or in steps of a large page once it reaches that size.
constexpr std::size_t kPageSize = 4096;
constexpr std::size_t kMapStep = 2 * 1024 * 1024;

// The HTTP layer's body type for a reply read into ReplyBytes.
struct ReplyBody {
    using value_type = ReplyBytes;

    class reader {
    public:
        template <bool isRequest, class Fields>
        reader(boost::beast::http::header<isRequest, Fields>&, value_type& body) : body_(body) {}

        void init(const boost::optional<std::uint64_t>& length, boost::system::error_code& ec) {
            ec = {};
            if (length && (*length > std::numeric_limits<std::size_t>::max() || !body_.reserve(*length))) {
                ec = boost::system::errc::make_error_code(boost::system::errc::not_enough_memory);
            }
        }

        template <class ConstBufferSequence>
        std::size_t put(const ConstBufferSequence& buffers, boost::system::error_code& ec) {
            const std::size_t count = boost::beast::buffer_bytes(buffers);
            char* to = body_.extend(count);
            if (to == nullptr) {
                ec = boost::system::errc::make_error_code(boost::system::errc::not_enough_memory);
                return 0;
            }
            ec = {};
            boost::asio::buffer_copy(boost::asio::buffer(to, count), buffers);
            return count;
        }

        void finish(boost::system::error_code& ec) { ec = {}; }

    private:
        value_type& body_;
    };
};

}  // namespace

ReplyBytes::ReplyBytes(ReplyBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ReplyBytes& ReplyBytes::operator=(ReplyBytes&& other) noexcept {
    if (this != &other) {
        if (data_ != nullptr) munmap(data_, capacity_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

ReplyBytes::~ReplyBytes() {
    if (data_ != nullptr) munmap(data_, capacity_);
}

bool ReplyBytes::reserve(std::size_t capacity) {
    if (capacity <= capacity_) return true;
    if (capacity > std::numeric_limits<std::size_t>::max() - kMapStep) return false;
    // Small replies take whole pages; large ones whole large pages, so that each fault brings in
    // 2 MB. A large page is not worth its clearing for a reply of a few kilobytes.
    const std::size_t step = capacity < kMapStep ? kPageSize : kMapStep;
    const std::size_t mapped = (capacity + step - 1) / step * step;
    void* memory = data_ == nullptr
                       ? mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                       : mremap(data_, capacity_, mapped, MREMAP_MAYMOVE);
    if (memory == MAP_FAILED) return false;
    // Advice only: where large pages are not to be had, ordinary ones serve.
    if (mapped >= kMapStep) madvise(memory, mapped, MADV_HUGEPAGE);
    data_ = static_cast<char*>(memory);
    capacity_ = mapped;
    return true;
}

char* ReplyBytes::extend(std::size_t count) {
    if (count > capacity_ - size_) {
        // Grow by doubling, so that a reply of unknown length is moved a few times at most.
        const std::size_t wanted = size_ + count;
        if (wanted < size_ || !reserve(std::max(wanted, 2 * capacity_))) return nullptr;
    }
    char* to = data_ + size_;
    size_ += count;
    return to;
}

std::string calcSign(Target target, std::int64_t unixSeconds) {
    std::string text(signKey(target));
    std::array<char, 24> digits;
    const auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), unixSeconds);
    text.append(digits.data(), end);

    MD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    std::uint8_t digest[MD5_DIGEST_LENGTH];
    MD5Final(digest, &context);

    std::string magic;
    magic.reserve(2 * MD5_DIGEST_LENGTH);
    for (std::uint8_t byte : digest) appendHex(magic, byte);
    return magic;
}

std::string calcSign() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return calcSign(settings.target, std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

void appendJsonString(std::string& out, std::string_view text) {
    out.push_back('"');
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    appendHex(out, c);
                } else {
                    out.push_back(ch);
                }
        }
    }
    out.push_back('"');
}

std::string requestBody(std::string_view magic, std::initializer_list<BodyMember> members) {
    std::string body = "{\"magic\":";
    appendJsonString(body, magic);
    for (const BodyMember& member : members) {
        body.push_back(',');
        appendJsonString(body, member.name);
        body.push_back(':');
        if (const auto* text = std::get_if<std::string_view>(&member.value)) {
            appendJsonString(body, *text);
        } else {
            body += std::to_string(std::get<std::int64_t>(member.value));
        }
    }
    body.push_back('}');
    return body;
}

std::string addressProblem(std::string_view address) {
    boost::system::error_code ec;
    boost::asio::ip::make_address(std::string(address), ec);
    return ec ? hostNameProblem(address) : std::string();
}

Reply request(const Settings& where, std::string_view path, const std::string& body,
              std::chrono::seconds connectTimeout) {
    namespace asio = boost::asio;
    namespace beast = boost::beast;
    namespace http = beast::http;
    using tcp = asio::ip::tcp;

    Reply reply;
    boost::system::error_code ec;
    const asio::ip::address ip = asio::ip::make_address(where.serverAddr, ec);
    const bool numeric = !ec;
    if (std::string problem = numeric ? std::string() : hostNameProblem(where.serverAddr); !problem.empty()) {
        reply.failure = std::string(kCreateFailed) + ' ' + problem;
        return reply;
    }
    const std::string port = std::to_string(where.serverPort);
    const std::string host =
        (numeric && ip.is_v6() ? "[" + where.serverAddr + "]" : where.serverAddr) + ':' + port;
    const std::string url = "POST http://" + host + std::string(path);
    auto failBecause = [&](std::string_view message, std::string_view operation, std::string_view why) {
        Reply failed;
        failed.failure = std::string(message) + ' ' + url + ": " + std::string(operation) + ": " + std::string(why);
        return failed;
    };
    auto fail = [&](std::string_view message, std::string_view operation,
                    const boost::system::error_code& error) {
        return failBecause(message, operation, error.message());
    };

    asio::io_context io;
    std::vector<tcp::endpoint> endpoints;
    if (numeric) {
        endpoints.emplace_back(ip, static_cast<unsigned short>(where.serverPort));
    } else {
        tcp::resolver resolver(io);
        const auto results =
            resolver.resolve(where.serverAddr, port, tcp::resolver::numeric_service, ec);
        if (ec) return fail(kSendFailed, "resolve", ec);
        for (const auto& entry : results) endpoints.push_back(entry.endpoint());
    }

    // Synchronous connects cannot time out, so the connect runs asynchronously on this thread.
    beast::tcp_stream stream(io);
    stream.expires_after(connectTimeout);
    boost::system::error_code connectError;
    stream.async_connect(endpoints, [&](const boost::system::error_code& error, const tcp::endpoint&) {
        connectError = error;
    });
    io.run();
    if (connectError) return fail(kSendFailed, "connect", connectError);
    stream.expires_never();

    http::request<http::string_body> message{http::verb::post, std::string(path), 11};
    message.set(http::field::host, host);
    message.set(http::field::content_type, "application/json; charset=UTF-8");
    message.body() = body;
    message.prepare_payload();
    http::write(stream, message, ec);
    if (ec) return fail(kSendFailed, "write", ec);

    // The HTTP layer reads at most what the buffer has room for, 512 bytes when it is new.
    beast::flat_buffer buffer;
    buffer.reserve(kReadChunk);
    std::optional<http::response_parser<ReplyBody>> parser;
    // The HTTP layer throws where a reply exceeds what it can hold (a header field value over
    // 64 KB, memory): that is a reply this program cannot read, reported like any other.
    // Interim 1xx responses are skipped; the final one follows them on the same connection.
    do {
        parser.emplace();
        parser->header_limit(kHeaderLimit);
        parser->body_limit(std::numeric_limits<std::uint64_t>::max());
        // The parser's own header limit applies to the part not yet parsed, so a reply of
        // endless header lines would be taken in whole; count what the header section takes.
        std::size_t headerBytes = 0;
        while (!parser->is_header_done()) {
            try {
                headerBytes += http::read_some(stream, buffer, *parser, ec);
            } catch (const std::exception& error) {
                return failBecause(kSendFailed, "read", error.what());
            }
            if (ec) return fail(kSendFailed, "read", ec);
            if (headerBytes > kHeaderLimit) return fail(kSendFailed, "read", http::error::header_limit);
        }
    } while (parser->get().result_int() / 100 == 1 && parser->get().result_int() != 101);

    try {
        http::read(stream, buffer, *parser, ec);
    } catch (const std::exception& error) {
        return failBecause(kReadFailed, "read", error.what());
    }
    if (ec) return fail(kReadFailed, "read", ec);

    reply.ok = true;
    reply.status = parser->get().result_int();
    reply.body = std::move(parser->get().body());
    stream.socket().shutdown(tcp::socket::shutdown_both, ec);
    return reply;
}

}  // namespace veycall
