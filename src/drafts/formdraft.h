#pragma once

#include "drafts/draft.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace veltrane {

class DraftStore;

// One screen's unsent input kept as a draft: saved after every change, put back once when the
// screen opens again (with a notice and a way to discard it), removed when the input is sent
// or deliberately given up; and the question before input is thrown away by leaving.
class FormDraft : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool showRestoredNotice READ showRestoredNotice NOTIFY showRestoredNoticeChanged)
    Q_PROPERTY(bool showDiscardQuestion READ showDiscardQuestion NOTIFY showDiscardQuestionChanged)

public:
    // What the draft needs from its screen.
    struct Screen
    {
        // Judgements, text or photos the user would lose by leaving.
        std::function<bool()> hasInput;
        std::function<QJsonObject()> fields;
        std::function<QList<DraftPhoto>()> photos;
        // Puts a saved draft's fields back on the screen; its photos follow, once decoded.
        std::function<void(const Draft&)> restore;
        std::function<void(const QList<DraftPhoto>&)> restorePhotos;
        // Empties the screen again: the restored draft was discarded.
        std::function<void()> clear;
    };

    // Without a store (or account) nothing is kept, but leaving still asks.
    FormDraft(DraftStore* store, DraftKey key, Screen screen, QObject* parent = nullptr);
    // Never calls the screen: by now it may be gone (see detach()).
    ~FormDraft() override;

    [[nodiscard]] bool showRestoredNotice() const { return m_showRestoredNotice; }
    [[nodiscard]] bool showDiscardQuestion() const { return m_showDiscardQuestion; }
    [[nodiscard]] const DraftKey& key() const { return m_key; }

    // The screen can take its draft back now (the sheet: once its items are loaded). Until the
    // saved draft is back, nothing is saved over it.
    void ready();
    // The input changed: a save follows within this turn of the event loop.
    void changed();
    // The submission succeeded: the draft goes, and nothing more is kept.
    void submitted();
    // The screen is going (called from its destructor, while its members are still whole):
    // its input is saved if its draft is back; a screen still restoring saves nothing, so the
    // stored draft stays whole. The screen is not called again.
    void detach();

    // The back button: leaves at once when there is nothing to lose, else asks. A stored draft
    // that is not back on the screen yet stays stored.
    Q_INVOKABLE void requestLeave();
    // "放弃" on the notice: asks before the restored input goes.
    Q_INVOKABLE void requestDiscardRestored();
    // "继续填写".
    Q_INVOKABLE void keepEditing();
    // "放弃" in the question: gives up what it asked about.
    Q_INVOKABLE void confirmDiscard();
    // The input is given up and the screen leaves.
    void discardAndLeave();
    // The restored input goes, the screen stays.
    void discardRestored();

Q_SIGNALS:
    void leaveConfirmed();
    // The saved draft, if there was one, is back on the screen, photos included; saving has
    // begun.
    void settled();
    // A saved draft's fields are back on the screen (its photos may still be on their way).
    void restored();
    void showRestoredNoticeChanged();
    void showDiscardQuestionChanged();

private:
    enum class Phase { Waiting, Loading, Ready, Closed };
    enum class Question { None, Leave, DropRestored };
    void apply(const std::optional<Draft>& draft);
    void applyPhotos(const QList<DraftPhoto>& photos);
    void settle();
    void saveNow();
    void close();
    void stop();
    void ask(Question question);
    void setShowRestoredNotice(bool show);
    void setShowDiscardQuestion(bool show);

    QPointer<DraftStore> m_store;
    const DraftKey m_key;
    Screen m_screen;
    Phase m_phase = Phase::Waiting;
    bool m_dirty = false;
    bool m_applying = false;
    bool m_discardPhotos = false;
    QTimer m_saveTimer;
    bool m_showRestoredNotice = false;
    bool m_showDiscardQuestion = false;
    Question m_question = Question::None;
};

} // namespace veltrane
