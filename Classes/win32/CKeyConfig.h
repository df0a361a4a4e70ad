// Numbered roles (decide, cancel, ...) bound to sets of keys and to the wheel, asked through CInput.
#pragma once

#include <map>
#include <set>

namespace tavmere
{

class CInput;

class CKeyConfig
{
public:
    // Takes the input instance, which must exist already.
    CKeyConfig();
    virtual ~CKeyConfig() = default;

    // 136 and 137 set the role's wheel flags; other codes join its key set.
    void Bind(int role, int key);
    void Clear(int role);
    // The role is held (or a bound wheel notch is pending).
    bool IsDown(int role);
    // The role was pressed in this frame (or a bound wheel notch is pending).
    bool IsDecide(int role);

protected:
    template <typename Query> bool Test(int role, Query query);

    CInput *m_input;
    std::map<int, std::set<int>> m_keys;
    std::map<int, bool> m_wheelUp;
    std::map<int, bool> m_wheelDown;
};

} // namespace tavmere
