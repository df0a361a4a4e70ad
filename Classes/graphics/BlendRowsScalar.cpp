// The blit kernels' row code, one pixel and one channel at a time, exactly as the formulas read: every other
// row table must produce the same bytes.
#include "graphics/BlendRows.h"

#include <cstring>

namespace tavmere
{
namespace blend
{
namespace
{

// >> on a negative int is an arithmetic shift with every compiler the engine is built with (floor division).
inline int Clamp(int v)
{
    // Only the top is clamped, because every caller passes a value of at least 0: add gives 200 +
    // 100 = 300, which becomes 255, and screen's dc + u - (u * dc >> 8) never drops below dc.
    return v > 255 ? 255 : v;
}

// Applies channel to bytes 0..2 (B, G, R) of each pixel and never writes the destination's fourth
// byte. With alphaTest, a source alpha of 0 leaves the pixel untouched. That skip changes the
// bytes for multiply, whose formula at a = 0 still gives dc * 255 >> 8 (200 becomes 199).
template <class Channel> void Rows(uint8_t *d, const uint8_t *s, int n, bool alphaTest, const Channel &channel)
{
    for (int i = 0; i < n; ++i, d += 4, s += 4)
    {
        const int a = s[3];
        if (alphaTest && a == 0)
        {
            continue;
        }
        for (int c = 0; c < 3; ++c)
        {
            d[c] = static_cast<uint8_t>(channel(int(d[c]), int(s[c]), a));
        }
    }
}

template <class Channel> void KeyRows(uint8_t *d, const uint8_t *s, int n, int key, const Channel &channel)
{
    for (int i = 0; i < n; ++i, d += 4, s += 4)
    {
        // The source's fourth byte takes no part in the match; for example R 1, G 2, B 3 gives
        // 65536 + 512 + 3 = 66051.
        const int colour = s[2] * 65536 + s[1] * 256 + s[0];
        if (colour == key)
        {
            continue;
        }
        for (int c = 0; c < 3; ++c)
        {
            d[c] = static_cast<uint8_t>(channel(int(d[c]), int(s[c])));
        }
    }
}

void Copy(uint8_t *d, const uint8_t *s, int n, int, int)
{
    // Unlike every other kernel, this copies all four bytes, alpha included; memmove also allows s
    // and d to overlap.
    std::memmove(d, s, size_t(n) * 4);
}

void CopyOpacity(uint8_t *d, const uint8_t *s, int n, int o, int)
{
    // A negative difference floors under the arithmetic shift: dc 200, sc 100, o 128 gives -12800
    // >> 8 = -50, so 150. Dividing by 256 means o 255 from 0 to 255 reaches only 254.
    Rows(d, s, n, false, [o](int dc, int sc, int) { return dc + ((sc - dc) * o >> 8); });
}

void Alpha(uint8_t *d, const uint8_t *s, int n, int, int)
{
    Rows(d, s, n, true, [](int dc, int sc, int a) { return dc + ((sc - dc) * a >> 8); });
}

void AlphaOpacity(uint8_t *d, const uint8_t *s, int n, int o, int)
{
    // Opacity is applied before alpha, each step truncating, and the vector tables must keep that
    // order to produce the same bytes.
    Rows(d, s, n, true, [o](int dc, int sc, int a) { return dc + ((((sc - dc) * o >> 8) * a) >> 8); });
}

void Add(uint8_t *d, const uint8_t *s, int n, int, int)
{
    Rows(d, s, n, false, [](int dc, int sc, int) { return Clamp(dc + sc); });
}

void AddOpacity(uint8_t *d, const uint8_t *s, int n, int o, int)
{
    Rows(d, s, n, false, [o](int dc, int sc, int) { return Clamp(dc + (o * sc >> 8)); });
}

void AddAlpha(uint8_t *d, const uint8_t *s, int n, int, int)
{
    Rows(d, s, n, true, [](int dc, int sc, int a) { return Clamp(dc + (sc * a >> 8)); });
}

void AddAlphaOpacity(uint8_t *d, const uint8_t *s, int n, int o, int)
{
    Rows(d, s, n, true, [o](int dc, int sc, int a) { return Clamp(dc + (((o * sc >> 8) * a) >> 8)); });
}

void Multiply(uint8_t *d, const uint8_t *s, int n, int, int)
{
    Rows(d, s, n, false, [](int dc, int sc, int) { return dc * sc >> 8; });
}

void MultiplyOpacity(uint8_t *d, const uint8_t *s, int n, int o, int)
{
    Rows(d, s, n, false, [o](int dc, int sc, int) {
        // The multiplier is moved from sc toward 255, which leaves the destination nearly
        // unchanged, by opacity: sc 0, o 128 gives t = 255 - 127 = 128, so dc 200 becomes 100.
        const int t = 255 - ((255 - sc) * o >> 8);
        return dc * t >> 8;
    });
}

void MultiplyAlpha(uint8_t *d, const uint8_t *s, int n, int, int)
{
    Rows(d, s, n, true, [](int dc, int sc, int a) {
        // Same as the opacity form, with the source alpha in place of o.
        const int t = 255 - ((255 - sc) * a >> 8);
        return dc * t >> 8;
    });
}

void MultiplyAlphaOpacity(uint8_t *d, const uint8_t *s, int n, int o, int)
{
    Rows(d, s, n, true, [o](int dc, int sc, int a) {
        const int t = 255 - ((((255 - sc) * o >> 8) * a) >> 8);
        return dc * t >> 8;
    });
}

// u is the source channel already scaled by opacity and/or alpha; dc 128 and u 128 give 128 + 128
// - 64 = 192.
inline int ScreenChannel(int dc, int u)
{
    return Clamp(dc + u - (u * dc >> 8));
}

void Screen(uint8_t *d, const uint8_t *s, int n, int, int)
{
    Rows(d, s, n, false, [](int dc, int sc, int) { return ScreenChannel(dc, sc); });
}

void ScreenOpacity(uint8_t *d, const uint8_t *s, int n, int o, int)
{
    Rows(d, s, n, false, [o](int dc, int sc, int) { return ScreenChannel(dc, o * sc >> 8); });
}

void ScreenAlpha(uint8_t *d, const uint8_t *s, int n, int, int)
{
    Rows(d, s, n, true, [](int dc, int sc, int a) { return ScreenChannel(dc, sc * a >> 8); });
}

void ScreenAlphaOpacity(uint8_t *d, const uint8_t *s, int n, int o, int)
{
    Rows(d, s, n, true, [o](int dc, int sc, int a) { return ScreenChannel(dc, ((o * sc >> 8) * a) >> 8); });
}

void ColorKey(uint8_t *d, const uint8_t *s, int n, int, int key)
{
    // Copies only B, G and R of each unkeyed pixel, so the destination keeps its fourth byte.
    KeyRows(d, s, n, key, [](int, int sc) { return sc; });
}

void ColorKeyOpacity(uint8_t *d, const uint8_t *s, int n, int o, int key)
{
    KeyRows(d, s, n, key, [o](int dc, int sc) { return dc + ((sc - dc) * o >> 8); });
}

} // namespace

// weights[1] is wx, the second of the pair (256 - wx, wx). All four channels are mixed: p0 10, p1
// 30, wx 64 gives 10 + (20 * 64 >> 8) = 15.
void BilinearHorizontalScalar(uint8_t *out, const uint8_t *row, int n, const BilinearColumn *columns)
{
    for (int i = 0; i < n; ++i, out += 4)
    {
        const BilinearColumn &column = columns[i];
        const int wx = column.weights[1];
        const uint8_t *p0 = row + column.x0 * 4;
        const uint8_t *p1 = row + column.x1 * 4;
        for (int c = 0; c < 4; ++c)
        {
            out[c] = uint8_t(p0[c] + ((p1[c] - p0[c]) * wx >> 8));
        }
    }
}

namespace
{

// The scalar code reads columns one by one and has no use for the groups.
void HorizontalRows(uint8_t *out, const uint8_t *row, int n, const BilinearColumn *columns, const BilinearGroup *)
{
    BilinearHorizontalScalar(out, row, n, columns);
}

} // namespace

// Works on n * 4 bytes alike; wy 0 yields top unchanged, and the result never quite reaches
// bottom.
void BilinearVerticalScalar(uint8_t *out, const uint8_t *top, const uint8_t *bottom, int n, int wy)
{
    for (int i = 0; i < n * 4; ++i)
    {
        out[i] = uint8_t(top[i] + ((bottom[i] - top[i]) * wy >> 8));
    }
}

// The entries are indexed by KERNEL, so their order must follow that enum.
const RowTable g_scalarRows = {{
                                   Copy,
                                   CopyOpacity,
                                   Alpha,
                                   AlphaOpacity,
                                   Add,
                                   AddOpacity,
                                   AddAlpha,
                                   AddAlphaOpacity,
                                   Multiply,
                                   MultiplyOpacity,
                                   MultiplyAlpha,
                                   MultiplyAlphaOpacity,
                                   Screen,
                                   ScreenOpacity,
                                   ScreenAlpha,
                                   ScreenAlphaOpacity,
                                   ColorKey,
                                   ColorKeyOpacity,
                               },
                               HorizontalRows,
                               BilinearVerticalScalar};

} // namespace blend
} // namespace tavmere
