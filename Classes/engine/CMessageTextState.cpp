// The message text's fields of a game save.
#include "engine/CMessageTextState.h"

#include "engine/CSaveFields.h"
#include "foundation/CSerializer.h"

namespace tavmere
{

namespace
{

// Visits the fields of a run in their order: the same list writes and reads them.
template <class State, class Io> void VisitPart(State &state, CMessageTextState::SAVED_PART part, Io &&io)
{
    switch (part)
    {
    case CMessageTextState::PART_SETTINGS:
        io(CSaveFields::FIELD_MESSAGE_LAYER, state.m_messageLayer);
        io(CSaveFields::FIELD_MESSAGE_LAYER_STACK, state.m_messageLayerStack);
        io(CSaveFields::FIELD_DEFAULT_FONT, state.m_defaultFont);
        io(CSaveFields::FIELD_IN_TWEENS, state.m_inTweens);
        io(CSaveFields::FIELD_OUT_TWEENS, state.m_outTweens);
        io(CSaveFields::FIELD_SHOW_TWEENS, state.m_showTweens);
        io(CSaveFields::FIELD_HIDE_TWEENS, state.m_hideTweens);
        break;
    case CMessageTextState::PART_GLYPHS:
        io(CSaveFields::FIELD_GLYPHS, state.m_glyphs);
        break;
    }
}

} // namespace

void CMessageTextState::Save(CSerializer &archive, SAVED_PART part) const
{
    VisitPart(*this, part, [&archive](uint32_t id, const auto &value) { archive.Write(value, id); });
}

void CMessageTextState::Load(CSerializer &archive, SAVED_PART part)
{
    VisitPart(*this, part, [&archive](uint32_t id, auto &value) { archive.Read(value, id); });
}

} // namespace tavmere
