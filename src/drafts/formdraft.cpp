#include "drafts/formdraft.h"

#include "drafts/draftstore.h"

#include <utility>

namespace veltrane {

FormDraft::FormDraft(DraftStore* store, DraftKey key, Screen screen, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_key(std::move(key))
    , m_screen(std::move(screen))
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(0);
    connect(&m_saveTimer, &QTimer::timeout, this, &FormDraft::saveNow);
}

FormDraft::~FormDraft() = default;

void FormDraft::detach()
{
    // The screen went away some other way (signing out, the app closing): keep what it held.
    // Half restored, it holds less than the stored draft, whose photos are still on their way.
    if (m_phase == Phase::Ready && m_dirty)
        saveNow();
    stop();
    m_screen = {};
}

void FormDraft::ready()
{
    if (m_phase != Phase::Waiting)
        return;
    if (!m_store || !m_key.isValid()) {
        apply(std::nullopt);
        return;
    }
    m_phase = Phase::Loading;
    m_store->load(m_key, this, [this](const std::optional<Draft>& draft) { apply(draft); });
}

void FormDraft::apply(const std::optional<Draft>& draft)
{
    if (m_phase == Phase::Closed)
        return;
    if (!draft) {
        settle();
        return;
    }
    // The fields at once, so the screen shows its content; the photos once they are decoded.
    // Until then nothing is saved, as a save now would drop the photos still on their way.
    Draft fields = *draft;
    fields.photos.clear();
    m_applying = true;
    if (m_screen.restore)
        m_screen.restore(fields);
    m_applying = false;
    setShowRestoredNotice(true);
    Q_EMIT restored();
    if (draft->photos.isEmpty() || !m_store) {
        settle();
        return;
    }
    m_store->decodePhotos(draft->photos, this,
                          [this](const QList<DraftPhoto>& photos) { applyPhotos(photos); });
}

void FormDraft::applyPhotos(const QList<DraftPhoto>& photos)
{
    if (m_phase == Phase::Closed)
        return;
    if (!std::exchange(m_discardPhotos, false)) {
        m_applying = true;
        if (m_screen.restorePhotos)
            m_screen.restorePhotos(photos);
        m_applying = false;
    }
    settle();
}

void FormDraft::settle()
{
    m_phase = Phase::Ready;
    // Changes made while the draft was on its way are saved now, over it.
    if (m_dirty)
        m_saveTimer.start();
    Q_EMIT settled();
}

void FormDraft::changed()
{
    if (m_phase == Phase::Closed || m_applying)
        return;
    m_dirty = true;
    setShowRestoredNotice(false);
    if (m_phase == Phase::Ready)
        m_saveTimer.start();
}

void FormDraft::saveNow()
{
    m_saveTimer.stop();
    if (m_phase != Phase::Ready || !m_dirty)
        return;
    m_dirty = false;
    if (!m_store || !m_key.isValid())
        return;
    if (m_screen.hasInput && m_screen.hasInput()) {
        Draft draft;
        draft.key = m_key;
        if (m_screen.fields)
            draft.fields = m_screen.fields();
        if (m_screen.photos)
            draft.photos = m_screen.photos();
        m_store->save(draft);
    } else {
        m_store->remove(m_key);
    }
}

void FormDraft::submitted()
{
    close();
}

// Nothing more is saved, and the stored draft stays as it is.
void FormDraft::stop()
{
    m_phase = Phase::Closed;
    m_dirty = false;
    m_saveTimer.stop();
    setShowRestoredNotice(false);
}

void FormDraft::close()
{
    stop();
    if (m_store && m_key.isValid())
        m_store->remove(m_key);
}

void FormDraft::requestLeave()
{
    if (m_screen.hasInput && m_screen.hasInput()) {
        ask(Question::Leave);
        return;
    }
    // An emptied screen has its empty state saved; a draft not back yet (the items did not
    // load, its photos are still decoding) is kept for the next opening.
    if (m_phase == Phase::Ready)
        saveNow();
    stop();
    Q_EMIT leaveConfirmed();
}

void FormDraft::requestDiscardRestored()
{
    if (m_showRestoredNotice)
        ask(Question::DropRestored);
}

void FormDraft::ask(Question question)
{
    m_question = question;
    setShowDiscardQuestion(true);
}

void FormDraft::keepEditing()
{
    m_question = Question::None;
    setShowDiscardQuestion(false);
}

void FormDraft::confirmDiscard()
{
    switch (std::exchange(m_question, Question::None)) {
    case Question::Leave:
        discardAndLeave();
        break;
    case Question::DropRestored:
        setShowDiscardQuestion(false);
        discardRestored();
        break;
    case Question::None:
        setShowDiscardQuestion(false);
        break;
    }
}

void FormDraft::discardAndLeave()
{
    m_question = Question::None;
    setShowDiscardQuestion(false);
    close();
    Q_EMIT leaveConfirmed();
}

void FormDraft::discardRestored()
{
    setShowRestoredNotice(false);
    if (m_phase == Phase::Closed || m_phase == Phase::Waiting)
        return;
    // Photos still on their way are dropped when they arrive.
    if (m_phase == Phase::Loading)
        m_discardPhotos = true;
    m_applying = true;
    if (m_screen.clear)
        m_screen.clear();
    m_applying = false;
    m_dirty = false;
    m_saveTimer.stop();
    if (m_store && m_key.isValid())
        m_store->remove(m_key);
}

void FormDraft::setShowRestoredNotice(bool show)
{
    if (m_showRestoredNotice == show)
        return;
    m_showRestoredNotice = show;
    Q_EMIT showRestoredNoticeChanged();
}

void FormDraft::setShowDiscardQuestion(bool show)
{
    if (m_showDiscardQuestion == show)
        return;
    m_showDiscardQuestion = show;
    Q_EMIT showDiscardQuestionChanged();
}

} // namespace veltrane
