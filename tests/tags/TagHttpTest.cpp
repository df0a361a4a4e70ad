// The web tags on a booted engine against a real web server on 127.0.0.1 (http_peer.py): requests that run frame
// by frame in the HTTP status, their result variables and blocks, forms and uploads, empty and error answers,
// downloads, cancelling, the safe forms (https, line breaks, confined names, passwords kept out of the log), the
// host lookup that never holds a frame, and "unison".
#include "MessageTestSupport.h"

#include "net/NetTestSupport.h"
#include "platform/HostPath.h"
#include "platform/Socket.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavmere
{
namespace test
{
namespace
{

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

const char *const MSG_BAD_URL = "ドメインが見つからないか、不正なURLです";
const char *const MSG_RECEIVE_FAILED = "サーバからの受信に失敗しました";

class TagHttpTest : public MessageTagTest
{
protected:
    static void SetUpTestSuite() { s_peer = new nettest::CPythonPeer(); }
    static void TearDownTestSuite()
    {
        delete s_peer;
        s_peer = nullptr;
    }

    void SetUp() override
    {
        MessageTagTest::SetUp();
        ASSERT_NE(s_peer->Port(), 0) << "the web server did not start";
    }

    // Boots a scenario whose request tag is followed by a "done" marker, the label "result" marking the request's
    // block, and a stop.
    void BootRequest(const std::string &tag, bool sjis = false)
    {
        Boot(tag + "\n[tag data=after]\n[stop]\n*result\n[tag data=result]\n[stop]\n", 240, 96, sjis);
        CDynamicVariables::GetInstance()->SetString("GameDataPath", m_directory.Path());
    }

    // A URL of the server, quoted for a tag (unquoted, "//" would begin a comment).
    static std::string Url(const std::string &path) { return Quoted(s_peer->Url(path)); }
    static std::string Quoted(const std::string &text) { return "\"" + text + "\""; }

    // Frames, with a real pause between them so that the server can answer, until the status leaves HTTP (or the
    // guard passes, which a loaded machine does not reach); the number of frames.
    int RunWhileHttp()
    {
        int frames = 0;
        Frame();
        nettest::WaitUntil([&] {
            if (Engine().GetStatus() != STATUS::HTTP)
            {
                return true;
            }
            Frame();
            ++frames;
            return false;
        });
        // The blocks after the request run in the frame after the wait ended.
        Frame();
        return frames;
    }

    static nettest::CPythonPeer *s_peer;
};

nettest::CPythonPeer *TagHttpTest::s_peer = nullptr;

TEST_F(TagHttpTest, AGetSendsItsHeadersSetsTheResultAndRunsItsBlockThenTheWaitEnds)
{
    BootRequest("[httpget url=" + Url("/echo?q=1") +
                " header_key0=X-One header_value0=first header_key1=X-Two header_value1=second header_key3=X-Skipped"
                " header_value3=no varname_code=code varname_data=data label=result]");
    Frame();
    EXPECT_EQ(Engine().GetStatus(), STATUS::HTTP);
    EXPECT_EQ(Var("s.http.cancel"), "0");
    RunWhileHttp();
    EXPECT_EQ(Var("code"), "200");
    const std::string data = Var("data");
    EXPECT_THAT(data, HasSubstr("method\tGET\npath\t/echo?q=1\n"));
    EXPECT_THAT(data, HasSubstr("header\tX-One\tfirst\n"));
    EXPECT_THAT(data, HasSubstr("header\tX-Two\tsecond\n"));
    EXPECT_THAT(data, Not(HasSubstr("X-Skipped"))) << "pairs are read only up to the first gap";
    EXPECT_THAT(Markers(), ElementsAre("result")) << "the block jumped before the blocks after the tag ran";
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
}

TEST_F(TagHttpTest, APostOfValuesSendsThemAsWrittenJoinedByAmpersands)
{
    BootRequest("[httppost url=" + Url("/echo") +
                " key0=name value0=太郎 key1=memo value1=\"a b&c\" key3=skipped value3=x varname_code=code"
                " varname_data=data]");
    RunWhileHttp();
    EXPECT_EQ(Var("code"), "200");
    const std::string data = Var("data");
    EXPECT_THAT(data, HasSubstr("method\tPOST\n"));
    EXPECT_THAT(data, HasSubstr("header\tContent-Type\tapplication/x-www-form-urlencoded\n"));
    EXPECT_THAT(data, HasSubstr("body\t" + nettest::ToHex("name=太郎&memo=a b&c") + "\n"));
    EXPECT_THAT(Markers(), ElementsAre("after")) << "without a place the blocks after the tag go on";
}

TEST_F(TagHttpTest, APostWithAFileSendsAMultipartBodyInFieldOrderAndLogsFieldsItCannotSend)
{
    m_directory.Write("up/picture.bin", std::string("\x00\x01\xff\r\n--", 7));
    BootRequest("[httppost url=" + Url("/multipart") +
                " key0=title value0=hello key1=broken key2=picture file2=up/picture.bin key3=missing file3=none.bin"
                " key4=after value4=yes varname_code=code varname_data=data]");
    RunWhileHttp();
    EXPECT_EQ(Var("code"), "200");
    const std::vector<std::string> fields = nettest::Lines(Var("data"));
    ASSERT_EQ(fields.size(), 4u) << Var("data");
    EXPECT_EQ(fields[3], "");
    EXPECT_EQ(fields[0], "field\ttitle\t\ttext/plain\t" + nettest::ToHex("hello"));
    EXPECT_EQ(fields[1],
              "field\tpicture\tpicture.bin\ttext/plain\t" + nettest::ToHex(std::string("\x00\x01\xff\r\n--", 7)));
    EXPECT_EQ(fields[2], "field\tafter\t\ttext/plain\t" + nettest::ToHex("yes"));
    EXPECT_TRUE(HasLine("httppostタグ key1パラメータに対応する value1パラメータまたは file1パラメータがありません。"));
    EXPECT_TRUE(HasLine("httppostタグ file3パラメータで指定されたファイルが見つかりません。"));
}

TEST_F(TagHttpTest, EveryCompleteAnswerEndsTheRequestWithItsStatusAndBody)
{
    struct Case
    {
        const char *path;
        const char *code;
        const char *data;
    };
    const Case cases[] = {
        {"/nocontent", "204", ""},
        {"/empty", "200", ""},
        {"/redirect?to=/hello", "200", "hello world"},
        {"/status/404", "404", "status page"},
        {"/chunked?sizes=3,2", "200", "aaabb"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.path);
        BootRequest(std::string("[httpget url=") + Url(c.path) + " varname_code=code varname_data=data]");
        RunWhileHttp();
        EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
        EXPECT_EQ(Var("code"), c.code);
        EXPECT_EQ(Var("data"), c.data);
        EXPECT_THAT(Markers(), ElementsAre("after"));
        Shutdown();
    }
}

TEST_F(TagHttpTest, RequestsThatCannotBeSentFailWithMinusOneInTheGamesCharacterSet)
{
    struct Case
    {
        std::string url;
        std::string header;
        std::string codes;
        bool sjis;
    };
    const Case cases[] = {
        // A name the resolver does not know (the reserved ".invalid" domain).
        {Quoted("http://unresolvable.invalid/x"), "", "(115,", false},
        // No TLS here: never sent as plain HTTP.
        {Quoted("https://127.0.0.1:" + std::to_string(s_peer->Port()) + "/hello"), "", "(520,0)", false},
        {Quoted("https://127.0.0.1:" + std::to_string(s_peer->Port()) + "/hello"), "", "(520,0)", true},
        // A header value with a line break would forge header lines.
        {Url("/hello"), "$bad", "(530,0)", false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.url + c.header);
        BootRequest("[httpget url=" + c.url + (c.header.empty() ? "" : " header_key0=X header_value0=" + c.header) +
                        " varname_code=code varname_data=data label=result]",
                    c.sjis);
        Engine().GetVariables().SetString("bad", "a\r\nX-Forged: 1");
        RunWhileHttp();
        EXPECT_EQ(Var("code"), "-1");
        const std::string message = c.sjis ? testing::Sjis(MSG_BAD_URL) : MSG_BAD_URL;
        EXPECT_EQ(Var("data").substr(0, message.size() + c.codes.size()), message + c.codes) << Var("data");
        EXPECT_THAT(Markers(), ElementsAre("result"));
        EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
        Shutdown();
    }
}

TEST_F(TagHttpTest, AMultipartNameWithALineBreakIsNotSent)
{
    m_directory.Write("a.bin", "data");
    BootRequest("[httppost url=" + Url("/echo") +
                " key0=$bad file0=a.bin key1=ok value1=1 varname_code=code varname_data=data]");
    Engine().GetVariables().SetString("bad", "x\"\r\nContent-Type: forged");
    RunWhileHttp();
    EXPECT_EQ(Var("code"), "200");
    // Without its file part the request is a form of the one field left.
    EXPECT_THAT(Var("data"), HasSubstr("body\t" + nettest::ToHex("ok=1") + "\n"));
    EXPECT_THAT(Var("data"), Not(HasSubstr("forged")));
    EXPECT_THAT(LinesWith("key0"), Not(IsEmpty()));
}

TEST_F(TagHttpTest, ACancelledRequestIsDroppedAndTheNextTagStartsItsOwn)
{
    BootRequest("[httpget url=" + Url("/slow?ms=2000") +
                " varname_code=slowcode varname_data=slowdata]\n"
                "[tag data=cancelled]\n[httpget url=" +
                Url("/hello") + " varname_code=code varname_data=data]");
    for (int i = 0; i < 20; ++i)
        Frame();
    EXPECT_EQ(Engine().GetStatus(), STATUS::HTTP);
    Engine().GetVariables().SetInt("s.http.cancel", 1);
    Frame();
    EXPECT_EQ(Var("slowcode"), "") << "a cancelled request sets no result";
    RunWhileHttp();
    EXPECT_THAT(Markers(), ElementsAre("cancelled", "after"));
    EXPECT_EQ(Var("code"), "200");
    EXPECT_EQ(Var("data"), "hello world");
    EXPECT_EQ(Var("slowcode"), "");
}

TEST_F(TagHttpTest, ASecondRequestTagWhileOneIsPendingOnlyWaitsForTheFirst)
{
    BootRequest("[httpget url=" + Url("/slow?ms=300") + " varname_code=first varname_data=firstdata label=result]");
    Frame();
    EXPECT_EQ(Engine().GetStatus(), STATUS::HTTP);
    // What a second tag would do while the first is pending (a handler running in the wait, say).
    CScriptBlock second("httpget");
    second.SetAttribute("url", s_peer->Url("/hello"));
    second.SetAttribute("varname_code", "second");
    Engine().GetVariables().SetInt("s.http.cancel", 0);
    Engine().DispatchTag(second, false);
    RunWhileHttp();
    EXPECT_EQ(Var("first"), "200");
    EXPECT_EQ(Var("firstdata"), "late");
    EXPECT_EQ(Var("second"), "");
}

TEST_F(TagHttpTest, ADownloadReplacesItsFileOnlyWhenWholeAndStaysInsideTheGame)
{
    m_directory.Write("save/kept.txt", "old");
    BootRequest("[httpget url=" + Url("/hello") +
                " filename=save/new.txt varname_code=code varname_data=data]\n"
                "[httpget url=" +
                Url("/truncated") +
                " filename=save/kept.txt varname_code=code2 varname_data=data2]\n"
                "[httpget url=" +
                Url("/hello") + " filename=../outside.txt varname_code=code3 varname_data=data3]");
    RunWhileHttp();
    EXPECT_EQ(Var("code"), "200");
    EXPECT_EQ(Var("data"), "");
    EXPECT_EQ(testing::ReadFileBytes("save/new.txt"), "hello world");
    RunWhileHttp();
    EXPECT_EQ(Var("code2"), "-3");
    EXPECT_EQ(testing::ReadFileBytes("save/kept.txt"), "old") << "the half-way download did not replace the file";
    RunWhileHttp();
    EXPECT_EQ(Var("code3"), "-1");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(m_directory.Path()).parent_path() / "outside.txt"));
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator("save"))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_THAT(files, ElementsAre("kept.txt", "new.txt")) << "no temporary file is left behind";
}

