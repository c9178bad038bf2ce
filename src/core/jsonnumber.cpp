#include "core/jsonnumber.h"

#include <QJsonValue>

namespace veltrane {

std::optional<qint64> wholeNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    // toInteger() answers its default for fractions and for values outside qint64, so two
    // different defaults agree only on a real whole number.
    const qint64 first = value.toInteger(0);
    if (first != value.toInteger(1))
        return std::nullopt;
    return first;
}

} // namespace veltrane
