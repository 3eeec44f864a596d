// --doctor of both services at their default ports, run by in_netns.sh in a network namespace of
// its own with loopback alone, where 9999 and 8899 are free and a name cannot reach a resolver: a
// reply of either service that guesses a magic of the other, and an address that is a magic of
// the run, show on neither stream.
#include <gtest/gtest.h>

#include <mutex>

#include "service_client.hpp"
#include "settings.hpp"
#include "support.hpp"

namespace veycall::test {
namespace {

using nlohmann::json;

// The magics that the run sent, as the services recorded them.
class Sent {
public:
    void add(const std::string& body) {
        std::lock_guard lock(mutex_);
        magics_.push_back(magicOf(body));
    }
    std::vector<std::string> magics() {
        std::lock_guard lock(mutex_);
        return magics_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> magics_;
};

// An answer that records the request's magic and guesses, in its reason phrase, a header and its
// body, the magics that the other service's request may be signed with (this second and the next).
ScriptedServer::Answer guessing(Sent& sent, Target other) {
    return [&sent, other](const std::string& body) {
        sent.add(body);
        const long long now = unixNow();
        const std::string guesses = calcSign(other, now) + " " + calcSign(other, now + 1);
        const std::string reply = "{\"result\":0,\"msg\":\"" + guesses + "\"}";
        return "HTTP/1.1 200 " + guesses + "\r\nX-Guess: " + guesses + "\r\nDate: " + dateNow() +
               "\r\nContent-Length: " + std::to_string(reply.size()) + "\r\n\r\n" + reply;
    };
}

// Neither stream shows one of magics, in any letter case; the body of a document aside.
void expectHidden(const RunResult& result, const std::vector<std::string>& magics, bool json) {
    std::string out = result.out;
    if (json) {
        json::value_type document = json::parse(result.out, nullptr, false);
        ASSERT_FALSE(document.is_discarded()) << result.out;
        out = document.dump();
    }
    for (std::string stream : {out, result.err}) {
        std::transform(stream.begin(), stream.end(), stream.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        for (const std::string& magic : magics) EXPECT_EQ(stream.find(magic), std::string::npos) << magic;
    }
}

TEST(DoctorOfBoth, NoMagicOfEitherShows) {
    Sent sent;
    ScriptedServer veyipk({guessing(sent, Target::upgrade)}, {.port = kVeyipkPort});
    ScriptedServer upgrade({guessing(sent, Target::veyipk)}, {.port = kUpgradePort});
    ASSERT_GT(veyipk.port(), 0);
    const std::vector<std::vector<std::string>> modes = {
        {}, {"-v"}, {"--json"}, {"--json", "-v"}, {"--raw", "-v"}, {"--device-clock", "-v"}};
    for (const std::vector<std::string>& mode : modes) {
        std::vector<std::string> args{"--doctor"};
        args.insert(args.end(), mode.begin(), mode.end());
        SCOPED_TRACE(testing::PrintToString(args));
        const RunResult result = runVeycall(args, {.timeLimit = 30});
        EXPECT_EQ(result.status, 0) << result.out << result.err;
        const std::vector<std::string> magics = sent.magics();
        ASSERT_EQ(magics.size() % 2, 0u);
        expectHidden(result, magics, mode.size() > 0 && mode[0] == "--json");
        // The lines are all there, the first service's first.
        if (mode.empty()) {
            const std::vector<std::string> lines = linesOf(result.out);
            ASSERT_GE(lines.size(), 2u);
            EXPECT_TRUE(lines.front().starts_with("veyipk 127.0.0.1:9999: ")) << result.out;
            EXPECT_TRUE(lines.back().starts_with("upgrade 127.0.0.1:8899: ")) << result.out;
        }
    }
}

// An address that is the magic of the run's first request is masked wherever it shows, the
// document's address member included, for the set-up check and for a command. The run must sign
// in the second the magic was made for: when the second turns, it is tried again.
TEST(DoctorOfBoth, AnAddressThatIsTheMagicIsMasked) {
    const std::vector<std::vector<std::string>> forms = {{"--doctor", "--json"}, {"--doctor"}, {"--json", "list"}};
    for (const std::vector<std::string>& form : forms) {
        SCOPED_TRACE(testing::PrintToString(form));
        for (int attempt = 0; attempt < 3; ++attempt) {
            const long long second = unixNow();
            const std::string magic = calcSign(Target::veyipk, second);
            std::vector<std::string> args{"-a", magic};
            args.insert(args.end(), form.begin(), form.end());
            const RunResult result = runVeycall(args, {.timeLimit = 30});
            if (unixNow() != second) continue;
            EXPECT_NE(result.status, 0);
            expectHidden(result, {magic}, form[0] == "--json" || form.size() > 1);
            if (form.size() > 1) {
                const json document = json::parse(result.out, nullptr, false);
                const json services = document.contains("services") ? document["services"] : json::array({document});
                for (const json& service : services) EXPECT_EQ(service["address"], std::string(32, '*'));
            }
            break;
        }
    }
}

}  // namespace
}  // namespace veycall::test
