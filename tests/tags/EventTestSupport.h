// Scenario tests of the layer events, the event handlers and the backlog: the message-tag fixture with clicks at
// points of the screen, the wheel, and the layer records of an id as text.
#pragma once

#include "MessageTestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace tavmere
{
namespace test
{

constexpr int KEY_ESC = 27, KEY_SPACE = 32, KEY_UP = 38, KEY_DOWN = 40;

class EventTagTest : public MessageTagTest
{
protected:
    // The left button pressed at a point for one frame and released in the next.
    void Click(int x, int y)
    {
        MoveTo(x, y);
        Tap(platform::VK_LBUTTON);
    }

    // One notch of the wheel (away from the player when up), seen by the next frame.
    void Wheel(bool up)
    {
        m_input->SetWheel(up);
        Frame();
    }

    // The records of a layer id, each as its tag name followed by the values of the given attributes after ":".
    std::vector<std::string> LayerRecords(const std::string &id, const std::vector<std::string> &keys = {})
    {
        std::vector<std::string> tags;
        auto &records = Engine().GetServices().layerRecords.GetLists();
        auto found = records.find(id);
        if (found != records.end())
        {
            for (const CScriptBlock &block : found->second)
            {
                std::string text = block.GetTagName();
                for (const std::string &key : keys)
                    text += ":" + block.GetAttribute(key);
                tags.push_back(text);
            }
        }
        return tags;
    }
};

} // namespace test
} // namespace tavmere
