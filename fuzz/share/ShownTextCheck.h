#pragma once

// What every server text shown to the user must be, whatever the server sent: shared by the
// fuzzers of the answers that end up in notifications, labels and the history.
#include "share/ServerAnswer.h"

#include <cstdio>
#include <cstdlib>

namespace capturo::fuzz {

inline void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "server answer invariant broken: %s\n", what);
        std::abort();
    }
}

inline void checkShownText(const QString &serverText)
{
    const QString shown = ServerAnswer::shownText(serverText);
    check(shown.size() <= 300, "a shown text longer than 300 characters");
    check(shown == shown.simplified(), "a shown text with line breaks or runs of blanks");
    const qsizetype open = shown.indexOf(QLatin1Char('<'));
    check(open < 0 || shown.indexOf(QLatin1Char('>'), open) < 0, "a shown text with markup");
    check(!serverText.isValidUtf16() || shown.isValidUtf16(),
          "a shown text that cuts a character in half");
    check(ServerAnswer::shownText(shown) == shown, "a shown text that changes when shown again");
}

} // namespace capturo::fuzz
