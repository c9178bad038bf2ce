#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace veltrane {

// One row of a form that is filled from a wheel: an optional text chosen among `options`, the
// row's title and placeholder, and whether its chooser is up. The chooser reads and writes the
// choice through this object, as the row shows it.
class OptionChoice : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString placeholder READ placeholder CONSTANT)
    // The chosen text, or undefined when nothing is chosen.
    Q_PROPERTY(QVariant value READ valueVariant NOTIFY valueChanged)
    // The chosen text, empty when nothing is.
    Q_PROPERTY(QString text READ text NOTIFY valueChanged)
    // A choice that is there and not empty: the row shows it instead of its placeholder.
    Q_PROPERTY(bool shown READ isShown NOTIFY valueChanged)
    Q_PROPERTY(QStringList options READ options NOTIFY optionsChanged)
    Q_PROPERTY(bool pickerShown READ pickerShown WRITE setPickerShown NOTIFY pickerShownChanged)

public:
    OptionChoice(QString title, QString placeholder, QStringList options,
                 std::optional<QString> value = std::nullopt, QObject* parent = nullptr);

    [[nodiscard]] QString title() const { return m_title; }
    [[nodiscard]] QString placeholder() const { return m_placeholder; }
    [[nodiscard]] const std::optional<QString>& value() const { return m_value; }
    void setValue(const std::optional<QString>& value);
    [[nodiscard]] QVariant valueVariant() const;
    [[nodiscard]] QString text() const { return m_value.value_or(QString()); }
    [[nodiscard]] bool isShown() const { return m_value && !m_value->isEmpty(); }
    [[nodiscard]] const QStringList& options() const { return m_options; }
    void setOptions(const QStringList& options);
    [[nodiscard]] bool pickerShown() const { return m_pickerShown; }
    void setPickerShown(bool shown);

Q_SIGNALS:
    void valueChanged();
    void optionsChanged();
    void pickerShownChanged();

private:
    QString m_title;
    QString m_placeholder;
    QStringList m_options;
    std::optional<QString> m_value;
    bool m_pickerShown = false;
};

} // namespace veltrane
