/*
 * A feedback form: a text box, an optional screenshot picked from the gallery, an opt-in for
 * account data, and a send button. Sending uploads the screenshot to storage, adds a document to
 * the "feedbacks" collection and shows a success dialog. build() recreates the whole widget tree,
 * both on construction and when the theme's darkness changes, and carries over the typed text, the
 * consent tick and the screenshot. The send action reads the watched profile and awaits
 * _submitFeedback, which ends in _showSuccessDialog. Confirming that dialog with Done calls
 * reset() to clear the form.
 */
#include "app/pages/settings/feedback_settings.h"

#include "app/components/dashboard/dashboard_texts.h"
#include "app/components/form/custom_button.h"
#include "app/pages/settings/settings_controls.h"
#include "app/providers/providers.h"
#include "app/services/auth_service.h"
#include "app/services/contact_links.h"
#include "app/services/signed_in_user.h"
#include "app/services/storage_service.h"
#include "app/services/toast_service.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_change.h"
#include "kit/async/alive.h"
#include "kit/async/clock.h"
#include "kit/async/error.h"
#include "kit/async/task.h"
#include "kit/overlay/modal_route.h"
#include "kit/overlay/overlay.h"
#include "kit/widgets/svg_icon.h"
#include "plugins/cloud_firestore/client/firebase_firestore.h"
#include "plugins/cloud_firestore/client/values.h"
#include "plugins/image_picker/client/image_picker.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSysInfo>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
namespace fs = plugins::cloud_firestore;

// Only _pickImage's error log writes to this category.
Q_LOGGING_CATEGORY(lcFeedback, "vornix.settings.feedback")

namespace {
constexpr QRgb kPrimary = kSettingsPrimary;

// Secondary text and outline colours for the dark and the light theme.
QColor mutedText(bool dark) { return dark ? QColor(255, 255, 255, 160) : QColor::fromRgba(0xFF627188); }
QColor border(bool dark) { return dark ? QColor::fromRgba(0xFF1E293B) : QColor::fromRgba(0xFFE2E8F0); }

// The opt-in box, drawn here: a style sheet that colours the checked indicator takes the style's own
// tick away with it. Brand blue with a white tick when on, an outlined square when off.
class ConsentBox : public QCheckBox {
public:
    // The fixed 18 x 18 leaves room for the outline. The 15 x 15 box starts at 1.5, and the
    // 1.5-wide pen reaches 0.75 past each edge, so it spans 0.75 .. 17.25.
    ConsentBox(bool dark, QWidget* parent) : QCheckBox(parent), _dark(dark) {
        setCursor(Qt::PointingHandCursor);
        setFixedSize(kSide + 2, kSide + 2);
    }

protected:
    // The whole widget responds to clicks, not only the area the style would give its indicator.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(1.5, 1.5, kSide - 1, kSide - 1);
        if (!isChecked()) {
            p.setPen(QPen(mutedText(_dark), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box, 3, 3);
            return;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(kPrimary));
        // The filled box is grown half a pixel on each side, to 16 x 16 from (1, 1), so it covers
        // about the same area as the unchecked outline.
        p.drawRoundedRect(box.adjusted(-0.5, -0.5, 0.5, 0.5), 3, 3);
        QPen tick(Qt::white, 2);
        tick.setCapStyle(Qt::RoundCap);
        tick.setJoinStyle(Qt::RoundJoin);
        p.setPen(tick);
        const QPointF o = box.topLeft();
        const qreal s = box.width();
        // The tick's corners are fractions of the side. With s = 15 and o = (1.5, 1.5), they come
        // out at (5.1, 9.3), (7.8, 12.0) and (12.9, 6.3).
        const QPointF points[] = {o + QPointF(s * 0.24, s * 0.52), o + QPointF(s * 0.42, s * 0.70),
                                  o + QPointF(s * 0.76, s * 0.32)};
        p.drawPolyline(points, 3);
    }

private:
    static constexpr int kSide = 16;
    bool _dark;
};

// A rounded card that runs its action when clicked.
class ScreenshotButton : public QWidget {
public:
    ScreenshotButton(std::function<void()> onTap, bool dark, QWidget* parent) : QWidget(parent), _onTap(std::move(onTap)), _dark(dark) {
        setObjectName(u"feedbackAddImage"_s);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(border(_dark), 1));
        p.setBrush(Qt::NoBrush);
        // The half-pixel inset keeps the 1-pixel outline fully inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // The action fires only on a left-button release inside the card, so dragging off before
        // releasing cancels it.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
    }

private:
    std::function<void()> _onTap;
    bool _dark;
};

