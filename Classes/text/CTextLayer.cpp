// The message-text layer's record of text settings.
#include "text/CTextLayer.h"

#include "platform/Charset.h"

namespace tavmere
{

CTextLayer::CProperty::CProperty() : m_face(GetDefaultFace()), m_rubyFace(GetDefaultFace()) {}

const std::string &CTextLayer::CProperty::GetDefaultFace()
{
    static const std::string face = ConvertText("ＭＳ ゴシック", TEXT_ENCODING::UTF8, TEXT_ENCODING::SHIFT_JIS);
    return face;
}

} // namespace tavmere
