// libFuzzer entry point for the setup file parser: any bytes must give either a usable file or
// a message, never a crash, and a usable file must satisfy the parser's own promises.
#include "setup/SetupFile.h"

#include <QRegularExpression>
#include <QUrl>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "setup file invariant broken: %s\n", what);
        std::abort();
    }
}

bool isHttpsAddress(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() &&
           !url.hasQuery() && !url.hasFragment() && url.userInfo().isEmpty();
}

bool isPrintableKey(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[\\x21-\\x7e]{1,1024}$"));
    return pattern.match(text).hasMatch();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // No copy: reads past the end of the input show up under AddressSanitizer.
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const capturo::SetupParseResult result = capturo::parseSetupFile(bytes);

    if (!result.file) {
        check(!result.error.isEmpty(), "a refusal without a message");
        return 0;
    }
    const capturo::SetupFile &file = *result.file;
    check(result.error.isEmpty(), "a usable file with an error");
    check(!result.needsNewerVersion, "a usable file that needs a newer version");
    check(file.storage || file.tetherly, "a usable file without a section");
    check(file.name.size() <= 200 && file.issuer.size() <= 200, "an overlong label");
    QStringList hosts = file.untrustedHosts;
    check(hosts.removeDuplicates() == 0, "an untrusted host listed twice");
    if (file.storage) {
        check(isHttpsAddress(file.storage->endpoint), "a storage endpoint that is not https");
        check(isPrintableKey(file.storage->accessKeyId), "an access key id with blanks");
        check(isPrintableKey(file.storage->secretAccessKey), "a secret key with blanks");
        check(file.storage->addressing == QLatin1String("path") ||
                  file.storage->addressing == QLatin1String("virtual-host"),
              "an unknown addressing style");
        check(!(file.storage->addressing == QLatin1String("virtual-host") &&
                file.storage->bucket.contains(QLatin1Char('.'))),
              "a dotted bucket with virtual-host addresses");
    }
    if (file.tetherly) {
        check(isHttpsAddress(file.tetherly->apiBaseUrl), "a short-link API that is not https");
        check(isPrintableKey(file.tetherly->apiKey), "an API key with blanks");
        check(file.tetherly->domain == file.tetherly->domain.toLower(),
              "a domain not in lower case");
    }
    return 0;
}
