// veycall against the stand-in services: a realistic session, a magic signed with another text,
// and the stand-in's own contract (ports printed once listening, a log line per request, a clean
// stop on SIGTERM).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <nlohmann/json.hpp>

#include "service_client.hpp"
#include "support.hpp"

namespace veycall::test {
namespace {

using nlohmann::json;

struct Outcome {
    json reply;
    int status;
};

// Runs veycall with args and reads its indented output back as JSON.
Outcome call(const std::vector<std::string>& args) {
    const RunResult result = runVeycall(args);
    EXPECT_EQ(result.err, "");
    json reply = json::parse(result.out, nullptr, /*allow_exceptions=*/false);
    EXPECT_FALSE(reply.is_discarded()) << result.out;
    return {reply, result.status};
}

TEST(StubSession, InstallStartListBlacklistAndTime) {
    Stub stub;
    ASSERT_FALSE(stub.veyipkPort.empty());
    ASSERT_FALSE(stub.upgradePort.empty());
    const std::vector<std::string> pm{"-p", stub.veyipkPort};
    const std::vector<std::string> up{"-u", "-p", stub.upgradePort};
    auto with = [](std::vector<std::string> head, std::initializer_list<std::string> tail) {
        head.insert(head.end(), tail);
        return head;
    };

    Outcome o = call(with(pm, {"list"}));
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.reply["packages"], json::array());

    o = call(with(pm, {"install", "plugin-qos"}));
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.reply["package"]["state"], "stopped");
    EXPECT_EQ(call(with(pm, {"start", "plugin-qos"})).status, 0);
    EXPECT_EQ(call(with(pm, {"installurl", "/tmp/plugin-led_1.2.0_tarvoarm64.ipk"})).status, 0);

    o = call(with(pm, {"list"}));
    ASSERT_EQ(o.reply["packages"].size(), 2u);
    EXPECT_EQ(o.reply["packages"][0]["name"], "plugin-led");
    EXPECT_EQ(o.reply["packages"][0]["version"], "1.2.0");
    EXPECT_EQ(o.reply["packages"][1]["name"], "plugin-qos");
    EXPECT_EQ(o.reply["packages"][1]["state"], "running");

    // A black-listed package cannot be installed; the refusal is printed and the status is 3.
    EXPECT_EQ(call(with(pm, {"blacklistadd", "plugin-vpn"})).reply["blacklist"], json::array({"plugin-vpn"}));
    o = call(with(pm, {"install", "plugin-vpn"}));
    EXPECT_EQ(o.status, 3);
    EXPECT_EQ(o.reply["result"], 1);
    EXPECT_EQ(call(with(pm, {"blacklistclear"})).reply["blacklist"], json::array());
    EXPECT_EQ(call(with(pm, {"install", "plugin-vpn"})).status, 0);
    EXPECT_EQ(call(with(pm, {"stop", "plugin-qos"})).reply["package"]["state"], "stopped");
    EXPECT_EQ(call(with(pm, {"uninstall", "plugin-qos"})).status, 0);
    EXPECT_EQ(call(with(pm, {"info", "plugin-qos"})).reply["package"]["installed"], false);

    o = call(with(up, {"set_time", R"({"hour":12,"minute":30})"}));
    EXPECT_EQ(o.status, 0);
    o = call(with(up, {"get_time"}));
    EXPECT_EQ(o.reply["hour"], 12);
    EXPECT_EQ(o.reply["minute"], 30);
    // Without "hour" veycall sends its preset 100, which is no real hour.
    o = call(with(up, {"set_time", R"({"minute":5})"}));
    EXPECT_EQ(o.status, 3);
    EXPECT_EQ(call(with(up, {"get_time"})).reply["hour"], 12);
    EXPECT_EQ(call(with(up, {"reload_zlog", "/etc/zlog.conf"})).reply["file"], "/etc/zlog.conf");
    // The upgrade service's paths are its own.
    EXPECT_EQ(call(with(up, {"install", "kernel"})).status, 0);

    EXPECT_EQ(stub.stop(), 0);
    const std::string log = stub.log();
    EXPECT_NE(log.find("veyipk 127.0.0.1:"), std::string::npos);
    EXPECT_NE(log.find(" POST /veyipkSvr/install 409\n"), std::string::npos);
    EXPECT_NE(log.find(" POST /upgSvr/setTime 400\n"), std::string::npos);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 18 + 1) << log;  // one per request, and the stop line
}

// Magics signed with another text, or for a time out of the window, are refused with 403.
TEST(StubSession, ForeignOrStaleMagicIsRefused) {
    Stub stub;
    const std::string wrongKey = calcSign(Target::upgrade, unixNow());  // the other service's text
    const std::string stale = calcSign(Target::veyipk, unixNow() - 120);
    const std::string good = calcSign(Target::veyipk, unixNow());
    struct Case {
        std::string body;
        std::string statusLine;
    };
    const Case cases[] = {
        {"{\"magic\":\"" + wrongKey + "\"}", "HTTP/1.1 403"},
        {"{\"magic\":\"" + stale + "\"}", "HTTP/1.1 403"},
        {"{\"magic\":\"" + good + "\"}", "HTTP/1.1 200"},
        {"{\"magic\":", "HTTP/1.1 400"},
        {"{}", "HTTP/1.1 400"},
        {"{\"magic\":\"" + good + "\"} trailing", "HTTP/1.1 400"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const std::string reply = rawPost(std::stoi(stub.veyipkPort), "/veyipkSvr/list", c.body);
        EXPECT_EQ(reply.rfind(c.statusLine, 0), 0u) << reply;
    }
}

// Every request gets an answer that says what is wrong: the path before the magic, so that a
// command sent to the other service's port reads "no such path"; malformed HTTP and an oversized
// body are answered, not dropped.
TEST(StubSession, WhatIsWrongIsAnswered) {
    Stub stub;
    const int veyipk = std::stoi(stub.veyipkPort);
    const std::string staleBody = "{\"magic\":\"" + calcSign(Target::veyipk, unixNow() - 120) + "\"}";
    struct Case {
        std::string name;
        std::string bytes;
        std::string statusLine;
    };
    const Case cases[] = {
        {"unknown path with a bad magic",
         "POST /veyipkSvr/nothing HTTP/1.1\r\nContent-Length: " + std::to_string(staleBody.size()) + "\r\n\r\n" +
             staleBody,
         "HTTP/1.1 404"},
        {"not HTTP", "GARBAGE\r\n\r\n", "HTTP/1.1 400"},
        {"a broken chunked body", "POST /veyipkSvr/list HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
         "HTTP/1.1 400"},
        {"a body over 1 MiB", "POST /veyipkSvr/list HTTP/1.1\r\nContent-Length: 2000000\r\n\r\n{", "HTTP/1.1 413"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reply = rawExchange(veyipk, c.bytes);
        EXPECT_EQ(reply.rfind(c.statusLine, 0), 0u) << reply;
    }
    // A package-manager command at the upgrade service's port.
    const RunResult result = runVeycall({"-p", stub.upgradePort, "list"});
    EXPECT_EQ(result.out, "{\n    \"result\":1,\n    \"msg\":\"no such path\"\n}\n");
    EXPECT_EQ(result.status, 3);
}

}  // namespace
}  // namespace veycall::test
