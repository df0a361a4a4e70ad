// The backlog settings' fields of a game save.
#include "engine/CBacklogSettings.h"

#include "engine/CSaveFields.h"
#include "foundation/CSerializer.h"

namespace tavmere
{

namespace
{

// Visits the fields in their order: the same list writes and reads them.
template <class Settings, class Io> void VisitFields(Settings &settings, Io &&io)
{
    io(CSaveFields::FIELD_BACKLOG_LAYER, settings.layer);
    io(CSaveFields::FIELD_BACKLOG_WRITE, settings.write);
    io(CSaveFields::FIELD_BACKLOG_INCLUDE_FONT, settings.includeFont);
    io(CSaveFields::FIELD_BACKLOG_ALLOWED, settings.allowed);
    io(CSaveFields::FIELD_BACKLOG_HIDE, settings.hide);
    io(CSaveFields::FIELD_BACKLOG_ICONS, settings.icons);
}

} // namespace

void CBacklogSettings::Save(CSerializer &archive) const
{
    VisitFields(*this, [&archive](uint32_t id, const auto &value) { archive.Write(value, id); });
}

void CBacklogSettings::Load(CSerializer &archive)
{
    VisitFields(*this, [&archive](uint32_t id, auto &value) { archive.Read(value, id); });
}

} // namespace tavmere