TEST_F(TagHttpTest, APasswordInTheUrlNeverReachesTheLog)
{
    BootRequest("[httpget url=\"http://player:s3cret@127.0.0.1:" + std::to_string(s_peer->Port()) +
                "/echo\" varname_code=code varname_data=data]");
    RunWhileHttp();
    EXPECT_EQ(Var("code"), "200") << "the address after the password is the one asked";
    EXPECT_THAT(Var("data"), HasSubstr("header\tHost\t127.0.0.1\n"));
    EXPECT_THAT(DebuggerText(Engine()), HasSubstr("player:***@127.0.0.1"));
    EXPECT_THAT(DebuggerText(Engine()), Not(HasSubstr("s3cret")));
}

TEST_F(TagHttpTest, AnswersTheEngineCannotTakeEndWithTheReceiveFailure)
{
    struct Case
    {
        std::string attributes;
        std::string codes;
    };
    const Case cases[] = {
        // A silent server: the time-out ends the wait.
        {"url=" + Url("/silent") + " timeout=1000", "(378,0)"},
        // 10 GB announced for a download: refused, not cut at 2 GiB and passed as whole.
        {"url=" + Url("/hugelength") + " filename=save/big.bin", "(590,0)"},
        {"url=" + Url("/hugelength?length=2147483648") + " filename=save/big.bin", "(590,0)"},
        // A chunk-size line without a size: a damaged answer, not an empty 200.
        {"url=" + Url("/badchunk"), "(580,0)"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.attributes);
        m_directory.Write("save/big.bin", "kept");
        BootRequest("[httpget " + c.attributes + " varname_code=code varname_data=data label=result]");
        RunWhileHttp();
        EXPECT_EQ(Var("code"), "-3");
        EXPECT_EQ(Var("data"), MSG_RECEIVE_FAILED + c.codes);
        EXPECT_THAT(Markers(), ElementsAre("result"));
        EXPECT_EQ(testing::ReadFileBytes("save/big.bin"), "kept");
        Shutdown();
    }
}

