// The composer on the platform's bridges: the add menu opened and closed each way, the picture and
// document pickers through their plugins (a scripted dialog answer), the tiles with their upload
// progress and cancel, and the tools that open a picker. The uploads and the sign-in are the
// conversation screen's test backend over the embedded document store.
#include "app/providers/providers.h"
#include "app/services/toast_service.h"
#include "components/chat/attachment_tile.h"
#include "components/chat/chat_import.h"
#include "components/chat/chat_text_field.h"
#include "components/chat/chat_texts.h"
#include "components/chat/custom_chat_box.h"
#include "engine/abi_messenger.h"
#include "engine/engine.h"
#include "engine/plugin_registry.h"
#include "kit/async/clock.h"
#include "kit/overlay/modal_route.h"
#include "kit/state/provider_container.h"
#include "kit/widgets/text_controller.h"
#include "plugins/clipboard/host/clipboard_plugin.h"
#include "plugins/clipboard/protocol.h"
#include "plugins/file_selector/host/file_selector_plugin.h"
#include "plugins/file_selector/protocol.h"
#include "plugins/image_picker/host/image_picker_plugin.h"
#include "plugins/image_picker/protocol.h"
#include "tests/app/core/app_test_support.h"
#include "tests/app/pages/chat/chat_test_backend.h"
#include "tests/support/await.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QCameraDevice>
#include <QMediaDevices>
#include <QMimeData>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using test_support::spinUntil;

