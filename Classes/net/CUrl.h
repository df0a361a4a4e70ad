// A URL split into the parts the HTTP client needs: scheme, host, port, a normalised path and the query.
#pragma once

#include "foundation/CFileName.h"

#include <cstdint>
#include <string>

namespace tavmere
{

// The path lives in the CFileName base with "/" as separator. Without "://" the text has no scheme; without
// a "/" after the host the whole text is taken as the path and scheme, host and port stay empty. A
// "user:password@" before the host is dropped.
class CUrl : public CFileName
{
public:
    explicit CUrl(const std::string &text);
    ~CUrl() override = default;

    // Including "://"; "" when the text has none.
    const std::string &GetScheme() const { return m_scheme; }
    const std::string &GetHost() const { return m_host; }
    // The decimal port truncated to 16 bits; 0 when there is none.
    uint16_t GetPort() const;
    // The query with its "?", or without it when strip is set.
    std::string GetQuery(bool strip = false) const;
    std::string GetPathAndQuery() const;

    // The text asks for TLS ("https://" in any letter case), which the engine cannot speak.
    bool IsHttps() const { return m_https; }

    // The text with the password of every "scheme://user:password@host" in it replaced by "***", for log lines.
    static std::string WithoutPassword(const std::string &text);

    // "." and ".." segments resolved, separators kept; Shift_JIS characters are never cut.
    static std::string NormalisePath(const std::string &path, char separator);

private:
    std::string m_scheme;
    std::string m_host;
    std::string m_portText;
    std::string m_query;
    bool m_https = false;
};

} // namespace tavmere