// The success dialog's card.
class SuccessCard : public QWidget {
public:
    SuccessCard(bool dark, QWidget* parent = nullptr) : QWidget(parent), _dark(dark) {}
    bool hasHeightForWidth() const override { return true; }
    // The height follows the layout for the given width, so wrapped text gets room. A layout must
    // be set before this is asked; _showSuccessDialog sets one right after creating the card.
    int heightForWidth(int w) const override { return layout()->totalHeightForWidth(w); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(_dark ? 0xFF0A0E1A : 0xFFFFFFFF));
        // The corner radius of 24 matches the radius the success dialog's options set.
        p.drawRoundedRect(QRectF(rect()), 24, 24);
    }

private:
    bool _dark;
};
}  // namespace

// ---- the face ------------------------------------------------------------------------------------------

void _SmilePainter::paint(QPainter& painter, const QSizeF& size) const {
    QPen pen(Qt::white, 3.5);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(0, 0);
    // The control point is at 1.1 × height. A quadratic curve's middle is (P0 + 2·P1 + P2) / 4, so
    // the lowest point of the smile is 0.55 × height below its ends.
    path.quadTo(size.width() / 2, size.height() * 1.1, size.width(), 0);
    painter.drawPath(path);
}

FeedbackFace::FeedbackFace(QWidget* parent) : QWidget(parent) {
    setObjectName(u"feedbackFace"_s);
    // paintEvent hardcodes the centre (70, 70), so it depends on this 140-pixel size.
    setFixedSize(140, 140);
}

void FeedbackFace::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(70, 70);
    QColor pale = QColor::fromRgba(kPrimary);
    pale.setAlphaF(0.12);
    p.setPen(Qt::NoPen);
    p.setBrush(pale);
    // A pale disc of radius 50 behind the head, in the brand colour at 12 % opacity.
    p.drawEllipse(c, 50, 50);

    // The head: 76 x 38, rounded 38 at the top and 10 at the bottom, blue from top to bottom.
    const QRectF head(c.x() - 38, c.y() - 14, 76, 38);
    QPainterPath shape;
    shape.moveTo(head.left(), head.bottom() - 10);
    shape.lineTo(head.left(), head.top() + 38);
    shape.arcTo(QRectF(head.left(), head.top(), 76, 76), 180, -90);
    shape.arcTo(QRectF(head.right() - 76, head.top(), 76, 76), 90, -90);
    shape.lineTo(head.right(), head.bottom() - 10);
    shape.quadTo(head.right(), head.bottom(), head.right() - 10, head.bottom());
    shape.lineTo(head.left() + 10, head.bottom());
    shape.quadTo(head.left(), head.bottom(), head.left(), head.bottom() - 10);
    // The gradient runs from the head's top edge to its bottom edge.
    QLinearGradient g(head.topLeft(), head.bottomLeft());
    g.setColorAt(0, QColor::fromRgba(0xFF5493FB));
    g.setColorAt(1, QColor::fromRgba(0xFF2A69D0));
    p.fillPath(shape, g);

    // Eyes and smile.
    p.setBrush(Qt::white);
    // The eyes are 8-pixel circles. Their centres sit 12 pixels left and right of the middle, 14
    // pixels below the head's top.
    p.drawEllipse(QRectF(c.x() - 16, head.top() + 10, 8, 8));
    p.drawEllipse(QRectF(c.x() + 8, head.top() + 10, 8, 8));
    p.save();
    // This offset centres a smile of _SmilePainter::kSize's width and starts it 22 pixels below
    // the head's top. save/restore keep the offset from affecting the square.
    p.translate(c.x() - _SmilePainter::kSize.width() / 2, head.top() + 22);
    _SmilePainter().paint(p, _SmilePainter::kSize);
    p.restore();

    // The small square near the top, turned by -1/15 of a turn.
    p.save();
    p.translate(c.x() + 22, c.y() - 38);
    // -360 / 15 is -24 degrees. The square is drawn around the origin, so it turns about its own
    // centre.
    p.rotate(-360.0 / 15);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(0xFF2A69D0));
    p.drawRoundedRect(QRectF(-12, -12, 24, 24), 5, 5);
    p.restore();
}

