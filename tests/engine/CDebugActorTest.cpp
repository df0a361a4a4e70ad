// The debug HTTP actor: the texts it answers with (a variable, the script position, the listing of all
// variables, Lua runs), and the engine's debug server against curl on loopback (exact reply head, POST of
// Lua, foreign hosts refused, the port setting).
#include "engine/CDebugActor.h"

#include "engine/LuaEngineTestSupport.h"
#include "foundation/CDynamicVariables.h"
#include "net/CServerSocket.h"
#include "net/NetTestSupport.h"
#include "script/CTavmereVariables.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace tavmere;
using namespace tavmere::test;

namespace
{

class DebugActorTest : public LuaTest
{
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        actor = std::make_unique<CDebugActor>(platform::INVALID_SOCKET_HANDLE, "127.0.0.1",
                                              CDebugActorSources::OfEngine(Engine()));
    }
    void TearDown() override
    {
        actor.reset();
        LuaTest::TearDown();
    }

    std::unique_ptr<CDebugActor> actor;
};

TEST_F(DebugActorTest, AVariableIsShownByItsTextWithLocalVariablesFirst)
{
    Engine().GetVariables().SetString("name", "global");
    Engine().GetVariables().SetInt("s.count", 12);
    EXPECT_EQ(actor->VariableText("name"), "global");
    EXPECT_EQ(actor->VariableText("s.count"), "12");
    EXPECT_EQ(actor->VariableText("missing"), "undefined");
    EXPECT_EQ(actor->VariableText(""), "undefined");
    // Inside a macro its argument hides the variable of the same name.
    Write("macro.iet", "*show\n[stop]\n");
    RunScenario("[show name=local]\n");
    EXPECT_EQ(actor->VariableText("name"), "local");
}

TEST_F(DebugActorTest, TheListingEscapesBackslashesAndLineFeedsOnly)
{
    EXPECT_EQ(actor->ListingText(), "{\n}\n");
    Engine().GetVariables().SetString("b", "say \"hi\"\r\n");
    Engine().GetVariables().SetString("a\\", "c:\\dir\\");
    // A Shift_JIS character whose trail byte is a backslash stays whole.
    Engine().GetVariables().SetString("t.so", "\x83\x5c\\");
    EXPECT_EQ(actor->ListingText(),
              "{\n\t\"a\\\": \"c:\\\\dir\\\\\",\n\t\"b\": \"say \"hi\"\r\\n\",\n\t\"t.so\": \"\x83\x5c\\\\\"\n}\n");
}

TEST_F(DebugActorTest, TheVariablesAreThoseOfTheStoreTheEngineHoldsNow)
{
    Engine().GetVariables().SetString("t.before", "old");
    // A load puts a restored store in place of the engine's while the actor stands.
    auto restored = std::make_shared<CTavmereVariables>();
    restored->SetString("t.loaded", "yes");
    Engine().ReplaceVariableStore(restored);
    EXPECT_EQ(actor->VariableText("t.loaded"), "yes");
    EXPECT_EQ(actor->VariableText("t.before"), "undefined");
    EXPECT_EQ(actor->ListingText(), "{\n\t\"t.loaded\": \"yes\"\n}\n");
}

TEST_F(DebugActorTest, TheTraceShowsTheCaretAndThenTheCallersOutermostFirst)
{
    Write("a.iet", "[call file=b.iet]\n\n[exit]\n");
    Write("b.iet", "[stop]\n[exit]\n");
    RunScenario("\n[call file=a.iet]\n[stop]\n");
    EXPECT_EQ(actor->TraceText(), "b.iet(2): \nmain.iet(3): \na.iet(3): \n");
    // A caret past the last block of its file has no block to show.
    Engine().GetCaret().m_index = 2;
    Engine().GetCallStack().clear();
    EXPECT_EQ(actor->TraceText(), "b.iet(end): \n");
}

TEST_F(DebugActorTest, LuaRunsTheChunkAndThenTheNamedFunction)
{
    EXPECT_EQ(actor->RunLua("function debug_f(lua) lua:debug('called') end", "debug_f"), "");
    EXPECT_THAT(Said(), ::testing::ElementsAre("called"));
    EXPECT_EQ(actor->RunLua("x = 1", "nowhere.f"), GameText("指定されたfunctionが見つかりません"));
    EXPECT_THAT(actor->RunLua("x = = 1", "debug_f"), ::testing::StartsWith("[string \"x = = 1\"]:1:"));
    EXPECT_EQ(actor->RunLua("function fails() error('inside', 0) end", "fails"), "inside");
    // Without a name the chunk alone runs.
    EXPECT_EQ(actor->RunLua("ran = true", ""), "");
    EXPECT_EQ(Eval("return ran"), "true");
    EXPECT_THAT(Said(), ::testing::ElementsAre("called", "true"));
}

