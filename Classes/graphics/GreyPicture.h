// Grey pictures on screen: a picture decoded as one byte a pixel (a grey PNG or JPEG) keeps that form for masks and
// transition rules, which read the byte as a level, and a layer shows it through an opaque colour copy of its greys.
#pragma once

#include "graphics/ISurface.h"

#include <memory>
#include <string>

namespace tavmere
{

// Makes colour an opaque copy of a BITS_8 picture: BITS_24, each pixel's blue, green and red the picture's byte.
// True on failure (colour then holds no pixels): not a BITS_8 picture, or no colour surface of that size (a copy
// takes four bytes a pixel and may pass the largest surface where the grey picture did not).
bool CopyGreyAsColour(ISurface &grey, ISurface &colour);

// Empty when a colour copy of the grey picture fits in a surface; else why the picture is not shown (its size and
// the bytes the copy would pass), for the author's line.
std::string GreyInColourRefusal(const ISurface &grey);

// The surface a layer shows for picture: picture itself unless it holds one byte a pixel; else a colour copy made
// by factory, or null when none could be made (with the reason in refusal when the copy would be too large).
std::shared_ptr<ISurface> ShownPicture(ISurfaceFactory &factory, const std::shared_ptr<ISurface> &picture,
                                       std::string *refusal = nullptr);

} // namespace tavmere
