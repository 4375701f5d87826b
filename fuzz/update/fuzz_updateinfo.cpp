// libFuzzer entry point for the update manifest reader: any bytes give either an offer or a
// message, never a crash, and an offer keeps the reader's promises about what it lets through.
#include "update/UpdateInfo.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "update manifest invariant broken: %s\n", what);
        std::abort();
    }
}

bool isLowerHex(const QByteArray &text)
{
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

bool allowed(const QUrl &url, bool requireHttps)
{
    return url.scheme() == QLatin1String("https") ||
           (!requireHttps && url.scheme() == QLatin1String("http"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // No copy: reads past the end of the input show up under AddressSanitizer.
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const bool requireHttps : {true, false}) {
        QString error;
        const std::optional<capturo::UpdateInfo> info =
            capturo::parseUpdateInfo(bytes, QStringLiteral("linux-x86_64"), requireHttps, &error);
        if (!info) {
            check(!error.isEmpty(), "a refusal without a message");
            continue;
        }
        check(error.isEmpty(), "an offer with an error");
        check(capturo::parseVersion(info->version).has_value(), "an offer without a version");
        check(info->version == info->version.trimmed(), "a version with blanks around it");
        check(!capturo::isNewer(info->version, info->version), "a version newer than itself");
        check(info->page.isEmpty() || allowed(info->page, requireHttps), "a page not allowed");
        const bool hasFile = !info->url.isEmpty();
        check(hasFile == !info->sha256.isEmpty(), "an address without a checksum or back");
        check(hasFile || info->size == 0, "a size without a file");
        if (hasFile) {
            check(allowed(info->url, requireHttps), "a download address not allowed");
            check(info->sha256.size() == 64 && isLowerHex(info->sha256), "a malformed checksum");
        }
    }
    return 0;
}
