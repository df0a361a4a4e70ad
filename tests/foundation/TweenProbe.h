// A scripted ITween for the queue and registry tests: it writes every call into a shared journal.
#pragma once

#include "foundation/ITween.h"

#include <functional>
#include <string>
#include <vector>

namespace tavmere
{
namespace test
{

class CTweenProbe : public ITween
{
public:
    // Reports finished on its endsAfter-th update; 0 never.
    CTweenProbe(std::string name, std::vector<std::string> &journal, int endsAfter = 0)
        : m_name(std::move(name)), m_journal(journal), m_endsAfter(endsAfter)
    {}
    ~CTweenProbe() override { m_journal.push_back(m_name + " deleted"); }

    bool Update(unsigned int now) override
    {
        m_journal.push_back(m_name + " update " + std::to_string(now));
        if (onUpdate)
        {
            onUpdate(now);
        }
        return m_cancelled || (m_endsAfter > 0 && ++m_updates >= m_endsAfter);
    }
    void Cancel() override
    {
        m_journal.push_back(m_name + " cancel");
        m_cancelled = true;
    }
    void Finish() override
    {
        m_journal.push_back(m_name + " finish");
        m_cancelled = true;
    }

    std::function<void(unsigned int)> onUpdate;

private:
    std::string m_name;
    std::vector<std::string> &m_journal;
    int m_endsAfter;
    int m_updates = 0;
    bool m_cancelled = false;
};

} // namespace test
} // namespace tavmere
