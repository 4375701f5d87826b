#pragma once

namespace capturo::annotate {

// Which items a picture is drawn with.
enum class RenderMode
{
    // Everything the user drew: the picture as it is shared.
    Everything,
    // Only what hides part of the picture (blurs, pixelations, solid boxes): the picture as it
    // is shared, without the notes drawn on it, for reading its text.
    HidingOnly,
};

} // namespace capturo::annotate
