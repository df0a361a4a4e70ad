// Installed fonts through fontconfig and FreeType, with GDI's metrics and glyph bitmap layouts.
#include "platform/SystemFonts.h"

#include "foundation/Log.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

namespace tavmere
{
namespace platform
{

namespace
{

// Classes/platform/fonts/tavmere-fonts.conf, compiled in.
const char kFontRules[] =
#include "platform/FontAliases.inc"
    ;

// Glyphs are drawn into a buffer of twice the square of the font size at most; anything near this is damage.
constexpr FT_Pos kMaxGlyphSide = 4096;

struct CMatch
{
    std::string file;
    int index = 0;
    std::string family;
    // Synthetic styles fontconfig asks for when the face lacks a bold or italic of its own.
    bool embolden = false;
    bool transform = false;
    FT_Matrix matrix = {0x10000, 0, 0, 0x10000};
    bool named = false; // the name, or a rule for it, chose the face
};

bool IsGenericFamily(const std::string &family)
{
    static const char *const kGeneric[] = {"", "sans-serif", "serif", "monospace", "sans", "mono"};
    for (const char *generic : kGeneric)
        if (FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8 *>(family.c_str()),
                               reinterpret_cast<const FcChar8 *>(generic)) == 0)
            return true;
    return false;
}

// The process's fontconfig configuration (the system's plus the engine's rules), FreeType library and the faces
// opened so far (a face is shared by every size made from it and lives as long as the process). It may be made on
// the loading thread: what goes wrong then is logged by the first user on the engine's own thread.
class CFontSystem
{
public:
    CFontSystem()
    {
        if (FT_Init_FreeType(&m_library) != 0)
        {
            m_library = nullptr;
            m_startErrors.emplace_back("FreeType could not be started: no system fonts");
        }
        m_config = FcInitLoadConfig();
        if (!m_config)
        {
            m_startErrors.emplace_back("fontconfig has no configuration: no system fonts");
            return;
        }
        if (!FcConfigParseAndLoadFromMemory(m_config, reinterpret_cast<const FcChar8 *>(kFontRules), FcTrue))
            m_startErrors.emplace_back("the engine's fontconfig rules for Windows face names were not accepted");
        if (!FcConfigBuildFonts(m_config))
            m_startErrors.emplace_back("fontconfig could not list the installed fonts");
    }
    ~CFontSystem()
    {
        for (auto &face : m_faces)
            if (face.second)
                FT_Done_Face(face.second);
        if (m_library)
            FT_Done_FreeType(m_library);
        if (m_config)
            FcConfigDestroy(m_config);
    }
    CFontSystem(const CFontSystem &) = delete;
    CFontSystem &operator=(const CFontSystem &) = delete;

    FcConfig *Config() const { return m_config; }

    void ReportStartErrors()
    {
        for (const std::string &error : m_startErrors)
            Log(LOG_ERROR, "%s", error.c_str());
        m_startErrors.clear();
    }

    const CMatch *Match(const std::string &family, bool bold, bool italic, bool japanese)
    {
        const auto key = std::make_tuple(family, bold, italic, japanese);
        auto known = m_matches.find(key);
        if (known != m_matches.end())
            return known->second.file.empty() ? nullptr : &known->second;
        CMatch &match = m_matches[key];
        if (m_config)
            Find(family, bold, italic, japanese, match);
        return match.file.empty() ? nullptr : &match;
    }

    FT_Face OpenFace(const CMatch &match)
    {
        const auto key = std::make_pair(match.file, match.index);
        auto known = m_faces.find(key);
        if (known != m_faces.end())
            return known->second;
        FT_Face face = nullptr;
        if (!m_library || FT_New_Face(m_library, match.file.c_str(), match.index, &face) != 0 ||
            !FT_IS_SCALABLE(face) || face->units_per_EM == 0)
        {
            if (face)
                FT_Done_Face(face);
            face = nullptr;
            Log(LOG_WARNING, "font file %s cannot be drawn", match.file.c_str());
        }
        m_faces[key] = face;
        return face;
    }

