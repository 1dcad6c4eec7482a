// The privacy page and its dialogs against the embedded backend: the switches and what they write, the
// memory sheet handing its changes back, the memory import that really reads, sends and stores, the
// export written through the save dialog (or to Downloads) and the import dialog.
#include "app/pages/settings/data_transfer_modals.h"
#include "app/pages/settings/privacy_settings.h"
#include "app/pages/settings/settings_controls.h"
#include "app/services/modal_service.h"
#include "app/services/toast_service.h"
#include "plugins/file_selector/host/file_selector_plugin.h"
#include "plugins/file_selector/protocol.h"
#include "backend/docstore/document_store.h"
#include "backend/docstore/query.h"
#include "kit/widgets/progress_ring.h"
#include "tests/app/pages/settings/settings_test_support.h"
#include "tests/app/pages/settings/zip_fixture.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Each test signs a member in, seeds the profile document and opens the privacy page.
// answerFileDialog answers the real file dialogs, and threads() reads back what imports stored.
class PrivacySettingsTest : public settings_test::SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        // The file selector plugin is registered with the fixture's registrar under its protocol
        // name, so the page's pickers reach a host implementation.
        plugins::file_selector::FileSelectorPlugin::registerWithRegistrar(
            registrar(QString::fromLatin1(plugins::file_selector::kRegistrarName)));
        // A dialog another test left open must not be taken for this test's.
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(t); d && d->isVisible()) d->reject();
    }
    void start(const QVariantMap& profile = {{u"name"_s, u"Ada"_s}}) {
        // The display name is passed along with the email; uid is the member id that every
        // document path below is built from.
        uid = signInMember(u"ada@example.org"_s, u"Ada"_s);
        putDocument(u"users/"_s + uid, profile);
        privacy = openPage<PrivacySettings>(u"/app/settings/privacy"_s);
        ASSERT_NE(privacy, nullptr);
        // Waits for the page's first profile read before any switch is inspected.
        ASSERT_TRUE(spinUntil([&] { return privacy->isLoaded(); }));
    }
    QVariantMap profile() { return document(u"users/"_s + uid); }
    QList<docstore::DocumentSnapshot> threads() {
        // Queried with an admin context, so the test sees the stored threads directly, whatever
        // rules the store applies to members.
        return backend().documentStore().runQuery(docstore::AuthContext::admin(),
                                                  docstore::Query::collection(u"users/"_s + uid + u"/threads"_s));
    }
    QStringList threadTitles() {
        QStringList titles;
        // A thread without a title adds an empty string, so the list length still matches
        // threads().
        for (const auto& t : threads()) titles << t.data.value(u"title"_s).toString();
        return titles;
    }
    MemoryPreferencesModal* openMemorySheet() {
        click(privacy->findChild<QPushButton*>(u"manageMemoryButton"_s));
        // Returns null if the sheet never appears; callers assert on it.
        return waitFor<MemoryPreferencesModal>(u"MemoryPreferencesModal"_s);
    }
    QString writeFile(const QString& name, const QByteArray& bytes) {
        // Writes into the per-fixture temporary folder. The QFile closes when it goes out of
        // scope, so the bytes are on disk before the returned path reaches a dialog.
        QFile f(folder.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    }
    // Plays the user in the open or save dialog: path typed into the name field and accepted, or
    // the dialog cancelled for an empty path.
    bool answerFileDialog(const QString& path, QStringList* filters = nullptr) {
        QFileDialog* dialog = nullptr;
        (void)spinUntil([&] {   // no dialog answers false
            for (QWidget* t : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QFileDialog*>(t); d && d->isVisible()) dialog = d;
            return dialog != nullptr;
        });
        if (!dialog) return false;
        // Filters are copied while the dialog still exists, before it is answered.
        if (filters) *filters = dialog->nameFilters();
        if (path.isEmpty()) {
            // Rejecting plays a cancelled picker; the helper still returns true, since a dialog
            // was found.
            dialog->reject();
            return true;
        }
        // The path is put into the dialog's file-name field as if typed.
        dialog->findChild<QLineEdit*>(u"fileNameEdit"_s)->setText(path);
        // QFileDialog does not expose accept publicly. Called through QDialog, it still dispatches
        // to the file dialog's own accept, which takes the typed name.
        static_cast<QDialog*>(dialog)->accept();
        return true;
    }

    PrivacySettings* privacy = nullptr;
    // Deleted with the fixture, along with every file writeFile made in it.
    QTemporaryDir folder;
    // One user turn and one assistant turn; the imports below store it as one thread.
    static inline const QByteArray kTranscript = "User: How tall is Kilimanjaro?\nAssistant: About 5,895 metres.\n";
};

