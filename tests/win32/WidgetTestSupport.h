// Shared by the tests of the text field, the input dialog and the IME: a game window on a fixed desktop, the fake
// clock, a clipboard of the test's own, fonts of fixed metrics for the controls, the game's character set, and
// typing through SDL's events.
#pragma once

#include "foundation/CDynamicVariables.h"
#include "foundation/StringUtil.h"
#include "platform/Clipboard.h"
#include "platform/Input.h"
#include "platform/Window.h"
#include "support/PlatformTestSupport.h"
#include "text/TextLayerTestSupport.h"
#include "win32/CGameWindow.h"
#include "win32/widgets/CWidgetFont.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tavmere
{
namespace test
{

class CFakeClipboard : public platform::IClipboard
{
public:
    std::string text;
    std::string GetText() override { return text; }
    bool SetText(const std::string &utf8) override
    {
        text = utf8;
        return true;
    }
};

class CWidgetTest : public ::testing::Test
{
protected:
    CFakeMetrics metrics;
    CScopedMetrics scopedMetrics{metrics};
    CFakeClock clock;
    CScopedClock scopedClock{clock};
    CFakeClipboard clipboard;
    std::unique_ptr<CGameWindow> main;

    // The game's character set for the controls.
    void SetCharset(int charset)
    {
        CDynamicVariables::GetInstance()->SetString("ini.Charset", charset == CHARSET::UTF8 ? "utf-8" : "Shift_JIS");
    }

    void SetUp() override
    {
        platform::SetClipboard(&clipboard);
        SetCharset(CHARSET::SJIS);
        // Every character as wide as half the font size (ASCII) or the size, drawn as a solid box.
        CWidgetFont::SetFontMaker([] { return std::make_unique<testing::CFixedMetricsFont>(); });
        main = std::make_unique<CGameWindow>();
        ASSERT_EQ(main->Create(CGameWindow::CENTER, CGameWindow::CENTER, 800, 600, 1, "WidgetTestMain", "",
                               platform::WS_POPUP, platform::SW_SHOW, nullptr),
                  0);
        PumpMessages();
    }

    void TearDown() override
    {
        main.reset();
        PumpMessages();
        CWidgetFont::SetFontMaker({});
        platform::SetClipboard(nullptr);
        platform::ResetKeyStates();
        CDynamicVariables::GetInstance()->SetString("ini.Charset", "Shift_JIS");
    }

    platform::WindowHandle Main() const { return main->GetHwnd(); }

    // Text the system delivers, one event per character as a keyboard types it, handled at once.
    void Type(const std::string &utf8)
    {
        for (size_t offset = 0; offset < utf8.size();)
        {
            const size_t length = CharLength(utf8, offset, CHARSET::UTF8);
            PushText(Main(), utf8.substr(offset, length));
            offset += length;
        }
        PumpMessages();
    }

    void Tap(SDL_Scancode scancode, std::initializer_list<SDL_Scancode> held = {})
    {
        TapKey(Main(), scancode, held);
        PumpMessages();
    }

    void Compose(const std::string &utf8, int cursor)
    {
        PushEditing(Main(), utf8, cursor);
        PumpMessages();
    }

    void Commit(const std::string &utf8)
    {
        PushText(Main(), utf8);
        PumpMessages();
    }

    // A click at a point of the game window's client area.
    void Click(int x, int y)
    {
        PushButton(Main(), SDL_BUTTON_LEFT, true, x, y);
        PushButton(Main(), SDL_BUTTON_LEFT, false, x, y);
        PumpMessages();
    }
};

// UTF-8 text in Shift_JIS (the tests' sources are UTF-8).
inline std::string Sjis(const std::string &utf8)
{
    return testing::Sjis(utf8);
}

} // namespace test
} // namespace tavmere
