/*
 * Implements the setters of a wheel-filled form row. Each emits its change signal only when
 * assign() reports that the stored member changed.
 */
#include "hazard/optionchoice.h"

#include "core/assign.h"

namespace veltrane {

OptionChoice::OptionChoice(QString title, QString placeholder, QStringList options,
                           std::optional<QString> value, QObject* parent)
    : QObject(parent)
    , m_title(std::move(title))
    , m_placeholder(std::move(placeholder))
    , m_options(std::move(options))
    , m_value(std::move(value))
{
}

void OptionChoice::setValue(const std::optional<QString>& value)
{
    if (assign(m_value, value))
        Q_EMIT valueChanged();
}

// An absent choice gives an invalid QVariant, while a chosen empty text stays a valid empty
// string. This property keeps those two cases apart, which text() does not.
QVariant OptionChoice::valueVariant() const
{
    return m_value ? QVariant(*m_value) : QVariant();
}

void OptionChoice::setOptions(const QStringList& options)
{
    if (assign(m_options, options))
        Q_EMIT optionsChanged();
}

void OptionChoice::setPickerShown(bool shown)
{
    if (assign(m_pickerShown, shown))
        Q_EMIT pickerShownChanged();
}

} // namespace veltrane
