// The data export dialog (a time range, then the archive compiled by the backend and saved as a JSON
// file) and the import dialog (a JSON or text file of another assistant's export sent to the backend).
#pragma once

#include "kit/async/animation.h"

#include <QDate>
#include <QWidget>

#include <optional>

class QCalendarWidget;
class QLabel;
class SettingsStepList;
class QPushButton;
class QStackedLayout;

// A chip of the time range: a ring with a dot when selected; shrinks to 95 % while pressed.
class TimeRangeChip : public QWidget {
    Q_OBJECT
public:
    TimeRangeChip(QString label, bool dark, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return _selected; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString _label;
    bool _dark;
    bool _selected = false;
    kit::Animation _colour;   // 0 unselected .. 1 selected
    kit::Animation _press;    // 0 .. 1 while pressed
};

// The date picker: a month calendar in the dialogs' own panel (a sheet on a narrow window), limited to
// the dates a range may take. its confirm button (the toolkit's "OK") closes it with the picked date, "Cancel" or the close button
// with none.
class DatePickerPanel : public QWidget {
    Q_OBJECT
public:
    DatePickerPanel(const QString& title, QDate date, QDate first, QDate last, bool narrow, bool dark,
                    QWidget* parent = nullptr);
    QCalendarWidget* calendar() const { return _calendar; }

private:
    QCalendarWidget* _calendar;
};

// One date of a custom range: its label above a box with the date as "MM/dd/yyyy"; a tap opens the
// date picker on that date, limited to 2020-01-01 .. 2030-01-01.
class DateSelector : public QWidget {
    Q_OBJECT
public:
    static const QDate kFirst;
    static const QDate kLast;
    DateSelector(QString label, QDate date, bool dark, QWidget* parent = nullptr);
    QDate date() const { return _date; }
    void setDate(QDate date);
    QString shownText() const;

Q_SIGNALS:
    void changed(QDate date);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void pick();
    QString _label;
    bool _dark;
    bool _picking = false;
    QDate _date;
    QLabel* _text;
};

class ExportDataModal : public QWidget {
    Q_OBJECT
public:
    enum class View { Form, Compiling, Success };
    // The chips' ranges in order, and what each sends as "range".
    static const QStringList& ranges();
    static QString rangeValue(const QString& range);
    static const QStringList& steps();
    // A local date as the export's "from"/"to": midnight, "yyyy-MM-ddTHH:mm:ss.zzz", no zone.
    static QString dateArgument(QDate date);

    ExportDataModal(bool narrow, bool dark, QWidget* parent = nullptr);

    View view() const { return _view; }
    QString range() const { return _range; }
    int currentStep() const { return _currentStep; }
    std::optional<QString> savedPath() const { return _savedPath; }

private:
    void _handleExport();
    void setRange(const QString& range);
    void showView(View view);
    void refreshSteps();

    bool _dark;
    View _view = View::Form;
    QString _range = QStringLiteral("all");
    QDate _from{2025, 2, 4};
    QDate _to{2026, 2, 4};
    int _currentStep = 0;
    std::optional<QString> _savedPath;
    QStackedLayout* _stack;
    QList<TimeRangeChip*> _chips;
    QWidget* _dates;
    SettingsStepList* _stepList = nullptr;
    QLabel* _savedText;
};

class ImportDataModal : public QWidget {
    Q_OBJECT
public:
    // A size as shown under the chosen file's name: bytes ÷ 1024 with one decimal and " KB".
    static QString sizeText(qint64 bytes);

    ImportDataModal(bool narrow, bool dark, QWidget* parent = nullptr);

    bool isImporting() const { return _importing; }
    std::optional<QString> chosenPath() const { return _path; }

private:
    void _pickFile();
    void _handleImport();
    void refresh();

    bool _dark;
    bool _importing = false;
    std::optional<QString> _path;
    qint64 _size = 0;
    QWidget* _empty;
    QWidget* _chosen;
    QLabel* _name;
    QLabel* _sizeLabel;
    QPushButton* _import;
};