namespace {

// The uid every test signs in as. The storage-path pattern in the document upload test expects it
// as the second segment.
const QString kMe = u"u1"_s;

// Wires a real engine and plugin registry with the picture, file and clipboard plugins, and points
// the app's auth source and uploader at the test backend. _engine is declared before _app and
// _registry, which are built from it, and container before scope, which takes its address.
class ComposerPlatform : public ::testing::Test {
protected:
    ComposerPlatform() : _app(_engine.api()), _registry(_engine.messenger(), nullptr), scope(&container) {
        engine::setAppMessenger(&_app);
        plugins::image_picker::ImagePickerPlugin::registerWithRegistrar(
            _registry.registrarForPlugin(QString::fromLatin1(plugins::image_picker::kRegistrarName)));
        plugins::file_selector::FileSelectorPlugin::registerWithRegistrar(
            _registry.registrarForPlugin(QString::fromLatin1(plugins::file_selector::kRegistrarName)));
        plugins::clipboard::ClipboardPlugin::registerWithRegistrar(
            _registry.registrarForPlugin(QString::fromLatin1(plugins::clipboard::kRegistrarName)));
        setAuthStateSource(&backend.auth());
        setChatUploader(&backend);
    }
    // Any file dialog still open is rejected first, so a test that stopped mid-pick leaves no
    // modal dialog behind. The root view, and the composer under it, is deleted while the uploader
    // and auth source it uses are still set.
    ~ComposerPlatform() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w)) d->reject();
        delete root;
        setChatUploader(nullptr);
        setAuthStateSource(nullptr);
        engine::setAppMessenger(nullptr);
    }
    void SetUp() override {
        backend.auth().signIn(kMe);
        // TestAuth delivers the current user only on a later event-loop turn, so the provider is
        // touched here and then waited on until it holds a value, before any composer opens.
        authStateProvider();
        ASSERT_TRUE(spinUntil([&] { return authStateProvider().value().hasValue(); }));
    }
    // The composer is a 240-px-high strip 20 px in from the sides, ending 20 px above the bottom;
    // the default 1000×800 size puts it at (20, 540), 960 wide. The send callback keeps the last
    // text and files and counts the sends.
    void open(QSize size = QSize(1000, 800)) {
        root = new testsupport::RootView(size);
        box = new CustomChatBox(&controller, false, false, &intent,
                                [this](const QString& t, const std::optional<QString>&, const QStringList& f) {
                                    sentText = t;
                                    sentFiles = f;
                                    ++sends;
                                },
                                false, root);
        box->setGeometry(20, size.height() - 260, size.width() - 40, 240);
        root->show();
    }
    // The modal route exists as a child of root only while the menu is open; after a close, the
    // tests expect nullptr here.
    kit::ModalRoute* route() const { return root->findChild<kit::ModalRoute*>(); }
    // Opens the add menu with the add button, as a user does.
    ChatImport* openMenu() {
        QTest::mouseClick(box->addButton(), Qt::LeftButton);
        settle();
        return root->findChild<ChatImport*>();
    }
    // The manual clock is advanced by ms so timed transitions complete, then three rounds of event
    // processing let work queued by them run. A ms of 0 only flushes events.
    void settle(int ms = 400) {
        clock.advance(ms);
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    // The last visible QFileDialog among the top-level widgets is kept. If spinUntil gives up,
    // nullptr comes back.
    static QFileDialog* waitForDialog() {
        QFileDialog* found = nullptr;
        (void)spinUntil([&] {   // the caller checks what it got
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) found = d;
            return found != nullptr;
        });
        return found;
    }
    // Plays the user in the dialog: chooses names in the test folder, or cancels when there are none.
    void answer(QFileDialog* dialog, const QStringList& names) {
        if (names.isEmpty()) {
            dialog->reject();
            return;
        }
        // Several names are each quoted and joined with spaces, so {"kite.png", "sea view.png"} is
        // typed as "kite.png" "sea view.png" and the space inside a name is not read as a
        // separator. A single name is typed bare.
        dialog->setDirectory(folder.path());
        QStringList quoted;
        for (const QString& n : names) quoted << u'"' + n + u'"';
        dialog->findChild<QLineEdit*>(u"fileNameEdit"_s)->setText(names.size() == 1 ? names.first() : quoted.join(u' '));
        static_cast<QDialog*>(dialog)->accept();
    }
    QString makeFile(const QString& name, bool picture = false) {
        const QString path = folder.filePath(name);
        // QImage::save picks the format from the file's suffix, so a .png name gives a real 64×48
        // PNG. Otherwise the file holds five bytes of text.
        if (picture) {
            QImage image(QSize(64, 48), QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            EXPECT_TRUE(image.save(path));
        } else {
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("notes");
        }
        return path;
    }
    // The tiles on screen, left to right (tiles of an earlier layout are let go first).
    QList<AttachmentTile*> tiles() const {
        // Deferred deletes are flushed first, so tiles dropped by a re-layout are not counted. The
        // remaining tiles are ordered by objectName.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QList<AttachmentTile*> shown = box->findChildren<AttachmentTile*>();
        std::sort(shown.begin(), shown.end(), [](auto* a, auto* b) { return a->objectName() < b->objectName(); });
        return shown;
    }
    int row(ChatImport* menu, const char* key) const {
        // The menu row of the label translated from key, or -1 when the menu does not offer it.
        return int(menu->labels().indexOf(chatText(menu, QString::fromLatin1(key))));
    }

    engine::Engine _engine;
    engine::AbiMessenger _app;
    engine::BasicPluginRegistry _registry;
    kit::ScopedManualClock clock;
    kit::ProviderContainer container;
    kit::ProviderScope scope;
    chat_test::ChatTestBackend backend;
    QTemporaryDir folder;
    testsupport::RootView* root = nullptr;
    kit::TextController controller;
    IntentNotifier intent{std::nullopt};
    CustomChatBox* box = nullptr;
    QString sentText;
    QStringList sentFiles;
    int sends = 0;
};

}  // namespace

// Closing the add menu in any way leaves the composer working (it used to end the program).
enum class CloseBy { Escape, TapOutside, ChoosingAnEntry };
struct CloseCase {
    const char* name;
    CloseBy how;
    QSize window;
};
class PlusMenuClose : public ComposerPlatform, public ::testing::WithParamInterface<CloseCase> {};

