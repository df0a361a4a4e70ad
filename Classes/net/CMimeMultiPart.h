// One part of a multipart/form-data request body, and the writer of the whole body.
#pragma once

#include "foundation/CMemory.h"

#include <memory>
#include <string>
#include <vector>

namespace tavmere
{

class CBinaryStream;

class CMimeMultiPart
{
public:
    // header: the part's header lines without the final line break, as the caller wrote them.
    CMimeMultiPart(const std::string &header, const std::string &text);
    CMimeMultiPart(const std::string &header, std::shared_ptr<CMemory> data);
    virtual ~CMimeMultiPart() = default;

    const std::string &GetHeader() const { return m_header; }
    const std::string &GetText() const { return m_text; }
    const std::shared_ptr<CMemory> &GetData() const { return m_data; }

    // Appends the body to the stream: each part as "--" boundary, CR LF, header, blank line, data, CR LF,
    // and the closing "--" boundary "--" CR LF. A part's data are its bytes when present and not empty,
    // else its text. Returns the boundary to name in "multipart/form-data; boundary=": the calendar time
    // in decimal, lengthened when a part's data happen to hold it, which would end that part early.
    static std::string WriteBody(CBinaryStream &stream, const std::vector<std::shared_ptr<CMimeMultiPart>> &parts);

    // The header "Content-Disposition: form-data; name=\"...\"" of a field, with "; filename=\"...\"" when a
    // file name is given. A name or file name holding CR or LF is refused (true, header untouched): it would
    // add header lines of its own. A double quote in either is written as %22, as browsers write it.
    static bool MakeFormDataHeader(const std::string &name, const std::string *fileName, std::string &header);

private:
    std::string m_header;
    std::string m_text;
    std::shared_ptr<CMemory> m_data;
};

} // namespace tavmere
