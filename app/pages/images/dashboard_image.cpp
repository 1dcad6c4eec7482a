/*
 * Builds the image studio page inside a width-capped scroll column and runs its work as detached
 * coroutines. Each coroutine checks kit::alive after every await, so a page destroyed mid-request
 * skips the rest. The composer's send callback and the style row's taps hold a QPointer and start
 * tasks only while the page exists. showEvent fetches the style catalogue once and the user's
 * pictures on every show. The fetched lists back the card rows index for index, so a tapped index
 * is looked up in _styleList or _imageList. _busy keeps one send at a time.
 */
#include "app/pages/images/dashboard_image.h"

#include "app/components/chat/chat_session.h"
#include "app/components/dashboard/dashboard_texts.h"
#include "app/components/dashboard/rotating_wheel.h"
#include "app/pages/images/card_row.h"
#include "app/pages/images/choose_image_template_modal.h"
#include "app/pages/images/studio_rules.h"
#include "app/utils/home_rules.h"
#include "app/services/analytics_service.h"
#include "app/services/auth_service.h"
#include "app/services/chat_service.h"
#include "app/services/image_service.h"
#include "app/services/toast_service.h"
#include "app/theme/app_theme.h"
#include "app/theme/responsive.h"
#include "kit/async/alive.h"
#include "kit/async/error.h"
#include "kit/async/task.h"
#include "kit/router/router.h"
#include "kit/widgets/scroll_column.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcImageStudio, "vornix.image_studio")

DashboardImage::DashboardImage(QWidget* parent) : QWidget(parent) {
    setObjectName(u"DashboardImage"_s);
    const kit::ScrollColumn frame = kit::makeScrollColumn(kMaxWidth);
    _scroll = frame.scroll;
    _pageLayout = frame.pageLayout;
    QWidget* column = frame.column;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_scroll);
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 8, 0, 0);
    col->setSpacing(16);
    _wheel = new RotatingWheel(column);
    col->addWidget(_wheel, 0, Qt::AlignHCenter);
    _heading = new QLabel(dashboardText(this, u"create_awesome_images"), column);
    _heading->setObjectName(u"studioHeading"_s);
    _heading->setAlignment(Qt::AlignCenter);
    _heading->setWordWrap(true);
    col->addWidget(_heading);
    // The callback captures a QPointer rather than this, so a send that arrives after the page is
    // gone starts nothing.
    QPointer<DashboardImage> self(this);
    _composer = new CustomChatBox(
        &_controller, false, AppTheme::isDark(), &_intent,
        [self](const QString& text, const std::optional<QString>& intent, const QStringList& files) {
            if (self) kit::detach(self->_handleSend(text, files, intent));
        },
        true, column);
    col->addWidget(_composer);
    // The gaps of 14 here and 12 for the user's pictures are the same gaps that studiorules counts
    // into kStyleStep and kImageStep.
    _styles = new CardRow(dashboardText(this, u"image_styles"), 14, column);
    _styles->setObjectName(u"ImageStyles"_s);
    // Both rows stay hidden until a load gives them at least one card.
    _styles->hide();
    col->addWidget(_styles);
    _mine = new CardRow(dashboardText(this, u"my_images"), 12, column);
    _mine->setObjectName(u"MyImage"_s);
    _mine->hide();
    col->addWidget(_mine);
    connect(_styles, &CardRow::tapped, this, [self](int index) {
        if (self) kit::detach(self->_chooseStyle(index));
    });
    connect(_mine, &CardRow::tapped, this, &DashboardImage::openImage);
    // applyWidth runs before applyTheme. Because _wide starts at -1, this first call always sets
    // the margins and heading font, whatever the width.
    applyWidth();
    applyTheme();
}

DashboardImage::~DashboardImage() = default;

void DashboardImage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The catalogue once; the pictures at every visit, so a picture made meanwhile is there.
    if (!_stylesLoaded) {
        // The flag is set before the fetch starts, so another show during the fetch starts no
        // second one. A failed fetch is not retried on later shows.
        _stylesLoaded = true;
        kit::detach(loadStyles());
    }
    kit::detach(loadImages());
}

QCoro::Task<> DashboardImage::loadStyles() {
    auto alive = kit::alive(this);
    try {
        const QList<ImageStyle> styles = co_await ImageService::getImageStyles();
        if (!alive) co_return;
        // The list keeps the order of the cards, so CardRow's tapped index names the same style in
        // _chooseStyle.
        _styleList = styles;
        QList<CardRow::Item> items;
        for (const ImageStyle& s : styles) items.append({s.image, s.name});
        _styles->setItems(items);
        _styles->setVisible(!items.isEmpty());
    } catch (...) {
        // An unreadable catalogue stays hidden.
        qCDebug(lcImageStudio).noquote() << u"Error loading image styles: "_s + kit::Error::current().text();
    }
}

QCoro::Task<> DashboardImage::loadImages() {
    auto alive = kit::alive(this);
    const QList<Chat> images = co_await ImageService::getMyImages();
    if (!alive) co_return;
    _imageList = images;
    QList<CardRow::Item> items;
    // A chat without a generated image still gets a card, with an empty picture, so card indexes
    // stay aligned with _imageList.
    for (const Chat& c : images) items.append({c.generatedImage.value_or(QString()), QString()});
    _mine->setItems(items);
    _mine->setVisible(!items.isEmpty());
}