// What the data dialogs say about where the data goes matches this build: the export is a file saved where the
// user chooses, and everything stays on this computer; no mailed link, cloud storage or encryption at rest.
TEST_F(PrivacySettingsTest, DataDialogsClaimOnlyWhatThisBuildDoes) {
    // Each dialog is built unparented and owned by a unique_ptr, so it is deleted at the end of
    // its loop turn without ever being shown.
    const std::pair<const char*, std::function<QWidget*()>> dialogs[] = {
        {"data protection", [] { return new DataProtectionModal(false, false); }},
        {"export", [] { return new ExportDataModal(false, false); }}};
    for (const auto& [name, make] : dialogs) {
        std::unique_ptr<QWidget> dialog(make());
        QStringList texts;
        for (const QLabel* label : dialog->findChildren<QLabel*>()) texts << label->text();
        const QString all = texts.join(u'\n');
        // Every dialog must say the data stays on this computer, and no label may mention any
        // listed word, matched without regard to case.
        EXPECT_TRUE(all.contains(u"this computer"_s)) << name;
        for (const QString& claim : {u"AES"_s, u"encrypt"_s, u"Cloud infrastructure"_s, u"Firebase"_s, u"email"_s, u"down-link"_s,
                                     u"expires"_s, u"sandbox"_s})
            EXPECT_FALSE(all.contains(claim, Qt::CaseInsensitive)) << name << " claims " << claim.toStdString();
    }
}

TEST_F(PrivacySettingsTest, SwitchesWriteOnlyTheirKeyAndTheSheetOpensWithTheLastChoice) {
    start();
    // Absent keys: improving off, both memory switches on.
    auto* improve = privacy->findChild<SettingsSwitch*>(u"improveAISwitch"_s);
    // improveAI reads off when absent from the profile; the click writes true.
    EXPECT_FALSE(improve->isChecked());
    click(improve);
    ASSERT_TRUE(spinUntil([&] { return profile().value(u"improveAI"_s).toBool(); }));
    // The write touches only improveAI; no updatedAt appears.
    EXPECT_FALSE(profile().contains(u"updatedAt"_s));

    MemoryPreferencesModal* sheet = openMemorySheet();
    ASSERT_NE(sheet, nullptr);
    auto* search = sheet->findChild<SettingsSwitch*>(u"searchReferenceChatsSwitch"_s);
    auto* remember = sheet->findChild<SettingsSwitch*>(u"rememberChatsSwitch"_s);
    // Both memory switches default to on when their keys are absent.
    EXPECT_TRUE(search->isChecked());
    EXPECT_TRUE(remember->isChecked());
    click(remember);
    // Waits for the key to appear, then checks that it was written false rather than merely
    // present.
    ASSERT_TRUE(spinUntil([&] { return profile().contains(u"rememberChats"_s); }));
    EXPECT_FALSE(profile().value(u"rememberChats"_s).toBool());
    EXPECT_FALSE(profile().contains(u"updatedAt"_s));
    QPointer<MemoryPreferencesModal> first(sheet);
    click(sheet->findChild<QPushButton*>(u"doneButton"_s));
    // Advancing by the dialog duration lets the closing animation end and the sheet be deleted.
    clock.advance(ModalService::kDialogMs);
    ASSERT_TRUE(spinUntil([&] { return !first; }));

    // Reopened from the same page: the switch shows what was just chosen, not the page's old copy.
    sheet = openMemorySheet();
    ASSERT_NE(sheet, nullptr);
    // A second sheet from the same page shows rememberChats off, the value just written.
    EXPECT_FALSE(sheet->findChild<SettingsSwitch*>(u"rememberChatsSwitch"_s)->isChecked());
    EXPECT_TRUE(sheet->findChild<SettingsSwitch*>(u"searchReferenceChatsSwitch"_s)->isChecked());
}