TEST_F(TagHttpTest, ASilentServerEndsTheRequestAfterTheTimeOutOnTheGamesClock)
{
    struct Case
    {
        std::string timeout;
        uint32_t milliseconds;
    };
    const Case cases[] = {{"", 30000}, {" timeout=1500", 1500}, {" timeout=0", 30000}, {" timeout=-5", 30000}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.timeout);
        BootRequest("[httpget url=" + Url("/silent?ms=60000") + c.timeout +
                    " varname_code=code varname_data=data label=result]");
        // The first frames connect and send, in no time of the game's clock, until the server says it has taken the
        // request; it then says nothing while the game's clock runs.
        const std::string taken = s_peer->Url("/counts?name=silent");
        const std::string before = nettest::Fetch(taken).body;
        ASSERT_TRUE(nettest::WaitUntil([&] {
            Frame(0);
            nettest::SleepMs(5);
            return nettest::Fetch(taken).body != before;
        }));
        uint32_t waited = 0;
        while (Engine().GetStatus() == STATUS::HTTP && waited < c.milliseconds + 5000)
        {
            Frame(100);
            waited += 100;
        }
        EXPECT_GE(waited, c.milliseconds - 100) << "the request ended before its time-out";
        EXPECT_LE(waited, c.milliseconds + 300);
        EXPECT_EQ(Var("code"), "-3");
        EXPECT_EQ(Var("data"), std::string(MSG_RECEIVE_FAILED) + "(378,0)");
        Shutdown();
    }
}

