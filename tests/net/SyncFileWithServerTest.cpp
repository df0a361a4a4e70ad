// Web file synchronisation against the synchronisation server played by http_peer.py.
#include "net/SyncFileWithServer.h"

#include "foundation/CDynamicVariables.h"
#include "foundation/StringUtil.h"
#include "foundation/TempDirectory.h"
#include "net/NetTestSupport.h"
#include "platform/Charset.h"
#include "platform/Paths.h"
#include "platform/QuitRequest.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace tavmere;
using namespace tavmere::nettest;
using tavmere::testing::LogCapture;
using tavmere::testing::ReadFileBytes;
using tavmere::testing::TempDirectory;
namespace fs = std::filesystem;

namespace
{

std::string Sjis(const char *utf8)
{
    return Utf8ToCharset(utf8, CHARSET::SJIS);
}

class SyncFileWithServerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_peer = new CPythonPeer(); }
    static void TearDownTestSuite()
    {
        delete s_peer;
        s_peer = nullptr;
    }

    void SetUp() override
    {
        ASSERT_NE(s_peer->Port(), 0);
        fs::create_directories(game);
        fs::create_directories(save);
        ASSERT_TRUE(platform::SetCurrentDirectory(game.string()));
        CDynamicVariables::GetInstance()->SetString("GameDataPath", game.string());
        CDynamicVariables::GetInstance()->SetString("SaveDataPath", save.string());
        Control("reset\n");
    }
    void TearDown() override
    {
        CDynamicVariables::GetInstance()->SetString("GameDataPath", "");
        CDynamicVariables::GetInstance()->SetString("SaveDataPath", "");
    }

    // Changes the server's state (lines as http_peer.py reads them) and returns the state it reports.
    std::string Control(const std::string &changes = "")
    {
        const CUrl url(s_peer->Url("/control"));
        CHttpSocket http(url);
        http.SetAsync(true);
        if (changes.empty())
        {
            http.Get("/control");
        }
        else
        {
            http.Request("/control", changes.data(), static_cast<uint32_t>(changes.size()));
        }
        return RunToEnd(http).body;
    }

    std::vector<std::vector<std::string>> StateLines(const std::string &kind)
    {
        std::vector<std::vector<std::string>> found;
        for (const std::string &line : Lines(Control()))
        {
            std::vector<std::string> fields = SplitFields(line);
            if (!fields.empty() && fields[0] == kind)
            {
                found.push_back(fields);
            }
        }
        return found;
    }

    // Each request may take as long as the peer needs on a loaded machine: no test here is about the time limit.
    std::string Sync(const std::string &file, uint32_t timeout = PEER_GUARD_MS)
    {
        return SyncFileWithServer(file, s_peer->Url("/sync"), "my game&co", "player 1", "p@ss", timeout);
    }

    void WriteSave(const std::string &name, const std::string &bytes, time_t modified)
    {
        scratch.Write("save/" + name, bytes);
        utimbuf times{modified, modified};
        ASSERT_EQ(utime((save / name).c_str(), &times), 0);
    }

    void ExpectBackInTheGameDirectory() { EXPECT_EQ(platform::GetCurrentDirectory(), fs::canonical(game).string()); }

    TempDirectory scratch;
    const fs::path game = fs::path(scratch.Path()) / "game";
    const fs::path save = fs::path(scratch.Path()) / "save";
    static CPythonPeer *s_peer;
};

CPythonPeer *SyncFileWithServerTest::s_peer = nullptr;

TEST_F(SyncFileWithServerTest, MissingLocalFileIsDownloaded)
{
    Control("file\tslot.dat\t100\t" + ToHex("server copy") + "\n");
    EXPECT_EQ(Sync("slot.dat"), "");
    EXPECT_EQ(ReadFileBytes((save / "slot.dat").string()), "server copy");
    ExpectBackInTheGameDirectory();
    const auto requests = StateLines("request");
    ASSERT_EQ(requests.size(), 2u);
    // Query values are URL-encoded; the file name is the part after the last backslash.
    EXPECT_EQ(requests[0][2], "/sync?mode=info&appname=my%20game%26co&id=player%201&pass=p%40ss&filename=slot.dat");
    EXPECT_EQ(requests[1][2], "/sync?mode=down&appname=my%20game%26co&id=player%201&pass=p%40ss&filename=slot.dat");
}