TEST_F(PrivacySettingsTest, AFailedMemoryWriteIsShown) {
    start();
    MemoryPreferencesModal* sheet = openMemorySheet();
    ASSERT_NE(sheet, nullptr);
    // With the store down, the switch's write fails and must surface as a toast.
    takeStoreDown();
    click(sheet->findChild<SettingsSwitch*>(u"searchReferenceChatsSwitch"_s));
    EXPECT_TRUE(spinUntil([&] { return !toastText().isEmpty(); }));
}

TEST_F(PrivacySettingsTest, MemoryImportStoresTheConversationsBeforeItReportsSuccess) {
    start();
    MemoryPreferencesModal* sheet = openMemorySheet();
    ASSERT_NE(sheet, nullptr);
    click(sheet->findChild<QPushButton*>(u"startImportButton"_s));
    // startImportButton moves the sheet to the provider list synchronously; no spin is needed.
    ASSERT_EQ(sheet->view(), MemoryPreferencesModal::View::Providers);

    // A cancelled picker stays with the providers and sends nothing.
    click(sheet->findChild<QWidget*>(u"providerCard_claude"_s));
    // Cancelling the picker sends nothing and leaves the sheet on Providers.
    ASSERT_TRUE(answerFileDialog({}));
    spin(50);
    EXPECT_EQ(sheet->view(), MemoryPreferencesModal::View::Providers);

    click(sheet->findChild<QWidget*>(u"providerCard_claude"_s));
    ASSERT_TRUE(answerFileDialog(writeFile(u"mountains.txt"_s, kTranscript)));
    // currentStep reaching the number of steps marks every import step done. The thread must
    // already be stored by then, while the sheet still shows Importing.
    ASSERT_TRUE(spinUntil([&] { return sheet->currentStep() == MemoryPreferencesModal::steps().size(); }));
    EXPECT_EQ(threadTitles().size(), 1) << "the conversations are stored before any success";
    EXPECT_EQ(sheet->view(), MemoryPreferencesModal::View::Importing);
    // 500 ms of test clock carries the sheet from Importing to Success.
    clock.advance(500);
    ASSERT_TRUE(spinUntil([&] { return sheet->view() == MemoryPreferencesModal::View::Success; }));
    // The claude card is shown as "Anthropic Claude" in the sheet and stored as importedFrom
    // "claude".
    EXPECT_EQ(sheet->provider(), u"Anthropic Claude"_s);
    ASSERT_EQ(threads().size(), 1);
    EXPECT_EQ(threads().first().data.value(u"importedFrom"_s).toString(), u"claude"_s);
    EXPECT_TRUE(sheet->findChild<QLabel*>(u"importSuccessText"_s)->text().contains(u"Anthropic Claude"_s));

    click(sheet->findChild<QPushButton*>(u"finishButton"_s));
    // Finish returns to Main at once and clears the provider.
    EXPECT_EQ(sheet->view(), MemoryPreferencesModal::View::Main);
    EXPECT_TRUE(sheet->provider().isEmpty());
}

