// Test bed for the end-to-end tests: a loopback HTTP server that records each request and answers
// with raw bytes chosen by the test, and a runner for the built executable.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace veycall::test {

struct RecordedRequest {
    std::string requestLine;                     // e.g. "POST /veyipkSvr/list HTTP/1.1"
    std::vector<std::string> headerLines;        // as sent, without CRLF
    std::map<std::string, std::string> headers;  // lower-case name -> value
    std::string body;
};

// How the server ends a connection after writing its response: an orderly close, a reset
// (which discards anything not yet delivered and makes the peer's next read fail), or not at all
// (it holds the connection open, silent, until the peer goes).
enum class Ending { close, reset, hold };

// Written in a response, stands for the request's magic in capital letters.
inline constexpr std::string_view kEchoMagic = "{MAGIC}";
// Written in a response, stands for the time of the answer as HTTP's Date gives it.
inline constexpr std::string_view kDateOfAnswer = "{DATE}";

struct ServerOptions {
    bool ipv6 = false;              // listen on ::1 instead of 127.0.0.1
    int port = 0;                   // 0: a free one
    Ending ending = Ending::close;  // how each connection ends after the response
    std::string endless = {};       // sent over and over after the response while the peer takes it
    // When set, the endless text goes out for this long only, and then the connection ends as
    // `ending` says: a burst that stops.
    std::chrono::milliseconds endlessFor = {};
};

// Listens on loopback as options say. For every connection it reads one request (header section
// and a Content-Length body), records it, writes `response` verbatim (but for kEchoMagic and
// kDateOfAnswer), then the endless text, and ends the connection.
class TestServer {
public:
    explicit TestServer(std::string response, ServerOptions options = {});
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // False when the address could not be bound (no IPv6 on this machine, say).
    bool listening() const { return fd_ >= 0; }
    int port() const { return port_; }
    std::vector<RecordedRequest> requests();

private:
    void serve();
    void handle(int connection);

    void sendEndlessly(int connection);
    void holdUntilPeerGoes(int connection);

    std::string response_;
    Ending ending_;
    std::string endless_;
    std::chrono::milliseconds endlessFor_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
    std::thread thread_;
};

// An HTTP/1.1 response with a Content-Length body.
std::string httpResponse(int status, const std::string& body);

// A 403 as the services send it for a bad magic, with further header fields (each ending in CRLF).
std::string refusal(const std::string& fields, const std::string& body = R"({"result":1,"msg":"bad magic"})");

// A loopback server that answers each connection with the next of its answers (the last one again
// after the end), each made from the request's body when the request has come, after the delay;
// the bytes of an answer from dripFrom on go out one at a time, a second apart. It counts the
// connections.
struct ScriptOptions {
    std::chrono::milliseconds delay = {};      // before each answer
    std::size_t dripFrom = std::string::npos;  // the bytes from here on go out a second apart
    int port = 0;                              // 0: a free one
};
class ScriptedServer {
public:
    using Answer = std::function<std::string(const std::string& requestBody)>;
    explicit ScriptedServer(std::vector<Answer> answers, ScriptOptions options = {});
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;
    int port() const { return port_; }
    int connections() const { return connections_; }

private:
    void serve();

    std::vector<Answer> answers_;
    ScriptOptions options_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<int> connections_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// An answer that is always text.
ScriptedServer::Answer fixed(std::string text);

// Sends bytes to 127.0.0.1:port and returns every byte of the answer, read until the server closes.
std::string rawExchange(int port, const std::string& bytes);

// Posts body to path on 127.0.0.1:port as a plain HTTP/1.1 request and returns every byte of the
// response, read until the server closes.
std::string rawPost(int port, const std::string& path, const std::string& body);

// A loopback port on which nothing listens (bound once, then released).
int freePort();

// A listening socket on 127.0.0.1 (or ::1) at port, or at a free one when port is 0, which is then
// set; -1 when it cannot be had.
int bindLoopback(bool ipv6, int& port);

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;      // exit status, or -1 when the process did not exit normally
    long peakKiB = 0;     // the process's peak resident memory
    double seconds = 0;   // wall time from start to exit
    bool killed = false;  // it outlived the run's time limit and was killed
    // With RunOptions::packets, each write to standard output and to standard error, one by one.
    std::vector<std::string> outWrites = {};
    std::vector<std::string> errWrites = {};
};

