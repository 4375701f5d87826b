#pragma once

#include "core/Command.h"

#include <QString>
#include <QStringList>

#include <cstdio>

namespace capturo {

struct ParseResult
{
    enum Outcome : int
    {
        Run = 0,
        Diagnose = 1,
        Exit = 2
    };

    Outcome outcome = Run;
    Command command;
    // Printed by main when the outcome is Exit.
    QString message;
    int exitCode = 0;
};

// Never ends the process itself, so that main decides where the text goes and tests can
// check every outcome. `arguments` starts with the program path. Relative file names are
// resolved against `workingDirectory`, or the process's own when it is empty.
[[nodiscard]] ParseResult parseCommandLine(const QStringList &arguments,
                                           const QString &workingDirectory = QString());

// Console output for stdout or stderr, in the local 8-bit encoding, always ending with a
// line feed, flushed at once because the process may exit right after.
void writeConsoleText(const QString &text, FILE *stream);

} // namespace capturo