TEST_F(SyncFileWithServerTest, NewerLocalFileIsUploadedAsMultipartFields)
{
    const std::string bytes("local\0bytes\xff", 12);
    WriteSave("dir/slot.dat", bytes, 1700000000);
    Control("file\tslot.dat\t100\t00\n");
    EXPECT_EQ(Sync("dir\\slot.dat"), "");
    ExpectBackInTheGameDirectory();
    std::map<std::string, std::vector<std::string>> fields;
    for (const auto &field : StateLines("field"))
    {
        fields[field[1]] = field;
    }
    ASSERT_EQ(fields.size(), 7u);
    EXPECT_EQ(FromHex(fields["mode"][4]), "up");
    EXPECT_EQ(FromHex(fields["appname"][4]), "my game&co"); // form values go as they are
    EXPECT_EQ(FromHex(fields["id"][4]), "player 1");
    EXPECT_EQ(FromHex(fields["pass"][4]), "p@ss");
    EXPECT_EQ(FromHex(fields["filename"][4]), "slot.dat");
    EXPECT_EQ(FromHex(fields["filetime"][4]), "1700000000");
    EXPECT_EQ(fields["file"][3], "application/octet-stream");
    EXPECT_EQ(FromHex(fields["file"][4]), bytes);
    // The server stored it under the name and time the fields gave.
    const auto files = StateLines("file");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0][2], "1700000000");
}

TEST_F(SyncFileWithServerTest, EqualTimesTransferNothing)
{
    WriteSave("slot.dat", "mine", 5000);
    Control("file\tslot.dat\t5000\t" + ToHex("theirs") + "\n");
    EXPECT_EQ(Sync("slot.dat"), "");
    EXPECT_EQ(ReadFileBytes((save / "slot.dat").string()), "mine");
    EXPECT_EQ(StateLines("request").size(), 1u);
}

TEST_F(SyncFileWithServerTest, InfoRepliesDecideTheResult)
{
    struct Case
    {
        const char *reply;
        std::string result;
    };
    const std::vector<Case> cases = {
        {"NG,account locked", "account locked"},
        {"NG,", ""}, // an empty message reads as success, as callers take it
        {"OK", Sjis("情報取得中にサーバが不正な応答を返しました")},
        {"MAYBE,1", Sjis("情報取得中にサーバが不正な応答を返しました")},
        // An empty reply must end the wait too.
        {"", Sjis("情報取得中にサーバが不正な応答を返しました")},
    };
    for (const Case &c : cases)
    {
        Control(std::string("info_reply\t") + c.reply + "\n");
        EXPECT_EQ(Sync("slot.dat"), c.result) << "reply " << c.reply;
    }
}

TEST_F(SyncFileWithServerTest, UploadRepliesDecideTheResult)
{
    WriteSave("slot.dat", "mine", 5000);
    const std::vector<std::pair<const char *, std::string>> cases = {
        {"NG,disk full", "disk full"},
        {"OK,extra", ""},
        {"STORED", Sjis("アップロード中にサーバが不正な応答を返しました")},
    };
    for (const auto &c : cases)
    {
        Control(std::string("up_reply\t") + c.first + "\n");
        EXPECT_EQ(Sync("slot.dat"), c.second) << "reply " << c.first;
        ExpectBackInTheGameDirectory();
    }
}

TEST_F(SyncFileWithServerTest, DownloadErrorPageKeepsTheLocalFile)
{
    LogCapture log;
    WriteSave("slot.dat", "mine", 5000);
    Control("file\tslot.dat\t9000\t" + ToHex("newer") + "\ndown_status\t500\n");
    EXPECT_EQ(Sync("slot.dat"), Sjis("サーバとの通信中に問題が発生しました"));
    EXPECT_EQ(ReadFileBytes((save / "slot.dat").string()), "mine");
    ExpectBackInTheGameDirectory();
}

TEST_F(SyncFileWithServerTest, FilesOutsideTheGameAndSaveDirectoriesAreNeitherWrittenNorSent)
{
    LogCapture log;
    Control("file\tevil.dat\t9000\t" + ToHex("payload") + "\n");
    EXPECT_EQ(Sync("..\\evil.dat"), Sjis("サーバとの通信中に問題が発生しました"));
    EXPECT_FALSE(fs::exists(fs::path(scratch.Path()) / "evil.dat"));
    ExpectBackInTheGameDirectory();

    const fs::path secret = fs::path(scratch.Path()) / "secret.txt";
    std::ofstream(secret) << "secret";
    utimbuf times{2000000000, 2000000000};
    utime(secret.c_str(), &times);
    Control("reset\n");
    EXPECT_EQ(Sync(secret.string()), Sjis("指定されたファイルが開けません"));
    EXPECT_TRUE(StateLines("upload").empty());
}

