// The event handlers' fields of a game save.
#include "engine/CEventHandlers.h"

#include "engine/CSaveFields.h"
#include "foundation/CSerializer.h"

namespace tavmere
{

namespace
{

// Visits the fields in their order: the same list writes and reads them.
template <class Handlers, class Io> void VisitFields(Handlers &handlers, Io &&io)
{
    io(CSaveFields::FIELD_PUSH_EVENTS, handlers.push);
    for (uint32_t i = 0; i < EVENT_BLOCK_COUNT; ++i)
    {
        io(CSaveFields::FIELD_EVENT_BLOCKS + i, handlers.modes[i]);
    }
    io(CSaveFields::FIELD_DIRCHG_BLOCK, handlers.dirchg);
}

} // namespace

void CEventHandlers::Save(CSerializer &archive) const
{
    VisitFields(*this, [&archive](uint32_t id, const auto &value) { archive.Write(value, id); });
}

void CEventHandlers::Load(CSerializer &archive)
{
    VisitFields(*this, [&archive](uint32_t id, auto &value) { archive.Read(value, id); });
}

} // namespace tavmere