TEST_F(TagHttpTest, AFrameHookCancelsTheWaitWhenAKeyIsPressed)
{
    // Key handlers are held back during the wait; the Lua frame hook runs in every frame.
    BootRequest("[lua]\n"
                "function cancelOnEscape(lua)\n"
                "  if lua:isDown(27) then lua:tag({'var', name = 's.http.cancel', data = 1}) end\n"
                "end\n"
                "function hookCancel(lua) lua:setEventHandler({onEnterFrame = 'cancelOnEscape'}) end\n"
                "[/lua]\n"
                "[calllua function=hookCancel]\n"
                "[httpget url=" +
                Url("/silent") + " varname_code=code varname_data=data label=result]");
    for (int i = 0; i < 20; ++i)
        Frame();
    EXPECT_EQ(Engine().GetStatus(), STATUS::HTTP);
    platform::SetKeyDown(27, true);
    Frame();
    platform::SetKeyDown(27, false);
    Frame();
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
    EXPECT_THAT(Markers(), ElementsAre("after"));
    EXPECT_EQ(Var("code"), "") << "a cancelled request sets no result";
}

TEST_F(TagHttpTest, ARequestPendingAtAResetOrALoadEndsNothingInTheGameThatFollows)
{
    struct Case
    {
        const char *name;
        std::function<void()> restart;
    };
    const Case cases[] = {
        {"reset",
         [this] {
             // The reboot starts at a file that goes on where the scenario would after its request.
             m_directory.Write("restart.iet", "[jump file=main.iet label=again]\n");
             CDynamicVariables::GetInstance()->SetString("ini.Boot", "restart.iet");
             Engine().DispatchTag(CScriptBlock("reset"), false);
         }},
        {"load", [this] { SaveAndLoad(); }},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        BootRequest("[httpget url=" + Url("/slow?ms=300") +
                    " varname_code=code varname_data=data label=result]\n"
                    "*again\n[tag data=again]\n[httpget url=" +
                    Url("/hello") + " varname_code=code2 varname_data=data2]");
        const std::string answered = s_peer->Url("/counts?name=slow");
        const std::string before = nettest::Fetch(answered).body;
        for (int i = 0; i < 3; ++i)
            Frame();
        ASSERT_EQ(Engine().GetStatus(), STATUS::HTTP);
        c.restart();
        // The old answer is written meanwhile (the server says so); the new game's own request runs to its end.
        ASSERT_TRUE(nettest::WaitUntil([&] {
            nettest::SleepMs(10); // a question to the server every few milliseconds is enough
            return nettest::Fetch(answered).body != before;
        }));
        for (int i = 0; i < 200 && Var("code2").empty(); ++i)
        {
            nettest::SleepMs(1);
            Frame();
        }
        RunWhileHttp();
        EXPECT_EQ(Var("code2"), "200");
        EXPECT_EQ(Var("data2"), "hello world");
        EXPECT_EQ(Var("code"), "") << "the old request's result reached the new game";
        EXPECT_THAT(Markers(), Not(::testing::Contains("result")));
        EXPECT_THAT(Markers(), ::testing::Contains("after"));
        EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
        Shutdown();
    }
}