    // Logs a face name that matched nothing, once per name.
    bool FirstReport(const std::string &family) { return m_reported.insert(family).second; }

private:
    void Find(const std::string &family, bool bold, bool italic, bool japanese, CMatch &match)
    {
        FcPattern *pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.c_str()));
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
        if (japanese)
            FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8 *>("ja"));
        FcConfigSubstitute(m_config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern *font = FcFontMatch(m_config, pattern, &result);
        if (font)
        {
            FcChar8 *file = nullptr;
            if (FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch && file)
                match.file = reinterpret_cast<const char *>(file);
            FcPatternGetInteger(font, FC_INDEX, 0, &match.index);
            FcBool embolden = FcFalse;
            match.embolden = FcPatternGetBool(font, FC_EMBOLDEN, 0, &embolden) == FcResultMatch && embolden;
            FcMatrix *matrix = nullptr;
            if (FcPatternGetMatrix(font, FC_MATRIX, 0, &matrix) == FcResultMatch && matrix &&
                (matrix->xx != 1 || matrix->xy != 0 || matrix->yx != 0 || matrix->yy != 1))
            {
                match.transform = true;
                match.matrix = {FT_Fixed(matrix->xx * 0x10000), FT_Fixed(matrix->xy * 0x10000),
                                FT_Fixed(matrix->yx * 0x10000), FT_Fixed(matrix->yy * 0x10000)};
            }
            FcChar8 *name = nullptr;
            if (FcPatternGetString(font, FC_FAMILY, 0, &name) == FcResultMatch && name)
                match.family = reinterpret_cast<const char *>(name);
            match.named = IsGenericFamily(family) || ChoseByName(pattern, font);
            FcPatternDestroy(font);
        }
        FcPatternDestroy(pattern);
    }

    // The face was chosen by name when one of its families is among the names the pattern binds strongly: the
    // name itself and what rules of binding "same" put beside it. Weak names are the generic fallbacks.
    static bool ChoseByName(FcPattern *pattern, FcPattern *font)
    {
        std::vector<const FcChar8 *> strong;
        FcValue value;
        FcValueBinding binding;
        for (int i = 0; FcPatternGetWithBinding(pattern, FC_FAMILY, i, &value, &binding) == FcResultMatch; ++i)
            if (binding != FcValueBindingWeak && value.type == FcTypeString)
                strong.push_back(value.u.s);
        FcChar8 *name = nullptr;
        for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i)
            for (const FcChar8 *wanted : strong)
                if (FcStrCmpIgnoreCase(name, wanted) == 0)
                    return true;
        return false;
    }

    FT_Library m_library = nullptr;
    FcConfig *m_config = nullptr;
    std::map<std::tuple<std::string, bool, bool, bool>, CMatch> m_matches;
    std::map<std::pair<std::string, int>, FT_Face> m_faces;
    std::set<std::string> m_reported;
    std::vector<std::string> m_startErrors;
};

// Every face holds the font system, so it goes only after the last face: fonts held by other statics (the widgets'
// default font, the glyph cache) release their sizes while the process exits, in an order no static here controls.
const std::shared_ptr<CFontSystem> &MadeFonts()
{
    static const std::shared_ptr<CFontSystem> system = std::make_shared<CFontSystem>();
    return system;
}

// On the engine's thread only.
const std::shared_ptr<CFontSystem> &SharedFonts()
{
    const std::shared_ptr<CFontSystem> &system = MadeFonts();
    system->ReportStartErrors();
    return system;
}

CFontSystem &Fonts()
{
    return *SharedFonts();
}

// The thread that reads the configuration ahead; whoever needs the fonts first waits for it through the static's
// guard in SharedFonts.
std::thread g_loader;

int Scale(long units, int ppem, int unitsPerEm)
{
    // Rounded to the nearest pixel, halves away from zero.
    const long long scaled = static_cast<long long>(units) * ppem * 2;
    const long long em = unitsPerEm;
    return static_cast<int>(scaled >= 0 ? (scaled + em) / (2 * em) : -((-scaled + em) / (2 * em)));
}