// Each close path runs twice, so the second round checks that the menu opens and closes again
// after the first close. In the entry case, the files entry is chosen and its dialog is cancelled.
// After both rounds, typing and Return must send exactly once.
TEST_P(PlusMenuClose, TheMenuClosesAndTheComposerGoesOn) {
    open(GetParam().window);
    for (int round = 0; round < 2; ++round) {  // a second opening after the first closing
        ChatImport* menu = openMenu();
        ASSERT_NE(menu, nullptr);
        ASSERT_NE(route(), nullptr);
        switch (GetParam().how) {
        case CloseBy::Escape: QTest::keyClick(route(), Qt::Key_Escape); break;
        // The click lands at (5, 5) in the route's own coordinates.
        case CloseBy::TapOutside: QTest::mouseClick(route(), Qt::LeftButton, {}, QPoint(5, 5)); break;
        case CloseBy::ChoosingAnEntry: {
            const int files = row(menu, "add_files");
            ASSERT_GE(files, 0);
            menu->trigger(files);
            QFileDialog* dialog = waitForDialog();
            ASSERT_NE(dialog, nullptr);
            answer(dialog, {});
            break;
        }
        }
        settle();
        settle();
        EXPECT_EQ(route(), nullptr);
    }
    // Still alive and still sending.
    QTest::keyClicks(box->textField(), u"still here"_s);
    QTest::keyClick(box->textField(), Qt::Key_Return);
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(sentText, u"still here"_s);
}

