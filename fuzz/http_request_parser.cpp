// Feeds arbitrary bytes, cut into reads of varying sizes, to the HTTP actor's request reader and answers
// every request it hands over.
#include "net/CHttpActor.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{

class CFuzzActor : public tavmere::CHttpActor
{
public:
    CFuzzActor() : CHttpActor(tavmere::platform::INVALID_SOCKET_HANDLE, "127.0.0.1") {}

    void OnGet(const std::string &path) override { ReplyOk(path.data(), static_cast<uint32_t>(path.size())); }
    void OnPost(const std::string &path, const char *body, uint32_t length) override
    {
        if (body[length] != '\0')
        {
            std::abort(); // the body must be followed by a NUL
        }
        Reply("200", body, length, path.size() % 2 == 0);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses how the rest is cut into reads (a read holds at most 4095 bytes).
    const size_t step = 1 + data[0] % 64;
    const char *text = reinterpret_cast<const char *>(data) + 1;
    const size_t length = size - 1;
    CFuzzActor actor;
    for (size_t offset = 0, read = step; offset < length; offset += read, read = read * 3 % 4095 + 1)
    {
        const size_t count = read < length - offset ? read : length - offset;
        // Each read arrives NUL-terminated, as the actor's receive buffer is.
        const std::string chunk(text + offset, count);
        actor.OnReceive(chunk.c_str(), static_cast<uint32_t>(count));
    }
    return 0;
}
