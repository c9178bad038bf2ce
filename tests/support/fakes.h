/*
 * Device and bundle answers fixed for tests. Each value is a public field a test can change before
 * the code under test reads it.
 */
#pragma once

#include "service/bundleinfo.h"
#include "service/deviceinfo.h"

#include <QHash>

// Device answers fixed for tests.
class FakeDeviceInfo final : public veltrane::DeviceInfo
{
public:
    QString name = QStringLiteral("测试机");
    QString version = QStringLiteral("17.2");
    QString machine = QStringLiteral("iPhone12,8");

    [[nodiscard]] QString deviceName() const override { return name; }
    [[nodiscard]] QString systemVersion() const override { return version; }
    [[nodiscard]] QString machineIdentifier() const override { return machine; }
};

class FakeBundleInfo final : public veltrane::BundleInfo
{
public:
    // Only the short version and the build number are present by default; a test can insert or
    // remove keys.
    QHash<QString, QString> values{{shortVersionKey, QStringLiteral("2.3.4")},
                                   {buildNumberKey, QStringLiteral("7")}};

    // An unknown key gives std::nullopt rather than an empty string, so callers can tell an absent
    // key from an empty value.
    [[nodiscard]] std::optional<QString> value(const QString& key) const override
    {
        const auto it = values.constFind(key);
        return it == values.cend() ? std::nullopt : std::optional<QString>(*it);
    }
};
