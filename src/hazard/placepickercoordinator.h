#pragma once

#include "hazard/optionchoice.h"

#include <QObject>
#include <QPointer>

namespace veltrane {

// The rules of the wheel chooser (PlacePickerView): where the wheel starts, which row it
// settled on, and what "完成" and "取消" do to the choice. One presentation each: present()
// starts afresh, so nothing of an earlier presentation is kept.
class PlacePickerCoordinator : public QObject
{
    Q_OBJECT
    // The bound choice and its options.
    Q_PROPERTY(veltrane::OptionChoice* choice READ choice WRITE setChoice NOTIFY choiceChanged)
    // The row the wheel last settled on; -1 before the chooser is presented.
    Q_PROPERTY(int selectedRow READ selectedRow NOTIFY selectedRowChanged)

public:
    using QObject::QObject;

    // The row of the first option equal to the choice; 0 without a choice or when the choice
    // is not among the options.
    [[nodiscard]] static int initialRow(const std::optional<QString>& choice,
                                        const QStringList& options);

    [[nodiscard]] OptionChoice* choice() const { return m_choice; }
    void setChoice(OptionChoice* choice);
    [[nodiscard]] int selectedRow() const { return m_selectedRow; }

    // The chooser comes up: the wheel starts on initialRow().
    Q_INVOKABLE void present();
    // The wheel came to rest on `row`.
    Q_INVOKABLE void rowSettled(int row);
    // "完成": the option on the settled row becomes the choice; an empty list changes nothing.
    Q_INVOKABLE void done();
    // "取消": the choice is cleared.
    Q_INVOKABLE void cancel();
    // Closed some other way (a tap beside the sheet): the choice stays.
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    void choiceChanged();
    void selectedRowChanged();

private:
    void setSelectedRow(int row);
    void close();

    QPointer<OptionChoice> m_choice;
    int m_selectedRow = -1;
};

} // namespace veltrane
