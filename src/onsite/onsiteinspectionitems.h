#pragma once

#include "records/records.h"

#include <QAbstractListModel>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <optional>

namespace veltrane {

// The rows of the on-site sheet: each loaded item, its judged form and the state of its row
// (the choice made, whether the description editor is open, the editor's text). The row
// state lives here rather than in the delegates, so that a row scrolled out of a long sheet
// and back keeps what the inspector did to it. Main thread only.
class OnsiteInspectionItems : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        // The item's text, "未知检查项" when it has none.
        ProjectitemRole = Qt::UserRole + 1,
        IsapproveRole,
        DistriptionRole,
        // true, false, or undefined before either button was pressed.
        IsQualifiedRole,
        ShowTextFieldRole,
        InputTextRole,
    };

    static inline const QString unknownItem = QStringLiteral("未知检查项");
    static inline const QString unqualifiedSuffix = QStringLiteral(" 不合格");

    explicit OnsiteInspectionItems(QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
    [[nodiscard]] int count() const { return int(m_rows.size()); }

    // A fresh sheet: one unjudged row per item, in order; whatever was judged before is gone.
    void reset(const QList<OnCheckitem>& items);

    // "合格" (true) or "不合格" (false). "不合格" always starts the description afresh from the
    // item's text, discarding what was typed; "合格" closes the editor and keeps the text.
    void judge(int row, bool qualified);
    // Every edit of a description goes into the judged item at once.
    void setInputText(int row, const QString& text);

    [[nodiscard]] QList<OnCheckitem> checkitems() const;
    [[nodiscard]] QList<OnXCheckitem> checkitemOnXs() const;

    // Some row was judged or has a description.
    [[nodiscard]] bool hasInput() const;
    // What was done to each row, with its item's "id", for the sheet's draft.
    [[nodiscard]] QJsonArray draftRows() const;
    // Puts saved rows back on the loaded items by their "id": a row whose item is gone is
    // dropped, and an item that is new stays unjudged.
    void restoreRows(const QJsonArray& saved);

Q_SIGNALS:
    void countChanged();

private:
    struct Row
    {
        OnCheckitem item;
        OnXCheckitem itemx;
        std::optional<bool> isQualified;
        bool showTextField = false;
        QString inputText;
    };

    QList<Row> m_rows;
};

} // namespace veltrane