// Where the executable's standard output goes: captured into RunResult::out, /dev/full, /dev/null
// (which takes any write at once), a pipe
// whose reading end is already closed, or a pipe that is full when the run starts and read only
// once the process has ended (what it held before is not in RunResult::out).
enum class StdoutTo { captured, devFull, devNull, closedPipe, fullPipe };

struct RunOptions {
    StdoutTo stdoutTo = StdoutTo::captured;
    bool stderrUnread = false;   // standard error is a pipe read only once the process has ended
    bool stderrFull = false;     // and full when the run starts (what it held before is not in err)
    std::size_t stderrRoom = 0;  // but for this many bytes in its last page
    bool blockAlarm = false;     // SIGALRM blocked, as a parent that takes signals by descriptor leaves it
    // Standard output and error are SOCK_SEQPACKET socket pairs, on which each write arrives as one
    // message: RunResult::outWrites and errWrites hold them.
    bool packets = false;
    bool nonBlocking = false;  // standard output and error in non-blocking mode (O_NONBLOCK)
    double readAfter = 0;      // seconds before the captured streams start being read
    long maxFiles = 0;         // RLIMIT_NOFILE for the process, as `ulimit -n`; 0: unchanged
    long addressSpaceKiB = 0;  // RLIMIT_AS, as `ulimit -v`; 0: unchanged
    double timeLimit = 60;     // seconds before the process is killed, so that a hang fails a test
    std::size_t keepTail = 0;  // keep only this many final bytes of standard output; 0: all
    // The run is started by /usr/bin/time, a small parent, whose figure becomes RunResult::peakKiB:
    // a child forked from this process would count the pages this process holds (a large reply
    // served from memory, say) in its own peak.
    bool peakFromSmallParent = false;
};

// Runs the built executable with args, with no descriptor of this process but the three standard
// ones.
RunResult runVeycall(const std::vector<std::string>& args, const RunOptions& options = {});

// args with "-p" and the server's port in front.
std::vector<std::string> withPort(const TestServer& server, std::vector<std::string> args);

// The help text, as "-h" prints it.
std::string helpText();

// The report of a list command sent to a loopback port where nothing listens.
std::string refusedReport(int port);

// The stand-in, started on free loopback ports with any further arguments; stopped with SIGTERM
// by stop() or the destructor. Its log (standard error) is kept in a temporary folder.
class Stub {
public:
    explicit Stub(const std::vector<std::string>& extraArgs = {});
    ~Stub();
    Stub(const Stub&) = delete;
    Stub& operator=(const Stub&) = delete;

    // Sends SIGTERM and returns the exit status (-1 when it did not exit normally).
    int stop();
    std::string log() const;

    std::string veyipkPort;
    std::string upgradePort;
    std::string printed;

private:
    std::string logPath() const { return logDir_ + "/stub.log"; }

    std::string logDir_;
    pid_t pid_ = -1;
    int status_ = -1;
};

// Now, shifted by offset seconds, as a date in a strftime form: by default the one of HTTP's Date.
std::string dateNow(long long offset = 0, const char* form = "%a, %d %b %Y %H:%M:%S GMT");

// A Unix second as HTTP's Date gives it.
std::string httpDateOf(long long unixSecond);

// The lines of text, without their line breaks.
std::vector<std::string> linesOf(const std::string& text);

// Whether the tests run under the sanitizers, which reserve vast shadow memory: limits on memory
// and address space say nothing there.
bool underSanitizers();

}  // namespace veycall::test

namespace veycall::test {

// Neither stream holds a signing text or the magic of any second from `from` to `to` for either
// target, in any letter case.
void expectNoSecrets(const RunResult& result, long long from, long long to);

// The exit status that a finding of the closed set maps to; -1 for a word outside the set.
int statusOfFinding(const std::string& finding);

// Checks what --json promises of a run: standard output is one JSON document and a line break,
// standard error is empty but for lines that start with "* " (-v), the document's (or, for the
// set-up check, each service's) exit_status is the one its finding maps to, the set-up check is
// healthy exactly when every service is, the run's status is the document's, and no signing text
// and no magic of a second from `from` to `to` shows outside the body. Returns the document.
nlohmann::json expectDocument(const RunResult& result, long long from, long long to);

// Whether magic is the MD5 of key followed by one of the Unix seconds from `from` to `to`.
bool magicMatches(const std::string& magic, std::string_view key, long long from, long long to);

long long unixNow();

// The "magic" member's value of a recorded body, or empty when the body does not start with one.
std::string magicOf(const std::string& body);

}  // namespace veycall::test
