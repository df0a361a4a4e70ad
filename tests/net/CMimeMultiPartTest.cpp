/*
 * Tests the multipart body writer and the form-data header builder by their outputs. WriteBody
 * streams each part between "--boundary" lines and returns the boundary it picked, which the tests
 * use to rebuild the expected bytes exactly. MakeFormDataHeader writes the header and returns
 * false for an accepted name. When a name has a line break it returns true and leaves the output
 * string as it was.
 */
#include "net/CMimeMultiPart.h"

#include "foundation/CBinaryStream.h"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

using namespace tavmere;

namespace
{

// Copies the stream's whole buffer into a string. A stream with no buffer gives an empty string,
// so missing output shows up as a mismatch.
std::string BodyOf(CBinaryStream &stream)
{
    const std::shared_ptr<CMemory> buffer = stream.GetBuffer();
    return buffer ? std::string(reinterpret_cast<const char *>(buffer->GetData()), buffer->GetSize()) : "";
}

TEST(CMimeMultiPartTest, BodyFramesEachPartWithTheTimeBoundary)
{
    // Three bytes, one of them a NUL and one 0xFF. The explicit length keeps the NUL, so the
    // binary part is checked byte for byte.
    const std::string bytes("\x00\x01\xFF", 3);
    const std::vector<std::shared_ptr<CMimeMultiPart>> parts = {
        std::make_shared<CMimeMultiPart>("Content-Disposition: form-data; name=\"a\"", "text value"),
        std::make_shared<CMimeMultiPart>("Content-Disposition: form-data; name=\"f\"; filename=\"x.bin\"",
                                         std::make_shared<CMemory>(bytes.data(), 3u)),
    };
    // The boundary must parse as a decimal number between the two clock readings, so the readings
    // are taken on either side of the call.
    const long long before = static_cast<long long>(std::time(nullptr));
    CBinaryStream stream;
    const std::string boundary = CMimeMultiPart::WriteBody(stream, parts);
    const long long after = static_cast<long long>(std::time(nullptr));
    const long long value = std::stoll(boundary);
    EXPECT_GE(value, before);
    EXPECT_LE(value, after);
    // Each part opens with "--boundary\r\n", then its header line, a blank line, the content and
    // "\r\n". The body ends with "--boundary--\r\n".
    EXPECT_EQ(BodyOf(stream), "--" + boundary +
                                  "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\ntext value\r\n--" + boundary +
                                  "\r\nContent-Disposition: form-data; name=\"f\"; filename=\"x.bin\"\r\n\r\n" + bytes +
                                  "\r\n--" + boundary + "--\r\n");
}

TEST(CMimeMultiPartTest, EmptyBytesFallBackToTheText)
{
    const std::vector<std::shared_ptr<CMimeMultiPart>> parts = {
        std::make_shared<CMimeMultiPart>("H", std::make_shared<CMemory>(0u)),
    };
    CBinaryStream stream;
    const std::string boundary = CMimeMultiPart::WriteBody(stream, parts);
    // A zero-length memory block counts as no bytes, so the part's text is written instead. It is
    // empty here, which leaves only the header, the blank line and the terminator.
    EXPECT_EQ(BodyOf(stream), "--" + boundary + "\r\nH\r\n\r\n\r\n--" + boundary + "--\r\n");
}

TEST(CMimeMultiPartTest, BoundaryIsLengthenedWhenTheDataHoldIt)
{
    // A file that happens to hold the boundary line would end its part early and lose the rest.
    const std::string now = std::to_string(static_cast<long long>(std::time(nullptr)));
    std::string data;
    for (int i = 0; i < 5; ++i)
    {
        // Each line is "\r\n--" plus a time close to now (now to now+4) with digits appended. A
        // boundary taken straight from the clock, even with some of those digits added, would then
        // appear inside the data.
        data += "\r\n--" + std::to_string(std::stoll(now) + i) + "0123456789";
    }
    const std::vector<std::shared_ptr<CMimeMultiPart>> parts = {
        std::make_shared<CMimeMultiPart>("H",
                                         std::make_shared<CMemory>(data.data(), static_cast<uint32_t>(data.size()))),
    };
    CBinaryStream stream;
    const std::string boundary = CMimeMultiPart::WriteBody(stream, parts);
    EXPECT_EQ(data.find("--" + boundary), std::string::npos);
    const std::string body = BodyOf(stream);
    // After offset 1 the only match allowed is the closing line. It starts boundary size plus 6
    // bytes from the end: two dashes, the boundary, then "--\r\n".
    EXPECT_EQ(body.find("--" + boundary, 1), body.size() - boundary.size() - 6);
}

TEST(CMimeMultiPartTest, FormDataHeaderEscapesQuotesAndRefusesLineBreaks)
{
    std::string header;
    // A plain name with no file name gives the name-only header and returns false.
    EXPECT_FALSE(CMimeMultiPart::MakeFormDataHeader("mode", nullptr, header));
    EXPECT_EQ(header, "Content-Disposition: form-data; name=\"mode\"");
    const std::string fileName = "save\\a\"b.dat";
    EXPECT_FALSE(CMimeMultiPart::MakeFormDataHeader("we\"ird", &fileName, header));
    // A quote becomes %22 in both the name and the file name. The backslash is kept as it is.
    EXPECT_EQ(header, "Content-Disposition: form-data; name=\"we%22ird\"; filename=\"save\\a%22b.dat\"");

    // The output is seeded first so the refused calls can be shown to leave it untouched.
    header = "unchanged";
    const std::string injected = "x\r\nContent-Type: text/evil";
    // A line break in either the name or the file name makes the call return true without writing
    // anything.
    EXPECT_TRUE(CMimeMultiPart::MakeFormDataHeader("a\nb", nullptr, header));
    EXPECT_TRUE(CMimeMultiPart::MakeFormDataHeader("a", &injected, header));
    EXPECT_EQ(header, "unchanged");
}

} // namespace