// ---- the page ------------------------------------------------------------------------------------------

QVariantMap FeedbackSettings::feedbackDocument(const VornixUser& profile, const QString& uid, const QString& text,
                                               const std::optional<QString>& imageUrl, bool useAccountData) {
    // When the profile has no id, the signed-in uid is used. The same value goes into author.id
    // and authorId.
    const QString id = profile.id.value_or(uid);
    QVariantMap author{{u"id"_s, id}};
    // With consent off, author holds only the id. With consent on, a missing name, email or
    // language is stored as a null value rather than left out.
    if (useAccountData) {
        author.insert(u"name"_s, profile.name ? QVariant(*profile.name) : QVariant());
        author.insert(u"email"_s, profile.email ? QVariant(*profile.email) : QVariant());
        author.insert(u"language"_s, profile.language ? QVariant(*profile.language) : QVariant());
        author.insert(u"system"_s, QVariantMap{{u"appVersion"_s, QCoreApplication::applicationVersion()},
                                               {u"os"_s, QSysInfo::prettyProductName()}});
    }
    // The text is stored trimmed. image is null when no screenshot was uploaded, and createdAt is
    // Firestore's server-timestamp value.
    return {{u"author"_s, author},
            {u"authorId"_s, id},
            {u"feedback"_s, text.trimmed()},
            {u"image"_s, imageUrl ? QVariant(*imageUrl) : QVariant()},
            {u"createdAt"_s, fs::serverTimestamp()},
            {u"useAccountData"_s, useAccountData}};
}

QString FeedbackSettings::screenshotPath(const QString& userId, const QString& localFile, qint64 milliseconds) {
    // Example: userId "u1", localFile "/tmp/a/shot.png" and 1700 ms give
    // "users/u1/feedbacks/1700_shot.png". A file name without a slash is kept whole.
    return u"users/"_s + userId + u"/feedbacks/"_s + QString::number(milliseconds) + u'_' + localFile.section(u'/', -1);
}

FeedbackSettings::FeedbackSettings(QWidget* parent) : QWidget(parent) {
    setObjectName(u"FeedbackSettings"_s);
    // _dark picks the colours in build() and is passed to darknessChanged in changeEvent.
    _dark = AppTheme::isDark();
    build();
    // The profile is followed while the page lives, so it is there when send is pressed.
    kit::watch(this, userDocStreamProvider, [] {});
}

void FeedbackSettings::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // When darknessChanged reports a change for this event, the page is rebuilt in the new
    // colours.
    if (darknessChanged(event, _dark)) build();
}