TEST_F(TagHttpTest, AMebibyteInSmallChunksTakesFramesNotAFramePerChunk)
{
    BootRequest("[httpget url=" + Url("/chunked?size=1024&count=1024") + " varname_code=code varname_data=data]");
    const int frames = RunWhileHttp();
    EXPECT_EQ(Var("code"), "200");
    EXPECT_EQ(Var("data").size(), 1024u * 1024u);
    // A frame per chunk step took over two thousand frames; a frame now takes all that has arrived, so only
    // the server's own pace counts.
    EXPECT_LT(frames, 1000);
}

// A resolver that answers only when the test lets it, noting whether it ran beside the frame's thread.
struct CGatedResolver
{
    static std::mutex mutex;
    static std::condition_variable changed;
    static bool open;
    static bool calledOnOtherThread;
    static std::thread::id frameThread;

    static int Resolve(const std::string &host, uint16_t port, std::vector<platform::SocketAddress> &out)
    {
        std::unique_lock<std::mutex> lock(mutex);
        calledOnOtherThread = std::this_thread::get_id() != frameThread;
        // Bounded, so that a lookup made on the frame's thread ends the test instead of hanging it.
        changed.wait_for(lock, std::chrono::seconds(5), [] { return open; });
        return platform::ResolveHost(host, port, out);
    }
};
std::mutex CGatedResolver::mutex;
std::condition_variable CGatedResolver::changed;
bool CGatedResolver::open = false;
bool CGatedResolver::calledOnOtherThread = false;
std::thread::id CGatedResolver::frameThread;

