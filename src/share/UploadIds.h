#pragma once

#include <QString>

namespace capturo {

// Random names drawn from an alphabet without the look-alikes l, o, 0 and 1, so that links
// can be read aloud and typed.
inline constexpr char uploadIdAlphabet[] = "abcdefghijkmnpqrstuvwxyz23456789";
inline constexpr int uploadIdLength = 12;
inline constexpr int slugLength = 8;

[[nodiscard]] QString randomName(int length);
[[nodiscard]] QString newUploadId();
[[nodiscard]] QString newSlug();

} // namespace capturo
