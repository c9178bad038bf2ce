#pragma once

#include <QString>

namespace veltrane {

// What the platform says about the device; sent with every request.
class DeviceInfo
{
public:
    virtual ~DeviceInfo() = default;
    [[nodiscard]] virtual QString deviceName() const = 0;
    [[nodiscard]] virtual QString systemVersion() const = 0;
    // The hardware identifier, the `machine` field of uname.
    [[nodiscard]] virtual QString machineIdentifier() const = 0;
};

class SystemDeviceInfo final : public DeviceInfo
{
public:
    [[nodiscard]] QString deviceName() const override;
    [[nodiscard]] QString systemVersion() const override;
    [[nodiscard]] QString machineIdentifier() const override;
};

// Marketing name for a hardware identifier; identifiers not in the table come back unchanged.
[[nodiscard]] QString deviceModelName(const QString& identifier);

} // namespace veltrane