// One face at one size: the face is shared, the size object is this one's own.
struct CSizedFace
{
    FT_Face face = nullptr;
    FT_Size size = nullptr;
    bool embolden = false;
    bool transform = false;
    FT_Matrix matrix = {0x10000, 0, 0, 0x10000};

    bool Make(FT_Face shared, int ppem, const CMatch &match)
    {
        face = shared;
        if (!face || FT_New_Size(face, &size) != 0)
        {
            size = nullptr;
            return false;
        }
        FT_Activate_Size(size);
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(ppem));
        embolden = match.embolden;
        transform = match.transform;
        matrix = match.matrix;
        return true;
    }
    ~CSizedFace()
    {
        if (size)
            FT_Done_Size(size);
    }
};

} // namespace

struct CSystemFontFace::CImpl
{
    // First, so that it goes last.
    std::shared_ptr<CFontSystem> system = SharedFonts();
    CSizedFace primary;
    // Japanese face for characters the primary face lacks, made on first need.
    std::unique_ptr<CSizedFace> fallback;
    bool fallbackTried = false;
    bool bold = false;
    bool italic = false;
    int ppem = 0;
};

std::unique_ptr<CSystemFontFace> CSystemFontFace::Create(const std::string &family, int height, bool bold, bool italic,
                                                         bool japanese)
{
    CFontSystem &fonts = Fonts();
    const CMatch *match = fonts.Match(family, bold, italic, japanese);
    FT_Face face = match ? fonts.OpenFace(*match) : nullptr;
    if (match && !match->named && fonts.FirstReport(family))
        Log(LOG_WARNING, "font face \"%s\" is not installed: %s is drawn instead", family.c_str(),
            match->family.c_str());
    if (!face)
    {
        match = fonts.Match("sans-serif", bold, italic, true);
        face = match ? fonts.OpenFace(*match) : nullptr;
    }
    if (!face)
        return nullptr;

    // GDI maps a positive height to the cell (Windows ascent + descent), not to the em square.
    int ascentUnits = face->ascender;
    int descentUnits = -face->descender;
    if (const auto *os2 = static_cast<const TT_OS2 *>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)))
    {
        if (os2->usWinAscent + os2->usWinDescent > 0)
        {
            ascentUnits = os2->usWinAscent;
            descentUnits = os2->usWinDescent;
        }
    }
    if (ascentUnits + descentUnits <= 0)
    {
        ascentUnits = face->units_per_EM * 4 / 5;
        descentUnits = face->units_per_EM - ascentUnits;
    }
    const int unitsPerEm = face->units_per_EM;
    const int cellUnits = ascentUnits + descentUnits;
    const int ppem = std::max(1, Scale(std::max(height, 1), unitsPerEm, cellUnits));

    std::unique_ptr<CSystemFontFace> result(new CSystemFontFace());
    result->m_impl = std::make_unique<CImpl>();
    CImpl &impl = *result->m_impl;
    impl.bold = bold;
    impl.italic = italic;
    impl.ppem = ppem;
    if (!impl.primary.Make(face, ppem, *match))
        return nullptr;
    result->m_family = match->family;
    result->m_file = match->file;

    CSystemFontMetrics &m = result->m_metrics;
    m.ascent = Scale(ascentUnits, ppem, unitsPerEm);
    m.descent = Scale(descentUnits, ppem, unitsPerEm);
    const auto *os2 = static_cast<const TT_OS2 *>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->xAvgCharWidth > 0)
        m.averageWidth = Scale(os2->xAvgCharWidth, ppem, unitsPerEm);
    else
        m.averageWidth = std::max(1, ppem / 2);
    if (const auto *post = static_cast<const TT_Postscript *>(FT_Get_Sfnt_Table(face, FT_SFNT_POST)))
    {
        m.underscorePosition = Scale(post->underlinePosition, ppem, unitsPerEm);
        m.underscoreSize = std::max(1, Scale(post->underlineThickness, ppem, unitsPerEm));
    }
    else
    {
        m.underscorePosition = Scale(face->underline_position + face->underline_thickness / 2, ppem, unitsPerEm);
        m.underscoreSize = std::max(1, Scale(face->underline_thickness, ppem, unitsPerEm));
    }
    if (os2 && os2->yStrikeoutSize > 0)
    {
        m.strikeoutPosition = Scale(os2->yStrikeoutPosition, ppem, unitsPerEm);
        m.strikeoutSize = std::max(1, Scale(os2->yStrikeoutSize, ppem, unitsPerEm));
    }
    else
    {
        m.strikeoutPosition = m.ascent / 3;
        m.strikeoutSize = m.underscoreSize;
    }
    if (impl.primary.embolden)
        ++m.averageWidth;
    return result;
}