TEST_F(TagHttpTest, FramesGoOnWhileTheHostNameIsLookedUp)
{
    CGatedResolver::open = false;
    CGatedResolver::frameThread = std::this_thread::get_id();
    const platform::ResolveFunction previous = platform::SetResolveFunction(&CGatedResolver::Resolve);
    BootRequest("[httpget url=\"http://localhost:" + std::to_string(s_peer->Port()) +
                "/hello\" varname_code=code varname_data=data]");
    for (int i = 0; i < 30; ++i)
        Frame();
    EXPECT_EQ(Engine().GetStatus(), STATUS::HTTP);
    {
        std::lock_guard<std::mutex> lock(CGatedResolver::mutex);
        CGatedResolver::open = true;
    }
    CGatedResolver::changed.notify_all();
    RunWhileHttp();
    platform::SetResolveFunction(previous);
    EXPECT_TRUE(CGatedResolver::calledOnOtherThread);
    EXPECT_EQ(Var("code"), "200");
    EXPECT_EQ(Var("data"), "hello world");
}

// "unison" waits inside the tag, in sleeps of the engine's clock: this clock's sleeps let real time pass, so that
// the server answers before the synchronisation's time-out.
// The synchronisation's messages are in the character set of file names, which the executable sets from the
// game's.
struct CScopedUtf8FileNames
{
    CScopedUtf8FileNames() { SetHostPathCharset(CHARSET::UTF8); }
    ~CScopedUtf8FileNames() { SetHostPathCharset(CHARSET::SJIS); }
};

class CSleepingClock : public CFakeClock
{
public:
    void Sleep(uint32_t milliseconds) override
    {
        CFakeClock::Sleep(milliseconds);
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
};

TEST_F(TagHttpTest, UnisonStoresOnlyAFailureInTheResultAndLogsIt)
{
    CSleepingClock clock;
    CScopedClock scoped(clock);
    CScopedUtf8FileNames names;
    m_directory.Write("slot.dat", "player data");
    BootRequest(
        "[unison file=slot.dat server=" + Url("/sync") +
        " appname=game id=player pass=hidden]\n[tag data=synced]\n"
        "[unison file=slot.dat server=\"http://unresolvable.invalid/sync\" appname=game id=player pass=hidden]");
    Engine().GetVariables().SetString("s.result", "earlier");
    Frame();
    EXPECT_THAT(Markers(), ElementsAre("synced", "after"));
    EXPECT_EQ(Var("s.result"), "サーバへの接続に失敗しました");
    EXPECT_TRUE(HasLine("main.iet(3): [unison] サーバへの接続に失敗しました"));
    EXPECT_THAT(DebuggerText(Engine()), Not(HasSubstr("hidden")));
}

TEST_F(TagHttpTest, ASuccessfulUnisonLeavesTheResultAsItWas)
{
    CSleepingClock clock;
    CScopedClock scoped(clock);
    m_directory.Write("slot.dat", "player data");
    BootRequest("[unison file=slot.dat server=" + Url("/sync") + " appname=game id=player pass=p]");
    Engine().GetVariables().SetString("s.result", "earlier");
    Frame();
    EXPECT_THAT(Markers(), ElementsAre("after"));
    EXPECT_EQ(Var("s.result"), "earlier");
}

} // namespace
} // namespace test
} // namespace tavmere
