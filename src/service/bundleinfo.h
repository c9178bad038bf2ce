#pragma once

#include <QString>

#include <optional>

namespace veltrane {

// The installed client's own version texts, by their bundle keys
// ("CFBundleShortVersionString" for display, "CFBundleVersion" for the build number).
class BundleInfo
{
public:
    static inline const QString shortVersionKey = QStringLiteral("CFBundleShortVersionString");
    static inline const QString buildNumberKey = QStringLiteral("CFBundleVersion");

    virtual ~BundleInfo() = default;
    [[nodiscard]] virtual std::optional<QString> value(const QString& key) const = 0;
};

// The version this build was made with (the CMake project version).
class BuiltInBundleInfo final : public BundleInfo
{
public:
    [[nodiscard]] std::optional<QString> value(const QString& key) const override;
};

} // namespace veltrane