CSystemFontFace::~CSystemFontFace() = default;

namespace
{

// Renders glyph index of a sized face into GDI's layout; see CSystemFontFace::GetGlyphOutline.
int RenderGlyph(CSizedFace &sized, FT_UInt index, bool mono, CSystemGlyphMetrics &metrics, uint8_t *buffer,
                int capacity)
{
    FT_Face face = sized.face;
    FT_Activate_Size(sized.size);
    const FT_Int32 flags = FT_LOAD_NO_BITMAP | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_NO_HINTING);
    if (FT_Load_Glyph(face, index, flags) != 0 || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return -1;
    FT_GlyphSlot slot = face->glyph;
    FT_Pos advance = slot->advance.x;
    if (sized.embolden)
    {
        // GDI's synthetic bold: strokes one pixel wider, the pen one pixel further.
        FT_Outline_EmboldenXY(&slot->outline, 64, 0);
        advance += 64;
    }
    if (sized.transform)
        FT_Outline_Transform(&slot->outline, &sized.matrix);
    // Measured before rendering: a damaged installed face can describe glyphs whose bitmaps would take gigabytes.
    FT_BBox box;
    FT_Outline_Get_CBox(&slot->outline, &box);
    if ((box.xMax - box.xMin) / 64 > kMaxGlyphSide || (box.yMax - box.yMin) / 64 > kMaxGlyphSide)
        return -1;
    if (FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
        return -1;
    const FT_Bitmap &bitmap = slot->bitmap;
    metrics.cellIncX = static_cast<int>((advance + 32) >> 6);
    metrics.originX = slot->bitmap_left;
    metrics.originY = slot->bitmap_top;
    metrics.blackBoxX = static_cast<int>(bitmap.width);
    metrics.blackBoxY = static_cast<int>(bitmap.rows);
    if (bitmap.width == 0 || bitmap.rows == 0 || !bitmap.buffer)
        return 0;
    if ((mono && bitmap.pixel_mode != FT_PIXEL_MODE_MONO) || (!mono && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY))
        return -1;

    const int w = static_cast<int>(bitmap.width);
    const int h = static_cast<int>(bitmap.rows);
    const int pitch = mono ? ((w + 31) >> 5) * 4 : (w + 3) & ~3;
    const long long need = static_cast<long long>(pitch) * h;
    if (!buffer || need > capacity)
        return -1;
    const int sourceStride = bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch;
    for (int i = 0; i < h; ++i)
    {
        // A negative pitch stores the rows bottom first.
        const uint8_t *source = bitmap.buffer + static_cast<ptrdiff_t>(bitmap.pitch < 0 ? h - 1 - i : i) * sourceStride;
        uint8_t *row = buffer + static_cast<ptrdiff_t>(i) * pitch;
        std::memset(row, 0, static_cast<size_t>(pitch));
        if (mono)
            std::memcpy(row, source, static_cast<size_t>((w + 7) >> 3));
        else
            for (int j = 0; j < w; ++j)
                row[j] = static_cast<uint8_t>((source[j] * 64 + 127) / 255);
    }
    return static_cast<int>(need);
}

} // namespace

int CSystemFontFace::GetGlyphOutline(char32_t character, bool mono, CSystemGlyphMetrics &metrics, uint8_t *buffer,
                                     int capacity)
{
    metrics = CSystemGlyphMetrics();
    CImpl &impl = *m_impl;
    const FT_UInt index = FT_Get_Char_Index(impl.primary.face, character);
    if (index == 0 && character >= 0x20)
    {
        if (!impl.fallbackTried)
        {
            impl.fallbackTried = true;
            CFontSystem &fonts = Fonts();
            const CMatch *match = fonts.Match("sans-serif", impl.bold, impl.italic, true);
            FT_Face face = match ? fonts.OpenFace(*match) : nullptr;
            if (face && face != impl.primary.face)
            {
                impl.fallback = std::make_unique<CSizedFace>();
                if (!impl.fallback->Make(face, impl.ppem, *match))
                    impl.fallback.reset();
            }
        }
        if (impl.fallback)
        {
            const FT_UInt other = FT_Get_Char_Index(impl.fallback->face, character);
            if (other != 0)
                return RenderGlyph(*impl.fallback, other, mono, metrics, buffer, capacity);
        }
    }
    return RenderGlyph(impl.primary, index, mono, metrics, buffer, capacity);
}

void StartLoadingSystemFonts()
{
    static std::once_flag started;
    std::call_once(started, [] {
        try
        {
            g_loader = std::thread([] { MadeFonts(); });
        }
        catch (const std::system_error &)
        {
            // No thread to be had: the first text reads the configuration itself.
            return;
        }
        // A process that ends through exit() (a script's os.exit) waits for the thread as well: a thread object
        // still joinable when the statics go would end the process with an abort.
        std::atexit(FinishLoadingSystemFonts);
    });
}

void FinishLoadingSystemFonts()
{
    if (g_loader.joinable())
    {
        g_loader.join();
    }
}

std::vector<CInstalledFace> ListInstalledFaces()
{
    std::vector<CInstalledFace> faces;
    FcConfig *config = Fonts().Config();
    if (!config)
        return faces;
    FcPattern *all = FcPatternCreate();
    FcObjectSet *objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_OUTLINE, FC_SPACING, FC_LANG, nullptr);
    FcFontSet *set = FcFontList(config, all, objects);
    std::map<std::string, size_t> seen;
    for (int i = 0; set && i < set->nfont; ++i)
    {
        FcPattern *font = set->fonts[i];
        FcChar8 *name = nullptr;
        if (FcPatternGetString(font, FC_FAMILY, 0, &name) != FcResultMatch || !name)
            continue;
        // A Japanese family name where the font has one, as Japanese Windows lists them.
        FcChar8 *lang = nullptr;
        for (int k = 0; FcPatternGetString(font, FC_FAMILYLANG, k, &lang) == FcResultMatch; ++k)
        {
            FcChar8 *localName = nullptr;
            if (lang && std::strcmp(reinterpret_cast<const char *>(lang), "ja") == 0 &&
                FcPatternGetString(font, FC_FAMILY, k, &localName) == FcResultMatch && localName)
            {
                name = localName;
                break;
            }
        }
        CInstalledFace face;
        face.family = reinterpret_cast<const char *>(name);
        FcBool outline = FcFalse;
        face.outline = FcPatternGetBool(font, FC_OUTLINE, 0, &outline) == FcResultMatch && outline;
        int spacing = FC_PROPORTIONAL;
        face.fixedPitch = FcPatternGetInteger(font, FC_SPACING, 0, &spacing) == FcResultMatch &&
                          (spacing == FC_MONO || spacing == FC_DUAL || spacing == FC_CHARCELL);
        FcLangSet *langs = nullptr;
        face.japanese = FcPatternGetLangSet(font, FC_LANG, 0, &langs) == FcResultMatch && langs &&
                        FcLangSetHasLang(langs, reinterpret_cast<const FcChar8 *>("ja")) != FcLangDifferentLang;

        auto known = seen.find(face.family);
        if (known == seen.end())
        {
            seen[face.family] = faces.size();
            faces.push_back(face);
            continue;
        }
        CInstalledFace &first = faces[known->second];
        first.outline = first.outline || face.outline;
        first.fixedPitch = first.fixedPitch || face.fixedPitch;
        first.japanese = first.japanese || face.japanese;
    }
    if (set)
        FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(all);
    return faces;
}

} // namespace platform
} // namespace tavmere
