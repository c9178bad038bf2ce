#include "draftfixture.h"
#include "drafts/draftstore.h"
#include "drafts/formdraft.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <memory>

using namespace veltrane;

namespace {

const DraftKey sheetKey{QStringLiteral("u:张工"), DraftKey::onsite, QStringLiteral("KS-7")};

// A screen with one text field and a photo strip: its input is the text and the photos.
struct FakeScreen
{
    QString text;
    QList<DraftPhoto> photos;
    int restores = 0;

    FormDraft::Screen hooks()
    {
        return FormDraft::Screen{
            [this] { return !text.isEmpty() || !photos.isEmpty(); },
            [this] {
                return QJsonObject{{QStringLiteral("text"), text}};
            },
            [this] { return photos; },
            [this](const Draft& draft) {
                text = draft.fields.value(QStringLiteral("text")).toString();
                ++restores;
            },
            [this](const QList<DraftPhoto>& restored) { photos += restored; },
            [this] {
                text.clear();
                photos.clear();
            },
        };
    }
};

// A screen that owns its draft, as the view models do: it goes first, and lets the draft keep
// what it holds while it is still whole.
struct OwningScreen : FakeScreen
{
    FormDraft* draft = nullptr;

    OwningScreen() = default;
    OwningScreen(const OwningScreen&) = delete;
    OwningScreen& operator=(const OwningScreen&) = delete;
    ~OwningScreen()
    {
        if (draft)
            draft->detach();
    }
};

// A draft as a killed app left it: a text and one photo.
Draft savedDraft(const QString& text)
{
    return Draft{sheetKey,
                 QJsonObject{{QStringLiteral("text"), text}},
                 {DraftPhoto{draftfixture::photoId(1), QStringLiteral("items"), QString(),
                             draftfixture::photo(Qt::red)}}};
}

std::optional<Draft> stored(DraftStore& store)
{
    std::optional<Draft> result;
    bool done = false;
    QObject context;
    store.load(sheetKey, &context, [&](std::optional<Draft> draft) {
        result = std::move(draft);
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 10'000))
        qFatal("no answer from the store");
    return result;
}

} // namespace

class TestFormDraft : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Photos are decoded here; holdDecoding() keeps a restore half done.
    QThreadPool m_decoding;
    QSemaphore m_decodingGate;
    bool m_decodingHeld = false;
    std::unique_ptr<DraftStore> m_store;

    void holdDecoding()
    {
        m_decodingHeld = true;
        m_decoding.start([this] { m_decodingGate.acquire(); });
    }
    void releaseDecoding()
    {
        if (std::exchange(m_decodingHeld, false))
            m_decodingGate.release();
    }

    // Opens the screen as it would after a restart, and waits until its draft is settled.
    std::unique_ptr<FormDraft> open(FakeScreen& screen)
    {
        auto draft = std::make_unique<FormDraft>(m_store.get(), sheetKey, screen.hooks());
        QSignalSpy settled(draft.get(), &FormDraft::settled);
        draft->ready();
        if (!settled.wait())
            qFatal("the screen's draft never settled");
        return draft;
    }

    std::unique_ptr<FormDraft> attach(OwningScreen& screen)
    {
        auto draft = std::make_unique<FormDraft>(m_store.get(), sheetKey, screen.hooks());
        screen.draft = draft.get();
        return draft;
    }

    void edit(FakeScreen& screen, FormDraft& draft, const QString& text)
    {
        screen.text = text;
        draft.changed();
        QCoreApplication::processEvents(); // the save waits for the end of this turn
    }

private Q_SLOTS:
    void initTestCase() { m_decoding.setMaxThreadCount(1); }
    void init() { m_store = std::make_unique<DraftStore>(m_dir.path(), &m_decoding); }
    void cleanup()
    {
        releaseDecoding();
        m_decoding.waitForDone();
        m_store->remove(sheetKey);
        m_store.reset();
    }

    void inputComesBackAfterARestartWithANotice()
    {
        {
            FakeScreen screen;
            auto draft = open(screen);
            edit(screen, *draft, QStringLiteral("第三项 不合格"));
        } // the screen is gone without leaving: the process was killed
        m_store = std::make_unique<DraftStore>(m_dir.path(), &m_decoding);

        FakeScreen screen;
        auto draft = std::make_unique<FormDraft>(m_store.get(), sheetKey, screen.hooks());
        QSignalSpy restored(draft.get(), &FormDraft::restored);
        draft->ready();
        QVERIFY(restored.wait());
        QCOMPARE(screen.text, QStringLiteral("第三项 不合格"));
        QVERIFY(draft->showRestoredNotice());

        // Discarding from the notice asks first; "继续填写" keeps everything.
        QSignalSpy left(draft.get(), &FormDraft::leaveConfirmed);
        draft->requestDiscardRestored();
        QVERIFY(draft->showDiscardQuestion());
        draft->keepEditing();
        QVERIFY(!draft->showDiscardQuestion());
        QCOMPARE(screen.text, QStringLiteral("第三项 不合格"));
        QVERIFY(draft->showRestoredNotice());
        QVERIFY(stored(*m_store));

        // "放弃" empties the screen and the store; the screen stays.
        draft->requestDiscardRestored();
        QVERIFY(draft->showDiscardQuestion());
        draft->confirmDiscard();
        QVERIFY(!draft->showDiscardQuestion());
        QVERIFY(screen.text.isEmpty());
        QVERIFY(!draft->showRestoredNotice());
        QVERIFY(!stored(*m_store));
        QCOMPARE(left.size(), 0);
    }

    void aChangeBeforeTheDraftIsBackDoesNotOverwriteIt()
    {
        m_store->save(
            Draft{sheetKey, QJsonObject{{QStringLiteral("text"), QStringLiteral("saved")}}, {}});
        FakeScreen screen;
        FormDraft draft(m_store.get(), sheetKey, screen.hooks());
        screen.text = QStringLiteral("typed early");
        draft.changed();
        QCoreApplication::processEvents();
        QCOMPARE(stored(*m_store)->fields.value(QStringLiteral("text")).toString(),
                 QStringLiteral("saved"));
        QSignalSpy restored(&draft, &FormDraft::restored);
        draft.ready();
        QVERIFY(restored.wait());
        QCOMPARE(screen.restores, 1);
    }

    // Leaving: at once when untouched; otherwise only after "放弃", which drops the draft.
    void leaving_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<bool>("left");
        QTest::addColumn<bool>("draftKept");

        QTest::newRow("untouched") << "" << QStringList{} << true << false;
        QTest::newRow("with input, 继续填写") << "x" << QStringList{"继续填写"} << false << true;
        QTest::newRow("with input, 放弃") << "x" << QStringList{"放弃"} << true << false;
        QTest::newRow("继续填写, then 放弃")
            << "x" << QStringList{"继续填写", "放弃"} << true << false;
    }
    void leaving()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, answers);
        QFETCH(bool, left);
        QFETCH(bool, draftKept);

        FakeScreen screen;
        auto draft = open(screen);
        if (!text.isEmpty())
            edit(screen, *draft, text);
        QSignalSpy leaveConfirmed(draft.get(), &FormDraft::leaveConfirmed);
        for (const QString& answer : answers) {
            draft->requestLeave();
            QVERIFY(draft->showDiscardQuestion());
            if (answer == QStringLiteral("继续填写"))
                draft->keepEditing();
            else
                draft->confirmDiscard();
            QVERIFY(!draft->showDiscardQuestion());
        }
        if (answers.isEmpty()) {
            draft->requestLeave();
            QVERIFY(!draft->showDiscardQuestion());
        }
        QCOMPARE(leaveConfirmed.size(), left ? 1 : 0);
        draft.reset();
        QCOMPARE(stored(*m_store).has_value(), draftKept);
    }

    // Leaving a screen with nothing on it yet (its items never loaded, or its draft's photos
    // are still decoding) asks nothing and keeps the stored draft whole.
    void leavingBeforeTheDraftIsBackKeepsIt_data()
    {
        QTest::addColumn<bool>("itemsLoaded");
        QTest::newRow("items never loaded") << false;
        QTest::newRow("photos still decoding") << true;
    }
    void leavingBeforeTheDraftIsBackKeepsIt()
    {
        QFETCH(bool, itemsLoaded);
        m_store->save(savedDraft(QString()));
        holdDecoding();
        {
            std::unique_ptr<FormDraft> draft;
            OwningScreen screen; // goes first
            draft = attach(screen);
            if (itemsLoaded) {
                QSignalSpy restored(draft.get(), &FormDraft::restored);
                draft->ready();
                QVERIFY(restored.wait());
            }
            QSignalSpy left(draft.get(), &FormDraft::leaveConfirmed);
            draft->requestLeave();
            QVERIFY(!draft->showDiscardQuestion());
            QCOMPARE(left.size(), 1);
        }
        releaseDecoding();
        const std::optional<Draft> kept = stored(*m_store);
        QVERIFY(kept);
        QCOMPARE(kept->photos.size(), 1);
    }

    // The screen goes (signing out, the app closing) before its draft, as in the app: a screen
    // whose draft is back keeps its latest input; one still restoring keeps the stored draft.
    void theScreenGoesBeforeItsDraft_data()
    {
        QTest::addColumn<int>("stage"); // 0: items not loaded, 1: photos decoding, 2: settled
        QTest::addColumn<QString>("storedText");

        QTest::newRow("items not loaded") << 0 << "saved";
        QTest::newRow("photos still decoding") << 1 << "saved";
        QTest::newRow("settled, edit not yet saved") << 2 << "typed";
    }
    void theScreenGoesBeforeItsDraft()
    {
        QFETCH(int, stage);
        QFETCH(QString, storedText);
        m_store->save(savedDraft(QStringLiteral("saved")));
        if (stage < 2)
            holdDecoding();
        {
            auto screen = std::make_unique<OwningScreen>();
            std::unique_ptr<FormDraft> draft = attach(*screen);
            if (stage > 0) {
                QSignalSpy done(draft.get(),
                                stage == 1 ? &FormDraft::restored : &FormDraft::settled);
                draft->ready();
                QVERIFY(done.wait());
            }
            screen->text = QStringLiteral("typed");
            draft->changed(); // no turn of the event loop: the save is still due
            screen.reset();
            draft.reset();
        }
        releaseDecoding();
        const std::optional<Draft> kept = stored(*m_store);
        QVERIFY(kept);
        QCOMPARE(kept->fields.value(QStringLiteral("text")).toString(), storedText);
        QCOMPARE(kept->photos.size(), 1);
    }

    void aSubmittedScreenKeepsNothing()
    {
        FakeScreen screen;
        auto draft = open(screen);
        edit(screen, *draft, QStringLiteral("x"));
        QVERIFY(stored(*m_store));
        draft->submitted();
        edit(screen, *draft, QStringLiteral("y")); // the alert is still up
        draft.reset();
        QVERIFY(!stored(*m_store));
    }
};

QTEST_MAIN(TestFormDraft)
#include "tst_formdraft.moc"
