// The settings board.
#include "foundation/CDynamicVariables.h"

namespace tavmere
{

namespace
{

// The one shared board. GetInstance creates it on first use and ReleaseInstance destroys it, so a
// GetInstance after a release starts a new, empty board.
CDynamicVariables *g_instance = nullptr;

} // namespace

CDynamicVariables *CDynamicVariables::GetInstance()
{
    if (!g_instance)
    {
        g_instance = new CDynamicVariables();
    }
    return g_instance;
}

void CDynamicVariables::ReleaseInstance()
{
    delete g_instance;
    g_instance = nullptr;
}

// The table starts with 11 buckets and grows as keys are added.
CDynamicVariables::CDynamicVariables() : m_values(11) {}

// Null both when the key is absent and when it holds another kind, since get_if answers null on a
// mismatch; so GetInt on a key stored with SetBool gives 0.
template <typename T> const T *CDynamicVariables::Find(const std::string &key) const
{
    const auto it = m_values.find(key);
    return it == m_values.end() ? nullptr : std::get_if<T>(&it->second);
}

void CDynamicVariables::SetBool(const std::string &key, bool value)
{
    // operator[] inserts the key when it is missing, then the assignment switches the variant to
    // bool, whatever kind the key held before.
    m_values[key] = value;
}

void CDynamicVariables::SetInt(const std::string &key, int value)
{
    m_values[key] = value;
}

void CDynamicVariables::SetString(const std::string &key, const std::string &value)
{
    m_values[key] = value;
}

void CDynamicVariables::SetMap(const std::string &key, const StringMap &value)
{
    m_values[key] = value;
}

bool CDynamicVariables::GetBool(const std::string &key) const
{
    const bool *value = Find<bool>(key);
    return value ? *value : false;
}

int CDynamicVariables::GetInt(const std::string &key) const
{
    const int *value = Find<int>(key);
    return value ? *value : 0;
}

std::string CDynamicVariables::GetString(const std::string &key) const
{
    const std::string *value = Find<std::string>(key);
    return value ? *value : std::string();
}

CDynamicVariables::StringMap CDynamicVariables::GetMap(const std::string &key) const
{
    const StringMap *value = Find<StringMap>(key);
    return value ? *value : StringMap();
}

bool CDynamicVariables::TryGetBool(const std::string &key, bool &out) const
{
    const bool *value = Find<bool>(key);
    if (!value)
    {
        // Absent or of another kind: out keeps whatever the caller put in it, so a default set
        // before the call survives.
        return true;
    }
    out = *value;
    return false;
}

bool CDynamicVariables::TryGetString(const std::string &key, std::string &out) const
{
    const std::string *value = Find<std::string>(key);
    if (!value)
    {
        return true;
    }
    out = *value;
    return false;
}

} // namespace tavmere
