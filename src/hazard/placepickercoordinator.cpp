/*
 * Implements the wheel chooser's rules against its bound OptionChoice. present() positions the
 * wheel, rowSettled() records where it stopped, and done(), cancel() or dismiss() decide the
 * choice. Each of those three hides the chooser through the choice's pickerShown.
 */
#include "hazard/placepickercoordinator.h"

#include "core/assign.h"

namespace veltrane {

int PlacePickerCoordinator::initialRow(const std::optional<QString>& choice,
                                       const QStringList& options)
{
    if (!choice)
        return 0;
    const qsizetype row = options.indexOf(*choice);
    // For example, choice "b" among ["a","b"] gives 1, while "c" gives 0 rather than -1, so the
    // wheel starts at its top.
    return row < 0 ? 0 : int(row);
}

void PlacePickerCoordinator::setChoice(OptionChoice* choice)
{
    if (m_choice == choice)
        return;
    m_choice = choice;
    Q_EMIT choiceChanged();
}

void PlacePickerCoordinator::present()
{
    // Without a bound choice the wheel starts at row 0.
    setSelectedRow(m_choice ? initialRow(m_choice->value(), m_choice->options()) : 0);
}

void PlacePickerCoordinator::rowSettled(int row)
{
    setSelectedRow(row);
}

void PlacePickerCoordinator::done()
{
    if (m_choice) {
        const QStringList& options = m_choice->options();
        // The list may have been replaced under the open wheel: only a row it still has counts.
        if (m_selectedRow >= 0 && m_selectedRow < options.size())
            m_choice->setValue(options.at(m_selectedRow));
    }
    close();
}

void PlacePickerCoordinator::cancel()
{
    // Clears the choice even if it was set before the chooser opened.
    if (m_choice)
        m_choice->setValue(std::nullopt);
    close();
}

void PlacePickerCoordinator::dismiss()
{
    close();
}

void PlacePickerCoordinator::setSelectedRow(int row)
{
    if (assign(m_selectedRow, row))
        Q_EMIT selectedRowChanged();
}

// selectedRow is left as it is here. Only the next present() resets it.
void PlacePickerCoordinator::close()
{
    if (m_choice)
        m_choice->setPickerShown(false);
}

} // namespace veltrane
