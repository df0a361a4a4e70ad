// URL splitting and path normalisation.
#include "net/CUrl.h"

#include "foundation/StringUtil.h"

#include <vector>

namespace tavmere
{

CUrl::CUrl(const std::string &text) : CFileName("", '/')
{
    m_https = ToLower(text.substr(0, 8)) == "https://";
    const std::string::size_type marker = text.find("://");
    const std::string::size_type start = marker == std::string::npos ? 0 : marker + 3;
    const std::string::size_type slash = text.find('/', start);
    if (slash == std::string::npos)
    {
        m_path = text;
        return;
    }
    if (start != 0)
    {
        m_scheme = text.substr(0, start);
    }
    std::string host = text.substr(start, slash - start);
    if (start != 0)
    {
        // "user:password@" before the host names no host: it is not sent anywhere, not even to the resolver.
        const std::string::size_type at = host.rfind('@');
        if (at != std::string::npos)
        {
            host.erase(0, at + 1);
        }
    }
    if (!host.empty() && host[0] == '[' && host.find(']') != std::string::npos)
    {
        // An IPv6 literal: the colons inside the brackets are not the port's.
        const std::string::size_type close = host.find(']');
        if (close + 1 < host.size() && host[close + 1] == ':')
        {
            m_portText = host.substr(close + 2);
        }
        host = host.substr(1, close - 1);
    }
    else
    {
        const std::string::size_type colon = host.find(':');
        if (colon != std::string::npos)
        {
            m_portText = host.substr(colon + 1);
            host.erase(colon);
        }
    }
    m_host = host;
    const std::string::size_type question = text.find('?', slash);
    if (question == std::string::npos)
    {
        m_path = NormalisePath(text.substr(slash), '/');
    }
    else
    {
        m_path = NormalisePath(text.substr(slash, question - slash), '/');
        m_query = text.substr(question);
    }
}

std::string CUrl::WithoutPassword(const std::string &text)
{
    std::string result = text;
    for (std::string::size_type marker = result.find("://"); marker != std::string::npos;
         marker = result.find("://", marker + 3))
    {
        const std::string::size_type start = marker + 3;
        const std::string::size_type end = result.find_first_of("/?#", start);
        const std::string::size_type at = result.rfind('@', end == std::string::npos ? std::string::npos : end - 1);
        if (at == std::string::npos || at < start || (end != std::string::npos && at > end))
        {
            continue;
        }
        const std::string::size_type colon = result.find(':', start);
        if (colon != std::string::npos && colon < at)
        {
            result.replace(colon + 1, at - colon - 1, "***");
        }
    }
    return result;
}

uint16_t CUrl::GetPort() const
{
    return m_portText.empty() ? 0 : static_cast<uint16_t>(DecimalToInt(m_portText) & 0xFFFF);
}

std::string CUrl::GetQuery(bool strip) const
{
    return strip && !m_query.empty() ? m_query.substr(1) : m_query;
}

std::string CUrl::GetPathAndQuery() const
{
    return m_path + m_query;
}

std::string CUrl::NormalisePath(const std::string &path, char separator)
{
    std::vector<std::string> kept;
    auto take = [&kept](const std::string &segment) {
        if (segment == ".")
        {
            return;
        }
        if (segment == "..")
        {
            if (!kept.empty())
            {
                kept.pop_back();
            }
            return;
        }
        kept.push_back(segment);
    };
    std::string segment;
    bool endsWithSeparator = false;
    for (size_t i = 0; i < path.size();)
    {
        const size_t length = CharLength(path, i, SJIS);
        if (length == 1 && path[i] == separator)
        {
            take(segment);
            segment.clear();
            endsWithSeparator = true;
        }
        else
        {
            segment.append(path, i, length);
            endsWithSeparator = false;
        }
        i += length;
    }
    if (!segment.empty())
    {
        take(segment);
    }
    std::string result;
    for (size_t i = 0; i < kept.size(); ++i)
    {
        if (i != 0)
        {
            result += separator;
        }
        result += kept[i];
    }
    if (endsWithSeparator)
    {
        result += separator;
    }
    return result;
}

} // namespace tavmere