TEST_F(PrivacySettingsTest, AFileTheBackendCannotReadEndsWithTheProvidersAndAnError) {
    start();
    MemoryPreferencesModal* sheet = openMemorySheet();
    ASSERT_NE(sheet, nullptr);
    click(sheet->findChild<QPushButton*>(u"startImportButton"_s));
    click(sheet->findChild<QWidget*>(u"providerCard_chatgpt"_s));
    // Plain notes with no conversation in them: the backend cannot read them, so a toast appears.
    ASSERT_TRUE(answerFileDialog(writeFile(u"notes.txt"_s, "shopping list: eggs, milk")));
    ASSERT_TRUE(spinUntil([&] { return !toastText().isEmpty(); }));
    // After the error and 1000 ms of clock, the sheet is back on Providers and nothing has been
    // stored.
    clock.advance(1000);
    spin(50);
    EXPECT_EQ(sheet->view(), MemoryPreferencesModal::View::Providers);
    EXPECT_TRUE(threadTitles().isEmpty());
}

TEST_F(PrivacySettingsTest, ProviderZipExportsTurnIntoThreadsAndBadOnesShowNoSuccess) {
    start();
    MemoryPreferencesModal* sheet = openMemorySheet();
    ASSERT_NE(sheet, nullptr);
    click(sheet->findChild<QPushButton*>(u"startImportButton"_s));
    // The provider's export as it comes: a tree of messages in conversations.json among other files.
    const QByteArray conversations = R"([{"title": "Kilimanjaro", "create_time": 1700000000, "mapping": {
        "a": {"message": {"author": {"role": "user"}, "content": {"parts": ["How tall is it?"]}, "create_time": 1700000001}},
        "b": {"message": {"author": {"role": "assistant"}, "content": {"parts": ["About 5,895 m."]}, "create_time": 1700000002}}}}])";
    using settings_test::makeZip;
    struct Case {
        const char* name;
        QByteArray zip;
        bool stored;
    };
    // The good archive holds an unrelated chat.html next to conversations.json. Its one
    // conversation has a user node and an assistant node in its mapping and should become one
    // thread titled "Kilimanjaro".
    const QByteArray whole = makeZip({{u"chat.html"_s, "<html></html>", {}}, {u"conversations.json"_s, conversations, {}}});
    // Nine MiB of spaces is 9 × 1024 × 1024 = 9,437,184 bytes once unpacked, and the corrupt case
    // drops the archive's last 30 bytes. Failing cases leave the sheet on Providers, ready for the
    // next card click; the stored case ends on Success, so it runs last.
    const Case cases[] = {
        // Unpacks to more than the backend takes: refused before anything is sent.
        {"overLarge", makeZip({{u"conversations.json"_s, QByteArray(9 * 1024 * 1024, ' '), {}}}), false},
        {"corrupt", whole.left(whole.size() - 30), false},
        {"export", whole, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case's toast goes first, so each case's error is its own.
        clock.advance(ToastService::kDurationMs + 2 * ToastService::kEntryMs);
        ASSERT_TRUE(spinUntil([&] { return toastText().isEmpty(); }));
        QStringList filters;
        click(sheet->findChild<QWidget*>(u"providerCard_chatgpt"_s));
        ASSERT_TRUE(answerFileDialog(writeFile(QString::fromLatin1(c.name) + u".zip"_s, c.zip), &filters));
        // The ChatGPT card's first name filter offers ZIP archives.
        EXPECT_TRUE(filters.first().contains(u"*.zip"_s)) << filters.join(u';').toStdString();
        if (!c.stored) {
            ASSERT_TRUE(spinUntil([&] { return !toastText().isEmpty(); }));
            // As with an unreadable text file, the sheet returns to Providers once the clock
            // moves, and nothing is stored.
            clock.advance(1000);
            spin(50);
            EXPECT_EQ(sheet->view(), MemoryPreferencesModal::View::Providers);
            EXPECT_TRUE(threadTitles().isEmpty());
            continue;
        }
        ASSERT_TRUE(spinUntil([&] { return sheet->currentStep() == MemoryPreferencesModal::steps().size(); }));
        clock.advance(500);
        ASSERT_TRUE(spinUntil([&] { return sheet->view() == MemoryPreferencesModal::View::Success; }));
        EXPECT_EQ(threadTitles(), QStringList{u"Kilimanjaro"_s});
        EXPECT_EQ(threads().first().data.value(u"importedFrom"_s).toString(), u"chatgpt"_s);
    }
    // Only the card that offers ZIP lists it.
    click(sheet->findChild<QPushButton*>(u"finishButton"_s));
    // Finish goes back to Main, so the import is started again to reach the provider cards. The
    // Claude card's filters, read from a cancelled dialog, must not mention zip.
    click(sheet->findChild<QPushButton*>(u"startImportButton"_s));
    QStringList filters;
    click(sheet->findChild<QWidget*>(u"providerCard_claude"_s));
    ASSERT_TRUE(answerFileDialog({}, &filters));
    EXPECT_FALSE(filters.join(u';').contains(u"zip"_s));
}