void FeedbackSettings::build() {
    // Read before the old widgets are deleted, so the typed text and the consent tick survive a
    // rebuild. Both pointers are null on the first build.
    const QString text = _text ? _text->toPlainText() : QString();
    const bool useAccount = _useAccountData && _useAccountData->isChecked();
    delete layout();
    // Only direct children are deleted, which takes their own children with them. Every stored
    // widget pointer is assigned afresh below.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;

    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(12);
    l->addWidget(settingsLabel(dashboardText(this, u"vornix_feedback"), 16, 600, this));
    l->addWidget(settingsLabel(dashboardText(this, u"describe_your_feedback"), 14, 500, this));

    _text = new QPlainTextEdit(this);
    _text->setObjectName(u"feedbackText"_s);
    _text->setPlaceholderText(dashboardText(this, u"tell_us_about_your_feedback"));
    _text->setFont(settingsFont(14));
    // Five lines of the font, plus 24 pixels for the padding and border.
    _text->setFixedHeight(QFontMetrics(_text->font()).lineSpacing() * 5 + 24);
    _text->setStyleSheet(u"QPlainTextEdit { border: 1px solid %1; border-radius: 12px; padding: 8px; background: transparent; color: %2; }"_s.arg(
        border(_dark).name(), _dark ? u"#F1F5F9"_s : u"#0F131A"_s));
    // The text is restored before textChanged is connected. No signal then reaches _onTextChanged
    // while _send still points at the deleted button.
    _text->setPlainText(text);
    connect(_text, &QPlainTextEdit::textChanged, this, [this] { _onTextChanged(); });
    l->addWidget(_text);

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    auto* add = new ScreenshotButton([this] { _pickImage(); }, _dark, this);
    auto* al = new QHBoxLayout(add);
    al->setContentsMargins(12, 8, 14, 8);
    al->setSpacing(8);
    auto* icon = new QLabel(add);
    icon->setPixmap(kit::SvgIcon::render(u":/svgs/chat/photo.svg"_s, {18, 18}, QColor::fromRgba(kPrimary)));
    al->addWidget(icon);
    al->addWidget(settingsLabel(dashboardText(this, u"add_images"), 13, 500, add));
    row->addWidget(add);
    _chip = new QWidget(this);
    _chip->setObjectName(u"feedbackScreenshotChip"_s);
    auto* cl = new QHBoxLayout(_chip);
    cl->setContentsMargins(10, 4, 4, 4);
    cl->setSpacing(4);
    _chipName = settingsLabel(QString(), 12, 400, _chip);
    _chipName->setObjectName(u"feedbackScreenshotName"_s);
    _chipName->setTextFormat(Qt::PlainText);
    cl->addWidget(_chipName);
    auto* remove = new QPushButton(_chip);
    remove->setObjectName(u"feedbackRemoveScreenshot"_s);
    remove->setFlat(true);
    remove->setFixedSize(22, 22);
    remove->setIcon(QIcon(kit::SvgIcon::render(u":/svgs/chat/close.svg"_s, {12, 12}, mutedText(_dark))));
    // Removing clears the stored screenshot, which hides the chip.
    connect(remove, &QPushButton::clicked, this, [this] { setScreenshot(QString()); });
    cl->addWidget(remove);
    // The style sheet gives the chip's children the application's palette: the name's colour is set
    // here, or it is the light theme's dark text on the dark page.
    _chip->setStyleSheet(u"#feedbackScreenshotChip { border: 1px solid %1; border-radius: 14px; } "
                         u"#feedbackScreenshotChip QLabel { color: %2; }"_s.arg(border(_dark).name(),
                                                                                _dark ? u"#F1F5F9"_s : u"#0F131A"_s));
    row->addWidget(_chip);
    row->addStretch();
    l->addLayout(row);
    // Applies the carried-over screenshot to the new chip, which is hidden when the path is empty.
    setScreenshot(_screenshot);

    QLabel* hint = settingsLabel(dashboardText(this, u"adding_screenshot_help"), 12, 400, this);
    // The hint uses the muted colour through its palette.
    QPalette pal = hint->palette();
    pal.setColor(QPalette::WindowText, mutedText(_dark));
    hint->setPalette(pal);
    l->addWidget(hint);

    auto* consent = new QHBoxLayout;
    consent->setSpacing(8);
    _useAccountData = new ConsentBox(_dark, this);
    _useAccountData->setObjectName(u"feedbackUseAccountData"_s);
    // Restores the consent state read before the rebuild.
    _useAccountData->setChecked(useAccount);
    consent->addWidget(_useAccountData, 0, Qt::AlignTop);
    // %1 is the link's path, %2 its colour and %3 its visible text.
    const QString link = u"<a href=\"%1\" style=\"color:%2; text-decoration: underline;\">%3</a>"_s;
    const QString linkColour = _dark ? u"#FFFFFF"_s : u"#0F131A"_s;
    auto* terms = new QLabel(
        u"Allow Vornix to send some account and system information as part of feedback. This will be used subject our "_s +
            link.arg(u"/privacy"_s, linkColour, u"Privacy Policy"_s) + u" and "_s +
            link.arg(u"/terms"_s, linkColour, u"Terms of Service"_s) +
            u". We may email you for more information or updates."_s,
        this);
    terms->setObjectName(u"feedbackTerms"_s);
    terms->setTextFormat(Qt::RichText);
    terms->setWordWrap(true);
    terms->setFont(settingsFont(12));
    terms->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // The link's path, "/privacy" or "/terms", is opened on the website. The call is detached, so
    // the label does not wait for it.
    connect(terms, &QLabel::linkActivated, this, [this](const QString& path) {
        kit::detach(ContactLinks::open(this, ContactLinks::Kind::WebSite, path));
    });
    consent->addWidget(terms, 1);
    l->addLayout(consent);

    l->addSpacing(36);
    _send = new CustomButton(dashboardText(this, u"send_feedback"), this);
    _send->setObjectName(u"feedbackSend"_s);
    // The button is busy while a submission runs, so a second press starts nothing.
    _send->setAction([this]() -> QCoro::Task<> {
        // A profile is passed only when the stream holds a non-null value. Otherwise
        // _submitFeedback gets nullopt and returns without doing anything.
        const auto& value = userDocStreamProvider().value();
        std::optional<VornixUser> profile;
        if (value.hasValue() && value.value()) profile = *value.value();
        co_await _submitFeedback(profile);
    });
    l->addWidget(_send);
    l->addStretch();
    // Sets the button's starting enabled state from the restored text.
    _onTextChanged();
}

