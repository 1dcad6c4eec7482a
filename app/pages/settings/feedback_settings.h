// The feedback page: free text, an optional screenshot and an opt-in to send account and system
// details. Each submission is one new document in "feedbacks" (the screenshot is stored first); a
// success dialog confirms and its "done" button resets the form.
#pragma once

#include "models/vornix_user.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class CustomButton;
class QCheckBox;
class QLabel;
class QPlainTextEdit;

// The smile of the success dialog's face: a white quadratic curve on a 28 x 12 area.
class _SmilePainter {
public:
    static constexpr QSizeF kSize{28, 12};
    void paint(QPainter& painter, const QSizeF& size) const;
};

// The success dialog's picture: a pale circle behind a smiling face and a small tilted square.
class FeedbackFace : public QWidget {
    Q_OBJECT
public:
    explicit FeedbackFace(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class FeedbackSettings : public QWidget {
    Q_OBJECT
public:
    // The document a submission adds: `author` holds only the id unless the user opted in, and then
    // the name, e-mail address, language and the app's version and system.
    static QVariantMap feedbackDocument(const VornixUser& profile, const QString& uid, const QString& text,
                                        const std::optional<QString>& imageUrl, bool useAccountData);
    // Where a screenshot is stored: each under its own time-stamped name, so a second one with the
    // same file name never replaces the first.
    static QString screenshotPath(const QString& userId, const QString& localFile, qint64 milliseconds);

    explicit FeedbackSettings(QWidget* parent = nullptr);

    QPlainTextEdit* textField() const { return _text; }
    QCheckBox* accountDataBox() const { return _useAccountData; }
    CustomButton* sendButton() const { return _send; }
    const QString& screenshot() const { return _screenshot; }
    void setScreenshot(const QString& localFile);

    QCoro::Task<> _submitFeedback(std::optional<VornixUser> profile);
    void _pickImage();
    QCoro::Task<> _showSuccessDialog();
    void _onTextChanged();

protected:
    void changeEvent(QEvent* event) override;

private:
    void build();
    void reset();

    bool _dark = false;
    QString _screenshot;
    QPlainTextEdit* _text = nullptr;
    QCheckBox* _useAccountData = nullptr;
    CustomButton* _send = nullptr;
    QWidget* _chip = nullptr;
    QLabel* _chipName = nullptr;
};
