#pragma once

#include <QtGlobal>

#include <optional>

class QJsonValue;

namespace veltrane {

// A JSON number that is a whole qint64: 7 and 7.0 count; 7.5, 1e19, "7" and null do not.
[[nodiscard]] std::optional<qint64> wholeNumber(const QJsonValue& value);

} // namespace veltrane