void FeedbackSettings::_onTextChanged() {
    // Whitespace alone counts as empty, so "   " keeps the button disabled.
    if (_send) _send->setDisabled(_text->toPlainText().trimmed().isEmpty());
}

void FeedbackSettings::setScreenshot(const QString& localFile) {
    _screenshot = localFile;
    // Before the first build there is no chip. The path is kept and applied by build().
    if (!_chip) return;
    _chip->setVisible(!localFile.isEmpty());
    // Only the part after the last slash is shown.
    _chipName->setText(localFile.section(u'/', -1));
}

void FeedbackSettings::_pickImage() {
    // The lambda captures nothing and takes the page as a QPointer parameter. Coroutine parameters
    // are copied into the coroutine frame, so the pointer outlives the lambda object, and it
    // becomes null if the page is destroyed while the picker is open.
    auto job = [](QPointer<FeedbackSettings> self) -> QCoro::Task<> {
        try {
            const plugins::image_picker::ImageBound bound;
            const QString file = co_await plugins::image_picker::ImagePicker::pickImage(
                plugins::image_picker::ImageSource::Gallery, bound);
            // An empty result leaves the current screenshot as it is.
            if (self && !file.isEmpty()) self->setScreenshot(file);
        } catch (...) {
            // A picking error is only logged. The user sees no toast.
            qCDebug(lcFeedback).noquote() << "Error picking image: " + kit::Error::current().text();
        }
    };
    kit::detach(job(this));
}