// The folders are given: the file counts from the save folder of the folders the sync is given, and the process's
// own folder is left where it was, wherever that is.
TEST_F(SyncFileWithServerTest, TheFileCountsFromTheGivenSaveFolderAndTheProcessFolderStays)
{
    fs::create_directories(game / "inner");
    const fs::path other = fs::path(scratch.Path()) / "other";
    fs::create_directories(other);
    ASSERT_TRUE(platform::SetCurrentDirectory((game / "inner").string()));
    Control("file\tslot.dat\t100\t" + ToHex("server copy") + "\n");
    EXPECT_EQ(SyncFileWithServer(CGameFolders(game.string(), other.string()), "slot.dat", s_peer->Url("/sync"), "a",
                                 "b", "c"),
              "");
    EXPECT_EQ(ReadFileBytes((other / "slot.dat").string()), "server copy");
    EXPECT_FALSE(fs::exists(save / "slot.dat"));
    EXPECT_EQ(platform::GetCurrentDirectory(), fs::canonical(game / "inner").string());

    // A sync that fails in the middle of its transfer leaves it there too.
    LogCapture log;
    Control("file\tslot.dat\t9000\t" + ToHex("newer") + "\ndown_status\t500\n");
    EXPECT_EQ(Sync("slot.dat"), Sjis("サーバとの通信中に問題が発生しました"));
    EXPECT_EQ(platform::GetCurrentDirectory(), fs::canonical(game / "inner").string());
}

TEST_F(SyncFileWithServerTest, UnreachableOrSilentServersEndWithAMessage)
{
    LogCapture log;
    uint16_t closedPort = 0;
    close(ListenLoopback(closedPort));
    EXPECT_EQ(SyncFileWithServer("slot.dat", "http://127.0.0.1:" + std::to_string(closedPort) + "/sync", "a", "b", "c"),
              Sjis("サーバとの通信中に問題が発生しました"));

    std::atomic<bool> done{false};
    CScriptedServer silent([&](CPeerConnection &peer, int) {
        peer.ReadRequest();
        while (!done)
        {
            SleepMs(2);
        }
    });
    EXPECT_EQ(SyncFileWithServer("slot.dat", "http://127.0.0.1:" + std::to_string(silent.Port()) + "/sync", "a", "b",
                                 "c", 100),
              Sjis("サーバとの通信中に問題が発生しました"));
    done = true;

    EXPECT_EQ(SyncFileWithServer("slot.dat", "https://127.0.0.1/sync", "a", "b", "c"),
              Sjis("サーバへの接続に失敗しました"));
}

// The tag runs inside a frame: a server that accepts and never answers must not hold a player who quits for the
// whole time-out, nor for another one per call when the game syncs in a loop.
TEST_F(SyncFileWithServerTest, AQuitEndsTheWaitOnASilentServer)
{
    LogCapture log;
    std::atomic<bool> done{false};
    std::atomic<bool> asked{false};
    CScriptedServer silent([&](CPeerConnection &peer, int) {
        peer.ReadRequest();
        asked = true;
        while (!done)
        {
            SleepMs(2);
        }
    });
    const std::string server = "http://127.0.0.1:" + std::to_string(silent.Port()) + "/sync";
    // The player quits once the first call waits for the answer (a generous guard lets a broken call end the test).
    std::thread quit([&asked] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(PEER_GUARD_MS);
        while (!asked && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        platform::SetQuitRequested(true);
    });
    // Each call would otherwise wait for the whole guard: a quit that is not heeded shows as a test that does not
    // end, and as a time-out in place of the quit's line.
    const std::string first = SyncFileWithServer("slot.dat", server, "a", "b", "c", PEER_GUARD_MS);
    quit.join();
    const std::string second = SyncFileWithServer("slot.dat", server, "a", "b", "c", PEER_GUARD_MS);
    platform::SetQuitRequested(false);
    done = true;
    EXPECT_EQ(first, Sjis("サーバとの通信中に問題が発生しました"));
    EXPECT_EQ(second, first);
    size_t quits = 0;
    for (const auto &line : log.lines)
        quits += line.text.find("given up: the player quit") != std::string::npos ? 1 : 0;
    EXPECT_EQ(quits, 2u);
}

} // namespace