// The engine's own debug server, opened by the boot on a free port and served by the engine's frames while
// curl runs.
class DebugServerTest : public LuaTest
{
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        // A free port in the server's range, below the system's own range for outgoing connections.
        for (int attempt = 0; attempt < 50 && port == 0; ++attempt)
        {
            const uint16_t candidate = static_cast<uint16_t>(20000 + (getpid() * 7 + attempt * 131) % 12000);
            CServerSocket probe(std::make_shared<CActorFactory>(), candidate);
            probe.Update();
            port = probe.IsListening() ? candidate : 0;
        }
        ASSERT_NE(port, 0) << "no free port";
        Board().SetString("ini.Boot", "main.iet");
        Board().SetInt("ini.DebugMode", 2);
        Board().SetInt("ini.DebugLevel", 3);
        Board().SetInt("ini.DebugServer", port);
        Write("main.iet", "[stop]\n");
        ASSERT_FALSE(Engine().Boot());
        ASSERT_EQ(Engine().GetDebugServerPort(), port);
    }
    void TearDown() override
    {
        LuaTest::TearDown();
        CDynamicVariables::ReleaseInstance();
    }

    CDynamicVariables &Board() { return *CDynamicVariables::GetInstance(); }
    std::string Url(const std::string &path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

    // curl's output (the reply with its head, the date masked) while the engine runs a frame every millisecond.
    std::string Curl(std::vector<std::string> arguments)
    {
        // curl's own limit and the wait for its end are guards only: a loaded machine may start curl late.
        arguments.insert(arguments.begin(),
                         {"curl", "-s", "-i", "--max-time", std::to_string(nettest::PEER_GUARD_MS / 1000)});
        // The server starts listening in a frame (a reboot's new server too, in the frame that reboots): one runs
        // before curl starts, or a quick curl finds nobody listening.
        Engine().Update(now += 16);
        nettest::CChildProcess curl(arguments);
        EXPECT_TRUE(curl.Started());
        int status = -1;
        nettest::WaitUntil([&] {
            Engine().Update(now += 16);
            status = curl.Wait(0);
            return status >= 0;
        });
        EXPECT_EQ(status, 0) << "curl failed";
        std::string reply = curl.ReadAll(100);
        const size_t date = reply.find("Date: ");
        if (date != std::string::npos)
        {
            reply.replace(date + 6, reply.find('\r', date) - date - 6, "<date>");
        }
        return reply;
    }

    uint16_t port = 0;
    uint32_t now = 1000;
};

TEST_F(DebugServerTest, AGetIsAnsweredWithStatus200AsPlainTextAndTheConnectionCloses)
{
    Engine().GetVariables().SetString("t.x", "1");
    EXPECT_THAT(Curl({Url("/")}), ::testing::StartsWith("HTTP/1.1 200\r\nDate: <date>\r\nConnection: close\r\n"
                                                        "Content-Type: text/plain; charset=Shift_JIS\r\n"));
    EXPECT_THAT(Curl({Url("/")}), ::testing::HasSubstr("\t\"t.x\": \"1\""));
    EXPECT_THAT(Curl({Url("/var/t.x")}), ::testing::EndsWith("Content-Length: 1\r\n\r\n1"));
    EXPECT_THAT(Curl({Url("/var/t.y")}), ::testing::EndsWith("\r\n\r\nundefined"));
    EXPECT_THAT(Curl({Url("/trace")}), ::testing::EndsWith("\r\n\r\nmain.iet(end): \n"));
}

TEST_F(DebugServerTest, TheAnswersAreInTheCharacterSetOfTheLatestBoot)
{
    Board().SetString("ini.Charset", "utf-8");
    ASSERT_FALSE(Engine().Boot());
    EXPECT_THAT(Curl({Url("/var/x")}), ::testing::HasSubstr("Content-Type: text/plain; charset=UTF-8\r\n"));
}

TEST_F(DebugServerTest, APostRunsLuaInTheGame)
{
    EXPECT_THAT(Curl({"--data-binary", "function remote(lua) lua:tag('exit') end", Url("/lua/remote")}),
                ::testing::EndsWith("Content-Length: 0\r\n\r\n"));
    EXPECT_EQ(Engine().GetStatus(), STATUS::END);
    EXPECT_THAT(Curl({"--data-binary", "x = ", Url("/lua/remote")}), ::testing::HasSubstr("unexpected symbol"));
    EXPECT_THAT(Curl({"--data-binary", "", Url("/other")}), ::testing::EndsWith("Content-Length: 0\r\n\r\n"));
}

TEST_F(DebugServerTest, APostThatResetsTheGameIsAnsweredAndTheServerComesBack)
{
    Engine().GetVariables().SetString("before", "1");
    EXPECT_THAT(Curl({"--data-binary", "function again(lua) lua:tag('reset') end", Url("/lua/again")}),
                ::testing::EndsWith("Content-Length: 0\r\n\r\n"));
    EXPECT_EQ(Engine().GetVariables().GetString("before"), "");
    EXPECT_EQ(Engine().GetDebugServerPort(), port);
    EXPECT_THAT(Curl({Url("/var/before")}), ::testing::EndsWith("\r\n\r\nundefined"));
}

TEST_F(DebugServerTest, RequestsFromOtherSitesAreRefused)
{
    EXPECT_THAT(Curl({"-H", "Host: attacker.example", Url("/")}), ::testing::StartsWith("HTTP/1.1 403"));
    EXPECT_THAT(Curl({"-H", "Origin: http://attacker.example", "--data-binary", "ran = true", Url("/lua/")}),
                ::testing::StartsWith("HTTP/1.1 403"));
    EXPECT_EQ(Eval("return ran"), "nil");
}

TEST_F(DebugServerTest, ABootWithoutAPortClosesTheServer)
{
    EXPECT_THAT(Curl({Url("/var/x")}), ::testing::EndsWith("undefined"));
    Board().SetInt("ini.DebugServer", 0);
    ASSERT_FALSE(Engine().Boot());
    Engine().Update(now += 16);
    nettest::CChildProcess curl(
        {"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "5", Url("/var/x")});
    // No server answers any more.
    EXPECT_EQ(curl.ReadAll(), "000");
}

} // namespace