QCoro::Task<> FeedbackSettings::_submitFeedback(std::optional<VornixUser> profile) {
    if (!profile) co_return;
    const QString text = _text->toPlainText().trimmed();
    // Empty text is refused with a toast, even though the button is already disabled for it.
    if (text.isEmpty()) {
        ToastService::show(this, dashboardText(this, u"enter_some_feedback"), std::nullopt, ToastType::error);
        co_return;
    }
    // The page may be destroyed during the awaits below; alive is checked before touching it
    // again.
    auto alive = kit::alive(this);
    const QString uid = profile->id.value_or(signedInUserId());
    // The screenshot and consent are read before the first await, so later edits do not change
    // this submission.
    const QString screenshot = _screenshot;
    const bool useAccountData = _useAccountData->isChecked();
    try {
        std::optional<QString> image;
        if (!screenshot.isEmpty()) {
            // Two submissions within one millisecond still get two names.
            static qint64 lastMs = 0;
            // Example: if the clock reads 1000 and lastMs is already 1000, this submission uses
            // 1001.
            lastMs = std::max(QDateTime::currentMSecsSinceEpoch(), lastMs + 1);
            const QString path = screenshotPath(uid, screenshot, lastMs);
            // The value returned by the upload is stored as the document's image.
            image = co_await StorageService::uploadFile(screenshot, path);
        }
        const QVariantMap document = feedbackDocument(*profile, uid, text, image, useAccountData);
        const fs::CollectionReference feedbacks = fs::FirebaseFirestore::instance().collection(u"feedbacks"_s);
        co_await feedbacks.add(document);
        // If the page is gone by now, the document has still been added but no dialog is shown.
        if (!alive) co_return;
        co_await _showSuccessDialog();
    } catch (...) {
        // Any failure in the upload or the add ends here. A failed upload means no document is
        // added.
        const QString error = kit::Error::current().text();
        if (alive) ToastService::show(this, error, std::nullopt, ToastType::error);
    }
}

QCoro::Task<> FeedbackSettings::_showSuccessDialog() {
    kit::Overlay* overlay = kit::Overlay::of(this);
    // Uses the page's own overlay, falling back to the root overlay. Without either, no dialog is
    // shown.
    if (!overlay) overlay = kit::Overlay::root();
    if (!overlay) co_return;
    kit::ModalOptions options;
    options.opener = this;
    options.kind = kit::ModalOptions::Kind::Dialog;
    // Tapping outside the card does not close the dialog.
    options.barrierDismissible = false;
    options.background = Qt::transparent;
    options.maxWidth = 420;
    options.insets = QMargins(24, 24, 24, 24);
    options.radius = 24;
    options.shadow = true;
    auto* card = new SuccessCard(_dark);
    card->setObjectName(u"feedbackSuccess"_s);
    auto* l = new QVBoxLayout(card);
    l->setContentsMargins(32, 24, 32, 24);
    l->setSpacing(12);
    l->addWidget(new FeedbackFace(card), 0, Qt::AlignHCenter);
    QLabel* title = settingsLabel(dashboardText(this, u"feedback_sent"), 22, 600, card);
    QFont titleFont = title->font();
    // Savate comes first, with the theme's families as fallbacks.
    titleFont.setFamilies(QStringList{u"Savate"_s} + AppTheme::fontFamilies());
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    l->addWidget(title);
    QLabel* subtitle = settingsLabel(dashboardText(this, u"feedback_sent_subtitle"), 14, 400, card);
    subtitle->setAlignment(Qt::AlignCenter);
    QPalette pal = subtitle->palette();
    pal.setColor(QPalette::WindowText, mutedText(_dark));
    subtitle->setPalette(pal);
    l->addWidget(subtitle);
    auto* done = new CustomButton(dashboardText(this, u"done"), card);
    done->setObjectName(u"feedbackDone"_s);
    done->setFixedHeight(48);
    l->addSpacing(8);
    l->addWidget(done);
    kit::ModalRoute* route = kit::ModalRoute::open(overlay, options, card);
    // Done's action does nothing once the route has been destroyed.
    QPointer<kit::ModalRoute> routeGuard(route);
    done->setAction([routeGuard]() -> QCoro::Task<> {
        if (routeGuard) routeGuard->close(true);
        co_return;
    });
    auto alive = kit::alive(this);
    const QVariant result = co_await route->result();
    // Only a true bool result, which Done sends, resets the form, and only if the page still
    // exists.
    if (alive && result.typeId() == QMetaType::Bool && result.toBool()) reset();
}

void FeedbackSettings::reset() {
    // Clearing the text emits textChanged, which disables the send button again.
    _text->clear();
    setScreenshot(QString());
    _useAccountData->setChecked(false);
}
