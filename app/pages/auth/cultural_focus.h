// Registration step 4 ("/auth/register/focus"): the cultural topics the assistant may draw on, one
// pill per topic of the live catalogue. The button skips (nothing chosen) or finishes; both write the
// chosen tags to the profile and go to the dashboard.
#pragma once

#include <QCoroTask>
#include <QStringList>
#include <QWidget>

class CustomButton;
class TopicPill;

namespace registration {

class CulturalFocus : public QWidget {
    Q_OBJECT
public:
    static constexpr double kCardHeightShare = 0.68;

    explicit CulturalFocus(QWidget* parent = nullptr);

    CustomButton* finishButton() const { return _finish; }
    const QStringList& chosenTags() const { return _tags; }
    // The pill of the topic with this tag, or none.
    QWidget* topicPill(const QString& tag) const;
    // The name a topic's pill shows (shortened with "…" only where even a full line cannot hold it).
    QString topicText(const QString& tag) const;

    void _toggleTopic(const QString& tag);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> _handleFinishSetup();
    void rebuildTopics();
    void updateButton();
    void sizePills();

    QStringList _tags;
    QWidget* _topics;
    QList<TopicPill*> _pills;
    CustomButton* _finish;
};

}  // namespace registration
