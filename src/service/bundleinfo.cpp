/*
 * Answers the two bundle keys with version texts fixed at build time; any other key gives nothing.
 */
#include "service/bundleinfo.h"

#include "bundleinfo_version.h"

namespace veltrane {

std::optional<QString> BuiltInBundleInfo::value(const QString& key) const
{
    if (key == shortVersionKey)
        return QStringLiteral(VELTRANE_SHORT_VERSION);
    if (key == buildNumberKey)
        return QStringLiteral(VELTRANE_BUILD_NUMBER);
    return std::nullopt;
}

} // namespace veltrane
