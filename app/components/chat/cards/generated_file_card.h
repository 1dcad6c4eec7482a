// The card of a file an answer made: the file type's icon, a title and a subtitle, a preview pill
// and a download button.
#pragma once

#include <QWidget>

class QAbstractButton;

namespace card_look {
class PillButton;
}

class GeneratedFileCard : public QWidget {
    Q_OBJECT
public:
    GeneratedFileCard(QString title, QString subtitle, QString fileType, QString previewLabel, bool dark,
                      QWidget* parent = nullptr);

    // The icon asset of a file type ("docx", "pdf", "xlsx", "code", "pptx", ... else a generic file).
    static QString iconForFileType(const QString& fileType);

    const QString& title() const { return _title; }
    QAbstractButton* previewButton() const;
    QAbstractButton* downloadButton() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(200, sizeHint().height()); }

Q_SIGNALS:
    void previewRequested();
    void downloadRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString _title, _subtitle, _icon;
    bool _dark;
    card_look::PillButton* _preview;
    card_look::PillButton* _download;
};
