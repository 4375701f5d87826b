// libFuzzer entry point for the version rules: two version texts (split at the first line
// feed) are compared both ways; the order must stay an order whatever the texts are.
#include "update/UpdateInfo.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "version rule broken: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype split = bytes.indexOf('\n');
    const QString a = QString::fromUtf8(split < 0 ? bytes : bytes.left(split));
    const QString b = split < 0 ? QString() : QString::fromUtf8(bytes.mid(split + 1));

    const std::optional<capturo::ParsedVersion> parsedA = capturo::parseVersion(a);
    const std::optional<capturo::ParsedVersion> parsedB = capturo::parseVersion(b);
    if (parsedA) {
        check(parsedA->number == parsedA->number.normalized(), "a number not normalised");
        check(!parsedA->suffix.startsWith(QLatin1Char('-')) || a.contains(QLatin1String("--")),
              "a suffix that kept its dash");
        // A leading letter v changes nothing.
        const std::optional<capturo::ParsedVersion> withV =
            capturo::parseVersion(QLatin1Char('v') + a.trimmed());
        const bool alreadyHasV =
            a.trimmed().startsWith(QLatin1Char('v')) || a.trimmed().startsWith(QLatin1Char('V'));
        check(alreadyHasV ||
                  (withV && withV->number == parsedA->number && withV->suffix == parsedA->suffix),
              "a leading v that changed the version");
    }

    // A version is readable when its numbers come first (after one letter v): "0" and
    // "0.0" too, although their normalised number has no segments left.
    QString bare = a.trimmed();
    if (bare.startsWith(QLatin1Char('v')) || bare.startsWith(QLatin1Char('V')))
        bare.remove(0, 1);
    const auto isDigit = [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    };
    const bool digitFirst = !bare.isEmpty() && isDigit(bare.at(0));
    check(!parsedA || digitFirst, "readable without leading numbers");
    // A first number too large for a segment is no version; anything shorter is one.
    qsizetype digits = 0;
    while (digits < bare.size() && isDigit(bare.at(digits)))
        ++digits;
    check(parsedA.has_value() || !digitFirst || digits > 9, "unreadable with leading numbers");

    const bool aNewer = capturo::isNewer(a, b);
    const bool bNewer = capturo::isNewer(b, a);
    check(!(aNewer && bNewer), "two versions each newer than the other");
    check(!capturo::isNewer(a, a), "a version newer than itself");
    if (aNewer || bNewer)
        check(parsedA && parsedB, "an order between texts that are not versions");
    return 0;
}
