#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace veltrane {

// A page the embedded browser may show: an absolute http or https address with a host. Scanned
// and configured texts go through this before they reach a web view.
[[nodiscard]] std::optional<QUrl> webAddress(const QString& text);

} // namespace veltrane