// The case names become the test names. The entry case is run only in the wide window.
INSTANTIATE_TEST_SUITE_P(Ways, PlusMenuClose,
                         ::testing::Values(CloseCase{"escape_wide", CloseBy::Escape, {1000, 800}},
                                           CloseCase{"tap_outside_wide", CloseBy::TapOutside, {1000, 800}},
                                           CloseCase{"entry_wide", CloseBy::ChoosingAnEntry, {1000, 800}},
                                           CloseCase{"escape_narrow", CloseBy::Escape, {480, 800}},
                                           CloseCase{"tap_outside_narrow", CloseBy::TapOutside, {480, 800}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Ctrl+V in every state of the clipboard pastes what it holds or nothing; an empty clipboard, or one
// whose owner has quit (formats offered, no data behind them), used to end the program.
enum class Holds { Text, Picture, Both, Nothing, OwnerGone };
// Counts the reads of its data: the key press itself must not read the platform clipboard (with the
// X11 clipboard that synchronous read is what crashed); the clipboard bridge reads it afterwards.
class CountingMime : public QMimeData {
public:
    // Counted from a const override, hence mutable.
    mutable int reads = 0;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override {
        ++reads;
        return QMimeData::retrieveData(mimeType, type);
    }
};
struct PasteCase {
    const char* name;
    Holds holds;
    QString text;        // the field after "a " was typed and Ctrl+V pressed
    int pictures;        // attachments added
};
// Makes gtest print a failing case by its name instead of by its bytes.
void PrintTo(const PasteCase& c, std::ostream* os) { *os << c.name; }
class ClipboardPaste : public ComposerPlatform, public ::testing::WithParamInterface<PasteCase> {};

TEST_P(ClipboardPaste, CtrlVPastesWhatTheClipboardHolds) {
    const PasteCase& c = GetParam();
    QImage picture(QSize(8, 6), QImage::Format_RGB32);
    picture.fill(Qt::darkMagenta);
    // The clipboard takes ownership of the mime data and may delete it when it is cleared or
    // replaced. The QPointer tells whether the read count can still be looked at.
    auto* mime = new CountingMime;
    QPointer<CountingMime> held = mime;
    switch (c.holds) {
    case Holds::Text: mime->setText(u"pasted words"_s); break;
    case Holds::Picture: mime->setImageData(picture); break;
    case Holds::Both:
        mime->setText(u"pasted words"_s);
        mime->setImageData(picture);
        break;
    case Holds::Nothing: break;
    case Holds::OwnerGone:
        // Formats are offered with empty data behind them.
        mime->setData(u"text/plain"_s, QByteArray());
        mime->setData(u"image/png"_s, QByteArray());
        break;
    }
    QGuiApplication::clipboard()->setMimeData(mime);
    // Set, then cleared, so the clipboard ends up holding nothing.
    if (c.holds == Holds::Nothing) QGuiApplication::clipboard()->clear();
    open();
    QTest::keyClicks(box->textField(), u"a "_s);
    QTest::keyClick(box->textField(), Qt::Key_V, Qt::ControlModifier);
    if (held) {
        EXPECT_EQ(held->reads, 0) << "the key press read the clipboard itself";
    }
    const QString expected = c.text;
    // The bridge pastes after the key press, so the test spins until both the field text and the
    // attachment count match the case.
    EXPECT_TRUE(spinUntil([&] { return controller.text() == expected && int(box->attachments().size()) == c.pictures; }))
        << controller.text().toStdString() << " / " << box->attachments().size();
    settle();
    EXPECT_EQ(controller.text(), expected);
    ASSERT_EQ(int(box->attachments().size()), c.pictures);
    if (c.pictures) {
        // A pasted picture has no file name of its own, so it gets the pasted_image_ prefix.
        EXPECT_TRUE(box->attachments()[0].name.startsWith(u"pasted_image_"_s));
    }
    // The composer goes on: typing still works.
    QTest::keyClicks(box->textField(), u"!"_s);
    EXPECT_EQ(controller.text(), expected + u'!');
}

// Each row gives the field text after "a " and Ctrl+V, and the number of attachments. For example,
// TextAndPicture expects the words pasted and one picture added.
INSTANTIATE_TEST_SUITE_P(States, ClipboardPaste,
                         ::testing::Values(PasteCase{"Text", Holds::Text, u"a pasted words"_s, 0},
                                           PasteCase{"Picture", Holds::Picture, u"a "_s, 1},
                                           PasteCase{"TextAndPicture", Holds::Both, u"a pasted words"_s, 1},
                                           PasteCase{"Empty", Holds::Nothing, u"a "_s, 0},
                                           PasteCase{"OwnerGone", Holds::OwnerGone, u"a "_s, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The camera entry is offered only where the platform lists a camera (a machine without one got an
// entry that closed the menu and did nothing).
TEST_F(ComposerPlatform, TheCameraEntryIsOfferedOnlyWithACamera) {
    open();
    ChatImport* menu = openMenu();
    ASSERT_TRUE(menu);
    // The entries may arrive after the menu opens, so the test waits for the files entry before
    // looking for the others.
    ASSERT_TRUE(spinUntil([&] { return menu->labels().contains(chatText(menu, u"add_files"_s)); }));
    const bool camera = !QMediaDevices::videoInputs().isEmpty();
    // Whether the camera entry is shown must match whether the platform lists any video input. The
    // photos entry is required either way.
    EXPECT_EQ(row(menu, "take_photo_camera") >= 0, camera);
    EXPECT_GE(row(menu, "add_photos"), 0);
}

TEST_F(ComposerPlatform, TheDragHandleBelongsToTheNarrowSheetOnly) {
    for (const QSize size : {QSize(1000, 800), QSize(480, 800)}) {
        open(size);
        ChatImport* menu = openMenu();
        ASSERT_NE(menu, nullptr);
        QWidget* handle = menu->findChild<QWidget*>(u"dragHandle"_s);
        ASSERT_NE(handle, nullptr);
        // The handle shows only below 840 px: visible at 480, hidden at 1000. root is deleted
        // after each size, so the next open starts from nothing.
        EXPECT_EQ(handle->isVisible(), size.width() < 840) << size.width();
        QTest::keyClick(route(), Qt::Key_Escape);
        settle();
        settle();
        delete root;
        root = nullptr;
    }
}

TEST_F(ComposerPlatform, AddFilesUploadsEachPickedDocumentWithProgressAndCancel) {
    makeFile(u"report.pdf"_s);
    makeFile(u"notes.txt"_s);
    open();
    ChatImport* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    menu->trigger(row(menu, "add_files"));
    QFileDialog* dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    // The document picker opens in ExistingFiles mode.
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);  // several at once, any type
    answer(dialog, {u"report.pdf"_s, u"notes.txt"_s});
    ASSERT_TRUE(spinUntil([&] { return box->attachments().size() == 2; }));
    settle();
    QStringList names;
    for (const auto& a : box->attachments()) {
        names << a.name;
        EXPECT_TRUE(a.isDoc);
        EXPECT_FALSE(a.isDone);
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{u"notes.txt"_s, u"report.pdf"_s}));
    ASSERT_EQ(backend.uploads.size(), 2u);
    // The expected path is uploads/u1/, a 36-character id of hex digits and dashes, an underscore,
    // then the picked name.
    const QRegularExpression storage(u"^uploads/u1/[0-9a-f-]{36}_(report\\.pdf|notes\\.txt)$"_s);
    for (const auto& u : backend.uploads) EXPECT_TRUE(storage.match(u->storagePath).hasMatch()) << u->storagePath.toStdString();
    ASSERT_EQ(tiles().size(), 2);

    // Progress reaches the tile; a send waits for the uploads.
    backend.uploads[0]->step(30, 120);
    // 30 of 120 bytes is 25 percent, which both the attachment and its tile must show.
    settle(0);
    EXPECT_EQ(box->attachments()[0].progress, 25);
    EXPECT_EQ(tiles().value(0)->progress(), 25);
    // Return with an upload still running must not send; the composer shows the waiting toast
    // instead.
    QTest::keyClick(box->textField(), Qt::Key_Return);
    EXPECT_EQ(sends, 0);
    const QWidget* toast = ToastService::currentToast();
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->accessibleName(), u"Please wait for files to finish uploading."_s);

    // Removing the second tile cancels its upload; the first finishes and is sent by its address.
    Q_EMIT tiles().value(1)->removeRequested();
    settle(0);
    EXPECT_TRUE(backend.uploads[1]->cancelled);
    ASSERT_EQ(box->attachments().size(), 1);
    // The address passed to finish is what the send carries in place of the local file.
    backend.uploads[0]->finish(u"https://files.test/first"_s);
    settle(0);
    EXPECT_TRUE(box->attachments()[0].isDone);
    QTest::keyClick(box->textField(), Qt::Key_Return);
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(sentFiles, QStringList{u"https://files.test/first"_s});
}

TEST_F(ComposerPlatform, AddPhotosUploadsEachPictureUnderItsNameAndACancelAddsNothing) {
    makeFile(u"kite.png"_s, true);
    makeFile(u"sea view.png"_s, true);
    open();
    ChatImport* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    menu->trigger(row(menu, "add_photos"));
    QFileDialog* dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    // The picture picker's name filters include *.png.
    EXPECT_TRUE(dialog->nameFilters().join(u' ').contains(u"*.png"_s));
    answer(dialog, {u"kite.png"_s, u"sea view.png"_s});
    ASSERT_TRUE(spinUntil([&] { return box->attachments().size() == 2; }));
    for (const auto& a : box->attachments()) EXPECT_FALSE(a.isDoc);
    QStringList names{box->attachments()[0].name, box->attachments()[1].name};
    names.sort();
    EXPECT_EQ(names, (QStringList{u"kite.png"_s, u"sea view.png"_s}));

    menu = openMenu();
    ASSERT_NE(menu, nullptr);
    menu->trigger(row(menu, "add_photos"));
    dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    // The second pick is cancelled: the two attachments stay and no toast appears.
    answer(dialog, {});
    settle();
    EXPECT_EQ(box->attachments().size(), 2);
    EXPECT_EQ(ToastService::currentToast(), nullptr);
}

// A tool that needs a file opens its picker as soon as it is chosen.
struct ToolCase {
    const char* tool;
    bool pictures;  // the picture picker (else the document picker)
};
class ToolOpensPicker : public ComposerPlatform, public ::testing::WithParamInterface<ToolCase> {};

TEST_P(ToolOpensPicker, ThePickerOpensAndItsFileIsAttached) {
    makeFile(u"page.png"_s, true);
    open();
    // Setting the intent alone, with no menu opened, must bring up the picker.
    intent.set(QString::fromLatin1(GetParam().tool));
    QFileDialog* dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    // edit_image must use the picture picker, whose filters name *.png, and summarize_document the
    // document picker, whose filters do not.
    EXPECT_EQ(dialog->nameFilters().join(u' ').contains(u"*.png"_s), GetParam().pictures);
    answer(dialog, {u"page.png"_s});
    ASSERT_TRUE(spinUntil([&] { return box->attachments().size() == 1; }));
    EXPECT_EQ(box->attachments()[0].isDoc, !GetParam().pictures);
    // After the file is attached, the chosen tool is still the composer's selected intent.
    EXPECT_EQ(box->selectedIntent(), QString::fromLatin1(GetParam().tool));
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolOpensPicker,
                         ::testing::Values(ToolCase{"edit_image", true}, ToolCase{"summarize_document", false}),
                         [](const auto& info) { return std::string(info.param.tool); });

// The text field's right-click menu: Paste is offered for a picture alone and adds it (the text
// paste follows only when no picture was added), and the menu wears the app's look.
struct MenuPasteCase {
    const char* name;
    bool picture;
    QString text;          // on the clipboard beside the picture, if any
    bool pictureAdded;
    QString fieldAfter;
};
class MenuPaste : public ComposerPlatform, public ::testing::WithParamInterface<MenuPasteCase> {
protected:
    // Opens the field's context menu as a right click does, and finds its Paste entry.
    QMenu* openFieldMenu() {
        QWidget* viewport = box->textField()->viewport();
        const QPoint at(10, 10);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &event);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    // The Paste entry is found by the object name edit-paste, not by its label.
    static QAction* paste(QMenu* menu) {
        for (QAction* a : menu->actions())
            if (a->objectName() == u"edit-paste"_s) return a;
        return nullptr;
    }
};

TEST_P(MenuPaste, PasteTakesThePictureFirst) {
    const MenuPasteCase& c = GetParam();
    auto* mime = new QMimeData;
    if (c.picture) {
        QImage image(QSize(24, 16), QImage::Format_RGB32);
        image.fill(Qt::darkMagenta);
        mime->setImageData(image);
    }
    if (!c.text.isEmpty()) mime->setText(c.text);
    QGuiApplication::clipboard()->setMimeData(mime);
    open();
    QMenu* menu = openFieldMenu();
    ASSERT_NE(menu, nullptr);
    QAction* action = paste(menu);
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->isEnabled());
    action->trigger();
    menu->close();
    // When a picture goes in, it is named pasted_image_… with a .png suffix. When only text is
    // expected, the test waits for the field to fill.
    if (c.pictureAdded) {
        ASSERT_TRUE(spinUntil([&] { return box->attachments().size() == 1; }));
        EXPECT_TRUE(box->attachments()[0].name.startsWith(u"pasted_image_"_s));
        EXPECT_TRUE(box->attachments()[0].name.endsWith(u".png"_s));
    } else if (!c.fieldAfter.isEmpty()) {
        ASSERT_TRUE(spinUntil([&] { return !controller.text().isEmpty(); }));
    }
    settle();
    // With a picture added, the field stays empty even if the clipboard also held text.
    EXPECT_EQ(box->attachments().size(), c.pictureAdded ? 1 : 0);
    EXPECT_EQ(controller.text(), c.fieldAfter);
    // The clipboard is cleared so the next case starts without this one's data.
    QGuiApplication::clipboard()->clear();
}

INSTANTIATE_TEST_SUITE_P(Clipboards, MenuPaste,
                         ::testing::Values(MenuPasteCase{"picture_only", true, {}, true, {}},
                                           MenuPasteCase{"picture_and_text", true, u"caption"_s, true, {}},
                                           MenuPasteCase{"text_only", false, u"caption"_s, false, u"caption"_s},
                                           MenuPasteCase{"empty", false, {}, false, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Run in the light theme and then the dark one. Pixel (1, 1) must be transparent, because the
// panel's corner is rounded. A pixel near the bottom centre must be the theme's background: white
// in light, 0x0F172A in dark.
TEST_F(ComposerPlatform, TheFieldMenuIsARoundedPanelInTheThemesColours) {
    for (const bool dark : {false, true}) {
        root = new testsupport::RootView(QSize(1000, 800), dark);
        box = new CustomChatBox(&controller, false, dark, &intent, {}, false, root);
        box->setGeometry(20, 540, 960, 240);
        root->show();
        QWidget* viewport = box->textField()->viewport();
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), viewport->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(viewport, &event);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        const QImage shot = menu->grab().toImage();
        EXPECT_EQ(qAlpha(shot.pixel(1, 1)), 0) << "a rounded corner, not a square one";
        const QColor inside = shot.pixelColor(shot.width() / 2, shot.height() - 3);
        EXPECT_EQ(inside, dark ? QColor(0x0F172A) : QColor(Qt::white)) << inside.name().toStdString();
        menu->close();
        delete root;
        root = nullptr;
    }
}
