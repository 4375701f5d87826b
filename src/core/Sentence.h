#pragma once

#include <QString>

namespace capturo {

// Error texts come from many places (Qt, servers, our own), some with a final full stop and
// some without; these make them read as sentences when they are joined into a message.

// The text, trimmed, ending in a full stop unless it already ends a sentence.
[[nodiscard]] QString asSentence(const QString &text);
// The text, trimmed, without a final full stop, for placing inside a sentence of our own.
[[nodiscard]] QString withoutFinalStop(const QString &text);

} // namespace capturo
