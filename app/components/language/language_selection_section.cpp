/*
 * Builds the registration step's language block: a header with a tinted icon and title, a search
 * row, and a stack of marquee rows. Typing in the field filters the offered languages by name or
 * country code. The filtered list is cut into at most kMaxRows rows by
 * InteractiveMarquees::_getChunks. A tap emits a toggled copy of the selection and leaves
 * _selected alone; the page hands the new selection back through setLanguages, which either
 * rebuilds the rows or only updates their selected state.
 */
#include "app/components/language/language_selection_section.h"

#include "app/theme/app_theme.h"
#include "app/theme/theme_change.h"
#include "kit/widgets/svg_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// An icon in its tint on the light look and on the dark one.
QLabel* iconLabel(const QString& path, QSize size, const QColor& light, const QColor& dark) {
    auto* l = new QLabel;
    // The pixmap is rendered inside the callback handed to followLook, with the tint chosen by the
    // bool it passes and at the label's current device pixel ratio, so the icon stays sharp on
    // high-density screens.
    followLook(l, [l, path, size, light, dark](bool isDark) {
        l->setPixmap(kit::SvgIcon::render(path, size, isDark ? dark : light, l->devicePixelRatioF()));
    });
    // The fixed size keeps the layout from stretching the label beyond the icon.
    l->setFixedSize(size);
    return l;
}

}  // namespace

LanguageSelectionSection::LanguageSelectionSection(const QString& title, const QString& icon, QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(iconLabel(icon, {20, 20}, QColor(0x4A, 0x55, 0x68), QColor(0xCB, 0xD5, 0xE1)));
    auto* titleLabel = new QLabel(title);
    QFont tf = titleLabel->font();
    tf.setPixelSize(14);
    titleLabel->setFont(tf);
    header->addWidget(titleLabel, 1);
    column->addLayout(header);

    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(8);
    // The search icon uses the same blue in both looks, so both tint arguments are equal.
    searchRow->addWidget(iconLabel(u":/svgs/dashboard/search.svg"_s, {18, 18}, QColor(0x9B, 0xBF, 0xF9), QColor(0x9B, 0xBF, 0xF9)));
    _search = new QLineEdit;
    _search->setObjectName(u"languageSearch"_s);
    _search->setPlaceholderText(u"Search languages"_s);
    _search->setFrame(false);
    _search->setStyleSheet(u"QLineEdit { background: transparent; border: none; font-size: 16px; }"_s);
    searchRow->addWidget(_search, 1);
    // The title and the field's texts in the look in force (the frame's style sheet around them
    // would keep the colours they were first shown in).
    followLook(this, [titleLabel, search = _search](bool dark) {
        const AppThemeData& look = AppTheme::current();
        QPalette title = titleLabel->palette();
        title.setColor(QPalette::WindowText, look.onSurface);
        titleLabel->setPalette(title);
        QPalette field = search->palette();
        field.setColor(QPalette::Text, look.onSurface);
        field.setColor(QPalette::PlaceholderText, dark ? QColor(0x94, 0xA3, 0xB8) : look.fieldHint);
        search->setPalette(field);
    });
    column->addLayout(searchRow);

    _rowsLayout = new QVBoxLayout;
    _rowsLayout->setContentsMargins(0, 0, 0, 0);
    _rowsLayout->setSpacing(kRowGap);
    column->addLayout(_rowsLayout);
    // Every keystroke refilters and rebuilds the rows from scratch.
    connect(_search, &QLineEdit::textChanged, this, [this] { _onSearchChanged(); });
}

void LanguageSelectionSection::setLanguages(const QList<LanguageModel>& offered, const QList<LanguageModel>& selected) {
    _selected = selected;
    // QList equality compares element by element. A new offer needs new rows. _selected is stored
    // first, so the rebuilt rows already show the new selection.
    if (offered != _offered) {
        _offered = offered;
        _onSearchChanged();   // rebuilds the rows from the new offer, still filtered
        return;
    }
    // With the same offer, the existing row widgets are kept and only their chips' selected state
    // is refreshed.
    for (InteractiveMarqueeRow* r : std::as_const(_rows)) r->setSelected(_selected);
}

QList<LanguageModel> LanguageSelectionSection::toggled(QList<LanguageModel> selection, const LanguageModel& language) {
    // removeAll drops every equal entry, so duplicates collapse. For example, [en, fr, en] toggled
    // with en gives [fr], and toggled with de gives [en, fr, en, de].
    if (selection.contains(language))
        selection.removeAll(language);
    else
        selection.append(language);
    return selection;
}

void LanguageSelectionSection::_onLanguageTapped(const LanguageModel& language) {
    // Only the toggled copy is emitted; the rows change once the page calls setLanguages.
    Q_EMIT selectionChanged(toggled(_selected, language));
}

void LanguageSelectionSection::_onSearchChanged() {
    // Both sides are lower-cased, so matching is a case-insensitive substring test. For example,
    // "fr" matches the name "French" and the country code "FR". An absent name or country code is
    // tested as an empty string.
    const QString query = _search->text().toLower();
    _shown.clear();
    for (const LanguageModel& l : std::as_const(_offered)) {
        if (l.name.value_or(QString()).toLower().contains(query) || l.countryCode.value_or(QString()).toLower().contains(query))
            _shown << l;
    }
    rebuildRows();
}

void LanguageSelectionSection::rebuildRows() {
    // Deleting each old row also takes it out of _rowsLayout and drops its tapped connection.
    for (InteractiveMarqueeRow* r : std::as_const(_rows)) delete r;
    _rows.clear();
    int start = 0;
    // The returned sizes are taken as consecutive slices of _shown, with start advancing by each
    // size.
    const QList<int> chunks = InteractiveMarquees::_getChunks(int(_shown.size()), kMaxRows);
    for (int i = 0; i < chunks.size(); ++i) {
        // Every second row (odd index) passes true as the third argument.
        auto* row = new InteractiveMarqueeRow(_shown.mid(start, chunks[i]), _selected, i % 2 == 1, this,
                                              InteractiveMarqueeRow::Chip::Registration);
        // The names come out as marqueeRow0, marqueeRow1 and so on, so each row can be found by
        // its index.
        row->setObjectName(u"marqueeRow"_s + QString::number(i));
        start += chunks[i];
        connect(row, &InteractiveMarqueeRow::tapped, this, &LanguageSelectionSection::_onLanguageTapped);
        _rowsLayout->addWidget(row);
        _rows << row;
    }
}
