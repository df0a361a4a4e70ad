// multipart/form-data bodies.
#include "net/CMimeMultiPart.h"

#include "foundation/CBinaryStream.h"

#include <algorithm>
#include <ctime>

namespace tavmere
{
namespace
{

const char kLineBreak[] = "\r\n";

void WriteText(CBinaryStream &stream, const std::string &text)
{
    stream.Write(text.data(), static_cast<uint32_t>(text.size()));
}

bool Contains(const uint8_t *data, size_t size, const std::string &needle)
{
    return std::search(data, data + size, needle.begin(), needle.end()) != data + size;
}

bool AnyPartHolds(const std::vector<std::shared_ptr<CMimeMultiPart>> &parts, const std::string &boundaryText)
{
    for (const auto &part : parts)
    {
        const auto &data = part->GetData();
        if (data && data->GetSize() != 0 ? Contains(data->GetData(), data->GetSize(), boundaryText)
                                         : part->GetText().find(boundaryText) != std::string::npos)
        {
            return true;
        }
    }
    return false;
}

bool QuoteFormValue(const std::string &value, std::string &out)
{
    if (value.find_first_of("\r\n") != std::string::npos)
    {
        return true;
    }
    for (char c : value)
    {
        if (c == '"')
        {
            out += "%22";
        }
        else
        {
            out += c;
        }
    }
    return false;
}

} // namespace

CMimeMultiPart::CMimeMultiPart(const std::string &header, const std::string &text) : m_header(header), m_text(text) {}

CMimeMultiPart::CMimeMultiPart(const std::string &header, std::shared_ptr<CMemory> data)
    : m_header(header), m_data(std::move(data))
{}

std::string CMimeMultiPart::WriteBody(CBinaryStream &stream, const std::vector<std::shared_ptr<CMimeMultiPart>> &parts)
{
    std::string boundary = std::to_string(static_cast<long long>(std::time(nullptr)));
    // The boundary may not occur inside the data; the time alone almost never does, but an uploaded file
    // may hold any bytes.
    for (int suffix = 0; AnyPartHolds(parts, "--" + boundary); ++suffix)
    {
        boundary += std::to_string(suffix % 10);
    }
    const std::string boundaryText = "--" + boundary;
    for (const auto &part : parts)
    {
        WriteText(stream, boundaryText);
        WriteText(stream, kLineBreak);
        WriteText(stream, part->GetHeader());
        WriteText(stream, "\r\n\r\n");
        const auto &data = part->GetData();
        if (data && data->GetSize() != 0)
        {
            stream.Write(data->GetData(), data->GetSize());
        }
        else
        {
            WriteText(stream, part->GetText());
        }
        WriteText(stream, kLineBreak);
    }
    WriteText(stream, boundaryText);
    WriteText(stream, "--\r\n");
    return boundary;
}

bool CMimeMultiPart::MakeFormDataHeader(const std::string &name, const std::string *fileName, std::string &header)
{
    std::string result = "Content-Disposition: form-data; name=\"";
    if (QuoteFormValue(name, result))
    {
        return true;
    }
    result += '"';
    if (fileName != nullptr)
    {
        result += "; filename=\"";
        if (QuoteFormValue(*fileName, result))
        {
            return true;
        }
        result += '"';
    }
    header = result;
    return false;
}

} // namespace tavmere
