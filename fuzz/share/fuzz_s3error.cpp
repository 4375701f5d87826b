// libFuzzer entry point for the S3 error document reader: any body a store or a proxy in front
// of it sends gives a code and a message, never a crash, and both are safe to show.
#include "ShownTextCheck.h"
#include "share/S3ErrorDocument.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // No copy: reads past the end of the input show up under AddressSanitizer.
    const QByteArray body =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const capturo::S3ErrorDocument document = capturo::S3ErrorDocument::parse(body);
    capturo::fuzz::checkShownText(document.code);
    capturo::fuzz::checkShownText(document.message);
    return 0;
}
