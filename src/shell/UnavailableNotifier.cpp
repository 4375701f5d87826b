#include "shell/UnavailableNotifier.h"

namespace capturo {

bool UnavailableNotifier::show(const Notice & /*notice*/)
{
    return false;
}

} // namespace capturo
