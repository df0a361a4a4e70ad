// One script variable: an integer or a text, each readable as the other (converted on demand and cached).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavmere
{

class CVariant
{
public:
    // The longest text a script value may take (8 MiB). A longer one is refused where it would be made (a tag's
    // value from Lua, a "var" tag's data, a joined expression), so that no tag spends seconds copying, comparing
    // and saving it, and a save that holds a few such values stays well below the size a load reads.
    static constexpr size_t MAX_TEXT_BYTES = size_t{8} << 20;

    CVariant() = default;
    virtual ~CVariant() = default;

    // Integer form: the decimal text, cached until the next set.
    virtual const std::string &GetString();
    // Text form: strtoul-like reading (base 16 after "0x"), clamped to 32 bits, then taken as signed.
    virtual int32_t GetInt();
    virtual void SetString(const std::string &text);
    virtual void SetInt(int32_t value);
    virtual bool IsString() const;
    // Integers always; texts that are a decimal number with an optional "-", or "0x" and hex digits.
    virtual bool IsNumber() const;
    virtual bool EqualsInt(int32_t value);

    void SetString(std::string &&text);

    // The text form without touching the cache (for const users such as saving).
    std::string ToText() const;
    // The storage held for the text form, whichever form is current.
    size_t GetTextCapacity() const { return m_text.capacity(); }
    // The bytes of the text a text value holds; 0 for an integer.
    size_t GetTextSize() const { return m_isString ? m_text.size() : 0; }
    // The value becomes its text form with tail after it, in its own storage (a chain of joins then grows one
    // text, not a new one per join).
    void Append(const std::string &tail);

    // The text-to-integer rule used by GetInt, for NUL-terminated bytes.
    static int32_t TextToInt(const char *text);

private:
    bool m_isString = false;
    bool m_cacheValid = false;
    std::string m_text;
    int32_t m_int = 0;
};

} // namespace tavmere