QCoro::Task<> DashboardImage::_chooseStyle(int index) {
    // Indexes outside the current list are ignored.
    if (index < 0 || index >= _styleList.size()) co_return;
    const ImageStyle style = _styleList.at(index);
    auto alive = kit::alive(this);
    const auto result = co_await ChooseImageTemplateModal::show(this, style);
    // A dismissed dialog (an empty optional) does nothing, and neither does a page that went away
    // while the dialog was open.
    if (!alive || !result) co_return;
    QVariantMap params;
    params.insert(u"styleId"_s, style.key);
    params.insert(u"styleName"_s, style.name);
    kit::detach(AnalyticsService::logEvent(u"image_template_selected"_s, params));
    const QString path = result->value(u"imagePath"_s).toString();
    const QString name = result->value(u"imageName"_s).toString();
    // Empty answer fields fall back to the style. An answer without imagePath attaches
    // style.image, and one without imageName names the attachment style.key.
    onStyleSelected(style, path.isEmpty() ? style.image : path, name.isEmpty() ? style.key : name);
}

void DashboardImage::onStyleSelected(const ImageStyle& style, const QString& imagePath, const QString& imageName) {
    // Clearing first leaves exactly one attachment, so choosing a second style replaces the first
    // picture instead of adding to it.
    _composer->clearAttachments();
    _composer->addAttachment(imagePath, imageName);
    // A description typed before choosing stays; an earlier style's phrase gives way.
    _controller.setText(studiorules::styleText(_controller.text(), style.name));
}

void DashboardImage::openImage(int index) {
    if (index < 0 || index >= _imageList.size()) return;
    // imageLocation gives an empty string for a picture without a thread, and such a card opens
    // nothing.
    const QString location = studiorules::imageLocation(_imageList.at(index), signedInUid());
    if (location.isEmpty()) return;
    if (auto* router = kit::Router::of(this)) router->push(location);
}

void DashboardImage::setBusy(bool busy) {
    _busy = busy;
    _composer->setSending(busy);
}

QCoro::Task<> DashboardImage::_handleSend(QString text, QStringList attachmentUrls, std::optional<QString> intent) {
    // Empty text with attachments is still sent. Only a send with neither text nor attachments is
    // dropped.
    if (text.isEmpty() && attachmentUrls.isEmpty()) co_return;
    if (_busy) co_return;   // a second Enter under the spinner starts nothing
    auto alive = kit::alive(this);
    setBusy(true);
    // The composer is emptied before any request. On failure, restoreLastSend below puts the text
    // back.
    _controller.clear();
    try {
        if (!AuthService::getUser()) {
            co_await AuthService::anonymousAuth();
            // anonymousAuth can finish without a user. That case becomes an error, so it reaches
            // the same catch and toast as a failed request.
            if (!AuthService::getUser()) throw kit::ErrorException(kit::Error{u"unauthenticated"_s, u"Could not sign in"_s});
        }
        const QString uid = AuthService::getUser()->uid;
        const QString chosen = intent.value_or(u"create_image"_s);
        const QString prompt = studiorules::firstPrompt(text, chosen);
        // firstPrompt is empty only for empty text with an intent other than create_image. The
        // thread is then created with the attachment-only prompt, while the route below still gets
        // the empty prompt.
        const QString firstPrompt = prompt.isEmpty() ? QString::fromUtf16(homerules::kAttachmentOnlyPrompt) : prompt;
        const QString threadId = co_await ChatService::createThread(uid, firstPrompt);
        // The thread exists even if the page went away; only the navigation is skipped.
        if (alive)
            if (auto* router = kit::Router::of(this))
                router->push(homerules::conversationLocation(threadId, prompt, chosen, attachmentUrls));
    } catch (...) {
        const QString error = kit::Error::current().text();
        if (alive) {
            // Nothing was sent: the text, the tool and the attachments go back into the composer.
            _composer->restoreLastSend();
            ToastService::show(this, u"Failed to start chat: "_s + error, std::nullopt, ToastType::error);
        }
    }
    // Runs after both success and failure, as long as the page still exists.
    if (alive) setBusy(false);
}

void DashboardImage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyWidth();
}

void DashboardImage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) applyTheme();
}

void DashboardImage::applyTheme() {
    const bool dark = AppTheme::isDark();
    _heading->setStyleSheet(dark ? u"color: #FFFFFF;"_s : u"color: #0F172A;"_s);
    _composer->setDark(dark);
}

void DashboardImage::applyWidth() {
    const bool wide = Responsive::isWide(this);
    // Margins and fonts change only when the width crosses the wide breakpoint. A resize within
    // one band returns here.
    if (int(wide) == _wide) return;
    _wide = wide;
    // Wide: 32 px sides and a 24 px heading. Narrow: 16 px sides and a 22 px heading.
    const int side = wide ? 32 : 16;
    _pageLayout->setContentsMargins(side, 16, side, 32);
    QFont f = _heading->font();
    f.setPixelSize(wide ? 24 : 22);
    f.setWeight(QFont::DemiBold);
    _heading->setFont(f);
    _styles->setWide(wide);
    _mine->setWide(wide);
}