TEST_F(PrivacySettingsTest, ExportWithACancelledSaveDialogLandsInDownloadsAndParses) {
    // The export falls back to the platform's Downloads folder, created here in case it does not
    // exist yet.
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    ASSERT_TRUE(QDir().mkpath(downloads));
    start();
    // One thread owned by the member and listing them, so the export has stored content to
    // include.
    putDocument(u"users/"_s + uid + u"/threads/t1"_s,
                {{u"id"_s, u"t1"_s}, {u"userId"_s, uid}, {u"title"_s, u"Kilimanjaro"_s}, {u"members"_s, QVariantList{uid}}});
    click(privacy->findChild<QPushButton*>(u"exportDataButton"_s));
    auto* dialog = waitFor<ExportDataModal>(u"ExportDataModal"_s);
    ASSERT_NE(dialog, nullptr);
    click(dialog->findChild<QPushButton*>(u"exportButton"_s));
    // The click starts compiling synchronously; two 300 ms advances pass the compile steps before
    // the save dialog appears.
    EXPECT_EQ(dialog->view(), ExportDataModal::View::Compiling);
    clock.advance(300);
    clock.advance(300);
    // Cancelling the save dialog does not abort the export: the file is written to Downloads
    // instead.
    ASSERT_TRUE(answerFileDialog({}));
    ASSERT_TRUE(spinUntil([&] { return dialog->savedPath().has_value(); }));
    // Another 300 ms moves the dialog to Success.
    clock.advance(300);
    ASSERT_TRUE(spinUntil([&] { return dialog->view() == ExportDataModal::View::Success; }));
    // The dialog closes round the short success view: no empty bands between its lines.
    auto* view = dialog->findChild<QWidget*>(u"success_view"_s);
    ASSERT_NE(view, nullptr);
    // The height the success view needs at its current width: heightForWidth where the view offers
    // it, otherwise the size hint.
    const auto needed = [view] { return view->hasHeightForWidth() ? view->heightForWidth(view->width()) : view->sizeHint().height(); };
    EXPECT_TRUE(spinUntil([&] {
        // Each poll moves the clock 50 ms so the dialog's resize can run; 2 pixels of slack allow
        // for rounding.
        clock.advance(50);
        return view->height() <= needed() + 2;
    })) << view->height() << " for " << needed();
    const QString path = *dialog->savedPath();
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(downloads).absoluteFilePath());
    EXPECT_TRUE(dialog->findChild<QLabel*>(u"savedPathText"_s)->text().contains(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The file must be JSON indented by two spaces and must name the stored thread. Its range is
    // all_time because no range chip was picked.
    EXPECT_TRUE(bytes.contains("\n  \"")) << "indented by two spaces";
    const QJsonObject payload = QJsonDocument::fromJson(bytes).object();
    EXPECT_EQ(payload.value(u"range"_s).toString(), u"all_time"_s);
    EXPECT_TRUE(bytes.contains("Kilimanjaro"));
    // The file sits in the real Downloads folder, so it is removed here.
    QFile::remove(path);
}

TEST_F(PrivacySettingsTest, CustomDatesUnfoldAndThePickerChangesOnlyWhatIsPicked) {
    start();
    click(privacy->findChild<QPushButton*>(u"exportDataButton"_s));
    auto* dialog = waitFor<ExportDataModal>(u"ExportDataModal"_s);
    ASSERT_NE(dialog, nullptr);
    auto* dates = dialog->findChild<QWidget*>(u"customDates"_s);
    // The date fields stay hidden until the custom chip is picked. They then fade in through a
    // graphics effect, which is removed once the 200 ms fade and a last 20 ms frame have run.
    EXPECT_FALSE(dates->isVisible());
    click(dialog->findChild<QWidget*>(u"rangeChip_custom"_s));
    EXPECT_TRUE(dates->isVisible());
    ASSERT_NE(dates->graphicsEffect(), nullptr) << "the dates fade in";
    clock.advance(200 + 20);   // the fade and its last frame
    ASSERT_TRUE(spinUntil([&] { return dates->graphicsEffect() == nullptr; }));

    auto* from = dialog->findChild<DateSelector*>(u"fromDate"_s);
    auto* to = dialog->findChild<DateSelector*>(u"toDate"_s);
    // Dates are shown month first: 2025-02-04 reads 02/04/2025, and 2025-03-15 later reads
    // 03/15/2025. The default To date is one year after From.
    EXPECT_EQ(from->shownText(), u"02/04/2025"_s);
    EXPECT_EQ(to->shownText(), u"02/04/2026"_s);
    const auto openPicker = [&] {
        click(from);
        return waitFor<DatePickerPanel>(u"datePicker"_s);
    };
    DatePickerPanel* picker = openPicker();
    ASSERT_NE(picker, nullptr);
    // The picker is a child panel, not a window. It opens on the field's date and is limited to
    // 2020-01-01 through 2030-01-01.
    EXPECT_FALSE(picker->isWindow()) << "the picker is one of our panels, not a window of its own";
    EXPECT_EQ(picker->calendar()->selectedDate(), QDate(2025, 2, 4));
    EXPECT_EQ(picker->calendar()->minimumDate(), QDate(2020, 1, 1));
    EXPECT_EQ(picker->calendar()->maximumDate(), QDate(2030, 1, 1));
    // Cancelled: the date stays.
    QPointer<DatePickerPanel> first(picker);
    // A day picked before cancelling is dropped; the picker closes after the dialog duration plus
    // one frame.
    picker->calendar()->setSelectedDate(QDate(2025, 3, 15));
    click(picker->findChild<QPushButton*>(u"cancelDateButton"_s));
    clock.advance(ModalService::kDialogMs + 20);
    ASSERT_TRUE(spinUntil([&] { return !first; }));
    spin(50);
    EXPECT_EQ(from->date(), QDate(2025, 2, 4));

    picker = openPicker();
    ASSERT_NE(picker, nullptr);
    // Confirming a day changes only the From field; To keeps its date.
    picker->calendar()->setSelectedDate(QDate(2025, 3, 15));
    click(picker->findChild<QPushButton*>(u"selectDateButton"_s));
    clock.advance(ModalService::kDialogMs + 20);
    ASSERT_TRUE(spinUntil([&] { return from->date() == QDate(2025, 3, 15); }));
    EXPECT_EQ(from->shownText(), u"03/15/2025"_s);
    EXPECT_EQ(to->date(), QDate(2026, 2, 4)) << "only the tapped field changes";
    spin(50);

    // The export asks for the picked day.
    const QString path = folder.filePath(u"custom.json"_s);
    click(dialog->findChild<QPushButton*>(u"exportButton"_s));
    clock.advance(300);
    clock.advance(300);
    ASSERT_TRUE(answerFileDialog(path));
    ASSERT_TRUE(spinUntil([&] { return dialog->savedPath().has_value(); }));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject payload = QJsonDocument::fromJson(file.readAll()).object();
    // The payload carries the custom range and a From value at local midnight of the picked day.
    EXPECT_EQ(payload.value(u"range"_s).toString(), u"custom"_s);
    EXPECT_TRUE(payload.value(u"from"_s).toString().startsWith(u"2025-03-15T00:00:00"_s)) << payload.value(u"from"_s).toString().toStdString();
}

TEST_F(PrivacySettingsTest, CustomRangeSendsLocalMidnights) {
    // The defaults as the backend receives them: no zone, milliseconds, midnight.
    EXPECT_EQ(ExportDataModal::dateArgument(QDate(2025, 2, 4)), u"2025-02-04T00:00:00.000"_s);
    const std::pair<const char*, const char*> table[] = {
        {"all", "all_time"}, {"30days", "thirty_days"}, {"90days", "ninety_days"}, {"custom", "custom"}};
    // rangeValue maps each range chip id to the value sent to the backend.
    for (const auto& [range, sent] : table) EXPECT_EQ(ExportDataModal::rangeValue(QString::fromLatin1(range)), QString::fromLatin1(sent));
    // 1536 bytes is 1536 / 1024 = 1.5 KB.
    EXPECT_EQ(ImportDataModal::sizeText(1536), u"1.5 KB"_s);
}

TEST_F(PrivacySettingsTest, ImportDialogStoresTheFileAndKeepsItChosenOnFailure) {
    start();
    click(privacy->findChild<QPushButton*>(u"importDataButton"_s));
    auto* dialog = waitFor<ImportDataModal>(u"ImportDataModal"_s);
    ASSERT_NE(dialog, nullptr);
    auto* import = dialog->findChild<QPushButton*>(u"importButton"_s);
    // Import stays disabled until a file is chosen.
    EXPECT_FALSE(import->isEnabled());

    // A file the backend refuses: the error, and the dialog stays with the file chosen.
    click(dialog->findChild<QPushButton*>(u"dropZone"_s));
    // JSON with no conversation data: the dialog takes the file, but the backend refuses it.
    ASSERT_TRUE(answerFileDialog(writeFile(u"bad.json"_s, "{\"nothing\": 1}")));
    ASSERT_TRUE(spinUntil([&] { return dialog->chosenPath().has_value(); }));
    click(import);
    ASSERT_TRUE(spinUntil([&] { return !toastText().isEmpty(); }));
    ASSERT_TRUE(spinUntil([&] { return !dialog->isImporting(); }));
    // After the failure, the chosen path is kept and nothing is stored.
    EXPECT_TRUE(dialog->chosenPath().has_value());
    EXPECT_TRUE(threadTitles().isEmpty());

    click(dialog->findChild<QPushButton*>(u"dropZone"_s));
    ASSERT_TRUE(answerFileDialog(writeFile(u"chat.txt"_s, kTranscript)));
    ASSERT_TRUE(spinUntil([&] { return dialog->chosenPath() && dialog->chosenPath()->endsWith(u"chat.txt"_s); }));
    QPointer<ImportDataModal> alive(dialog);
    click(import);
    // isImporting is true straight after the click, before any spin, so the import starts
    // synchronously.
    ASSERT_TRUE(dialog->isImporting());
    auto* ring = import->findChild<kit::ProgressRing*>(u"busyRing"_s);
    ASSERT_NE(ring, nullptr);
    // While busy, the button shows the ring in place of its text.
    EXPECT_TRUE(ring->isVisible()) << "a turning ring while the import runs";
    EXPECT_TRUE(import->text().isEmpty());
    // The dialog closes after the success toast plus the dialog duration, with one thread stored.
    ASSERT_TRUE(spinUntil([&] { return toastText() == u"Data imported successfully"_s; }));
    clock.advance(ModalService::kDialogMs);
    ASSERT_TRUE(spinUntil([&] { return !alive; }));
    EXPECT_EQ(threadTitles().size(), 1);
}

}  // namespace
