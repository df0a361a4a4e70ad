// Feeds arbitrary bytes, cut into reads of varying sizes, to the HTTP client's response reader, as one or
// more responses on a kept-alive connection that the server closes at the end.
#include "foundation/Log.h"
#include "net/CHttpSocket.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{

// A client whose bytes come from the fuzzer's input instead of a connection.
class CFuzzHttpSocket : public tavmere::CHttpSocket
{
public:
    CFuzzHttpSocket(const char *data, size_t size, size_t step)
        : CHttpSocket("127.0.0.1", 80), m_data(data), m_size(size), m_step(step)
    {
        // A redirect is resolved and checked but never leaves: no connection is made.
        SetMaxRedirects(0);
    }

    bool Exhausted() const { return m_offset >= m_size; }

protected:
    bool ReadResponseBytes(std::unique_ptr<char[]> &buffer, uint32_t &length, bool &closed) override
    {
        closed = Exhausted();
        length = 0;
        if (closed)
        {
            return false;
        }
        const size_t count = m_step < m_size - m_offset ? m_step : m_size - m_offset;
        buffer.reset(new char[count + 1]);
        std::memcpy(buffer.get(), m_data + m_offset, count);
        buffer[count] = '\0';
        length = static_cast<uint32_t>(count);
        m_offset += count;
        m_step = m_step * 5 % 8191 + 1;
        return false;
    }

private:
    const char *m_data;
    size_t m_size;
    size_t m_offset = 0;
    size_t m_step;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static const bool quiet = [] {
        tavmere::SetLogSink([](int, const std::string &) {});
        return true;
    }();
    (void)quiet;
    CFuzzHttpSocket http(reinterpret_cast<const char *>(data) + 1, size - 1, 1 + data[0] % 128);
    for (int call = 0; call < 100000; ++call)
    {
        std::unique_ptr<char[]> body;
        uint32_t length = 0;
        if (http.Receive(body, &length))
        {
            break; // a failure resets and closes: the connection is done
        }
        if (body && body[length] != '\0')
        {
            std::abort(); // a delivered body is followed by a NUL
        }
        if (!body && http.Exhausted() && http.GetResponseState() == tavmere::CHttpSocket::RESPONSE_IDLE)
        {
            break;
        }
    }
    return 0;
}
