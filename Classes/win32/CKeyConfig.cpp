// Key roles over the input state.
#include "win32/CKeyConfig.h"

#include "win32/CInput.h"

namespace tavmere
{

CKeyConfig::CKeyConfig() : m_input(CInput::GetInstance()) {}

void CKeyConfig::Bind(int role, int key)
{
    if (key == CInput::KEY_WHEEL_UP)
    {
        m_wheelUp[role] = true;
    }
    else if (key == CInput::KEY_WHEEL_DOWN)
    {
        m_wheelDown[role] = true;
    }
    else
    {
        m_keys[role].insert(key);
    }
}

void CKeyConfig::Clear(int role)
{
    m_keys[role].clear();
    m_wheelUp[role] = false;
    m_wheelDown[role] = false;
}

template <typename Query> bool CKeyConfig::Test(int role, Query query)
{
    // Without an input instance no key can be down.
    CInput *input = m_input != nullptr ? m_input : CInput::GetInstance();
    if (input == nullptr)
    {
        return false;
    }
    const bool up = m_wheelUp[role] && query(*input, CInput::KEY_WHEEL_UP);
    // Asked whatever the wheel-up test gave, so one test consumes both pending notches.
    const bool down = m_wheelDown[role] && query(*input, CInput::KEY_WHEEL_DOWN);
    if (up || down)
    {
        return true;
    }
    for (int key : m_keys[role])
    {
        if (query(*input, key))
        {
            return true;
        }
    }
    return false;
}

bool CKeyConfig::IsDown(int role)
{
    return Test(role, [](CInput &input, int key) { return input.IsDown(key); });
}

bool CKeyConfig::IsDecide(int role)
{
    return Test(role, [](CInput &input, int key) { return input.IsDecide(key); });
}

} // namespace tavmere
