#include "markup/Backdrop.h"

#include "markup/MarkupGeometry.h"

namespace markup {

bool Backdrop::operator==(const Backdrop& other) const
{
    return look == other.look && custom == other.custom && geometry::same(margin, other.margin)
        && geometry::same(corners, other.corners) && shadow == other.shadow && shape == other.shape;
}

} // namespace markup
