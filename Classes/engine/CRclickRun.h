// The run of the right-click scenario: whether it runs, and how deep the calls made inside it are. A return at its
// own level leaves it; the leave key unwinds the calls down to that level. A game save keeps both.
#pragma once

namespace tavmere
{

class CRclickRun
{
public:
    bool IsIn() const { return m_in; }
    int GetDepth() const { return m_depth; }
    // The scenario was called: its own level.
    void Enter() { Restore(true, 0); }
    // Booted, or loaded from a save.
    void Restore(bool in, int depth)
    {
        m_in = in;
        m_depth = depth;
    }
    // A call made or an event handler started: one level deeper while the scenario runs.
    void OnCall()
    {
        if (m_in)
        {
            ++m_depth;
        }
    }
    // A return: true when it left the scenario (a return at its own level).
    bool OnReturn()
    {
        if (!m_in)
        {
            return false;
        }
        if (m_depth == 0)
        {
            m_in = false;
            return true;
        }
        --m_depth;
        return false;
    }

private:
    bool m_in = false;
    int m_depth = 0;
};

} // namespace tavmere
