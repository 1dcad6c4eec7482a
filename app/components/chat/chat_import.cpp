/*
 * Builds the attachment menu: a column of tappable rows for photos, files, the camera, Google
 * Drive, Google Photos and an optional extra source, each bound to a callback in Actions. Every
 * row runs the close callback before its own action. The same wrapped callbacks are kept in _run,
 * so trigger(row) runs them by index in the order labels() reports. The drag handle above the rows
 * is decided again on each show, because the menu can be built before it has a window.
 */
#include "components/chat/chat_import.h"

#include "app/theme/responsive.h"
#include "components/chat/chat_texts.h"
#include "kit/widgets/svg_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// One icon-and-caption row. It runs its callback on a left-button release inside itself and draws
// a faint rounded highlight while the pointer is over it.
class MenuRow : public QWidget {
public:
    MenuRow(const QString& icon, int iconWidth, const QColor& tint, const QString& label, const QColor& text,
            std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        // Hover tracking makes entering and leaving repaint the row, so paintEvent's underMouse
        // check takes effect.
        setAttribute(Qt::WA_Hover);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(14);
        auto* picture = new QLabel(this);
        // The icon's height is fixed at 22 px and its width varies per entry (24 for the Drive
        // logo), so the captions stay aligned.
        picture->setFixedSize(iconWidth, 22);
        picture->setPixmap(kit::SvgIcon::render(icon, QSize(iconWidth, 22), tint, devicePixelRatioF()));
        row->addWidget(picture);
        auto* caption = new QLabel(label, this);
        QFont f = caption->font();
        f.setPixelSize(14);
        f.setWeight(QFont::Medium);
        caption->setFont(f);
        QPalette pal = caption->palette();
        pal.setColor(QPalette::WindowText, text);
        caption->setPalette(pal);
        row->addWidget(caption, 1);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A release outside the row does nothing, so a press that is dragged away cancels like a
        // button.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
    }
    void paintEvent(QPaintEvent*) override {
        if (!underMouse()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x327EFA).lighter(100));
        p.setOpacity(0.08);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }

private:
    std::function<void()> _onTap;
};

}  // namespace

ChatImport::ChatImport(bool isDark, Actions actions, QWidget* parent)
    : QWidget(parent), _dark(isDark), _actions(std::move(actions)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(2);
    // The drag handle (and its gap) belongs to the bottom sheet of a narrow window only; the menu is
    // built before it has a window, so showEvent decides.
    _handleArea = new QWidget(this);
    _handleArea->setObjectName(u"dragHandle"_s);
    auto* handleColumn = new QVBoxLayout(_handleArea);
    handleColumn->setContentsMargins(0, 0, 0, 20);
    auto* handle = new QWidget(_handleArea);
    handle->setFixedSize(40, 4);
    handle->setAutoFillBackground(true);
    QPalette pal = handle->palette();
    pal.setColor(QPalette::Window, isDark ? QColor(0x334155) : QColor(0xD1D5DB));
    handle->setPalette(pal);
    handleColumn->addWidget(handle, 0, Qt::AlignHCenter);
    // This is a first guess from the parent; without a parent the handle stays hidden until
    // showEvent decides.
    _handleArea->setVisible(parent && Responsive::isMobile(parent));
    column->addWidget(_handleArea);
    // Each action holds its own copy of the callback: the menu may be gone by the time it runs.
    auto pictures = [pick = _actions.pickPictures](PictureSource source) {
        return [pick, source] {
            if (pick) pick(source);
        };
    };
    addEntry(u":/svgs/chat/photo.svg"_s, 22, true, chatText(this, u"add_photos"), pictures(PictureSource::Gallery));
    addEntry(u":/svgs/chat/file.svg"_s, 22, true, chatText(this, u"add_files"), [pick = _actions.pickDocuments] {
        if (pick) pick();
    });
    // The camera row exists only when _actions.camera is set, which shifts the indexes of every
    // later row.
    if (_actions.camera)
        addEntry(u":/svgs/chat/camera.svg"_s, 22, true, chatText(this, u"take_photo_camera"),
                 pictures(PictureSource::Camera));
    addEntry(u":/images/logos/google-services/google-drive.svg"_s, 24, false, chatText(this, u"add_from_drive"), [pick = _actions.pickDriveDocuments] {
        if (pick) pick();
    });
    addEntry(u":/images/logos/google-services/google-photos.svg"_s, 22, false, chatText(this, u"add_from_photos"),
             pictures(PictureSource::Gallery));
    if (_actions.pickVornBook)
        addEntry(u":/svgs/vornbook.svg"_s, 22, true, chatText(this, u"add_from_vornbook"), _actions.pickVornBook);
    column->addStretch(1);
}

void ChatImport::addEntry(const QString& icon, int iconWidth, bool tinted, const QString& label,
                          std::function<void()> action) {
    const QColor text = _dark ? QColor(0xF1F5F9) : QColor(0x0F131A);
    auto run = [close = _actions.close, action = std::move(action)] {
        // The menu closes first; the action (a picker) opens after it.
        if (close) close();
        action();
    };
    // _labels and _run are appended together, so index i in each refers to the same row.
    _labels << label;
    _run.push_back(run);
    layout()->addWidget(new MenuRow(icon, iconWidth, tinted ? text : QColor(), label, text, run, this));
}

QStringList ChatImport::labels() const { return _labels; }

void ChatImport::showEvent(QShowEvent* event) {
    _handleArea->setVisible(Responsive::isMobile(this));
    QWidget::showEvent(event);
}

void ChatImport::trigger(int row) {
    // An index out of range is ignored, and so is a negative one.
    if (row >= 0 && row < int(_run.size())) _run[size_t(row)]();
}
